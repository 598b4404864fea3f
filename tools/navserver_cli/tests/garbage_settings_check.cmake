# A device whose NavServer.ini is garbage opens with no datasets, and navserver-cli says why in one line.
#   cmake -DCLI=<navserver-cli> -DDEVICE=<a device tree> -DWORK=<scratch folder> -P garbage_settings_check.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${DEVICE}/" DESTINATION "${WORK}/device")
string(RANDOM LENGTH 400 ALPHABET "=[]#;\n\rabcXYZ\\/0123456789 " RANDOM_SEED 7 garbage)
file(WRITE "${WORK}/device/Travonix/NavServer.ini" "${garbage}")
execute_process(COMMAND "${CLI}" --device "${WORK}/device" --timeout 120 -e open -e datasets
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR out MATCHES "dataset\t")
  message(FATAL_ERROR "garbage settings gave ${result} or a dataset: ${out}${err}")
endif()
if(NOT err MATCHES "navserver-cli: warning: no datasets: [^\n]*NavServer.ini names no dataset folder")
  message(FATAL_ERROR "garbage settings gave no line why the device has no datasets: ${err}")
endif()
file(REMOVE_RECURSE "${WORK}")
