// Tests of the signpost and driver-assistance lookups: record walks over one key across pages and their ends on
// corrupt records, signpost entries in both text forms, the values, notes and items of driver-assistance records,
// and the map-object handle's lookups gated by the object's attribute word.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/index_file_set.h"
#include "BasicComp/RetrievalEngine/Code/tests/reference_tables.h"
#include "BasicComp/RetrievalEngine/Code/tests/street_map_fixture.h"
#include "foundation/fsr_format.h"
#include "foundation/fsr_writer.h"
#include "platform/testing/temp_folder.h"

namespace {

using namespace reference_tables;

// Gives each test a folder and a closed table set of its own. A test writes the tables it needs
// under Path first and calls Open afterwards; before that call the lookups find nothing, even when
// the file exists.
class ReferenceTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return m_folder.Path() + "/" + name; }
  // The tests of this fixture write no map.rid: the path tells the set which folder holds the
  // tables. Open may be called again in one test, as the case loops do after rewriting a table.
  IndexFileSet& Open() {
    m_set.Open(Path("map.rid"));
    return m_set;
  }
  // Overwrites two bytes of a file.
  void PatchU16(const std::string& name, uint64_t offset, uint16_t value) {
    // Opening for reading as well as writing keeps the file's content; an output stream opened
    // without the input flag would truncate it. The stream closes on return, so the patch is on
    // disk before the set opens the file.
    std::fstream file(Path(name), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    // Low byte first, the order of the record length words: 8 is written as 08 00.
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    file.write(bytes, 2);
  }

  // Declared before the set, so it is destroyed after it: the set is gone before the folder object
  // that owns the path.
  platform::testing::TempFolder m_folder{"references"};
  IndexFileSet m_set{FilePool::Create(256)};
};

// Filler texts long enough that three records of id 5 nearly fill a 1024-byte page.
std::string Filler(char c) { return std::string(280, c); }

// Id 5 three times (filling most of page 1), id 7 three times (its run crosses into page 2), id 9 once.
std::vector<std::vector<uint8_t>> CrossingTable() {
  // A record takes 2 bytes of length word, 14 fixed bytes, the text and its zero byte: 297 with a
  // filler. Three of id 5 make 891, "first exit" adds 27 for 918, and the next filler would reach
  // 1215, past the 1024-byte page. So id 7 starts on page 1 and continues on page 2.
  return {Signpost(5, 1, "", Filler('a')), Signpost(5, 2, "", Filler('b')), Signpost(5, 3, "", Filler('c')),
          Signpost(7, 71, "", "first exit"), Signpost(7, 72, "", Filler('x')), Signpost(7, 73, "", "third exit"),
          Signpost(9, 91, "", "other")};
}

// Walks the records of id 7, which have id 5 before them and id 9 after them. The walk has to
// start at the first match, follow it over the page change and end at the change of key without
// returning 91.
TEST_F(ReferenceTest, RecordWalkFollowsOneKeyAcrossPagesAndStopsAtTheNext) {
  ASSERT_TRUE(Write(Path("SignpostInfo.fsx"), CrossingTable(), 1024));
  const FsxFile& table = Open().SignpostInfo();
  ASSERT_TRUE(table.IsOpen());
  const int32_t key = 7;
  // The key is passed as the raw bytes of the i32 id, 4 being their count.
  RecordRef ref = table.Find({&key, 4}, false);
  std::vector<uint32_t> values;
  std::vector<uint32_t> pages;
  for (; ref.IsValid(); ref.Next()) {
    // Record() points behind the length word: the id is at offset 0 and the value at offset 4.
    values.push_back(LoadU32(ref.Record() + 4));
    pages.push_back(ref.Page().Index());
  }
  EXPECT_EQ(values, (std::vector<uint32_t>{71, 72, 73}));
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_LT(pages.front(), pages.back()) << "the run must cross a page for this test";
  // Once ended it stays ended and holds no page.
  EXPECT_FALSE(ref.Next());
  EXPECT_FALSE(ref.Page().Page());

  // Id 9 has one record and nothing behind it, so here the walk ends at the end of the table, not
  // at a different key.
  const int32_t last = 9;
  RecordRef at_end = table.Find({&last, 4}, false);
  ASSERT_TRUE(at_end.IsValid());
  EXPECT_FALSE(at_end.Next());  // the table's last record
}

