#!/usr/bin/env bash
# Installs what is missing, builds optimised in build/, and runs the main job on the sample data.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$top" -B "$top/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTRAVONIX_TESTS=OFF
cmake --build "$top/build" --parallel "$(nproc)"

# The main job, part 1: a tour of the simulated device over the OpenStreetMap extract.
extract="$top/../shared/data/osm/north-bayreuth.osm.gz"
if [[ ! -f "$extract" ]]; then
  echo "demo: the sample data is missing: $extract (shared/ must lie beside the clone)" >&2
  exit 1
fi
"$top/build/bin/platform_tour" "$extract" "$top/build/demo"

# Part 2: a base map of the real extract, made with the project's own writers (osm2base: roads, places, areas,
# postal codes and house numbers read with libosmium into the base-map builder), opened again through the map
# engine: its integrity check (silent for a sound map), its levels and objects, a city search, the streets and house
# numbers of one town, and three views drawn by the display engine.
demo="$top/build/demo"
realmap="$demo/north-bayreuth"
rm -rf "$realmap"
"$top/build/bin/osm2base" "$extract" --out "$realmap" --levels 2
levels="$realmap/maps/basemap.lvl"
"$top/build/bin/mapinfo" --check "$realmap/maps"
echo "demo: mapinfo --check found no problem in $realmap/maps"
# The routing network osm2base wrote beside the base map (kwa/), read through the road network store: its summary,
# and one junction on the B 85 in Bayreuth with a no_right_turn into Unterkonnerreuther Strasse, entered from the two
# directions of the B 85 (entered one way the cursor hides the turn, entered the other way it lists it).
network="$realmap/kwa/mapa.rd"
"$top/build/bin/netinfo" "$network"
junction=$("$top/build/bin/netinfo" snap "$network" 11.52165 49.97796 --radius 50 |
  sed -n 's/^crossing \([0-9]*:[0-9]*\) .*/\1/p')
if [ -z "$junction" ]; then
  echo "demo: no crossing of the routing network at the restricted junction" >&2
  exit 1
fi
echo "demo: junction $junction entered by link 0 (the prohibited right turn hidden), then by link 1"
"$top/build/bin/netinfo" links "$network" --node "$junction" --entry 0 --all
"$top/build/bin/netinfo" links "$network" --node "$junction" --entry 1 --all
# A route through the routing module, Neudrossenfeld to Gemein (about 7.6 km apart): its kind, length and duration,
# the located ends, one line per item with street, road number and turn, and the search's statistics; the route as
# GeoJSON beside the other demo output.
"$top/build/bin/routecli" route "$realmap" --from 11.5011,50.0183 --to 11.5986,49.9913 --stats \
  --geojson "$demo/route.geojson"
echo "demo: route written to $demo/route.geojson"
"$top/build/bin/mapinfo" "$levels"
"$top/build/bin/mapsearch" "$levels" cities Bindlach
"$top/build/bin/mapsearch" "$levels" streets Bindlach
"$top/build/bin/mapsearch" "$levels" numbers "Bahnhofstraße" --city Bindlach
"$top/build/bin/maprender" "$levels" --centre 11.594,50.003 --scale 2 --size 1024x768 -o "$demo/street.png"
"$top/build/bin/maprender" "$levels" --centre 11.56,50.01 --scale 15 --size 1024x768 -o "$demo/town.png"
"$top/build/bin/maprender" "$levels" --centre 11.56,50.01 --scale 30 --size 1024x768 -o "$demo/region.png"
echo "demo: map views written to $demo/street.png, town.png and region.png"

# The handheld's side of the extract: a test drive through Bindlach written as NMEA and matched back onto the
# streets, the spoken guidance of a route onto the A 9 (German, into a WAV file), and an extract of the base map
# exported as the handheld reads it.
"$top/build/bin/mkdrive" "$realmap" --from 11.600,49.975 --via 11.625,49.985 --via 11.605,49.988 \
  --to 11.5814,49.9963 --out "$demo/drive.nmea" --truth "$demo/drive.csv" --seed 1
