# Lays out the grid town's device with traffic tables: a copy of the grid map gets its location and event tables
# from mktmc, and mkdevice puts the program's tables under \Travonix\tmc and Loc2Cookie.fsr into the dataset.
# Run as: cmake -DBASE=... -DDATA=... -DSOURCE=... -DMKTMC=... -DMKDEVICE=... -DMKDRIVE=... -P make_traffic_device.cmake
file(REMOVE_RECURSE "${DATA}")
file(COPY "${BASE}/" DESTINATION "${DATA}/grid")
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${errors}")
  endif()
endfunction()
run("${MKTMC}" "${DATA}/grid" "${SOURCE}" --program-tmc "${DATA}/program")
run("${MKDEVICE}" --out "${DATA}/device" --dataset "Grid=${DATA}/grid" --program-tmc "${DATA}/program"
    --dataset-tmc "Grid=${DATA}/grid/tmc" --auto-log 0)
# A drive north along the B 27 with a minute without fixes, for the tests of GPS stopping mid-route.
run("${MKDRIVE}" "${DATA}/grid" --from 11.5201,49.902 --to 11.5201,49.934 --out "${DATA}/device/My Documents/drive.nmea"
    --seed 3 --dropout 20+60)
