// osm2base's work without its console: the extract read, converted and built into a base map folder, with what the
// program prints about it. The program and the benchmark that times it against a plain libosmium copy run it.
#pragma once

#include <string>
#include <vector>

#include "tools/basemap/base_map_builder.h"
#include "tools/osm2base/command_line.h"
#include "tools/osm2base/osm_import.h"

namespace osm2base {

struct Osm2baseOutcome {
  ImportCounts counts;
  basemap::BaseMapResult result;
  size_t contacts = 0;  // contacts written to the store of --contacts
};

// Reads `options.input`, builds the base map under `options.out_folder` and writes the address list and the
// contacts store when asked. False with the reason in `error` (in the tools' 8-bit code page) when the input cannot
// be read, holds nothing to map, or the build or a write fails; the old map folder is then as it was.
bool BuildOsm2base(const Osm2baseOptions& options, Osm2baseOutcome& outcome, std::string* error);

}  // namespace osm2base