TEST_F(ReferenceTest, SignpostsListEveryRecordOfTheIdInFileOrderInBothTextForms) {
  ASSERT_TRUE(Write(Path("SignpostInfo.fsx"), CrossingTable(), 1024));
  IndexFileSet& set = Open();
  // Starts with one default entry; the size of 3 below shows that the lookup replaces the content
  // instead of appending to it.
  std::vector<NarrowSignpostEntry> narrow{{}};  // emptied first
  ASSERT_TRUE(set.GetSignposts(7, narrow));
  ASSERT_EQ(narrow.size(), 3u);
  EXPECT_EQ(narrow[0].value, 71u);
  // Stored as "first exit": the lookup capitalises each word, in the narrow and the wide form
  // alike.
  EXPECT_EQ(narrow[0].text, "First Exit");
  EXPECT_EQ(narrow[2].text, "Third Exit");
  std::vector<WideSignpostEntry> wide;
  ASSERT_TRUE(set.GetSignposts(7, wide));
  ASSERT_EQ(wide.size(), 3u);
  EXPECT_EQ(wide[2].text, u"Third Exit");
  EXPECT_EQ(wide[1].value, 72u);

  // Id 6 falls between the stored ids 5 and 7. A miss must also clear the three entries left by
  // the lookup before, or a caller would show another id's signs.
  EXPECT_FALSE(set.GetSignposts(6, narrow));
  EXPECT_TRUE(narrow.empty());
  set.Close();
  EXPECT_FALSE(set.GetSignposts(7, narrow));
}

TEST_F(ReferenceTest, SignpostsWithoutTableOrBeforeOpenAreEmpty) {
  std::vector<NarrowSignpostEntry> list;
  EXPECT_FALSE(m_set.GetSignposts(7, list));  // never opened
  ASSERT_TRUE(Write(Path("SignpostInfo.fsx"), {Signpost(7, 1, "", "a")}));
  EXPECT_FALSE(m_set.GetSignposts(7, list));
  EXPECT_FALSE(m_set.GetAdasRecord(7));
  // From here the signpost table is found, and the missing ADAS.fsx makes its own lookup return
  // null without affecting the signposts.
  Open();
  EXPECT_TRUE(m_set.GetSignposts(7, list));
  EXPECT_FALSE(m_set.GetAdasRecord(7));  // no ADAS.fsx
}

// Damages the length word of the middle record in three ways. Each time the first record must
// still be delivered and the walk must end there, since the start of the third record can no
// longer be derived from the second.
TEST_F(ReferenceTest, CorruptRecordsEndTheWalkInsideTheirPage) {
  // Three records of id 7 from byte 0 of data page 1: each a length word and 19 bytes (14 fixed, "aaaa" and its
  // zero byte), so the second record's length word is at 1024 + 21.
  struct Case {
    const char* what;
    uint16_t second_length;
  };
  // The length 8 covers the 4-byte key but not the 14 fixed bytes. Stepping over it leads from 21
  // + 2 to offset 31 of the page, which lies in the zero-padded code of the same record and so
  // reads as length 0.
  const Case cases[] = {
      {"a length running past the page", 0xFFFF},
      {"a record shorter than its key", 3},
      {"a record too short for the fixed fields, followed by a zero length read from its neighbour", 8},
  };
  for (const Case& c : cases) {
    // Written anew for every case, so that the patch of the previous case is gone.
    ASSERT_TRUE(Write(Path("SignpostInfo.fsx"),
                      {Signpost(7, 1, "", "aaaa"), Signpost(7, 2, "", "bbbb"), Signpost(7, 3, "", "cccc")}, 1024));
    PatchU16("SignpostInfo.fsx", 1024 + 21, c.second_length);
    std::vector<NarrowSignpostEntry> list;
    Open().GetSignposts(7, list);
    ASSERT_EQ(list.size(), 1u) << c.what;
    EXPECT_EQ(list[0].value, 1u) << c.what;
  }
}

TEST_F(ReferenceTest, ASignTextWithoutItsZeroByteEndsAtTheRecord) {
  std::vector<uint8_t> record = Signpost(7, 1, "B27", "ulm");
  // Leaves 17 bytes: 14 fixed and "ulm". The record's length is then the one bound of the text.
  record.pop_back();
  ASSERT_TRUE(Write(Path("SignpostInfo.fsx"), {record}));
  std::vector<NarrowSignpostEntry> list;
  ASSERT_TRUE(Open().GetSignposts(7, list));
  EXPECT_EQ(list[0].text, "Ulm");
  EXPECT_EQ(list[0].CodeText(), "B27");
}

