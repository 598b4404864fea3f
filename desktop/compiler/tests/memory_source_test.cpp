// Tests of the in-memory compile source: position numbers, records and names as a compiled map stores them, and
// every walk against a plain scan of the model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/clip_region.h"
#include "BasicComp/RetrievalEngine/Code/name_record.h"
#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "desktop/compiler/memory_source.h"
#include "platform/testing/test_seed.h"

namespace {

// Builds an object with only a letter and points; everything else keeps its default, so each test
// sets just the fields it checks.
MemorySource::Object Line(std::vector<IntPoint> points, char letter = 'p') {
  MemorySource::Object object;
  object.letter = letter;
  object.points = std::move(points);
  return object;
}

// The points a compiled map's reader decodes from the record of `object`.
std::vector<IntPoint> Decode(const SourceObject& object) {
  // The letter is taken from the stored entry and not from the model, because the source may have
  // replaced it for a segment. A record whose layout cannot be read gives no points, which fails
  // the comparison in the caller.
  const char letter = static_cast<char>(object.entry.type_letter);
  object_record::Layout layout;
  if (!object_record::ReadLayout(letter, object.record.data(), object.record.size(), layout)) return {};
  if (layout.kind == object_record::Kind::kPoint) return {object_record::FirstPoint(layout.kind, object.record.data())};
  if (layout.kind == object_record::Kind::kSegment) {
    IntPoint first;
    IntPoint second;
    // A segment's ends are the corners of its bounds, and the letter tells which corner comes
    // first. Bounds of 50 to 100 and 200 to 400 thus give back {100, 200}, {50, 400} in that
    // order.
    object_record::SegmentEndPoints(letter, object.bounds, first, second);
    return {first, second};
  }
  std::vector<IntPoint> points;
  for (uint32_t i = 0; i < layout.count; ++i) points.push_back(object_record::PointAt(layout, object.record.data(), i));
  return points;
}

// Keeps the ids in walk order, so comparing with a list also checks the order. A null walk gives
// an empty list, the same as a walk that finds nothing.
std::vector<uint32_t> Collect(std::unique_ptr<SourceWalk> walk) {
  std::vector<uint32_t> ids;
  for (; walk && walk->IsValid(); walk->Next()) ids.push_back(walk->CurrentId());
  return ids;
}

TEST(MemorySourceTest, PositionNumbersFollowTheIndexPages) {
  MemorySource source;
  std::vector<uint32_t> ids;
  for (int i = 0; i < 300; ++i) ids.push_back(source.AddObject(Line({{i, i}}, 't')));
  // 127 entries per page, from page 1 on (page 0 is an index's header).
  struct Case {
    size_t index;
    uint32_t id;
  };
  // A number is page * 128 + slot, with slots 0 to 126. Object 126 is the last on page 1, 128 +
  // 126 = 254; number 255 is skipped and object 127 opens page 2 at 256. Object 254 opens page 3
  // at 384.
  for (const Case& c : {Case{0, 128}, Case{126, 254}, Case{127, 256}, Case{253, 382}, Case{254, 384}}) {
    EXPECT_EQ(ids[c.index], c.id) << c.index;
  }
  EXPECT_EQ(source.PositionNumbers(), ids);
  // Numbers no object carries.
  for (uint32_t id : {0u, 127u, 255u, 383u, 384u + 46u, 0xFFFFFFFFu}) {
    SourceObject object;
    EXPECT_FALSE(source.GetObject(id, object)) << id;
    EXPECT_EQ(source.ModelObject(id), nullptr) << id;
  }
  SourceObject object;
  ASSERT_TRUE(source.GetObject(256, object));
  // Number 256 belongs to object 127, whose point was made from its index, so an error in mapping
  // numbers to objects would show here.
  EXPECT_EQ(Decode(object), (std::vector<IntPoint>{{127, 127}}));
}

TEST(MemorySourceTest, RefusedObjectsTakeNoPositionNumber) {
  MemorySource source;
  MemorySource::Object too_long_name = Line({{0, 0}, {1, 1}});
  // A stored name begins with a one-byte length, so 255 characters is the most it can hold and 256
  // must be refused.
  too_long_name.names = {{std::string(256, 'a'), 1}};
  // Each entry breaks one rule only. 1 << 23 is 8388608, one more than the largest signed 24-bit
  // value.
  const MemorySource::Object refused[] = {
      Line({{0, 0}}, 'z'),                           // not a stored kind
      Line({{0, 0}}, 'q'),                           // no kind at all
      Line({}, 'p'),                                 // no points
      Line({{0, 0}, {1, 1}, {2, 2}}, 'l'),           // a segment has two points
      Line({{0, 0}, {1 << 23, 0}}),                  // outside the 24-bit range
      too_long_name,
  };
  for (const MemorySource::Object& object : refused) EXPECT_EQ(source.AddObject(object), MemorySource::kNoPosition);
  EXPECT_EQ(source.ObjectCount(), 0u);
  // The first accepted object still gets the first number, so the refusals have left no gap.
  EXPECT_EQ(source.AddObject(Line({{5, 5}}, 't')), 128u);
}

TEST(MemorySourceTest, RecordsDecodeToTheModelsPoints) {
  MemorySource source;
  // The list covers the 24-bit limits in both directions, segments falling to the left and to the
  // right, repeated points, small and very large deltas within one line, and an area outline.
  const std::vector<MemorySource::Object> objects = {
      Line({{-8388608, 8388607}}, 't'),
      Line({{100, 200}, {50, 400}}, 'l'),  // the letter is chosen from the points
      Line({{100, 200}, {150, 100}}, 'o'),
      Line({{0, 0}, {0, 0}, {0, 0}}),  // zero-width deltas
      Line({{1000, 1000}, {1001, 999}, {900000, -900000}, {1000, 1000}}),
      Line({{10, 10}, {20, 10}, {20, 20}, {10, 20}}, 'y'),
  };
  for (const MemorySource::Object& model : objects) {
    const uint32_t id = source.AddObject(model);
    ASSERT_NE(id, MemorySource::kNoPosition);
    SourceObject object;
    ASSERT_TRUE(source.GetObject(id, object));
    EXPECT_EQ(Decode(object), model.points) << id;
    // The record is compared with one encoded using the stored letter, since the letter in the
    // model may differ from it for a segment.
    EXPECT_EQ(object.record, EncodeObjectRecord(static_cast<char>(object.entry.type_letter), model.points));
    IntRect bounds;
    ASSERT_TRUE(source.ObjectBounds(id, bounds));
    EXPECT_EQ(object.bounds, bounds);
  }
  SourceObject segment;
  // 129 is the second object of the list, the segment passed in as 'l'. Its entry must carry the
  // letter that its end points call for.
  ASSERT_TRUE(source.GetObject(129, segment));
  EXPECT_EQ(segment.entry.type_letter, static_cast<uint8_t>(SegmentLetter({100, 200}, {50, 400})));
}

TEST(MemorySourceTest, EntriesCarryTheModelsFieldsAndDistinctReferences) {
  MemorySource source;
  MemorySource::Object a = Line({{0, 0}, {10, 10}});
  a.code = 1990;
  a.type_byte = 7;
  // The fields of a are set to values unlike one another, so a mix-up between them would be
  // noticed.
  a.object_word = 0x4001;
  MemorySource::Object b = Line({{5, 5}}, 't');
  const uint32_t id_a = source.AddObject(a);
  const uint32_t id_b = source.AddObject(b);
  SourceObject object_a;
  SourceObject object_b;
  ASSERT_TRUE(source.GetObject(id_a, object_a));
  ASSERT_TRUE(source.GetObject(id_b, object_b));
  EXPECT_EQ(object_a.entry.object_word, 0x4001u);
  EXPECT_EQ(object_a.entry.code, 1990);
  EXPECT_EQ(object_a.entry.type_byte, 7);
  EXPECT_EQ(object_a.entry.type_letter, 'p');
  EXPECT_EQ(object_a.bounds, (IntRect{0, 0, 10, 10}));
  EXPECT_NE(object_a.entry.object_ref, object_b.entry.object_ref);
  // The walk hands out the same entry.
  auto walk = source.QueryRect(IntRect{0, 0, 0, 0});
  ASSERT_TRUE(walk->IsValid());
  EXPECT_EQ(walk->CurrentId(), id_a);
  EXPECT_EQ(walk->Entry(), object_a.entry);
  EXPECT_EQ(walk->ObjectBounds(), object_a.bounds);
}

TEST(MemorySourceTest, NamesAnswerLikeTheNameFile) {
  MemorySource source;
  const std::vector<NameEntry> names = {{"/Hauptstrasse", 3}, {"Main Street", 1}};
  MemorySource::Object a = Line({{0, 0}, {1, 1}});
  a.names = names;
  MemorySource::Object b = Line({{2, 2}, {3, 3}});
  b.names = names;
  MemorySource::Object c = Line({{4, 4}, {5, 5}});
  c.names = {{"Bahnhofstrasse", 1}};
  MemorySource::Object unnamed = Line({{6, 6}, {7, 7}});
  SourceObject oa, ob, oc, on;
  ASSERT_TRUE(source.GetObject(source.AddObject(a), oa));
  ASSERT_TRUE(source.GetObject(source.AddObject(b), ob));
  ASSERT_TRUE(source.GetObject(source.AddObject(c), oc));
  ASSERT_TRUE(source.GetObject(source.AddObject(unnamed), on));

  EXPECT_EQ(oa.entry.name_ref, ob.entry.name_ref);  // equal records share one place
  EXPECT_NE(oa.entry.name_ref, oc.entry.name_ref);
  // All bits set means that the object has no name; looking up that reference gives an empty
  // string.
  EXPECT_EQ(on.entry.name_ref, 0xFFFFFFFFu);
  EXPECT_EQ(source.GetName(oa.entry.name_ref, true), EncodeNameRecord(names));
  // With false only the first name comes back, without a separator: one length byte of 13, the 13
  // characters and the language byte, 15 in all.
  EXPECT_EQ(source.GetName(oa.entry.name_ref, false), std::string("\x0D/Hauptstrasse\x03", 15));
  // The literal is split because 'B' is a hex digit and would otherwise be read as part of the
  // escape. With true even a single name ends with '|', giving 1 + 14 + 1 + 1 = 17 bytes.
  EXPECT_EQ(source.GetName(oc.entry.name_ref, true), std::string("\x0E" "Bahnhofstrasse\x01|", 17));
  EXPECT_EQ(source.GetName(0xFFFFFFFFu, true), "");
  EXPECT_EQ(source.GetName(oa.entry.name_ref + 1, true), "");  // not the start of a record
}

TEST(MemorySourceTest, LookupsAnswerTheModelAndNothingWithoutIndexData) {
  MemorySource source;
  MemorySource::Object street = Line({{0, 0}, {10, 0}});
  street.area_id = 7;
  street.postal_code = "12345678901234567890";  // only 16 bytes are kept
  street.country = 5;
  street.house_numbers = SourceHouseNumbers{1, 2, {2, 4, 48}, {1, 45}};
  street.entry_point = std::make_pair(13.5f, 52.25f);
  const uint32_t id = source.AddObject(street);
  source.AddArea({7, 3, 3, {0.0f, 0.0f, 1.0f, 1.0f}, "Mitte"});
  source.AddArea({3, -1, 2, {0.0f, 0.0f, 2.0f, 2.0f}, "Town"});
  source.AddCountry({5, 2, "Deutschland", {{1, "Germany"}, {3, "Allemagne"}}});
  source.AddPlace("10115", 0, {0.5f, 0.5f, 0.75f, 0.75f});

  // Switching index data off hides the answers but keeps the model, so the same lookups work again
  // once it is switched back on below. Without it an area answers -1, a country 0, and the other
  // lookups return false.
  for (bool index_data : {true, false}) {
    SCOPED_TRACE(index_data);
    source.SetHasIndexData(index_data);
    EXPECT_EQ(source.HasIndexData(), index_data);
    EXPECT_EQ(source.GetAreaId(id), index_data ? 7 : -1);
    EXPECT_EQ(source.GetCountry(id), index_data ? 5 : 0);
    PostalCode code;
    EXPECT_EQ(source.GetPostalCode(id, code), index_data);
    if (index_data) {
      EXPECT_EQ(code.Text(), "1234567890123456");
    }
    SourceHouseNumbers numbers;
    EXPECT_EQ(source.GetHouseNumbers(id, numbers), index_data);
    if (index_data) {
      EXPECT_EQ(numbers.side1, (std::vector<uint32_t>{2, 4, 48}));
    }
    float x = 0, y = 0;
    EXPECT_EQ(source.GetEntryPoint(id, x, y), index_data);
    if (index_data) {
      EXPECT_EQ(std::make_pair(x, y), std::make_pair(13.5f, 52.25f));
    }
    // Area 7 is on level 3 and its parent, area 3, is on level 2, so one step up finds the level
    // asked for.
    EXPECT_EQ(source.GetParentArea(7, 2), index_data ? 3 : -1);
    DegreeRect bounds;
    EXPECT_EQ(source.GetAreaBounds(3, bounds), index_data);
    EXPECT_EQ(source.GetBoundsByName("10115", 0, bounds), index_data);
    SourceCountryName name;
    // Language 0 asks for the home name.
    EXPECT_EQ(source.GetCountryName(5, 0, name), index_data);
    if (index_data) {
      EXPECT_EQ(name.name, "Deutschland");
      EXPECT_EQ(name.home_language, 2);
    }
  }
  source.SetHasIndexData(true);
  SourceCountryName name;
  EXPECT_TRUE(source.GetCountryName(5, 3, name));
  EXPECT_EQ(name.name, "Allemagne");
  // Language 2 is the home language of this country, but the home name is reached only through 0;
  // the list holds just languages 1 and 3.
  EXPECT_FALSE(source.GetCountryName(5, 2, name));  // no name in that language
  EXPECT_FALSE(source.GetCountryName(6, 0, name));
  DegreeRect bounds;
  EXPECT_FALSE(source.GetBoundsByName("10115", 1, bounds));  // the kind is part of the name
}

TEST(MemorySourceTest, ParentWalkEndsOnACycle) {
  MemorySource source;
  source.AddArea({1, 2, 4, {}, "a"});
  source.AddArea({2, 1, 3, {}, "b"});
  // Areas 1 and 2 are each other's parent and neither is on level 2. The climb has to notice that
  // it is going round and answer -1 instead of looping for ever.
  EXPECT_EQ(source.GetParentArea(1, 2), -1);
  EXPECT_EQ(source.GetParentArea(1, 3), 2);
  EXPECT_EQ(source.GetParentArea(99, 2), -1);
}

TEST(MemorySourceTest, BoundsAreTheObjectsUnlessSet) {
  MemorySource source;
  DegreeRect bounds;
  EXPECT_FALSE(source.GetBounds(bounds));
  source.AddObject(Line({{100000, 200000}, {300000, 50000}}));
  source.AddObject(Line({{-50000, 0}}, 't'));
  ASSERT_TRUE(source.GetBounds(bounds));
  // The point supplies the west edge, -50000 or -0.5 degree, and the south edge 0; the line
  // supplies 3.0 and 2.0. The line's points are not in ascending order, so the edges must come
  // from minimum and maximum.
  EXPECT_EQ(bounds, (DegreeRect{-0.5f, 0.0f, 3.0f, 2.0f}));
  // Bounds that are set replace the computed ones entirely and are not merged with them.
  source.SetBounds({1.0f, 2.0f, 3.0f, 4.0f});
  ASSERT_TRUE(source.GetBounds(bounds));
  EXPECT_EQ(bounds, (DegreeRect{1.0f, 2.0f, 3.0f, 4.0f}));
}

// Random objects, areas and postal codes; every walk equals a scan of the model.
TEST(MemorySourceTest, WalksEqualAScanOfTheModel) {
  std::mt19937 random(platform::testing::TestSeed("memory source"));
  std::uniform_int_distribution<int32_t> coordinate(-5000, 5000);
  std::uniform_int_distribution<int32_t> span(0, 400);
  std::uniform_int_distribution<int> pick(0, 9);
  MemorySource source;
  // Town 1 with districts 11 and 12, town 2 with district 21; level 2 is the town.
  source.AddArea({1, -1, 2, {}, "one"});
  source.AddArea({2, -1, 2, {}, "two"});
  source.AddArea({11, 1, 3, {}, "one-a"});
  source.AddArea({12, 1, 3, {}, "one-b"});
  source.AddArea({21, 2, 3, {}, "two-a"});
  const int32_t area_ids[] = {-1, 0, 1, 2, 11, 12, 21, 99};
  // "1011" is the beginning of "10115", so a lookup that compared only a prefix would find too
  // many objects.
  const char* codes[] = {"", "10115", "1011", "10117"};
  for (int i = 0; i < 700; ++i) {
    MemorySource::Object object;
    const int32_t x = coordinate(random);
    const int32_t y = coordinate(random);
    const int kind = pick(random);
    if (kind == 0) {
      object = Line({{x, y}}, 't');
    } else if (kind == 1) {
      // The spans may be 0, so segments without width or height occur as well.
      object = Line({{x, y}, {x + span(random), y - span(random)}}, 'l');
    } else {
      object = Line({{x, y}, {x + span(random), y}, {x + span(random), y + span(random)}}, kind == 2 ? 'y' : 'p');
    }
    // The remainder keeps the index within the 8 ids; draws of 8 and 9 wrap round to -1 and 0. Id
    // 99 is used by objects although no such area was added.
    object.area_id = area_ids[static_cast<size_t>(pick(random)) % 8];
    object.postal_code = codes[pick(random) % 4];
    ASSERT_NE(source.AddObject(object), MemorySource::kNoPosition);
  }
  const std::vector<uint32_t> ids = source.PositionNumbers();
  std::uniform_real_distribution<float> degrees(-0.05f, 0.05f);
  for (int q = 0; q < 20; ++q) {
    // 0.05 degree is 5000 map units, so the regions fall in the same range as the objects.
    ClipRegion region({{degrees(random), degrees(random)}, {degrees(random), degrees(random)}}, 0.5f);
    region.AddCircle(degrees(random), degrees(random), 1.0f);
    std::vector<uint32_t> met;
    for (uint32_t id : ids) {
      IntRect box;
      ASSERT_TRUE(source.ObjectBounds(id, box));
      if (region.Intersects(box)) met.push_back(id);
    }
    EXPECT_EQ(Collect(source.QueryRegion(region)), met);
  }
  for (int q = 0; q < 60; ++q) {
    IntRect rect{coordinate(random), coordinate(random), coordinate(random), coordinate(random)};
    const IntRect normal = rid::Normalised(rect);
    // Wanted ids run through the same list. For -1 and 0 only area objects may be found, because
    // an object without a positive area id belongs to no area.
    const int32_t wanted_area = area_ids[static_cast<size_t>(q) % 8];
    // Starting at index 1 leaves out the empty code, so objects without a postal code are not
    // searched for.
    const PostalCode wanted_code = PostalCode::From(codes[1 + q % 3]);
    std::vector<uint32_t> in_rect, in_area, in_code;
    for (uint32_t id : ids) {
      IntRect box;
      ASSERT_TRUE(source.ObjectBounds(id, box));
      // The comparisons are strict, so a box that merely touches the rectangle counts as inside.
      if (box.x2 < normal.x1 || box.x1 > normal.x2 || box.y2 < normal.y1 || box.y1 > normal.y2) continue;
      const MemorySource::Object& model = *source.ModelObject(id);
      in_rect.push_back(id);
      const bool area_object = model.letter == 'y';
      // Stands in for the parent lookup: 11 and 12 divide to 1, 21 to 2, matching the areas added
      // above. For 99 it gives 9, which is not among the wanted ids, so such objects match only 99
      // itself.
      const int32_t town = model.area_id >= 10 ? model.area_id / 10 : model.area_id;
      if (area_object || (model.area_id > 0 && (model.area_id == wanted_area || town == wanted_area))) {
        in_area.push_back(id);
      }
      if (area_object || model.postal_code == wanted_code.Text()) in_code.push_back(id);
    }
    // An inverted rectangle finds what its normal form finds.
    EXPECT_EQ(Collect(source.QueryRect(rect)), in_rect);
    EXPECT_EQ(Collect(source.QueryArea(rect, wanted_area)), in_area) << wanted_area;
    EXPECT_EQ(Collect(source.QueryPostalCode(rect, wanted_code)), in_code) << wanted_code.Text();
  }
}

TEST(MemorySourceTest, RectangleWalkIncludesTouchingBoxes) {
  MemorySource source;
  const uint32_t id = source.AddObject(Line({{10, 10}, {20, 20}}));
  EXPECT_EQ(Collect(source.QueryRect({20, 20, 30, 30})), (std::vector<uint32_t>{id}));
  EXPECT_EQ(Collect(source.QueryRect({0, 0, 10, 10})), (std::vector<uint32_t>{id}));
  // One unit beyond the box is enough to miss it: 21 is past the east edge at 20, and 9 below is
  // short of the west edge at 10.
  EXPECT_TRUE(Collect(source.QueryRect({21, 0, 30, 30})).empty());
  EXPECT_TRUE(Collect(source.QueryRect({0, 0, 9, 30})).empty());
}

}  // namespace
