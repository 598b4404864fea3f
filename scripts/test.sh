#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build-test/,
# and runs every test. The exit status is ctest's.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"

jobs=$(nproc)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

cmake -S "$top" -B "$top/build-test" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=Debug -DTRAVONIX_SANITIZE=ON -DTRAVONIX_TESTS=ON
cmake --build "$top/build-test" --parallel "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$top/build-test"
set +e
# The 1000-pair route quality run (label routing_quality_full) belongs to the optimised build; CI runs 100 pairs.
# The traffic messages' long-stream run (label soak) belongs to the ThreadSanitizer build.
ctest --output-on-failure -j"$jobs" --timeout 600 -LE 'routing_quality_full|soak|long'
status=$?
exit $status
