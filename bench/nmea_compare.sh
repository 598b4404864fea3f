#!/bin/sh
# The sentence parser against gpsd's gpsdecode on the same log of a million sentences: both rates and their ratio.
# Usage: bench/nmea_compare.sh BUILD_FOLDER (built with -DTRAVONIX_BENCH=ON).
set -eu
build=${1:?usage: nmea_compare.sh BUILD_FOLDER}
if ! command -v gpsdecode >/dev/null 2>&1; then
  echo "nmea_compare.sh: gpsdecode is missing; it comes with the Debian package gpsd-clients" >&2
  exit 2
fi
log=$(mktemp /tmp/nmea_compare_XXXXXX)
trap 'rm -f "$log" "$log.json"' EXIT
"$build/bin/nmea_parse_bench" --write-log "$log"
sentences=$(grep -c '^\$' "$log" || true)
start=$(date +%s.%N)
gpsdecode < "$log" > "$log.json"
end=$(date +%s.%N)
peer=$(echo "$sentences / ($end - $start)" | bc -l)
ours=$("$build/bin/nmea_parse_bench" --benchmark_format=console 2>/dev/null | sed -n 's/.*sentences_per_s=\([0-9.]*[kM]*\).*/\1/p' | head -1)
echo "gpsdecode: $(printf '%.0f' "$peer") sentences/s; ours: $ours sentences/s"