"$top/build/bin/gpsreplay" "$realmap" "$demo/drive.nmea" --speed 100 > "$demo/drive_matched.txt"
echo "demo: $(wc -l < "$demo/drive_matched.txt") matched positions written to $demo/drive_matched.txt"
"$top/build/bin/guidecli" drive "$realmap" --from 11.49720,50.02630 --to 11.60490,50.01479 --language german \
  --wav "$demo/guidance.wav"
echo "demo: guidance spoken into $demo/guidance.wav"
rm -rf "$demo/extracts"
mkdir -p "$demo/extracts"
"$top/build/bin/lzexport" --base "$realmap" --target "$demo/extracts" --name bindlach --rect 11.56 49.96 11.64 50.01 \
  2> "$demo/lzexport.log"
# The onboard server on a device made from that base map with the guidance archive, driven by navserver-cli: the
# Bindlach script (Hauptstraße 12 as the destination, a route from Neudrossenfeld, its drive replayed on the fake
# clock with advice, a street block and arrival). The script's commands before its replay write the route's points,
# through which mkdrive makes the drive (a 40 s dropout on the straight Ku 11).
device="$demo/device"
drive="$demo/bindlach"
script="$top/tools/navserver_cli/scripts/bindlach.txt"
rm -rf "$device" "$drive"
mkdir -p "$drive"
"$top/build/bin/mkdevice" --out "$device" --dataset bayreuth="$realmap" \
  --guidance "$top/build/bin/CONFIGFILES/ADVISOR.VXA"
sed '/^gps-file/,$d' "$script" > "$drive/plan.txt"
(cd "$drive" && "$top/build/bin/navserver-cli" --device "$device" --script plan.txt > plan.out)
from=$(awk '$1 == "route" { for (i = 1; i < NF; i++) if ($i == "--from") print $(i + 1) }' "$script")
to=$(awk -F '\t' '$1 == "dest" { print $5 }' "$drive/plan.out")
# shellcheck disable=SC2046 # one --via argument pair a line
"$top/build/bin/mkdrive" "$realmap" --from "$from" --to "$to" $(cat "$drive/bindlach_vias.txt") \
  --dropout 60+40 --out "$drive/bindlach.nmea" --truth "$drive/bindlach.csv"
(cd "$drive" && "$top/build/bin/navserver-cli" --device "$device" --fake-clock --positions none --script "$script")
# The same drive on the navigation screen: mapdrive plays the controller's part, saves a frame every 5 s into
# build/demo/moving_map/ with the spoken advice as a wave file, and taps the next-crossing view 300 m before turns.
moving="$demo/moving_map"
rm -rf "$moving"
mkdir -p "$moving"
(cd "$drive" && "$top/build/bin/mapdrive" --device "$device" --from "$from" \
  --to-address "Bindlach|Hauptstraße|12" --drive bindlach.nmea --frames "$moving" --every 5 \
  --tap-before 300 --script "$top/tools/mapdrive/scripts/demo.txt" --speech "wav:$moving/drive.wav" \
  --log "$moving/mapdrive.log")
if command -v ffmpeg > /dev/null; then
  ffmpeg -y -loglevel error -framerate 4 -i "$moving/frame_%04d.png" "$demo/moving_map.gif"
  ffmpeg -y -loglevel error -framerate 4 -i "$moving/frame_%04d.png" -pix_fmt yuv420p \
    -vf "scale=trunc(iw/2)*2:trunc(ih/2)*2" "$demo/moving_map.mp4"
else
  echo "demo: ffmpeg (package ffmpeg) is not installed: no moving_map.gif or .mp4; the frames stay in $moving"
fi

