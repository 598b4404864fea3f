// Base-map builder end to end: the town model, mkbasemap's compile of it, and the map engine reading it back (plain
// and archived) with exactly the model's objects; determinism; the command lines of mkbasemap and mapinfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "archive/archive_tool.h"
#include "display/style_set.h"
#include "desktop/indexgen/gib_generator.h"
#include "foundation/file_pool.h"
#include "foundation/fsr_reader.h"
#include "foundation/map_folder_commit.h"
#include "platform/kernel/clock.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/test_seed.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/command_line.h"
#include "tools/basemap/map_info.h"
#include "tools/basemap/town_model.h"

namespace basemap {
namespace {

using platform::testing::ReadFileBytes;

// What the engine must give back for a model object (its id aside).
using Seen = std::tuple<char, uint32_t, uint8_t, uint32_t, std::vector<std::pair<int32_t, int32_t>>, std::string>;

// Turns the points into std::pair, which brings the ordering that a std::multiset of Seen needs
// and which gtest can print when a comparison fails. The order of the points is kept, so an object
// read back with its points reversed does not match.
std::vector<std::pair<int32_t, int32_t>> Pairs(const std::vector<IntPoint>& points) {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (const IntPoint& p : points) pairs.emplace_back(p.x, p.y);
  return pairs;
}

// The points must not be empty, because the box starts from the first of them. Starting from a
// zero box instead would stretch every result to the coordinate origin.
IntRect BoxOf(const std::vector<IntPoint>& points) {
  IntRect box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const IntPoint& p : points) rid::Widen(box, IntRect{p.x, p.y, p.x, p.y});
  return box;
}

// The name as the engine hands it out: the first entry's text, capitalised word by word, without one leading '/'.
std::string ExpectedName(const MemorySource::Object& object) {
  // An object without names is expected to come back with an empty name, and front() must not be
  // reached for it.
  if (object.names.empty()) return "";
  std::string name = object.names.front().text;
  CapitaliseName(name);
  // The slash goes after the capitalising, so CapitaliseName still sees it at the front. One slash
  // is removed and no more: "//a" would keep the second.
  if (!name.empty() && name.front() == '/') name.erase(name.begin());
  return name;
}

Seen Expected(const MemorySource::Object& object) {
  char letter = object.letter;
  // A two-point object other than 't', 'y' and 'p' is expected under the letter SegmentLetter
  // derives from its end points, whatever letter the model gave it. An object with three or more
  // points keeps the model's letter.
  if (object.points.size() == 2 && letter != 't' && letter != 'y' && letter != 'p') {
    letter = SegmentLetter(object.points[0], object.points[1]);
  }
  return Seen{letter, object.code, object.type_byte, object.object_word, Pairs(object.points), ExpectedName(object)};
}

// The lookup-tables generator keeps the area and postal-code slots of level 0 in bits 2 to 13 of the flags word;
// the other bits are the model's.
Seen Actual(const ObjectInfo& info) {
  // Only the engine's word is masked, while Expected takes the model's word whole. A model object
  // whose word had a bit outside the mask would therefore never match.
  return Seen{info.letter, info.code, info.layer, info.flags & gib::kSlotBitsMask, Pairs(info.points), info.name};
}

// Objects of coarser levels carry the level-0 number of the same object instead of their flags: compared
// without the word, which LinksToLevelZero checks.
Seen Comparable(Seen seen, uint32_t level) {
  // Index 3 is the object word in Seen, so this number has to follow when the order of the fields
  // in Seen changes. Both sides of a comparison must be passed through here with the same level,
  // or a zeroed word meets a real one.
  if (level > 0) std::get<3>(seen) = 0;
  return seen;
}

// Collects what a query of the rectangle must return, worked out from the model alone. The test is
// on bounding boxes, edges included: a diagonal road whose box touches the rectangle counts even
// if the line itself passes beside it. A multiset is used so that an object returned twice or
// missing once shows up even when another object looks the same.
std::multiset<Seen> ModelObjectsIn(const TownModel& model, uint32_t level, const IntRect& rect) {
  std::multiset<Seen> seen;
  for (const TownObject* object : model.LevelObjects(level)) {
    if (BoxOf(object->object.points).IntersectsClosed(rect)) seen.insert(Comparable(Expected(object->object), level));
  }
  return seen;
}

// The engine must already be open on the given level. The level number does not choose what is
// read here, it only tells Comparable whether to blank the object word.
std::multiset<Seen> EngineObjectsIn(MapRetrievalEngine& engine, const IntRect& rect, uint32_t level) {
  std::multiset<Seen> seen;
  for (const ObjectInfo& info : ObjectsInRect(engine, rect)) seen.insert(Comparable(Actual(info), level));
  return seen;
}

// Every object of a coarser level names the same object of level 0 by its object word.
void ExpectLinksToLevelZero(MapRetrievalEngine& coarse, MapRetrievalEngine& level_zero, uint32_t level) {
  size_t linked = 0;
  for (IndexCursor walk = coarse.Index().OpenWalk(); walk.IsValid(); walk.Next()) {
    ObjectInfo object, target;
    // The assertions leave this helper only, not the test that called it, so a caller carries on
    // after a failure here.
    ASSERT_TRUE(ReadObject(coarse, walk.CurrentId(), object));
    ASSERT_TRUE(ReadObject(level_zero, object.flags, target)) << "object word " << object.flags;
    // The two words differ by design, one being the flags of the target and the other the number
    // that led to it. Comparable blanks both because the level is above 0; the letter, code, type
    // byte, points and name must agree.
    EXPECT_EQ(Comparable(Actual(target), level), Comparable(Actual(object), level));
    ++linked;
  }
  // Without this check an index whose walk ends at once would pass with nothing compared.
  EXPECT_GT(linked, 0u);
}

// Random view-sized rectangles over the town and a little beyond, some of them lines or points on junction lines.
std::vector<IntRect> RandomRects(const TownModel& model, uint32_t seed, size_t count) {
  // The output sequence of mt19937 is fixed by the C++ standard, so a seed gives the same
  // rectangles again as long as the four draws below keep their number and order. Each draw is its
  // own statement, which settles the order of evaluation.
  std::mt19937 random(seed);
  const IntRect& b = model.Bounds();
  const int32_t step = TownModel::ToMapUnits(model.Parameters().spacing);
  std::vector<IntRect> rects;
  for (size_t i = 0; i < count; ++i) {
    // The range is the town widened by one junction spacing on every side. At 0.00001 degree per
    // map unit, a spacing of 0.002 degrees makes step 200, so x runs from b.x1 - 200 to b.x2 +
    // 199. The width and height drawn below then run from 0 to 599.
    const int32_t x = b.x1 - step + static_cast<int32_t>(random() % static_cast<uint32_t>(b.x2 - b.x1 + 2 * step));
    const int32_t y = b.y1 - step + static_cast<int32_t>(random() % static_cast<uint32_t>(b.y2 - b.y1 + 2 * step));
    int32_t w = static_cast<int32_t>(random() % static_cast<uint32_t>(3 * step));
    int32_t h = static_cast<int32_t>(random() % static_cast<uint32_t>(3 * step));
    // Width and height are drawn first and zeroed afterwards, so the degenerate cases do not shift
    // the random sequence for the later rectangles. Of 60 rectangles six become vertical lines (i
    // = 0, 10, ...) and six horizontal ones (i = 1, 11, ...).
    if (i % 10 == 0) w = 0;
    if (i % 10 == 1) h = 0;
    rects.push_back(IntRect{x, y, x + w, y + h});
  }
  // Edges exactly on the first junction row and column: touching boxes count.
  const int32_t x0 = TownModel::ToMapUnits(model.Parameters().origin_x);
  const int32_t y0 = TownModel::ToMapUnits(model.Parameters().origin_y);
  // The upper corner of this rectangle is the grid origin itself, so whatever starts there is
  // touched in a single point. The next one is a rectangle without any extent, one spacing further
  // in both directions. With these two the result holds count + 2 rectangles.
  rects.push_back(IntRect{x0 - step, y0 - step, x0, y0});
  rects.push_back(IntRect{x0 + step, y0 + step, x0 + step, y0 + step});
  return rects;
}

// Builds a base map under a fixed clock (the FSR tables carry their creation time). These tests read the map only;
// its network would double the medium town's build.
BaseMapResult Build(const TownParameters& parameters, const std::string& folder) {
  // The fake clock lives until the function returns, so each build starts from the same time.
  // SameSeedGivesIdenticalFiles compares whole files byte by byte and depends on that.
  platform::ScopedFakeClock clock(0, 134000000000000000ull);
  clock->SetAutoAdvance(true);
  const TownModel model(parameters);
  BaseMapResult result;
  std::string error;
  // EXPECT is used because gtest's ASSERT macros cannot be used in a function that returns a
  // value. After a failed build the caller still gets a result, which is why tests check its
  // contents before indexing into it.
  EXPECT_TRUE(BuildBaseMap(model, folder, result, &error, IndexForm::kAreaTree, WithNetwork::kNo)) << error;
  return result;
}

TownParameters Town(uint32_t columns, uint32_t rows, double spacing, double x, double y, uint32_t levels,
                    uint32_t seed) {
  // Fields that are not passed in, guidance among them, keep the defaults of TownParameters.
  TownParameters parameters;
  parameters.columns = columns;
  parameters.rows = rows;
  parameters.spacing = spacing;
  parameters.origin_x = x;
  parameters.origin_y = y;
  parameters.levels = levels;
  parameters.seed = seed;
  return parameters;
}

// With the signposts and driver-assistance records mkbasemap writes by default.
TownParameters SmallTown(uint32_t levels = 2) {
  // CommandsBuildAndDescribeAMap gives the same grid, spacing, origin, levels and seed on
  // mkbasemap's command line and compares level0.rid with the map built from here. A change to
  // these numbers has to be made in that command too.
  TownParameters parameters = Town(12, 12, 0.002, 8.4, 49.0, levels, 7);
  parameters.guidance = true;
  return parameters;
}

TEST(TownModel, GridPiecesLevelsAndAreasFollowTheParameters) {
  const TownParameters parameters = SmallTown(3);
  const TownModel model(parameters);
  size_t pieces = 0, towns = 0, areas = 0, segments = 0, polylines = 0;
  for (const TownObject& object : model.Objects()) {
    const MemorySource::Object& o = object.object;
    EXPECT_FALSE(o.names.empty());
    switch (o.letter) {
      case 't': ++towns; EXPECT_TRUE(o.entry_point.has_value()); break;
      case 'y': ++areas; break;
      default:
        // Everything that is neither a town 't' nor an area 'y' counts as a piece of road, so an
        // object with a new letter would end up here and upset the piece count below.
        ++pieces;
        (o.points.size() == 2 ? segments : polylines) += 1;
        EXPECT_TRUE(o.house_numbers.has_value());
        EXPECT_GE(o.code, kMainRoadCode);
    }
    const IntRect box = BoxOf(o.points);
    EXPECT_TRUE(model.Bounds().IntersectsClosed(box));
  }
  // A street row of 12 junctions has 11 pieces between them. There are 12 rows and 12 columns,
  // which gives 12 * 11 * 2 = 264 pieces.
  EXPECT_EQ(pieces, 12u * 11u * 2u);
  EXPECT_GT(segments, 0u);
  EXPECT_GT(polylines, 0u);
  // Two countries of six columns each, two district rows: two districts per country, one town each.
  EXPECT_EQ(model.Countries().size(), 2u);
  EXPECT_EQ(towns, 4u);
  // Two country areas plus four district areas; the towns are counted apart from them.
  EXPECT_EQ(areas, 2u + 4u);
  EXPECT_EQ(model.Areas().size(), 6u);
  EXPECT_EQ(model.Places().size(), 4u);
  // Every coarser level is a subset of the finer one and keeps only major roads, countries and towns.
  for (uint32_t level = 1; level < parameters.levels; ++level) {
    const auto coarse = model.LevelObjects(level);
    EXPECT_LT(coarse.size(), model.LevelObjects(level - 1).size());
    for (const TownObject* object : coarse) {
      const uint16_t code = object->object.code;
      // The loop above found no road code below kMainRoadCode, so the upper limit kMajorRoadCode
      // is enough to keep the lesser roads out. From level 2 on the towns and the roads between
      // the two codes must be gone as well.
      EXPECT_TRUE(code == kCountryAreaCode || code == kTownCode || code <= kMajorRoadCode) << code;
      if (level >= 2) {
        EXPECT_TRUE(code == kCountryAreaCode || code == kMainRoadCode) << code;
      }
    }
  }
  // Long streets number past 255 (the two-byte house-number records).
  uint32_t highest = 0;
  for (const TownObject& object : model.Objects()) {
    // Only the last number on side 2 is looked at, which is enough to show that numbers above 255
    // occur. LookupTablesAndHouseNumbersHoldTheModelValues needs such streets too, or its two-byte
    // records would go untested.
    if (object.object.house_numbers) highest = std::max(highest, object.object.house_numbers->side2.back());
  }
  EXPECT_GT(highest, 255u);
}

TEST(TownModel, SameSeedSameTownOtherSeedOtherTown) {
  TownParameters parameters = SmallTown();
  const TownModel a(parameters), b(parameters);
  ASSERT_EQ(a.Objects().size(), b.Objects().size());
  // Compares through Expected, so letter, code, type byte, object word, points and first name are
  // covered, while area, postal code and house numbers are not.
  for (size_t i = 0; i < a.Objects().size(); ++i) EXPECT_EQ(Expected(a.Objects()[i].object), Expected(b.Objects()[i].object));
  parameters.seed = 8;
  const TownModel c(parameters);
  bool differs = false;
  // One differing object is enough, and the loop stops there. The index runs over the objects of a
  // and is used on c too, so it relies on towns of the same grid having the same number of
  // objects.
  for (size_t i = 0; i < a.Objects().size() && !differs; ++i) {
    differs = Expected(a.Objects()[i].object) != Expected(c.Objects()[i].object);
  }
  EXPECT_TRUE(differs);
}

TEST(TownModel, RefusesTownsOutsideTheCoordinateRange) {
  struct Case {
    uint32_t columns, rows, levels;
    double spacing, x, y;
    bool valid;
  };
  // The valid rows show that 2 columns, 4 levels and negative coordinates are accepted. Each
  // refused row departs from a good town in one respect: 1 column, 2001 rows, 0 or 5 levels, a
  // tiny or negative spacing, or a grid that runs too far. Twelve rows from 83.88 end at 83.88 +
  // 11 * 0.002 = 83.902, and 1000 columns one degree apart end at 1007 degrees.
  const Case cases[] = {
      {12, 12, 1, 0.002, 8.0, 48.0, true},   {2, 2, 4, 0.0001, -83.0, -83.0, true},
      {1, 12, 1, 0.002, 8.0, 48.0, false},   {12, 2001, 1, 0.002, 8.0, 48.0, false},
      {12, 12, 0, 0.002, 8.0, 48.0, false},  {12, 12, 5, 0.002, 8.0, 48.0, false},
      {12, 12, 1, 0.00001, 8.0, 48.0, false}, {12, 12, 1, -0.002, 8.0, 48.0, false},
      {12, 12, 1, 0.002, 8.0, 83.88, false},  {1000, 10, 1, 1.0, 8.0, 48.0, false},
  };
  for (const Case& c : cases) {
    const TownParameters p = Town(c.columns, c.rows, c.spacing, c.x, c.y, c.levels, 1);
    std::string error;
    EXPECT_EQ(TownModel::Validate(p, &error), c.valid) << c.columns << "x" << c.rows << " " << c.spacing << " " << c.y;
    // A refusal must come with a message; for a valid town nothing is demanded of the error text.
    if (!c.valid) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(CommandLine, MkbasemapOptions) {
  struct Case {
    std::vector<std::string> args;
    bool valid;
  };
  // Holds every required option, so each list made by the lambda below differs from a good command
  // line only in what it appends. An option that is already here, such as --grid, becomes a
  // repeat. Cases that drop or alter a required option spell out the whole list instead.
  const std::vector<std::string> base = {"--grid", "12x10", "--spacing", "0.002", "--origin", "8.5,49.25", "--out", "x"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  // The short forms --no-db and --no-network stand for the value "no" of the long option. Saying
  // the same thing twice is accepted, as in --no-network --network no, but a contradiction is
  // refused, and so is --addresses together with --no-db. Numbers must be plain and complete:
  // "4x", "0,002" and "nan" all fail.
  const Case cases[] = {
      {base, true},
      {with({"--levels", "3", "--seed", "42"}), true},
      {{"--grid", "12x10", "--spacing", "0.002", "--origin", "8.5,49.25"}, false},  // no --out
      {with({"--levels"}), false},
      {with({"--seed", "-1"}), false},
      {with({"--seed", "4x"}), false},
      {with({"--grid", "3x3"}), false},  // twice
      {with({"--colour", "red"}), false},
      {with({"--index", "tables"}), true},
      {with({"--index", "tree"}), true},
      {with({"--index", "fuzzy"}), false},
      {with({"--guidance", "no"}), true},
      {with({"--guidance", "maybe"}), false},
      {with({"--network", "no"}), true},
      {with({"--network", "off"}), false},
      {with({"--address-db", "no"}), true},
      {with({"--address-db", "off"}), false},
      {with({"--no-db"}), true},
      {with({"--no-db", "--address-db", "yes"}), false},
      {with({"--addresses", "a.csv"}), true},
      {with({"--addresses", "a.csv", "--no-db"}), false},
      {with({"--no-network"}), true},
      {with({"--no-network", "--network", "no"}), true},
      {with({"--no-network", "--network", "yes"}), false},
      {with({"--no-network", "yes"}), false},  // takes no value
      {with({"stray"}), false},
      {{"--grid", "12", "--spacing", "0.002", "--origin", "8.5,49.25", "--out", "x"}, false},
      {{"--grid", "12x10", "--spacing", "0,002", "--origin", "8.5,49.25", "--out", "x"}, false},
      {{"--grid", "12x10", "--spacing", "0.002", "--origin", "8.5", "--out", "x"}, false},
      {{"--grid", "12x10", "--spacing", "0.002", "--origin", "8.5,49.25,1", "--out", "x"}, false},
      {{"--grid", "12x10", "--spacing", "nan", "--origin", "8.5,49.25", "--out", "x"}, false},
  };
  for (const Case& c : cases) {
    // Fresh options for each case, so nothing set by an earlier command line can influence a later
    // one.
    MkbasemapOptions options;
    std::string error;
    EXPECT_EQ(ParseMkbasemapArguments(c.args, options, &error), c.valid) << ::testing::PrintToString(c.args);
  }
  MkbasemapOptions options;
  // Passing null for the error text is allowed for callers that do not want the message.
  ASSERT_TRUE(ParseMkbasemapArguments(with({"--levels", "3", "--seed", "42"}), options, nullptr));
  EXPECT_EQ(options.town.columns, 12u);
  EXPECT_EQ(options.town.rows, 10u);
  EXPECT_DOUBLE_EQ(options.town.origin_y, 49.25);
  EXPECT_EQ(options.town.levels, 3u);
  EXPECT_EQ(options.town.seed, 42u);
  EXPECT_EQ(options.out_folder, "x");
  EXPECT_EQ(options.index_form, IndexForm::kAreaTree);
  EXPECT_TRUE(options.town.guidance);
  EXPECT_TRUE(options.network);
  ASSERT_TRUE(ParseMkbasemapArguments(with({"--index", "tables", "--network", "no"}), options, nullptr));
  EXPECT_EQ(options.index_form, IndexForm::kTables);
  EXPECT_FALSE(options.network);
  EXPECT_TRUE(options.address.database);
  ASSERT_TRUE(ParseMkbasemapArguments(with({"--no-db"}), options, nullptr));
  EXPECT_FALSE(options.address.database);
  // The options still hold database = false from the previous call. Finding true afterwards shows
  // that the earlier --no-db does not linger when the same object is parsed into again.
  ASSERT_TRUE(ParseMkbasemapArguments(with({"--addresses", "a.csv"}), options, nullptr));
  EXPECT_TRUE(options.address.database);
  EXPECT_EQ(options.address.addresses, "a.csv");
  ASSERT_TRUE(ParseMkbasemapArguments(with({"--no-network"}), options, nullptr));
  EXPECT_FALSE(options.network);

  MapinfoOptions info;
  ASSERT_TRUE(ParseMapinfoArguments({"m.lvl", "--rect", "8.5,49.3,8.4,49.2", "--object", "129"}, info, nullptr));
  // The corners are given in the wrong order, 8.5 before 8.4 and 49.3 before 49.2, and must come
  // back sorted. Degrees become units of 0.00001 degree, so 8.4 turns into 840000 and 49.2 into
  // 4920000.
  EXPECT_EQ(*info.rect, (IntRect{840000, 4920000, 850000, 4930000}));
  EXPECT_EQ(*info.object, 129u);
  EXPECT_FALSE(ParseMapinfoArguments({"m.lvl", "--rect", "8.5,49.3,8.4"}, info, nullptr));
  // 1e9 degrees would be 1e14 map units, far beyond a 32-bit coordinate, so the value must be
  // refused before it is converted.
  EXPECT_FALSE(ParseMapinfoArguments({"m.lvl", "--rect", "1e9,0,0,0"}, info, nullptr));
  EXPECT_FALSE(ParseMapinfoArguments({"--object", "1"}, info, nullptr));
  EXPECT_FALSE(ParseMapinfoArguments({"a.lvl", "b.lvl"}, info, nullptr));
}

// Builds one small map for the whole suite and shares it between the tests, which must treat it as
// read-only. Tests that need to write use their own sibling folders under s_folder. Build makes
// its own model from the same parameters, so s_model describes the compiled map only because equal
// parameters give equal towns.
class BaseMapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new platform::testing::TempFolder("basemap_test");
    // If this fails, set-up returns with the model and the result still null.
    ASSERT_FALSE(s_folder->Path().empty());
    s_model = new TownModel(SmallTown());
    s_result = new BaseMapResult(Build(SmallTown(), s_folder->Path() + "/town"));
  }
  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, so tear-down also works after a set-up that stopped
    // early. The folder goes last, after everything that refers to paths in it.
    delete s_result;
    delete s_model;
    delete s_folder;
  }

  // Every rectangle gives exactly the model's objects of the level.
  static void ExpectModelObjects(MapRetrievalEngine& engine, uint32_t level) {
    size_t found = 0;
    for (const IntRect& rect : RandomRects(*s_model, platform::testing::TestSeed("town rectangles"), 60)) {
      const std::multiset<Seen> expected = ModelObjectsIn(*s_model, level, rect);
      const std::multiset<Seen> actual = EngineObjectsIn(engine, rect, level);
      EXPECT_EQ(actual, expected) << "rectangle " << rect.x1 << "," << rect.y1 << " " << rect.x2 << "," << rect.y2;
      found += actual.size();
    }
    // Guards against a run in which every rectangle misses the town and empty sets are compared
    // with empty sets.
    EXPECT_GT(found, 0u);
    // A query over the full bounds must return each object of the level once. The random
    // rectangles alone could leave some corner of the town unvisited.
    const std::multiset<Seen> all = EngineObjectsIn(engine, s_model->Bounds(), level);
    EXPECT_EQ(all.size(), s_model->LevelObjects(level).size());
  }

  static platform::testing::TempFolder* s_folder;
  static TownModel* s_model;
  static BaseMapResult* s_result;
};
platform::testing::TempFolder* BaseMapTest::s_folder = nullptr;
TownModel* BaseMapTest::s_model = nullptr;
BaseMapResult* BaseMapTest::s_result = nullptr;

TEST_F(BaseMapTest, WritesTheLevelFilesAndTheLevelList) {
  ASSERT_EQ(s_result->level_paths.size(), 2u);
  for (const std::string& level : s_result->level_paths) {
    // The level paths carry no extension; the three files of a level share the path and differ
    // only in what is appended.
    for (const char* extension : {".rid", ".dat", ".nam"}) EXPECT_TRUE(std::filesystem::exists(level + extension));
  }
  EXPECT_EQ(s_result->object_counts[0], s_model->LevelObjects(0).size());
  EXPECT_EQ(s_result->object_counts[1], s_model->LevelObjects(1).size());
  EXPECT_TRUE(std::filesystem::exists(s_result->maps_folder + "/Countries.fsr"));
  EXPECT_TRUE(std::filesystem::exists(s_result->maps_folder + "/Hn1Byte.dcr"));
  const std::vector<LevelListEntry> levels = ReadLevelList(s_result->level_list);
  ASSERT_EQ(levels.size(), 2u);
  // An entry holds the index file, the day style, the scale of the level and the night style. The
  // scale is also the upper limit for label scales that StyleSetsStyleEveryKindOfTheModel checks.
  EXPECT_EQ(levels[0], (LevelListEntry{"level0.rid", "level0.sty", 20, "level0_night.sty"}));
  EXPECT_EQ(levels[1], (LevelListEntry{"level1.rid", "level1.sty", 200, "level1_night.sty"}));
}

TEST_F(BaseMapTest, LevelZeroGivesBackExactlyTheModelObjects) {
  MapRetrievalEngine engine(FilePool::Create(4096));
  // Opening the level list, not a single .rid file, must land on level 0, the finest one.
  ASSERT_TRUE(engine.Open(s_result->level_list, true));
  ExpectModelObjects(engine, 0);
  const DegreeRect bounds = engine.GetBounds();
  // The engine reports degrees and the model holds map units of 0.00001 degree, so the tolerance
  // of 1e-5 is one map unit.
  EXPECT_NEAR(bounds.x1, s_model->Bounds().x1 * 0.00001, 1e-5);
  EXPECT_NEAR(bounds.y2, s_model->Bounds().y2 * 0.00001, 1e-5);
}

TEST_F(BaseMapTest, CoarserLevelHoldsTheMajorRoadsNumberedAsOnLevelZero) {
  MapRetrievalEngine engine(FilePool::Create(4096));
  // The level is opened by its own .rid file, since the level list would lead to level 0.
  ASSERT_TRUE(engine.Open(s_result->level_paths[1] + ".rid", true));
  ExpectModelObjects(engine, 1);
  MapRetrievalEngine level_zero(FilePool::Create(4096));
  ASSERT_TRUE(level_zero.Open(s_result->level_paths[0] + ".rid", true));
  ExpectLinksToLevelZero(engine, level_zero, 1);
}

TEST_F(BaseMapTest, ArchivedCopyGivesTheSameObjects) {
  const std::filesystem::path copy = std::filesystem::path(s_folder->Path()) / "archived";
  std::filesystem::create_directories(copy);
  // Everything below deletes files, so it works on a copy and leaves the shared map to the other
  // tests.
  std::filesystem::copy(std::filesystem::path(s_result->maps_folder), copy / "maps",
                        std::filesystem::copy_options::recursive);
  const std::filesystem::path maps = copy / "maps";
  vxa::ArchiveTool tool;
  tool.SetOutput([](std::string_view) {});
  ASSERT_TRUE(tool.Run({"c", "maps", "*.rid", "*.dat", "*.nam", "*.fsr", "*.dcr"}, maps.string()));
  size_t removed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(maps)) {
    const std::string extension = entry.path().extension().string();
    // Removes whatever is neither an archive nor the level list, subfolders included, so that the
    // engine has no plain file to fall back on and must read from the archive.
    if (extension != ".lvl" && extension != ".VXA" && extension != ".vxa") {
      std::filesystem::remove_all(entry.path());
      ++removed;
    }
  }
  // The two levels alone have three files each, which makes six. Fewer removals would mean that
  // the plain files were not where the test expects them.
  EXPECT_GT(removed, 5u);
  {
    MapRetrievalEngine engine(FilePool::Create(4096));
    ASSERT_TRUE(engine.Open((maps / (std::string(kMapName) + ".lvl")).string(), true));
    ExpectModelObjects(engine, 0);
    // Closed before the level list is deleted below, because a platform such as Windows can refuse
    // to delete a file that is still open.
    engine.Close();
  }
  // Without the level list the folder holds archives only: the map is found inside them.
  std::filesystem::remove(maps / (std::string(kMapName) + ".lvl"));
  std::string path, error;
  // The path that comes back names a level0.rid that no longer exists as a plain file, so only an
  // engine that looks into archives can open it.
  ASSERT_TRUE(ResolveMapPath(maps.string(), path, &error)) << error;
  EXPECT_EQ(std::filesystem::path(path).filename(), "level0.rid");
  MapRetrievalEngine engine(FilePool::Create(4096));
  ASSERT_TRUE(engine.Open(path, true));
  ExpectModelObjects(engine, 0);
}

