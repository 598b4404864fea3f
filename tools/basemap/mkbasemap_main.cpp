// mkbasemap: builds a base map from the synthetic town model.
//
//   mkbasemap --grid WxH --spacing DEG --origin LON,LAT --levels N --out DIR [--seed S] [--index tree|tables]
//             [--guidance yes|no] [--network yes|no | --no-network] [--address-db yes|no | --no-db]
//             [--addresses FILE.csv] [--pois yes|no] [--country-codes A,B] [--towns N]
//
// Writes DIR/maps/basemap.lvl, the level files and style sets it names, and the index tables of level 0: with the
// area tree and the city name index files (tree, the default) or with the plain area and city tables (tables).
// Unless --network no (or --no-network), then the routing network in DIR/kwa: mapa.rd, <n>.map and <n>.tree per
// level, the id tables of the street-optimised levels and car.cnf. Unless --address-db no, the handheld's address
// database in DIR/db (--addresses: the model's addresses as CSV). With --pois yes one point of interest of each
// category stands in every district, after every other object. The three folders are built beside DIR's and
// replace them together (foundation/map_folder_commit.h). The same arguments give the same files; the
// creation time inside the FSR tables is the current time unless SOURCE_DATE_EPOCH (seconds since 1970) fixes it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/map_folder_commit.h"
#include "platform/kernel/clock.h"
#include "tools/basemap/address_database.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/base_network.h"
#include "tools/basemap/command_line.h"
#include "tools/common/command_line.h"

namespace {

constexpr char kUsage[] =
    "usage: mkbasemap --grid WxH --spacing DEG --origin LON,LAT --levels N --out DIR [--seed S]"
    " [--index tree|tables] [--guidance yes|no] [--network yes|no | --no-network]\n"
    "       [--address-db yes|no | --no-db] [--addresses FILE.csv] [--pois yes|no] [--country-codes A,B]\n"
    "       [--towns N]\n"
    "       mkbasemap --help\n"
    "  W and H 2 to 2000 junctions, DEG 0.00008 to 1, N 1 to 4 (default 1), S 0 to 4294967295\n"
    "  --country-codes: the codes of the western and the eastern country, 1 to 99 each (default 17,4)\n"
    "  --towns: further seeded towns at junctions, 0 to 1000000 (default 0)\n";

// FILETIME units (100 ns since 1601) of a Unix time.
uint64_t FileTimeOfUnix(uint64_t seconds) { return (seconds + 11644473600ull) * 10000000ull; }

}  // namespace

int main(int argc, char** argv) {
  // Ctrl-C leaves an earlier map as it was.
  MapFolderCommit::RemoveOnInterrupt();
  const tools::Tool tool("mkbasemap", kUsage);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  basemap::MkbasemapOptions options;
  std::string error;
  if (!basemap::ParseMkbasemapArguments(args, options, &error)) return tool.UsageError(error);
  std::unique_ptr<platform::ScopedFakeClock> fixed_time;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    uint32_t seconds = 0;
    if (!basemap::ParseUnsigned(epoch, seconds)) {
      return tool.UsageError(std::string("SOURCE_DATE_EPOCH must be seconds since 1970, not '") + epoch + "'");
    }
    fixed_time = std::make_unique<platform::ScopedFakeClock>(0, FileTimeOfUnix(seconds));
    // A timed wait on the fixed clock jumps it to its deadline instead of waiting for ever.
    (*fixed_time)->SetAutoAdvance(true);
  }
  const basemap::TownModel model(options.town);
  basemap::BaseMapResult result;
  const auto start = std::chrono::steady_clock::now();
  std::vector<basemap::AddressLine> addresses;
  if (!basemap::BuildBaseMap(model, options.out_folder, result, &error, options.index_form,
                             options.network ? basemap::WithNetwork::kYes : basemap::WithNetwork::kNo,
                             options.address.database ? basemap::WithAddressDatabase::kYes
                                                      : basemap::WithAddressDatabase::kNo,
                             options.address.addresses.empty() ? nullptr : &addresses)) {
    return tool.Failure(error);
  }
  if (!options.address.addresses.empty() &&
      !basemap::WriteAddressList(options.address.addresses, addresses, &error)) {
    return tool.Failure(error);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (size_t level = 0; level < result.level_paths.size(); ++level) {
    std::printf("level %zu: %u objects in %s\n", level, result.object_counts[level], result.level_paths[level].c_str());
  }
  std::printf("level list: %s\n", result.level_list.c_str());
  if (!options.network) return 0;
  const basemap::BaseNetworkSummary& network = result.network;
  std::printf("network: %u levels in %s, %u street pieces, %u turn pairs, %u forced units, %u extended prohibitions, "
              "%zu messages\n",
              network.levels, result.network_folder.c_str(), network.pieces, network.turn_pairs,
              network.forced_units, network.extended_prohibitions, network.messages);
  for (size_t level = 0; level < network.crossings.size(); ++level) {
    std::printf("network level %zu: %u crossings\n", level, network.crossings[level]);
  }
  std::printf("time: %.1f s (network %.1f s)\n", seconds,
              std::chrono::duration<double>(result.network_time).count());
  return 0;
}