# Part 3: a synthetic town of three zoom levels with every index table, searched through the engine.
basemap="$demo/basemap"
rm -rf "$basemap"
"$top/build/bin/mkbasemap" --grid 12x12 --spacing 0.002 --origin 8.4,49 --levels 3 --out "$basemap"
town="$basemap/maps/basemap.lvl"
"$top/build/bin/mapinfo" "$town" --rect 8.405,49.005,8.41,49.01
"$top/build/bin/mapsearch" "$town" cities Lin --country 4
"$top/build/bin/mapsearch" "$town" postal 701
"$top/build/bin/mapsearch" "$town" numbers "Hauptstraße" --city "Mühlhausen"
"$top/build/bin/mapsearch" "$town" around 8.412,49.012 --radius 300 --types 1020-1030

# Part 4: the map canvas on the headless host, driven by a script as a user would drive it: zoom keys, Shift+arrows
# turning the map, a rectangle dragged to zoom into it; each step's picture is saved.
session="$demo/canvas_session.txt"
cat > "$session" <<SCRIPT
key ADD
key ADD
screenshot $demo/canvas_zoomed.png
keydown SHIFT
key RIGHT
key RIGHT
keyup SHIFT
screenshot $demo/canvas_turned.png
drag 200 150 360 270
screenshot $demo/canvas_dragged.png
key SUBTRACT
SCRIPT
"$top/build/bin/mapview" "$town" --headless --size 640x480 --script "$session" --screenshot "$demo/canvas_end.png"
echo "demo: canvas session pictures written to $demo/canvas_*.png"

# Part 5: the handheld program, bin/travonix, headless over devices made from the extract's base map with a short
# drive, every screen of its sessions saved as build/demo/travonix/<en|de>-<name>.png: the English session (the
# warning, the main menu, the version dialog, and the GPS dialog once the drive's receiver has a fix after its 5 s
# dropout), the German one, a device without datasets, and the English device without its language library (the
# box, then the German fallback's menu).
travonix="$demo/travonix"
rm -rf "$travonix"
mkdir -p "$travonix/work"
"$top/build/bin/mkdrive" "$realmap" --from 11.600,49.975 --to 11.605,49.988 --dropout 0+5 \
  --out "$travonix/work/drive.nmea"
# No map-age notice: the GPS session runs on the host's clock, where its random draw would differ from run to run.
for language in 1 2; do
  "$top/build/bin/mkdevice" --out "$travonix/work/device-$language" --dataset NorthBayreuth="$realmap" \
    --simulation "$travonix/work/drive.nmea" --guidance "$top/build/bin/CONFIGFILES/ADVISOR.VXA" --language "$language" \
    --tx Perix:NoticeForUpdate=0
done
"$top/build/bin/mkdevice" --out "$travonix/work/no-datasets" --language 1
# One session: travonix_session DEVICE SCRIPT_TEXT [CLOCK_OPTION...]; the pictures' names in the script are
# relative to the output.
travonix_session() {
  printf '%s\n' "$2" > "$travonix/work/session.txt"
  (cd "$travonix" && "$top/build/bin/travonix" --device "$1" --host headless "${@:3}" \
    --script "$travonix/work/session.txt")
}
# The GPS dialog's session waits for the fix on the host's clock: on the fake clock the receiver thread falls behind
# the driver's queue and at times stalls, so the state would depend on the run.
for pair in en:1 de:2; do
  code=${pair%:*}
  tdevice="$travonix/work/device-${pair#*:}"
  travonix_session "$tdevice" "screenshot $code-warning.png
answer 1
idle
screenshot $code-menu.png
key V
screenshot $code-version.png
answer 1
idle
click #460" --fake-clock 1000000
  travonix_session "$tdevice" "answer 1
idle
wait gps 2 60
click 48 299
screenshot $code-gps.png
answer 1
idle
click #460"
done
travonix_session "$travonix/work/no-datasets" "screenshot en-no-datasets.png
answer 1" --fake-clock 1000000
# The tour of handheld/app/scripts/tour.txt on the English device: warning, menu, the dropout's no-fix state, the fix
# and the GPS dialog, the version dialog, the open-file dialog and the preferences, saved as en-tour-*.png.
"$top/build/bin/mkdrive" "$realmap" --from 11.600,49.975 --to 11.605,49.988 --dropout 0+20 \
  --out "$travonix/work/tour-drive.nmea"
