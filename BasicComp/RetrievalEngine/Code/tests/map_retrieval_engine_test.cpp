// Tests of the per-map engine: answers of a closed engine, level lists, opening a map written here with the
// project's own writers (directly, through a level list, out of an archive), objects by id and by key, archives
// shared by two engines, and the opened/closed signals.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/engine_compile_source.h"
#include "BasicComp/RetrievalEngine/Code/level_list.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/name_record.h"
#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "BasicComp/RetrievalEngine/Code/tests/engine_signal_counter.h"
#include "archive/tests/archive_fixture.h"
#include "desktop/compiler/batch_rect_index.h"
#include "foundation/link.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"

namespace {

using platform::testing::ReadFileByteVector;
using platform::testing::WriteFileBytes;

using vxa_test::ScratchFolder;

// The block size of the map's object and name files. Append keeps a record inside one block, and
// Write pads both files to whole blocks.
constexpr uint32_t kBlock = 8192;

// Stored coordinates are hundred-thousandths of a degree, so 1300000 is 13.0. The product is made
// in double and rounded to float once; the tests compare floats for equality, so rounding
// differently here could break them.
float Degrees(int32_t stored) { return static_cast<float>(stored * 0.00001); }

// The expected answers for one object. The object at position i is written with object word i + 1,
// which is how the engine's objects are matched with the model again.
struct ModelObject {
  char letter = 't';
  std::vector<IntPoint> points;
  std::vector<NameEntry> names;
  uint16_t code = 0;
  uint8_t layer = 0;
  std::string expected_name;

  IntRect Box() const {
    IntRect box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const IntPoint& p : points) {
      box.x1 = std::min(box.x1, p.x);
      box.y1 = std::min(box.y1, p.y);
      box.x2 = std::max(box.x2, p.x);
      box.y2 = std::max(box.y2, p.y);
    }
    return box;
  }
};

// Appends `record` to a file of 8192-byte blocks without letting it cross a block; returns its reference.
uint32_t Append(std::vector<uint8_t>& file, const std::vector<uint8_t>& record) {
  // With 8190 bytes in the file, a record of 12 would cross the boundary, so two zeros are added
  // and the record starts at 8192. A record that ends exactly on the boundary stays where it is.
  // This holds only for records up to one block long.
  const size_t used = file.size() % kBlock;
  if (used != 0 && used + record.size() > kBlock) file.resize(file.size() + kBlock - used, 0);
  const uint32_t reference = static_cast<uint32_t>(file.size());
  file.insert(file.end(), record.begin(), record.end());
  return reference;
}

