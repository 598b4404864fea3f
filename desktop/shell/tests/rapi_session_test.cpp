// The session with the emulated handheld on a copy of the grid town's device: connecting, refused paths, copies
// that never leave a half-written file under the target's name (cancel, short read, dropped link), the POI folder
// from the device registry, the file operations of the safe copies, and the names read from the device's find records.
#include "desktop/shell/rapi_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/settings.h"
#include "platform/rapi/rapi.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RapiSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(SERVER_GRID_DEVICE)) << "the server_grid_device fixture is missing";
    fs::copy(SERVER_GRID_DEVICE, m_device, fs::copy_options::recursive);
    fs::create_directories(m_device + "/Windows");
    m_source = m_folder.Path() + "/source.poi";
    std::string bytes(10000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    std::ofstream(m_source, std::ios::binary) << bytes;
    m_session.SetProgress(&m_progress);
  }
  void TearDown() override {
    platform::rapi::SetWriteHook(nullptr);
    m_session.Disconnect();
  }
  std::string Device(const std::string& relative) const { return m_device + relative; }
  // Every name in the device folder beginning with a dot, at any depth (a leftover temporary).
  std::vector<std::string> Partials() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(m_device)) {
      if (entry.path().filename().string().find(".partial") != std::string::npos) found.push_back(entry.path());
    }
    return found;
  }

  platform::testing::TempFolder m_folder{"rapi_session"};
  std::string m_device = m_folder.Path() + "/device";
  std::string m_source;
  platform::ScopedSetting m_setting{"rapi.device", m_device};
  platform::ScopedSetting m_fault{"rapi.fault", "none"};
  RecordingProgress m_progress;
  RapiSession m_session;
};

TEST_F(RapiSessionTest, NoAnswerWithinTheWaitOnTheLayerClock) {
  platform::ScopedFakeClock clock(1000000);
  (*clock).SetAutoAdvance(true);
  platform::ScopedSetting fault("rapi.fault", "no_answer");
  EXPECT_FALSE(m_session.Connect());
  EXPECT_EQ((*clock).MonotonicMs(), 1000000u + RapiSession::kConnectWaitMs);
  EXPECT_FALSE(m_session.IsConnected());
  m_session.Disconnect();
  // The uninitialised link answers a new start at once.
  platform::ScopedSetting answering("rapi.fault", "none");
  EXPECT_TRUE(m_session.Connect());
}

TEST_F(RapiSessionTest, NothingHappensBeforeConnectAndNoPathIsCut) {
  EXPECT_FALSE(m_session.CreateDirectory("\\Neu"));
  EXPECT_FALSE(fs::exists(Device("/Neu")));
  EXPECT_EQ(m_session.CopyFileToDevice(m_source.c_str(), "\\copy.poi"), RapiSession::kCopyFailed);
  EXPECT_FALSE(fs::exists(Device("/copy.poi")));
  ASSERT_TRUE(m_session.Connect());

  // Names hold at most 255 characters: the long paths go through a folder of 128.
  const std::string base = "\\" + std::string(128, 'p') + "\\";
  ASSERT_TRUE(m_session.CreateDirectory(base.substr(0, base.size() - 1).c_str()));
  struct Case {
    std::string path;
    bool made;
  };
  const Case cases[] = {
      {base + std::string(129, 'a'), true},  // 259 characters
      {base + std::string(130, 'b'), false},
      {base + std::string(131, 'c'), false},
      {"\\..\\outside", false},
      {"\\Stra\xDF" "e", true},  // Windows-1252 on the desktop, UTF-8 on disk
      {"C:\\drive", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size());
    EXPECT_EQ(m_session.CreateDirectory(c.path.c_str()), c.made);
  }
  EXPECT_TRUE(fs::is_directory(Device("/Stra\xC3\x9F" "e")));
  EXPECT_FALSE(fs::exists(m_folder.Path() + "/outside"));
  EXPECT_TRUE(m_session.Exists("\\Stra\xDF" "e"));
  EXPECT_FALSE(m_session.Exists("\\Nirgends"));
}

