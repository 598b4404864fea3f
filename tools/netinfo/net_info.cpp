/*
 * Turns a command line into a request against a routing map set and writes the answer as plain
 * text. ParseArguments fills an Options, OpenMapSet yields the store, and Run passes both, the
 * store wrapped in a Source, to one printing function per command. The printers append to the
 * caller's string and report a refusal by returning false with a reason, so text written before a
 * failure may already be in the output. Crossing positions come from the base map's engine: snap
 * refuses to run without one, while the other commands print "unknown" where a position belongs.
 */
#include "tools/netinfo/net_info.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <set>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "foundation/directory_iterator.h"
#include "foundation/file_backend.h"
#include "foundation/fsr_table.h"
#include "foundation/fsr_value.h"
#include "foundation/ini_file.h"
#include "platform/kernel/codepage.h"
#include "routing/network/map_set.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/network_file.h"
#include "routing/network/network_index_tree.h"
#include "routing/network/rule_block.h"
#include "tools/common/command_line.h"
#include "tools/common/host_path.h"

namespace netinfo {

// The header's extern declaration gives this constant external linkage; a namespace-scope const
// would otherwise be local to its source file. The limits and defaults in the text repeat those in
// ParseArguments, Options and PrintSnap, so a change there has to be carried over by hand.
const char kUsage[] =
    "usage: netinfo RD [--map LVL]\n"
    "       netinfo snap RD X Y [--level L] [--radius M] [--link ID] [--map LVL]\n"
    "       netinfo links RD --node P:O [--level L] [--entry I] [--backward] [--vehicle N] [--all] [--map LVL]\n"
    "       netinfo dump RD --level L [--map LVL]\n"
    "       netinfo chain RD ID\n"
    "       netinfo --help\n"
    "RD is a map set's description (\".rd\"). The base map that gives crossing positions is LVL, else the first\n"
    "\"*.lvl\" of the \"maps\" folder beside the description's folder; without one, positions are unknown.\n"
    "  snap      the crossing nearest to X Y (degrees) within M metres (0 to 100000, default 1500) on level L\n"
    "            (default 0)\n"
    "  links     the links a rule cursor visits at crossing P:O: forward unless --backward, entered by link I\n"
    "            (default 31, none), vehicle type N (default 1); --all lists every link, marking hidden ones\n"
    "  dump      every record of level L in file order\n"
    "  chain     the source chain of identifier ID and the optimised identifiers that contain it\n";

namespace {

// The identifier tables' field type: a 32-bit integer.
constexpr uint32_t kIdFieldType = 5;

// The attribute lets the compiler check each argument against its format. It sits on a separate
// declaration because GCC does not accept it in this place on a definition.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, which can exceed the buffer. The
  // count is therefore capped at 511, the characters that were really stored before the
  // terminator. A negative result, an encoding error, appends nothing.
  if (n > 0) out.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof(line) - 1));
}

// Returning false lets a caller write "return Fail(...)" and set the reason in one step. A null
// `error` is accepted and the text dropped.
bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// Reads the whole text as a decimal integer from `low` to `high`; `value` is left alone on
// failure.
template <class T>
bool ParseInteger(const std::string& text, T low, T high, T& value) {
  // Parsing into 64 bits lets the range be checked before narrowing: "70000" for a uint16_t is
  // refused here, where a direct cast would turn it into 4464.
  int64_t parsed = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  // from_chars stops at the first character it cannot use, so comparing `ptr` with the end refuses
  // "12x". Empty text, a leading blank and a leading plus sign come back as an error code.
  if (ec != std::errc() || ptr != end || parsed < low || parsed > high) return false;
  value = static_cast<T>(parsed);
  return true;
}

// A finite number from `low` to `high`, checked before it is narrowed to a float.
bool ParseFloat(const std::string& text, double low, double high, float& value) {
  // strtod consumes nothing from an empty string, so its end pointer would equal the end of the
  // text and the value 0 would be accepted.
  if (text.empty()) return false;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // strtod also accepts "nan" and "inf". The isfinite test is needed for NaN in particular, since
  // both range comparisons are false for it and would let it through.
  if (end != text.c_str() + text.size() || !std::isfinite(parsed) || parsed < low || parsed > high) return false;
  value = static_cast<float>(parsed);
  return true;
}

