# One route through a junction fixture (handheld/guidance/tests/junction_fixtures.cpp): guidecli junctions must
# print a line matching JUNCTION, and the drives in German and English advice matching GERMAN and ENGLISH; a drive
# line (other than the destination's) matching SILENT fails the check.
# -DGUIDECLI=... -DMAP=<fixture folder> -DROUTE=<route name> -DOUT=folder -DJUNCTION=regex -DGERMAN=regex
# -DENGLISH=regex [-DSILENT=regex]
file(READ ${MAP}/routes/${ROUTE}.args args)
string(STRIP "${args}" args)
separate_arguments(args UNIX_COMMAND "${args}")
file(MAKE_DIRECTORY ${OUT})
get_filename_component(name ${MAP} NAME)
set(stem ${OUT}/${name}_${ROUTE})

execute_process(COMMAND ${GUIDECLI} junctions ${MAP} ${args} RESULT_VARIABLE code OUTPUT_VARIABLE junctions
                ERROR_VARIABLE errors)
file(WRITE ${stem}_junctions.txt "${junctions}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "guidecli junctions failed (${code}): ${errors}")
endif()
if(NOT junctions MATCHES "${JUNCTION}")
  message(FATAL_ERROR "no junction matches '${JUNCTION}':\n${junctions}")
endif()

foreach(language german english)
  string(TOUPPER ${language} key)
  execute_process(COMMAND ${GUIDECLI} drive ${MAP} ${args} --language ${language} --wav ${stem}_${language}.wav
                  RESULT_VARIABLE code OUTPUT_VARIABLE drive ERROR_VARIABLE errors)
  file(WRITE ${stem}_${language}.txt "${drive}")
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "guidecli drive failed (${code}): ${errors}")
  endif()
  if(NOT drive MATCHES "${${key}}")
    message(FATAL_ERROR "no ${language} advice matches '${${key}}':\n${drive}\n${junctions}")
  endif()
  if(language STREQUAL "german" AND DEFINED SILENT)
    string(REGEX MATCHALL "\n[0-9]+\t[0-9-]+\t[0-9-]+\t[^\n]*" advices "${drive}")
    foreach(advice IN LISTS advices)
      if(advice MATCHES "${SILENT}" AND NOT advice MATCHES "\tDestination\t")
        message(FATAL_ERROR "advice where none belongs:${advice}\n${drive}\n${junctions}")
      endif()
    endforeach()
  endif()
endforeach()
message(STATUS "${name} ${ROUTE}: as expected")
