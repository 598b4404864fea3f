// Style sets: round trips of every table, the old versions read from bytes built by hand, refused lengths, the
// tables' lookups and the scale table.
#include "display/style_set.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "display/style_scale_table.h"
#include "foundation/byte_order.h"
#include "display/tests/style_samples.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/objects.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::testing::ReadFileByteVector;

using style_samples::PackedBitmap;

// A style-set file written field by field; StylePart() writes the fields the file's version has.
class FileBytes {
 public:
  // The version becomes a single digit after "MPL", so 6 gives the tag "MPL6". It is also kept in
  // m_version, because the later calls choose their fields by it.
  explicit FileBytes(int version) : m_version(version) {
    const char tag[] = {'M', 'P', 'L', static_cast<char>('0' + version)};
    Raw(tag, 4);
  }
  // Each writer appends at the end and returns the object, so a chain of calls reads in the same
  // order as the bytes of the file.
  FileBytes& U16(uint16_t v) { AppendU16(bytes, v); return *this; }
  FileBytes& I16(int16_t v) { AppendI16(bytes, v); return *this; }
  FileBytes& U32(uint32_t v) { AppendU32(bytes, v); return *this; }
  FileBytes& F32(float v) { AppendF32(bytes, v); return *this; }
  FileBytes& Raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return *this;
  }
  FileBytes& Raw(const std::vector<uint8_t>& data) { return Raw(data.data(), data.size()); }
  FileBytes& Zeros(size_t count) {
    bytes.insert(bytes.end(), count, 0);
    return *this;
  }
  // The common part takes 6 bytes in versions 1 and 2, 10 bytes in versions 3 and 4, and 14 bytes
  // from version 5 on. A scale the version has no field for is dropped without notice, so a test
  // may pass one to any version.
  FileBytes& StylePart(uint16_t id, int16_t order, uint16_t reserved, float max_scale = 0, float label_scale = 0) {
    U16(id).I16(order).U16(reserved);
    if (m_version > 2) F32(max_scale);
    if (m_version > 4) F32(label_scale);
    return *this;
  }
  // A line table of only its default record (1-pixel black pen); a point table whose default has no bitmap.
  FileBytes& PlainLineTable() { return StylePart(0xFFFF, 0, 100).U16(1).U32(0).U16(0).U32(0).U16(0); }
  // Older versions store a bitmap header in place, while version 6 stores a length before the
  // bitmap, so the empty icon takes a different form in each.
  FileBytes& EmptyPointTable() {
    StylePart(0xFFFF, 0, 100);
    // The first zero is the image length and the second is the record count. With no image there
    // is no mask length between them, unlike a record that has an image.
    if (m_version >= 6) return U32(0).U16(0);
    return Zeros(40).U16(0);  // a header whose bit count is 0: no bitmap, nothing follows
  }
  // A text table of only its default record: no name, size 1, black on white.
  FileBytes& PlainTextTable() {
    // A name length of 0 is followed directly by the size, without even a terminating zero.
    StylePart(0xFFFF, 0, 100).I16(0).F32(1.0f);
    // Version 1 spends two words on bold and italic. Later versions pack the options into one
    // word, so the record would shift by two bytes if the wrong branch were taken.
    if (m_version == 1) {
      U16(0).U16(0);  // bold, italic words
    } else {
      U16(0x0100);  // packed options: reserved3 = 1
    }
    U16(0).U32(0);  // reservedWord, textColor
    // The halo colour exists from version 2 on; a version-1 record ends with the text colour.
    if (m_version >= 2) U32(0xFFFFFF);
    return U16(0);
  }
  FileBytes& PlainAreaTable() {
    StylePart(0xFFFF, 0, 100).U32(0xFFFFFF);
    if (m_version > 3) U32(0);
    return U16(0);
  }

  std::vector<uint8_t> bytes;

 private:
  // Set once from the tag's version; changing it halfway would give a file whose records do not
  // match its tag.
  int m_version;
};

bool Decode(StyleSet& set, const std::vector<uint8_t>& bytes) { return set.Decode(bytes.data(), bytes.size()); }

// Compares the fields that the four record types share. The checks are EXPECTs, so one run reports
// each field that differs instead of stopping at the first.
void ExpectStyleEqual(const Style& a, const Style& b) {
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.order, b.order);
  EXPECT_EQ(a.reservedValue, b.reservedValue);
  EXPECT_EQ(a.maxScale, b.maxScale);
  EXPECT_EQ(a.labelScale, b.labelScale);
}

// The overloads share one name so that ExpectTablesEqual can pick the right one from the table's
// record type. A new field in a record needs a line here, or the round trips will not notice its
// loss.
void ExpectEqual(const LineStyle& a, const LineStyle& b) {
  ExpectStyleEqual(a, b);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.color, b.color);
  EXPECT_EQ(a.overlayWidth, b.overlayWidth);
  EXPECT_EQ(a.overlayColor, b.overlayColor);
}

// Compares the bitmaps byte by byte: header, colour table and padded rows. An absent bitmap is an
// empty vector and equals only another empty one.
void ExpectEqual(const PointStyle& a, const PointStyle& b) {
  ExpectStyleEqual(a, b);
  EXPECT_EQ(a.image, b.image);
  EXPECT_EQ(a.mask, b.mask);
}