TEST_F(RapiSessionTest, CopyWritesEveryByteAndReportsThem) {
  ASSERT_TRUE(m_session.Connect());
  ASSERT_TRUE(m_session.CreateDirectory("\\POI"));
  std::ofstream(Device("/POI/target.poi")) << "old";
  EXPECT_EQ(m_session.CopyFileToDevice(m_source.c_str(), "\\POI\\target.poi"), RapiSession::kCopied);
  EXPECT_EQ(Read(Device("/POI/target.poi")), Read(m_source)) << "the old file was replaced";
  EXPECT_EQ(m_progress.micro_count, 10000);
  EXPECT_EQ(m_progress.micro_position, 10000);
  EXPECT_EQ(m_progress.polls, 3) << "one cancel question per 4096-byte chunk";
  EXPECT_TRUE(Partials().empty());
  uint64_t size = 0;
  EXPECT_TRUE(m_session.FileSize("\\POI\\target.poi", size));
  EXPECT_EQ(size, 10000u);
  EXPECT_FALSE(m_session.FileSize("\\POI", size)) << "a folder has no file size";

  const std::string empty = m_folder.Path() + "/empty.poi";
  std::ofstream(empty).close();
  EXPECT_EQ(m_session.CopyFileToDevice(empty.c_str(), "\\POI\\empty.poi"), RapiSession::kCopied);
  EXPECT_TRUE(fs::is_regular_file(Device("/POI/empty.poi")));
  EXPECT_EQ(m_session.CopyFileToDevice((m_folder.Path() + "/missing").c_str(), "\\POI\\x.poi"),
            RapiSession::kCopyFailed);
  EXPECT_FALSE(fs::exists(Device("/POI/x.poi")));
}

TEST_F(RapiSessionTest, CancelAndShortReadLeaveTheOldFileAndNoTemporary) {
  ASSERT_TRUE(m_session.Connect());
  std::ofstream(Device("/target.poi")) << "old";
  // Cancel pressed while the first chunk is written: the next question answers it.
  platform::rapi::SetWriteHook([&](const std::u16string&, DWORD) { m_progress.cancelled = true; });
  EXPECT_EQ(m_session.CopyFileToDevice(m_source.c_str(), "\\target.poi"), RapiSession::kCopyCancelled);
  EXPECT_EQ(Read(Device("/target.poi")), "old");
  EXPECT_TRUE(Partials().empty());
  m_progress.cancelled = false;

  // The desktop file shrinks under the copy: the read comes up short and the copy fails.
  platform::rapi::SetWriteHook([&](const std::u16string&, DWORD) { fs::resize_file(m_source, 5000); });
  EXPECT_EQ(m_session.CopyFileToDevice(m_source.c_str(), "\\target.poi"), RapiSession::kCopyFailed);
  EXPECT_EQ(Read(Device("/target.poi")), "old");
  EXPECT_TRUE(Partials().empty());
}

// The desktop file is read in blocks of several chunks: every byte arrives at its place whatever the size's
// relation to the blocks and the chunks, with one cancel question and one position per chunk.
TEST_F(RapiSessionTest, CopyReadsInBlocksAndWritesInChunks) {
  ASSERT_TRUE(m_session.Connect());
  constexpr uint64_t kChunk = RapiSession::kChunkBytes;
  constexpr uint64_t kBlock = RapiSession::kReadBytes;
  const uint64_t sizes[] = {1, kChunk - 1, kChunk, kChunk + 1, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + kChunk + 7};
  for (const uint64_t size : sizes) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31) ^ (i >> 12));
    std::ofstream(m_source, std::ios::binary | std::ios::trunc) << bytes;
    std::vector<int> positions;
    platform::rapi::SetWriteHook([&](const std::u16string&, DWORD) { positions.push_back(m_progress.micro_position); });
    m_progress = RecordingProgress{};
    uint64_t copied = 0;
    EXPECT_EQ(m_session.CopyFileToDevice(m_source.c_str(), "\\blocks.bin", &copied), RapiSession::kCopied);
    EXPECT_EQ(copied, size);
    EXPECT_EQ(Read(Device("/blocks.bin")), bytes);
    const uint64_t chunks = (size + kChunk - 1) / kChunk;
    EXPECT_EQ(m_progress.polls, static_cast<int>(chunks));
    EXPECT_EQ(m_progress.micro_position, static_cast<int>(size));
    // Each chunk is written after the position of the one before it was shown.
    ASSERT_EQ(positions.size(), chunks);
    for (size_t k = 0; k < positions.size(); ++k) EXPECT_EQ(positions[k], static_cast<int>(k * kChunk)) << k;
    EXPECT_TRUE(Partials().empty());
  }
}

