# One route through a junction fixture (handheld/guidance/tests/junction_fixtures.cpp), checked in what
# `guidecli routes` wrote for it: the junctions must hold a line matching JUNCTION, and the drives in German and
# English advice matching GERMAN and ENGLISH; a drive line (other than the destination's) matching SILENT fails the
# check.
# -DMAP=<fixture folder> -DROUTE=<route name> -DOUT=<guidecli routes' folder> -DJUNCTION=regex -DGERMAN=regex
# -DENGLISH=regex [-DSILENT=regex]
get_filename_component(name ${MAP} NAME)
set(stem ${OUT}/${name}_${ROUTE})

foreach(part junctions german english)
  if(NOT EXISTS ${stem}_${part}.txt)
    message(FATAL_ERROR "guidecli routes wrote no ${stem}_${part}.txt (see the output of guidecli_fixture_drives)")
  endif()
endforeach()
file(READ ${stem}_junctions.txt junctions)
if(NOT junctions MATCHES "${JUNCTION}")
  message(FATAL_ERROR "no junction matches '${JUNCTION}':\n${junctions}")
endif()

foreach(language german english)
  string(TOUPPER ${language} key)
  file(READ ${stem}_${language}.txt drive)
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