// Splits at the first colon, so "12:34" gives page 12 and offset 34, while "1:2:3" fails because
// "2:3" is no integer. The page is stored before the offset is parsed, so `id` may be half changed
// when this returns false.
bool ParseNode(const std::string& text, ElementId& id) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  return ParseInteger<uint16_t>(text.substr(0, colon), 0, 0xFFFF, id.page) &&
         ParseInteger<uint16_t>(text.substr(colon + 1), 0, 0xFFFF, id.offset);
}

std::string IdText(ElementId id) { return std::to_string(id.page) + ":" + std::to_string(id.offset); }

// FLT_MAX in either coordinate marks a position as unknown. The printers pass a point made of two
// FLT_MAX values when there is no engine to ask.
bool IsKnown(GeoPoint p) { return p.x != FLT_MAX && p.y != FLT_MAX; }

std::string PositionText(GeoPoint p) {
  if (!IsKnown(p)) return "unknown";
  char text[64];
  // Nine significant digits are enough to get the same float back when the text is read again.
  std::snprintf(text, sizeof(text), "%.9g %.9g", static_cast<double>(p.x), static_cast<double>(p.y));
  return text;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// Cuts at the last slash of either kind: "a/b.rd" gives "a", and a bare "b.rd" gives ".". A slash
// at index 0 is kept, so "/b.rd" gives "/" rather than an empty path.
std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// A link object may exist while its engine is not available, so both are tested. Callers check
// this before they ask an element for its position.
bool HasEngine(const RoadNetworkStore& store) {
  const EngineLinkPtr link = store.GetEngineLink();
  return link && link->IsAvailable();
}

// The command line only limits a level to what a store can hold at most; a given map set may have
// fewer, and that is caught here with the actual count in the message. The result is borrowed from
// the store.
NetworkFile* Level(const Source& source, uint16_t level, std::string* error) {
  NetworkFile* file = source.store->PartAt(level);
  if (file == nullptr) {
    Fail(error, "the map set " + source.description + " has no level " + std::to_string(level) + " (it has " +
                    std::to_string(source.store->GetPartCount()) + ")");
  }
  return file;
}

// The engine's name and type of a level-0 street, or nothing when there is no engine or no such object.
std::string StreetText(const Source& source, int32_t id) {
  if (source.engine == nullptr) return {};
  const EngineLinkPtr link = source.store->GetEngineLink();
  // The engine knows streets by its own keys, so the identifier goes through the link's
  // translation first; without a link it is used as it stands.
  const int32_t key = link ? link->TranslateId(id) : id;
  MapObjectHandlePtr object = source.engine->GetObjectByKey(key);
  if (!object) return ", street: none";
  // The engine's name is Windows-1252 text and the output is UTF-8, hence the conversion.
  return ", street: \"" + platform::Cp1252ToUtf8(object->Name()) + "\" type " + std::to_string(object->TypeCode());
}

// Keeps three cases apart: the description names no table, it names one that is open, or it names
// one that is not open. `name` comes from the description and `table` from the store, so a named
// table that failed to load stays visible.
void AppendTable(std::string& out, const char* what, const std::string& name, const FsrFile& table) {
  if (name.empty()) {
    Append(out, "%s: none\n", what);
  } else if (table.IsOpen()) {
    Append(out, "%s: %s, %" PRIu32 " records\n", what, tools::HostPath(name).c_str(), table.RecordCount());
  } else {
    Append(out, "%s: %s, not open\n", what, tools::HostPath(name).c_str());
  }
}

// "paged" is the answer for whatever is neither of the two tested classes. PrintSummary compares
// the result with "mapped", so that word has to stay the same in both places.
const char* KindName(const NetworkFile& file) {
  if (dynamic_cast<const WholeNetworkFile*>(&file) != nullptr) return "whole";
  if (dynamic_cast<const MappedNetworkFile*>(&file) != nullptr) return "mapped";
  return "paged";
}

}  // namespace