"$top/build/bin/mkdevice" --out "$travonix/work/tour-device" --dataset NorthBayreuth="$realmap" --language 1 \
  --simulation "$travonix/work/tour-drive.nmea"
mkdir -p "$travonix/work/tour"
(cd "$travonix/work/tour" && "$top/build/bin/travonix" --device "$travonix/work/tour-device" --host headless \
  --fake-clock 1000000 --script "$top/handheld/app/scripts/tour.txt")
for picture in "$travonix/work/tour"/tour-*.png; do
  mv "$picture" "$travonix/en-$(basename "$picture")"
done
# Damaged program data: a picture of the main menu deleted; the start-up check names it in one box, then the
# warning and the menu follow.
cp -r "$travonix/work/device-1" "$travonix/work/damaged"
rm "$travonix/work/damaged/Travonix/Bitmaps/MainBack.2bp"
travonix_session "$travonix/work/damaged" "screenshot en-damaged-data.png
answer 1
answer 1
idle
screenshot en-damaged-data-menu.png
click #460" --fake-clock 1000000
# Every message dialog in each of its forms, the progress dialog at 0, 50 and 100, the splash, the info window and
# the controls sample, in both languages (bin/uishot): <en|de>-dialog-<name>.png.
uishot_pictures=()
while IFS='|' read -r name arguments; do
  for pair in en:1 de:2; do
    # shellcheck disable=SC2086 # the arguments are words
    "$top/build/bin/uishot" --device "$travonix/work/device-${pair#*:}" --language "${pair#*:}" --fake-clock 1000000 \
      --out "$travonix/${pair%:*}-dialog-$name.png" $arguments > /dev/null
    uishot_pictures+=("${pair%:*}-dialog-$name")
  done
done <<'DIALOGS'
warning|--dialog MsgBox 1101
dest-saved|--dialog DestSavedMsgBox
no-datasets|--dialog NoDatasetsMsgBox
stop-navigation|--dialog StopNavigDlg 0
stop-navigation-logbook|--dialog StopNavigDlg 1
dest-not-found|--dialog DestNotFoundMsgBox 1090 Bindlach 0
dest-not-routable|--dialog DestNotFoundMsgBox 1086 Bindlach 1
dest-reached|--dialog DestReachedDlg
yes-no|--dialog YesNoDlg 1120
version|--dialog VersionDlg
old-map|--dialog OldMapDlg 1249 1250
value-flag|--dialog ValueDlg1 1 1123 Bindlach
value-personal|--dialog ValueDlg1 1243 Zuhause PersonalDestDlg
stop-logbook|--dialog StopLogDlg
stop-logbook-message|--dialog StopLogDlg 1172
street-block|--dialog StreetBlockDlg 1126 5
without-gps|--dialog NavWithoutGPSDlg
gps-simulation|--dialog GpsSimulationDlg 558 5
gps|--dialog GpsDlg --fix 11.5,49.9,7,1.2,1100000000
progress-0|--progress 0 --phases 1 --from Neudrossenfeld --to Bindlach
progress-50|--progress 50 --phases 1 --from Neudrossenfeld --to Bindlach
progress-100|--progress 100 --phases 1 --from Neudrossenfeld --to Bindlach
splash|--splash
info|--info Bindlach --at 20,100
controls|--controls
DIALOGS
rm "$travonix/work/device-1/Travonix/LangEngCE.res"
travonix_session "$travonix/work/device-1" "screenshot en-missing-library.png
answer 1
idle
screenshot de-missing-library-warning.png
answer 1
idle
screenshot de-missing-library-menu.png
click #460" --fake-clock 1000000
missing=0
for name in en-warning en-menu en-version en-gps de-warning de-menu de-version de-gps en-no-datasets \
  en-missing-library de-missing-library-warning de-missing-library-menu en-tour-warning en-tour-menu en-tour-nofix \
  en-tour-fix en-tour-gps en-tour-version en-tour-open en-tour-preferences en-damaged-data en-damaged-data-menu \
  "${uishot_pictures[@]}"; do
  if [ ! -s "$travonix/$name.png" ]; then
    echo "demo: the picture $travonix/$name.png is missing" >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ] || exit 1
