# Windows keep objects in their items by a key looked up when used, never by an object's address:
# an item outlives the object it shows as soon as the object is freed elsewhere.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*/widgets/*.cpp ${SOURCE_DIR}/*/widgets/*.h
     ${SOURCE_DIR}/modules/*/widgets/*.cpp ${SOURCE_DIR}/modules/*/widgets/*.h ${SOURCE_DIR}/mainwindow/*.cpp
     ${SOURCE_DIR}/mainwindow/*.h)
set(pattern "value<(void ?\\*|quintptr)>|fromValue<void ?\\*>|fromValue\\((static_cast<void ?\\*>|reinterpret_cast<quintptr>|quintptr\\()")
set(found "")
foreach(f ${sources})
  if(f MATCHES "^(build|tests|bench)")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${f} lines REGEX "${pattern}")
  foreach(l ${lines})
    string(STRIP "${l}" l)
    string(APPEND found "\n  ${f}: ${l}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Widget items holding an object's address:${found}")
endif()