// Expects a freshly made Options: no branch sets kSummary, it is simply what remains when the
// first argument is not a command word. Checks run from the argument count to the option names to
// the values, and the first failure ends the parse with `options` partly filled.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string* error) {
  tools::SplitArguments split;
  if (!split.Split(args,
                   {{"--map"}, {"--level"}, {"--radius"}, {"--link"}, {"--node"}, {"--entry"},
                    {"--backward", false}, {"--vehicle"}, {"--all", false}},
                   error)) {
    return false;
  }
  std::vector<std::string> positional = split.Positional();
  if (positional.empty()) return Fail(error, "no map set description given");
  std::vector<std::string> allowed = {"--map"};
  // How many positional arguments must remain once the command word is removed: RD alone by
  // default, RD X Y for snap, RD ID for chain.
  size_t wanted = 1;
  const std::string& first = positional[0];
  if (first == "snap") {
    options.command = Command::kSnap;
    allowed = {"--map", "--level", "--radius", "--link"};
    wanted = 3;
  } else if (first == "links") {
    options.command = Command::kLinks;
    allowed = {"--map", "--level", "--node", "--entry", "--backward", "--vehicle", "--all"};
  } else if (first == "dump") {
    options.command = Command::kDump;
    allowed = {"--map", "--level"};
  } else if (first == "chain") {
    options.command = Command::kChain;
    allowed = {};
    wanted = 2;
  }
  // With the command word gone, index 0 is the description for all commands. `first` refers into
  // this vector and must not be used after the erase.
  if (options.command != Command::kSummary) positional.erase(positional.begin());
  if (positional.size() != wanted) {
    // The first surplus argument sits at index `wanted`. "snap a.rd 8.5" leaves two arguments
    // where three are wanted and is reported as missing arguments.
    return Fail(error, positional.size() < wanted ? "missing arguments" : "unexpected argument " + positional[wanted]);
  }
  // Runs before the values are parsed, so an option of another command is reported as misplaced
  // rather than for its value.
  for (const auto& [name, value] : split.Values()) {
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      return Fail(error, "the option " + name + " does not belong to this command");
    }
  }
  options.description = positional[0];
  if (const std::string* map = split.Value("--map")) options.map = *map;
  if (const std::string* level = split.Value("--level")) {
    // The bound comes from kMaxParts but the message spells it out as 7, so the two must be
    // changed together.
    if (!ParseInteger<uint16_t>(*level, 0, RoadNetworkStore::kMaxParts - 1, options.level)) {
      return Fail(error, "--level takes a level number 0 to 7, not " + *level);
    }
  } else if (options.command == Command::kDump) {
    return Fail(error, "dump needs --level");
  }
  if (const std::string* radius = split.Value("--radius")) {
    if (!ParseFloat(*radius, 0, 100000, options.radius)) {
      return Fail(error, "--radius takes 0 to 100000 metres, not " + *radius);
    }
  }
  if (const std::string* link = split.Value("--link")) {
    if (!ParseInteger<int32_t>(*link, INT32_MIN, INT32_MAX, options.link)) {
      return Fail(error, "--link takes an identifier, not " + *link);
    }
  }
  if (const std::string* node = split.Value("--node")) {
    if (!ParseNode(*node, options.node)) return Fail(error, "--node takes PAGE:OFFSET, not " + *node);
  } else if (options.command == Command::kLinks) {
    return Fail(error, "links needs --node PAGE:OFFSET");
  }
  if (const std::string* entry = split.Value("--entry")) {
    // 31 is part of the range because it stands for "entered by no link", which is also the
    // default.
    if (!ParseInteger<int32_t>(*entry, 0, 31, options.entry)) {
      return Fail(error, "--entry takes a link index 0 to 31, not " + *entry);
    }
  }
  if (const std::string* vehicle = split.Value("--vehicle")) {
    if (!ParseInteger<int32_t>(*vehicle, 0, 15, options.vehicle)) {
      return Fail(error, "--vehicle takes a vehicle type 0 to 15, not " + *vehicle);
    }
  }
  options.backward = split.Has("--backward");
  options.all = split.Has("--all");
  if (options.command == Command::kSnap) {
    // Indices 1 and 2 exist because the count check above required exactly three arguments for
    // snap.
    if (!ParseFloat(positional[1], -180, 180, options.x) || !ParseFloat(positional[2], -90, 90, options.y)) {
      return Fail(error, "snap takes a position X Y in degrees, not " + positional[1] + " " + positional[2]);
    }
  }
  if (options.command == Command::kChain) {
    if (!ParseInteger<int32_t>(positional[1], INT32_MIN, INT32_MAX, options.id)) {
      return Fail(error, "chain takes an identifier, not " + positional[1]);
    }
  }
  return true;
}