// A desktop file that changes under the copy, in a block not read yet or in one read already, fails it: the
// copy would not be the file.
TEST_F(RapiSessionTest, CopyOfAFileChangingUnderItFails) {
  ASSERT_TRUE(m_session.Connect());
  std::ofstream(Device("/target.poi")) << "old";
  const uintmax_t size = 3 * RapiSession::kReadBytes;
  const uintmax_t changed[] = {RapiSession::kReadBytes + 100, size - 1, size + 1};
  for (const uintmax_t to : changed) {
    SCOPED_TRACE(to);
    std::ofstream(m_source, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
    bool done = false;
    platform::rapi::SetWriteHook([&](const std::u16string&, DWORD) {
      if (!done) fs::resize_file(m_source, to);
      done = true;
    });
    uint64_t copied = 7;
    EXPECT_EQ(m_session.CopyFileToDevice(m_source.c_str(), "\\target.poi", &copied), RapiSession::kCopyFailed);
    EXPECT_EQ(copied, 7u) << "no size for a failed copy";
    EXPECT_EQ(Read(Device("/target.poi")), "old");
    EXPECT_TRUE(Partials().empty());
  }
}

// The copy's final move replaces an older file, never a folder under the target's name.
TEST_F(RapiSessionTest, CopyOntoAFolderFailsAndLeavesIt) {
  ASSERT_TRUE(m_session.Connect());
  fs::create_directories(Device("/taken/inside"));
  EXPECT_EQ(m_session.CopyFileToDevice(m_source.c_str(), "\\taken"), RapiSession::kCopyFailed);
  EXPECT_TRUE(fs::is_directory(Device("/taken/inside")));
  EXPECT_TRUE(Partials().empty());
}

TEST_F(RapiSessionTest, DroppedLinkLeavesALeftoverTheNextCopyRemoves) {
  platform::ScopedFakeClock clock(1000000);
  {
    platform::ScopedSetting fault("rapi.fault", "drop_after:6000,back_after:1000");
    ASSERT_TRUE(m_session.Connect());
    EXPECT_EQ(m_session.CopyFileToDevice(m_source.c_str(), "\\big.poi"), RapiSession::kCopyFailed);
    EXPECT_FALSE(fs::exists(Device("/big.poi")));
    EXPECT_EQ(Partials().size(), 1u) << "the device did not answer the clean-up";
    m_session.Disconnect();
    (*clock).Advance(1000);
    ASSERT_TRUE(m_session.Connect());
    EXPECT_EQ(m_session.CopyFileToDevice(m_source.c_str(), "\\big.poi"), RapiSession::kCopied);
  }
  EXPECT_EQ(Read(Device("/big.poi")), Read(m_source));
  EXPECT_TRUE(Partials().empty());
}

TEST_F(RapiSessionTest, PoiFolderFromTheDeviceRegistry) {
  ASSERT_TRUE(m_session.Connect());
  const std::u16string key = u"\\Software\\Apps\\Kolvo Ostrel";
  CString folder = "unchanged";
  std::ofstream(Device("/Windows/registry.hklm.txt")) << "[Software\\Apps\\Other]\n\"InstallDir\"=sz:\"\\\\x\"\n";
  EXPECT_FALSE(m_session.GetPoiFolder(key, folder));
  EXPECT_EQ(folder, "unchanged");

  struct Case {
    std::string value;
    const char* folder;  // null: false
  };
  const Case cases[] = {
      {"sz:\"\\\\Storage Card\\\\Kolvo\"", "\\Storage Card\\Kolvo\\POI"},
      {"sz:\"\\\\Stra\xC3\x9F" "e\"", "\\Stra\xDF" "e\\POI"},
      {"sz:\"\\\\\xE6\x9D\xB1\"", nullptr},  // not in the desktop's code page
      {"dword:00000001", nullptr},
      {"sz:\"" + std::string(300, 'x') + "\"", nullptr},  // does not fit 512 bytes with its terminator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 30));
    std::ofstream(Device("/Windows/registry.hklm.txt"))
        << "[Software\\Apps\\Kolvo Ostrel]\n\"InstallDir\"=" << c.value << "\n";
    folder = "unchanged";
    EXPECT_EQ(m_session.GetPoiFolder(key, folder), c.folder != nullptr);
    EXPECT_EQ(folder, c.folder != nullptr ? c.folder : "unchanged");
  }
}

TEST_F(RapiSessionTest, RenameDeleteAndRemoveFolder) {
  ASSERT_TRUE(m_session.Connect());
  ASSERT_TRUE(m_session.CreateDirectory("\\Maps"));
  ASSERT_TRUE(m_session.CreateDirectory("\\Maps\\Old"));
  ASSERT_TRUE(m_session.CreateDirectory("\\Maps\\Old\\kwa"));
  std::ofstream(Device("/Maps/Old/kwa/a.rd")) << "a";
  std::ofstream(Device("/Maps/Old/data.ini")) << "b";
  ASSERT_TRUE(m_session.CreateDirectory("\\Maps\\New"));

  EXPECT_FALSE(m_session.Rename("\\Maps\\New", "\\Maps\\Old")) << "never replaces";
  EXPECT_TRUE(m_session.Rename("\\Maps\\New", "\\Maps\\Newer"));
  EXPECT_FALSE(m_session.DeleteFile("\\Maps\\Old\\none"));
  EXPECT_TRUE(m_session.DeleteFile("\\Maps\\Old\\data.ini"));
  EXPECT_FALSE(m_session.RemoveFolder("\\Maps\\..\\..\\Maps"));
  EXPECT_TRUE(m_session.RemoveFolder("\\Maps\\Old"));
  EXPECT_FALSE(fs::exists(Device("/Maps/Old")));
  EXPECT_TRUE(fs::is_directory(Device("/Maps/Newer")));
  EXPECT_FALSE(m_session.RemoveFolder("\\Maps\\Old")) << "already gone";
}

TEST_F(RapiSessionTest, ListFoldersGivesPlainNamesOfOneLevel) {
  std::vector<CString> names;
  EXPECT_FALSE(m_session.ListFolders("", names)) << "not connected";
  ASSERT_TRUE(m_session.Connect());
  fs::create_directories(Device("/Storage Card/Test/Karten/Bindlach"));
  fs::create_directories(Device("/Storage Card/Test/Stra\xC3\x9F" "e"));
  fs::create_directories(Device("/Storage Card/Test/\xE6\x9D\xB1"));  // no Windows-1252 form: skipped
  std::ofstream(Device("/Storage Card/Test/file.txt")) << "x";
  for (const char* root : {"", "\\"}) {
    ASSERT_TRUE(m_session.ListFolders(root, names));
    std::vector<std::string> found;
    for (const CString& name : names) found.push_back(name.Str());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, std::vector<std::string>({"My Documents", "Storage Card", "Travonix", "Windows"}));
  }
  ASSERT_TRUE(m_session.ListFolders("\\Storage Card\\Test\\", names));
  std::vector<std::string> found;
  for (const CString& name : names) found.push_back(name.Str());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, std::vector<std::string>({"Karten", "Stra\xDF" "e"}));
  EXPECT_FALSE(m_session.ListFolders("\\Nirgends", names));
  EXPECT_FALSE(m_session.ListFolders("\\..", names));
}