TEST_F(BaseMapTest, SameSeedGivesIdenticalFiles) {
  // The second build goes to a different folder, so a folder path that found its way into one of
  // the files would show up as a difference as well.
  const std::string again = s_folder->Path() + "/again";
  const BaseMapResult result = Build(SmallTown(), again);
  // Every file, those of the sign-table folder included.
  const auto files = [](const std::string& folder) {
    std::set<std::filesystem::path> relative;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) relative.insert(std::filesystem::relative(entry.path(), folder));
    }
    return relative;
  };
  const std::set<std::filesystem::path> first = files(s_result->maps_folder);
  // The sets of file names are compared first. The loop below walks only the first build's files
  // and would not notice an extra file in the second.
  EXPECT_EQ(files(result.maps_folder), first);
  EXPECT_TRUE(first.count(std::filesystem::path("adas") / "Cookie2Sign.txt"));
  for (const std::filesystem::path& file : first) {
    // Compared with == inside EXPECT_TRUE, so that a mismatch prints the file name instead of the
    // contents of two binary files.
    EXPECT_TRUE(ReadFileBytes(std::filesystem::path(s_result->maps_folder) / file) ==
                ReadFileBytes(std::filesystem::path(result.maps_folder) / file))
        << file;
  }
  TownParameters other_seed = SmallTown();
  other_seed.seed = 8;
  const BaseMapResult different = Build(other_seed, s_folder->Path() + "/other");
  EXPECT_NE(ReadFileBytes(s_result->level_paths[0] + ".nam"), ReadFileBytes(different.level_paths[0] + ".nam"));
}

