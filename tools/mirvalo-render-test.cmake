# Makes a shapefile from the fixture, renders it and checks colours at known map points.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ogr2ogr -f "ESRI Shapefile" ${WORK}/squares.shp ${FIXTURE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ogr2ogr failed: ${rc}")
endif()
execute_process(
  COMMAND ${RENDER} -o ${WORK}/out/squares.png -s 100x100 -e 0,0,100,100 --probe 25,25 --probe 55,55 --probe 80,80
          ${WORK}/squares.shp
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mirvalo-render failed (${rc}): ${err}")
endif()
set(expected "25,25 #c0c0c0\n55,55 #ffffff\n80,80 #c0c0c0\n")
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "unexpected probes:\n${out}")
endif()
if(NOT EXISTS ${WORK}/out/squares.png OR NOT EXISTS ${WORK}/out/squares.pgw)
  message(FATAL_ERROR "no image or world file written")
endif()
# Any kind the factory knows, here the GeoJSON itself.
execute_process(COMMAND ${RENDER} -o ${WORK}/json.png -s 100x100 -e 0,0,100,100 --probe 25,25 ${FIXTURE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "25,25 #c0c0c0\n")
  message(FATAL_ERROR "GeoJSON layer not drawn (${rc}): ${out} ${err}")
endif()
execute_process(COMMAND ${RENDER} -o ${WORK}/x.png ${WORK}/missing.shp RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "missing.shp")
  message(FATAL_ERROR "a missing layer file must fail with its name (${rc}): ${err}")
endif()
