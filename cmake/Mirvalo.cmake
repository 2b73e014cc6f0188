# Helpers shared by the folder CMake files.

set(MIRVALO_WARNINGS -Wall -Wextra)
# The libraries that make a library one of windows.
set(MIRVALO_WIDGETS_LIBRARIES Qt6::Widgets Qt6::PrintSupport Qt6::OpenGLWidgets)
# The test programs' own code compiles at -O1 in a Release build: it mostly calls the libraries,
# which keep -O2, and -O2's code generation for gtest's and Qt's templates took over a third of
# its compile.
set(MIRVALO_TEST_OPTIMIZE $<$<CONFIG:Release>:-O1>)
# In a unity batch only the first file counts as the main file, so GCC takes every file's own
# anonymous-namespace types in its classes for a header's.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND MIRVALO_WARNINGS -Wno-subobject-linkage)
endif()

# The sanitizers' options for every test of a sanitizer build, and each program the test starts.
set(MIRVALO_SANITIZER_ENV "")
if(MIRVALO_SANITIZE STREQUAL "thread")
  # Tests that start programs fork while drawing threads run; the libraries' own lock orders
  # are suppressed (cmake/tsan.supp).
  set(MIRVALO_SANITIZER_ENV
      "TSAN_OPTIONS=set:die_after_fork=0 suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp")
elseif(MIRVALO_SANITIZE STREQUAL "address")
  # Leaks are reported, but for those the libraries below the program keep for the whole run
  # (cmake/lsan.supp).
  set(asan_options "detect_leaks=1")
  set(preload "")
  # Mesa's software OpenGL driver, loaded for a 3D view, is unloaded when the display closes at the
  # end, and what its globals held then looks leaked from a library without a name. Loaded before
  # the program starts, it stays.
  find_file(MIRVALO_MESA_DRIVER swrast_dri.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri NO_DEFAULT_PATH)
  if(MIRVALO_MESA_DRIVER)
    string(APPEND asan_options " verify_asan_link_order=0")
    set(preload "LD_PRELOAD=set:${MIRVALO_MESA_DRIVER}")
  endif()
  set(MIRVALO_SANITIZER_ENV
      "ASAN_OPTIONS=set:${asan_options}"
      "UBSAN_OPTIONS=set:print_stacktrace=1 halt_on_error=1"
      "LSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp print_suppressions=0"
      ${preload})
endif()
function(mirvalo_sanitizer_env)
  if(MIRVALO_SANITIZER_ENV)
    set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT_MODIFICATION "${MIRVALO_SANITIZER_ENV}")
  endif()
endfunction()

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
# One test executable per folder: tests/<folder>/*.cpp with the shared test main: a widgets
# application where the program links a windows library (a folder's widgets, the main window, Qt
# Widgets), else a GUI application without widgets, so that a model reaching for a window fails.
function(mirvalo_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" tname "tests_${folder}")
  set(main mirvalo_testmain_model)
  foreach(dep IN LISTS ARG_DEPS)
    if(dep IN_LIST MIRVALO_WIDGETS_LIBRARIES OR dep MATCHES "_widgets$" OR dep STREQUAL "mirvalo_mainwindow")
      set(main mirvalo_testmain)
    endif()
  endforeach()
  # Window tests of a program with the definitions' windows start as the program does: with their hooks.
  if(main STREQUAL "mirvalo_testmain" AND TARGET mirvalo_core_widgets)
    foreach(dep IN LISTS ARG_DEPS)
      set(core_windows OFF)
      if(dep STREQUAL "mirvalo_core_widgets")
        set(core_windows ON)
      elseif(dep MATCHES "^mirvalo_" AND TARGET ${dep})
        mirvalo_links(core_windows ${dep} mirvalo_core_widgets)
      endif()
      if(core_windows)
        set(main mirvalo_testmain_core)
        break()
      endif()
    endforeach()
  endif()
  # A program with the kit's formats registers them first, as the programs' mains do.
  mirvalo_links_any(formats mirvalo_kit_formats ${ARG_DEPS})
  if(formats AND NOT main STREQUAL "mirvalo_testmain_core")
    set(main ${main}_formats)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${tname} ${sources})
  mirvalo_autogen_on_new_files(${tname} "${sources}")
  target_compile_options(${tname} PRIVATE ${MIRVALO_WARNINGS} ${MIRVALO_TEST_OPTIMIZE})
  target_link_libraries(${tname} PRIVATE ${main} ${ARG_DEPS} GTest::gmock)
  target_compile_definitions(${tname} PRIVATE MIRVALO_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  # The program runs as shards, one process each that runs every n-th test in turn, a shard per
  # three source files: Qt starts once a shard instead of once a test, and ctest still spreads the
  # shards over the cores. gtest's output names a failing test; GTEST_FILTER picks tests by name.
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  math(EXPR shards "(${count} + 2) / 3")
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${tname}.${shard} COMMAND ${tname})
    set_tests_properties(${tname}.${shard} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
      TIMEOUT 900)
    mirvalo_sanitizer_env(${tname}.${shard})
  endforeach()
endfunction()