echo "demo: the handheld program's screens written to $travonix/<en|de>-<name>.png"

# Part 6: the desktop kit's tour (kitdemo), every window of the kit on the extract's base map and an emulated
# handheld (a copy of the device above), saved as build/demo/kit_<window>.png: steel-blue panels with white texts
# in a Verdana-like face, the message dialog in both modes, the progress window with and without its time panel fed
# by a demo job, the cancel question, the owner-drawn buttons, the inputs on the map, the folder browser and the
# handheld's folder dialogs.
kitdevice="$demo/kit-device"
rm -rf "$kitdevice" "$demo"/kit_*.png "$demo/kit-registry.txt"
cp -r "$device" "$kitdevice"
(cd "$top" && PLATFORM_REGISTRY_HKCU="$demo/kit-registry.txt" "$top/build/bin/kitdemo" --host headless \
  --fake-clock 1000000 --map "$realmap" --device "$kitdevice" --script tools/kitdemo/scripts/tour.txt)
echo "demo: kit windows written to $demo/kit_*.png"

# Part 7: the export tool, bin/loxbridgezed, headless on the extract's base map (desktop/loxbridgezed/scripts/
# bindlach.txt): the main menu and its about box, Bindlach marked and exported (cancelled once in the progress
# window, then run to its end) and a corridor from Bindlach towards Bayreuth along a calculated route, exported
# too. Saved as build/demo/lz_<window>.png: the marked rectangle on the map with its size block, the progress window
# with its cancel question, the closing question, the route options, the route in blue with its patterned corridor
# band, the route points' markers, the totals and the size of the corridor's extract.
lzdemo="$demo/loxbridgezed"
rm -rf "$lzdemo" "$demo"/lz_*.png
mkdir -p "$lzdemo/custom" "$lzdemo/pois/Bindlach"
# The POI mode sends the set "Bindlach" to a copy of the simulated handheld (the transfer copies the set's files
# without reading them, so five files of fixed bytes stand for a set here).
cp -r "$device" "$lzdemo/device"
mkdir -p "$lzdemo/device/Windows"
printf '[Software\\Apps\\Kolvo Ostrel]\n"InstallDir"=sz:"\\\\Travonix"\n' > "$lzdemo/device/Windows/registry.hklm.txt"
for file in poi.lvl poi.dat poi.mpl poi.nam poi.rid; do
  head -c 5000 /dev/zero | tr '\0' 'p' > "$lzdemo/pois/Bindlach/$file"
done
printf '[Software\\Quorvil\\Dorvane]\n"BaseMap"=sz:"%s"\n"CustomMaps"=sz:"%s"\n"POIsDir"=sz:"%s"\n"Language"=dword:00000002\n"WriteStats"=dword:00000001\n' \
  "$realmap" "$lzdemo/custom" "$lzdemo/pois" > "$lzdemo/registry.txt"
(cd "$top" && PLATFORM_REGISTRY_HKCU="$lzdemo/registry.txt" PLATFORM_DRIVE_C="$lzdemo" \
  PLATFORM_RAPI_DEVICE="$lzdemo/device" "$top/build/bin/loxbridgezed" \
  --host headless --fake-clock 1000000 --script desktop/loxbridgezed/scripts/bindlach.txt)
echo "demo: export tool windows written to $demo/lz_*.png, its extracts to $lzdemo/custom"

