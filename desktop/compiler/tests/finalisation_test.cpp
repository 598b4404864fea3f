// Tests of the level finalisation: the rewritten index entries read back through the object and name readers,
// the shared names and the name cache, the house-number files, the lookup tables, cancel and refused records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_object.h"
#include "BasicComp/RetrievalEngine/Code/name_file.h"
#include "BasicComp/RetrievalEngine/Code/name_record.h"
#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "desktop/compiler/batch_rect_index.h"
#include "desktop/compiler/memory_source.h"
#include "desktop/indexgen/lookup_writers.h"
#include "foundation/progress_consumer.h"
#include "foundation/file_pool.h"
#include "platform/kernel/atomic_file.h"
#include "foundation/fsr_reader.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::testing::ReadFileByteVector;

// A point object on the diagonal: centres rising along the diagonal of a square level give rising quadtree keys,
// so the finished index walks the objects in the order they were added.
MemorySource::Object DiagonalPoint(int32_t step, uint32_t object_word) {
  MemorySource::Object object;
  object.letter = 't';
  // Steps are 10 units apart on both axes, starting at 100, so step 3 lies at (130, 130).
  object.points = {IntPoint{100 + step * 10, 100 + step * 10}};
  // A code outside 1 to 30 means that just the first name of an object is stored.
  object.code = 40;
  object.object_word = object_word;
  return object;
}

SourceHouseNumbers Numbers(std::vector<uint32_t> side1, std::vector<uint32_t> side2) {
  SourceHouseNumbers numbers;
  // The two side codes end up together in the first byte of a house-number record, which is why
  // the expected records below start with 0x21: 2 in the high half, 1 in the low half.
  numbers.side1_code = 1;
  numbers.side2_code = 2;
  numbers.side1 = std::move(side1);
  numbers.side2 = std::move(side2);
  return numbers;
}

// One rewritten entry of the finished index, in walk order.
struct Walked {
  rid::OldInfo entry;
  uint32_t position;
};

class FinalisationTest : public ::testing::Test {
 protected:
  // Level gives the base name to which .rid, .dat and .nam are added; InFolder names the files
  // that belong to the folder and not to one level, such as the lookup tables and the house-number
  // files.
  std::string Level(const std::string& name = "level0") const { return m_folder.Path() + "/" + name; }
  std::string InFolder(const std::string& name) const { return m_folder.Path() + "/" + name; }

  // Indexes every object of the source (in the source's order) and finalises the level.
  bool Finalise(const std::string& level, uint8_t flag, IExtendedProgressConsumer* progress = nullptr) {
    // The writer lives for one call only, while m_source belongs to the fixture, so a test can
    // finalise the same objects several times, with a fault or under another name.
    BatchRectIndex writer;
    writer.Init(&m_source, level, 0.0f, 0.0f, 1.0f, 1.0f, flag);
    writer.SetProgress(progress);
    for (const uint32_t id : m_source.PositionNumbers()) {
      SourceObject object;
      EXPECT_TRUE(m_source.GetObject(id, object));
      // The id passed here is the source's own number for the object; it comes back later as
      // source_id in the lookup table, next to the position of the entry in the index.
      EXPECT_TRUE(writer.AddObject(object.entry, id));
    }
    m_cancelled = false;
    const bool ok = writer.FinalizeMap();
    // Both a cancel and a failure make FinalizeMap return false, so the flag is kept for tests
    // that must tell them apart.
    m_cancelled = writer.WasCancelled();
    return ok;
  }

  // The index entries in walk order, and the index's state word.
  std::vector<Walked> WalkIndex(const std::string& index_path, uint32_t& state) {
    RidFile index(FilePool::Create(1024));
    std::vector<Walked> walked;
    // When the index cannot be opened, the result is empty and `state` keeps the caller's value.
    // Callers that expect 0 therefore start it at 1, so that a missing index cannot pass.
    if (!index.Open(index_path, true)) return walked;
    state = index.IndexState();
    for (IndexCursor cursor = index.OpenWalk(); cursor.IsValid(); cursor.Next()) {
      walked.push_back(Walked{cursor.Info(), cursor.CurrentId()});
    }
    return walked;
  }

  // The source object whose own object word is `word` (every test object carries its own).
  uint32_t SourceIdOf(uint32_t word) const {
    // A linear search that returns the first match, so it is only meaningful in tests that give
    // every object a different word.
    for (const uint32_t id : m_source.PositionNumbers()) {
      if (m_source.ModelObject(id)->object_word == word) return id;
    }
    return MemorySource::kNoPosition;
  }

