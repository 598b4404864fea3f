#!/bin/sh
# Makes the voice archive OUT_DIR/sound/LANGUAGE_sound.vxa: one Ogg Vorbis clip per word of the guidance data set's
# vocabulary, spoken by espeak-ng, its silence cut by sox, encoded by oggenc with a fixed serial number (the same
# words give the same archive), and packed stored by vxa32. A clip over 24,576 bytes or 5.0 s is refused. The word
# list is the stamp: an archive made from the same list is kept.
# Usage: make_voice.sh LANGUAGE OUT_DIR   (LANGUAGE german or english; OUT_DIR holds guidedata and vxa32)
# The environment may name GUIDEDATA, VXA32 and CONFIG (the data set's config folder).
set -eu
language=$1
mkdir -p "$2"
out=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
guidedata=${GUIDEDATA:-$out/guidedata}
vxa32=${VXA32:-$out/vxa32}
config=${CONFIG:-$here/handheld/guidance/data/config}
case "$language" in
  german) voice=de; column=0 ;;
  english) voice=en-gb; column=1 ;;
  *) echo "make_voice.sh: unknown language $language" >&2; exit 2 ;;
esac
for program in espeak-ng sox oggenc; do
  command -v "$program" > /dev/null || { echo "make_voice.sh: $program is missing (scripts/packages.txt)" >&2; exit 1; }
done
work="$out/sound/.$language"
mkdir -p "$work"
"$guidedata" words --config "$config" --column "$column" > "$work/words.new"
archive="$out/sound/${language}_sound.vxa"
if [ -f "$work/words" ] && cmp -s "$work/words" "$work/words.new" && ls "$out/sound/${language}_sound."* > /dev/null 2>&1; then
  rm "$work/words.new"
  exit 0
fi
rm -rf "$work/clips"
mkdir -p "$work/clips"
spoken_table="$here/handheld/guidance/data/voice/$language.csv"
# One word per call, several at a time.
export voice work spoken_table
tr '\n' '\0' < "$work/words.new" | xargs -0 -P 4 -n 1 sh -c '
  word=$1
  text=$(awk -F";" -v w="$word" "\$1 == w { print \$2; exit }" "$spoken_table")
  [ -n "$text" ] || text=$word
  raw="$work/clips/$word.raw.wav"
  if [ "$word" = Beep ]; then
    sox -n -r 22050 -c 1 -b 16 "$raw" synth 0.15 sine 880
  else
    espeak-ng -v "$voice" -w "$raw" "$text"
  fi
  sox "$raw" -r 22050 -c 1 -b 16 "$work/clips/$word.wav" silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse
  oggenc -Q -q 1 -s 1 -o "$work/clips/$word.ogg" "$work/clips/$word.wav"
  rm "$raw" "$work/clips/$word.wav"
  size=$(wc -c < "$work/clips/$word.ogg")
  seconds=$(sox --i -D "$work/clips/$word.ogg")
  if [ "$size" -gt 24576 ] || awk "BEGIN { exit !($seconds > 5.0) }"; then
    echo "make_voice.sh: the clip of \"$word\" is too long ($size bytes, $seconds s)" >&2
    exit 1
  fi
' sh
rm -f "$out/sound/${language}_sound."*
(cd "$work/clips" && "$vxa32" c -y -m0 "../../${language}_sound.vxa" "*.ogg" > /dev/null)
mv "$work/words.new" "$work/words"