// The model object behind every object of level 0, by the object's id in the compiled map.
std::map<uint32_t, const MemorySource::Object*> ObjectsById(MapRetrievalEngine& engine, const TownModel& model) {
  std::map<Seen, const MemorySource::Object*> by_seen;
  // Objects are recognised by their whole Seen value, as the model does not know the numbers given
  // by the compiler. emplace keeps the first entry, so two model objects that look the same would
  // both lead to the first one, and the later value checks need them to be distinct.
  for (const TownObject* object : model.LevelObjects(0)) by_seen.emplace(Expected(object->object), &object->object);
  std::map<uint32_t, const MemorySource::Object*> by_id;
  for (IndexCursor walk = engine.Index().OpenWalk(); walk.IsValid(); walk.Next()) {
    ObjectInfo info;
    EXPECT_TRUE(ReadObject(engine, walk.CurrentId(), info)) << walk.CurrentId();
    const auto found = by_seen.find(Actual(info));
    EXPECT_NE(found, by_seen.end()) << "object " << walk.CurrentId() << " is not in the model";
    // Unknown objects are left out, so no null pointer enters the map, and the caller's comparison
    // of sizes fails as well.
    if (found != by_seen.end()) by_id[walk.CurrentId()] = found->second;
  }
  return by_id;
}

