// Expanding all links of all crossings of level 0 through the network cursor, as a route search does: walk the
// records in file order, aim a forward cursor (no entry link, vehicle type 1) at each and step it while it stands
// on a usable link, summing lengths, link ids and target offsets. Three network file kinds: paged with the
// desktop's default budget of 1536 KB, read whole, and mapped. The floor is a plain adjacency array (CSR: offsets,
// targets, lengths, link ids, effective direction codes) of the same graph, filled from one walk of the store and
// walked with the same direction filter. The first row is the kind the map-set reader chooses for the level
// (MapSet::ChooseKind with the description's budget, "[Cache] Read 0", 1536 KB when missing), the walk a route
// search on that map does; paged at the default budget, whole and mapped follow as extra rows. All four give the same sums before anything is timed; a difference ends
// the program with exit code 1. A second case visits the crossings in a seeded shuffled order, as a search's
// frontier does.
//
// The network is mkbasemap's town of 350 x 350 junctions (one-way streets and road classes by its seed) with the
// network the optimiser's import writes, kept in the build folder (network_walk_<seed>_v2/), built once per seed. NETWORK_WALK_SEED chooses another seed; NETWORK_WALK_RD names another map set's description instead (its
// level 0 is walked; positions are not needed). Run: build with -DTRAVONIX_BENCH=ON, then bin/network_walk_bench
// (optimised build for meaningful figures).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "foundation/ini_file.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/map_set.h"
#include "routing/network/network_file.h"
#include "routing/network/road_network_store.h"

namespace {

// Benchmark grids stay at or below 350 x 350 junctions.
constexpr uint32_t kGridSide = 350;
constexpr uint32_t kPagedBudgetKb = 1536;
// Direction codes of a link entry.
constexpr uint32_t kForwardOnly = 1;
constexpr uint32_t kBothWays = 2;

[[noreturn]] void Die(const std::string& text) {
  std::fprintf(stderr, "network_walk_bench: %s\n", text.c_str());
  std::exit(1);
}

uint32_t Seed() {
  if (const char* text = std::getenv("NETWORK_WALK_SEED")) return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
  return 1;
}

// ---- The grid --------------------------------------------------------------------------------------------------

// Builds the town grid with its network through mkbasemap into `folder`: into a sibling folder first, renamed when
// the build is complete, so an interrupted build is never taken for a finished one.
void BuildGrid(const std::filesystem::path& folder, uint32_t seed) {
  std::printf("building %s with mkbasemap\n", folder.string().c_str());
  const std::filesystem::path building = folder.string() + ".building";
  std::filesystem::remove_all(building);
  const std::string side = std::to_string(kGridSide);
  const std::string command = std::string(MKBASEMAP_COMMAND) + " --grid " + side + "x" + side +
                              " --spacing 0.001 --origin 8.4,49 --levels 1 --seed " + std::to_string(seed) +
                              " --out \"" + building.string() + "\" > /dev/null";
  if (std::system(command.c_str()) != 0) Die("mkbasemap failed: " + command);
  std::filesystem::rename(building, folder);
}

// ---- The level's files -----------------------------------------------------------------------------------------

NetworkLevelSetup ReadSetup(const std::string& rd) {
  const char* path = rd.c_str();
  NetworkLevelSetup setup;
  const std::string name = IniFile::ReadString("Map 0", "Name", path, "");
  if (name.empty()) Die("the description " + rd + " names no level 0");
  const bool has_folder = name.find_first_of("/\\") != std::string::npos;
  setup.name = has_folder ? name : std::filesystem::path(rd).parent_path().append(name).string();
  setup.page_size = static_cast<uint32_t>(IniFile::ReadInt("Map 0", "Page Size", path, 0));
  setup.end = ElementId{static_cast<uint16_t>(IniFile::ReadInt("Map 0", "Last page", path, 0)),
                       static_cast<uint16_t>(IniFile::ReadInt("Map 0", "Last offset", path, 0))};
  setup.crossings = static_cast<uint32_t>(IniFile::ReadInt("Map 0", "Crossings", path, 0));
  setup.separated = IniFile::ReadInt("Map 0", "Separated", path, 0) != 0;
  setup.additional_attributes = IniFile::ReadInt("General", "Additional street attributes", path, 0) != 0;
  setup.no_index = true;
  if (IniFile::ReadInt("General", "DeFrag", path, 0) != 0) Die(rd + " has compact pages, which are never mapped");
  if (IniFile::ReadInt("General", "Vxa", path, 0) != 0) Die(rd + " is archived; give a plain map set");
  return setup;
}

struct Sums {
  uint64_t records = 0;
  uint64_t links = 0;
  int64_t length = 0;
  int64_t ids = 0;
  uint64_t targets = 0;
  friend bool operator==(const Sums&, const Sums&) = default;
};

// One store over one kind of file, with an element and a cursor that the walks re-aim.
struct Walker {
  NetworkStorePtr store{new RoadNetworkStore};
  ElementPtr element;
  CursorPtr cursor;

