# Registering the demonstration plan: a fresh settings home gets the data folder and the plan's
# sameby; a sameby the user chose stays, and another data folder is never replaced.
file(REMOVE_RECURSE ${WORK})
set(ENV{XDG_CONFIG_HOME} ${WORK}/config)
set(settings ${WORK}/config/Mirvalo/CurrentUser.json)

execute_process(COMMAND ${DEMODATA} --out ${WORK}/demo --register RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mirvalo-demodata --register failed (${rc}): ${err}")
endif()
file(READ ${settings} json)
string(JSON root GET "${json}" Root Keys 0 Keys 0 Values 0 Data)
string(JSON sameby GET "${json}" Root Keys 0 Keys 0 Keys 0 Values 0 Data)
if(NOT root STREQUAL "${WORK}/demo" OR NOT sameby STREQUAL "X1")
  message(FATAL_ERROR "expected the data folder and X1, got '${root}' and '${sameby}'")
endif()

# A chosen sameby stays when the plan is registered again.
string(JSON json SET "${json}" Root Keys 0 Keys 0 Keys 0 Values 0 Data "\"AB\"")
file(WRITE ${settings} "${json}")
execute_process(COMMAND ${DEMODATA} --out ${WORK}/demo --register RESULT_VARIABLE rc ERROR_VARIABLE err)
file(READ ${settings} json)
string(JSON sameby GET "${json}" Root Keys 0 Keys 0 Keys 0 Values 0 Data)
if(NOT rc EQUAL 0 OR NOT sameby STREQUAL "AB")
  message(FATAL_ERROR "a chosen sameby must stay (${rc}): '${sameby}' ${err}")
endif()

# Another data folder: nothing is written and nothing changes.
execute_process(COMMAND ${DEMODATA} --out ${WORK}/other --register RESULT_VARIABLE rc)
file(READ ${settings} after)
if(NOT rc EQUAL 0 OR EXISTS ${WORK}/other OR NOT after STREQUAL json)
  message(FATAL_ERROR "the user's data folder must stay as it is (${rc})")
endif()
