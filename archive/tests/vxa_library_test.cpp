// Archive library: mounting, reading through every read mode, error codes, caches, directory search, and the two
// shared libraries bound at run time.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "archive/tests/archive_fixture.h"
#include "archive/vxa_api.h"
#include "archive/vxa_library.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/module.h"
#include "platform/kernel/settings.h"

namespace {

using vxa_test::SampleArchive;
using vxa_test::ScratchFolder;

// Every path in these tests is written as 8-bit text or built from a folder name, while the engine
// takes UTF-16, so paths pass through this conversion first.
std::u16string U(const std::string& text) { return platform::Cp1252ToUtf16(text); }

// Gives every test a freshly reset library, its own scratch folder and a sample archive whose
// contents (a, b, big) are at hand to compare with what the library returns.
class ArchiveLibrary : public ::testing::Test {
 protected:
  void SetUp() override { vxa::ResetForTesting(); }
  // The count is checked before the reset, which could otherwise hide a record that the test left
  // open. A test that forgets a CloseHandle therefore fails here, even when all its own checks
  // passed.
  void TearDown() override {
    EXPECT_EQ(vxa::OpenRecordCount(), 0u);
    vxa::ResetForTesting();
  }

  // Opens, reads to the end and closes. An empty result can mean an empty file or a failed open;
  // `error` tells them apart and is written just when the open fails. A read that fails midway
  // ends the loop the same way as the end of the file does, so callers notice it by comparing the
  // bytes.
  std::vector<uint8_t> ReadAll(const std::string& path, DWORD* error = nullptr) {
    HANDLE h = vxa::CreateFile(U(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // The library's codes are signed. The cast keeps their bits, and a caller has to cast back
      // to int32_t before comparing, as PlainFilesPassThrough does.
      if (error) *error = static_cast<DWORD>(vxa::GetError());
      return {};
    }
    std::vector<uint8_t> out;
    uint8_t chunk[7000];  // not a divisor of the block size: reads cross block boundaries
    DWORD got = 0;
    while (vxa::ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) out.insert(out.end(), chunk, chunk + got);
    EXPECT_TRUE(vxa::CloseHandle(h));
    return out;
  }

  ScratchFolder m_folder;
  SampleArchive m_sample;
};

// Runs three methods times four read modes, twelve mounts in all, over the same sample, so a
// difference between two rounds can come from the method or the mode but not from the contents.
TEST_F(ArchiveLibrary, EveryMethodAndReadModeGivesTheStoredBytes) {
  for (auto method : {vxa::Method::kNone, vxa::Method::kLzss, vxa::Method::kDeflate}) {
    const std::string archive = m_folder / ("m" + std::to_string(static_cast<int>(method)) + ".vxa");
    ASSERT_EQ(m_sample.Write(archive, method), "");
    for (DWORD mode : {vxa::kReadPlain, vxa::kReadUnbuffered, vxa::kReadRawCache, vxa::kReadMapped}) {
      SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(method) << " mode " << mode);
      // Just the raw-cache mode gets a raw read cache, of 65,536 bytes; the other modes get 0.
      // Setting it in every round keeps the size of one round from carrying over into the next.
      vxa::SetCacheSize(vxa::kRawReadCache, mode == vxa::kReadRawCache ? 65536 : 0);
      ASSERT_TRUE(vxa::Mount(U(archive), u"ARC:", GENERIC_READ, FILE_SHARE_READ, mode)) << vxa::GetError();
      EXPECT_EQ(ReadAll("ARC:a.txt"), m_sample.a);
      EXPECT_EQ(ReadAll("arc:BIG.DAT"), m_sample.big);  // paths match without regard to case
      EXPECT_EQ(ReadAll("ARC:SUB\\b.txt"), m_sample.b);
      EXPECT_EQ(ReadAll("ARC:sub/b.txt"), m_sample.b);  // "/" works as a separator too
      EXPECT_TRUE(ReadAll("ARC:empty.txt").empty());
      // Without this the next round would put its mount on top of this one at the same mount
      // point, and a lookup that failed in the new mount could be answered by the old one.
      ASSERT_TRUE(vxa::UnMount(u"ARC:"));
    }
  }
}

// Small files share blocks; with a decoded-block cache of one block, reading them in an order that jumps between
// blocks would decode a shared block again for every file around it. Each coded block is decoded once instead.
TEST_F(ArchiveLibrary, BlocksSharedByFilesAreDecodedOnce) {
  // Just the two coding methods are of interest: with kNone, EncodeBlock stores the block as it is
  // and there is nothing to decode.
  for (auto method : {vxa::Method::kLzss, vxa::Method::kDeflate}) {
    SCOPED_TRACE(static_cast<int>(method));
    const std::string archive = m_folder / ("shared" + std::to_string(static_cast<int>(method)) + ".vxa");
    std::vector<std::vector<uint8_t>> files;
    vxa::ArchiveWriter writer;
    int root = -1;
    // Add hands back the index of the root folder through its last argument, and the files below
    // name it as their parent. The closing "..." entry is added beside the root, with parent -1.
    writer.Add(vxa_test::Folder("."), -1, &root);
    writer.Add(vxa_test::Folder("..."), -1);
    for (uint32_t i = 0; i < 40; ++i) {
      files.push_back(vxa_test::Bytes(10 + i, 3000));  // 120,000 bytes: four blocks, each holding boundaries
      writer.Add(vxa_test::File("f" + std::to_string(i) + ".dat", files.back(), method), root);
    }
    std::string error;
    ASSERT_TRUE(writer.Write(archive, &error)) << error;
    // A request of 1 still gives a cache of one block, since small sizes are rounded up;
    // CacheSizesRoundAsDocumented shows the same with 1000 becoming 32,768.
    vxa::SetCacheSize(vxa::kDecodedCache, 1);
    ASSERT_TRUE(vxa::Mount(U(archive), u"ARC:", GENERIC_READ, FILE_SHARE_READ, vxa::kReadPlain)) << vxa::GetError();
    // Clears the counters, with no interest in their values, after the mount and before the first
    // read, so that nothing counted while mounting is added to the four misses expected below.
    vxa::DecodedCacheCounts(nullptr, nullptr, true);
    for (int pass = 0; pass < 2; ++pass) {
      for (uint32_t k = 0; k < files.size(); ++k) {
        // 17 and 40 have no common factor, so k * 17 mod 40 reaches each index once: 0, 17, 34,
        // 11, 28, 5 and so on. Neighbouring reads are 17 files (51,000 bytes) or 23 files (69,000
        // bytes) apart, more than one block of 32,768, so a one-block cache alone could not serve
        // them.
        const uint32_t i = (k * 17) % 40;  // every file once, jumping between blocks
        ASSERT_EQ(ReadAll("ARC:f" + std::to_string(i) + ".dat"), files[i]) << i;
      }
    }
    uint64_t hits = 0, misses = 0;
    vxa::DecodedCacheCounts(&hits, &misses, true);
    // 40 files of 3000 bytes make 120,000 bytes: three blocks of 32,768 hold 98,304 and the
    // remaining 21,696 need a fourth. Both passes together, 80 reads, may cause just these four
    // misses; a higher count means that a block was decoded again.
    EXPECT_EQ(misses, 4u);
    EXPECT_GT(hits, 0u);
    ASSERT_TRUE(vxa::UnMount(u"ARC:"));
  }
}

// Checks the limits of a seek, that a failed seek changes nothing, and that an open file holds its
// mount in place.
TEST_F(ArchiveLibrary, SeeksStayInsideTheFile) {
  const std::string archive = m_folder / "s.vxa";
  ASSERT_EQ(m_sample.Write(archive, vxa::Method::kLzss), "");
  // The mount point is a folder path here, not just a drive. The calls below spell it in another
  // case and with a closing backslash, and all spellings must find this mount.
  ASSERT_TRUE(vxa::Mount(U(archive), u"X:\\maps", GENERIC_READ, FILE_SHARE_READ, 0));
  HANDLE h = vxa::CreateFile(u"x:\\MAPS\\big.dat", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const DWORD size = static_cast<DWORD>(m_sample.big.size());
  EXPECT_EQ(vxa::SetFilePointer(h, 0, nullptr, FILE_END), size);  // exactly the size is allowed
  // The position is already at the end, so one more byte would be size + 1, the first value past
  // the allowed range.
  EXPECT_EQ(vxa::SetFilePointer(h, 1, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(vxa::GetError(), vxa::kErrSeek);
  EXPECT_EQ(vxa::SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  // 7 is none of FILE_BEGIN, FILE_CURRENT and FILE_END; an unknown method fails even with a
  // distance of 0.
  EXPECT_EQ(vxa::SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(vxa::SetFilePointer(h, 0, nullptr, FILE_CURRENT), size);  // failed seeks left the position
  // Position 40,000 is more than one block of 32,768 bytes into the file, so the read after it has
  // to pick a later block than the file's first one. The sample's big file must stay longer than
  // that for the comparison below.
  EXPECT_EQ(vxa::SetFilePointer(h, 40000, nullptr, FILE_BEGIN), 40000u);
  uint8_t byte = 0;
  DWORD got = 0;
  ASSERT_TRUE(vxa::ReadFile(h, &byte, 1, &got, nullptr));
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(byte, m_sample.big[40000]);
  // Unmounting while a file is open is refused.
  EXPECT_FALSE(vxa::UnMount(u"X:\\MAPS\\"));
  EXPECT_EQ(vxa::GetError(), vxa::kErrFilesOpen);
  EXPECT_TRUE(vxa::CloseHandle(h));
  EXPECT_TRUE(vxa::UnMount(u"X:\\MAPS\\"));
  // The mount is gone after the call above, so the same mount point is now unknown. This also
  // shows that the first UnMount really removed it.
  EXPECT_FALSE(vxa::UnMount(u"X:\\MAPS"));
  EXPECT_EQ(vxa::GetError(), vxa::kErrNoSuchMount);
}

// Covers three groups of rules: which open requests are refused and with what code, when a second
// open of the same file is admitted, and which handles are accepted.
TEST_F(ArchiveLibrary, OpenRulesGiveTheirErrorCodes) {
  const std::string archive = m_folder / "o.vxa";
  ASSERT_EQ(m_sample.Write(archive, vxa::Method::kDeflate), "");
  ASSERT_TRUE(vxa::Mount(U(archive), u"A:", GENERIC_READ, FILE_SHARE_READ, 0));
  // The same archive is mounted a second time with access 0, so that the last case differs from a
  // normal open in the access of its mount alone.
  ASSERT_TRUE(vxa::Mount(U(archive), u"Z:", 0, FILE_SHARE_READ, 0));
  struct Case {
    const char* path;
    DWORD access, share, creation, flags;
    int32_t error;
  } cases[] = {
      {"A:a.txt", GENERIC_READ, FILE_SHARE_READ, CREATE_ALWAYS, 0, vxa::kErrNotOpenExisting},
      {"A:SUB", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, vxa::kErrIsFolder},
      {"A:a.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, vxa::kErrAccessDenied},
      {"A:a.txt", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, 0, vxa::kErrAccessDenied},  // mount is read-only
      {"Z:a.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, vxa::kErrAccessDenied},   // mounted with access 0
  };
  for (const auto& c : cases) {
    // Clears the code left by the previous case. Three cases in a row expect kErrAccessDenied, and
    // a call that failed without setting a code would otherwise pass on the old one.
    vxa::SetError(0);
    EXPECT_EQ(vxa::CreateFile(U(c.path), c.access, c.share, nullptr, c.creation, c.flags, nullptr), INVALID_HANDLE_VALUE)
        << c.path;
    EXPECT_EQ(vxa::GetError(), c.error) << c.path;
  }
  // Sharing: a second reader with the same share mode is admitted, one with another share mode is not.
  HANDLE first = vxa::CreateFile(u"A:a.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE second = vxa::CreateFile(u"A:a.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  EXPECT_EQ(vxa::CreateFile(u"A:a.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(vxa::GetError(), vxa::kErrAccessDenied);
  // Handles are checked against the live ones: closed, forged and null handles are refused.
  EXPECT_TRUE(vxa::CloseHandle(first));
  // `second` is still open on the same entry, so the refusal must come from this handle being
  // closed and not from the state of the entry.
  EXPECT_FALSE(vxa::CloseHandle(first));
  EXPECT_EQ(vxa::GetError(), vxa::kErrBadHandle);
  DWORD got = 0;
  uint8_t byte;
  // The value belongs to no open file. The library has to look it up among its live handles and
  // must not follow it as a pointer.
  EXPECT_FALSE(vxa::ReadFile(reinterpret_cast<HANDLE>(0x1234), &byte, 1, &got, nullptr));
  // A bad handle gives 0 here, not INVALID_SET_FILE_POINTER as a refused seek does. A caller
  // cannot tell this 0 from position 0 without asking for the error code.
  EXPECT_EQ(vxa::SetFilePointer(nullptr, 0, nullptr, FILE_BEGIN), 0u);
  EXPECT_EQ(vxa::GetError(), vxa::kErrBadHandle);
  EXPECT_TRUE(vxa::CloseHandle(second));
}

// Takes one good archive, changes a single 32-bit value per round and expects the mount to fail
// with the code of the check that this value reaches. New checks in ParseHeader or CheckLayout can
// get a row of their own here.
TEST_F(ArchiveLibrary, BadArchivesAreRefusedAtMount) {
  const std::string good = m_folder / "g.vxa";
  ASSERT_EQ(m_sample.Write(good, vxa::Method::kLzss), "");
  std::vector<uint8_t> bytes;
  {
    std::ifstream in(good, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Header byte 20 holds the offset of the block table. table + 4 is then the table's second
  // entry, which is the end of the first block and the start of the second.
  const uint32_t table = LoadU32(bytes.data() + 20);
  // Offsets below 256 change the header. 256 + 8 and 256 + 12 are the list_index and offset fields
  // of the first directory record, and table + 4 changes the block table. HeaderSum covers the
  // header alone, so the rows outside it need no new sum.
  struct Patch {
    const char* what;
    size_t offset;
    uint32_t value;  // written as u32 unless resize is set
    // Set where the header is changed in a field that ParseHeader or the layout checks look at
    // beyond the sum; with the old sum, an entry count or unpacked size would be answered by
    // kErrHeaderSum and never reach its own check.
    bool fix_sum;
    int32_t error;
  } patches[] = {
      {"signature", 0, 0x00415857, false, vxa::kErrSignature},
      {"version", 4, 201, true, vxa::kErrVersion},
      {"header sum off by one", 8, LoadU32(bytes.data() + 8) + 1, false, vxa::kErrHeaderSum},
      {"entry count beyond the file", 12, 0x10000000, true, vxa::kErrArchiveData},
      {"unpacked size beyond the table", 28, 0x7FFFFFFF, true, vxa::kErrArchiveData},
      {"falling block table", table + 4, 0, false, vxa::kErrArchiveData},
      {"block past the file end", table + 4, 0x7FFFFFF0, false, vxa::kErrArchiveData},
      {"directory offset into the stream's end", 256 + 12, 0xFFFFFF00, false, vxa::kErrArchiveData},
      {"listing index out of range", 256 + 8, 5000, false, vxa::kErrArchiveData},
  };
  for (const auto& p : patches) {
    std::vector<uint8_t> patched = bytes;
    StoreU32(patched.data() + p.offset, p.value);
    // Can be computed in place after the patch, because HeaderSum leaves out bytes 8 to 11, where
    // the sum itself is stored.
    if (p.fix_sum) StoreU32(patched.data() + 8, vxa::HeaderSum(patched.data()));
    const std::string path = m_folder / "bad.vxa";
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before Mount opens it. Each round overwrites the file of the round before.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(patched.data()),
                                                 static_cast<std::streamsize>(patched.size()));
    EXPECT_FALSE(vxa::Mount(U(path), u"B:", GENERIC_READ, FILE_SHARE_READ, 0)) << p.what;
    EXPECT_EQ(vxa::GetError(), p.error) << p.what;
    std::u16string archive, mount_point;
    EXPECT_FALSE(vxa::Mounted(0, &archive, &mount_point)) << "a failed mount leaves no trace: " << p.what;
  }
  EXPECT_FALSE(vxa::Mount(U(m_folder / "missing.vxa"), u"B:", GENERIC_READ, FILE_SHARE_READ, 0));
  EXPECT_EQ(vxa::GetError(), vxa::kErrCannotOpenArchive);
  // Mount point and longest stored path together may not exceed 260 characters.
  EXPECT_FALSE(vxa::Mount(U(good), U(std::string(255, 'M')), GENERIC_READ, FILE_SHARE_READ, 0));
  EXPECT_EQ(vxa::GetError(), vxa::kErrPathTooLong);
}

// Both archives hold a.txt, but just the older one holds big.dat. Reading both names shows that
// the newer mount hides what it contains and lets other names through to the older one.
TEST_F(ArchiveLibrary, NewerMountWinsAndMountedListsNewestFirst) {
  const std::string one = m_folder / "one.vxa";
  const std::string two = m_folder / "two.vxa";
  ASSERT_EQ(m_sample.Write(one, vxa::Method::kDeflate), "");
  vxa::ArchiveWriter writer;
  int root = -1;
  writer.Add(vxa_test::Folder("."), -1, &root);
  writer.Add(vxa_test::Folder("..."), -1);
  writer.Add(vxa_test::File("a.txt", {'n', 'e', 'w'}), root);
  std::string error;
  ASSERT_TRUE(writer.Write(two, &error)) << error;
  ASSERT_TRUE(vxa::Mount(U(one), u"M:", GENERIC_READ, FILE_SHARE_READ, 0));
  ASSERT_TRUE(vxa::Mount(U(two), u"M:", GENERIC_READ, FILE_SHARE_READ, 0));
  EXPECT_EQ(ReadAll("M:a.txt"), (std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(ReadAll("M:big.dat"), m_sample.big);
  std::u16string archive, mount_point;
  ASSERT_TRUE(vxa::Mounted(0, &archive, &mount_point));
  EXPECT_EQ(mount_point, u"M:");
  // The archive path comes back in upper case, so a caller must not compare it with the spelling
  // it mounted.
  EXPECT_EQ(archive, platform::Utf16UpperString(U(two)));
  EXPECT_TRUE(vxa::UnMount(u"M:"));  // the newest first
  // The older mount was hidden, not replaced: its a.txt is visible again once the newer one is
  // gone.
  EXPECT_EQ(ReadAll("M:a.txt"), m_sample.a);
  EXPECT_TRUE(vxa::UnMount(u"M:"));
}

TEST_F(ArchiveLibrary, CacheSizesRoundAsDocumented) {
  DWORD size = 0;
  // Depends on the reset in SetUp, since other tests change this cache. 262,144 bytes are eight
  // blocks of 32,768.
  EXPECT_EQ(vxa::GetCacheSize(vxa::kDecodedCache, &size), 262144u);
  // 1000 is less than one decoded block and is raised to a whole one, so the cache can hold at
  // least one block.
  vxa::SetCacheSize(vxa::kDecodedCache, 1000);
  EXPECT_EQ(vxa::GetCacheSize(vxa::kDecodedCache, &size), 32768u);
  // This cache rounds the other way: 32,768 is the largest multiple of its 8192-byte blocks within
  // 40,000, as a fifth block would end at 40,960.
  vxa::SetCacheSize(vxa::kRawReadCache, 40000);
  EXPECT_EQ(vxa::GetCacheSize(vxa::kRawReadCache, &size), 32768u);
  vxa::GetCacheBlockSize(vxa::kRawReadCache, &size);
  EXPECT_EQ(size, 8192u);
  vxa::SetCacheBlockSize(vxa::kRawReadCache, 16384);
  EXPECT_EQ(vxa::GetCacheSize(vxa::kRawReadCache, &size), 32768u);
  // An unknown kind comes back as the return value itself, with the size set to 0.
  EXPECT_EQ(vxa::GetCacheSize(9, &size), 9u);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(vxa::SupportVersion(0x02000003));
  EXPECT_FALSE(vxa::SupportVersion(0x02000004));
  EXPECT_FALSE(vxa::SupportVersion(0x01FFFFFF));
}

// Mounts the archive over a folder that really exists, so that one search has to join two sources:
// the archive's entries first, then the files on disk whose names the archive does not hold.
TEST_F(ArchiveLibrary, SearchListsArchiveEntriesThenUnshadowedRealFiles) {
  const std::string archive = m_folder / "f.vxa";
  ASSERT_EQ(m_sample.Write(archive, vxa::Method::kDeflate), "");
  const std::string mount = m_folder / "mnt";
  std::filesystem::create_directory(mount);
  vxa_test::PutFile(mount + "/real.txt", "real");
  vxa_test::PutFile(mount + "/A.TXT", "shadowed by the archive");
  ASSERT_TRUE(vxa::Mount(U(archive), U(mount), GENERIC_READ, FILE_SHARE_READ, 0));

  // Collects the names of one search in the order they arrive. A pattern without a match gives an
  // empty list, and no FindClose is due then, as there is no search handle.
  auto list = [&](const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data{};
    HANDLE search = vxa::FindFirstFile(U(pattern), &data);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      std::string name = platform::Utf16ToCp1252(data.cFileName);
      // Archive entries carry the offline attribute and real files do not. The brackets make the
      // source of each name visible in the comparisons below.
      if (data.dwFileAttributes & FILE_ATTRIBUTE_OFFLINE) name = "[" + name + "]";
      names.push_back(name);
    } while (vxa::FindNextFile(search, &data));
    EXPECT_TRUE(vxa::FindClose(search));
    return names;
  };
  // Root of the archive: "." and its entries, not the closing "..."; then the real files but the shadowed one.
  auto root = list(mount + "/*");
  // The archive's part has a fixed order and is compared as a list: "." and the four entries of
  // the root. The real files follow in an order that this test does not rely on, so they go into a
  // set.
  std::vector<std::string> archived(root.begin(), root.begin() + 5);
  EXPECT_EQ(archived, (std::vector<std::string>{"[.]", "[SUB]", "[empty.txt]", "[big.dat]", "[a.txt]"}));
  std::set<std::string> real(root.begin() + 5, root.end());
  EXPECT_TRUE(real.count("real.txt"));
  EXPECT_FALSE(real.count("A.TXT"));
  // A subfolder reports "." first and ".." last.
  EXPECT_EQ(list(mount + "/SUB/*"), (std::vector<std::string>{"[.]", "[b.txt]", "[..]"}));
  // Patterns: "?" is one character, "*" any run, without regard to case.
  EXPECT_EQ(list(mount + "/?.TXT"), (std::vector<std::string>{"[a.txt]"}));
  EXPECT_EQ(list(mount + "/B*"), (std::vector<std::string>{"[big.dat]"}));
  // A marker value that the search must leave unchanged.
  vxa::SetError(-77);
  WIN32_FIND_DATAW data{};
  EXPECT_EQ(vxa::FindFirstFile(U(mount + "/nothing*"), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(vxa::GetError(), -77);  // nothing found leaves the last error alone
  EXPECT_TRUE(vxa::UnMount(U(mount)));
}

// With nothing mounted, a path goes to the real file system through the same calls, and a failure
// there still ends in one of the library's own codes.
TEST_F(ArchiveLibrary, PlainFilesPassThrough) {
  vxa_test::PutFile(m_folder / "plain.txt", "plain bytes");
  EXPECT_EQ(ReadAll(m_folder / "plain.txt"), (std::vector<uint8_t>{'p', 'l', 'a', 'i', 'n', ' ', 'b', 'y', 't', 'e', 's'}));
  DWORD error = 0;
  EXPECT_TRUE(ReadAll(m_folder / "absent.txt", &error).empty());
  EXPECT_EQ(static_cast<int32_t>(error), vxa::kErrOpenPlainFile);
}

// The shared libraries are loaded by name from the program folder, as their users do.
template <class Api, class Char>
void ReadThroughLibrary(const char* module_name, const std::string& archive, const std::vector<uint8_t>& expected,
                        const std::basic_string<Char>& archive_path, const std::basic_string<Char>& mount_point,
                        const std::basic_string<Char>& member) {
  // Must be in force before LoadLibraryA, which takes the library from this folder by name; the
  // setting lasts until this function returns.
  platform::ScopedSetting folder("program_folder", VXA_LIBRARY_DIR);
  HMODULE module = LoadLibraryA(module_name);
  ASSERT_NE(module, nullptr) << module_name;
  // Names are looked up as text and cast, so the compiler cannot check the signatures. `Api` has
  // to match the library's path type: Desktop for 8-bit paths, Handheld for UTF-16.
  auto mount = reinterpret_cast<typename Api::Mount>(GetProcAddress(module, "VXA_Mount"));
  auto unmount = reinterpret_cast<typename Api::UnMount>(GetProcAddress(module, "VXA_UnMount"));
  auto create = reinterpret_cast<typename Api::CreateFile>(GetProcAddress(module, "VXA_CreateFile"));
  auto read = reinterpret_cast<typename Api::ReadFile>(GetProcAddress(module, "VXA_ReadFile"));
  auto close = reinterpret_cast<typename Api::CloseHandle>(GetProcAddress(module, "VXA_CloseHandle"));
  auto last_error = reinterpret_cast<typename Api::GetLastError>(GetProcAddress(module, "VXA_GetLastError"));
  // A missing export gives null, so all six are checked before the first call.
  ASSERT_TRUE(mount && unmount && create && read && close && last_error);
  ASSERT_TRUE(mount(archive_path.c_str(), mount_point.c_str(), GENERIC_READ, FILE_SHARE_READ, 0)) << last_error();
  HANDLE h = create(member.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << last_error();
  // Ten bytes more than expected: a read that runs past the end of the member gives a larger `got`
  // and fails the comparison, which a buffer of the exact size would hide.
  std::vector<uint8_t> bytes(expected.size() + 10);
  DWORD got = 0;
  EXPECT_TRUE(read(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr));
  bytes.resize(got);
  EXPECT_EQ(bytes, expected);
  EXPECT_TRUE(close(h));
  EXPECT_TRUE(unmount(mount_point.c_str()));
  EXPECT_TRUE(FreeLibrary(module));
  (void)archive;
}

// Runs the same steps through both libraries with member paths in another case than the stored
// names. A fatal failure inside ReadThroughLibrary ends just that call, so the wide library is
// still tried when the 8-bit one fails.
TEST_F(ArchiveLibrary, SharedLibrariesServeEightBitAndWidePaths) {
  const std::string archive = m_folder / "lib.vxa";
  ASSERT_EQ(m_sample.Write(archive, vxa::Method::kLzss), "");
  ReadThroughLibrary<vxa_api::Desktop, char>("Vxa32.dll", archive, m_sample.b, archive, std::string("MAPS:"),
                                              std::string("maps:sub\\B.TXT"));
  ReadThroughLibrary<vxa_api::Handheld, char16_t>("ceVxa.dll", archive, m_sample.b, U(archive), std::u16string(u"\\Maps"),
                                                  std::u16string(u"\\MAPS\\Sub\\b.txt"));
}

}  // namespace
