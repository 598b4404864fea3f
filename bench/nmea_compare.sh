#!/bin/sh
# The sentence parser against gpsd's gpsdecode on the same log of a million sentences: both rates (sentences per
# second of CPU time: the machine is shared, so wall time says little), their ratio, and a fix-by-fix comparison.
# Usage: bench/nmea_compare.sh BUILD_FOLDER (built with -DTRAVONIX_BENCH=ON).
#
# The comparison pairs each of our fixes with gpsdecode's position report (TPV) of the same UTC second, walking both
# in stream order (the log's clock passes midnight, so a time of day alone is not unique): latitude and longitude
# within 1e-5 degrees, speed within 1 km/h (ours is whole km/h), course within 1 degree (whole degrees), and hdop
# within 0.05 where gpsdecode reports one for that second (its sky reports come with the GSV sentences, every fifth
# second). Where gpsdecode sends two reports for a second, its last one counts; course and speed are compared where
# that report has the receiver's course (without one, gpsdecode's speed is its own estimate from the positions).
# gpsdecode reports no satellite count of the GGA sentence, so satellites are not compared. Our parser completes at
# most one cycle per read, as the receivers do, so it has fewer fixes than gpsdecode. Around a sentence with a wrong
# checksum (one in a hundred) or a garbage burst (after one second in 200) the two may keep different parts of the
# cycle (gpsdecode's reader sometimes loses the sentence after garbage): those seconds are counted apart. A fix of
# ours without a partner is a second gpsdecode reported nothing for (its first, and a few stretches it skips); it
# is counted, not failed. Every other fix must agree, or the script fails.
set -eu
build=${1:?usage: nmea_compare.sh BUILD_FOLDER}
if ! command -v gpsdecode >/dev/null 2>&1; then
  echo "nmea_compare.sh: gpsdecode is missing; it comes with the Debian package gpsd-clients" >&2
  exit 2
fi
bench="$build/bin/nmea_parse_bench"
log=$(mktemp /tmp/nmea_compare_XXXXXX)
trap 'rm -f "$log" "$log.json" "$log.fixes"' EXIT
"$bench" --write-log "$log"
"$bench" --write-fixes "$log.fixes"
sentences=$(grep -c '^\$' "$log" || true)

# gpsdecode's CPU time (user + system of the child), the median of three runs.
peer_seconds() {
  sh -c 'gpsdecode < "$1" > "$1.json"; times' sh "$log" | awk 'NR == 2 {
    split($1, u, "m"); split($2, s, "m"); sub("s", "", u[2]); sub("s", "", s[2]);
    printf "%.3f\n", u[1] * 60 + u[2] + s[1] * 60 + s[2] }'
}
peer=$( (peer_seconds; peer_seconds; peer_seconds) | sort -n | sed -n 2p)
peer_rate=$(echo "$sentences / $peer" | bc -l)
ours=$("$bench" --benchmark_repetitions=3 --benchmark_format=console 2>/dev/null |
  sed -n 's/.*_median .* \([0-9.]*\)\([kM]*\)\/s.*/\1 \2/p' | head -1 |
  awk '{ f = $2 == "M" ? 1e6 : $2 == "k" ? 1e3 : 1; printf "%.0f\n", $1 * f }')
echo "sentences: $sentences"
echo "gpsdecode: $(printf '%.0f' "$peer_rate") sentences/s (CPU, median of 3)"
echo "ours:      $ours sentences/s (CPU, median of 3)"
echo "ratio:     $(echo "$ours / $peer_rate" | bc -l | xargs printf '%.1f') x gpsdecode"

awk -v ours="$log.fixes" '
  function tod(t) { return substr(t, 12, 2) * 3600 + substr(t, 15, 2) * 60 + substr(t, 18, 2) }
  function field(line, key) {
    if (!match(line, "\"" key "\":-?[0-9.]+")) return ""
    return substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 3)
  }
  function off(a, b, limit) { return a == "" || b == "" ? 0 : (a - b > limit || b - a > limit) }
  /"class":"TPV"/ {
    if (!match($0, /"time":"[^"]*"/)) next
    t = tod(substr($0, RSTART + 8, RLENGTH - 9))
    if (n == 0 || at[n] != t) { n++; hdop[n] = "" }
    at[n] = t; lat[n] = field($0, "lat"); lon[n] = field($0, "lon")
    speed[n] = field($0, "speed"); course[n] = field($0, "track")
    next
  }
  /"class":"SKY"/ { if (n > 0) hdop[n] = field($0, "hdop") }
  END {
    j = 1
    while ((getline line < ours) > 0) {
      split(line, f, " ")
      c = f[8] == 1 ? "clean" : "disturbed"
      ++mine[c]
      k = j
      while (k <= n && k < j + 400 && at[k] != f[1]) k++
      if (k > n || at[k] != f[1]) { ++alone[c]; continue }
      j = k + 1
      ++paired[c]
      bad = 0
      if (off(f[2], lat[k], 1e-5) || off(f[3], lon[k], 1e-5)) { ++position[c]; bad = 1 }
      if (course[k] != "") {
        ++moving[c]
        if (off(f[4], speed[k] * 3.6, 1)) { ++fast[c]; bad = 1 }
        d = f[5] - course[k]; if (d < 0) d = -d; if (d > 180) d = 360 - d
        if (d > 1) { ++turned[c]; bad = 1 }
      }
      if (hdop[k] != "") { ++hdops[c]; if (off(f[7], hdop[k], 0.05)) { ++dilution[c]; bad = 1 } }
      if (bad) ++differ[c]
    }
    printf "gpsdecode: %d seconds reported\n", n
    for (i = 1; i <= 2; ++i) {
      c = i == 1 ? "clean" : "disturbed"
      printf "ours, %s: %d fixes, paired %d (course and speed in %d, hdop in %d), without a partner %d; " \
             "differences: position %d, speed %d, course %d, hdop %d; fixes that differ %d\n",
             i == 1 ? "undisturbed seconds" : "seconds with or after a wrong checksum or garbage", mine[c] + 0,
             paired[c] + 0, moving[c] + 0, hdops[c] + 0, alone[c] + 0, position[c] + 0, fast[c] + 0, turned[c] + 0,
             dilution[c] + 0, differ[c] + 0
    }
    if (differ["clean"] > 0 || paired["clean"] == 0) { print "comparison: FAILED"; exit 1 }
    print "comparison: every paired fix of the undisturbed seconds agrees"
  }' "$log.json"
