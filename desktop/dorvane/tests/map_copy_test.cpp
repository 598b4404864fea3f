// The viewer's copies of a map to a folder and to the emulated handheld: the map arrives whole under its name or
// nothing changes there (an older copy stays whole), whatever fails or is cancelled; the progress window's steps.
#include "desktop/dorvane/map_copy.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "desktop/shell/rapi_session.h"
#include "foundation/staged_folder.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/settings.h"
#include "platform/rapi/rapi.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr char kStepFormat[] = "Erstelle Verzeichnis \"%s\"";

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Relative path -> bytes ("/" for a folder) of everything below `folder`, hidden names included.
using Tree = std::map<std::string, std::string>;
Tree Contents(const fs::path& folder) {
  Tree tree;
  if (!fs::exists(folder)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    tree[fs::relative(entry.path(), folder).string()] =
        entry.is_directory() ? "/" : platform::testing::ReadFileBytes(entry.path());
  }
  return tree;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A small map: `files` files spread over db, kwa and maps (bytes that differ per file), and a data.ini.
void MakeMap(const fs::path& folder, int files, bool data_ini, const std::string& tag = "new") {
  const char* subs[] = {"db", "kwa", "maps"};
  for (const char* sub : subs) fs::create_directories(folder / sub);
  for (int i = 0; i < files; ++i) {
    WriteText(folder / subs[i % 3] / ("f" + std::to_string(i) + ".bin"),
              tag + std::string(100 + 37 * i, static_cast<char>('a' + i % 26)));
  }
  if (data_ini) WriteText(folder / "data.ini", "[MapSpecific]\r\nDest0=" + tag + "\r\n");
}

class MapCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    MakeMap(m_source, 10, true);
  }

  MapCopyRequest Request(const std::string& chosen) const {
    return {m_source.string(), "Karte", chosen, kStepFormat};
  }
  AskOverwrite Answer(bool yes) {
    return [this, yes](const std::string& target) {
      m_asked.push_back(target);
      return yes;
    };
  }

  platform::testing::TempFolder m_temp{"map_copy"};
  fs::path m_source = fs::path(m_temp.Path()) / "custom" / "Karte";
  std::vector<std::string> m_asked;
};

// --- to a folder ---