// A small town of points, segments, polylines and areas with names, written as one map level.
class TestMap {
 public:
  // Kind, code, layer and naming repeat after 4, 7, 3 and 5 objects, so the attributes mix instead
  // of occurring in fixed combinations. Positions form a grid of 13 columns 700 units apart, with
  // rows 500 apart: object 15 falls in column 2 of row 1, at (1301400, 5200500).
  explicit TestMap(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      ModelObject object;
      const int32_t x = 1300000 + static_cast<int32_t>(i % 13) * 700;
      const int32_t y = 5200000 + static_cast<int32_t>(i / 13) * 500;
      switch (i % 4) {
        case 0:
          object.letter = 't';
          object.points = {{x, y}};
          break;
        case 1:
          // Drawn from high y to low y, so the order of the ends is not the plain
          // minimum-to-maximum one and the letter matters.
          object.points = {{x, y + 300}, {x + 400, y}};
          object.letter = SegmentLetter(object.points[0], object.points[1]);
          break;
        case 2:
          object.letter = 'p';
          object.points = {{x, y}, {x + 120, y + 40}, {x + 200, y - 90}, {x + 650, y + 10}};
          break;
        default:
          object.letter = 'y';
          object.points = {{x, y}, {x + 300, y}, {x + 300, y + 200}, {x, y + 200}, {x, y}};
          break;
      }
      object.code = static_cast<uint16_t>(100 + i % 7);
      object.layer = static_cast<uint8_t>(i % 3);
      // The names cover what Name() has to do to the stored text: here take the first of two
      // entries and drop its leading slash, below capitalise the words. Objects whose number is
      // divisible by 5 have no name and expect an empty one.
      if (i % 5 == 1) {
        object.names = {{"/Ring Weg " + std::to_string(i), 1}, {"B" + std::to_string(i), 2}};
        object.expected_name = "Ring Weg " + std::to_string(i);
      } else if (i % 5 != 0) {
        object.names = {{"linden allee " + std::to_string(i), 1}};
        object.expected_name = "Linden Allee " + std::to_string(i);
      }
      m_objects.push_back(object);
    }
  }

  const std::vector<ModelObject>& Objects() const { return m_objects; }

  IntRect Bounds() const {
    IntRect all = m_objects[0].Box();
    for (const ModelObject& o : m_objects) {
      const IntRect b = o.Box();
      all = IntRect{std::min(all.x1, b.x1), std::min(all.y1, b.y1), std::max(all.x2, b.x2), std::max(all.y2, b.y2)};
    }
    return all;
  }

  // Writes base.dat, base.nam and base.rid.
  void Write(const std::string& base) const {
    std::vector<uint8_t> dat;
    std::vector<uint8_t> nam;
    BatchRectIndex index;
    const IntRect all = Bounds();
    index.Init(base, Degrees(all.x1), Degrees(all.y1), Degrees(all.x2), Degrees(all.y2), 1);
    for (size_t i = 0; i < m_objects.size(); ++i) {
      const ModelObject& object = m_objects[i];
      const std::vector<uint8_t> record = EncodeObjectRecord(object.letter, object.points);
      ASSERT_FALSE(record.empty()) << i;
      rid::OldInfo info;
      info.object_ref = Append(dat, record);
      info.code = object.code;
      info.type_byte = object.layer;
      info.type_letter = static_cast<uint8_t>(object.letter);
      info.name_ref = NameFile::kNoName;
      if (!object.names.empty()) {
        const std::string name = EncodeNameRecord(object.names);
        ASSERT_FALSE(name.empty()) << i;
        info.name_ref = Append(nam, std::vector<uint8_t>(name.begin(), name.end()));
      }
      // Counting from 1 leaves 0 out as an object word; CheckAllObjects subtracts the 1 again.
      ASSERT_TRUE(index.AddObject(object.Box(), info, static_cast<uint32_t>(i + 1)));
    }
    // Rounds up to whole blocks: 20000 bytes become 24576, and a size already on a boundary, 0
    // included, stays.
    dat.resize((dat.size() + kBlock - 1) / kBlock * kBlock, 0);
    nam.resize((nam.size() + kBlock - 1) / kBlock * kBlock, 0);
    WriteFileBytes(base + ".dat", dat);
    WriteFileBytes(base + ".nam", nam);
    ASSERT_TRUE(index.BuildLevels());
  }

 private:
  std::vector<ModelObject> m_objects;
};

// Every object of the engine, found by walking all ids of its index, checked against the model; returns the
// number found.
size_t CheckAllObjects(MapRetrievalEngine& engine, const TestMap& map) {
  // An id is the page number times 128 plus the place in the page. The walk starts at 128 because
  // page 0 holds no objects, and ids that name none are passed over. The returned count, together
  // with the checks that words are in range and not repeated, shows that each object is found
  // exactly once.
  std::map<uint32_t, uint32_t> found;  // object word -> id
  const uint32_t pages = engine.Index().PageCount();
  for (uint32_t id = 128; id < pages * 128; ++id) {
    MapObjectHandlePtr handle = engine.GetObject(id);
    if (!handle) continue;
    const uint32_t word = handle->Object()->SourceId();
    EXPECT_TRUE(word >= 1 && word <= map.Objects().size()) << id;
    // EXPECT does not leave the loop, so a bad word is skipped here before it is used as an index.
    if (word < 1 || word > map.Objects().size()) continue;
    EXPECT_TRUE(found.emplace(word, id).second) << "object " << word << " twice";
    const ModelObject& expected = map.Objects()[word - 1];
    std::vector<IntPoint> shape;
    handle->ShapeInto(shape);
    EXPECT_EQ(shape, expected.points) << "object " << word;
    EXPECT_EQ(handle->Name(), expected.expected_name) << "object " << word;
    EXPECT_EQ(handle->TypeCode(), expected.code);
    EXPECT_EQ(handle->Layer(), expected.layer);
    // 0 is a point, 1 a segment or polyline, 2 an area.
    EXPECT_EQ(handle->Kind(), expected.letter == 't' ? 0 : expected.letter == 'y' ? 2 : 1);
    EXPECT_EQ(handle->Id(), id);
    const IntRect box = expected.Box();
    EXPECT_EQ(handle->BoundsDegrees(),
              (DegreeRect{Degrees(box.x1), Degrees(box.y1), Degrees(box.x2), Degrees(box.y2)}));
    float x = 0, y = 0;
    handle->PointDegrees(0, x, y);
    EXPECT_EQ(x, Degrees(expected.points[0].x));
    EXPECT_EQ(y, Degrees(expected.points[0].y));
    // No postal data was written with the map, so the answer equals a default-constructed code.
    EXPECT_EQ(handle->GetPostalCode(), PostalCode());
  }
  return found.size();
}

