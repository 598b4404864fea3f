#!/usr/bin/env bash
# Runs clang's front end over every translation unit of a build (-fsyntax-only: parsed and checked, no code
# generated), with the flags that build gives each unit in its compile_commands.json. The test build uses GCC and
# the libFuzzer build clang, so code only GCC accepts would otherwise stay unseen until someone fuzzes; this pass
# finds it in CI at a fraction of a second build. Warnings stay warnings (clang warns where GCC does not); only
# errors fail.
#
#   scripts/clang_syntax_check.sh BUILD_DIR [JOBS]
#
# CLANG_CXX and CLANG_C name the compilers (default clang++-14 and clang-14, else clang++ and clang). Exit 0 when
# every unit passes, 1 when one fails (its diagnostics on stderr), 2 for a usage error, 77 when no clang is
# installed (CTest reports the test as skipped).
set -euo pipefail
if (($# < 1 || $# > 2)) || [[ ! -f $1/compile_commands.json ]]; then
  echo "usage: scripts/clang_syntax_check.sh BUILD_DIR [JOBS]   (BUILD_DIR holds compile_commands.json)" >&2
  exit 2
fi
database="$1/compile_commands.json"
jobs=${2:-$(nproc)}
pick() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null; then
      echo "$name"
      return
    fi
  done
}
cxx=${CLANG_CXX:-$(pick clang++-14 clang++)}
cc=${CLANG_C:-$(pick clang-14 clang)}
if [[ -z $cxx || -z $cc ]]; then
  echo "clang_syntax_check: no clang installed (scripts/packages.txt lists it)" >&2
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# compile_commands.json as CMake writes it: one "directory", "command" and "file" line per unit, JSON-escaped. Each
# unit becomes one small job script: the unit's own command with clang in place of its compiler.
count=0
directory=""
command=""
while IFS= read -r line; do
  if [[ $line =~ ^[[:space:]]*\"directory\":\ \"(.*)\",?$ ]]; then
    directory=${BASH_REMATCH[1]}
  elif [[ $line =~ ^[[:space:]]*\"command\":\ \"(.*)\",?$ ]]; then
    # JSON escapes: \\ is a backslash, \" a quote (a placeholder keeps "\\\"" from being read twice).
    command=$(sed -e 's/\\\\/\x01/g' -e 's/\\"/"/g' -e 's/\x01/\\/g' <<<"${BASH_REMATCH[1]}")
  elif [[ $line =~ ^[[:space:]]*\"file\":\ \"(.*)\",?$ ]]; then
    file=${BASH_REMATCH[1]}
    [[ -f $file ]] || continue  # a generated unit this build has not made
    compiler=$cxx
    [[ $file == *.c ]] && compiler=$cc
    count=$((count + 1))
    {
      printf 'cd %q || exit 1\n' "$directory"
      # The first word is the build's compiler; the unit's flags follow it unchanged.
      printf '%q %s -fsyntax-only -Wno-error -Wno-unknown-warning-option\n' "$compiler" "${command#* }"
    } >"$work/$count.sh"
    echo "$file" >"$work/$count.file"
  fi
done <"$database"
if ((count == 0)); then
  echo "clang_syntax_check: no translation unit in $database" >&2
  exit 1
fi

# Each job prints nothing when its unit passes; a failing unit's diagnostics go to its log.
failed=0
# shellcheck disable=SC2016
if ! find "$work" -name '*.sh' -print0 |
  xargs -0 -P "$jobs" -n 1 bash -c 'bash "$1" >"${1%.sh}.log" 2>&1 || { echo "${1%.sh}" >>"$0/failed"; }' "$work"; then
  failed=1
fi
if [[ -f $work/failed ]]; then
  while IFS= read -r unit; do
    echo "--- $(cat "$unit.file")" >&2
    grep -E 'error|note' "$unit.log" >&2 || cat "$unit.log" >&2
  done <"$work/failed"
  failed=1
fi
echo "clang_syntax_check: $count translation units with $cxx, $([[ $failed == 0 ]] && echo "no errors" || echo "$(wc -l <"$work/failed") failed")"
exit $failed