TEST_F(MapCopyTest, ToAFolderWholeOrNothing) {
  const fs::path chosen = fs::path(m_temp.Path()) / "chosen";
  struct Case {
    const char* what;
    std::function<void()> prepare;  // run on a fresh chosen folder
    bool answer;
    MapCopyResult result;
    bool asked;
  };
  const fs::path target = chosen / "Karte";
  const Case cases[] = {
      {"a fresh copy", [] {}, true, MapCopyResult::kDone, false},
      // The older map's folders go whole, a file of the user's inside them too: the copy cannot tell it from a
      // table of the older map, which the map opening would read as part of the new one. Other entries stay.
      {"a complete copy there, Ja",
       [&] {
         MakeMap(target, 4, true, "old");
         WriteText(target / "notes.txt", "kept");
         WriteText(target / "maps" / "planted.bin", "goes");
       },
       true, MapCopyResult::kDone, true},
      {"a complete copy there, Nein", [&] { MakeMap(target, 4, true, "old"); }, false, MapCopyResult::kDeclined, true},
      {"an incomplete folder there", [&] { WriteText(target / "kwa" / "x", "half"); }, false, MapCopyResult::kDone,
       false},
      {"a complete copy there in other cases, Ja",
       [&] {
         MakeMap(target, 4, false, "old");
         fs::rename(target / "maps", target / "MAPS");
         WriteText(target / "Data.Ini", "[MapSpecific]\r\n");
         WriteText(target / "notes.txt", "kept");
       },
       true, MapCopyResult::kDone, true},
      {"a folder inside kwa", [&] { fs::create_directories(m_source / "kwa" / "sub"); }, true, MapCopyResult::kFailed,
       false},
      {"a link in the map", [&] { fs::create_symlink(m_source / "data.ini", m_source / "db" / "link"); }, true,
       MapCopyResult::kFailed, false},
      {"a cancel in the middle", [] {}, true, MapCopyResult::kCancelled, false},
      {"the map gone meanwhile, an older copy there",
       [&] {
         MakeMap(target, 4, true, "old");
         fs::remove_all(m_source);
       },
       true, MapCopyResult::kFailed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(chosen);
    fs::remove_all(m_source);
    MakeMap(m_source, 10, true);
    fs::create_directories(chosen);
    WriteText(chosen / "Other" / "keep.txt", "another");
    c.prepare();
    const Tree before = Contents(chosen);
    m_asked.clear();
    RecordingProgress progress;
    if (c.result == MapCopyResult::kCancelled) progress.cancel_after_polls = 5;
    std::string reason;
    EXPECT_EQ(CopyMapToFolder(Request(chosen.string()), &progress, Answer(c.answer), &reason), c.result) << reason;
    EXPECT_EQ(m_asked.size(), c.asked ? 1u : 0u);
    if (c.result != MapCopyResult::kDone) {
      EXPECT_EQ(Contents(chosen), before) << "nothing changed";
      continue;
    }
    EXPECT_EQ(progress.step_count, 11) << "one step for the folders, one per file";
    Tree expected = Contents(m_source);
    if (c.asked) expected["notes.txt"] = "kept";
    EXPECT_EQ(Contents(target), expected);
    EXPECT_EQ(Contents(chosen / "Other"), (Tree{{"keep.txt", "another"}}));
    EXPECT_EQ(Names(chosen), (std::vector<std::string>{"Karte", "Other"})) << "no staging folder left";
  }
}

TEST_F(MapCopyTest, ToAFolderWithoutDataIniFromAReadOnlyMediumInKilobytes) {
  const fs::path chosen = fs::path(m_temp.Path()) / "chosen";
  fs::create_directories(chosen);
  fs::remove(m_source / "data.ini");
  WriteText(m_source / "maps" / "big.bin", std::string(3000000, 'b'));
  for (const auto& entry : fs::recursive_directory_iterator(m_source)) {
    if (entry.is_regular_file()) fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::remove);
  }
  struct MaxMicro : RecordingProgress {
    void SetMicroStepCount(int count) override {
      RecordingProgress::SetMicroStepCount(count);
      largest = std::max(largest, count);
      ++counts;
    }
    int largest = 0;
    int counts = 0;
  } progress;
  std::string reason;
  ASSERT_EQ(CopyMapToFolder(Request(chosen.string()), &progress, Answer(true), &reason), MapCopyResult::kDone)
      << reason;
  EXPECT_EQ(progress.largest, 2929) << "3,000,000 bytes in kilobytes";
  // The folders' four micro steps and the big file's kilobytes, set once and not again before each of its chunks
  // (which would empty the bar each time); a file of one chunk shows the full bar of its step.
  EXPECT_EQ(progress.counts, 2);
  EXPECT_EQ(Contents(chosen / "Karte"), Contents(m_source));
  for (const auto& entry : fs::recursive_directory_iterator(chosen / "Karte")) {
    if (entry.is_regular_file()) {
      EXPECT_NE(fs::status(entry.path()).permissions() & fs::perms::owner_write, fs::perms::none) << entry.path();
    }
  }
  for (const auto& entry : fs::recursive_directory_iterator(m_source)) {
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
  }
}

// A drive root chosen in the folder browser comes without its "\": the target is "Q:\Karte", through the drive
// mapping.
TEST_F(MapCopyTest, ToADriveRoot) {
  const fs::path drive = fs::path(m_temp.Path()) / "drive";
  fs::create_directories(drive);
  platform::ScopedSetting mapping("drive.q", drive.string());
  std::string reason;
  ASSERT_EQ(CopyMapToFolder(Request("Q:"), nullptr, Answer(true), &reason), MapCopyResult::kDone) << reason;
  EXPECT_EQ(Contents(drive / "Karte"), Contents(m_source));
  EXPECT_EQ(Names(drive), std::vector<std::string>{"Karte"});
}