class MapEngine : public ::testing::Test {
 protected:
  MapEngine() : m_map(150) {}
  void SetUp() override { m_map.Write(m_folder / "level0"); }

  FilePoolPtr m_pool = FilePool::Create(1024);
  ScratchFolder m_folder;
  TestMap m_map;
};

// Without a map the engine still answers these calls: returned pointers are empty, lookups give -1
// or an empty string, and Close may be called though nothing is open.
TEST(MapEngineClosed, AnswersForAClosedMap) {
  FilePoolPtr pool = FilePool::Create(256);
  MapRetrievalEngine engine(pool);
  EXPECT_FALSE(engine.IsLoaded());
  EXPECT_FALSE(engine.HasMaps());
  EXPECT_FALSE(engine.IsOpen());
  EXPECT_FALSE(engine.IsDataOpen());
  EXPECT_FALSE(engine.HasCountryIndex());
  EXPECT_FALSE(engine.HasHouseNumberData());
  EXPECT_EQ(engine.GetBounds(), DegreeRect());
  EXPECT_FALSE(engine.GetObject(129));
  EXPECT_FALSE(engine.GetObjectByKey(129));
  EXPECT_FALSE(engine.GetGeoMolecule(129, 0));
  EXPECT_FALSE(engine.QueryObjects(DegreeRect{0, 0, 90, 90}, -1, -1));
  EXPECT_FALSE(engine.QueryRectDegrees(0, 0, 90, 90, ""));
  EXPECT_EQ(engine.LookupValue(5, 2), -1);
  EXPECT_EQ(engine.GetTypeName(3), "");
  EXPECT_TRUE(engine.GetFilePool() == pool);
  engine.Close();
  EXPECT_FALSE(engine.IsLoaded());
}

TEST(MapEngineClosed, QueryOptionsStartAtTheirDefaultsAndAreCopied) {
  MapRetrievalEngine engine(FilePool::Create(256));
  // A reference, not a copy: SetQueryOptions copies into this same record, so the new values show
  // up here afterwards. The 6 inserted into the caller's set after that call does not.
  const QueryOptions& options = engine.GetQueryOptions();
  EXPECT_EQ(options.type_low, -1);
  EXPECT_EQ(options.type_end, -1);
  EXPECT_TRUE(options.types.empty());
  EXPECT_EQ(options.contained_names, 1);
  EXPECT_EQ(options.distance_order, 0);
  EXPECT_EQ(options.street_marking, 1);

  QueryOptions changed;
  changed.type_low = 3;
  changed.type_end = 9;
  changed.types = {4, 5};
  changed.types_flag = 1;
  changed.street_marking = 0;
  engine.SetQueryOptions(changed);
  changed.types.insert(6);
  EXPECT_EQ(&engine.GetQueryOptions(), &options);  // the engine's own record
  EXPECT_EQ(options.types, (std::set<int32_t>{4, 5}));
  EXPECT_EQ(options.type_low, 3);
  EXPECT_EQ(options.street_marking, 0);
}

