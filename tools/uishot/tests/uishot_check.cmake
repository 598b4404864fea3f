# uishot over a device without datasets: each case's exit code and printed result, a picture that differs between
# the languages, and a usage error.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${MKDEVICE} --out ${WORK}/dev --language 1 RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "mkdevice: ${code} ${err}")
endif()
file(SHA256 ${WORK}/dev/Travonix/NavServer.ini navserver_before)
file(WRITE ${WORK}/type12.txt "key DELETE\ntype 12\n")

# name | arguments | expected result line
set(cases
  "msgbox|--dialog MsgBox 1101|result 1"
  "cancel|--dialog StopNavigDlg 1 --answer 2|result 2 535"
  "gpssim|--dialog GpsSimulationDlg 558 5 --script ${WORK}/type12.txt|result 1 12"
  "gps|--dialog GpsDlg --fix 11.5,49.9,7,1.2,1100000000|result 1"
  "street|--dialog StreetBlockDlg 1249 4.9 --answer 978 --answer 1|result 1 5.5"
  "version-en|--dialog VersionDlg|result 1"
  "version-de|--language 2 --dialog VersionDlg|result 1"
  "progress|--progress 0,50 --phases 1 --from A --to B|result 0 50"
  "splash|--splash|result 0"
  "info|--info Hello --at -120,100|result 1"
  "controls-en|--controls|result 14"
  "controls-de|--language 2 --controls|result 14")
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 arguments)
  list(GET parts 2 expected)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  execute_process(COMMAND ${UISHOT} --device ${WORK}/dev --out ${WORK}/${name}.png --fake-clock 1000000 ${arguments}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT code EQUAL 0 OR NOT out STREQUAL "${expected}" OR NOT EXISTS ${WORK}/${name}.png)
    message(FATAL_ERROR "${name}: exit ${code}, printed '${out}', expected '${expected}'\n${err}")
  endif()
endforeach()

# The German version dialog is a different picture from the English one (its texts), the device stays English.
execute_process(COMMAND ${IMGCMP} ${WORK}/version-en.png ${WORK}/version-de.png RESULT_VARIABLE code OUTPUT_QUIET)
if(NOT code EQUAL 1)
  message(FATAL_ERROR "the German version dialog looks like the English one (imgcmp ${code})")
endif()
# The controls sample takes its captions and items from the language bundle: the German page is another picture.
execute_process(COMMAND ${IMGCMP} ${WORK}/controls-en.png ${WORK}/controls-de.png RESULT_VARIABLE code OUTPUT_QUIET)
if(NOT code EQUAL 1)
  message(FATAL_ERROR "the German controls sample looks like the English one (imgcmp ${code})")
endif()
file(SHA256 ${WORK}/dev/Travonix/NavServer.ini navserver_after)
if(NOT navserver_before STREQUAL navserver_after)
  message(FATAL_ERROR "uishot --language changed the device's NavServer.ini")
endif()

execute_process(COMMAND ${UISHOT} --device ${WORK}/dev --out ${WORK}/x.png --dialog NoSuchDlg
                RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT code EQUAL 2 OR NOT err MATCHES "uishot: no message dialog named NoSuchDlg")
  message(FATAL_ERROR "unknown dialog: exit ${code}\n${err}")
endif()