// Runs the copy in a death-test child with a file-size limit; exits 0 when it failed.
void CopyWithFileSizeLimit(const MapCopyRequest& request, rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  limit.rlim_cur = bytes;
  limit.rlim_max = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
  const MapCopyResult result = CopyMapToFolder(request, nullptr, [](const std::string&) { return true; }, nullptr);
  std::_Exit(result == MapCopyResult::kFailed ? 0 : 1);
}

// A full disk: the copy runs in a child whose file-size limit stops a write part-way (SIGXFSZ ignored, so the write
// fails as on a full disk); the chosen folder, with an older copy in it, is as it was.
TEST_F(MapCopyTest, ToAFolderOnAFullDiskChangesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path chosen = fs::path(m_temp.Path()) / "chosen";
  MakeMap(chosen / "Karte", 4, true, "old");
  WriteText(m_source / "maps" / "big.bin", std::string(300000, 'b'));
  const Tree before = Contents(chosen);
  const MapCopyRequest request = Request(chosen.string());
  EXPECT_EXIT(CopyWithFileSizeLimit(request, 200000), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Contents(chosen), before);
}

// --- to the handheld ---

class DeviceCopyTest : public MapCopyTest {
 protected:
  void SetUp() override {
    MapCopyTest::SetUp();
    ASSERT_TRUE(fs::is_directory(SERVER_GRID_DEVICE)) << "the server_grid_device fixture is missing";
    fs::copy(SERVER_GRID_DEVICE, m_device, fs::copy_options::recursive);
    fs::create_directories(m_device / "Storage Card" / "Maps");
    (*m_clock).SetAutoAdvance(true);
    ASSERT_TRUE(m_rapi.Connect());
  }
  void TearDown() override {
    StagedFolder::SetStepHookForTesting(nullptr);
    platform::rapi::SetWriteHook(nullptr);
    m_rapi.Disconnect();
  }
  MapCopyResult Copy(bool answer, RecordingProgress* progress, std::string* reason) {
    return CopyMapToDevice(m_rapi, Request("\\Storage Card\\Maps"), kDeviceCopyTries, progress, Answer(answer),
                           reason);
  }
  fs::path Chosen() const { return m_device / "Storage Card" / "Maps"; }

  fs::path m_device = fs::path(m_temp.Path()) / "device";
  platform::ScopedSetting m_setting{"rapi.device", m_device.string()};
  platform::ScopedSetting m_fault{"rapi.fault", "none"};
  platform::ScopedFakeClock m_clock{1000000};
  RapiSession m_rapi;
};

TEST_F(DeviceCopyTest, CopiesTheMapWholeAndReplacesAnOlderCopy) {
  RecordingProgress progress;
  std::string reason;
  ASSERT_EQ(Copy(true, &progress, &reason), MapCopyResult::kDone) << reason;
  EXPECT_TRUE(m_asked.empty());
  EXPECT_EQ(progress.step_count, 11);
  EXPECT_EQ(progress.step_text, "Erstelle Verzeichnis \"\\Storage Card\\Maps\\Karte\"");
  EXPECT_EQ(Contents(Chosen() / "Karte"), Contents(m_source));

  // The same copy again asks; Nein keeps it, Ja replaces the map and keeps the folder's other files.
  WriteText(Chosen() / "Karte" / "notes.txt", "kept");
  WriteText(Chosen() / "Karte" / "maps" / "planted.bin", "goes");
  const Tree before = Contents(Chosen());
  EXPECT_EQ(Copy(false, &progress, &reason), MapCopyResult::kDeclined);
  EXPECT_EQ(Contents(Chosen()), before);
  fs::remove_all(m_source);
  MakeMap(m_source, 7, false, "second");
  ASSERT_EQ(Copy(true, &progress, &reason), MapCopyResult::kDone) << reason;
  EXPECT_EQ(m_asked, (std::vector<std::string>{"\\Storage Card\\Maps\\Karte", "\\Storage Card\\Maps\\Karte"}));
  Tree expected = Contents(m_source);
  expected["notes.txt"] = "kept";
  EXPECT_EQ(Contents(Chosen() / "Karte"), expected) << "the older data.ini goes with the older map";
  EXPECT_EQ(Names(Chosen()), (std::vector<std::string>{"Grid", "Karte"})) << "no staging left";
}