TEST(LevelList, TellsLevelListPaths) {
  // The extension is compared without regard to case, and something has to stand before it, so a
  // bare .lvl is no list. Only the end of the path counts: a folder named maps.lvl does not make
  // map.dat a list.
  const struct {
    const char* path;
    bool is_list;
  } cases[] = {
      {"maps/MAP.LVL", true}, {"x.lvl", true}, {".lvl", false}, {"lvl", false},
      {"map.Lvl", true},      {"map.dat", false}, {"map.lvlx", false}, {"maps.lvl/map.dat", false},
  };
  for (const auto& c : cases) EXPECT_EQ(level_list::IsLevelListPath(c.path), c.is_list) << c.path;
}

TEST(LevelList, ParsesFieldsAndRefusesLongNames) {
  // Fields are split at blanks and tabs, and a trailing carriage return is dropped. A missing
  // scale is 0, and a missing fourth field repeats the second.
  LevelListEntry entry;
  ASSERT_TRUE(level_list::ParseLine("level0.dat styles0.sty 250 night0.sty\r", entry));
  EXPECT_EQ(entry, (LevelListEntry{"level0.dat", "styles0.sty", 250, "night0.sty"}));
  ASSERT_TRUE(level_list::ParseLine("  level1.dat\tstyles1.sty 1000", entry));
  EXPECT_EQ(entry, (LevelListEntry{"level1.dat", "styles1.sty", 1000, "styles1.sty"}));
  ASSERT_TRUE(level_list::ParseLine("only.dat", entry));
  EXPECT_EQ(entry.scale, 0);
  // Reading stops at a scale that is no number: the fourth field is not taken.
  ASSERT_TRUE(level_list::ParseLine("m.dat s.sty many n.sty", entry));
  EXPECT_EQ(entry, (LevelListEntry{"m.dat", "s.sty", 0, "s.sty"}));

  // The limit applies to the three names separately. A name of exactly this length still passes;
  // one character more refuses the whole line.
  const std::string longest(level_list::kMaxNameLength, 'a');
  EXPECT_TRUE(level_list::ParseLine(longest + " s.sty 1", entry));
  EXPECT_FALSE(level_list::ParseLine(longest + "a s.sty 1", entry));
  EXPECT_FALSE(level_list::ParseLine("m.dat " + longest + "b 1", entry));
  EXPECT_FALSE(level_list::ParseLine("m.dat s.sty 1 " + longest + "c", entry));
  EXPECT_FALSE(level_list::ParseLine("   ", entry));
}

TEST_F(MapEngine, ReadsLevelsUpToTheFirstIsoLine) {
  const std::string list = m_folder / "town.lvl";
  // Reading ends at the .iso line, so level2.dat is not returned although its line follows in the
  // list.
  vxa_test::PutFile(list, "level0.dat s0.sty 100\nlevel1.dat s1.sty 400 n1.sty\nworld.iso x 1\nlevel2.dat s 9\n");
  std::vector<LevelListEntry> levels;
  ASSERT_TRUE(level_list::ReadLevels(list, levels));
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[1], (LevelListEntry{"level1.dat", "s1.sty", 400, "n1.sty"}));
}

TEST_F(MapEngine, OpensAMapAndReturnsEveryObjectById) {
  MapRetrievalEngine engine(m_pool);
  ASSERT_TRUE(engine.Open(m_folder / "level0.dat"));
  EXPECT_TRUE(engine.IsLoaded());
  EXPECT_TRUE(engine.HasMaps());
  EXPECT_TRUE(engine.IsDataOpen());
  EXPECT_FALSE(engine.IsOpen());  // no index files were written
  EXPECT_EQ(engine.BasePath(), m_folder / "level0");
  const IntRect all = m_map.Bounds();
  EXPECT_EQ(engine.GetBounds(), (DegreeRect{Degrees(all.x1), Degrees(all.y1), Degrees(all.x2), Degrees(all.y2)}));
  EXPECT_EQ(CheckAllObjects(engine, m_map), m_map.Objects().size());

  EXPECT_FALSE(engine.GetObject(0));
  EXPECT_FALSE(engine.GetObject(0xFFFFFFFF));
  EXPECT_FALSE(engine.GetObject(engine.Index().PageCount() * 128));  // past the last page
  EXPECT_FALSE(engine.GetObjectByKey(129));                          // keys need the index files

  engine.Close();
  EXPECT_FALSE(engine.IsLoaded());
  EXPECT_FALSE(engine.IsDataOpen());
  EXPECT_EQ(engine.GetBounds(), DegreeRect());
  EXPECT_FALSE(engine.GetObject(129));
}