// A record as the device hands it out: the name copied in, terminated only when it is shorter than the record.
CE_FIND_DATA FindRecord(const std::u16string& name) {
  CE_FIND_DATA record{};
  record.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  std::copy_n(name.begin(), std::min<size_t>(name.size(), std::size(record.cFileName)), record.cFileName);
  return record;
}

TEST(FindRecordName, ReadsOnlyPlainNamesTerminatedWithinTheRecord) {
  const struct {
    std::u16string name;
    std::optional<std::u16string> expected;
  } cases[] = {
      {u"Karten", u"Karten"},
      {std::u16string(259, u'x'), std::u16string(259, u'x')},
      {std::u16string(260, u'x'), std::nullopt},  // fills the record: no terminator
      {u"", std::nullopt},
      {u".", std::nullopt},
      {u"..", std::nullopt},
      {u"a\\b", std::nullopt},
      {u"a/b", std::nullopt},
  };
  for (const auto& c : cases) {
    // Side by side as in one find result: an unbounded read of the first name would run on into the second
    // record's attributes and name.
    const CE_FIND_DATA records[2] = {FindRecord(c.name), FindRecord(u"Bindlach")};
    EXPECT_EQ(FindRecordName(records[0]), c.expected) << c.name.size() << " characters";
    EXPECT_EQ(FindRecordName(records[1]), std::u16string(u"Bindlach"));
  }
}

}  // namespace
