# Registering the demonstration plan: a fresh settings home gets the data folder, the plan's
# sameby and its tables' stamp; a sameby the user chose stays, and another data folder is never
# replaced.
file(REMOVE_RECURSE ${WORK})
set(ENV{XDG_CONFIG_HOME} ${WORK}/config)
set(settings ${WORK}/config/Mirvalo/CurrentUser.json)

# The data of the value "name" in the "Values" of a key object (JSON text); empty when absent.
function(value_of key name out)
  set(result "")
  string(JSON n ERROR_VARIABLE err LENGTH "${key}" Values)
  if(NOT err AND n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE ${last})
      string(JSON v_name GET "${key}" Values ${i} Name)
      if(v_name STREQUAL name)
        string(JSON result GET "${key}" Values ${i} Data)
      endif()
    endforeach()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# \Software\Mirvalo and \Software\Mirvalo\Settings of the settings file.
function(read_settings app_out settings_out)
  file(READ ${settings} json)
  string(JSON app GET "${json}" Root Keys 0 Keys 0)
  string(JSON keys GET "${app}" Keys 0)
  set(${app_out} "${app}" PARENT_SCOPE)
  set(${settings_out} "${keys}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${DEMODATA} --out ${WORK}/demo --register RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mirvalo-demodata --register failed (${rc}): ${err}")
endif()
read_settings(app keys)
value_of("${app}" DataRoot root)
value_of("${keys}" SameBy sameby)
value_of("${keys}" DBVersion version)
if(NOT root STREQUAL "${WORK}/demo" OR NOT sameby STREQUAL "X1" OR NOT version STREQUAL "2019-05-17")
  message(FATAL_ERROR "expected the data folder, X1 and the stamp, got '${root}', '${sameby}', '${version}'")
endif()

# A chosen sameby stays when the plan is registered again.
file(READ ${settings} json)
string(REPLACE "\"X1\"" "\"AB\"" json "${json}")
file(WRITE ${settings} "${json}")
execute_process(COMMAND ${DEMODATA} --out ${WORK}/demo --register RESULT_VARIABLE rc ERROR_VARIABLE err)
read_settings(app keys)
value_of("${keys}" SameBy sameby)
if(NOT rc EQUAL 0 OR NOT sameby STREQUAL "AB")
  message(FATAL_ERROR "a chosen sameby must stay (${rc}): '${sameby}' ${err}")
endif()

# Another data folder: nothing is written and nothing changes.
file(READ ${settings} before)
execute_process(COMMAND ${DEMODATA} --out ${WORK}/other --register RESULT_VARIABLE rc)
file(READ ${settings} after)
if(NOT rc EQUAL 0 OR EXISTS ${WORK}/other OR NOT after STREQUAL before)
  message(FATAL_ERROR "the user's data folder must stay as it is (${rc})")
endif()