  Walker(std::unique_ptr<NetworkFile> file, const NetworkLevelSetup& setup, const std::string& what,
         uint32_t budget_kb = kPagedBudgetKb) {
    if (!file->Open(setup)) Die("cannot open " + setup.name + " " + what);
    file->SetCacheSize(budget_kb);
    if (!store->AddPart(std::move(file))) Die("the store does not take " + setup.name);
    element = store->GetElement(ElementRef{ElementId{0, 0}, -1, 0});
    cursor = store->CreateCursor(element, true, NetworkCursor::kNoEntryLink, 1, nullptr);
    if (!element || !cursor) Die("no element or cursor");
  }

  // Inline into each walk, as the CSR walk's ExpandNode is: the comparison is of the walks, not of a call. The
  // walks hold the element and the cursor by reference, as the route search does while it expands its crossings:
  // what is timed is the store's reading, not the handles' look-up of their objects. They sum into a local of their
  // own and hand back a copy: summed straight into the return slot, the sums stay in memory (the element's and the
  // cursor's own stores may alias it) and each link waits for the last one's sums to be stored, while the CSR walk
  // keeps its sums in registers.
  [[gnu::always_inline]] static void Expand(NetworkElement& e, NetworkCursor& c, Sums& sums) {
    ++sums.records;
    for (c.Reset(e, 0, true, NetworkCursor::kNoEntryLink, 1, nullptr); c.IsValid(); c.Next()) {
      ++sums.links;
      sums.length += c.GetLength();
      sums.ids += c.GetLinkId();
      sums.targets += c.GetTargetRef().id.offset;
    }
  }

  // Out of line, like the CSR walk, so that a profiler counts each walk on its own; every walk starts on a 64-byte
  // boundary, so that code added elsewhere does not move its loops across cache lines (the CSR walk's time moved
  // by a quarter with a 16-byte shift).
  [[gnu::noinline, gnu::aligned(64)]] Sums WalkFileOrder() {
    Sums sums;
    NetworkElement& e = *element;
    NetworkCursor& c = *cursor;
    for (e.MoveTo(ElementRef{ElementId{0, 0}, -1, 0}); e.IsValid(); e.Next()) Expand(e, c, sums);
    Sums result = sums;
    return result;
  }

  [[gnu::noinline, gnu::aligned(64)]] Sums WalkOrder(const std::vector<ElementId>& order) {
    Sums sums;
    NetworkElement& e = *element;
    NetworkCursor& c = *cursor;
    for (const ElementId id : order) {
      e.MoveTo(ElementRef{id, -1, 0});
      if (e.IsValid()) Expand(e, c, sums);
    }
    Sums result = sums;
    return result;
  }
};

// The floor: the same graph as plain arrays.
struct Csr {
  std::vector<uint32_t> offsets;     // links of node i: [offsets[i], offsets[i + 1])
  std::vector<uint32_t> targets;     // page << 16 | offset of the target record
  std::vector<int32_t> lengths;
  std::vector<int32_t> link_ids;
  std::vector<uint8_t> directions;   // effective direction code for vehicle type 1

  static bool Usable(uint8_t direction) { return direction == kForwardOnly || direction == kBothWays; }

  void ExpandNode(uint32_t node, Sums& sums) const {
    ++sums.records;
    for (uint32_t l = offsets[node]; l < offsets[node + 1]; ++l) {
      if (!Usable(directions[l])) continue;
      ++sums.links;
      sums.length += lengths[l];
      sums.ids += link_ids[l];
      sums.targets += targets[l] & 0xFFFFu;
    }
  }
};

const char* KindName(NetworkFileKind kind) {
  switch (kind) {
    case NetworkFileKind::kWhole:
      return "whole";
    case NetworkFileKind::kMapped:
      return "mapped";
    case NetworkFileKind::kPaged:
      break;
  }
  return "paged";
}

struct Data {
  std::string rd;
  NetworkLevelSetup setup;
  // The kind the map-set reader chooses for level 0, with its budget, and a walker over it.
  NetworkFileKind chosen_kind = NetworkFileKind::kPaged;
  uint32_t chosen_budget_kb = 0;
  std::string chosen_name;
  std::unique_ptr<Walker> chosen;
  std::unique_ptr<Walker> paged;
  std::unique_ptr<Walker> whole;
  std::unique_ptr<Walker> mapped;
  Csr csr;
  std::vector<ElementId> file_order;
  std::vector<ElementId> shuffled;
  std::vector<uint32_t> shuffled_nodes;  // the same order as CSR node indices

