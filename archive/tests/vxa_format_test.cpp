// Archive format: header checks, path hashes, record round trips, block coding and loading the layout.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "archive/vxa_format.h"

namespace {

TEST(VxaHeader, RoundTripsAndRefusesEachBadField) {
  vxa::Header header;
  header.entry_count = 3;
  header.block_table_offset = 256 + 3 * 32;
  header.data_offset = header.block_table_offset + 8;
  header.unpacked_size = 32768;
  header.longest_path = 12;
  header.copyright = std::string(200, 'c');  // cut to 127
  header.comment = "Map of Bayreuth";
  uint8_t bytes[vxa::kHeaderSize];
  vxa::SerializeHeader(header, bytes);

  vxa::Header back;
  ASSERT_EQ(vxa::ParseHeader(bytes, &back), vxa::HeaderCheck::kOk);
  EXPECT_EQ(back.entry_count, 3u);
  EXPECT_EQ(back.data_offset, header.data_offset);
  EXPECT_EQ(back.copyright, std::string(127, 'c'));
  EXPECT_EQ(back.comment, "Map of Bayreuth");

  struct Patch {
    size_t offset;
    int delta;
    vxa::HeaderCheck expected;
  } patches[] = {
      {0, 1, vxa::HeaderCheck::kNotArchive},
      {3, 1, vxa::HeaderCheck::kNotArchive},
      {4, 1, vxa::HeaderCheck::kBadVersion},
      {8, 1, vxa::HeaderCheck::kBadSum},   // sum off by one
      {8, -1, vxa::HeaderCheck::kBadSum},
      {200, 1, vxa::HeaderCheck::kBadSum},  // comment changed behind the sum's back
  };
  for (const auto& p : patches) {
    uint8_t patched[vxa::kHeaderSize];
    std::copy(bytes, bytes + vxa::kHeaderSize, patched);
    patched[p.offset] = static_cast<uint8_t>(patched[p.offset] + p.delta);
    EXPECT_EQ(vxa::ParseHeader(patched, &back), p.expected) << "offset " << p.offset;
  }
}

TEST(VxaHash, KnownValuesAndCaseFolding) {
  // Three bytes or fewer: no table value enters, both hashes are the bytes read big-endian.
  EXPECT_EQ(vxa::HashPath("ABC"), (vxa::PathHash{0x00414243, 0x00414243}));
  EXPECT_EQ(vxa::HashPath("abc"), vxa::HashPath("ABC"));
  EXPECT_EQ(vxa::HashPath(""), (vxa::PathHash{0, 0}));
  // The fifth byte brings in the entry of the first byte: h = ((h << 8) | b) ^ T[h >> 24].
  // For "ABCDE": after "ABCD" h = 0x41424344 and the top byte 0x41 = bits 0 and 6.
  const uint32_t t1_41 = 0x23788D5E ^ 0x669FB02E;
  const uint32_t t2_41 = 0x1434182E ^ 0x553865A2;
  EXPECT_EQ(vxa::HashPath("ABCDE"), (vxa::PathHash{0x42434445 ^ t1_41, 0x42434445 ^ t2_41}));
  EXPECT_EQ(vxa::HashPath("maps\\stra\xDF" "e.dat"), vxa::HashPath("MAPS\\STRA\xDF" "E.DAT"));
  EXPECT_EQ(vxa::HashPath("\xE4"), vxa::HashPath("\xC4"));  // Latin-1 letters fold like ASCII ones
}

TEST(VxaRecords, DirectoryAndListRecordsRoundTrip) {
  vxa::DirectoryRecord d{0xDEADBEEF, 0x01234567, 5, 65536, 1234, 2, 1, 0x20, 0x89ABCDEF};
  uint8_t dbytes[vxa::kDirectoryRecordSize];
  vxa::SerializeDirectoryRecord(d, dbytes);
  const auto d2 = vxa::ParseDirectoryRecord(dbytes);
  EXPECT_EQ(d2.hash1, d.hash1);
  EXPECT_EQ(d2.data_sum, d.data_sum);
  EXPECT_EQ(d2.method, 2);
  EXPECT_EQ(d2.alignment, 1);

  vxa::ListRecord l;
  l.directory_index = 7;
  l.path = std::string(256, 'p');  // fills the field without a terminator
  l.write_time = 0x01D0000012345678ull;
  l.short_name = "LONGNAME.TXT";
  uint8_t lbytes[vxa::kListRecordSize];
  vxa::SerializeListRecord(l, lbytes);
  const auto l2 = vxa::ParseListRecord(lbytes);
  EXPECT_EQ(l2.directory_index, 7u);
  EXPECT_EQ(l2.path, std::string(255, 'p'));  // a reader never runs past the field
  EXPECT_EQ(l2.write_time, l.write_time);
  EXPECT_EQ(l2.short_name, "LONGNAME.TXT");
}

TEST(VxaBlocks, EachMethodRoundTripsAndIncompressibleDataIsStoredRaw) {
  std::mt19937 rng(11);
  std::vector<uint8_t> text(vxa::kBlockSize);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("Hauptstrasse 12|"[i % 16] + (rng() % 3 == 0));
  std::vector<uint8_t> noise(vxa::kBlockSize);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());

