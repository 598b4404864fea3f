# Makes the traffic test data of the extract: a copy of the shared base map, its tables (mktmc) and the group files
# (tmcenc). Run as: cmake -DMAP_SOURCE=... -DDATA=... -DSOURCE=... -DMKTMC=... -DTMCENC=... -P make_data.cmake
file(REMOVE_RECURSE "${DATA}")
file(COPY "${MAP_SOURCE}/" DESTINATION "${DATA}/north-bayreuth")
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}")
  endif()
endfunction()
run("${MKTMC}" "${DATA}/north-bayreuth" "${SOURCE}/tools/mktmc/north-bayreuth.txt" --program-tmc "${DATA}/program")
run("${TMCENC}" "${SOURCE}/tools/tmcreplay/tests/north-bayreuth-messages.txt" --out "${DATA}/program/messages.groups")
run("${TMCENC}" "${SOURCE}/tools/tmcreplay/tests/north-bayreuth-jam.txt" --out "${DATA}/program/jam.groups")
# A session of the receiver driver's simulator: one station with traffic messages above the frequency the driver
# starts on, sending the jam's groups.
file(WRITE "${DATA}/program/jam.script" "t=0 station 947 D301 \"Radio Eins\" 2 jam.groups\n")