// The device compares names without case: an older copy whose map entries another program wrote in other cases is
// replaced as one written by the viewer, and its other files stay.
TEST_F(DeviceCopyTest, ReplacesAnOlderCopyWhoseNamesDifferInCase) {
  const fs::path older = Chosen() / "Karte";
  MakeMap(older, 4, false, "old");
  fs::rename(older / "maps", older / "MAPS");
  fs::rename(older / "kwa", older / "Kwa");
  WriteText(older / "DATA.INI", "[MapSpecific]\r\n");
  WriteText(older / "notes.txt", "kept");
  std::string reason;
  ASSERT_EQ(Copy(true, nullptr, &reason), MapCopyResult::kDone) << reason;
  Tree expected = Contents(m_source);
  expected["notes.txt"] = "kept";
  EXPECT_EQ(Contents(older), expected);
  EXPECT_EQ(Names(Chosen()), (std::vector<std::string>{"Grid", "Karte"})) << "no staging left";
}

// Faults of the link and the device, each with an older copy under the target: it stays whole, and no folder
// holding a map's three folders is left besides it.
TEST_F(DeviceCopyTest, FaultsLeaveTheOlderCopyWhole) {
  const struct {
    const char* what;
    const char* fault;  // the map's files are about 2700 bytes
    MapCopyResult result;
    int waits;  // of kDeviceRetryWaitMs on the layer clock
  } cases[] = {
      {"the link drops once", "drop_after:1500,back_after:1000", MapCopyResult::kDone, 1},
      {"the device goes for good", "drop_after:1500", MapCopyResult::kFailed, 6},
      {"storage full", "full_after:1500", MapCopyResult::kFailed, 6},
      {"a cancel in the middle of a file", "none", MapCopyResult::kCancelled, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Chosen());
    MakeMap(Chosen() / "Karte", 4, true, "old");
    const Tree before = Contents(Chosen());
    RecordingProgress progress;
    if (c.result == MapCopyResult::kCancelled) {
      platform::rapi::SetWriteHook([&](const std::u16string& path, DWORD) {
        if (path.find(u"f5.bin") != std::u16string::npos) progress.cancelled = true;
      });
    }
    m_rapi.Disconnect();
    platform::ScopedSetting fault("rapi.fault", c.fault);
    ASSERT_TRUE(m_rapi.Connect());
    const uint64_t start = (*m_clock).MonotonicMs();
    std::string reason;
    EXPECT_EQ(Copy(true, &progress, &reason), c.result) << reason;
    platform::rapi::SetWriteHook(nullptr);
    // Each wait is followed by a new connection, which waits for a device that does not answer.
    const uint64_t elapsed = (*m_clock).MonotonicMs() - start;
    EXPECT_GE(elapsed, uint64_t{kDeviceRetryWaitMs} * c.waits);
    EXPECT_LT(elapsed, uint64_t{kDeviceRetryWaitMs + RapiSession::kConnectWaitMs} * (c.waits + 1));
    if (c.result == MapCopyResult::kDone) {
      EXPECT_EQ(Contents(Chosen() / "Karte"), Contents(m_source));
    } else {
      Tree visible;
      for (const auto& [name, bytes] : Contents(Chosen())) {
        if (name[0] != '.') visible[name] = bytes;
      }
      EXPECT_EQ(visible, before) << "the older copy is whole under its name";
      if (c.result == MapCopyResult::kCancelled) {
        EXPECT_EQ(Contents(Chosen()), before) << "the staging folder is gone";
      }
    }
    // Once the device answers again, the next copy removes what an earlier one left and completes.
    m_rapi.Disconnect();
    platform::ScopedSetting answering("rapi.fault", "none");
    ASSERT_TRUE(m_rapi.Connect());
    RecordingProgress again;
    ASSERT_EQ(Copy(true, &again, &reason), MapCopyResult::kDone) << reason;
    EXPECT_EQ(Contents(Chosen() / "Karte"), Contents(m_source));
    EXPECT_EQ(Names(Chosen()), std::vector<std::string>{"Karte"}) << "no staging left";
  }
}

