#!/bin/bash
# One real-window comparison (CTest label xvfb): runs a program's script twice, once on a private X server (Xvfb)
# with the SDL2 host and `script.handshake` on, and once headless. At each `handshake NAME` of the X run the real
# screen is taken (xwd -root | xwdtopnm) while the program waits, then the program is released; the headless run
# saves NAME.png from the layer's composed screen. Each pair is then compared with imgcmp over the whole screen, or
# over --rect X,Y,W,H.
#
# usage: xvfb_session.sh --size WxH --imgcmp PATH --script FILE --work DIR [--rect X,Y,W,H] [--copy DIR]
#                        -- PROGRAM [ARGUMENTS...]
# The program gets "--script FILE" appended; it must end by itself once the script is done (the script closes it).
# Each run works in its own folder; --copy DIR puts a fresh copy of DIR there as "copy" first, so a program that
# writes into its data (a device root) starts both runs from the same state.
set -u

size=""
imgcmp=""
script=""
work=""
rect=""
copy=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --imgcmp) imgcmp=$2; shift 2 ;;
    --script) script=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --rect) rect=$2; shift 2 ;;
    --copy) copy=$2; shift 2 ;;
    *) echo "xvfb_session: unknown option $1" >&2; exit 2 ;;
  esac
done
shift
if [ -z "$size" ] || [ -z "$imgcmp" ] || [ -z "$script" ] || [ -z "$work" ] || [ $# -eq 0 ]; then
  echo "usage: xvfb_session.sh --size WxH --imgcmp PATH --script FILE --work DIR [--rect X,Y,W,H] [--copy DIR]" \
       "-- PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
program=("$@")
width=${size%x*}
height=${size#*x}
script=$(realpath "$script")

xvfb_pid=""
session_pid=""
cleanup() {
  [ -n "$session_pid" ] && kill "$session_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
fail() {
  echo "xvfb_session: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work/xvfb" "$work/headless" || fail "cannot make $work"
if [ -n "$copy" ]; then
  for run in headless xvfb; do
    cp -a "$copy" "$work/$run/copy" || fail "cannot copy $copy"
  done
fi
compare=()
[ -n "$rect" ] && compare=(--rect "$rect")
export PLATFORM_SCREEN_WIDTH=$width PLATFORM_SCREEN_HEIGHT=$height SDL_AUDIODRIVER=dummy

# The headless run: each handshake saves NAME.png and goes on.
(cd "$work/headless" && env -u DISPLAY -u WAYLAND_DISPLAY PLATFORM_HOST=headless PLATFORM_SCRIPT_HANDSHAKE=off \
   "${program[@]}" --script "$script") > "$work/headless.log" 2>&1 ||
  { cat "$work/headless.log" >&2; fail "the headless run failed"; }

# A private X server; it writes its display number to the descriptor once it accepts clients.
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -br 3> "$work/display" 2> "$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 500); do
  grep -q '[0-9]' "$work/display" 2>/dev/null && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
  sleep 0.02
done
display=":$(tr -dc '0-9' < "$work/display")"
[ "$display" != ":" ] || fail "Xvfb gave no display number"

(cd "$work/xvfb" && env -u WAYLAND_DISPLAY DISPLAY="$display" PLATFORM_HOST=sdl PLATFORM_SCRIPT_HANDSHAKE=on \
   SDL_VIDEODRIVER=x11 "${program[@]}" --script "$script") > "$work/xvfb-run.log" 2>&1 &
session_pid=$!
# The X run: at each NAME.ready the screen is taken, then NAME.done releases the program.
deadline=$((SECONDS + 120))
while kill -0 "$session_pid" 2>/dev/null; do
  for ready in "$work/xvfb"/*.ready; do
    [ -e "$ready" ] || continue
    name=${ready%.ready}
    [ -e "$name.done" ] && continue
    xwd -root -silent -display "$display" | xwdtopnm > "$name.real.pnm" 2>/dev/null ||
      fail "cannot take the screen at $(basename "$name")"
    touch "$name.done"
  done
  [ $SECONDS -lt $deadline ] || fail "the X run did not end within 120 s"
  sleep 0.02
done
wait "$session_pid"
status=$?
session_pid=""
[ $status -eq 0 ] || { cat "$work/xvfb-run.log" >&2; fail "the X run ended with $status"; }

compared=0
different=0
for headless in "$work/headless"/*.png; do
  [ -e "$headless" ] || continue
  name=$(basename "$headless" .png)
  real="$work/xvfb/$name.real.pnm"
  # Only the handshakes' pictures are pairs (a tool's own screenshot has no real counterpart).
  [ -e "$work/xvfb/$name.png" ] || continue
  [ -e "$real" ] || fail "no real screen was taken at $name"
  echo -n "$name: "
  "$imgcmp" "$real" "$headless" "${compare[@]}" || different=$((different + 1))
  compared=$((compared + 1))
done
[ $compared -gt 0 ] || fail "the script made no handshake"
[ $different -eq 0 ] || fail "$different of $compared screens differ"
echo "xvfb_session: $compared screens identical"