TEST_F(MapEngine, RectangleQueryFindsTheModelsObjects) {
  MapRetrievalEngine engine(m_pool);
  ASSERT_TRUE(engine.Open(m_folder / "level0.dat"));
  const IntRect all = m_map.Bounds();
  // The whole map, a part of it, a rectangle shrunk to the point of object 1, and one far from the
  // town. The third needs the closed test used below, since a half-open rectangle of no width
  // would match nothing.
  const IntRect rects[] = {all, {1301000, 5200400, 1303000, 5202000}, {1300000, 5200000, 1300000, 5200000},
                           {0, 0, 10, 10}};
  for (const IntRect& rect : rects) {
    std::set<uint32_t> expected;
    for (size_t i = 0; i < m_map.Objects().size(); ++i) {
      if (m_map.Objects()[i].Box().IntersectsClosed(rect)) expected.insert(static_cast<uint32_t>(i + 1));
    }
    std::set<uint32_t> found;
    for (RectQuery query = engine.QueryRect(rect); query.IsValid(); query.Next(), query.Advance()) {
      found.insert(query.Object()->SourceId());
    }
    EXPECT_EQ(found, expected) << rect.x1 << "," << rect.y1 << " " << rect.x2 << "," << rect.y2;
  }
  engine.Close();
  // After Close a query is still returned, but it is invalid from the start, so the usual loop
  // runs zero times.
  EXPECT_FALSE(engine.QueryRect(all).IsValid());
}

// What a map holds, independent of where its objects lie in the index: shape, name, type and layer.
std::multiset<std::string> Contents(MapRetrievalEngine& engine) {
  // A multiset counts equal objects separately, so a lost twin would be noticed. An entry begins
  // like Linden Allee 2|102|2|1301400,5200000|1301520,5200040 and goes on with the remaining
  // points. The id stays out because a map built again may place its objects elsewhere.
  std::multiset<std::string> contents;
  const uint32_t pages = engine.Index().PageCount();
  for (uint32_t id = 128; id < pages * 128; ++id) {
    MapObjectHandlePtr handle = engine.GetObject(id);
    if (!handle) continue;
    std::string text = handle->Name() + "|" + std::to_string(handle->TypeCode()) + "|" +
                       std::to_string(handle->Layer());
    std::vector<IntPoint> shape;
    handle->ShapeInto(shape);
    for (const IntPoint& p : shape) text += "|" + std::to_string(p.x) + "," + std::to_string(p.y);
    contents.insert(text);
  }
  return contents;
}

TEST_F(MapEngine, CompileSourceHandsOutEntriesRecordsAndNames) {
  MapRetrievalEngine engine(m_pool);
  ASSERT_TRUE(engine.Open(m_folder / "level0.dat"));
  EngineCompileSource source(engine);
  DegreeRect bounds;
  ASSERT_TRUE(source.GetBounds(bounds));
  EXPECT_EQ(bounds, engine.GetBounds());
  EXPECT_FALSE(source.HasIndexData());

  size_t walked = 0;
  for (auto walk = source.QueryRect(m_map.Bounds()); walk->IsValid(); walk->Next(), ++walked) {
    const uint32_t word = walk->Entry().object_word;
    ASSERT_TRUE(word >= 1 && word <= m_map.Objects().size());
    const ModelObject& expected = m_map.Objects()[word - 1];
    EXPECT_EQ(walk->ObjectBounds(), expected.Box());
    SourceObject object;
    ASSERT_TRUE(source.GetObject(walk->CurrentId(), object));
    EXPECT_EQ(object.entry, walk->Entry());
    EXPECT_EQ(object.bounds, expected.Box());
    // Record and name come back as the encoded bytes, not as decoded points or formatted text, so
    // they can be written into another map unchanged.
    EXPECT_EQ(object.record, EncodeObjectRecord(expected.letter, expected.points));
    EXPECT_EQ(source.GetName(object.entry.name_ref, true),
              expected.names.empty() ? "" : EncodeNameRecord(expected.names));
    EXPECT_EQ(source.GetAreaId(walk->CurrentId()), -1);
    PostalCode code;
    EXPECT_FALSE(source.GetPostalCode(walk->CurrentId(), code));
  }
  EXPECT_EQ(walked, m_map.Objects().size());
  SourceObject none;
  EXPECT_FALSE(source.GetObject(0, none));
  EXPECT_EQ(source.GetName(NameFile::kNoName, true), "");
}