  for (auto method : {vxa::Method::kNone, vxa::Method::kLzss, vxa::Method::kDeflate}) {
    for (const auto* data : {&text, &noise}) {
      std::vector<uint8_t> stored(vxa::kBlockSize);
      const size_t n = vxa::EncodeBlock(data->data(), method, stored.data());
      const bool compressible = data == &text && method != vxa::Method::kNone;
      EXPECT_EQ(n < vxa::kBlockSize, compressible);
      std::vector<uint8_t> out(vxa::kBlockSize);
      ASSERT_TRUE(vxa::DecodeBlock(stored.data(), n, out.data(), vxa::kBlockSize));
      EXPECT_EQ(out, *data);
    }
  }
}

TEST(VxaBlocks, InvalidCodingsAreRefused) {
  std::vector<uint8_t> out(vxa::kBlockSize);
  struct Case {
    const char* what;
    std::vector<uint8_t> stored;
    size_t expected;
  } cases[] = {
      {"empty", {}, vxa::kBlockSize},
      {"unknown coding byte", {7, 0, 0, 1}, 1},
      {"unknown method word", {2, 9, 0, 1}, 1},
      {"stored payload too short", {2, 0, 0, 'a'}, 2},
      {"deflate garbage", {2, 8, 0, 0xFF, 0xFF, 0xFF}, 1},
      {"lzss short output", {1, 0xFF, 'a', 'b'}, 3},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(vxa::DecodeBlock(c.stored.data(), c.stored.size(), out.data(), c.expected)) << c.what;
  }
  // A first byte of 1 in a full-length block is data, not a coding byte.
  std::vector<uint8_t> raw(vxa::kBlockSize, 1);
  EXPECT_TRUE(vxa::DecodeBlock(raw.data(), raw.size(), out.data(), vxa::kBlockSize));
  EXPECT_EQ(out, raw);
  // An unpadded last block: method word 0 with just the remaining bytes.
  std::vector<uint8_t> last = {2, 0, 0, 'x'};
  EXPECT_TRUE(vxa::DecodeBlock(last.data(), last.size(), out.data(), 1));
  EXPECT_EQ(out[0], 'x');
}

TEST(VxaBlocks, DeflateBlocksDecodeAlikeAfterRefusedOnesAndOnEveryThread) {
  // One inflate stream serves every block of a thread: a stream left half-way by a cut or broken block must not
  // spoil the next one.
  std::mt19937 rng(12);
  std::vector<std::vector<uint8_t>> blocks(3, std::vector<uint8_t>(vxa::kBlockSize));
  for (auto& block : blocks) {
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>("Ringstrasse 7|"[i % 14] + rng() % 2);
  }
  std::vector<std::vector<uint8_t>> stored;
  for (const auto& block : blocks) {
    std::vector<uint8_t> coded(vxa::kBlockSize);
    coded.resize(vxa::EncodeBlock(block.data(), vxa::Method::kDeflate, coded.data()));
    ASSERT_LT(coded.size(), vxa::kBlockSize);
    stored.push_back(coded);
  }
  const auto decode_all = [&] {
    std::vector<uint8_t> out(vxa::kBlockSize);
    for (size_t i = 0; i < blocks.size(); ++i) {
      // Cut half-way, then broken at its end, then whole.
      EXPECT_FALSE(vxa::DecodeBlock(stored[i].data(), stored[i].size() / 2, out.data(), vxa::kBlockSize));
      std::vector<uint8_t> broken = stored[i];
      broken.back() ^= 0xFF;
      broken.push_back(0xFF);
      vxa::DecodeBlock(broken.data(), broken.size(), out.data(), vxa::kBlockSize);
      ASSERT_TRUE(vxa::DecodeBlock(stored[i].data(), stored[i].size(), out.data(), vxa::kBlockSize));
      EXPECT_EQ(out, blocks[i]);
    }
  };
  decode_all();
  std::thread other(decode_all);
  other.join();
  decode_all();
}

// A small archive in memory: header, two directory records, a block table of two blocks and two short blocks.
struct LayoutFixture {
  vxa::Header header;
  vxa::DirectoryRecord records[2];
  uint32_t table[3] = {0, 0, 0};
  std::vector<uint8_t> bytes;