  Data() {
    const uint32_t seed = Seed();
    if (const char* other = std::getenv("NETWORK_WALK_RD")) {
      rd = other;
    } else {
      std::printf("seed %u (NETWORK_WALK_SEED replays it)\n", seed);
      const std::filesystem::path folder =
          std::filesystem::path(NETWORK_WALK_CACHE_DIR) / ("network_walk_" + std::to_string(seed) + "_v2");
      if (!std::filesystem::exists(folder / "kwa" / "mapa.rd")) BuildGrid(folder, seed);
      rd = (folder / "kwa" / "mapa.rd").string();
    }
    setup = ReadSetup(rd);
    chosen_budget_kb = static_cast<uint32_t>(IniFile::ReadInt("Cache", "Read 0", rd.c_str(), 1536));
    const uint32_t size_kb = static_cast<uint32_t>(((uint64_t{setup.end.page} + 1) * setup.page_size) >> 10);
    chosen_kind = MapSet::ChooseKind(size_kb, chosen_budget_kb, 0, false);
    chosen_name = std::string("chosen_") + KindName(chosen_kind) + "_" + std::to_string(chosen_budget_kb) + "KB";
    std::printf("level 0: %u KB, budget %u KB: the reader chooses %s\n", size_kb, chosen_budget_kb,
                KindName(chosen_kind));
    std::unique_ptr<NetworkFile> chosen_file;
    if (chosen_kind == NetworkFileKind::kWhole) {
      chosen_file = std::make_unique<WholeNetworkFile>(EngineLinkPtr());
    } else if (chosen_kind == NetworkFileKind::kMapped) {
      chosen_file = std::make_unique<MappedNetworkFile>(EngineLinkPtr());
    } else {
      chosen_file = std::make_unique<NetworkFile>(EngineLinkPtr());
    }
    chosen = std::make_unique<Walker>(std::move(chosen_file), setup, "chosen", chosen_budget_kb);
    paged = std::make_unique<Walker>(std::make_unique<NetworkFile>(EngineLinkPtr()), setup, "paged");
    whole = std::make_unique<Walker>(std::make_unique<WholeNetworkFile>(EngineLinkPtr()), setup, "whole");
    mapped = std::make_unique<Walker>(std::make_unique<MappedNetworkFile>(EngineLinkPtr()), setup, "mapped");
    FillCsr();
    std::mt19937 random(seed);
    std::vector<uint32_t> permutation(file_order.size());
    for (uint32_t i = 0; i < permutation.size(); ++i) permutation[i] = i;
    std::shuffle(permutation.begin(), permutation.end(), random);
    for (const uint32_t i : permutation) {
      shuffled.push_back(file_order[i]);
      shuffled_nodes.push_back(i);
    }
    Check();
  }

  // One walk of the whole store: every record in file order with all its links and their effective directions.
  void FillCsr() {
    Walker& w = *whole;
    csr.offsets.push_back(0);
    for (w.element->MoveTo(ElementRef{ElementId{0, 0}, -1, 0}); w.element->IsValid(); w.element->Next()) {
      file_order.push_back(w.element->GetRef().id);
      std::vector<bool> visited(w.element->GetLinkCount(), false);
      NetworkCursor& rules = *w.cursor;
      for (rules.Reset(*w.element, 0, true, NetworkCursor::kNoEntryLink, 1, nullptr); rules.IsValid(); rules.Next()) {
        if (rules.GetIndex() >= 0 && static_cast<size_t>(rules.GetIndex()) < visited.size()) visited[rules.GetIndex()] = true;
      }
      for (uint32_t i = 0; i < w.element->GetLinkCount(); ++i) {
        const CursorPtr link = w.store->CreateNodeCursor(w.element, static_cast<int32_t>(i), 1);
        const ElementId target = link->GetTargetRef().id;
        csr.targets.push_back(uint32_t{target.page} << 16 | target.offset);
        csr.lengths.push_back(link->GetLength());
        csr.link_ids.push_back(link->GetLinkId());
        // Rules beyond the direction code (link kinds, classes closed to the vehicle) are folded into the code,
        // so that the floor's filter stays one compare.
        auto direction = static_cast<uint8_t>(link->GetDirection());
        if (visited[i] != Csr::Usable(direction)) direction = visited[i] ? kBothWays : 0;
        csr.directions.push_back(direction);
      }
      csr.offsets.push_back(static_cast<uint32_t>(csr.targets.size()));
    }
    if (file_order.empty()) Die(rd + " has no records on level 0");
  }

