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

# Part 2: a base map compiled with the project's own writers (a synthetic town near the extract, three zoom
# levels), opened again through the map engine: its levels and the objects of one block.
basemap="$top/build/demo/basemap"
rm -rf "$basemap"
"$top/build/bin/mkbasemap" --grid 12x12 --spacing 0.002 --origin 11.58,49.97 --levels 3 --out "$basemap"
"$top/build/bin/mapinfo" "$basemap/maps/basemap.lvl" --rect 11.585,49.975,11.59,49.98
