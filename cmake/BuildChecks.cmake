# Checks that the libFuzzer route still builds, run by the test build (label build_checks): clang's front end over
# every translation unit of this build with its own flags (clang refuses some code GCC takes), and the libFuzzer
# build configured as scripts/fuzz.sh configures it (tests off, clang), into a temporary folder. Neither generates
# code; the front-end pass still reads every unit's headers once (about 1.5 s of one core per unit). A machine
# without clang skips both.
find_program(TRAVONIX_BASH bash REQUIRED)

# The front-end pass takes 20 to 30 minutes on two cores, far beyond what the test script may add: it runs with the
# long tests (ctest --test-dir build-long -L long), and the configure check below keeps the fuzz route's links in
# every test run.
add_test(NAME clang_syntax_check
         COMMAND ${TRAVONIX_BASH} ${PROJECT_SOURCE_DIR}/scripts/clang_syntax_check.sh ${CMAKE_BINARY_DIR})
set_tests_properties(clang_syntax_check PROPERTIES LABELS "build_checks;long" SKIP_RETURN_CODE 77 PROCESSORS 2
                     TIMEOUT 3600)

add_test(NAME fuzz_build_configures
         COMMAND ${TRAVONIX_BASH} -c "dir=$(mktemp -d) && trap 'rm -rf \"$dir\"' EXIT && \
command -v clang++ >/dev/null || exit 77; \"$0\" --configure-only \"$dir/build-fuzz\""
                 ${PROJECT_SOURCE_DIR}/scripts/fuzz.sh)
set_tests_properties(fuzz_build_configures PROPERTIES LABELS "build_checks;fuzz" SKIP_RETURN_CODE 77 TIMEOUT 600)