void ExpectEqual(const TextStyle& a, const TextStyle& b) {
  ExpectStyleEqual(a, b);
  EXPECT_EQ(a.faceName, b.faceName);
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.reservedWord, b.reservedWord);
  EXPECT_EQ(a.textColor, b.textColor);
  EXPECT_EQ(a.haloColor, b.haloColor);
  EXPECT_EQ(a.reserved3, b.reserved3);
  EXPECT_EQ(a.reserved5, b.reserved5);
}

void ExpectEqual(const AreaStyle& a, const AreaStyle& b) {
  ExpectStyleEqual(a, b);
  EXPECT_EQ(a.fillColor, b.fillColor);
  EXPECT_EQ(a.pattern, b.pattern);
}

// Every written record (order not negative) comes back in order, and the default record too.
template <class Table>
void ExpectTablesEqual(const Table& written, const Table& read) {
  ExpectEqual(written.DefaultStyle(), read.DefaultStyle());
  // The two indexes part at a record that was not written. FillSample with 7 records appends a
  // hidden line as the eighth, so w runs to 8 while r ends at 7.
  uint32_t r = 0;
  for (uint32_t w = 0; w < written.Count(); ++w) {
    if (written.At(w).order < 0) continue;
    // Must stop here rather than go on, because the next line would index past the records that
    // were read.
    ASSERT_LT(r, read.Count());
    ExpectEqual(written.At(w), read.At(r++));
  }
  // Catches extra records: the loop alone would pass if the read table held more than was written.
  EXPECT_EQ(r, read.Count());
  EXPECT_TRUE(read.InvariantsHold());
}

// Dereferences the four tables on both sides, so each set must have been through Reset or a
// successful Decode or load first.
void ExpectSetsEqual(const StyleSet& written, const StyleSet& read) {
  ExpectTablesEqual(*written.lineStyles, *read.lineStyles);
  ExpectTablesEqual(*written.pointStyles, *read.pointStyles);
  ExpectTablesEqual(*written.textStyles, *read.textStyles);
  ExpectTablesEqual(*written.areaStyles, *read.areaStyles);
  EXPECT_EQ(written.backgroundColor, read.backgroundColor);
}

TEST(StyleSet, FreshSetHasNoTablesAndResetMakesEmptyOnes) {
  // The tables are null until Reset creates them, and this is why FillSample starts with Reset
  // before it touches a default record.
  StyleSet set;
  EXPECT_EQ(set.lineStyles, nullptr);
  EXPECT_EQ(set.areaStyles, nullptr);
  EXPECT_EQ(set.backgroundColor, 0xFFFFFFu);
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(set.Encode(bytes));  // nothing to write before Reset
  set.Reset();
  EXPECT_EQ(set.textStyles->Count(), 0u);
  EXPECT_EQ(set.textStyles->DefaultStyle().haloColor, 0xFFFFFFu);
  EXPECT_EQ(set.textStyles->DefaultStyle().reserved3, 1);
  EXPECT_EQ(set.lineStyles->DefaultStyle().id, 0xFFFF);
  // A fresh record has 0xFFFF here, while SetDefaults gives 100, so the two ways of making a
  // record are not interchangeable.
  EXPECT_EQ(set.lineStyles->DefaultStyle().reservedValue, 0xFFFF);
}

TEST(StyleSet, RoundTripKeepsEveryFieldOfEveryTable) {
  // Zero leaves the default records and the hidden line. Seven reaches each shape: i = 1 has an
  // icon without a mask, i = 2 one with a mask, and i = 3 has no icon, an empty face name and a
  // patterned area.
  for (int records : {0, 1, 7}) {
    SCOPED_TRACE(records);
    StyleSet written;
    style_samples::FillSample(written, records);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(written.Encode(bytes));
    StyleSet read;
    ASSERT_TRUE(Decode(read, bytes));
    ExpectSetsEqual(written, read);
  }
}

TEST(StyleSet, SaveReplacesTheFileThroughATemporaryNameAndLoadReadsIt) {
  platform::testing::TempFolder folder("style_set");
  ASSERT_FALSE(folder.Path().empty());
  const std::string path = folder.Path() + "/level0.sty";
  // The sets differ in record count, 2 and then 5, and in background, so a file still holding the
  // first set could not pass the comparison below.
  StyleSet first;
  style_samples::FillSample(first, 2);
  ASSERT_TRUE(first.Save(path.c_str()));
  StyleSet second;
  style_samples::FillSample(second, 5);
  second.backgroundColor = RGB(1, 2, 3);
  ASSERT_TRUE(second.Save(path.c_str()));
  EXPECT_TRUE(platform::testing::TemporaryFilesOf(path).empty());

  StyleSet loaded;
  ASSERT_TRUE(loaded.Load(path.c_str()));
  ExpectSetsEqual(second, loaded);

  // A write that cannot be made leaves the file as it was.
  const std::vector<uint8_t> before = ReadFileByteVector(path);
  // Version 3 can be read but not written, which makes it a handy way to force a failed save. The
  // bytes taken before must still be there afterwards.
  EXPECT_FALSE(first.Save(path.c_str(), 3));
  EXPECT_EQ(ReadFileByteVector(path), before);
  EXPECT_TRUE(platform::testing::TemporaryFilesOf(path).empty());

  EXPECT_FALSE(loaded.Load((folder.Path() + "/missing.sty").c_str()));
}