TEST_F(MapEngine, MapCompiledFromAnEngineHoldsTheSameObjects) {
  MapRetrievalEngine engine(m_pool);
  ASSERT_TRUE(engine.Open(m_folder / "level0.dat"));
  EngineCompileSource source(engine);
  const DegreeRect bounds = engine.GetBounds();
  BatchRectIndex index;
  index.Init(&source, m_folder / "copy", bounds.x1, bounds.y1, bounds.x2, bounds.y2, 1);
  // Only the entry and the id are passed on. Geometry and names have to be fetched through the
  // source given to Init, so source and engine must stay alive and open until FinalizeMap is done.
  for (auto walk = source.QueryRect(m_map.Bounds()); walk->IsValid(); walk->Next()) {
    ASSERT_TRUE(index.AddObject(walk->Entry(), walk->CurrentId()));
  }
  ASSERT_TRUE(index.FinalizeMap());

  MapRetrievalEngine copy(FilePool::Create(256));
  ASSERT_TRUE(copy.Open(m_folder / "copy.rid"));
  EXPECT_EQ(Contents(copy), Contents(engine));
  // Without this count two empty results would also compare equal.
  EXPECT_EQ(Contents(copy).size(), m_map.Objects().size());
}

TEST_F(MapEngine, SecondOpenReplacesTheMap) {
  TestMap other(20);
  other.Write(m_folder / "other");
  MapRetrievalEngine engine(m_pool);
  ASSERT_TRUE(engine.Open(m_folder / "level0.dat"));
  ASSERT_TRUE(engine.Open(m_folder / "other.rid"));
  EXPECT_EQ(CheckAllObjects(engine, other), other.Objects().size());
  // A failed Open does not fall back to the map that was open before.
  EXPECT_FALSE(engine.Open(m_folder / "missing.dat"));
  EXPECT_FALSE(engine.IsLoaded());
}

TEST_F(MapEngine, OpensTheFirstUsableMapOfALevelList) {
  const std::string list = m_folder / "Town.LVL";
  // Open gets past the empty line, the lone carriage return and the .iso line to the first map it
  // can use, whereas ReadLevels stops at an .iso line.
  vxa_test::PutFile(list, "\n\r\nold.iso s.sty 1\nlevel0.dat s0.sty 100\nlevel1.dat s1.sty 400\n");
  MapRetrievalEngine engine(m_pool);
  ASSERT_TRUE(engine.Open(list));
  EXPECT_EQ(engine.BasePath(), m_folder / "level0");
  EXPECT_EQ(CheckAllObjects(engine, m_map), m_map.Objects().size());
}

TEST_F(MapEngine, RefusesLevelListsItCannotUse) {
  // The cases are a map name of 68 characters, a list without lines, one with nothing but an .iso
  // line, and one whose map file does not exist.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"long.lvl", std::string(64, 'm') + ".dat s.sty 1\n"},
      {"empty.lvl", ""},
      {"only_iso.lvl", "maps.iso s 1\n"},
      {"missing_map.lvl", "nothing.dat s.sty 1\n"},
  };
  for (const auto& c : cases) {
    vxa_test::PutFile(m_folder / c.name, c.text);
    MapRetrievalEngine engine(m_pool);
    EXPECT_FALSE(engine.Open(m_folder / c.name)) << c.name;
    EXPECT_FALSE(engine.IsLoaded()) << c.name;
  }
  MapRetrievalEngine engine(m_pool);
  EXPECT_FALSE(engine.Open(m_folder / "absent.lvl"));
}