# The viewer, bin/dorvane, on the extracts the export tool just wrote (desktop/dorvane/scripts/bindlach.txt): the
# list with "bindlach" shown, a corrupt copy refused with its load message, "bindlach" renamed "Bindlach-Ost", copied
# to a handheld made from the base map (and once more over that copy) and to a folder, the corrupt copy deleted.
# Then the handheld's server opens the copy on the device and routes in it. Saved as build/demo/dv_<window>.png.
dvwork="$demo/dorvane"
rm -rf "$dvwork" "$demo"/dv_*.png
mkdir -p "$dvwork/maps" "$dvwork/copies" "$dvwork/build/demo"
cp -r "$lzdemo/custom/." "$dvwork/maps/"
cp -r "$dvwork/maps/bindlach" "$dvwork/maps/kaputt"
truncate -s "$(($(stat -c %s "$dvwork/maps/kaputt/maps/maps.VXA") / 2))" "$dvwork/maps/kaputt/maps/maps.VXA"
"$top/build/bin/mkdevice" --out "$dvwork/device" --dataset NorthBayreuth="$realmap" > /dev/null
printf 'rapi.device = %s/device\n' "$dvwork" > "$dvwork/platform.conf"
printf '[Software\\Quorvil\\Dorvane]\n"CustomMaps"=sz:"%s/maps"\n"LastMap"=sz:"bindlach"\n"Language"=dword:00000002\n' \
  "$dvwork" > "$dvwork/hkcu.txt"
(cd "$dvwork" && PLATFORM_SETTINGS="$dvwork/platform.conf" PLATFORM_REGISTRY_HKCU="$dvwork/hkcu.txt" \
  "$top/build/bin/dorvane" --host headless --fake-clock 1000000 --script "$top/desktop/dorvane/scripts/bindlach.txt")
mv "$dvwork"/build/demo/dv_*.png "$demo/"
"$top/build/bin/navserver-cli" --device "$dvwork/device" --timeout 300 -e open -e datasets \
  -e 'select "\Storage Card\Maps\Bindlach-Ost"' -e status -e 'cities Bindl' -e 'dest point 11.615,49.985' \
  -e 'route --from 11.595,49.975' > "$dvwork/server.txt"
if ! grep -q 'kind	8 (found)' "$dvwork/server.txt"; then
  echo "demo: the handheld's server found no route in the viewer's copy:" >&2
  cat "$dvwork/server.txt" >&2
  exit 1
fi
echo "demo: viewer windows written to $demo/dv_*.png; the handheld routes in its copy of Bindlach-Ost"