// The record of `key` in a table keyed by a u32 in its first field; null when there is none.
const uint8_t* RecordOf(const FsrFile& table, uint32_t key, FsrCursor& cursor) {
  // The key is handed over as its raw bytes in memory. The record's own key is compared
  // afterwards, so a cursor that stands on some other record counts as not found. The returned
  // pointer belongs to the caller's cursor and should be used up before that cursor is passed in
  // again.
  cursor = table.Find({reinterpret_cast<const uint8_t*>(&key), sizeof key}, false);
  if (!cursor.IsValid() || LoadU32(cursor.Record()) != key) return nullptr;
  return cursor.Record();
}

TEST_F(BaseMapTest, LookupTablesAndHouseNumbersHoldTheModelValues) {
  MapRetrievalEngine engine(FilePool::Create(4096));
  ASSERT_TRUE(engine.Open(s_result->level_list, true));
  const std::map<uint32_t, const MemorySource::Object*> by_id = ObjectsById(engine, *s_model);
  ASSERT_EQ(by_id.size(), s_model->LevelObjects(0).size());

  const std::string folder = s_result->maps_folder + "/";
  FsrFile areas, postal_codes, countries, entry_points;
  ASSERT_TRUE(areas.Open((folder + "C2Area.fsr").c_str()));
  ASSERT_TRUE(postal_codes.Open((folder + "C2PLZ.fsr").c_str()));
  ASSERT_TRUE(countries.Open((folder + "C2Country_Code.fsr").c_str()));
  ASSERT_TRUE(entry_points.Open((folder + "EntryPoints.fsr").c_str()));
  size_t towns = 0;
  for (const auto& [id, object] : by_id) {
    SCOPED_TRACE("object " + std::to_string(id) + ": " + ExpectedName(*object));
    FsrCursor cursor;
    // In all four tables the object number fills bytes 0 to 3 and the value starts at byte 4: a
    // 32-bit area number, 16 bytes of postal code, a 16-bit country code, or two floats. One
    // cursor serves all the lookups, so each record is checked before the next call.
    const uint8_t* area = RecordOf(areas, id, cursor);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(static_cast<int32_t>(LoadU32(area + 4)), object->area_id);
    const uint8_t* postal = RecordOf(postal_codes, id, cursor);
    ASSERT_NE(postal, nullptr);
    EXPECT_EQ(PostalCode::From(std::string(reinterpret_cast<const char*>(postal + 4), 16)).Text(),
              object->postal_code);
    const uint8_t* country = RecordOf(countries, id, cursor);
    ASSERT_NE(country, nullptr);
    EXPECT_EQ(LoadU16(country + 4), object->country);
    const uint8_t* entry = RecordOf(entry_points, id, cursor);
    // Checks both directions: an object with an entry point must have a record, and one without
    // must have none.
    EXPECT_EQ(entry != nullptr, object->entry_point.has_value());
    if (entry && object->entry_point) {
      float x = 0, y = 0;
      // memcpy is used because a record inside the table need not be aligned for a float.
      std::memcpy(&x, entry + 4, 4);
      std::memcpy(&y, entry + 8, 4);
      EXPECT_EQ(x, object->entry_point->first);
      EXPECT_EQ(y, object->entry_point->second);
      ++towns;
    }
  }
  EXPECT_EQ(towns, s_model->Places().size());

  // House numbers: one record per entry in walk order, real in the one-byte file up to 255, else in the other.
  const std::string hn1 = ReadFileBytes(folder + "Hn1Byte.dcr");
  const std::string hn2 = ReadFileBytes(folder + "Hn2Byte.dcr");
  // Both files hold a record for every object: one byte of codes plus four numbers, which makes 1
  // + 4 * 1 = 5 and 1 + 4 * 2 = 9 bytes. The fixed size lets an entry be found by its position
  // alone.
  ASSERT_EQ(hn1.size(), by_id.size() * 5);
  ASSERT_EQ(hn2.size(), by_id.size() * 9);
  size_t n = 0, wide = 0;
  for (IndexCursor walk = engine.Index().OpenWalk(); walk.IsValid(); walk.Next(), ++n) {
    const MemorySource::Object& object = *by_id.at(walk.CurrentId());
    // All-zero records are the starting point. An object without house numbers keeps zeros in both
    // files, and one with numbers keeps them in the file it does not use.
    std::string one(5, '\0'), two(9, '\0');
    if (object.house_numbers) {
      const SourceHouseNumbers& h = *object.house_numbers;
      // The first and last number of each side are stored, so neither side may be empty here.
      const uint32_t values[4] = {h.side1.front(), h.side1.back(), h.side2.front(), h.side2.back()};
      const uint32_t highest = *std::max_element(std::begin(values), std::end(values));
      // Side 2 goes in the upper four bits and side 1 in the lower four: codes 2 and 1 give 0x21.
      // Each code must therefore stay below 16.
      const char codes = static_cast<char>((h.side2_code << 4) | h.side1_code);
      // The highest of the four numbers decides for the whole record. With 1, 99, 2 and 256 all
      // four move to the two-byte file, even though three of them would fit in a byte.
      if (highest <= 255) {
        one = std::string{codes, char(values[0]), char(values[1]), char(values[2]), char(values[3])};
      } else {
        two[0] = codes;
        for (int i = 0; i < 4; ++i) {
          // Low byte first: 300 is stored as 44 and then 1, since 1 * 256 + 44 = 300. The four
          // numbers start at bytes 1, 3, 5 and 7.
          two[1 + 2 * i] = static_cast<char>(values[i]);
          two[2 + 2 * i] = static_cast<char>(values[i] >> 8);
        }
        ++wide;
      }
    }
    EXPECT_EQ(hn1.substr(5 * n, 5), one) << "entry " << n;
    EXPECT_EQ(hn2.substr(9 * n, 9), two) << "entry " << n;
  }
  EXPECT_GT(wide, 0u);

  // Countries.fsr: each country's own name (100 + its home language) and its names in both languages.
  FsrFile country_names;
  ASSERT_TRUE(country_names.Open((folder + "Countries.fsr").c_str()));
  std::set<std::tuple<uint16_t, uint16_t, std::string>> records;
  // Read by position rather than by key, because a country has several records under the same
  // code. Collecting them in a set makes their order irrelevant.
  for (uint32_t i = 0; i < country_names.RecordCount(); ++i) {
    const FsrCursor cursor = country_names.At(static_cast<int32_t>(i));
    ASSERT_TRUE(cursor.IsValid());
    // The name is read up to its zero byte, so the padding behind it does not take part in the
    // comparison.
    records.emplace(LoadU16(cursor.Record()), LoadU16(cursor.Record() + 2),
                    std::string(reinterpret_cast<const char*>(cursor.Record() + 4)));
  }
  for (const MemorySource::Country& country : s_model->Countries()) {
    EXPECT_TRUE(records.count({country.code, static_cast<uint16_t>(100 + country.home_language), country.own_name}));
    for (const auto& [language, name] : country.names) {
      EXPECT_TRUE(records.count({country.code, static_cast<uint16_t>(language), name})) << name;
    }
  }
}