TEST_F(MapEngine, PathWithoutExtensionIsItsOwnBase) {
  // The folder name contains a dot, so a search for the extension over the whole path would
  // wrongly cut the base down to the folder's name before that dot.
  const std::string folder = m_folder / "maps.d";
  std::filesystem::create_directory(folder);
  m_map.Write(folder + "/level0");
  MapRetrievalEngine engine(m_pool);
  ASSERT_TRUE(engine.Open(folder + "/level0"));
  EXPECT_EQ(engine.BasePath(), folder + "/level0");
  EXPECT_TRUE(engine.IsLoaded());
}

TEST_F(MapEngine, ReadersOnSeveralThreadsWhileTheMapIsReopened) {
  MapRetrievalEngine engine(m_pool);
  ASSERT_TRUE(engine.Open(m_folder / "level0.dat"));
  std::atomic<bool> stop{false};
  std::atomic<int> names{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      // Thread t starts at id 128 + t and moves in steps of 7 through pages 1 to 3, going back to
      // 128 before it would reach 512.
      for (uint32_t id = 128 + t; !stop; id = id + 7 < 128 * 4 ? id + 7 : 128) {
        // GetObject may come back empty while the map is closed. A handle it did return is used
        // after the call, when Close may already be running on the main thread, so handles have to
        // stay usable across a reopening.
        MapObjectHandlePtr handle = engine.GetObject(id);
        if (handle && !handle->Name().empty()) ++names;
        engine.GetBounds();
      }
    });
  }
  for (int round = 0; round < 20; ++round) {
    engine.Close();
    ASSERT_TRUE(engine.Open(m_folder / "level0.dat"));
  }
  while (names.load() == 0) std::this_thread::yield();
  // Set only after a reader has read at least one name, so the test cannot pass with readers that
  // never saw the map open.
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(engine.Lock().ReaderCount(), 0);
  EXPECT_EQ(CheckAllObjects(engine, m_map), m_map.Objects().size());
}

TEST_F(MapEngine, EmitsOpenedAfterASuccessfulOpenAndClosedAfterEveryClose) {
  MapRetrievalEngine engine(m_pool);
  EngineSignalCounter counter;
  engine.opened.Connect(&counter, &EngineSignalCounter::OnOpened);
  engine.closed.Connect(&counter, &EngineSignalCounter::OnClosed);
  EXPECT_FALSE(engine.Open(m_folder / "missing.dat"));
  EXPECT_EQ(counter.opened, 0);
  ASSERT_TRUE(engine.Open(m_folder / "level0.dat"));
  EXPECT_EQ(counter.opened, 1);
  engine.Close();
  engine.Close();
  // Both calls count, though the second finds nothing open. The total of 2 also shows that neither
  // the failed nor the successful Open emitted closed.
  EXPECT_EQ(counter.closed, 2);
  EXPECT_EQ(engine.Lock().WriterCount(), 0);
}

// The same map packed into "maps.vxa" in a folder of its own.
class ArchivedMap : public MapEngine {
 protected:
  void SetUp() override {
    MapEngine::SetUp();
    vxa::ArchiveWriter writer;
    int root = -1;
    writer.Add(vxa_test::Folder("."), -1, &root);
    for (const std::string extension : {".dat", ".rid", ".nam"}) {
      writer.Add(vxa_test::File("level0" + extension, ReadFileByteVector(m_folder / ("level0" + extension))), root);
    }
    std::string error;
    ASSERT_TRUE(writer.Write(m_archived / "maps.vxa", &error)) << error;
    ASSERT_TRUE(ArchiveDllBinding::Load());
  }
  std::string Archive() const { return m_archived / "maps.vxa"; }

  // Set when the fixture is constructed, so it is in place before SetUp loads the archive library.
  platform::ScopedSetting m_program_folder{"program_folder", VXA_LIBRARY_DIR};
  // Apart from what a test adds, this folder holds only the archive, so a map opened from it must
  // come out of the archive.
  ScratchFolder m_archived;
};

