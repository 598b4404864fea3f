# Compiler settings shared by every target, and the helpers each folder's CMakeLists.txt uses
# to declare its tests and fuzz targets.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# LLVM's linker links a program of this build in half the time of the system linker (foundation_tests, with the
# sanitizers and debug information: 1.2 s of one core against 2.5 s); where it is missing, the system linker links.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TRAVONIX_HAVE_LLD)
if(TRAVONIX_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Everything includes from the top of the tree: #include "platform/kernel/files.h".
include_directories(${PROJECT_SOURCE_DIR})

add_compile_options(-Wall -Wextra)
# The sanitizer test build is warning-free and stays so: there every warning is an error. Other builds (the release
# demo with whatever compiler the machine has, the libFuzzer build with clang) keep warnings as warnings, so a new
# compiler's new warning does not stop them.
if(TRAVONIX_SANITIZE AND NOT TRAVONIX_LIBFUZZER)
  set(travonix_werror_default ON)
else()
  set(travonix_werror_default OFF)
endif()
option(TRAVONIX_WERROR "Treat compiler warnings as errors" ${travonix_werror_default})
if(TRAVONIX_WERROR)
  add_compile_options(-Werror)
endif()
# GCC 12's optimiser reports a false -Wrestrict inside its own <string> header for `"text" + std::string` (its bug
# 105329); our code has no overlapping copies, so the warning is switched off for that compiler only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
# The floating-point steps of the geodesy and the projections must stay IEEE.
add_compile_options(-fno-fast-math)

if(TRAVONIX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(TRAVONIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The libFuzzer build: every library is compiled with coverage instrumentation (fuzzer-no-link), not only the
# harnesses, so libFuzzer sees the branches of the readers it feeds; ASan and UBSan turn silent overreads and
# undefined arithmetic into crashes it can keep. Only the harness programs link libFuzzer itself.
set(TRAVONIX_LIBFUZZER_ACTIVE OFF)
if(TRAVONIX_LIBFUZZER)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(TRAVONIX_LIBFUZZER_ACTIVE ON)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  else()
    message(WARNING "TRAVONIX_LIBFUZZER needs clang; fuzz targets are built as replay programs instead")
  endif()
endif()
# The fuzz targets of this build, one name a line, for scripts/fuzz.sh to discover them.
set(TRAVONIX_FUZZ_TARGET_LIST "${CMAKE_BINARY_DIR}/fuzz_targets.txt")
file(WRITE "${TRAVONIX_FUZZ_TARGET_LIST}" "")

# A test binary compiles its sources a few at a time as one translation unit: most of a test source's compile is
# the test framework's and the standard library's headers and templates, which one unit then reads and instantiates
# once for several sources. The libraries stay one unit per source: the header check counts on their first includes.
# Off (-DTRAVONIX_UNITY_TESTS=OFF) every test source compiles alone, which shows a test source's missing include.
option(TRAVONIX_UNITY_TESTS "Compile the sources of each test binary in groups" ON)
set(TRAVONIX_UNITY_BATCH_SIZE 8 CACHE STRING "Test sources per translation unit when TRAVONIX_UNITY_TESTS is on")
# The test binaries (by label) built and run this way; the others compile each source alone. A build folder may name
# others with -DTRAVONIX_UNITY_TEST_LABELS=<labels> to try them.
if(NOT DEFINED TRAVONIX_UNITY_TEST_LABELS)
  set(TRAVONIX_UNITY_TEST_LABELS
      platform user gdi controls frame toolkit desktop_controls export traffic app mapviews navigation
      tool_command_line routing routing_handheld indexgen compiler mfc positioning address storage testing
      routecli netinfo devices)
endif()
# The test sources that define a file-local name another source of the same binary defines too: they compile alone.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/test_sources_alone.txt" TRAVONIX_TEST_SOURCES_ALONE REGEX "^[^#]")

# travonix_add_tests(<label> <sources...> [LIBS <libs...>] [FIXTURES <fixtures...>])
# One test binary per folder, labelled with the folder's name, its cases registered one by one.
# FIXTURES: the CTest fixtures every case requires (maps or devices made by a setup step).
function(travonix_add_tests label)
  if(NOT TRAVONIX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;FIXTURES" ${ARGN})
  set(target "${label}_tests")
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  if(TRAVONIX_UNITY_TESTS AND label IN_LIST TRAVONIX_UNITY_TEST_LABELS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TRAVONIX_UNITY_BATCH_SIZE})
    foreach(source IN LISTS TRAVONIX_TEST_SOURCES_ALONE)
      set_source_files_properties("${PROJECT_SOURCE_DIR}/${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock platform_testing)
  set(fixture_properties)
  if(ARG_FIXTURES)
    set(fixture_properties FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  include(GoogleTest)
  gtest_discover_tests(${target}
    PROPERTIES LABELS "${label}" ${fixture_properties}
    DISCOVERY_TIMEOUT 60)
endfunction()

# travonix_add_fuzzer(<name> <source> [LIBS <libs...>] [LABELS <labels...>] [DEFINITIONS <defs...>]
#                     [DEPENDS <targets...>] [ENVIRONMENT <vars...>])
# A fuzz target defines LLVMFuzzerTestOneInput. In the libFuzzer build it is a libFuzzer program, and <name>_seeds
# beside it (the replay driver) writes its FuzzSeed inputs out as the start of a corpus. In every other build it is
# linked with the replay driver and run by CTest over seeded random inputs, so every reader's fuzz entry point at
# least runs under the sanitizers in CI; the inputs in tests/fuzz/regressions/<name>/ of the source tree, when
# present, are replayed first by the same test. DEFINITIONS and DEPENDS apply to every program made of the source
# (so the seed writer of the libFuzzer build compiles as the target does); ENVIRONMENT is the replay test's.
# LIBS must build with tests off too: the libFuzzer build has none.
function(travonix_add_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;DEFINITIONS;DEPENDS;ENVIRONMENT" ${ARGN})
  set(programs)
  if(TRAVONIX_LIBFUZZER_ACTIVE)
    add_executable(${name} ${source})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_executable(${name}_seeds ${source} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay.cpp)
    set(programs ${name} ${name}_seeds)
  elseif(TRAVONIX_TESTS)
    add_executable(${name} ${source} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay.cpp)
    set(programs ${name})
    set(regressions "${PROJECT_SOURCE_DIR}/tests/fuzz/regressions/${name}")
    add_test(NAME ${name} COMMAND ${name} --regressions "${regressions}")
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS};fuzz")
    if(ARG_ENVIRONMENT)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
  else()
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY TRAVONIX_FUZZ_PROGRAMS ${programs})
  foreach(program ${programs})
    target_link_libraries(${program} PRIVATE ${ARG_LIBS})
    if(ARG_DEFINITIONS)
      target_compile_definitions(${program} PRIVATE ${ARG_DEFINITIONS})
    endif()
    if(ARG_DEPENDS)
      add_dependencies(${program} ${ARG_DEPENDS})
    endif()
  endforeach()
  file(APPEND "${TRAVONIX_FUZZ_TARGET_LIST}" "${name}\n")
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/XvfbSession.cmake)

# Every library a fuzz program links, directly or through the libraries it links, must be a target of the build
# that makes it. The libFuzzer build has no tests, so a test-only library named there used to show only as a link
# failure in the middle of scripts/fuzz.sh; here it stops the configuration, naming both.
function(travonix_check_fuzz_links)
  get_property(programs GLOBAL PROPERTY TRAVONIX_FUZZ_PROGRAMS)
  foreach(program ${programs})
    set(pending ${program})
    set(seen "")
    while(pending)
      list(POP_FRONT pending current)
      if(current IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${current})
      get_target_property(imported ${current} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(libraries ${current} LINK_LIBRARIES)
      get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
      foreach(library ${libraries} ${interface})
        # Flags, generator expressions, paths and imported names (Pkg::lib) are the linker's to resolve.
        if(library MATCHES "NOTFOUND$" OR library MATCHES "^(-|\\$<|/)" OR library MATCHES "::")
          continue()
        endif()
        if(TARGET ${library})
          list(APPEND pending ${library})
        elseif(NOT library MATCHES "^(dl|m|rt|pthread|vorbisidec)$")  # the system libraries the tree links by name
          message(FATAL_ERROR "fuzz target ${program} links ${library} (through ${current}), which this build "
                              "does not define")
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL travonix_check_fuzz_links)