  platform::testing::TempFolder m_folder{"compiler_finalise"};
  MemorySource m_source;
  bool m_cancelled = false;
};

TEST_F(FinalisationTest, EntriesReferToTheLevelsOwnObjectsNamesAndLookups) {
  MemorySource::Object main_street;
  main_street.letter = 'p';
  main_street.points = {{1000, 1000}, {1500, 1200}, {2100, 1100}};
  main_street.code = 5;
  main_street.type_byte = 3;
  main_street.object_word = 0x4001;
  // Code 5 lies within 1 to 30, so both names go into the record.
  main_street.names = {{"Main Street", 1}, {"B 7", 2}};
  main_street.area_id = 17;
  main_street.postal_code = "10115";
  main_street.country = 49;
  main_street.entry_point = std::make_pair(0.015f, 0.0125f);
  // The copy keeps the names, code and postal code, which lets the test check that equal names
  // share one record. The object word must change, because the walk finds its source object by it.
  MemorySource::Object main_street_east = main_street;
  main_street_east.points = {{2100, 1100}, {2600, 1000}};
  main_street_east.object_word = 0x4002;
  // Only one of the four objects keeps an entry point, hence the single record expected in that
  // table at the end.
  main_street_east.entry_point.reset();
  MemorySource::Object place;
  place.letter = 't';
  place.points = {{3000, 3000}};
  place.code = 40;  // Outside 1 to 30: the name's first entry only.
  place.object_word = 0x4003;
  place.names = {{"Old Town", 7}, {"Altstadt", 8}};
  // The park has no names and no postal code: its entry must refer to kNoName, and its postal
  // record must be empty.
  MemorySource::Object park;
  park.letter = 'y';
  park.points = {{500, 500}, {900, 500}, {900, 800}, {500, 800}};
  park.code = 50;
  park.object_word = 0x4004;
  for (const MemorySource::Object& object : {main_street, main_street_east, place, park}) {
    ASSERT_NE(m_source.AddObject(object), MemorySource::kNoPosition);
  }

  RecordingProgress progress;
  ASSERT_TRUE(Finalise(Level(), 0, &progress));
  EXPECT_EQ(progress.step_text, "Finalize Map");
  // One micro step for each of the four objects.
  EXPECT_EQ(progress.micro_count, 4);

  uint32_t state = 0;
  const std::vector<Walked> walked = WalkIndex(Level() + ".rid", state);
  ASSERT_EQ(walked.size(), 4u);
  EXPECT_EQ(state, BatchRectIndex::kFinalisedState);
  const std::vector<uint8_t> objects = ReadFileByteVector(Level() + ".dat");
  ASSERT_EQ(objects.size() % BatchRectIndex::kBlockSize, 0u);
  NameFile names(FilePool::Create(1024));
  ASSERT_TRUE(names.Open(Level()));
  FsrFile s2c;
  ASSERT_TRUE(s2c.Open(InFolder(std::string(S2CRecord::kTableName) + ".fsr").c_str()));
  EXPECT_EQ(s2c.RecordCount(), 4u);
  std::map<uint32_t, uint32_t> source_to_position;
  for (uint32_t i = 0; i < s2c.RecordCount(); ++i) {
    const S2CRecord* record = reinterpret_cast<const S2CRecord*>(s2c.At(static_cast<int32_t>(i)).Record());
    // Collects the table as a map from source id to index position, compared with the walked
    // positions below.
    source_to_position[record->source_id] = record->cookie;
  }

  for (const Walked& w : walked) {
    // Entries are matched to their objects through the object word, as the other references in the
    // entry were rewritten by the finalisation.
    const uint32_t id = SourceIdOf(w.entry.object_word);
    ASSERT_NE(id, MemorySource::kNoPosition) << std::hex << w.entry.object_word;
    SCOPED_TRACE(id);
    const MemorySource::Object& model = *m_source.ModelObject(id);
    SourceObject source;
    ASSERT_TRUE(m_source.GetObject(id, source));
    EXPECT_EQ(w.entry.code, model.code);
    EXPECT_EQ(w.entry.type_byte, model.type_byte);
    EXPECT_EQ(w.entry.type_letter, static_cast<uint8_t>(model.letter));

    // The record is whole inside its block and decodes to the model's shape.
    const uint32_t in_block = w.entry.object_ref & (BatchRectIndex::kBlockSize - 1);
    ASSERT_LE(in_block + source.record.size(), BatchRectIndex::kBlockSize);
    // This must be an ASSERT: std::equal below takes no end for its second range and would read
    // past the buffer if the record did not fit.
    ASSERT_LE(w.entry.object_ref + source.record.size(), objects.size());
    EXPECT_TRUE(std::equal(source.record.begin(), source.record.end(), objects.begin() + w.entry.object_ref));
    uint8_t entry_bytes[rid::kEntrySize];
    // The object reader takes the entry in its stored form, so the decoded entry is turned back
    // into bytes. It is also told how many bytes are left in the block, which limits the record to
    // that block.
    w.entry.Write(entry_bytes);
    const MapObjectPtr object =
        CreateMapObject(entry_bytes, objects.data() + w.entry.object_ref, BatchRectIndex::kBlockSize - in_block);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Shape(), model.points);

    if (model.names.empty()) {
      EXPECT_EQ(w.entry.name_ref, NameFile::kNoName);
    } else {
      std::string record;
      ASSERT_TRUE(names.GetRecord(w.entry.name_ref, record, true));
      // The range of codes decides how much is stored: Main Street with code 5 keeps "Main Street"
      // and "B 7", while the place with code 40 keeps "Old Town" and loses "Altstadt".
      const bool whole = model.code >= 1 && model.code <= 30;
      EXPECT_EQ(record, EncodeNameRecord(whole ? model.names : std::vector<NameEntry>{model.names.front()}));
      std::string text;
      ASSERT_TRUE(names.GetName(w.entry.name_ref, text));
      EXPECT_EQ(text, model.names.front().text);
    }
    EXPECT_EQ(source_to_position[id], w.position);
  }
  // The two parts of Main Street share one name record.
  EXPECT_EQ(walked[0].entry.name_ref, walked[1].entry.name_ref);

  FsrFile postal;
  ASSERT_TRUE(postal.Open(InFolder(std::string(C2PlzRecord::kTableName) + ".fsr").c_str()));
  // Each object has a postal record, even the two without a code.
  ASSERT_EQ(postal.RecordCount(), 4u);
  for (uint32_t i = 0; i < postal.RecordCount(); ++i) {
    const C2PlzRecord* record = reinterpret_cast<const C2PlzRecord*>(postal.At(static_cast<int32_t>(i)).Record());
    // The cookie is an index position; subtracting the position of the first entry turns it into a
    // subscript of `walked`, which relies on the four positions being consecutive.
    const uint32_t word = walked[record->cookie - walked[0].position].entry.object_word;
    const std::string expected = m_source.ModelObject(SourceIdOf(word))->postal_code;
    // The field has a fixed size and may be filled to its end without a terminator, so the search
    // is bounded by the field and not left to a C string function.
    const char* end = std::find(record->postal_code, record->postal_code + sizeof(record->postal_code), '\0');
    EXPECT_EQ(std::string(record->postal_code, end), expected);
  }
  FsrFile entry_points;
  ASSERT_TRUE(entry_points.Open(InFolder(std::string(EntryPointRecord::kTableName) + ".fsr").c_str()));
  EXPECT_EQ(entry_points.RecordCount(), 1u);
}

