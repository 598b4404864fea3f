/*
 * Calculates a route tree or reads a stored one, then renders the graph as a text listing and
 * optional GeoJSON. Both commands end with a filled graph and take its items from the same
 * breadth-first collection, so listing, travel times and GeoJSON agree on selection and order.
 * Text is appended to the caller's string as the run proceeds, and what was gathered before a
 * failure stays there for the caller to print.
 */
#include "tools/routecli/route_tree_cli.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/progress_consumer.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/systime.h"
#include "routing/calculation/route_tree.h"
#include "routing/network/routing_profile.h"
#include "tools/common/host_path.h"
#include "tools/routecli/route_cli.h"

namespace routecli {
namespace {

// The items reachable from the root through full slots, in number order.
std::vector<const RouteLink*> ItemsByNumber(RouteGraph& graph) {
  // The walk goes level by level and keeps no record of visited items. It therefore relies on
  // skipping slots marked as references: following them could list an item twice or run in a
  // circle.
  std::vector<const RouteLink*> items;
  // The guard covers the walk and the sort only. Callers use the returned pointers after it is
  // released, so the graph must stay alive and keep its items until they are done.
  CountedLockGuard guard(graph.Lock());
  const int32_t limit = graph.LastComplete();
  std::vector<const RouteLink*> level;
  if (graph.Root() != nullptr) level.push_back(graph.Root());
  while (!level.empty()) {
    std::vector<const RouteLink*> next;
    for (const RouteLink* item : level) {
      // An item numbered outside 1..limit is dropped before its children are looked at, so
      // whatever hangs only below it is left out too. With a limit of 5, item 6 and its subtree do
      // not appear.
      if (item->ItemNumber() < 1 || item->ItemNumber() > limit) continue;
      items.push_back(item);
      for (size_t j = 0; j < item->GetChildren().size(); ++j) {
        if (item->GetChildren()[j] != nullptr && !item->IsReference(static_cast<uint32_t>(j))) {
          next.push_back(item->GetChildren()[j]);
        }
      }
    }
    level = std::move(next);
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const RouteLink* a, const RouteLink* b) { return a->ItemNumber() < b->ItemNumber(); });
  return items;
}

// Counts from the encoded polyline instead of the stored points: an encoding of 3 entries stands
// for 4 points. A shape too long to encode counts as 0, so one such item does not end the listing.
size_t StreamPoints(const RouteLink& item) {
  try {
    return EncodeRoutePolyline(item.GetPoints()).size() + 1;
  } catch (const RoutePolylineTooLong&) {
    return 0;
  }
}

// Records the percentages a calculation reports.
class RecordingObserver final : public IPercentConsumer {
 public:
  // Never asks for a cancel, so recording the progress does not cut the calculation short.
  bool ShouldCancel() override { return false; }
  void SetPercent(int percent) override { seen.push_back(percent); }
  std::vector<int> seen;
};

std::u16string WideName(const std::string& name) { return tools::WidePath(tools::HostPath(name)); }

// An empty name means that no file was asked for and counts as success. Otherwise the whole text
// is built in memory before the file is replaced.
bool WriteGeoJson(RouteGraph& graph, const std::string& name, std::string* error) {
  if (name.empty()) return true;
  if (!platform::ReplaceFileContents(tools::HostPath(name), TreeGeoJson(graph))) {
    return Fail(error, "cannot write " + name);
  }
  return true;
}

}  // namespace

std::string TreeListing(RouteGraph& graph) {
  std::string out = "items\n  number level link flag children points\n";
  for (const RouteLink* item : ItemsByNumber(graph)) {
    std::string children;
    for (size_t j = 0; j < item->GetChildren().size(); ++j) {
      // Empty slots are printed as 0 to keep the position of the others: item 4, an empty slot and
      // a reference to item 2 give "4,0,2r".
      const RouteLink* child = item->GetChildren()[j];
      children += Format("%s%d%s", j == 0 ? "" : ",", child != nullptr ? child->ItemNumber() : 0,
                         item->IsReference(static_cast<uint32_t>(j)) ? "r" : "");
    }
    // An item without slots gets a dash, so each line keeps its six columns.
    if (children.empty()) children = "-";
    out += Format("  %d %u %d %d %s %zu\n", item->ItemNumber(), item->GetLevel(), item->GetNumber(),
                  item->GetFlag() ? 1 : 0, children.c_str(), StreamPoints(*item));
  }
  out += Format("expected items %d\navailable items %d\nstream length %d\n", graph.ExpectedItems(),
                graph.AvailableItems(), graph.GetStreamLength());
  return out;
}

std::string TreeGeoJson(RouteGraph& graph) {
  std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
  bool first = true;
  for (const RouteLink* item : ItemsByNumber(graph)) {
    // The root is passed over before `first` changes, so the first feature really written is the
    // one without a comma.
    if (item == graph.Root()) continue;
    out += first ? "\n" : ",\n";
    first = false;
    out += Format("{\"type\":\"Feature\",\"properties\":{\"number\":%d,\"level\":%u,\"link\":%d},"
                  "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[",
                  item->ItemNumber(), item->GetLevel(), item->GetNumber());
    for (size_t k = 0; k < item->GetPoints().size(); ++k) {
      const GeoPoint& p = item->GetPoints()[k];
      out += Format("%s[%.7f,%.7f]", k == 0 ? "" : ",", static_cast<double>(p.x), static_cast<double>(p.y));
    }
    out += "]}}";
  }
  out += "\n]}\n";
  return out;
}