// The swap on the handheld fails at each of its steps in turn (the staged folder's test seam): every time the older
// copy stays whole under its name with the folder's other files, nothing else is left in the chosen folder, and the
// next copy completes.
TEST_F(DeviceCopyTest, TheSwapFailingAtAnyStepLeavesTheOlderCopyWhole) {
  const auto older = [&] {
    fs::remove_all(Chosen());
    MakeMap(Chosen() / "Karte", 4, true, "old");
    WriteText(Chosen() / "Karte" / "notes.txt", "kept");
  };
  Tree expected = Contents(m_source);
  expected["notes.txt"] = "kept";
  int steps = 0;
  older();
  StagedFolder::SetStepHookForTesting([&steps](int step) {
    steps = step;
    return true;
  });
  std::string reason;
  ASSERT_EQ(Copy(true, nullptr, &reason), MapCopyResult::kDone) << reason;
  ASSERT_EQ(steps, 6) << "begin, then name the maps, carry the other entries, maps aside, copy aside, new in place";
  for (int fail_at = 1; fail_at <= steps; ++fail_at) {
    SCOPED_TRACE("failing at step " + std::to_string(fail_at));
    older();
    const Tree before = Contents(Chosen());
    StagedFolder::SetStepHookForTesting([fail_at](int step) { return step != fail_at; });
    EXPECT_EQ(Copy(true, nullptr, &reason), MapCopyResult::kFailed);
    EXPECT_NE(reason.find("step " + std::to_string(fail_at)), std::string::npos) << reason;
    StagedFolder::SetStepHookForTesting(nullptr);
    EXPECT_EQ(Contents(Chosen()), before);
    ASSERT_EQ(Copy(true, nullptr, &reason), MapCopyResult::kDone) << reason;
    EXPECT_EQ(Contents(Chosen() / "Karte"), expected);
    EXPECT_EQ(Names(Chosen()), std::vector<std::string>{"Karte"}) << "no staging left";
  }
}

// The viewer ended while it swapped an older copy for a new one: the older copy lies in the staging folder as
// ".old", its maps named "maps.old". The next copy of the map puts it back under its name before it asks.
TEST_F(DeviceCopyTest, PutsBackAnOlderCopyACutOffCopyHadMovedAside) {
  const fs::path left = Chosen() / ".Karte.copy-abc123";
  MakeMap(left / ".old", 4, true, "old");
  fs::rename(left / ".old" / "maps", left / ".old" / "maps.old");
  MakeMap(left / "Karte", 10, false, "half");
  Tree expected = Contents(left / ".old");
  expected["maps"] = "/";
  for (const auto& [name, bytes] : Contents(left / ".old" / "maps.old")) expected["maps/" + name] = bytes;
  for (auto it = expected.begin(); it != expected.end();) {
    it = it->first.rfind("maps.old", 0) == 0 ? expected.erase(it) : std::next(it);
  }
  std::string reason;
  EXPECT_EQ(Copy(false, nullptr, &reason), MapCopyResult::kDeclined);
  EXPECT_EQ(m_asked, std::vector<std::string>{"\\Storage Card\\Maps\\Karte"});
  EXPECT_EQ(Contents(Chosen() / "Karte"), expected);
  EXPECT_EQ(Names(Chosen()), (std::vector<std::string>{"Grid", "Karte"}));
}

TEST_F(DeviceCopyTest, RefusesBeforeWritingAnything) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string chosen;
  };
  const Case cases[] = {
      {"a path too long for the handheld", [] {}, "\\Storage Card\\" + std::string(200, 'x')},
      {"a link in the map", [&] { fs::create_symlink(m_source / "data.ini", m_source / "kwa" / "link"); },
       "\\Storage Card\\Maps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    if (c.chosen.size() > 30) fs::create_directories(m_device / "Storage Card" / std::string(200, 'x'));
    const Tree start = Contents(m_device / "Storage Card");
    MapCopyRequest request = Request(c.chosen);
    std::string reason;
    EXPECT_EQ(CopyMapToDevice(m_rapi, request, kDeviceCopyTries, nullptr, Answer(true), &reason),
              MapCopyResult::kFailed);
    EXPECT_EQ(Contents(m_device / "Storage Card"), start) << reason;
  }
}

}  // namespace
