# Shows that check_layers.cmake catches what it must and lets the rest pass: for each case it lays out a small
# tree in WORK with one including file and one included header, runs the check on it and compares the outcome.
#   cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch folder> -P cmake/check_layers_selftest.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED CHECK OR NOT DEFINED WORK)
  message(FATAL_ERROR "check_layers_selftest: pass -DCHECK=<script> -DWORK=<scratch folder>")
endif()

# "<including file>|<included header>|<pass or fail>"
set(cases
  "display/view.cpp|foundation/lru_cache.h|pass"
  "display/view.cpp|display/style.h|pass"
  "tools/app/main.cpp|handheld/frame/shell.h|pass"
  "tools/app/main.cpp|desktop/compiler/compiler.h|pass"
  "bench/render/main.cpp|tools/app/model.h|pass"
  "platform/user/tests/window_test.cpp|recording_window.h|pass"
  "display/tests/canvas_test.cpp|platform/kernel/tests/helpers/temp_folder.h|pass"
  "handheld/address/tests/setup_test.cpp|handheld/testing/device_tree.h|pass"
  "tools/app/tests/app_test.cpp|handheld/testing/device_tree.h|pass"
  "handheld/testing/device_tree.cpp|platform/testing/temp_folder.h|pass"
  "BasicComp/RetrievalEngine/Code/tests/town.cpp|desktop/compiler/compiler.h|pass"
  "foundation/file_pool.cpp|platform/kernel/files.h|pass"
  "display/view.cpp|platform/gdi/gdi.h|pass"
  "foundation/file_pool.cpp|platform/gdi/gdi.h|fail"
  "archive/vxa.cpp|platform/user/window.h|fail"
  "foundation/file_pool.cpp|display/style.h|fail"
  "foundation/file_pool.cpp|archive/vxa.h|fail"
  "BasicComp/RetrievalEngine/Code/engine.cpp|routing/router.h|fail"
  "display/view.cpp|handheld/frame/shell.h|fail"
  "handheld/frame/shell.cpp|desktop/compiler/compiler.h|fail"
  "desktop/compiler/compiler.cpp|handheld/frame/shell.h|fail"
  "BasicComp/RetrievalEngine/Code/engine.cpp|desktop/compiler/compiler.h|fail"
  "display/view.cpp|platform/kernel/tests/helpers/temp_folder.h|fail"
  "handheld/address/setup.cpp|handheld/testing/device_tree.h|fail"
  "tools/app/main.cpp|handheld/testing/device_tree.h|fail"
  "display/tests/canvas_test.cpp|handheld/testing/device_tree.h|fail"
  "display/tests/canvas_test.cpp|tools/app/tests/model_fixture.h|fail"
  "display/view.cpp|nowhere/header.h|fail"
  "routing/access/routing_module.cpp|routing/calculation/route_calculator.h|pass"
  "routing/calculation/route_search.cpp|routing/access/routing_module.h|fail"
  "handheld/onboard/onboard_server.cpp|handheld/address/address_database.h|pass"
  "handheld/address/address_database.cpp|handheld/onboard/onboard_server.h|fail"
  "handheld/address/tests/address_test.cpp|handheld/onboard/tests/device.h|fail"
  "handheld/traffic/tmc_text.cpp|handheld/positioning/gps_component.h|fail"
  "handheld/guidance/advisor.h|handheld/positioning/gps_data.h|pass"
  "routing/network/map_set.h|display/level_engine.h|fail"
  "routing/network/map_set.h|BasicComp/RetrievalEngine/Code/retrieval_engine.h|pass"
  "display/level_engine.cpp|routing/network/map_set.h|fail"
  "routing/access/tests/town.h|display/level_engine.h|pass"
  "routing/access/tests/town.h|display/map_renderer.h|fail"
  "handheld/app/main_window.cpp|handheld/toolkit/page.h|pass"
  "handheld/toolkit/page.cpp|handheld/app/main_window.h|fail"
  "handheld/toolkit/gps_status.h|handheld/positioning/gps_data.h|fail"
  "handheld/mapviews/map_window.cpp|handheld/navigation/nav_page.h|fail"
  "desktop/dorvane/main.cpp|desktop/shell/frame_window.h|pass"
  "desktop/controls/grid.cpp|desktop/shell/frame_window.h|fail"
  "desktop/loxbridgezed/main.cpp|desktop/dorvane/viewer.h|fail"
  "desktop/export/export_job.cpp|desktop/compiler/map_compiler.h|pass"
  "desktop/shell/rapi_session.cpp|desktop/progress/ext_progress_dialog.h|pass"
  "desktop/controls/ui_resources.cpp|desktop/progress/ext_progress_dialog.h|fail"
  "desktop/export/export_job.cpp|desktop/shell/rapi_session.h|fail"
  "desktop/controls/tests/look_test.cpp|desktop/resources/gif_writer.h|pass"
  "desktop/controls/ui_resources.cpp|desktop/resources/gif_writer.h|fail")

set(failures 0)
set(index 0)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 from)
  list(GET fields 1 header)
  list(GET fields 2 expect)
  math(EXPR index "${index} + 1")
  set(tree "${WORK}/case${index}")
  file(REMOVE_RECURSE "${tree}")
  get_filename_component(from_dir "${from}" DIRECTORY)
  if(EXISTS "${tree}/${header}" OR header MATCHES "/")
    file(WRITE "${tree}/${header}" "#pragma once\n")
  else()
    file(WRITE "${tree}/${from_dir}/${header}" "#pragma once\n")
  endif()
  file(WRITE "${tree}/${from}" "// case ${index}\n#include <vector>\n\n#include \"${header}\"\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${tree} -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0)
    set(got pass)
  else()
    set(got fail)
    # A failure must name the including file and the line of the include.
    if(NOT err MATCHES "${from}:4: ")
      message("case ${index} (${from} -> ${header}): the failure does not name ${from}:4\n${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
  if(NOT got STREQUAL expect)
    message("case ${index} (${from} -> ${header}): expected ${expect}, got ${got}\n${out}${err}")
    math(EXPR failures "${failures} + 1")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()

list(LENGTH cases count)
if(failures GREATER 0)
  message(FATAL_ERROR "check_layers_selftest: ${failures} of ${count} cases wrong")
endif()
message("check_layers_selftest: ${count} cases right")
