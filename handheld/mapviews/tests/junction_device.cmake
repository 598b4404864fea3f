# The device of one of the junction picture's small maps (data/junction_*.osm): the OSM text converted by osm2base
# and laid out by mkdevice as the dataset "Junction".
#   cmake -DOSM2BASE=<osm2base> -DMKDEVICE=<mkdevice> -DSOURCE=<osm file> -DWORK=<folder> -P junction_device.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${OSM2BASE}" "${SOURCE}" --out "${WORK}/map" --levels 1 RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "osm2base ${SOURCE}: ${result}\n${out}${err}")
endif()
execute_process(COMMAND "${MKDEVICE}" --out "${WORK}/device" --dataset "Junction=${WORK}/map" RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "mkdevice: ${result}\n${out}${err}")
endif()
