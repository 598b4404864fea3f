# Real-window comparisons (CTest label xvfb): a program's script run on a private X server with the SDL2 host and
# headless, the screens compared at each handshake (cmake/xvfb_session.sh). The X server, the screen grabber and its
# converter are required for the tests: configure stops naming the Debian package that brings a missing one.
if(TRAVONIX_TESTS)
  foreach(pair "Xvfb:xvfb" "xwd:x11-apps" "xwdtopnm:netpbm")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 program)
    list(GET pair 1 package)
    find_program(TRAVONIX_${program}_PROGRAM ${program})
    if(NOT TRAVONIX_${program}_PROGRAM)
      message(FATAL_ERROR "${program} is missing: install the Debian package ${package} (scripts/packages.txt, "
                          "scripts/setup.sh)")
    endif()
  endforeach()
endif()

# travonix_add_xvfb_session(<name> SIZE <W>x<H> SCRIPT <file> [RECT <x,y,w,h>] [COPY <folder>]
#                           COMMAND <program> [arguments...] [LABELS ...] [FIXTURES ...])
# Registers the comparison as test <name> with the labels xvfb and LABELS. The program gets "--script <file>"
# appended and must end by itself when the script is done. RECT limits the comparison to that part of the screen;
# COPY gives each run a fresh copy of the folder as "copy" in its working folder (the command names it so);
# FIXTURES are the CTest fixtures that make it.
function(travonix_add_xvfb_session name)
  cmake_parse_arguments(ARG "" "SIZE;SCRIPT;RECT;COPY" "COMMAND;LABELS;FIXTURES" ${ARGN})
  if(NOT TRAVONIX_TESTS OR NOT TRAVONIX_SDL2_HOST)
    return()
  endif()
  set(options "")
  if(ARG_RECT)
    list(APPEND options --rect ${ARG_RECT})
  endif()
  if(ARG_COPY)
    list(APPEND options --copy ${ARG_COPY})
  endif()
  add_test(NAME ${name}
           COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/xvfb_session.sh --size ${ARG_SIZE}
                   --imgcmp $<TARGET_FILE:imgcmp> --script ${ARG_SCRIPT}
                   --work ${CMAKE_CURRENT_BINARY_DIR}/${name} ${options} -- ${ARG_COMMAND})
  # SDL2's start-up on X11 leaves allocations in the X and D-Bus libraries; only their frames are suppressed.
  set_tests_properties(${name} PROPERTIES LABELS "xvfb;${ARG_LABELS}" TIMEOUT 180
                       ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/xvfb_lsan.supp:print_suppressions=0")
  if(ARG_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
endfunction()