TEST(StyleSet, ReadsFromTheStreamPositionAndStopsAfterTheSet) {
  platform::testing::TempFolder folder("style_set");
  ASSERT_FALSE(folder.Path().empty());
  const std::string path = folder.Path() + "/embedded.bin";
  StyleSet written;
  style_samples::FillSample(written, 2);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(written.Encode(bytes));
  {
    // The inner block closes the stream, so the bytes are on disk before the file is opened again
    // for reading.
    std::ofstream out(path, std::ios::binary);
    out << "head";
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out << "tail";
  }
  Win32RawFile file;
  ASSERT_TRUE(file.Open(path.c_str(), 0, 0, 2, 0));
  // Skips the four bytes of "head". Read has to start at this position, not at the start of the
  // file, to find the tag.
  ASSERT_EQ(file.Seek(4, 0), 4u);
  StyleSet read;
  ASSERT_TRUE(read.Read(file));
  ExpectSetsEqual(written, read);
  char rest[4] = {};
  // The next four bytes must be "tail": this shows that Read consumed exactly the bytes of the set
  // and left the position right behind it.
  EXPECT_EQ(file.Read(rest, 4), 4u);
  EXPECT_EQ(std::string(rest, 4), "tail");
  file.Close();

  std::u16string wide;
  // Widens one char to one UTF-16 unit, which is correct for ASCII paths such as the file name
  // added here.
  for (char c : folder.Path() + "/wide.sty") wide.push_back(static_cast<char16_t>(c));
  ASSERT_TRUE(written.Save((folder.Path() + "/wide.sty").c_str()));
  StyleSet loaded;
  // The cast selects the overload of Load that takes a wide path; the file itself was saved
  // through the narrow one.
  ASSERT_TRUE(loaded.Load(reinterpret_cast<const WCHAR*>(wide.c_str())));
  ExpectSetsEqual(written, loaded);
}

TEST(StyleSet, WritesOnlyVersionSixAndVersionZeroMeansSix) {
  StyleSet set;
  style_samples::FillSample(set, 1);
  struct Case {
    int version;
    bool written;
  };
  // Zero is a request for the current version, so both accepted cases must yield the same tag. The
  // others are older readable versions and numbers outside the known range.
  for (const Case& c : {Case{0, true}, Case{6, true}, Case{1, false}, Case{3, false}, Case{5, false},
                        Case{7, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.version);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(set.Encode(bytes, c.version), c.written);
    if (c.written) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MPL6");
    }
  }
}

TEST(StyleSet, RefusesUnknownTags) {
  // Ending after the text table is allowed, so this is the shortest base to patch. It is decoded
  // once first to prove that the tag alone causes the refusals.
  std::vector<uint8_t> good = FileBytes(6).PlainLineTable().EmptyPointTable().PlainTextTable().bytes;
  StyleSet set;
  ASSERT_TRUE(Decode(set, good));
  // The tags vary one thing at a time: a digit above or below the known ones, a wrong letter and
  // lower case. "MP" is a file that ends inside its tag.
  for (const char* tag : {"MPL7", "MPL0", "MPX6", "mpl6", "XPL6", "MP"}) {
    SCOPED_TRACE(tag);
    std::vector<uint8_t> bytes = good;
    // Overwrites just the characters given and no terminating zero, so the rest of the good file
    // stays in place behind a four-character tag.
    std::memcpy(bytes.data(), tag, std::strlen(tag));
    if (std::strlen(tag) < 4) bytes.resize(std::strlen(tag));
    EXPECT_FALSE(Decode(set, bytes));
  }
  EXPECT_FALSE(set.Decode(nullptr, 0));
}

TEST(StyleSet, RecordWithNegativeOrderIsMissingAfterReadBack) {
  StyleSet set;
  set.Reset();
  LineStyle kept;
  kept.id = 4;
  LineStyle dropped;
  dropped.id = 5;
  dropped.order = -1;
  set.lineStyles->Append(kept);
  set.lineStyles->Append(dropped);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(set.Encode(bytes));
  StyleSet read;
  ASSERT_TRUE(Decode(read, bytes));
  ASSERT_EQ(read.lineStyles->Count(), 1u);
  EXPECT_EQ(read.lineStyles->At(0).id, 4);
  // Compares addresses, not fields: Find must return the default record itself for an id that was
  // not written.
  EXPECT_EQ(&read.lineStyles->Find(5), &read.lineStyles->DefaultStyle());
}

TEST(StyleSet, ZeroLabelScaleReadsAsHalfTheMaximumScale) {
  StyleSet set;
  set.Reset();
  LineStyle line;
  line.id = 1;
  // The label scale is left at zero, and the halving happens on reading: 3000 gives 1500, and 80
  // in the default record gives 40.
  line.maxScale = 3000;
  set.lineStyles->Append(line);
  set.lineStyles->DefaultStyle().maxScale = 80;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(set.Encode(bytes));
  StyleSet read;
  ASSERT_TRUE(Decode(read, bytes));
  EXPECT_EQ(read.lineStyles->At(0).labelScale, 1500.0f);
  EXPECT_EQ(read.lineStyles->DefaultStyle().labelScale, 40.0f);
}

