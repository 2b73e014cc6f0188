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

# Each library shows the libraries that link it only its own headers, under their folder's name
# ("kit/GisLayer.h", "modules/mof/zkMOFDefs.h"): a view folder in the build tree holds a link to
# each header, and the view is the library's one include directory. A file can therefore include
# only headers of its own folder and of the folders its library links, so an include against the
# folder order fails to compile.
function(mirvalo_header_view name folder headers)
  set(view ${CMAKE_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view}/${folder})
  foreach(header IN LISTS headers)
    get_filename_component(base ${header} NAME)
    file(CREATE_LINK ${header} ${view}/${folder}/${base} SYMBOLIC)
  endforeach()
  target_include_directories(${name} PUBLIC ${view})
endfunction()

# Libraries link one way: a library may link only the folders before its own in MIRVALO_FOLDERS
# (those already defined when it is), never a later one.
function(mirvalo_check_deps name)
  get_property(defined GLOBAL PROPERTY MIRVALO_DEFINED_LIBRARIES)
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "^mirvalo_" AND NOT dep IN_LIST defined)
      message(FATAL_ERROR "${name} links ${dep}, which is not a folder before its own")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY MIRVALO_DEFINED_LIBRARIES ${name})
endfunction()

# mirvalo_library(<name> [DEPS <targets...>])
# One library per folder: every .cpp/.h in the folder (not in sub-folders that hold their own library).
function(mirvalo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  mirvalo_check_deps(${name} ${ARG_DEPS})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(${name} STATIC ${sources})
  mirvalo_autogen_on_new_files(${name} "${sources}")
  mirvalo_header_view(${name} ${folder} "${headers}")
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
  set(sanitizer_env "")
  if(MIRVALO_SANITIZE STREQUAL "thread")
    # Tests that start programs fork while drawing threads run; the libraries' own lock orders
    # are suppressed (cmake/tsan.supp).
    set(sanitizer_env ENVIRONMENT_MODIFICATION
        "TSAN_OPTIONS=set:die_after_fork=0 suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp")
  endif()
  gtest_discover_tests(${tname}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${sanitizer_env} TIMEOUT 300)
endfunction()