  LayoutFixture() {
    header.entry_count = 2;
    header.directory_offset = vxa::kHeaderSize;
    header.block_table_offset = vxa::kHeaderSize + 2 * vxa::kDirectoryRecordSize;
    header.data_offset = header.block_table_offset + 12;
    header.unpacked_size = vxa::kBlockSize + 100;
    records[0] = {1, 1, 1, 1024, 5, 0, 0, 0, 0};
    records[1] = {2, 0, 0, 1029, 100, 0, 0, 0, 0};
    table[0] = header.data_offset;
    table[1] = header.data_offset + 10;
    table[2] = header.data_offset + 30;
  }

  std::vector<uint8_t>& Build() {
    bytes.assign(table[2] > header.data_offset ? header.data_offset + 30 : header.data_offset, 0);
    vxa::SerializeHeader(header, bytes.data());
    for (int i = 0; i < 2; ++i) {
      vxa::SerializeDirectoryRecord(records[i], bytes.data() + vxa::kHeaderSize + i * vxa::kDirectoryRecordSize);
    }
    for (int i = 0; i < 3; ++i) StoreU32(bytes.data() + header.block_table_offset + 4 * i, table[i]);
    return bytes;
  }

  // Reads from `bytes`; the read numbered `fail_at` (from 0) fails.
  vxa::LayoutError Load(vxa::Layout* layout, int fail_at = -1) {
    int calls = 0;
    const vxa::LayoutReader read = [&](uint64_t offset, size_t length, uint8_t* out) {
      if (calls++ == fail_at || offset + length > bytes.size()) return false;
      std::memcpy(out, bytes.data() + offset, length);
      return true;
    };
    return vxa::LoadLayout(read, bytes.size(), layout);
  }
};

TEST(VxaLayout, LoadsHeaderDirectoryAndBlockTable) {
  LayoutFixture fixture;
  fixture.Build();
  vxa::Layout layout;
  ASSERT_EQ(fixture.Load(&layout), vxa::LayoutError::kNone);
  EXPECT_EQ(layout.header.entry_count, 2u);
  ASSERT_EQ(layout.directory.size(), 2u);
  EXPECT_EQ(layout.directory[1].hash1, 2u);
  EXPECT_EQ(layout.directory[1].size, 100u);
  EXPECT_EQ(layout.block_table, (std::vector<uint32_t>{fixture.table[0], fixture.table[1], fixture.table[2]}));
}

TEST(VxaLayout, EveryFailedReadIsAReadErrorAndLeavesTheLayout) {
  LayoutFixture fixture;
  fixture.Build();
  // Three reads: header, directory, block table.
  for (int fail_at = 0; fail_at < 3; ++fail_at) {
    vxa::Layout layout;
    layout.header.comment = "untouched";
    EXPECT_EQ(fixture.Load(&layout, fail_at), vxa::LayoutError::kReadError) << "read " << fail_at;
    EXPECT_EQ(layout.header.comment, "untouched");
    EXPECT_TRUE(layout.directory.empty());
  }
}

TEST(VxaLayout, RefusesEachBrokenStructure) {
  struct Case {
    const char* name;
    std::function<void(LayoutFixture&)> change;
    vxa::LayoutError expected;
  } cases[] = {
      {"no signature", [](LayoutFixture& f) { f.bytes[1] = 'Y'; }, vxa::LayoutError::kNotArchive},
      {"version", [](LayoutFixture& f) { StoreU32(f.bytes.data() + 4, 201); }, vxa::LayoutError::kBadVersion},
      {"header sum", [](LayoutFixture& f) { ++f.bytes[200]; }, vxa::LayoutError::kBadSum},
      {"short file", [](LayoutFixture& f) { f.bytes.resize(100); }, vxa::LayoutError::kReadError},
      // Counts and offsets from the header that reach past the file: refused before anything is allocated.
      {"entry count", [](LayoutFixture& f) { f.header.entry_count = 0x10000000; f.Build(); },
       vxa::LayoutError::kOutsideFile},
      {"directory offset", [](LayoutFixture& f) { f.header.directory_offset = 0xFFFFFFF0u; f.Build(); },
       vxa::LayoutError::kOutsideFile},
      {"unpacked size", [](LayoutFixture& f) { f.header.unpacked_size = 0xFFFFFFFFu; f.Build(); },
       vxa::LayoutError::kOutsideFile},
      // Structures that fit the file but contradict each other.
      {"falling block table", [](LayoutFixture& f) { std::swap(f.table[1], f.table[2]); f.Build(); },
       vxa::LayoutError::kBadLayout},
      {"record past the stream", [](LayoutFixture& f) { f.records[1].size = 0x10000; f.Build(); },
       vxa::LayoutError::kBadLayout},
      {"unsorted directory", [](LayoutFixture& f) { f.records[1].hash1 = 0; f.Build(); },
       vxa::LayoutError::kBadLayout},
  };
  for (const Case& c : cases) {
    LayoutFixture fixture;
    fixture.Build();
    c.change(fixture);
    vxa::Layout layout;
    EXPECT_EQ(fixture.Load(&layout), c.expected) << c.name;
  }
}

}  // namespace