// For "sets/kwa/a.rd" the folder is "sets/kwa", its parent "sets", and the search runs in
// "sets/maps".
std::string FindBaseMap(const std::string& description) {
  const std::string kwa = Folder(description);
  // Folder(".") would give "." again, so a description named without a folder needs ".." to reach
  // the parent, and the search runs in "../maps".
  const std::string parent = kwa == "." ? std::string("..") : Folder(kwa);
  const std::string maps = parent + "/maps";
  std::vector<std::string> names;
  for (DirectoryIterator entry(maps, "*.lvl", false, DirectoryIterator::Entries::kFilesOnly); entry.IsValid();
       entry.Next()) {
    names.push_back(entry.Name());
  }
  if (names.empty()) return {};
  // Directory order depends on the file system; sorting makes the choice the same on each run.
  std::sort(names.begin(), names.end());
  return maps + "/" + names.front();
}

namespace {

// Shared body of both OpenMapSet overloads. The type of `engine` selects the matching MapSet Open
// call, and the argument is moved into it.
template <class Engine>
NetworkStorePtr OpenWith(const std::string& description, Engine engine, std::string* error) {
  // A description that cannot be read would otherwise be refused for its first missing key.
  const std::unique_ptr<FileBackend> file = FileBackend::Create(description.c_str(), 0, false);
  if (!file || !file->IsOpen()) {
    Fail(error, "cannot read the map set description " + description);
    return NetworkStorePtr();
  }
  // The file was opened only to prove that it can be read, and is closed before the map set opens
  // the description itself.
  file->Close();
  OpenError refused;
  NetworkStorePtr store = MapSet::Current().Open(description, std::move(engine), &refused);
  if (!store) Fail(error, "cannot open the map set: " + refused.Describe());
  return store;
}

}  // namespace

NetworkStorePtr OpenMapSet(const std::string& description, six::IntfPtr<RetrievalEngine::IRetrievalEngine> engine,
                           std::string* error) {
  return OpenWith(description, std::move(engine), error);
}

NetworkStorePtr OpenMapSet(const std::string& description, EngineLinkPtr link, std::string* error) {
  return OpenWith(description, std::move(link), error);
}

