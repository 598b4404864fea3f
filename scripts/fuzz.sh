#!/usr/bin/env bash
# Builds every fuzz target as a libFuzzer program with clang in build-fuzz/ (libraries instrumented for coverage,
# AddressSanitizer and UndefinedBehaviorSanitizer on, asserts on) and runs each for SECONDS (default 60), as many
# at once as there are cores. The targets are the ones the build declares (build-fuzz/fuzz_targets.txt), none is
# listed here.
#
#   scripts/fuzz.sh [SECONDS]
#   scripts/fuzz.sh --configure-only DIR   only configures the same build in DIR (the test build checks with it
#                                          that the fuzz route still configures)
#
# Each target starts from its own seeds (written by its replay driver), from the inputs that once failed
# (tests/fuzz/regressions/<target>/) and from small pieces of a generated base map whose extension matches the
# target's name (foundation_fsr_fuzz gets *.fsr); the corpus grows in build-fuzz/corpus/<target>/ and is kept
# between runs. A crash, leak or hang leaves its input in build-fuzz/crashes/<target>/ and the run's output in
# build-fuzz/logs/<target>.log: copy the input into tests/fuzz/regressions/<target>/ once it is fixed, and
# `ctest -L fuzz` replays it from then on.
# FUZZ_JOBS sets how many targets run at once, FUZZ_BUILD_JOBS the build's parallelism.
# The exit status is 1 when any target found a failure.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
usage() {
  echo "usage: scripts/fuzz.sh [SECONDS]   (SECONDS per target, default 60)" >&2
  echo "       scripts/fuzz.sh --configure-only DIR" >&2
  exit 2
}

# -O1 -g without NDEBUG: fast enough to fuzz, and our asserts (the page cache's invariants among them) stay on.
configure() {
  local generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$top" -B "$1" "${generator[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DTRAVONIX_LIBFUZZER=ON -DTRAVONIX_TESTS=OFF -DTRAVONIX_SANITIZE=OFF >/dev/null
}

if [[ ${1:-} == --configure-only ]]; then
  (($# == 2)) || usage
  configure "$2"
  if ! grep -q . "$2/fuzz_targets.txt"; then
    echo "no fuzz targets declared in $2/fuzz_targets.txt" >&2
    exit 1
  fi
  echo "fuzz build configured in $2: $(grep -c . "$2/fuzz_targets.txt") targets"
  exit 0
fi
seconds=${1:-60}
if (($# > 1)) || ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds == 0)); then
  usage
fi
jobs=${FUZZ_JOBS:-$(nproc)}
build_jobs=${FUZZ_BUILD_JOBS:-$jobs}
build="$top/build-fuzz"
configure "$build"

mapfile -t targets < <(grep -v '^$' "$build/fuzz_targets.txt" | sort)
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets declared in $build/fuzz_targets.txt" >&2
  exit 1
fi
build_targets=(mkbasemap)
for target in "${targets[@]}"; do build_targets+=("$target" "${target}_seeds"); done
cmake --build "$build" --parallel "$build_jobs" --target "${build_targets[@]}"

# A small grid base map: its files, cut to their first 64 KB, seed the targets that read their kind of file.
map="$build/seed-map"
if [[ ! -d $map ]]; then
  rm -rf "$map.tmp"
  "$build/bin/mkbasemap" --grid 6x6 --spacing 0.002 --origin 8.4,49 --levels 2 --out "$map.tmp" >/dev/null
  mv "$map.tmp" "$map"
fi

mkdir -p "$build/corpus" "$build/crashes" "$build/logs"
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/crashes/$target"
  "$build/bin/${target}_seeds" --write-seeds "$corpus" >/dev/null
  if [[ -d $top/tests/fuzz/regressions/$target ]]; then
    find "$top/tests/fuzz/regressions/$target" -maxdepth 1 -type f -exec cp {} "$corpus/" \;
  fi
  kind=${target#*_}
  kind=${kind%_fuzz}
  while IFS= read -r -d '' file; do
    head -c 65536 "$file" >"$corpus/map-$(basename "$file")"
  done < <(find "$map" -type f -iname "*.${kind}" -print0)
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Called by xargs below, one target per call.
# shellcheck disable=SC2317
run_one() {
  local target=$1
  "$build/bin/$target" "$build/corpus/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
    -artifact_prefix="$build/crashes/$target/" -print_final_stats=1 >"$build/logs/$target.log" 2>&1
}
export -f run_one
export build seconds
echo "fuzzing ${#targets[@]} targets for $seconds s each, $jobs at a time"
set +e
# shellcheck disable=SC2016
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}
set -e

# Per target: the coverage of libFuzzer's last status line (cov: edges, ft: features) and any failure it kept.
status=0
printf '%-40s %8s %8s  %s\n' target cov ft result
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 || true)
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
  mapfile -t found < <(find "$build/crashes/$target" -type f -newer "$build/fuzz_targets.txt" | sort)
  result=ok
  if ((${#found[@]} > 0)); then
    result="FAILED: ${found[*]}"
    status=1
  elif ! grep -q 'Done [0-9]* runs' "$log"; then
    result="FAILED: see $log"
    status=1
  fi
  printf '%-40s %8s %8s  %s\n' "$target" "${cov:--}" "${ft:--}" "$result"
done
exit $status