TEST_F(FinalisationTest, HouseNumberRecordsFollowTheWalkInTheFileTheirWidthNeeds) {
  struct Case {
    const char* what;
    std::optional<SourceHouseNumbers> numbers;
    std::vector<uint8_t> narrow;  // Hn1Byte.dcr record.
    std::vector<uint8_t> wide;    // Hn2Byte.dcr record.
  };
  // An object with nothing to store in a file still gets a record of zeros there, so record n
  // belongs to walked entry n. The sizes are one byte of side codes plus four bounds, of one byte
  // each (5) or two bytes each (9).
  const std::vector<uint8_t> no_narrow(5, 0);
  const std::vector<uint8_t> no_wide(9, 0);
  // The largest number picks the file for the whole object: 312 exceeds 255, so the 2 beside it is
  // stored in two bytes as well. Values are little-endian, 312 = 0x138 giving 0x38, 1. A side with
  // a single number has it as both bounds, as 255, 255 shows.
  const std::vector<Case> cases = {
      {"2 to 48 and 1 to 45", Numbers({2, 4, 48}, {1, 3, 45}), {0x21, 2, 48, 1, 45}, no_wide},
      {"up to 312 on one side", Numbers({2, 312}, {}), no_narrow, {0x21, 2, 0, 0x38, 1, 0, 0, 0, 0}},
      {"no house numbers", std::nullopt, no_narrow, no_wide},
      {"only zeros", Numbers({0, 0}, {0}), no_narrow, no_wide},
      {"255 is still one byte", Numbers({255}, {1}), {0x21, 255, 255, 1, 1}, no_wide},
      {"65535 is still two bytes", Numbers({65535}, {}), no_narrow, {0x21, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
      {"beyond two bytes fits neither file", Numbers({1, 70000}, {}), no_narrow, no_wide},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The object word carries the case number, 0x100 + i, so each walked entry can be traced back
    // to its case whatever the walk order is.
    MemorySource::Object object = DiagonalPoint(static_cast<int32_t>(i), 0x100 + static_cast<uint32_t>(i));
    object.letter = 'p';
    object.points.push_back(IntPoint{object.points[0].x + 5, object.points[0].y + 5});
    object.code = 5;
    object.house_numbers = cases[i].numbers;
    ASSERT_NE(m_source.AddObject(object), MemorySource::kNoPosition);
  }
  ASSERT_TRUE(Finalise(Level(), 0));

  uint32_t state = 0;
  const std::vector<Walked> walked = WalkIndex(Level() + ".rid", state);
  const std::vector<uint8_t> narrow = ReadFileByteVector(InFolder(BatchRectIndex::kHouseNumbers1));
  const std::vector<uint8_t> wide = ReadFileByteVector(InFolder(BatchRectIndex::kHouseNumbers2));
  ASSERT_EQ(walked.size(), cases.size());
  // The exact sizes also show that these files are not padded to blocks: seven cases give 35 and
  // 63 bytes.
  ASSERT_EQ(narrow.size(), 5 * cases.size());
  ASSERT_EQ(wide.size(), 9 * cases.size());
  for (size_t n = 0; n < walked.size(); ++n) {
    const Case& c = cases[walked[n].entry.object_word - 0x100];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(std::vector<uint8_t>(narrow.begin() + 5 * n, narrow.begin() + 5 * n + 5), c.narrow);
    EXPECT_EQ(std::vector<uint8_t>(wide.begin() + 9 * n, wide.begin() + 9 * n + 9), c.wide);
  }
}

TEST_F(FinalisationTest, OtherLevelsGetNoHouseNumbersAndNoLookupTables) {
  MemorySource::Object object = DiagonalPoint(0, 1);
  object.names = {{"Harbour", 1}};
  // The object does have house numbers, so the missing files below follow from flag 1 and not from
  // a lack of data.
  object.house_numbers = Numbers({1, 9}, {2, 10});
  ASSERT_NE(m_source.AddObject(object), MemorySource::kNoPosition);
  ASSERT_TRUE(Finalise(Level("level1"), 1));

  uint32_t state = 0;
  EXPECT_EQ(WalkIndex(Level("level1") + ".rid", state).size(), 1u);
  EXPECT_EQ(state, BatchRectIndex::kFinalisedState);
  EXPECT_EQ(ReadFileByteVector(Level("level1") + ".dat").size(), BatchRectIndex::kBlockSize);
  EXPECT_EQ(ReadFileByteVector(Level("level1") + ".nam").size(), BatchRectIndex::kBlockSize);
  EXPECT_FALSE(std::filesystem::exists(InFolder(BatchRectIndex::kHouseNumbers1)));
  EXPECT_FALSE(std::filesystem::exists(InFolder(BatchRectIndex::kHouseNumbers2)));
  EXPECT_FALSE(std::filesystem::exists(InFolder(std::string(S2CRecord::kTableName) + ".fsr")));
}

TEST_F(FinalisationTest, ANameIsWrittenAgainOnlyAfterTheCacheWasEmptied) {
  // Walk order: "N0", "N0" (shared), then 4095 new names fill the cache to 4096 and empty it, then "N0" again.
  std::vector<std::string> texts = {"N0", "N0"};
  // "N0" and these limit - 1 texts make exactly kNameCacheLimit different names; one fewer and the
  // cache would still hold "N0" for the last object.
  for (int i = 1; i < static_cast<int>(BatchRectIndex::kNameCacheLimit); ++i) texts.push_back("N" + std::to_string(i));
  texts.push_back("N0");
  for (size_t i = 0; i < texts.size(); ++i) {
    MemorySource::Object object = DiagonalPoint(static_cast<int32_t>(i), static_cast<uint32_t>(i));
    object.names = {{texts[i], 1}};
    ASSERT_NE(m_source.AddObject(object), MemorySource::kNoPosition);
  }
  ASSERT_TRUE(Finalise(Level(), 1));

  uint32_t state = 0;
  const std::vector<Walked> walked = WalkIndex(Level() + ".rid", state);
  ASSERT_EQ(walked.size(), texts.size());
  // With more than 63 entries the index is sorted by key, so the order of adding survives only
  // because the points rise along the diagonal. The cache result depends on that order, so it is
  // checked first.
  for (size_t n = 0; n < walked.size(); ++n) ASSERT_EQ(walked[n].entry.object_word, n) << "walk order";
  EXPECT_EQ(walked[0].entry.name_ref, walked[1].entry.name_ref);
  // The same text now has a second record: sharing saves space but is not guaranteed across the
  // whole level, so equal names need not have equal references.
  EXPECT_NE(walked[0].entry.name_ref, walked.back().entry.name_ref);
  NameFile names(FilePool::Create(1024));
  ASSERT_TRUE(names.Open(Level()));
  std::string text;
  ASSERT_TRUE(names.GetName(walked.back().entry.name_ref, text));
  EXPECT_EQ(text, "N0");
}

TEST_F(FinalisationTest, CancelLeavesTheIndexUnmarkedAndPutsNoFileInPlace) {
  for (int32_t i = 0; i < 250; ++i) ASSERT_NE(m_source.AddObject(DiagonalPoint(i, 1)), MemorySource::kNoPosition);
  RecordingProgress progress;
  // The second poll answers with a cancel. It comes at object 200 of 250, so the finalisation is
  // stopped when part of its output has already been produced.
  progress.cancel_after_polls = 2;
  EXPECT_FALSE(Finalise(Level(), 0, &progress));
  EXPECT_TRUE(m_cancelled);
  EXPECT_EQ(progress.polls, 2);
  EXPECT_EQ(progress.micro_position, 200);

  uint32_t state = 1;
  // The index is built before the finalisation starts, so it stays complete after a cancel, and
  // its state of 0 tells that its entries were not finalised.
  EXPECT_EQ(WalkIndex(Level() + ".rid", state).size(), 250u);
  EXPECT_EQ(state, 0u);
  const std::vector<std::string> outputs = {Level() + ".dat", Level() + ".nam",
                                            InFolder(BatchRectIndex::kHouseNumbers1),
                                            InFolder(std::string(S2CRecord::kTableName) + ".fsr")};
  for (const std::string& name : outputs) {
    EXPECT_FALSE(std::filesystem::exists(name)) << name;
  }
}

TEST_F(FinalisationTest, ALevelNamedAfterItsIndexKeepsThatNameForTheIndexOnly) {
  ASSERT_NE(m_source.AddObject(DiagonalPoint(0, 1)), MemorySource::kNoPosition);
  // A name that already ends in .rid, in either case, is used for the index as it is. The other
  // files append to the full name: roads.rid.dat and roads.rid.nam, but no roads.rid.rid.
  for (const char* name : {"roads.rid", "rails.RID"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Finalise(Level(name), 1));
    uint32_t state = 0;
    EXPECT_EQ(WalkIndex(Level(name), state).size(), 1u);
    EXPECT_EQ(state, BatchRectIndex::kFinalisedState);
    EXPECT_FALSE(std::filesystem::exists(Level(name) + ".rid"));
    EXPECT_TRUE(std::filesystem::exists(Level(name) + ".dat"));
    EXPECT_TRUE(std::filesystem::exists(Level(name) + ".nam"));
  }
}

TEST_F(FinalisationTest, ARecordLongerThanABlockFailsTheFinalisation) {
  MemorySource::Object coast;
  coast.letter = 'p';
  coast.object_word = 1;
  // Deltas of three bytes each way: far more than one block of record.
  for (int32_t i = 0; i < 2000; ++i) coast.points.push_back(IntPoint{(i % 2) * 100000, i * 4000});
  ASSERT_NE(m_source.AddObject(coast), MemorySource::kNoPosition);
  SourceObject stored;
  ASSERT_TRUE(m_source.GetObject(m_source.PositionNumbers()[0], stored));
  // Checks the premise first: should the record encoding become shorter, the test would otherwise
  // expect a failure for no reason.
  ASSERT_GT(stored.record.size(), BatchRectIndex::kBlockSize);

  EXPECT_FALSE(Finalise(Level(), 0));
  EXPECT_FALSE(m_cancelled);
  uint32_t state = 1;
  EXPECT_EQ(WalkIndex(Level() + ".rid", state).size(), 1u);
  EXPECT_EQ(state, 0u);
  EXPECT_FALSE(std::filesystem::exists(Level() + ".dat"));
}

TEST_F(FinalisationTest, AnOutputThatCannotBeCreatedFailsTheFinalisation) {
  MemorySource::Object object = DiagonalPoint(0, 1);
  object.names = {{"Quay", 1}};
  ASSERT_NE(m_source.AddObject(object), MemorySource::kNoPosition);
  // Each output of the finalisation in turn (level0.dat, level0.nam, Hn1Byte.dcr, Hn2Byte.dcr) cannot be created;
  // the first file created is the index, written before the finalisation starts.
  for (int output = 1; output <= 4; ++output) {
    SCOPED_TRACE(output);
    // Creations are counted from 0 and number 0 is the index, so 1 to 4 hit the four outputs. Flag
    // 0 is needed for the two house-number files to be among them.
    platform::SetReplaceFaultForTesting(platform::ReplaceStep::kCreate, output);
    EXPECT_FALSE(Finalise(Level(), 0));
    platform::SetReplaceFaultForTesting(std::nullopt);
    EXPECT_FALSE(m_cancelled);
    uint32_t state = 1;
    EXPECT_EQ(WalkIndex(Level() + ".rid", state).size(), 1u);
    EXPECT_EQ(state, 0u);
  }
  // With the fault cleared, the same objects in the same folder finalise, so the failed attempts
  // left nothing behind that blocks a later one.
  EXPECT_TRUE(Finalise(Level(), 0));
}

TEST_F(FinalisationTest, EveryFailedWriteFailsTheFinalisationAndLeavesTheIndexUnmarked) {
  for (int32_t i = 0; i < 70; ++i) {
    MemorySource::Object object = DiagonalPoint(i, static_cast<uint32_t>(i));
    // Seven different names for 70 objects, so shared name records take part as well.
    object.names = {{"Street " + std::to_string(i % 7), 1}};
    object.postal_code = "8001";
    ASSERT_NE(m_source.AddObject(object), MemorySource::kNoPosition);
  }
  bool finished = false;
  // Fails write 0, then write 1 and so on, until the chosen number lies past the last write and
  // the build succeeds. Each write before that has then failed once; the limit of 100 only keeps
  // the loop finite.
  for (int write = 0; write < 100 && !finished; ++write) {
    SCOPED_TRACE(write);
    platform::SetReplaceFaultForTesting(platform::ReplaceStep::kWrite, write);
    const bool ok = Finalise(Level(), 0);
    platform::SetReplaceFaultForTesting(std::nullopt);
    uint32_t state = 0;
    const size_t entries = WalkIndex(Level() + ".rid", state).size();
    if (ok) {
      EXPECT_EQ(entries, 70u);
      EXPECT_EQ(state, BatchRectIndex::kFinalisedState);
      finished = true;
    } else {
      // The number of entries is not checked here, because an early fault hits the index itself,
      // which may then be missing or left from the attempt before.
      EXPECT_NE(state, BatchRectIndex::kFinalisedState);
    }
  }
  // Without this the test would pass even if no attempt ever succeeded within the limit.
  EXPECT_TRUE(finished);
}

TEST_F(FinalisationTest, AnObjectTheSourceDoesNotHaveFailsTheBuild) {
  ASSERT_NE(m_source.AddObject(DiagonalPoint(0, 1)), MemorySource::kNoPosition);
  BatchRectIndex writer;
  writer.Init(&m_source, Level(), 0.0f, 0.0f, 1.0f, 1.0f, 1);
  EXPECT_TRUE(writer.AddObject(rid::OldInfo{}, m_source.PositionNumbers()[0]));
  // The refused id adds no entry, but the writer remembers the failure: FinalizeMap gives false
  // although one valid entry is there, and no index is written.
  EXPECT_FALSE(writer.AddObject(rid::OldInfo{}, 999999));
  EXPECT_EQ(writer.EntryCount(), 1u);
  EXPECT_FALSE(writer.FinalizeMap());
  EXPECT_FALSE(std::filesystem::exists(Level() + ".rid"));
}

}  // namespace
