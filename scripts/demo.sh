#!/usr/bin/env bash
# Installs what is missing, builds optimised in build/, and runs the main job on the sample data.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$top" -B "$top/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTRAVONIX_TESTS=OFF
cmake --build "$top/build" --parallel "$(nproc)"

# The main job: until the map engine exists, a tour of the simulated device over the OpenStreetMap extract.
extract="$top/../shared/data/osm/north-bayreuth.osm.gz"
if [[ ! -f "$extract" ]]; then
  echo "demo: the sample data is missing: $extract (shared/ must lie beside the clone)" >&2
  exit 1
fi
exec "$top/build/bin/platform_tour" "$extract" "$top/build/demo"