// ---- driver-assistance records ----

constexpr uint32_t Field(uint32_t value, int first) { return value << first; }

// Checks how the attribute word is split: value A from bit 0, B from bit 10, C from bit 14, D from
// bit 16, the presence bit 19, the signed value in bits 20-27 and the note kind from bit 28. Bit 0
// of the flags byte says whether the word counts at all.
TEST_F(ReferenceTest, DriverAssistanceValuesFollowTheAttributeWord) {
  struct Case {
    const char* what;
    uint8_t flags;
    uint32_t word;
    uint32_t a, b, c, d;
    bool has_signed;
    int32_t signed_value;
    size_t notes;
  };
  // Four different non-zero values in adjoining fields, so a wrong shift or mask shows up in at
  // least one of them.
  const uint32_t all_fields = Field(1000, 0) | Field(9, 10) | Field(3, 14) | Field(6, 16);
  // The signed value is stored with 100 added: 0 reads as -100, 100 as 0 and 255 as 155. Without
  // bit 19 the stored 200 is ignored and reads as 0, not 100. Flags 2 leaves bit 0 clear, so every
  // value of a filled word reads as 0 and there is no note.
  const Case cases[] = {
      {"plain fields", 1, all_fields, 1000, 9, 3, 6, false, 0, 0},
      {"signed value 100 is 0", 1, Field(1, 19) | Field(100, 20), 0, 0, 0, 0, true, 0, 0},
      {"signed value lowest", 1, Field(1, 19) | Field(0, 20), 0, 0, 0, 0, true, -100, 0},
      {"signed value highest", 1, Field(1, 19) | Field(255, 20), 0, 0, 0, 0, true, 155, 0},
      {"bits 20-27 without bit 19", 1, Field(200, 20), 0, 0, 0, 0, false, 0, 0},
      {"a note", 1, Field(2, 28), 0, 0, 0, 0, false, 0, 1},
      {"word not valid", 2, all_fields | Field(1, 19) | Field(3, 28), 0, 0, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Write(Path("ADAS.fsx"), {Adas(7, c.flags, c.word)}));
    const AdasRecordPtr record = Open().GetAdasRecord(7);
    // A record whose word is not valid is still found; it is the values that read as zero.
    ASSERT_TRUE(record) << c.what;
    EXPECT_EQ(record->ValueA(), c.a) << c.what;
    EXPECT_EQ(record->ValueB(), c.b) << c.what;
    EXPECT_EQ(record->ValueC(), c.c) << c.what;
    EXPECT_EQ(record->ValueD(), c.d) << c.what;
    EXPECT_EQ(record->HasSignedValue(), c.has_signed) << c.what;
    EXPECT_EQ(record->SignedValue(), c.signed_value) << c.what;
    EXPECT_EQ(record->Notes().size(), c.notes) << c.what;
  }
}

TEST_F(ReferenceTest, NotesCarryTheSignTextOnlyWhenAsked) {
  std::filesystem::create_directory(Path("adas"));
  // The three tables form a chain: id 7 gives 65541, which is 0x10005 with the low half 5; sign 5
  // gives 2; and 2 gives "STOP AHEAD". Each stream is a temporary that closes at the end of its
  // statement, so the files are complete before Open.
  std::ofstream(Path("adas/Cookie2Sign.txt")) << "7\t65541\n";  // low 16 bits: sign code 5
  std::ofstream(Path("adas/Sign2Enum.txt")) << "5\t2\n";
  std::ofstream(Path("adas/Enum2Info.txt")) << "2\tSTOP AHEAD\n";
  // Kind 3 from bit 28 and the note's flag in bit 30. Bit 31, added for record 7 alone, asks for
  // the sign text.
  const uint32_t note = Field(3, 28) | Field(1, 30);
  ASSERT_TRUE(Write(Path("ADAS.fsx"), {Adas(7, 1, note | Field(1u, 31)), Adas(8, 1, note)}));
  IndexFileSet& set = Open();
  ASSERT_TRUE(set.HasSignTables());
  const std::vector<AdasNote> with_text = set.GetAdasRecord(7)->Notes();
  ASSERT_EQ(with_text.size(), 1u);
  EXPECT_EQ(with_text[0].kind, 3u);
  EXPECT_TRUE(with_text[0].flag);
  EXPECT_EQ(with_text[0].text, "STOP AHEAD");
  const std::vector<AdasNote> without = set.GetAdasRecord(8)->Notes();
  ASSERT_EQ(without.size(), 1u);
  EXPECT_EQ(without[0].text, "");
}

