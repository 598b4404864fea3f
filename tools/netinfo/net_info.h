// netinfo: what a routing map set holds, read through the road network store as the routing module reads it. The
// summary of the description and its levels, the crossing a position snaps to, the links a rule cursor visits at
// one crossing, every record of a level decoded, and the source chain of an identifier. Test tooling: it prints
// what the store answers, so a wrong answer shows up as a wrong line.
//
// The commands write their text into a string; main prints it. Each answers false with the reason in `error` when
// it cannot do what was asked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/level_map_engine.h"
#include "routing/network/road_network_store.h"

namespace netinfo {

enum class Command { kSummary, kSnap, kLinks, kDump, kChain };

struct Options {
  Command command = Command::kSummary;
  std::string description;  // the ".rd" file
  std::optional<std::string> map;  // --map: the base map's level list
  float x = 0.0f;
  float y = 0.0f;
  uint16_t level = 0;
  float radius = 1500.0f;
  int32_t link = -1;            // snap --link: only crossings with a link of this identifier
  ElementId node;               // links --node P:O
  int32_t entry = 31;           // links --entry: the link the crossing is entered by (31: none)
  bool backward = false;
  int32_t vehicle = 1;
  bool all = false;
  int32_t id = 0;               // chain ID
};

extern const char kUsage[];

// Splits the command line (without the program name). False with the reason for a usage error.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string* error);

// The level list of the base map beside a map set: the first "*.lvl" (by name) of the "maps" folder next to the
// folder that holds the description. Empty when there is none.
std::string FindBaseMap(const std::string& description);

// Opens the map set at `description` with the base map's engine (may be empty) or with an engine link made by the
// caller (tests); empty with the reason, naming the file, in `error`.
NetworkStorePtr OpenMapSet(const std::string& description, six::IntfPtr<RetrievalEngine::IRetrievalEngine> engine,
                           std::string* error);
NetworkStorePtr OpenMapSet(const std::string& description, EngineLinkPtr link, std::string* error);

// What the commands read: the opened store, and the engine of the base map when there is one (names and types of
// level-0 streets).
struct Source {
  RoadNetworkStore* store = nullptr;
  RetrievalEngine::IRetrievalEngine* engine = nullptr;
  std::string description;
  std::string engine_name;  // the level list the engine opened, for the summary
};

bool PrintSummary(const Source& source, std::string& out, std::string* error);
bool PrintSnap(const Source& source, const Options& options, std::string& out, std::string* error);
bool PrintLinks(const Source& source, const Options& options, std::string& out, std::string* error);
bool PrintDump(const Source& source, const Options& options, std::string& out, std::string* error);
bool PrintChain(const Source& source, const Options& options, std::string& out, std::string* error);

// Runs the command of `options` over an opened source.
bool Run(const Source& source, const Options& options, std::string& out, std::string* error);

}  // namespace netinfo
