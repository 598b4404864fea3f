// The compiled town: roads with areas, postal codes, countries, house numbers and entry points, compiled into one
// address level, then the cookie tables written from the compiler's lookup tables.
#include "BasicComp/RetrievalEngine/Code/tests/compiled_town_fixture.h"

#include "desktop/compiler/batch_rect_index.h"
#include "desktop/compiler/map_compiler.h"
#include "desktop/compiler/memory_source.h"
#include "desktop/indexgen/gib_generator.h"

namespace compiled_town {

namespace {

// Map units are 1/100000 degree, so the grid starts at 13 degrees east, 52 north, and a step is
// 0.01 degree.
constexpr int32_t kOrigin = 1300000;
constexpr int32_t kNorth = 5200000;
constexpr int32_t kStep = 1000;

}  // namespace

bool Build(const std::string& folder, size_t count, std::vector<TownObject>& objects, std::string& level_path) {
  MemorySource source;
  source.AddCountry({5, 2, "Deutschland", {{1, "Germany"}, {3, "Allemagne"}}});
  source.AddCountry({6, 3, "France", {{2, "Frankreich"}}});
  objects.clear();
  for (size_t i = 0; i < count; ++i) {
    MemorySource::Object road;
    road.letter = 'p';
    // Twenty roads fill a row, so road 45 starts at column 5, row 2: (1305000, 5202000). No two
    // roads share a start, which the lookup by first point relies on.
    const int32_t x = kOrigin + static_cast<int32_t>(i % 20) * kStep;
    const int32_t y = kNorth + static_cast<int32_t>(i / 20) * kStep;
    road.points = {{x, y}, {x + kStep / 2, y + kStep / 3}};
    road.code = 3;
    road.names = {{"Road " + std::to_string(i), 1}};
    TownObject model;
    model.first_point = road.points[0];
    // More distinct areas and postal codes than one cookie group holds, so that groups change along the map.
    if (i % 7 != 3) model.area_id = 1000 + static_cast<int32_t>(i % 90);
    // The empty case wins over the 16-character one: 22 is a multiple of 11, but 22 % 5 is 2, so
    // it gets no code.
    if (i % 5 != 2) model.postal_code = i % 11 == 0 ? "ABCDEFGHIJKLMNOP" : std::to_string(10000 + i % 70);
    // With 90 roads, 0 to 29 get country 5, 30 to 59 get 6, and the rest alternate by parity.
    model.country = i < count / 3 ? 5 : (i < 2 * count / 3 ? 6 : (i % 2 == 0 ? 5 : 6));
    if (i % 4 == 1) {
      // Road 9 gets base 10, road 13 gets 313. Each side keeps one parity: 10 and 30 against 11
      // and 31.
      const uint32_t base = i % 8 == 1 ? 1 + static_cast<uint32_t>(i % 100) : 300 + static_cast<uint32_t>(i);
      model.side_codes = std::make_pair(static_cast<uint8_t>(1 + i % 3), static_cast<uint8_t>(2));
      model.side1 = {base, base + 20};
      model.side2 = {base + 1, base + 21};
      road.house_numbers = SourceHouseNumbers{model.side_codes->first, model.side_codes->second, model.side1,
                                              model.side2};
    }
    if (i % 6 == 0) {
      model.entry_point = std::make_pair(13.0f + static_cast<float>(i) / 1000.0f, 52.5f);
      road.entry_point = model.entry_point;
    }
    road.area_id = model.area_id;
    road.postal_code = model.postal_code;
    road.country = model.country;
    if (source.AddObject(road) == MemorySource::kNoPosition) return false;
    // Appended only once the source has taken the road, so a failed build leaves just the accepted
    // ones in the model.
    objects.push_back(model);
  }

  level_path = folder + "/level0";
  MapCompiler compiler;
  if (!compiler.SelectRect(&source, nullptr)) return false;
  // The bounds come from the selection, and the index writer needs them before compiling starts.
  const DegreeRect bounds = compiler.GetBounds();
  BatchRectIndex writer;
  writer.Init(&source, level_path, bounds.x1, bounds.y1, bounds.x2, bounds.y2, 0);
  compiler.SetIndexWriter(&writer);
  if (!compiler.Compile(level_path, true, 0) || compiler.FinalizeFailed()) return false;
  // A dropped road would leave the model describing an object the map lacks.
  if (compiler.CompiledCount() != count) return false;
  GibGenerator generator(true);
  return generator.Open((level_path + ".rid").c_str()) && generator.GenerateGibTables(nullptr);
}

}  // namespace compiled_town
