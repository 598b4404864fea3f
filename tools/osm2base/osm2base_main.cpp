// osm2base: builds a base map from OpenStreetMap data.
//
//   osm2base IN.osm[.gz|.bz2|.pbf] --out DIR [--levels N] [--country CC] [--network yes|no]
//            [--address-db yes|no | --no-db] [--addresses FILE.csv] [--pois yes|no] [--cut-outlines yes|no]
//            [--contacts FILE]
//
// Writes DIR/maps/basemap.lvl and the level files it names, through the same builder as the synthetic town, and
// unless --network no the routing network in DIR/kwa with the resolved turn restrictions, unless --address-db no
// the handheld's address database in DIR/db (--addresses: the model's addresses as CSV); prints what both hold.
// Unless --pois no the named points of interest of the data are point objects of level 0, after every other object.
// --country (default DE) is the country of everything outside the country boundaries of the data (extracts seldom
// hold a whole country); a town there whose is_in:country_code or addr:country names a country takes that one.
// --cut-outlines yes cuts area outlines to the extract's own bounds. --contacts writes the handheld's contacts store
// made from the named points of interest with an address (tools/osm2base/osm_contacts.h), once the map is built.
// The three folders are built beside DIR's and replace them together (foundation/map_folder_commit.h);
// SOURCE_DATE_EPOCH fixes the creation time inside the tables.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/map_folder_commit.h"
#include "platform/kernel/clock.h"
#include "tools/basemap/command_line.h"
#include "tools/common/command_line.h"
#include "tools/osm2base/command_line.h"
#include "tools/osm2base/osm2base_build.h"

namespace {

constexpr char kUsage[] =
    "usage: osm2base IN.osm[.gz|.bz2|.pbf] --out DIR [--levels N] [--country CC] [--network yes|no]\n"
    "       [--address-db yes|no | --no-db] [--addresses FILE.csv] [--pois yes|no] [--cut-outlines yes|no]\n"
    "       [--contacts FILE]\n"
    "       osm2base --help\n"
    "  --country CC     the country (a two-letter code of osm2base's table, tools/README.md; default DE) of\n"
    "                   everything outside the country boundaries of the data, which extracts seldom hold; a town\n"
    "                   there whose is_in:country_code or addr:country names a country takes that one instead\n"
    "  --cut-outlines yes|no  cuts area outlines reaching out of the extract's own bounds (<bounds> of .osm, the\n"
    "                   header box of .pbf) to them (default no: every object keeps the id it has in the uncut map)\n"
    "  --contacts FILE  also writes the handheld's contacts store (a device reads it at \\Windows\\Contacts.tsv,\n"
    "                   mkdevice --file): one contact per named point of interest with a street and a city, in OSM\n"
    "                   id order; every third also with a second and a third address\n";

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  // Before the reader starts its threads: Ctrl-C then leaves an earlier map as it was.
  MapFolderCommit::RemoveOnInterrupt();
  const tools::Tool tool("osm2base", kUsage);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  osm2base::Osm2baseOptions options;
  std::string error;
  if (!osm2base::ParseOsm2baseArguments(args, options, &error)) return tool.UsageError(error);
  // As for mkbasemap: SOURCE_DATE_EPOCH fixes the creation time inside the tables, so one input gives one map.
  std::unique_ptr<platform::ScopedFakeClock> fixed_time;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    uint32_t seconds = 0;
    if (!basemap::ParseUnsigned(epoch, seconds)) {
      return tool.UsageError(std::string("SOURCE_DATE_EPOCH must be seconds since 1970, not '") + epoch + "'");
    }
    fixed_time = std::make_unique<platform::ScopedFakeClock>(0, (seconds + 11644473600ull) * 10000000ull);
    (*fixed_time)->SetAutoAdvance(true);
  }
  osm2base::Osm2baseOutcome outcome;
  if (!osm2base::BuildOsm2base(options, outcome, &error)) return tool.Failure(error);
  const osm2base::ImportCounts& counts = outcome.counts;
  const basemap::BaseMapResult& result = outcome.result;
  const basemap::BaseNetworkSummary& network = result.network;
  std::printf("streets: %zu pieces (%zu named, %zu cut to fit a block)\n", counts.streets, counts.named_streets,
              counts.long_way_splits);
  std::printf("closed to motor vehicles: %zu pieces\n", counts.closed_pieces);
  std::printf("motorway links not between two motorways: %zu pieces, made main roads\n", counts.demoted_links);
  std::printf("places: %zu (%zu for municipalities without a place node)\n", counts.places,
              counts.municipality_places);
  std::printf("towns outside every country boundary: %zu of --country %s, %zu of the country their tags name\n",
              counts.towns_in_default_country, options.import.country.c_str(), counts.towns_country_from_tags);
  std::printf("areas: %zu (countries: %zu; %zu boundaries cut by the extract closed by straight lines), postal "
              "codes: %zu\n",
              counts.areas, counts.countries, counts.boundaries_closed_across_gaps, counts.postal_codes);
  std::printf("water and forest areas: %zu\n", counts.land_areas);
  std::printf("house numbers: %zu (%zu addresses without their street nearby)\n", counts.house_numbers,
              counts.unplaced_addresses);
  std::printf("turn restrictions: %zu (%zu not resolved)\n", counts.restrictions, counts.unresolved_restrictions);
  std::printf("points of interest: %zu (%zu outside the other objects left out)\n", counts.pois,
              counts.pois_outside);
  if (!options.contacts.empty()) std::printf("contacts: %zu in %s\n", outcome.contacts, options.contacts.c_str());
  if (counts.nodes_outside_range > 0) {
    std::printf("nodes outside the map coordinates: %llu\n",
                static_cast<unsigned long long>(counts.nodes_outside_range));
  }
  if (counts.objects_without_id + counts.members_without_ref + counts.members_missing > 0) {
    std::printf("left out: %llu objects of id 0, %llu relation members of ref 0, %llu boundary members naming ways "
                "not in the data\n",
                static_cast<unsigned long long>(counts.objects_without_id),
                static_cast<unsigned long long>(counts.members_without_ref),
                static_cast<unsigned long long>(counts.members_missing));
  }
  for (size_t level = 0; level < result.level_paths.size(); ++level) {
    std::printf("level %zu: %u objects in %s\n", level, result.object_counts[level], result.level_paths[level].c_str());
  }
  std::printf("level list: %s\n", result.level_list.c_str());
  if (options.network) {
    std::printf("network: %u levels in %s, %u street pieces, %u turn pairs, %u forced units, %u extended "
                "prohibitions, %zu messages\n",
                network.levels, result.network_folder.c_str(), network.pieces, network.turn_pairs, network.forced_units,
                network.extended_prohibitions, network.messages);
    for (size_t level = 0; level < network.crossings.size(); ++level) {
      std::printf("network level %zu: %u crossings\n", level, network.crossings[level]);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double network_seconds = std::chrono::duration<double>(result.network_time).count();
  const double address_seconds = std::chrono::duration<double>(result.address_time).count();
  std::printf("time: %.1f s (network %.1f s, address database %.1f s)\n", seconds, network_seconds, address_seconds);
  return 0;
}