TEST_F(ReferenceTest, ItemsAreWalkedInsideTheVariablePart) {
  // The first item takes 8 header bytes and 10 of text, the second 8 and 1: 27 in total. The
  // second word, 7, has its low two bits set, hence a = 3 below.
  const std::vector<Item> items = {{Field(2, 0) | Field(1000, 2) | Field(5, 12), "left lane"}, {7, ""}};
  std::vector<uint8_t> cut = Adas(9, 3, 0, items);
  // 23 of the 27 bytes remain, 5 of them from the second header, while the record's own length
  // field still says 27. The walk therefore has to respect the real end of the record too.
  cut.resize(cut.size() - 4);  // the second item's header is cut: the walk ends before it
  ASSERT_TRUE(Write(Path("ADAS.fsx"), {Adas(7, 3, 0, items), Adas(8, 1, 0, items), cut}));
  IndexFileSet& set = Open();

  // The record pointer is a temporary that ends with this statement, so the iterator itself must
  // keep the bytes alive.
  AdasItemIteratorPtr it = set.GetAdasRecord(7)->Items();
  ASSERT_TRUE(it->IsValid());
  AdasItem item = it->Current();
  EXPECT_EQ(item.a, 2u);
  EXPECT_EQ(item.b, 1000u);
  EXPECT_EQ(item.c, 5u);
  EXPECT_EQ(item.text, "left lane");
  ASSERT_TRUE(it->Next());
  EXPECT_EQ(it->Current().a, 3u);
  EXPECT_EQ(it->Current().text, "");  // text length 1: the terminator alone
  EXPECT_FALSE(it->Next());
  EXPECT_FALSE(it->Next());

  // Record 8 holds the same items as record 7; the flag alone hides them.
  EXPECT_FALSE(set.GetAdasRecord(8)->Items()->IsValid());  // flag bit 1 clear

  it = set.GetAdasRecord(9)->Items();
  ASSERT_TRUE(it->IsValid());
  EXPECT_FALSE(it->Next());
}

TEST_F(ReferenceTest, AnItemTextClaimingMoreThanTheRecordEndsAtTheRecord) {
  std::vector<uint8_t> record = Adas(7, 2, 0, {{0, "abc"}});
  // Offset 14 is the first item and its length field follows the 4-byte word. The low byte turns
  // the length 4 into 255.
  record[14 + 4] = 0xFF;  // text length of the only item
  record[12] = 0xFF;      // and a variable part longer than the record
  ASSERT_TRUE(Write(Path("ADAS.fsx"), {record}));
  const AdasItemIteratorPtr it = Open().GetAdasRecord(7)->Items();
  ASSERT_TRUE(it->IsValid());
  // An intact text loses the terminator that its length counts. Here the claimed length is cut to
  // the 4 bytes left in the record, so the zero byte stays in the text; the explicit count keeps
  // it in the expected string.
  EXPECT_EQ(it->Current().text, std::string("abc\0", 4));
  EXPECT_FALSE(it->Next());
}

TEST_F(ReferenceTest, ARecordOutlivesItsTableSet) {
  ASSERT_TRUE(Write(Path("ADAS.fsx"), {Adas(7, 3, Field(4, 0), {{0, "kept"}})}));
  AdasItemIteratorPtr items;
  {
    // The set and the record pointer both end with this block, before the items are read. The
    // iterator has to hold on to what it reads from.
    IndexFileSet set(FilePool::Create(64));
    set.Open(Path("map.rid"));
    AdasRecordPtr record = set.GetAdasRecord(7);
    ASSERT_TRUE(record);
    items = record->Items();
  }
  ASSERT_TRUE(items->IsValid());
  EXPECT_EQ(items->Current().text, "kept");
}

// ---- through the map-object handle ----