# Precompiled headers: the standard and Qt headers that nearly every file includes, in four sets
# by what a target links — the model set (Qt Core and Gui), the widgets set, and the two tests' sets
# (with gtest, with and without widgets). Each set is compiled once, by the first target of its kind, and reused by the
# others. GCC takes a precompiled header only where every definition it was made with holds (a
# reuser may have more), and parses the headers itself otherwise: -Winvalid-pch says so. The first
# target of a kind therefore has no definitions of its own. A model library never gets the widgets'
# headers this way.
set(MIRVALO_PCH_MODEL
  <algorithm> <cmath> <functional> <map> <memory> <optional> <vector>
  <QByteArray> <QColor> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QImage> <QObject> <QPainter>
  <QRegularExpression> <QSaveFile> <QString> <QStringList> <QVariant>)
set(MIRVALO_PCH_WIDGETS ${MIRVALO_PCH_MODEL}
  <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit> <QListWidget>
  <QPushButton> <QRadioButton> <QTreeWidget> <QVBoxLayout> <QWidget>)
set(MIRVALO_PCH_TESTS ${MIRVALO_PCH_WIDGETS} <gtest/gtest.h> <gmock/gmock.h>)
set(MIRVALO_PCH_MODEL_TESTS ${MIRVALO_PCH_MODEL} <gtest/gtest.h> <gmock/gmock.h>)

# Whether a target links a library (Qt6::Widgets, Qt6::Gui), itself or through the libraries it links.
function(mirvalo_links out target library)
  get_property(known GLOBAL PROPERTY MIRVALO_LINKS_${target}_${library} SET)
  if(known)
    get_property(result GLOBAL PROPERTY MIRVALO_LINKS_${target}_${library})
    set(${out} ${result} PARENT_SCOPE)
    return()
  endif()
  set(result OFF)
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(lib IN LISTS links)
    if(lib STREQUAL library)
      set(result ON)
    elseif(lib MATCHES "^mirvalo_" AND TARGET ${lib})
      mirvalo_links(dep ${lib} ${library})
      if(dep)
        set(result ON)
      endif()
    endif()
    if(result)
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY MIRVALO_LINKS_${target}_${library} ${result})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Whether a list of libraries holds a library (mirvalo_kit_formats) or one that links it.
function(mirvalo_links_any out library)
  set(result OFF)
  foreach(dep IN LISTS ARGN)
    if(dep STREQUAL library)
      set(result ON)
    elseif(dep MATCHES "^mirvalo_" AND TARGET ${dep})
      mirvalo_links(result ${dep} ${library})
    endif()
    if(result)
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(mirvalo_precompile target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(links ${target} LINK_LIBRARIES)
  mirvalo_links(widgets ${target} Qt6::Widgets)
  mirvalo_links(gui ${target} Qt6::Gui)
  if(NOT widgets AND NOT gui)
    return()  # a tool on Qt Core alone
  endif()
  set(gtest OFF)
  foreach(lib GTest::gtest GTest::gmock mirvalo_testsupport mirvalo_testmain mirvalo_testmain_core mirvalo_testmain_model)
    if(lib IN_LIST links)
      set(gtest ON)
    endif()
  endforeach()
  if(gtest AND widgets)
    set(kind TESTS)
  elseif(gtest)
    set(kind MODEL_TESTS)
  elseif(widgets)
    set(kind WIDGETS)
  else()
    set(kind MODEL)
  endif()
  if(kind MATCHES "TESTS$")
    # A header precompiled at one optimisation level crashes GCC in a unit of another: every
    # program on the tests' set compiles as the tests do.
    target_compile_options(${target} PRIVATE ${MIRVALO_TEST_OPTIMIZE})
  endif()
  get_property(donor GLOBAL PROPERTY MIRVALO_PCH_DONOR_${kind})
  if(donor)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  else()
    target_precompile_headers(${target} PRIVATE ${MIRVALO_PCH_${kind}})
    set_property(GLOBAL PROPERTY MIRVALO_PCH_DONOR_${kind} ${target})
  endif()
endfunction()

# Every target of a folder and its sub-folders, in the order they were defined.
function(mirvalo_precompile_tree dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    mirvalo_precompile(${target})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    mirvalo_precompile_tree(${sub})
  endforeach()
endfunction()

# Models below the windows: a folder's model library links no Qt Widgets and no widgets library,
# itself or through the models it links, so a window header does not compile in it.
function(mirvalo_model_widgets out target)
  set(found "")
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(lib IN LISTS links)
    if(lib IN_LIST MIRVALO_WIDGETS_LIBRARIES OR lib MATCHES "_widgets$" OR lib STREQUAL "mirvalo_mainwindow")
      list(APPEND found ${lib})
    elseif(lib MATCHES "^mirvalo_" AND TARGET ${lib})
      mirvalo_model_widgets(sub ${lib})
      foreach(s IN LISTS sub)
        list(APPEND found "${lib} -> ${s}")
      endforeach()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(mirvalo_check_models)
  foreach(folder IN LISTS MIRVALO_FOLDERS)
    if(folder MATCHES "widgets$" OR folder STREQUAL "mainwindow" OR NOT EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
      continue()
    endif()
    get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(lib IN LISTS targets)
      get_target_property(type ${lib} TYPE)
      if(NOT type STREQUAL "STATIC_LIBRARY")
        continue()
      endif()
      mirvalo_model_widgets(found ${lib})
      if(found)
        message(FATAL_ERROR "the model library ${lib} links windows: ${found}")
      endif()
    endforeach()
  endforeach()
endfunction()