TEST(StyleSet, EmptyFaceNameIsWrittenAsLengthZeroWithoutNameBytes) {
  StyleSet named;
  named.Reset();
  named.textStyles->DefaultStyle().faceName = "Arial";
  StyleSet unnamed;
  unnamed.Reset();
  std::vector<uint8_t> with_name;
  std::vector<uint8_t> without_name;
  ASSERT_TRUE(named.Encode(with_name));
  ASSERT_TRUE(unnamed.Encode(without_name));
  // The difference is exact because the length field is present in both files; just the five
  // letters and their zero come on top.
  EXPECT_EQ(with_name.size(), without_name.size() + 6);  // "Arial" and its zero
  // The text table starts after the tag, the line table (26 + 2) and the point table (18 + 2); its default's
  // name length follows the 14-byte Style part.
  const size_t length_at = 4 + 28 + 20 + 14;
  // The offset is 66. The two bytes checked here are the low and high halves of the 16-bit length,
  // low byte first.
  EXPECT_EQ(without_name[length_at], 0);
  EXPECT_EQ(without_name[length_at + 1], 0);
  // The stored length counts the letters without the zero that follows them, so a reader must take
  // length + 1 bytes.
  EXPECT_EQ(with_name[length_at], 5);
  // The expected string is given its size of 6, since a plain literal would stop at the zero and
  // leave it unchecked.
  EXPECT_EQ(std::string(with_name.begin() + length_at + 2, with_name.begin() + length_at + 8),
            std::string("Arial\0", 6));
}

TEST(StyleSet, FileEndingAfterTheTextTableReadsWithWhiteBackgroundAndNoAreas) {
  std::vector<uint8_t> bytes = FileBytes(6).PlainLineTable().EmptyPointTable().PlainTextTable().bytes;
  StyleSet set;
  ASSERT_TRUE(Decode(set, bytes));
  EXPECT_EQ(set.backgroundColor, 0xFFFFFFu);
  // The area table is missing from the file, yet the set still gets an empty one, so callers can
  // use the pointer after a successful Decode.
  EXPECT_EQ(set.areaStyles->Count(), 0u);
}

// A style file one byte short used to draw without its area styles and say nothing.
TEST(StyleSet, AreaTableCutShortIsRefusedAndDroppedWhole) {
  FileBytes file(6);
  file.PlainLineTable().EmptyPointTable().PlainTextTable().U32(RGB(1, 2, 3));
  // Remembers where the area table begins, after the background colour, to check later that the
  // error points into that table.
  const size_t area_start = file.bytes.size();
  file.StylePart(0xFFFF, 0, 100).U32(0).U32(0).U16(2);              // default area, two records announced
  file.StylePart(20, 0, 100, 10, 5).U32(RGB(0, 128, 0)).U32(0);     // the first record; the second is missing
  StyleSet set;
  EXPECT_FALSE(Decode(set, file.bytes));
  // The first record was complete and still must not remain: a half-read table would draw some
  // areas and silently omit others.
  EXPECT_EQ(set.areaStyles->Count(), 0u);
  EXPECT_EQ(set.LastOpenError().Code(), OpenErrorCode::kTruncated);
  EXPECT_NE(set.LastOpenError().text.find("area style table"), std::string::npos);
  EXPECT_GE(set.LastOpenError().offset, area_start);
}

// Every prefix of a file fails except those that end exactly after the text table or after the background: the
// optional parts are either absent or whole.
TEST(StyleSet, EveryCutOfAFileFailsExceptBeforeAnOptionalPart) {
  StyleSet set;
  style_samples::FillSample(set, 3);
  // An empty area table has a known size: 14 bytes of common part, 4 of fill colour, 4 for the
  // pattern and 2 for the count. With the background that puts text_end 28 bytes before the end.
  set.areaStyles = std::make_unique<AreaStyleTable>();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(set.Encode(bytes));
  const size_t text_end = bytes.size() - 4 - 24;  // background, area default (22) and count (2)
  // The loop includes the full size, so the uncut file is tested by the same rule as its prefixes.
  for (size_t size = 0; size <= bytes.size(); ++size) {
    // A new set for each cut keeps an error from one length from showing up in the check of the
    // next.
    StyleSet read;
    const bool whole = size == text_end || size == text_end + 4 || size == bytes.size();
    EXPECT_EQ(read.Decode(bytes.data(), size), whole) << size;
    // Ties the error to the result in both directions: set after a failure, clear after a success.
    EXPECT_EQ(read.LastOpenError().IsSet(), !whole) << size;
  }
}

