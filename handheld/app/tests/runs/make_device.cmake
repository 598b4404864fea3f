# The program tests' devices, made once per run: a small grid town, a short drive (under 2 km) starting with twenty
# seconds without a fix, and a device with the English language playing it; and, when the shared conversion of the
# extract is given (EXTRACT_MAP) and there, the same on the extract: a drive of about 1.5 km in Bindlach with the same
# dropout, the device the tour runs on. Tests copy a device before they change it.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit ${code}\n${err}")
  endif()
endfunction()
run(${MKBASEMAP} --grid 6x6 --spacing 0.002 --origin 11.5,49.9 --out ${WORK}/grid)
run(${MKDRIVE} ${WORK}/grid --from 11.5005,49.9005 --to 11.509,49.909 --dropout 0+20 --out ${WORK}/drive.nmea)
run(${MKDEVICE} --out ${WORK}/device --dataset Grid=${WORK}/grid --language 1 --simulation ${WORK}/drive.nmea)
if(EXTRACT_MAP AND EXISTS "${EXTRACT_MAP}/maps/basemap.lvl")
  file(MAKE_DIRECTORY ${WORK}/extract)
  run(${MKDRIVE} ${EXTRACT_MAP} --from 11.600,49.975 --to 11.605,49.988 --dropout 0+20 --out ${WORK}/extract/drive.nmea)
  run(${MKDEVICE} --out ${WORK}/extract/device --dataset NorthBayreuth=${EXTRACT_MAP} --language 1
      --simulation ${WORK}/extract/drive.nmea)
endif()