// Every level's day and night style sets read back with a pen for each road class, a fill for each area kind, the
// town symbol and a text style for every labelled kind; coarser levels draw thinner and serve larger scales.
TEST_F(BaseMapTest, StyleSetsStyleEveryKindOfTheModel) {
  const std::vector<LevelListEntry> levels = ReadLevelList(s_result->level_list);
  ASSERT_EQ(levels.size(), 2u);
  // The largest 16-bit value, so the first level passes the "thinner than before" check whatever
  // its width.
  uint16_t previous_width = 0xFFFF;
  for (size_t level = 0; level < levels.size(); ++level) {
    COLORREF backgrounds[2] = {};
    for (int variant = 0; variant < 2; ++variant) {
      const std::string file = variant == 0 ? levels[level].style : levels[level].alt_style;
      SCOPED_TRACE(file);
      StyleSet set;
      ASSERT_TRUE(set.Load((s_result->maps_folder + "/" + file).c_str()));
      backgrounds[variant] = set.backgroundColor;
      for (const uint16_t road : {kHighwayCode, kMainRoadCode, kMajorRoadCode, kStreetCode, kResidentialCode}) {
        // The position is checked with ASSERT before Find is used, so the comparisons below never
        // look at a style that does not belong to this road.
        ASSERT_NE(set.lineStyles->PositionOf(road), -1) << road;
        const LineStyle& pen = set.lineStyles->Find(road);
        EXPECT_GT(pen.width, pen.overlayWidth);
        EXPECT_EQ(pen.maxScale, 0.0f);  // the level's own scale range holds
        EXPECT_GT(pen.labelScale, 0.0f);
        // A label limit above the level's own scale would have no effect, as the level is not
        // shown there.
        EXPECT_LE(pen.labelScale, static_cast<float>(levels[level].scale));
        EXPECT_NE(set.textStyles->PositionOf(road), -1) << road;
      }
      // More important roads are drawn wider and later.
      EXPECT_GT(set.lineStyles->Find(kMainRoadCode).width, set.lineStyles->Find(kStreetCode).width);
      EXPECT_GT(set.lineStyles->Find(kMainRoadCode).order, set.lineStyles->Find(kStreetCode).order);
      for (const uint16_t area : {kCountryAreaCode, kDistrictAreaCode, kWaterCode, kForestCode}) {
        EXPECT_NE(set.areaStyles->PositionOf(area), -1) << area;
      }
      // A higher order is drawn later, so water must come after the district fill or it would be
      // covered by it.
      EXPECT_GT(set.areaStyles->Find(kWaterCode).order, set.areaStyles->Find(kDistrictAreaCode).order);
      ASSERT_NE(set.pointStyles->PositionOf(kTownCode), -1);
      EXPECT_FALSE(set.pointStyles->Find(kTownCode).image.empty());
      EXPECT_NE(set.textStyles->PositionOf(kTownCode), -1);
      // Widths are compared between levels for the day style only. Taking the night style as well
      // would compare the two variants of one level, where a strictly smaller width is not
      // expected.
      if (variant == 0) {
        EXPECT_LT(set.lineStyles->Find(kMainRoadCode).width, previous_width);
        previous_width = set.lineStyles->Find(kMainRoadCode).width;
      }
    }
    EXPECT_NE(backgrounds[0], backgrounds[1]);
    if (level > 0) {
      EXPECT_GT(levels[level].scale, levels[level - 1].scale);
    }
  }
}

