cmake_policy(VERSION 3.20)
# The device of one navigation flow, made fresh before the flow runs (cmake -P, with FLOW naming the settings file
# that travonix_add_navigation_flow generated):
#   1. when the drive goes to an address, a plain device on the base map, on which navserver-cli finds the address
#      and writes the route's points;
#   2. mkdrive drives from the start through those points (or straight to TO) on the drive's map;
#   3. the flow's device on the base map, playing that drive, with the guidance archive and without the start-up
#      notices.
# The folder the program runs in is emptied, so only this run's pictures lie there afterwards.
include(${FLOW})

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}: exit ${code}\n${out}\n${err}")
  endif()
  set(RUN_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK} ${RUN_FOLDER})
file(MAKE_DIRECTORY ${WORK} ${RUN_FOLDER})

set(destination "${TO}")
set(vias)
if(TO_ADDRESS)
  run(${MKDEVICE} --out ${WORK}/route-device --dataset NorthBayreuth=${BASE_MAP})
  run(${NAVSERVER_CLI} --device ${WORK}/route-device --timeout 300 -e open -e "dest address ${TO_ADDRESS}"
      -e "route --from ${FROM} --vias 20 vias.txt")
  # The destination's point is the fifth field of the "dest" line.
  string(REGEX MATCH "(^|\n)dest\t[^\n]*" dest_line "${RUN_OUTPUT}")
  string(STRIP "${dest_line}" dest_line)
  string(REPLACE "\t" ";" dest_fields "${dest_line}")
  list(LENGTH dest_fields count)
  if(count LESS 5)
    message(FATAL_ERROR "navserver-cli found no point for ${TO_ADDRESS}:\n${RUN_OUTPUT}")
  endif()
  list(GET dest_fields 4 destination)
  file(STRINGS ${WORK}/vias.txt via_lines)
  foreach(line IN LISTS via_lines)
    separate_arguments(words UNIX_COMMAND "${line}")
    list(APPEND vias ${words})
  endforeach()
  file(REMOVE_RECURSE ${WORK}/route-device)
endif()
file(WRITE ${WORK}/destination.txt "${destination}\n")

run(${MKDRIVE} ${DRIVE_MAP} --from ${FROM} --to ${destination} ${vias} --out ${WORK}/drive.nmea
    --truth ${WORK}/drive.csv ${DRIVE_ARGS})

set(language --language 1)
if("--language" IN_LIST DEVICE_ARGS)
  set(language)
endif()
run(${MKDEVICE} --out ${WORK}/device --dataset NorthBayreuth=${BASE_MAP} --guidance ${BIN}/CONFIGFILES/ADVISOR.VXA
    --simulation ${WORK}/drive.nmea --tx Perix:NoWarning=1 --tx Perix:NoticeForUpdate=0 ${language} ${DEVICE_ARGS})