// Combines two sources: settings read again from the description, and the state of the opened
// store. Settings that are absent print as their fallback, so Format -1 means the key is missing.
bool PrintSummary(const Source& source, std::string& out, std::string* /*error*/) {
  RoadNetworkStore& store = *source.store;
  const char* rd = source.description.c_str();
  const auto read_int = [rd](const char* section, const char* key, int fallback) {
    return IniFile::ReadInt(section, key, rd, fallback);
  };
  const int vxa = read_int("General", "Vxa", 0);
  const bool defragmented = read_int("General", "DeFrag", 0) != 0;
  Append(out, "map set: %s\n", tools::HostPath(rd).c_str());
  Append(out, "[General] Maps %d, Format %d, Vxa %d, DeFrag %d, Additional street attributes %d\n",
         read_int("General", "Maps", 0), read_int("General", "Format", -1), vxa, defragmented ? 1 : 0,
         store.HasAdditionalStreetAttributes() ? 1 : 0);
  AppendTable(out, "optimised-to-source table", IniFile::ReadString("General", "O2SFsr", rd, ""),
              store.OptimisedToSimple().table);
  AppendTable(out, "source-to-optimised table", IniFile::ReadString("General", "S2OFsr", rd, ""),
              store.SimpleToOptimisedTable());
  const std::string engine_name = HasEngine(store) ? tools::HostPath(source.engine_name) : "none (positions unknown)";
  Append(out, "engine: %s\n", engine_name.c_str());
  for (uint16_t part = 0; part < store.GetPartCount(); ++part) {
    const NetworkFile& file = *store.PartAt(part);
    const std::string section = "Map " + std::to_string(part);
    const std::string budget_key = "Read " + std::to_string(part);
    // The budget is in KB, under "Read 0", "Read 1" and so on in [Cache]. Without a key it is 1536
    // for level 0 and 1024 for the others.
    const uint32_t budget = static_cast<uint32_t>(read_int("Cache", budget_key.c_str(), part == 0 ? 1536 : 1024));
    // Pages count from 0, so the last page number plus one is the page count. With last page 99
    // and 4096-byte pages this is 409600 bytes, shown as 400 KB. The product is formed in 64 bits
    // so that it cannot overflow before the shift.
    const uint32_t size_kb =
        static_cast<uint32_t>(((static_cast<uint64_t>(file.EndId().page) + 1) * file.PageSize()) >> 10);
    Append(out, "level %u\n", part);
    Append(out, "  file: %s\n", tools::HostPath(file.Name()).c_str());
    const std::string index_name = file.IndexName().empty() ? "none" : tools::HostPath(file.IndexName());
    Append(out, "  index file: %s\n", index_name.c_str());
    Append(out, "  crossings: %" PRIu32 "\n", file.CrossingCount());
    Append(out, "  last page: %u, last offset: %u\n", file.EndId().page, file.EndId().offset);
    Append(out, "  page size: %" PRIu32 "\n", file.PageSize());
    const char* kind = KindName(file);
    // The conversion to std::string makes this compare the characters; two const char pointers
    // would compare addresses.
    if (std::string(kind) == "mapped") {
      Append(out, "  kind: mapped (a plain map set on the handheld)\n");
    } else {
      Append(out, "  kind: %s (%" PRIu32 " KB of pages %s the budget of %" PRIu32 " KB)\n", kind, size_kb,
             size_kb <= budget ? "within" : "above", budget);
    }
    Append(out, "  pages: %s\n", defragmented ? "defragmented" : "plain");
    Append(out, "  separated part: %s%s\n", YesNo(file.IsSeparated()),
           file.IsSeparatedMissing() ? " (missing: the engine stands in)" : "");
    Append(out, "  budget: %" PRIu32 " KB, main pages %" PRIu32 ", separated pages %" PRIu32 "\n", budget,
           file.MainPageBudget(), file.SeparatedPageBudget());
    if (const NetworkIndexTree* tree = file.IndexTree()) {
      Append(out, "  tree: loaded, %zu leaves\n", tree->LeafCount());
    } else {
      Append(out, "  tree: none (the level is scanned whole)\n");
    }
    const DegreeRect& b = file.Bounds();
    Append(out, "  bounds: %.6f %.6f %.6f %.6f\n", static_cast<double>(b.x1), static_cast<double>(b.y1),
           static_cast<double>(b.x2), static_cast<double>(b.y2));
    Append(out, "  optimization start: %" PRId32 "\n", file.FirstId());
  }
  return true;
}