TEST(BaseMapBuild, FailsWithAMessageWhenTheFolderCannotBeMade) {
  platform::testing::TempFolder folder("basemap_fail");
  ASSERT_FALSE(folder.Path().empty());
  const std::string file = folder.Path() + "/plain";
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the build starts.
  std::ofstream(file) << "not a folder";
  BaseMapResult result;
  std::string error;
  EXPECT_FALSE(BuildBaseMap(TownModel(SmallTown()), file, result, &error));
  // The message must name the path that caused the failure, and the plain file in the way must
  // keep its contents.
  EXPECT_NE(error.find(file), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(file), "not a folder");
}

// Every file under `folder` (relative path -> bytes), folders included as empty entries.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    // Folders get an entry too, so an empty folder left behind changes the map and is noticed.
    contents[name] = entry.is_directory() ? std::string() : ReadFileBytes(entry.path());
  }
  return contents;
}

// A rebuild into a folder holding a map fails at step N (the commit's test seam: creating the staging folder, each
// stage of the build and of the network's import, each move of the commit) for every N: the old map is byte for byte as it was and opens, and
// nothing else is left beside it. Without a fault the rebuild replaces it.
TEST(BaseMapBuild, ARebuildFailingAtAnyStepLeavesTheOldMapAsItWas) {
  platform::testing::TempFolder folder("basemap_rebuild");
  ASSERT_FALSE(folder.Path().empty());
  const BaseMapResult first = Build(SmallTown(), folder.Path());
  const std::map<std::string, std::string> before = FolderContents(folder.Path());
  ASSERT_TRUE(before.count("maps/basemap.lvl"));
  TownParameters other = SmallTown();
  // Moving the town by 0.01 degree changes the coordinates, so the new map cannot be mistaken for
  // the old one when the contents are compared.
  other.origin_x += 0.01;
  int steps = 0;
  // This hook lets every step pass and only remembers the number of the latest one, which after a
  // full build is the step count. It refers to the local variable, so it must be replaced or
  // removed before the test ends.
  MapFolderCommit::SetStepHookForTesting([&steps](int step) {
    steps = step;
    return true;
  });
  {
    // The steps are counted in a scratch folder, so the old map stays as it was when `before` was
    // taken.
    platform::testing::TempFolder scratch("basemap_steps");
    Build(other, scratch.Path());
  }
  ASSERT_GE(steps, 5) << "begin, a stage of the build, the level list, two moves";
  for (int fail_at = 1; fail_at <= steps; ++fail_at) {
    SCOPED_TRACE("failing at step " + std::to_string(fail_at));
    // Returning false makes the commit fail at that step. With fail_at = 3, steps 1 and 2 go
    // through and the build stops at 3.
    MapFolderCommit::SetStepHookForTesting([fail_at](int step) { return step != fail_at; });
    platform::ScopedFakeClock clock(0, 134000000000000000ull);
    clock->SetAutoAdvance(true);
    BaseMapResult result;
    std::string error;
    // Calls BuildBaseMap directly, because the Build helper records a test failure whenever a
    // build does not succeed.
    EXPECT_FALSE(BuildBaseMap(TownModel(other), folder.Path(), result, &error));
    // A step inside the network's import fails the import, which reports its own messages.
    EXPECT_TRUE(error.find("step " + std::to_string(fail_at)) != std::string::npos ||
                error.find("road network import failed") != std::string::npos)
        << error;
    EXPECT_TRUE(FolderContents(folder.Path()) == before) << "the old map changed or something was left beside it";
    MapRetrievalEngine engine(FilePool::Create(1024));
    EXPECT_TRUE(engine.Open(first.level_list, true));
  }
  // The hook outlives the loop and would still refuse the last step tried, so the rebuild that is
  // meant to succeed needs it removed first.
  MapFolderCommit::SetStepHookForTesting(nullptr);
  Build(other, folder.Path());
  const std::map<std::string, std::string> after = FolderContents(folder.Path());
  EXPECT_TRUE(after != before);
  std::set<std::string> top;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    top.insert(entry.path().filename().string());
  }
  // Only the maps folder may remain at the top, which shows that a successful commit clears away
  // its staging folder and the replaced map.
  EXPECT_EQ(top, std::set<std::string>{"maps"});
}