TEST(StyleSet, LoadNamesTheFileItRefuses) {
  platform::testing::TempFolder folder{"style_set_load"};
  StyleSet set;
  style_samples::FillSample(set, 3);
  const std::string good = folder.Path() + "/good.sty";
  ASSERT_TRUE(set.Save(good.c_str()));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(set.Encode(bytes));
  // One byte less cuts the last area record, so the message must name the area table and not an
  // earlier part.
  bytes.pop_back();
  const std::string cut = folder.Path() + "/cut.sty";
  {
    std::ofstream out(cut, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  StyleSet read;
  EXPECT_FALSE(read.Load(cut.c_str()));
  EXPECT_EQ(read.LastOpenError().file, cut);
  // rfind from position 0 tests for a beginning, which leaves the offset after it free to change
  // when the sample set changes.
  EXPECT_EQ(read.LastOpenError().Describe().rfind(cut + ": area style table cut or refused at offset ", 0), 0u)
      << read.LastOpenError().Describe();
  const std::string missing = folder.Path() + "/missing.sty";
  EXPECT_FALSE(read.Load(missing.c_str()));
  EXPECT_EQ(read.LastOpenError().Describe(), missing + ": cannot open: no such file");
  // Uses the set that has just failed twice, to show that a successful load also clears the old
  // error.
  EXPECT_TRUE(read.Load(good.c_str()));
  EXPECT_FALSE(read.LastOpenError().IsSet());
}

TEST(StyleTable, FindFallsBackToTheDefaultAndPrefersTheLaterDuplicate) {
  LineStyleTable table;
  // Width 9 marks the default record; no appended line uses it, so a 9 below means that Find fell
  // back.
  table.DefaultStyle().width = 9;
  EXPECT_EQ(table.Find(0).width, 9);  // empty table
  EXPECT_EQ(table.MinId(), 0xFFFFFFFFu);
  LineStyle line;
  for (uint16_t width : {1, 2, 3}) {
    // Widths 1, 2 and 3 give ids 15, 20 and 10. The last is below the first, so the index must
    // also grow downwards.
    line.id = width == 3 ? 10 : 10 + width * 5;  // ids 15, 20, 10
    line.width = width;
    table.Append(line);
  }
  line.id = 15;
  line.width = 4;
  table.Append(line);
  struct Case {
    uint32_t id;
    uint16_t width;
  };
  // Id 15 was appended twice and gives the later width 4. Id 11 is a gap between known ids, 9 and
  // 21 lie just outside them, and 0x10000 is past what a 16-bit id can hold.
  for (const Case& c : {Case{15, 4}, Case{20, 2}, Case{10, 3}, Case{11, 9}, Case{9, 9}, Case{21, 9},
                        Case{0xFFFF, 9}, Case{0x10000, 9}}) {
    EXPECT_EQ(table.Find(c.id).width, c.width) << c.id;
  }
  EXPECT_EQ(table.MinId(), 10u);
  // The index spans the lowest to the highest id, 20 - 10 + 1 = 11 entries, however many records
  // lie between. The duplicate adds nothing.
  EXPECT_EQ(table.IndexSize(), 11u);
  EXPECT_TRUE(table.InvariantsHold());
}

TEST(StyleTable, SetIdGrowsWithFreshRecordsAndRemoveKeepsTheOrder) {
  TextStyleTable table;
  // The first argument is a position, not an id. Setting position 2 of an empty table makes three
  // records, and the two before it keep the fresh id 0xFFFF until they are set.
  table.SetId(2, 30);
  ASSERT_EQ(table.Count(), 3u);
  EXPECT_EQ(table.At(0).id, 0xFFFF);
  EXPECT_EQ(table.At(0).haloColor, 0xFFFFFFu);
  EXPECT_EQ(table.Find(30).id, 30);
  table.SetId(0, 10);
  table.SetId(1, 20);
  table.At(1).order = 7;
  table.At(2).order = 3;
  EXPECT_EQ(table.MaxOrder(), 7);
  // Removes by position, so the record with id 20 and order 7 goes. Id 30 moves down to position
  // 1, and the index and the highest order must follow.
  table.Remove(1);
  ASSERT_EQ(table.Count(), 2u);
  EXPECT_EQ(table.At(0).id, 10);
  EXPECT_EQ(table.At(1).id, 30);
  EXPECT_EQ(&table.Find(20), &table.DefaultStyle());
  EXPECT_EQ(table.MaxOrder(), 3);
  table.At(0).order = -4;
  table.At(1).order = -2;
  // The result does not go below zero: orders of -4 and -2 give 0, not -2.
  EXPECT_EQ(table.MaxOrder(), 0);
  EXPECT_TRUE(table.InvariantsHold());
}

TEST(StyleRecords, DefaultsAndAssignCopyEveryFieldOfTheSameType) {
  TextStyle text;
  text.SetDefaults();
  EXPECT_EQ(text.faceName, "Arial");
  EXPECT_EQ(text.size, 1.0f);
  EXPECT_EQ(text.reservedValue, 100);
  LineStyle line;
  line.SetDefaults();
  EXPECT_EQ(line.width, 1);

  PointStyle icon;
  icon.id = 3;
  // A 24-bit bitmap has no colour table. Two pixels take 6 bytes, padded to 8, so two rows and the
  // header make 56 bytes.
  icon.image = PackedBitmap(2, 2, 24, 0, 1);
  PointStyle copy;
  copy.Assign(icon);
  EXPECT_EQ(copy.id, 3);
  EXPECT_EQ(copy.image, icon.image);
  // The contents are equal but the buffers differ, so changing the copy cannot change the
  // original.
  EXPECT_NE(copy.image.data(), icon.image.data());
  line.Assign(icon);  // another record type: only the common fields
  EXPECT_EQ(line.id, 3);
  EXPECT_EQ(line.width, 1);
}

TEST(StyleSetOldVersions, VersionTwoHasNoScales) {
  FileBytes file(2);
  file.StylePart(0xFFFF, 0, 100).U16(1).U32(0).U16(0).U32(0);    // default line: 1 pixel, black
  file.U16(1).StylePart(7, 2, 100).U16(3).U32(0xFF).U16(0).U32(0);  // one line for type 7: 3 pixels, red
  file.EmptyPointTable().PlainTextTable();
  StyleSet set;
  ASSERT_TRUE(Decode(set, file.bytes));
  const LineStyle& line = set.lineStyles->Find(7);
  EXPECT_EQ(line.width, 3);
  // A COLORREF keeps red in its lowest byte, so 0xFF is pure red.
  EXPECT_EQ(line.color, 0xFFu);
  EXPECT_EQ(line.maxScale, 0.0f);
  EXPECT_EQ(line.labelScale, 0.0f);
  StyleScaleTable scales;
  scales.Build(set);
  // The scale table is indexed by type id, so the highest id 7 needs 8 entries.
  ASSERT_EQ(scales.Count(), 8u);
  // A maximum scale of 0 stands for no limit and becomes FLT_MAX. Left at zero, it would look like
  // the tightest limit there is.
  EXPECT_EQ(scales[7].maxScale, FLT_MAX);
  EXPECT_EQ(scales[7].labelScale, 0.0f);
}

TEST(StyleSetOldVersions, VersionsThreeAndFourDeriveTheLabelScale) {
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    FileBytes file(version);
    // These versions store one scale, so the label scale cannot come from the file and is half of
    // 1000.
    file.StylePart(0xFFFF, 0, 100, 1000).U16(1).U32(0).U16(0).U32(0).U16(0);  // default line, maxScale 1000
    file.EmptyPointTable().PlainTextTable();
    StyleSet set;
    ASSERT_TRUE(Decode(set, file.bytes));
    EXPECT_EQ(set.lineStyles->DefaultStyle().maxScale, 1000.0f);
    EXPECT_EQ(set.lineStyles->DefaultStyle().labelScale, 500.0f);
  }
}

TEST(StyleSetOldVersions, VersionOneTextReadsBoldAndItalicWordsAndGetsAWhiteHalo) {
  FileBytes file(1);
  file.PlainLineTable().EmptyPointTable().PlainTextTable();
  // PlainTextTable has already written a count of zero; its two bytes are taken off so that the
  // next line can announce one record.
  file.bytes.resize(file.bytes.size() - 2);  // the text table's count: one record instead of none
  file.U16(1).StylePart(12, 0, 100);
  // The length says 5 but 6 bytes follow, because the zero is not counted. The size comes straight
  // after it.
  file.I16(5).Raw("Serif", 6).F32(-9.0f);  // face name with its zero, size
  file.U16(1).U16(1);                      // bold word, italic word
  file.U16(0x1234).U32(RGB(0, 0, 255));    // reservedWord, textColor; no halo in version 1
  StyleSet set;
  ASSERT_TRUE(Decode(set, file.bytes));
  const TextStyle& text = set.textStyles->Find(12);
  EXPECT_EQ(text.faceName, "Serif");
  EXPECT_EQ(text.size, -9.0f);
  EXPECT_EQ(text.flags, kTextBold | kTextItalic);
  EXPECT_EQ(text.reservedWord, 0x1234);
  EXPECT_EQ(text.textColor, RGB(0, 0, 255));
  EXPECT_EQ(text.haloColor, 0xFFFFFFu);
  // Version 1 has no field for this value, so the record gets the same 1 that a fresh text style
  // has.
  EXPECT_EQ(text.reserved3, 1);
  EXPECT_EQ(text.reserved5, 0);
}

TEST(StyleSetOldVersions, PackedOptionsSplitIntoFlagsAndReservedFields) {
  FileBytes file(5);
  file.PlainLineTable().EmptyPointTable();
  // The default record is written by hand because PlainTextTable fixes the options word that this
  // test is about.
  file.StylePart(0xFFFF, 0, 100).I16(0).F32(1.0f);
  // The word is 0x06AD. Its low three bits hold the flags, here 101, the next five hold reserved5,
  // and the upper byte holds reserved3.
  file.U16(0x0600 | (0x15 << 3) | 0x5);  // reserved3 6, reserved5 0x15, italic clear, bold and reservedFlag set
  file.U16(0).U32(0).U32(RGB(9, 9, 9)).U16(0);
  StyleSet set;
  ASSERT_TRUE(Decode(set, file.bytes));
  const TextStyle& text = set.textStyles->DefaultStyle();
  EXPECT_EQ(text.flags, kTextBold | kTextReservedFlag);
  EXPECT_EQ(text.reserved5, 0x15);
  EXPECT_EQ(text.reserved3, 6);
  EXPECT_EQ(text.haloColor, RGB(9, 9, 9));
}

TEST(StyleSetOldVersions, VersionFiveBitmapTakesItsColourTableFromTheFixedArea) {
  // A 4 x 2 bitmap of 4 bits per pixel that uses 3 colours.
  const std::vector<uint8_t> header = style_samples::BitmapHeader(4, 2, 4, 3);
  // The old format reserves 64 bytes, 16 entries of 4, whatever the bitmap uses. Numbering the
  // bytes shows which of them were taken.
  std::vector<uint8_t> colours(64);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> rows = {0x01, 0x20, 0, 0, 0x12, 0x00, 0, 0};  // two rows of 4 bytes
  FileBytes file(5);
  file.PlainLineTable();
  // The full 64 bytes are in the file although the header says 3 colours. The 16-bit number after
  // them is the size of the pixel data.
  file.StylePart(0xFFFF, 0, 100, 900, 300).Raw(header).Raw(colours).I16(8).Raw(rows);  // default icon
  file.Zeros(40);                                                                    // its mask: absent
  file.U16(0).PlainTextTable();
  StyleSet set;
  ASSERT_TRUE(Decode(set, file.bytes));
  const PointStyle& icon = set.pointStyles->DefaultStyle();
  // The stored form drops the unused entries: 40 bytes of header, 12 of colours and 8 of rows make
  // 60.
  std::vector<uint8_t> expected = header;
  expected.insert(expected.end(), colours.begin(), colours.begin() + 12);  // 3 entries
  expected.insert(expected.end(), rows.begin(), rows.end());
  EXPECT_EQ(icon.image, expected);
  EXPECT_TRUE(icon.mask.empty());
  EXPECT_EQ(icon.labelScale, 300.0f);

  // Written again it is a version-6 file that reads back to the same bitmap.
  std::vector<uint8_t> bytes;
  // The bitmap must already be in packed form for this, since version 6 has no fixed colour area
  // to fill.
  ASSERT_TRUE(set.Encode(bytes));
  StyleSet again;
  ASSERT_TRUE(Decode(again, bytes));
  EXPECT_EQ(again.pointStyles->DefaultStyle().image, expected);
}

TEST(StyleSetOldVersions, VersionFourAreaPatternRowsAndColumns) {
  FileBytes file(4);
  file.PlainLineTable().EmptyPointTable().PlainTextTable().U32(RGB(200, 200, 200));
  file.StylePart(0xFFFF, 0, 100).U32(0).U32(0).U16(1);              // default area without a pattern
  file.StylePart(40, 0, 100, 5000).U32(RGB(0, 0, 128)).U32(1);      // type 40 with a pattern:
  const uint8_t rows[8] = {0x81, 0, 0, 0, 0, 0, 0, 0x02};       // row 0 columns 0 and 7, row 7 column 1
  // Column 0 is the lowest bit: 0x02 sets column 1. The byte 0x81 reads the same from either end,
  // so row 7 is the one that fixes the direction.
  file.Raw(rows, 8);
  StyleSet set;
  ASSERT_TRUE(Decode(set, file.bytes));
  EXPECT_EQ(set.backgroundColor, RGB(200, 200, 200));
  const AreaStyle& area = set.areaStyles->Find(40);
  ASSERT_TRUE(area.pattern.has_value());
  // A set bit is a white pixel and a clear bit a black one.
  EXPECT_EQ(area.pattern->Pixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(area.pattern->Pixel(0, 7), 0xFFFFFFu);
  EXPECT_EQ(area.pattern->Pixel(0, 1), 0u);
  EXPECT_EQ(area.pattern->Pixel(7, 1), 0xFFFFFFu);
  EXPECT_FALSE(set.areaStyles->DefaultStyle().pattern.has_value());

  // The bitmap belongs to the caller, so the test deletes it at the end.
  HBITMAP bitmap = area.pattern->CreateBitmap();
  ASSERT_NE(bitmap, nullptr);
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(platform::BitmapPixels(bitmap, width, height, pixels));
  ASSERT_EQ(width, 8);
  ASSERT_EQ(height, 8);
  // Checks the 64 pixels against Pixel, row by row from the top, so a bitmap that came out flipped
  // or mirrored would fail.
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      EXPECT_EQ(pixels[static_cast<size_t>(row * 8 + column)], area.pattern->Pixel(row, column)) << row << column;
    }
  }
  DeleteObject(bitmap);
}