TEST_F(ArchivedMap, OpensTheMapOutOfTheArchive) {
  ASSERT_FALSE(std::filesystem::exists(m_archived / "level0.dat"));
  MapRetrievalEngine engine(m_pool);
  ASSERT_TRUE(engine.Open(m_archived / "level0.dat"));
  EXPECT_TRUE(engine.IsDataOpen());
  EXPECT_EQ(CheckAllObjects(engine, m_map), m_map.Objects().size());
  EXPECT_TRUE(ArchiveDllBinding::Get()->IsMounted(Archive()));
  engine.Close();
  EXPECT_FALSE(ArchiveDllBinding::Get()->IsMounted(Archive()));
}

TEST_F(ArchivedMap, IndexFromTheArchiveOnlyWhenArchivesAreAllowed) {
  MapRetrievalEngine engine(m_pool);
  // With false the files must lie in the folder itself, where there is only the archive. Leaving
  // the argument out allows archives, as the test before shows.
  EXPECT_FALSE(engine.Open(m_archived / "level0.dat", false));
  EXPECT_FALSE(engine.IsLoaded());
  EXPECT_TRUE(engine.Open(m_archived / "level0.dat", true));
}

TEST_F(ArchivedMap, ClosingOneEngineKeepsTheArchivesOfAnother) {
  // Each engine on a pool of its own, so every read goes to the archive.
  MapRetrievalEngine first(FilePool::Create(256));
  MapRetrievalEngine second(FilePool::Create(256));
  ASSERT_TRUE(first.Open(m_archived / "level0.dat"));
  ASSERT_TRUE(second.Open(m_archived / "level0.dat"));
  // Users are counted by folder, not by engine or map file: two engines make 2, and the archive is
  // unmounted only when the count falls to 0.
  EXPECT_EQ(GetArchiveBinding()->Users(m_archived.Path()), 2);

  first.Close();
  EXPECT_EQ(GetArchiveBinding()->Users(m_archived.Path()), 1);
  EXPECT_TRUE(ArchiveDllBinding::Get()->IsMounted(Archive()));
  // The objects are read only after the first engine has closed, so this walk depends on the
  // archive still being mounted.
  EXPECT_EQ(CheckAllObjects(second, m_map), m_map.Objects().size());
  // A third engine still finds the map where the first one left.
  MapRetrievalEngine third(FilePool::Create(256));
  ASSERT_TRUE(third.Open(m_archived / "level0.dat"));
  third.Close();

  second.Close();
  EXPECT_FALSE(ArchiveDllBinding::Get()->IsMounted(Archive()));
  EXPECT_EQ(GetArchiveBinding()->Users(m_archived.Path()), 0);
  // Mounted again for the next user.
  ASSERT_TRUE(first.Open(m_archived / "level0.dat"));
  EXPECT_EQ(CheckAllObjects(first, m_map), m_map.Objects().size());
}

TEST_F(ArchivedMap, AnEngineReadingFromDiskKeepsTheArchivesOfItsFolderMounted) {
  // The second engine's map lies on disk beside the archive: it holds no archived file open, so only its count
  // keeps the archive mounted when the first engine closes.
  TestMap other(20);
  other.Write(m_archived / "other");
  MapRetrievalEngine first(FilePool::Create(256));
  MapRetrievalEngine second(FilePool::Create(256));
  // Opened first and from plain files, this engine counts as a user of the folder all the same.
  ASSERT_TRUE(second.Open(m_archived / "other.dat"));
  ASSERT_TRUE(first.Open(m_archived / "level0.dat"));
  first.Close();
  EXPECT_TRUE(ArchiveDllBinding::Get()->IsMounted(Archive()));
  second.Close();
  EXPECT_FALSE(ArchiveDllBinding::Get()->IsMounted(Archive()));
}

TEST_F(ArchivedMap, AFailedOpenGivesItsArchivesUpWhenClosed) {
  // Open mounts the archives even though the map turns out not to exist, and leaves them mounted
  // on failure. A caller therefore has to call Close after a failed Open too if the archive is to
  // be given up at that point.
  MapRetrievalEngine engine(m_pool);
  EXPECT_FALSE(engine.Open(m_archived / "absent.dat"));
  EXPECT_TRUE(ArchiveDllBinding::Get()->IsMounted(Archive()));
  engine.Close();
  EXPECT_FALSE(ArchiveDllBinding::Get()->IsMounted(Archive()));
}

}  // namespace
