// Fuzz target of route requests through the routing module on a small grid: random starts and destinations in and
// around the map's bounds (NaN and infinities included), on known, unknown or no elements, random route options,
// element marks and cancel points. Every answer must be a kind of the module's table, and a route it hands out
// must be walkable; never a crash, a hang or unbounded memory.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/progress_consumer.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/element_marks.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/town_model.h"
#include "tools/routecli/route_cli.h"
#include "tools/routecli/route_pairs.h"

namespace {

// The grid and its module, built once per process.
struct Grid {
  platform::testing::TempFolder folder{"routing_request_fuzz"};
  routecli::MapSession session;
  std::vector<int32_t> streets;
  DegreeRect bounds;
  bool ready = false;

  Grid() {
    basemap::TownParameters parameters;
    parameters.columns = 10;
    parameters.rows = 10;
    parameters.spacing = 0.002;
    parameters.origin_x = 11.0;
    parameters.origin_y = 49.5;
    parameters.levels = 3;
    const basemap::TownModel model(parameters);
    basemap::BaseMapResult result;
    std::string error;
    routecli::MapFolder files;
    if (!basemap::BuildBaseMap(model, folder.Path() + "/grid", result, &error) ||
        !routecli::FindMapFolder(folder.Path() + "/grid", "", files, &error) || !session.Open(files, &error)) {
      std::fprintf(stderr, "routing_request_fuzz: %s\n", error.c_str());
      return;
    }
    bounds = session.Engine().GetBounds();
    for (const routecli::StreetPoint& p : routecli::StreetMiddles(session.Engine(), bounds)) {
      streets.push_back(static_cast<int32_t>(p.element));
    }
    ready = !streets.empty();
  }
};

Grid& TheGrid() {
  static Grid* grid = new Grid();  // kept to the end of the process: the module's threads-free state needs no teardown
  return *grid;
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
    return value;
  }
  // A coordinate between low and high, or beyond them by the range's width, or a value no map holds.
  float Coordinate(float low, float high) {
    switch (Byte() % 8) {
      case 0: return std::numeric_limits<float>::quiet_NaN();
      case 1: return std::numeric_limits<float>::infinity();
      case 2: return -std::numeric_limits<float>::infinity();
      case 3: {
        const uint32_t bits = Word();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
      }
      default: {
        const float width = high - low;
        return low - width + 3.0f * width * (static_cast<float>(Word() >> 8) / 16777216.0f);
      }
    }
  }
  // -1, a street of the grid, or any id.
  int32_t Element(const std::vector<int32_t>& streets) {
    switch (Byte() % 4) {
      case 0: return -1;
      case 1:
      case 2: return streets[Word() % streets.size()];
      default: return static_cast<int32_t>(Word());
    }
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

void CheckResult(const RouteResult& result) {
  if (std::strcmp(routecli::RouteKindText(result.kind), "unknown kind") == 0) __builtin_trap();
  if (!result.route) return;
  RouteCursorPtr cursor = result.route->Rewind();
  int walked = 0;
  for (; cursor && cursor->IsValid() && walked <= cursor->ItemCount(); ++walked) {
    std::vector<RouteItem> first, second;
    cursor->GetBranches(first, second);
    if (!cursor->Next()) break;
  }
  if (cursor && walked > cursor->ItemCount()) __builtin_trap();
}

}  // namespace

size_t FuzzSeedCount() { return 3; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  // A plain route between two streets; the same with NaN ends; a cancelled one with marks.
  switch (index) {
    case 0: return {1, 1, 4, 0, 0, 0x40, 0, 4, 0, 0, 0xC0, 0, 1, 0, 0, 0, 1, 4, 0, 0xC0, 0, 0, 4, 0, 0x40, 0, 0, 2, 0, 0, 0, 2};
    case 1: return {1, 1, 0, 0, 1, 0, 4, 0, 0xC0, 0, 0, 1, 0, 0, 0, 0, 0};
    default: return {2, 1, 4, 0, 0, 0x40, 0, 4, 0, 0, 0xC0, 0, 1, 0, 0, 0, 1, 4, 0, 0xC0, 0, 0, 4, 0, 0x40, 0, 0, 2, 3, 0, 0, 0, 5, 0, 3};
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Grid& grid = TheGrid();
  if (!grid.ready) return 0;
  Input input(data, size);
  const RoutingModulePtr& module = grid.session.Module();

  // Options, in and out of range.
  RouteOptions options(static_cast<int8_t>(input.Byte()), static_cast<int8_t>(input.Byte()));
  const uint8_t factor_count = input.Byte() % 4;
  for (uint8_t i = 0; i < factor_count; ++i) {
    options.class_factor_index[input.Byte() % 16] = static_cast<int8_t>(input.Byte()) % 12;
  }
  options.use_marks = input.Byte() & 1;
  module->SetOptions(options);

  auto point = [&]() {
    const float x = input.Coordinate(grid.bounds.x1, grid.bounds.x2);
    const float y = input.Coordinate(grid.bounds.y1, grid.bounds.y2);
    return GeoPoint{x, y};
  };
  const GeoPoint from = point();
  const int32_t from_element = input.Element(grid.streets);
  const GeoPoint to = point();
  const int32_t to_element = input.Element(grid.streets);

  // Marks on streets of the grid or any references, speeds or percentages.
  std::vector<int32_t> marked;
  const uint8_t mark_count = input.Byte() % 4;
  for (uint8_t i = 0; i < mark_count; ++i) {
    const uint32_t direction = static_cast<uint32_t>(input.Byte() % 4) << 30;
    const int32_t element = input.Element(grid.streets);
    const int32_t reference = static_cast<int32_t>((static_cast<uint32_t>(element) & 0x0FFFFFFF) | direction);
    const uint8_t value = input.Byte();
    if (input.Byte() & 1) {
      module->MarkElementsSpeed({reference}, value);
    } else {
      module->MarkElementsPercent({reference}, value);
    }
    marked.push_back(reference);
  }

  const uint8_t cancel = input.Byte() % 8;
  const uint8_t request = input.Byte() % 3;
  {
    std::unique_ptr<routecli::ScopedSteppingClock> clock;
    RecordingProgress progress;
    if (cancel != 0) {
      clock = std::make_unique<routecli::ScopedSteppingClock>();
      progress.cancel_after_polls = cancel;
    }
    IPercentConsumer* observer = cancel != 0 ? &progress : nullptr;
    const PositionQueryPtr start = module->CreatePositionQueryForPoint(from, from_element);
    const PositionQueryPtr destination = module->CreatePositionQueryForPoint(to, to_element);
    if (request == 0) {
      CheckResult(module->CalculateRouteEx(start, destination, observer));
    } else if (request == 1) {
      MatchedPosition vehicle;
      vehicle.position = from;
      vehicle.matched_point = from;
      vehicle.element_id = from_element;
      CheckResult(module->CalculateRoute(vehicle, destination, input.Byte() & 1, observer,
                                         static_cast<int32_t>(input.Word() % 20000) - 1));
    } else {
      const PositionQueryPtr middle = module->CreatePositionQuery(input.Element(grid.streets));
      for (const RouteResult& result : module->CalculateMultiLeg({start, middle, destination}, observer)) {
        CheckResult(result);
      }
    }
  }
  if (!marked.empty()) module->UnmarkElements(marked);
  return 0;
}