// Good files with one field patched: each is refused, never read past its end.
TEST(StyleSetRefusals, RefusesNegativeOrOversizedLengthsAndColourTables) {
  // A version-6 file whose default text record has the face name `length` (`name_bytes` name bytes follow).
  const auto text_file = [](int16_t length, size_t name_bytes) {
    // The length and the number of name bytes are separate, so a case can make them disagree. A
    // matching pair is n and n + 1, because of the terminating zero.
    FileBytes file(6);
    file.PlainLineTable().EmptyPointTable().StylePart(0xFFFF, 0, 100).I16(length);
    file.bytes.insert(file.bytes.end(), name_bytes, 'a');
    file.F32(1).U16(0).U16(0).U32(0).U32(0).U16(0);
    return file.bytes;
  };
  // A version-5 file whose default icon has this header, pixel-data size and that many pixel bytes present.
  const auto old_icon_file = [](uint16_t bits, uint32_t colours_used, int16_t size, size_t present) {
    // `size` is what the file claims and `present` is what it holds. The mask header, the count
    // and the text table follow, so a wrong size can also run into them.
    FileBytes file(5);
    file.PlainLineTable().StylePart(0xFFFF, 0, 100, 0, 0);
    file.Raw(style_samples::BitmapHeader(2, 2, bits, colours_used)).Zeros(64).I16(size).Zeros(present);
    file.Zeros(40).U16(0).PlainTextTable();
    return file.bytes;
  };
  // A version-6 file whose default icon is `bitmap` behind the length `length`.
  const auto icon_file = [](uint32_t length, const std::vector<uint8_t>& bitmap) {
    FileBytes file(6);
    // The zero after the bitmap is the length of the mask, which is present here because the
    // record has an image.
    file.PlainLineTable().StylePart(0xFFFF, 0, 100).U32(length).Raw(bitmap).U32(0).U16(0).PlainTextTable();
    return file.bytes;
  };
  const std::vector<uint8_t> icon = PackedBitmap(3, 2, 8, 16, 0);
  // The length passed for this one is its real size, 111 instead of 112 bytes, so the refusal must
  // come from comparing the rows with the header.
  std::vector<uint8_t> short_rows = icon;
  short_rows.pop_back();

  // These files must be accepted first; otherwise a mistake in the builders could make the
  // refusals below pass for the wrong reason. They also mark the limits: a name of 1023 bytes and
  // a table of 16 colours.
  StyleSet check;
  ASSERT_TRUE(Decode(check, text_file(5, 6)));
  ASSERT_TRUE(Decode(check, text_file(1023, 1024)));
  ASSERT_TRUE(Decode(check, old_icon_file(4, 0, 8, 8)));
  ASSERT_TRUE(Decode(check, old_icon_file(8, 16, 8, 8)));
  ASSERT_TRUE(Decode(check, icon_file(static_cast<uint32_t>(icon.size()), icon)));

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The numbers sit just past a limit where there is one: 17 colours need 68 bytes of a 64-byte
  // area. A 24-bit bitmap of 2 x 2 needs 16 pixel bytes, so 8 are too few.
  const Case cases[] = {
      {"negative face-name length", text_file(-1, 0)},
      {"face name of 1024 bytes", text_file(1024, 1025)},
      {"face name longer than the file", text_file(200, 10)},
      {"8-bit icon with a 256-entry colour table", old_icon_file(8, 0, 8, 8)},
      {"8-bit icon with 17 colours used", old_icon_file(8, 17, 8, 8)},
      {"negative pixel-data size", old_icon_file(4, 0, -8, 8)},
      {"pixel data beyond the file", old_icon_file(24, 0, 30000, 16)},
      {"pixel rows shorter than the bitmap", old_icon_file(24, 0, 8, 8)},
      {"icon length beyond the file", icon_file(0x7FFFFFFF, icon)},
      {"icon whose rows are cut", icon_file(static_cast<uint32_t>(short_rows.size()), short_rows)},
      {"icon that is no bitmap", icon_file(40, std::vector<uint8_t>(40, 0xEE))},
      {"record count beyond the file", [] {
         FileBytes file(6);
         file.StylePart(0xFFFF, 0, 100).U16(1).U32(0).U16(0).U32(0).U16(0xFFFF);
         // The 200 zero bytes hold seven line records of 26 bytes, far from the 65535 announced.
         return file.Zeros(200).bytes;
       }()},
  };
  for (const Case& c : cases) {
    // A new set for each case, so that nothing left by one refusal can affect the next.
    StyleSet set;
    EXPECT_FALSE(Decode(set, c.bytes)) << c.what;
  }
}