TEST(ReferenceHandleTest, HandlesAskOnlyWhenTheirAttributeWordSaysSo) {
  street_map::Object flagged = street_map::Segment({100, 100}, {200, 100}, "Main Street/A 7/E 45");
  flagged.attributes = 0x82000000u;  // signposts (bit 25) and a driver-assistance record (bit 31)
  street_map::Object plain = street_map::Segment({100, 300}, {200, 300}, "Side Street");
  street_map::StreetMap map({flagged, plain});
  MapRetrievalEngine& engine = map.Engine();
  const std::string folder = engine.BasePath().substr(0, engine.BasePath().rfind('/'));
  std::vector<std::vector<uint8_t>> signposts;
  std::vector<std::vector<uint8_t>> adas;
  // Both objects get a record in both tables, so an empty result for the second one can come only
  // from its attribute word.
  for (int i = 0; i < 2; ++i) {
    signposts.push_back(Signpost(static_cast<int32_t>(map.Id(i)), 10 + i, "", "exit"));
    adas.push_back(Adas(static_cast<int32_t>(map.Id(i)), 1, Field(20 + i, 0)));
  }
  ASSERT_TRUE(Write(folder + "/SignpostInfo.fsx", signposts));
  ASSERT_TRUE(Write(folder + "/ADAS.fsx", adas));
  // One entry point of the flagged object at (0.0015, 0.0011) degrees.
  const int32_t entry_types[] = {4, 6, 6};
  std::vector<uint8_t> entry(12);
  const int32_t id = static_cast<int32_t>(map.Id(0));
  const float position[2] = {0.0015f, 0.0011f};
  std::memcpy(entry.data(), &id, 4);
  std::memcpy(entry.data() + 4, position, 8);
  const std::string entry_points = folder + "/EntryPoints.fsr";
  const fsr::WriteRequest request{entry_points.c_str(), "test", 8192, 0, 0, entry_types, 3, 1};
  ASSERT_TRUE(fsr::WriteRecordBytes(request, entry.size(), entry));
  // Opened after the three tables are written, so that the engine finds them beside the map.
  ASSERT_TRUE(engine.Open(engine.BasePath() + ".dat"));

  const MapObjectHandlePtr first = engine.GetObject(map.Id(0));
  const MapObjectHandlePtr second = engine.GetObject(map.Id(1));
  ASSERT_TRUE(first && second);
  std::vector<SignpostEntry> list;
  ASSERT_TRUE(first->Signposts(list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].value, 10u);
  EXPECT_EQ(list[0].text, ToEngineText("Exit"));
  EXPECT_FALSE(second->Signposts(list));  // the table has a record, but the object does not say so
  EXPECT_TRUE(list.empty());
  const AdasRecordPtr record = first->GetAdasRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->ValueA(), 20u);
  EXPECT_FALSE(second->GetAdasRecord());

  // What routing and guidance read of an object.
  EXPECT_EQ(first->IndexEntryWord() & 0x82000000u, 0x82000000u);
  std::vector<std::pair<float, float>> points;
  ASSERT_TRUE(first->ShapePoints(points));
  ASSERT_EQ(points.size(), 2u);
  // The fixture's units are 0.00001 degree: x 200 becomes 0.002 and y 100 becomes 0.001.
  EXPECT_FLOAT_EQ(points[1].first, 0.002f);
  EXPECT_FLOAT_EQ(points[1].second, 0.001f);
  // Reuses the list that held two shape points: the single entry point replaces them, and the
  // failed call for the second object empties it.
  ASSERT_TRUE(first->ReferencePoints(points));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_FLOAT_EQ(points[0].first, 0.0015f);
  EXPECT_FALSE(second->ReferencePoints(points));
  EXPECT_TRUE(points.empty());
  std::vector<EngineString> names;
  // The stored name "Main Street/A 7/E 45" is split at the slashes: the street name is returned
  // here, the two road numbers by RouteNumbers.
  ASSERT_TRUE(first->Names(names));
  EXPECT_EQ(names, std::vector<EngineString>{ToEngineText("Main Street")});
  ASSERT_TRUE(first->RouteNumbers(names));
  EXPECT_EQ(names, (std::vector<EngineString>{ToEngineText("A 7"), ToEngineText("E 45")}));
  EXPECT_FALSE(second->RouteNumbers(names));
  EXPECT_EQ(second->NameText(), ToEngineText("Side Street"));
}

}  // namespace
