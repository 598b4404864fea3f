# The drive on the north-Bayreuth extract in one language: guidecli junctions and drive must succeed, the drive must
# print advice, and its WAV must hold at least 8 s of speech.
# -DGUIDECLI=... -DMAP=... -DLANGUAGE=german|english -DOUT=folder
set(route --from 11.49720,50.02630 --to 11.60490,50.01479)
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${GUIDECLI} junctions ${MAP} ${route} RESULT_VARIABLE code OUTPUT_VARIABLE junctions
                ERROR_VARIABLE errors)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "guidecli junctions failed (${code}): ${errors}")
endif()
file(WRITE ${OUT}/junctions.txt "${junctions}")
execute_process(COMMAND ${GUIDECLI} drive ${MAP} ${route} --language ${LANGUAGE} --wav ${OUT}/drive_${LANGUAGE}.wav
                RESULT_VARIABLE code OUTPUT_VARIABLE drive ERROR_VARIABLE errors)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "guidecli drive failed (${code}): ${errors}")
endif()
file(WRITE ${OUT}/drive_${LANGUAGE}.txt "${drive}")
string(REGEX MATCHALL "\n[0-9]+\t[0-9-]+\t[0-9-]+\t[^\n]*" advices "${drive}")
list(LENGTH advices count)
if(count LESS 3)
  message(FATAL_ERROR "only ${count} advices on the drive:\n${drive}")
endif()
if(NOT drive MATCHES "\nwav\t[^\t]*\t([0-9]+)\\.[0-9]+ s")
  message(FATAL_ERROR "no WAV length printed:\n${drive}")
endif()
if(CMAKE_MATCH_1 LESS 8)
  message(FATAL_ERROR "the drive's speech lasts only ${CMAKE_MATCH_1} s:\n${drive}")
endif()
message(STATUS "${count} advices, ${CMAKE_MATCH_1} s of speech")