TEST(StyleSetRefusals, WriterRefusesWhatTheReaderWouldRefuse) {
  StyleSet set;
  set.Reset();
  // The same limit as in reading, 1023 bytes, so a file that was written can be read back.
  set.textStyles->DefaultStyle().faceName = std::string(1024, 'x');
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(set.Encode(bytes));
  set.textStyles->DefaultStyle().faceName = std::string(1023, 'x');
  EXPECT_TRUE(set.Encode(bytes));
  // Three bytes cannot even hold the 40-byte header; the writer checks the bitmap, not just its
  // length.
  set.pointStyles->DefaultStyle().image = {1, 2, 3};
  EXPECT_FALSE(set.Encode(bytes));
}

TEST(StyleScaleTable, LaterTablesWinAndUnstyledTypesHaveNoLimit) {
  StyleSet set;
  set.Reset();
  PointStyle point;
  point.id = 5;
  point.maxScale = 100;
  point.labelScale = 10;
  set.pointStyles->Append(point);
  // The same point style is appended again under id 2, so ids 5 and 2 both start with limits 100
  // and 10.
  point.id = 2;
  set.pointStyles->Append(point);
  LineStyle line;
  line.id = 5;
  line.maxScale = 200;
  line.labelScale = 20;
  set.lineStyles->Append(line);
  line.id = 2;
  line.maxScale = 0;  // no limit
  set.lineStyles->Append(line);
  AreaStyle area;
  area.id = 5;
  area.maxScale = 300;
  area.labelScale = 30;
  set.areaStyles->Append(area);
  TextStyle text;
  // If text styles counted, this id would stretch the scale table to 61 entries.
  text.id = 60;
  set.textStyles->Append(text);

  StyleScaleTable scales;
  scales.Build(set);
  ASSERT_EQ(scales.Count(), 6u);  // text styles take no part
  // Id 5 is styled as point, line and area with 100, 200 and 300; the area's values stand.
  EXPECT_EQ(scales[5].maxScale, 300.0f);
  EXPECT_EQ(scales[5].labelScale, 30.0f);
  EXPECT_EQ(scales[5].doubleLabelScale, 60.0f);
  // The line style for id 2 also replaces the point's limit of 100, although its own maximum is 0:
  // a later "no limit" wins over an earlier limit.
  EXPECT_EQ(scales[2].maxScale, FLT_MAX);
  EXPECT_EQ(scales[2].labelScale, 20.0f);
  EXPECT_EQ(scales[3].maxScale, FLT_MAX);
  EXPECT_EQ(scales[3].labelScale, 0.0f);

  // A smaller set keeps the table's size and the entries it does not style.
  StyleSet small;
  small.Reset();
  line.id = 1;
  line.maxScale = 7;
  small.lineStyles->Append(line);
  // Builds into the table that already holds the first set. The highest id is now 1, yet the six
  // entries stay.
  scales.Build(small);
  ASSERT_EQ(scales.Count(), 6u);
  EXPECT_EQ(scales[1].maxScale, 7.0f);
  // Id 5 has no style in the small set, so the area's 300 from the first Build remains. A caller
  // that wants none of the old entries needs a new table.
  EXPECT_EQ(scales[5].maxScale, 300.0f);
}

}  // namespace