bool PrintSnap(const Source& source, const Options& options, std::string& out, std::string* error) {
  RoadNetworkStore& store = *source.store;
  // Only the check matters here: it gives a clear message for an absent level before any search
  // starts.
  if (Level(source, options.level, error) == nullptr) return false;
  if (!HasEngine(store)) {
    return Fail(error, "snap needs crossing positions from the base map, and no base map was found for " +
                           source.description + " (give --map LVL)");
  }
  // The radii the store tries, in order: it widens the radius itself.
  std::vector<float> radii;
  const float radius = std::min(options.radius, RoadNetworkStore::kMaxSnapRadius);
  // Starts at the first radius or at the requested one if that is smaller, then grows by the fixed
  // step while it does not exceed the limit. The list is therefore ascending, which the halving
  // below depends on. A radius of 0 still yields one entry, 0.
  for (int32_t r = static_cast<int32_t>(std::min(radius, static_cast<float>(RoadNetworkStore::kFirstSnapRadius)));
       static_cast<float>(r) <= radius; r += RoadNetworkStore::kSnapRadiusStep) {
    radii.push_back(static_cast<float>(r));
  }
  // Runs the search with the radius at index `last`. The request is reset first, so no result of
  // an earlier call is carried over.
  const auto snap = [&](size_t last, SnapRequest& request) {
    request = SnapRequest{};
    request.x = options.x;
    request.y = options.y;
    request.radius = radii[last];
    request.part = options.level;
    request.id_filter = options.link;
    return store.Snap(request);
  };
  Append(out, "snap %.7f %.7f on level %u, radius %.1f m", static_cast<double>(options.x),
         static_cast<double>(options.y), options.level, static_cast<double>(options.radius));
  if (options.link != -1) Append(out, ", link %" PRId32, options.link);
  out += "\n";
  SnapRequest request;
  // The largest radius decides whether there is a result at all. This request keeps the crossing
  // that is printed; the probes below use requests of their own. The empty test keeps size() - 1
  // from wrapping.
  const bool found = !radii.empty() && snap(radii.size() - 1, request);
  // A search with a smaller radius tries a prefix of the same radii, and finds something once the full search's
  // radius is among them: the first radius that finds is looked up by halving.
  size_t tried = radii.size();
  if (found) {
    size_t low = 0;
    size_t high = radii.size() - 1;
    // The first successful radius stays within low to high: a hit at `middle` keeps it as a
    // candidate, a miss rules it out. With ten radii the first probe is index 4, and a hit leaves
    // 0 to 4.
    while (low < high) {
      const size_t middle = (low + high) / 2;
      SnapRequest probe;
      if (snap(middle, probe)) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    // Turns the index of the first hit into a count of radii. When nothing was found `tried` keeps
    // the full count.
    tried = low + 1;
  }
  Append(out, "radii tried:");
  for (size_t i = 0; i < tried; ++i) {
    // A long search is shown by its first and last radii.
    if (tried > 8 && i == 4) {
      Append(out, " ... (%zu radii)", tried);
      // The loop's increment follows the `continue`, so the next index is tried - 1. With 12 radii
      // this prints indices 0 to 3, the count, and then index 11.
      i = tried - 2;
      continue;
    }
    Append(out, " %.0f", static_cast<double>(radii[i]));
  }
  Append(out, "\n");
  if (!found) {
    Append(out, "no crossing found\n");
    // Finding nothing is a valid answer, so the command still succeeds.
    return true;
  }
  const ElementPtr element = store.GetElement(ElementRef{request.element, -1, options.level});
  const GeoPoint at{request.snapped_x, request.snapped_y};
  Append(out, "crossing %s node %" PRId32 " at %s, %.2f m away\n", IdText(request.element).c_str(),
         element ? element->GetNodeNumber() : -1, PositionText(at).c_str(),
         GreatCircleDistance(GeoPoint{options.x, options.y}, at));
  return true;
}

// By default prints just the links the rule cursor visits. With --all it prints the crossing's
// links by index and uses that same cursor only to tell which of them are visible.
bool PrintLinks(const Source& source, const Options& options, std::string& out, std::string* error) {
  RoadNetworkStore& store = *source.store;
  if (Level(source, options.level, error) == nullptr) return false;
  const ElementRef ref{options.node, -1, options.level};
  const ElementPtr element = store.GetElement(ref);
  if (!element || !element->IsValid()) {
    return Fail(error, "level " + std::to_string(options.level) + " of " + source.description +
                           " has no record at " + IdText(options.node));
  }
  Append(out, "crossing %s node %" PRId32 " at %s, %" PRIu32 " links\n", IdText(options.node).c_str(),
         element->GetNodeNumber(), PositionText(HasEngine(store) ? element->GetPosition() : GeoPoint{FLT_MAX, FLT_MAX}).c_str(),
         element->GetLinkCount());
  Append(out, "%s cursor, entry link %" PRId32 ", vehicle type %" PRId32 "\n", options.backward ? "backward" : "forward",
         options.entry, options.vehicle);
  // Formats the link a cursor stands on. Rule cursors and node cursors both pass through here, so
  // the two listings differ only in their marks.
  const auto line = [&](const NetworkCursor& cursor, const char* mark) {
    Append(out, "%slink %" PRId32 ": id %" PRId32 " -> %s node %" PRId32 ", %" PRId32
                " m, direction %" PRId32 " (effective %" PRId32 "), class %" PRId32 ", attributes 0x%" PRIx32
                ", kind %" PRId32 ", flag %d, reverse %" PRId32 ", optimised %s",
           mark, cursor.GetIndex(), cursor.GetLinkId(), IdText(cursor.GetTargetRef().id).c_str(), cursor.TargetNode(),
           cursor.GetLength(), cursor.OwnDirection(), cursor.GetDirection(), cursor.GetRoadClass(),
           cursor.GetAttributes(), cursor.LinkKind(), cursor.IsFlagged() ? 1 : 0, cursor.ReverseLink(),
           YesNo(cursor.IsOptimised()));
    if (options.level == 0) out += StreetText(source, cursor.GetLinkId());
    out += "\n";
  };
  std::set<int32_t> visible;
  const CursorPtr cursor = store.CreateCursor(element, !options.backward, options.entry, options.vehicle, nullptr);
  if (!options.all) {
    for (; cursor && cursor->IsValid(); cursor->Next()) line(*cursor, "");
    return true;
  }
  // The walk uses up the cursor, so the visited indices are collected in a set before the full
  // listing starts.
  for (; cursor && cursor->IsValid(); cursor->Next()) visible.insert(cursor->GetIndex());
  for (uint32_t i = 0; i < element->GetLinkCount(); ++i) {
    // A node cursor is made directly for link `i`, which is how links that the rule cursor skips
    // can still be shown.
    const CursorPtr node = store.CreateNodeCursor(element, static_cast<int32_t>(i), options.vehicle);
    if (node) line(*node, visible.count(static_cast<int32_t>(i)) != 0 ? "  " : "- ");
  }
  Append(out, "(- marks a link the rule cursor hides)\n");
  return true;
}

namespace {

// The iterator is taken by value, so advancing it leaves the caller's own untouched. An empty list
// prints "none".
void AppendManoeuvres(std::string& out, const char* name, ManoeuvreIterator list) {
  Append(out, "  list %s:", name);
  bool any = false;
  for (; list.IsValid(); list.Next()) {
    any = true;
    Append(out, " [selector %d:", list.GetSelector());
    for (int e = 0; e < list.GetSequenceLength(); ++e) Append(out, " %d", list.GetSequenceElement(e));
    out += "]";
  }
  out += any ? "\n" : " none\n";
}

void AppendLinkRules(std::string& out, const char* name, const char* value, LinkRuleIterator list) {
  Append(out, "  list %s:", name);
  bool any = false;
  for (; list.IsValid(); list.Next()) {
    any = true;
    Append(out, " [link %d %s %d type %d]", list.GetLinkIndex(), value, list.GetValue(), list.GetVehicleType());
  }
  out += any ? "\n" : " none\n";
}

// Prints the packed record as stored, without a rule cursor. The flags show as four fixed places,
// with "-" for an absent one: "C--R" means compact entries and a rule block, but no turn block and
// no upper word.
void AppendRecord(const Source& source, NetworkElement& element, std::string& out) {
  const NetworkRecord record = element.Handle().Record();
  const RecordLayout& layout = record.Layout();
  const RecordHeader header = layout.header;
  Append(out, "record %s node %" PRIu32 " links %" PRIu32 " flags %s%s%s%s position %s\n",
         IdText(element.GetRef().id).c_str(), header.NodeNumber(), layout.link_count,
         header.HasCompactEntries() ? "C" : "-", header.HasTurnBlock() ? "T" : "-", header.HasUpperWord() ? "U" : "-",
         header.HasRuleBlock() ? "R" : "-",
         PositionText(HasEngine(*source.store) ? element.GetPosition() : GeoPoint{FLT_MAX, FLT_MAX}).c_str());
  for (uint32_t i = 0; i < layout.link_count; ++i) {
    const PackedNetworkRecord link = record.LinkAt(i);
    Append(out,
           "  link %" PRIu32 ": -> %s, %" PRIu32 " m (word 0x%04x), class word 0x%04x: direction %" PRIu32
           ", flag %d, reverse %" PRIu32 ", road class %" PRIu32 ", additional %d, attribute code %" PRIu32
           ", id %" PRId32 "\n",
           i, IdText(link.target).c_str(), link.LengthMetres(), link.length_word, link.class_word,
           link.DirectionCode(), link.IsFlagged() ? 1 : 0, link.ReverseLinkIndex(), link.RoadClass(),
           link.AdditionalClassBit() ? 1 : 0, link.AttributeCode(), record.ItemAt(i));
  }
  if (layout.HasTurnBlock()) {
    Append(out, "  turns (arriving > leaving):");
    for (uint32_t t = 0; t < record.TurnCount(); ++t) {
      const uint8_t turn = record.TurnAt(t);
      // One byte holds a turn: the low four bits are the arriving link and the high four the
      // leaving one, so 0x52 prints as "2>5".
      Append(out, " %u>%u", turn & 0xFu, turn >> 4);
    }
    out += "\n";
  }
  if (layout.HasRuleBlock()) {
    // The rule block is read only after the layout has confirmed that the record has one.
    const RuleBlock rules(record);
    AppendManoeuvres(out, "A (mandatory)", rules.Mandatory());
    AppendManoeuvres(out, "B (prohibited)", rules.Prohibited());
    AppendLinkRules(out, "C (link kinds)", "kind", rules.Kinds());
    AppendLinkRules(out, "D (vehicle directions)", "direction", rules.Directions());
  }
  if (layout.HasUpperWord()) Append(out, "  upper: %s\n", IdText(record.UpperElement()).c_str());
}

}  // namespace

bool PrintDump(const Source& source, const Options& options, std::string& out, std::string* error) {
  NetworkFile* file = Level(source, options.level, error);
  if (file == nullptr) return false;
  // One element is created at 0:0 and moved from record to record, which avoids making a new one
  // for each.
  const ElementPtr element = source.store->GetElement(ElementRef{ElementId{0, 0}, -1, options.level});
  if (!element) return Fail(error, "no element for level " + std::to_string(options.level));
  size_t records = 0;
  // Walked through the file rather than the element, so that a damaged record is named and the walk goes on with
  // the next page as the readers do.
  for (ElementId id{0, 0}; id < file->EndId(); file->NextRecord(id)) {
    element->MoveTo(ElementRef{id, -1, options.level});
    if (element->IsValid()) {
      AppendRecord(source, *element, out);
      ++records;
      // The loop header still advances `id` through the file after this, so good and bad records
      // share the same way forward.
      continue;
    }
    const uint8_t* at = file->RecordAddress(id);
    // A header with no links ends a page's records; anything else that is not a whole record is damage.
    if (at != nullptr && id.offset + kRecordHeaderBytes <= file->PageSize() && (at[3] & 0x0F) != 0) {
      Append(out, "record %s: not a whole record inside its page\n", IdText(id).c_str());
    }
  }
  Append(out, "%zu records\n", records);
  return true;
}

// The identifier is used in two ways: as an optimised id whose source chain is read, and as a
// source id that is looked up in the reverse table. A table that is not open is reported as a line
// of output, not as a failure.
bool PrintChain(const Source& source, const Options& options, std::string& out, std::string* /*error*/) {
  RoadNetworkStore& store = *source.store;
  const auto chain_line = [&](int32_t id) {
    const std::vector<int32_t> chain = store.ReadChain(id);
    Append(out, "chain of %" PRId32 ":", id);
    for (const int32_t source_id : chain) Append(out, " %" PRId32, source_id);
    out += chain.empty() ? " none\n" : "\n";
  };
  if (!store.OptimisedToSimple().table.IsOpen()) {
    Append(out, "no optimised-to-source table\n");
  } else {
    // Bit 0 tells the direction: the even id reads the chain forwards, the odd one backwards.
    chain_line(options.id & ~1);
    chain_line(options.id | 1);
  }
  const FsrTable& table = store.SimpleToOptimisedTable();
  if (!table.IsOpen()) {
    Append(out, "no source-to-optimised table\n");
    return true;
  }
  Append(out, "optimised ids containing %" PRId32 ":", options.id);
  bool any = false;
  // FsrValue is given the address of the identifier together with its field type, so that type
  // must match the 32-bit integer it points to. Several records can match one source id, and each
  // adds an optimised id to the line.
  for (FsrRecordSet set = table.FindRange(FsrValue(&options.id, kIdFieldType), false); set.IsValid(); set.Next()) {
    // Field 1 is read as an unsigned 64-bit number. Narrowing it to 32 bits and then to a signed
    // type brings back negative identifiers: 0xFFFFFFFF prints as -1.
    Append(out, " %" PRId32, static_cast<int32_t>(static_cast<uint32_t>(set.GetField(1).AsUInt64())));
    any = true;
  }
  out += any ? "\n" : " none\n";
  return true;
}

// The switch has no default, so compilers that warn about unhandled enumerators can point out a
// command added without a case. The final return is reached only for a value outside the
// enumeration and leaves `error` unset.
bool Run(const Source& source, const Options& options, std::string& out, std::string* error) {
  switch (options.command) {
    case Command::kSummary:
      return PrintSummary(source, out, error);
    case Command::kSnap:
      return PrintSnap(source, options, out, error);
    case Command::kLinks:
      return PrintLinks(source, options, out, error);
    case Command::kDump:
      return PrintDump(source, options, out, error);
    case Command::kChain:
      return PrintChain(source, options, out, error);
  }
  return false;
}

}  // namespace netinfo