// A map rebuilt without guidance data keeps no signpost, driver-assistance or sign table of the earlier build.
TEST(BaseMapBuild, ARebuildWithoutGuidanceLeavesNoGuidanceTables) {
  platform::testing::TempFolder folder("basemap_guidance");
  ASSERT_FALSE(folder.Path().empty());
  TownParameters parameters = Town(6, 6, 0.002, 8.4, 49.0, 1, 3);
  parameters.guidance = true;
  const BaseMapResult with = Build(parameters, folder.Path());
  const std::string maps = with.maps_folder + "/";
  for (const char* file : {"SignpostInfo.fsx", "ADAS.fsx", "adas/Cookie2Sign.txt", "adas/Sign2Enum.txt",
                           "adas/Enum2Info.txt"}) {
    EXPECT_TRUE(std::filesystem::exists(maps + file)) << file;
  }
  parameters.guidance = false;
  // Built into the same folder as before, so the paths in `with` now lead to the new map.
  Build(parameters, folder.Path());
  for (const char* file : {"SignpostInfo.fsx", "ADAS.fsx", "adas"}) {
    EXPECT_FALSE(std::filesystem::exists(maps + file)) << file;
  }
  MapRetrievalEngine engine(FilePool::Create(1024));
  ASSERT_TRUE(engine.Open(with.level_list, true));
  // The files are gone, and the engine must also report the tables as absent while still opening
  // the map without them.
  EXPECT_FALSE(engine.IndexFiles().SignpostInfo().IsOpen());
  EXPECT_FALSE(engine.IndexFiles().HasSignTables());
}

