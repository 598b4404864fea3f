cmake_policy(VERSION 3.20)
# Runs one navigation flow (cmake -P, with FLOW naming the settings file that travonix_add_navigation_flow
# generated): the program on the headless host over the flow's device, once per script in order, in the flow's
# folder, where the scripts' snapshots land. The spoken words go to audio.wav there.
include(${FLOW})

set(ENV{PLATFORM_AUDIO} wav)
# Blocks paced by the clock would wait for fake time that only the script moves: the last words, or the program's
# end, would wait for ever.
set(ENV{PLATFORM_AUDIO_PACE} none)
set(ENV{PLATFORM_AUDIO_WAV} ${RUN_FOLDER}/audio.wav)
# The words of an earlier run must not pass for this run's.
file(REMOVE ${RUN_FOLDER}/audio.wav)
# The settings files as each script left them (${WORK}/afterN/), for the checks that compare a later run's files
# with an earlier one's: an earlier run's copies must not pass for this run's either.
file(GLOB kept LIST_DIRECTORIES true ${WORK}/after*)
if(kept)
  file(REMOVE_RECURSE ${kept})
endif()
set(run 0)
foreach(script IN LISTS SCRIPTS)
  math(EXPR run "${run} + 1")
  execute_process(COMMAND ${TRAVONIX} --device ${WORK}/device --host headless --script ${script}
                          --fake-clock 1000000
                  WORKING_DIRECTORY ${RUN_FOLDER} RESULT_VARIABLE code OUTPUT_FILE ${RUN_FOLDER}/run${run}.out
                  ERROR_FILE ${RUN_FOLDER}/run${run}.err)
  if(NOT code EQUAL 0)
    file(READ ${RUN_FOLDER}/run${run}.err err)
    set(tail "")
    if(EXISTS ${WORK}/device/Windows/debug.log)
      file(STRINGS ${WORK}/device/Windows/debug.log lines)
      list(LENGTH lines count)
      math(EXPR first "${count} - 40")
      if(first LESS 0)
        set(first 0)
      endif()
      list(SUBLIST lines ${first} 40 last)
      list(JOIN last "\n" tail)
    endif()
    message(FATAL_ERROR "travonix on ${script}: exit ${code}\n${err}\nthe debug log ends:\n${tail}")
  endif()
  file(GLOB settings_files LIST_DIRECTORIES false ${WORK}/device/Travonix/*.ini)
  file(MAKE_DIRECTORY ${WORK}/after${run})
  if(settings_files)
    file(COPY ${settings_files} DESTINATION ${WORK}/after${run})
  endif()
endforeach()
