// Fuzz target of osm2base's reading and conversion: any bytes as OpenStreetMap XML end in a model or a clear error,
// never a crash (broken tags, coordinates out of range, dangling members, ids and references of 0, degenerate
// boundaries).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/osm2base/osm_import.h"
#include "tools/osm2base/osm_reader.h"

namespace {

const char* const kSeeds[] = {
    R"(<osm version="0.6">
  <node id="1" lat="50.0" lon="11.5"/><node id="2" lat="50.001" lon="11.501"/><node id="3" lat="50.002" lon="11.5"/>
  <node id="4" lat="50.0005" lon="11.5005"><tag k="addr:housenumber" v="12a"/><tag k="addr:street" v="Weg"/></node>
  <node id="5" lat="50.0015" lon="11.5015"><tag k="place" v="village"/><tag k="name" v="Dorf"/></node>
  <way id="1"><nd ref="1"/><nd ref="2"/><nd ref="3"/><tag k="highway" v="residential"/><tag k="name" v="Weg"/>
    <tag k="oneway" v="-1"/></way>
  <way id="2"><nd ref="2"/><nd ref="5"/><tag k="highway" v="primary_link"/><tag k="junction" v="roundabout"/></way>
  <relation id="1"><member type="way" ref="1" role="from"/><member type="node" ref="2" role="via"/>
    <member type="way" ref="2" role="to"/><tag k="type" v="restriction"/><tag k="restriction" v="no_left_turn"/>
  </relation>
</osm>)",
    R"(<osm version="0.6">
  <node id="1" lat="50.0" lon="11.5"/><node id="2" lat="50.0" lon="11.6"/><node id="3" lat="50.1" lon="11.6"/>
  <node id="4" lat="50.1" lon="11.5"/>
  <way id="1"><nd ref="1"/><nd ref="2"/><nd ref="3"/></way><way id="2"><nd ref="3"/><nd ref="4"/><nd ref="1"/></way>
  <relation id="1"><member type="way" ref="1" role="outer"/><member type="way" ref="2" role="outer"/>
    <tag k="type" v="boundary"/><tag k="boundary" v="administrative"/><tag k="admin_level" v="8"/>
    <tag k="name" v="Gemeinde"/><tag k="postal_code" v="95463"/></relation>
  <relation id="2"><member type="way" ref="1" role="outer"/><member type="way" ref="9" role="outer"/>
    <tag k="type" v="boundary"/><tag k="boundary" v="administrative"/><tag k="admin_level" v="2"/>
    <tag k="name" v="Land"/><tag k="ISO3166-1" v="AT"/></relation>
</osm>)",
    // Ids and references the assembler must never see: objects of id 0 and members of ref 0.
    // One input in two literals (the parentheses say the concatenation is meant).
    (R"(<osm version="0.6"><way></way><relation><member type="w" ref="0"/><tag k="type" v="boundary"/>)"
     R"(<tag k="boundary" v="administrative"/></relation></osm>)"),
    R"(<osm version="0.6"><node id="1" lat="50" lon="11.5"/><node id="2" lat="50" lon="11.6"/>
  <node id="3" lat="50.1" lon="11.6"/><way id="0"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="1"/></way>
  <relation id="4"><member type="way" ref="0" role="outer"/><tag k="type" v="boundary"/>
    <tag k="boundary" v="administrative"/></relation>
</osm>)",
};

}  // namespace

size_t FuzzSeedCount() { return std::size(kSeeds); }

std::vector<uint8_t> FuzzSeed(size_t index) {
  const std::string text = kSeeds[index % std::size(kSeeds)];
  return std::vector<uint8_t>(text.begin(), text.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  osm2base::OsmData osm;
  std::string error;
  if (!osm2base::ReadOsmBuffer(reinterpret_cast<const char*>(data), size, "osm", osm, &error)) return 0;
  basemap::TownModel::Content content;
  osm2base::ImportCounts counts;
  osm2base::ImportOptions options;
  options.levels = 1;
  osm2base::ConvertOsm(osm, options, content, counts, &error);
  return 0;
}