# The junction pictures the next-crossing view shows: every description picture of the build drawn as the view
# draws it, into build/demo/junctions/picture-<n>.png, after the check of the folder.
junctions="$demo/junctions"
pictures="$top/build/bin/CONFIGFILES/HiWayImages"
rm -rf "$junctions"
mkdir -p "$junctions"
"$top/build/bin/junctionpics" check "$pictures" > "$junctions/check.txt"
for file in "$pictures"/Bitmap*.txt; do
  n=$(basename "$file" .txt)
  n=${n#Bitmap}
  "$top/build/bin/junctionpics" draw "$pictures" "$n" -o "$junctions/picture-$n.png"
done
echo "demo: junction pictures written to $junctions/picture-<n>.png"

# The navigation flows: bin/travonix driven by the scripts of handheld/navigation/scenarios/ over devices made from
# the extract's base map by the same steps the tests take (handheld/navigation/tests/e2e/make_flow_device.cmake:
# navserver-cli writes the route points to the address, mkdrive drives through them, mkdevice makes the device
# playing that drive; run_flow.cmake runs the scripts), every page saved into build/demo/navigation/<flow>/. A flow
# is one call: navigation_flow NAME FROM (address "CITY STREET NUMBER" | point LON,LAT) "MKDRIVE OPTIONS" "MKDEVICE
# OPTIONS" SCRIPT...; every picture its scripts name must be there afterwards.
navigation="$demo/navigation"
flows="$top/handheld/navigation/tests/e2e"
scenarios="$top/handheld/navigation/scenarios"
rm -rf "$navigation"
mkdir -p "$navigation/work"
navigation_missing=0
navigation_flow() {
  local name=$1 from=$2 kind=$3 to=$4 drive_options=$5 device_options=$6
  shift 6
  local work="$navigation/work/$name" folder="$navigation/$name" settings="$navigation/work/$name.cmake"
  local to_point="" to_address="" script scripts=()
  if [ "$kind" = address ]; then to_address=$to; else to_point=$to; fi
  for script in "$@"; do scripts+=("$scenarios/$script"); done
  # The settings the test machinery reads; lists are CMake's (words joined by semicolons).
  cat > "$settings" <<SETTINGS
set(WORK [==[$work]==])
set(RUN_FOLDER [==[$folder]==])
set(BIN [==[$top/build/bin]==])
set(BASE_MAP [==[$realmap]==])
set(DRIVE_MAP [==[$realmap]==])
set(MKDEVICE [==[$top/build/bin/mkdevice]==])
set(MKDRIVE [==[$top/build/bin/mkdrive]==])
set(NAVSERVER_CLI [==[$top/build/bin/navserver-cli]==])
set(TRAVONIX [==[$top/build/bin/travonix]==])
set(FROM [==[$from]==])
set(TO [==[$to_point]==])
set(TO_ADDRESS [==[$to_address]==])
set(DRIVE_ARGS [==[$(echo $drive_options | tr ' ' ';')]==])
set(DEVICE_ARGS [==[$(echo $device_options | tr ' ' ';')]==])
set(SCRIPTS [==[$(IFS=';'; echo "${scripts[*]}")]==])
SETTINGS
  cmake -DFLOW="$settings" -P "$flows/make_flow_device.cmake"
  if [ "$name" = lists ]; then
    cmake -DWORK="$work" -DBASE_MAP="$realmap" -DNAVSERVER_CLI="$top/build/bin/navserver-cli" \
      -DMAPSEARCH="$top/build/bin/mapsearch" -DDESTLIST="$top/build/bin/destlist" -P "$flows/lists_files.cmake"
  fi
  cmake -DFLOW="$settings" -P "$flows/run_flow.cmake"
  local picture
  for script in "${scripts[@]}"; do
    while read -r picture; do
      if [ ! -s "$folder/$picture" ]; then
        echo "demo: the picture $folder/$picture is missing" >&2
        navigation_missing=1
      else
        echo "demo: $folder/$picture"
      fi
    done < <(awk '$1 == "snapshot" { print $3 } $1 == "screenshot" { print $2 }' "$script")
  done
}
navigation_flow address_bindlach 11.5700,49.9900 address "Bindlach Hauptstraße 12" \
  "--hold-start 120 --dropout 0+15" "--tx Preferences:Nav=1" address_bindlach.txt
# The tour of three stops, built, calculated and listed while the vehicle stands; the second start edits it.
navigation_flow tour3 11.5700,49.9900 address "Bindlach Hauptstraße 12" "--hold-start 3600" "" tour3.txt \
  tour3_again.txt
# The stored lists (recent, personal with a picked point, the map's own), filed on the device before the run.
navigation_flow lists 11.48617,49.99966 address "Bindlach Hauptstraße 12" "--hold-start 3600" "" lists.txt \
  lists_picked.txt lists_mapspec.txt
# The presettings changed page by page and taken with Ok, then changed again and cancelled.
navigation_flow presettings 11.60316,49.97418 point 11.604340,49.980251 "--hold-start 3600" \
  "--tx Preferences:COMPORT=3 --tx Preferences:VolValue=100 --file Windows/registry.hklm.txt=$scenarios/presettings_registry.txt" \
  presettings.txt presettings_cancel.txt
[ "$navigation_missing" -eq 0 ] || exit 1
echo "demo: the navigation flows' pages written to $navigation/<flow>/"
