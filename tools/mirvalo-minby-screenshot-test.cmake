# Makes the guide's picture of the main window and lets the tool check that it is not blank.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${SCREENSHOT} --out ${WORK} --only huvudfonster --check
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mirvalo-minby-screenshot failed (${rc}):\n${out}${err}")
endif()
if(NOT EXISTS ${WORK}/huvudfonster.png)
  message(FATAL_ERROR "no picture written:\n${err}")
endif()
# An unknown picture is refused by name.
execute_process(COMMAND ${SCREENSHOT} --out ${WORK} --only finns-inte RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "finns-inte")
  message(FATAL_ERROR "an unknown picture must fail with its name (${rc}): ${err}")
endif()