bool RunTree(MapSession& session, const Options& options, std::string& out, std::string* error) {
  const RoutingModulePtr& module = session.Module();
  RouteCalculatorPtr calculator = CreateRouteCalculator();
  if (!calculator) return Fail(error, "no route calculator");
  calculator->SetNetwork(module->GetNetwork());
  calculator->SetProfile(calculator->ProfileFromSettings(module->GetOptions()));
  RecordingObserver observer;
  calculator->SetObserver(&observer);
  const GeoPoint from{static_cast<float>(options.from.lon), static_cast<float>(options.from.lat)};
  const GeoPoint to{static_cast<float>(options.to.lon), static_cast<float>(options.to.lat)};
  // -1 names no particular element, so the position is searched from the point alone.
  const PositionQueryPtr start_query = module->CreatePositionQueryForPoint(from, -1);
  const PositionQueryPtr destination_query = module->CreatePositionQueryForPoint(to, -1);
  // A point that cannot be located is a result, not an error: the run reports it in the output and
  // returns true, with no tree and no files written.
  if (!start_query || start_query->Records().empty()) {
    out += "start not located\n";
    return true;
  }
  if (!destination_query || destination_query->Records().empty()) {
    out += "destination not located\n";
    return true;
  }
  // The request holds only the addresses of these two copies, so they have to live until
  // CalculateRoute has returned.
  const RoutePosition start = start_query->Records().front();
  const RoutePosition destination = destination_query->Records().front();
  RouteGraphPtr graph = CreateRouteGraph();
  if (!graph) return Fail(error, "no route graph");
  RouteTreeRequest request;
  request.graph = graph;
  request.start = &start;
  request.destination = &destination;
  request.maximum_depth = options.tree_depth;
  request.length_limit = options.tree_limit;
  const auto began = std::chrono::steady_clock::now();
  const RouteCode code = calculator->CalculateRoute(&request);
  const auto ended = std::chrono::steady_clock::now();
  // The observer is a local declared after the calculator and so destroyed before it; detaching it
  // leaves no dangling pointer behind.
  calculator->SetObserver(nullptr);
  // The code is printed but does not decide the return value. Whatever it is, the graph is listed
  // and the requested files are written.
  out += Format("code %d (%s)\nprogress", RouteCodeNumber(code), RouteCodeText(code));
  for (const int percent : observer.seen) out += Format(" %d", percent);
  out += "\n";
  out += TreeListing(*graph);
  // Travel times stand outside TreeListing because the stream does not carry them; inside it, a
  // calculated tree and the same tree read back would differ.
  out += "travel times\n";
  for (const RouteLink* item : ItemsByNumber(*graph)) {
    out += Format("  %d %d s\n", item->ItemNumber(), item->GetTravelTime());
  }
  out += Format("legs calculated %d\ntime %.0f ms\n", request.legs_calculated,
                std::chrono::duration<double, std::milli>(ended - began).count());
  if (!options.tree_out.empty() && !graph->WriteFile(WideName(options.tree_out).c_str())) {
    return Fail(error, "cannot write the route tree to " + options.tree_out);
  }
  return WriteGeoJson(*graph, options.geojson, error);
}

// Here `options.folder` is the path of the tree file. A chunk size above 0 feeds the bytes to
// Parse piece by piece; otherwise ReadFile does the reading at the given bitrate.
bool RunTreeRead(const Options& options, std::string& out, std::string* error) {
  RouteGraphPtr graph = CreateRouteGraph();
  if (!graph) return Fail(error, "no route graph");
  const DWORD began = GetTickCount();
  bool complete = false;
  if (options.tree_chunk > 0) {
    std::ifstream file(tools::HostPath(options.folder), std::ios::binary);
    if (!file) return Fail(error, "cannot read " + options.folder);
    std::stringstream text;
    text << file.rdbuf();
    const std::string bytes = text.str();
    size_t at = 0;
    bool first = true;
    bool failed = false;
    // `first` lets an empty file reach Parse once with size 0, after which the loop ends.
    while (at < bytes.size() || first) {
      // The last chunk is cut to what remains: at byte 95 of 100 with chunks of 10 it has 5 bytes.
      size_t size = std::min<size_t>(options.tree_chunk, bytes.size() - at);
      // The header comes whole in the first chunk.
      if (first) size = std::min<size_t>(std::max<size_t>(size, kRouteTreeHeaderBytes), bytes.size());
      const int32_t consumed =
          graph->Parse(reinterpret_cast<const uint8_t*>(bytes.data()) + at, static_cast<int32_t>(size), first);
      first = false;
      if (consumed < 0) {
        failed = true;
        break;
      }
      // Moves on by what Parse took, not by what it was offered. Taking less than offered ends the
      // loop without counting as a failure; IsParsedComplete then decides whether the tree is
      // whole.
      at += static_cast<size_t>(consumed);
      if (static_cast<size_t>(consumed) < size || size == 0) break;
    }
    complete = !failed && graph->IsParsedComplete();
  } else {
    complete = graph->ReadFile(WideName(options.folder).c_str(), options.tree_bitrate);
  }
  // The unsigned difference stays right when the tick counter wraps once: from 0xFFFFFFF0 to 0x10
  // it is 32 ms.
  const DWORD waited = GetTickCount() - began;
  out += Format("read %s\n", complete ? "complete" : "incomplete");
  out += TreeListing(*graph);
  out += Format("progress %d\ntime waited %lu ms\n", graph->GetProgress(), static_cast<unsigned long>(waited));
  // An incomplete tree is still listed and exported before the error is returned, so the part that
  // did arrive can be inspected.
  if (!WriteGeoJson(*graph, options.geojson, error)) return false;
  if (!complete) return Fail(error, "the route tree in " + options.folder + " is not complete or not readable");
  return true;
}

}  // namespace routecli
