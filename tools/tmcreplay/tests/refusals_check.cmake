# tmcreplay's refusals of damaged traffic tables on a small grid town: each names the file at fault and what is
# wrong with it, in one line, exit 1.
#   cmake -DBIN=<tool folder> -DLOCATIONS=<location list of the grid town> -DWORK=<scratch folder> -P refusals_check.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result ERROR_VARIABLE errors
                  OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${result}): ${errors}")
  endif()
endfunction()
run("${BIN}/mkbasemap" --grid 10x10 --spacing 0.004 --origin 11.5,49.9 --seed 5 --out grid)
run("${BIN}/mktmc" grid "${LOCATIONS}" --program-tmc program)
file(MAKE_DIRECTORY "${WORK}/no-tables")
file(WRITE "${WORK}/empty.groups" "")

# Each case: how the tables are harmed, the --program-tmc folder, the line expected.
set(cases
  "cut|program|tmcreplay: grid/tmc/Loc2Cookie.fsr: cut short or not a traffic table of its kind"
  "remove|program|tmcreplay: grid/tmc/Loc2Cookie.fsr: no such file"
  "none|no-tables|tmcreplay: no-tables/Events.fsr: neither a file nor in the traffic archives of no-tables")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 harm)
  list(GET fields 1 program)
  list(GET fields 2 line)
  run("${CMAKE_COMMAND}" -E copy grid/tmc/Loc2Cookie.fsr Loc2Cookie.good)
  if(harm STREQUAL "cut")
    run(truncate -s -1 grid/tmc/Loc2Cookie.fsr)
  elseif(harm STREQUAL "remove")
    file(REMOVE "${WORK}/grid/tmc/Loc2Cookie.fsr")
  endif()
  execute_process(COMMAND "${BIN}/tmcreplay" grid empty.groups --program-tmc ${program} --fast-clock
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 1 OR NOT err STREQUAL "${line}\n")
    message(FATAL_ERROR "${harm}: gave ${result} and '${err}', not 1 and '${line}'")
  endif()
  run("${CMAKE_COMMAND}" -E copy Loc2Cookie.good grid/tmc/Loc2Cookie.fsr)
endforeach()
file(REMOVE_RECURSE "${WORK}")