  [[gnu::noinline, gnu::aligned(64)]] Sums CsrWalk(const std::vector<uint32_t>* order) const {
    Sums sums;
    if (order == nullptr) {
      for (uint32_t node = 0; node + 1 < csr.offsets.size(); ++node) csr.ExpandNode(node, sums);
    } else {
      for (const uint32_t node : *order) csr.ExpandNode(node, sums);
    }
    return sums;
  }

  void Check() {
    const Sums floor = CsrWalk(nullptr);
    std::printf("%s: %llu crossings, %llu usable links, %lld m\n", rd.c_str(),
                static_cast<unsigned long long>(floor.records), static_cast<unsigned long long>(floor.links),
                static_cast<long long>(floor.length));
    const struct {
      const char* name;
      Walker* walker;
    } kinds[] = {{"chosen", chosen.get()}, {"paged", paged.get()}, {"whole", whole.get()}, {"mapped", mapped.get()}};
    for (const auto& kind : kinds) {
      if (!(kind.walker->WalkFileOrder() == floor)) Die(std::string("the ") + kind.name + " walk differs from CSR");
      if (!(kind.walker->WalkOrder(shuffled) == CsrWalk(&shuffled_nodes))) {
        Die(std::string("the shuffled ") + kind.name + " walk differs from CSR");
      }
    }
  }
};

Data& Shared() {
  static Data data;
  return data;
}

void Count(benchmark::State& state, const Sums& sums) {
  benchmark::DoNotOptimize(sums.length + sums.ids + static_cast<int64_t>(sums.targets));
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(sums.records), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["links/s"] = benchmark::Counter(static_cast<double>(sums.links), benchmark::Counter::kIsIterationInvariantRate);
}

void Register() {
  Data& data = Shared();
  const struct {
    std::string name;
    Walker* walker;
  } kinds[] = {{data.chosen_name, data.chosen.get()},
               {"paged_1536KB", data.paged.get()},
               {"whole", data.whole.get()},
               {"mapped", data.mapped.get()}};
  for (const auto& kind : kinds) {
    Walker* walker = kind.walker;
    benchmark::RegisterBenchmark((kind.name + "/file_order").c_str(), [walker](benchmark::State& state) {
      Sums sums;
      for (auto _ : state) sums = walker->WalkFileOrder();
      Count(state, sums);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((kind.name + "/shuffled").c_str(), [walker, &data](benchmark::State& state) {
      Sums sums;
      for (auto _ : state) sums = walker->WalkOrder(data.shuffled);
      Count(state, sums);
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("csr/file_order", [&data](benchmark::State& state) {
    Sums sums;
    for (auto _ : state) sums = data.CsrWalk(nullptr);
    Count(state, sums);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("csr/shuffled", [&data](benchmark::State& state) {
    Sums sums;
    for (auto _ : state) sums = data.CsrWalk(&data.shuffled_nodes);
    Count(state, sums);
  })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Register();
  // The target: whole and mapped within 3x of the CSR walk in each order; the paged ratio is reported only. A
  // --benchmark_filter given on the command line chooses the runs instead (one kind under a profiler); each order
  // still gets its own ratio table.
  const std::string filter = benchmark::GetBenchmarkFilter();
  const bool chosen = !filter.empty() && filter != "." && filter != "all";
  for (const char* order : {"/file_order", "/shuffled"}) {
    const std::string title = std::string("time per walk in ") + (order[1] == 'f' ? "file" : "shuffled") +
                              " order relative to the CSR walk";
    RatioReporter ratios("csr/", title);
    benchmark::RunSpecifiedBenchmarks(&ratios, chosen ? "(" + filter + ").*" + order : std::string(order));
  }
  benchmark::Shutdown();
  return 0;
}
