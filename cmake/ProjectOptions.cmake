# Compiler settings shared by every target, and the helpers each folder's CMakeLists.txt uses
# to declare its tests and fuzz targets.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Everything includes from the top of the tree: #include "platform/kernel/files.h".
include_directories(${PROJECT_SOURCE_DIR})

add_compile_options(-Wall -Wextra)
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

# travonix_add_tests(<label> <sources...> [LIBS <libs...>])
# One test binary per folder, labelled with the folder's name, its cases registered one by one.
function(travonix_add_tests label)
  if(NOT TRAVONIX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(target "${label}_tests")
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock platform_testing)
  include(GoogleTest)
  gtest_discover_tests(${target}
    PROPERTIES LABELS "${label}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# travonix_add_fuzzer(<name> <source> [LIBS <libs...>])
# A fuzz target defines LLVMFuzzerTestOneInput. Built with clang it is a libFuzzer program; with any compiler it
# is also linked with a small replay driver and run by CTest over seeded random inputs, so every reader's fuzz
# entry point at least runs under the sanitizers in CI.
function(travonix_add_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND TRAVONIX_LIBFUZZER)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    return()
  endif()
  if(NOT TRAVONIX_TESTS)
    return()
  endif()
  add_executable(${name} ${source} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS};fuzz")
endfunction()
