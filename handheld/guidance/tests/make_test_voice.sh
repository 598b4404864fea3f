#!/bin/sh
# Makes the voice archive of the speech tests: tones instead of words (the speech path does not care what a clip
# says), a clip ending exactly on a block boundary, one longer than a clip may play, a stereo and a 44.1 kHz clip,
# and a member that is not Ogg at all.
# Usage: make_test_voice.sh OUT_DIR VXA32
set -eu
out=$1
vxa32=$2
work="$out/clips"
rm -rf "$work"
mkdir -p "$work"
tone() { sox -n -r "$2" -c "$3" -b 16 "$work/$1.wav" synth "$4" sine "$5"; oggenc -Q -q 1 -s 1 -o "$work/$1.ogg" "$work/$1.wav"; rm "$work/$1.wav"; }
tone Beep 22050 1 0.15 880
tone Eins 22050 1 0.3 440
tone Zwei 22050 1 0.5 660
tone Edge 22050 1 4100s 520
tone Long 22050 1 6 300
tone Stereo 22050 2 0.2 440
tone Fast 44100 1 0.2 440
printf 'not an ogg clip' > "$work/Corrupt.ogg"
rm -f "$out/german_sound.vxa"
(cd "$work" && "$vxa32" c -y -m0 ../german_sound.vxa "*.ogg" > /dev/null)
ls "$out"/german_sound.* > /dev/null