// A town of a few thousand objects over three levels, with more junctions than names and districts than town
// names would number, read back through the engine.
TEST(BaseMapBuild, MediumTownReadsBackOnEveryLevel) {
  platform::testing::TempFolder folder("basemap_medium");
  ASSERT_FALSE(folder.Path().empty());
  const TownParameters parameters = Town(100, 90, 0.0015, 13.2, 52.4, 3,
                                            platform::testing::TestSeed("medium town"));
  const TownModel model(parameters);
  const BaseMapResult result = Build(parameters, folder.Path());
  ASSERT_EQ(result.level_paths.size(), 3u);
  MapRetrievalEngine level_zero(FilePool::Create(16384));
  // Stays open for the whole loop, as the objects of levels 1 and 2 are looked up in it by their
  // level-0 numbers.
  ASSERT_TRUE(level_zero.Open(result.level_paths[0] + ".rid", true));
  for (uint32_t level = 0; level < 3; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    MapRetrievalEngine engine(FilePool::Create(16384));
    ASSERT_TRUE(engine.Open(result.level_paths[level] + ".rid", true));
    // Adding the level to the seed gives each level its own set of rectangles, and the run can
    // still be repeated from the one seed.
    for (const IntRect& rect : RandomRects(model, parameters.seed + level, 40)) {
      EXPECT_EQ(EngineObjectsIn(engine, rect, level), ModelObjectsIn(model, level, rect));
    }
    EXPECT_EQ(EngineObjectsIn(engine, model.Bounds(), level).size(), model.LevelObjects(level).size());
    if (level > 0) ExpectLinksToLevelZero(engine, level_zero, level);
  }
}

// Runs a command line through the shell with its output in a file; the exit status of the command.
int RunCommand(const std::string& command, const std::string& output_file, std::string& output) {
  // Standard error is sent to the same file, so messages can be searched along with normal output.
  // The value std::system returns is encoded differently from platform to platform; only zero
  // against non-zero is meaningful, and the callers test nothing else.
  const int status = std::system((command + " > \"" + output_file + "\" 2>&1").c_str());
  output = ReadFileBytes(output_file);
  return status;
}

TEST_F(BaseMapTest, CommandsBuildAndDescribeAMap) {
  const std::string out = s_folder->Path() + "/cli";
  const std::string log = s_folder->Path() + "/cli.log";
  std::string output;
  EXPECT_NE(RunCommand(std::string(MKBASEMAP_COMMAND) + " --grid 12x12 --spacing 0.002", log, output), 0);
  // A missing option must be named in the message, not just lead to a failing status.
  EXPECT_NE(output.find("--origin"), std::string::npos) << output;
  ASSERT_EQ(RunCommand(std::string(MKBASEMAP_COMMAND) +
                           " --grid 12x12 --spacing 0.002 --origin 8.4,49 --levels 2 --seed 7 --out \"" + out + "\"",
                       log, output),
            0)
      << output;
  // The command runs under the real clock, so tables that carry their creation time would differ
  // from the suite's map. The index file is the one compared byte by byte.
  EXPECT_EQ(ReadFileBytes(out + "/maps/level0.rid"), ReadFileBytes(s_result->level_paths[0] + ".rid"));

  // The whole town: mapinfo counts what the model holds and names the main street.
  const IntRect& b = s_model->Bounds();
  std::ostringstream rect;
  // The default of six significant digits would turn 49.02213 into 49.0221 and could cut objects
  // off at the edge. Ten digits keep all five decimals.
  rect.precision(10);
  rect << b.x1 * 0.00001 << "," << b.y1 * 0.00001 << "," << b.x2 * 0.00001 << "," << b.y2 * 0.00001;
  ASSERT_EQ(RunCommand(std::string(MAPINFO_COMMAND) + " \"" + out + "/maps/basemap.lvl\" --rect " + rect.str(), log,
                       output),
            0)
      << output;
  EXPECT_NE(output.find("levels: 2"), std::string::npos) << output;
  EXPECT_NE(output.find("areas and cities: area tree and city name index files"), std::string::npos) << output;
  EXPECT_NE(output.find("house numbers: yes, signposts: yes, driver assistance: yes, sign tables: yes"),
            std::string::npos)
      << output;
  // Both style sets of each level, with the main road's pen among the line styles.
  EXPECT_NE(output.find("level1_night.sty: background"), std::string::npos) << output;
  EXPECT_NE(output.find(" " + std::to_string(kMainRoadCode) + " (labels to 20)"), std::string::npos) << output;
  // The rectangle is the town's full bounds, so the count must equal the whole of level 0.
  EXPECT_NE(output.find("objects in the rectangle: " + std::to_string(s_model->LevelObjects(0).size())),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("Hauptstraße"), std::string::npos) << output;
  EXPECT_NE(RunCommand(std::string(MAPINFO_COMMAND) + " \"" + out + "/nothing.lvl\"", log, output), 0);
}

}  // namespace
}  // namespace basemap
