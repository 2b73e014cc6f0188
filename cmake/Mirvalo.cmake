# Helpers shared by the folder CMake files.

set(MIRVALO_WARNINGS -Wall -Wextra)

# Ninja builds do not rerun moc when a glob brings in a new header: when the set of sources
# changes, drop the autogen stamp so that moc scans the target again.
function(mirvalo_autogen_on_new_files target sources)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  string(REPLACE ";" "\n" content "${sources}")
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${list_file} "${content}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# mirvalo_library(<name> [DEPS <targets...>])
# One library per folder: every .cpp/.h in the folder (not in sub-folders that hold their own library).
function(mirvalo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${sources})
  mirvalo_autogen_on_new_files(${name} "${sources}")
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${MIRVALO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# mirvalo_tests(<folder> [DEPS <targets...>])
# One test executable per folder: tests/<folder>/*.cpp with the shared test main.
function(mirvalo_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" tname "tests_${folder}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${tname} ${sources})
  mirvalo_autogen_on_new_files(${tname} "${sources}")
  target_compile_options(${tname} PRIVATE ${MIRVALO_WARNINGS})
  target_link_libraries(${tname} PRIVATE mirvalo_testmain ${ARG_DEPS} GTest::gmock)
  target_compile_definitions(${tname} PRIVATE MIRVALO_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  include(GoogleTest)
  gtest_discover_tests(${tname}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
