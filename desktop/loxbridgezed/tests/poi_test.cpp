// The POI mode's rules without windows: which folders of the POI folder are sets and their sizes, the deletion
// that checks the whole set first and never follows a link, and the transfer to a copy of the grid town's device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/loxbridgezed/poi_action.h"
#include "foundation/progress_consumer.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const char* const kSetFiles[] = {"poi.lvl", "poi.dat", "poi.mpl", "poi.nam", "poi.rid"};

void WriteFile(const std::string& path, size_t bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'p');
}

// A set folder holding `files`, each of `bytes` bytes.
void MakeSet(const std::string& folder, const std::vector<std::string>& files, size_t bytes = 100) {
  fs::create_directories(folder);
  for (const std::string& file : files) WriteFile(folder + "/" + file, bytes);
}

std::vector<std::string> Names(const std::vector<PoiSetRecord>& sets) {
  std::vector<std::string> names;
  for (const PoiSetRecord& set : sets) names.push_back(set.name.Str() + " " + set.size.Str());
  return names;
}

TEST(PoiSets, ListedOnlyWithEveryFileKindAndSizedInKilobytes) {
  platform::testing::TempFolder work("poi_sets");
  const std::string pois = work.Path() + "/pois";
  // 1536 bytes in all: five files of 256 bytes and a sixth of 256.
  MakeSet(pois + "/Gitter", {"a.lvl", "a.dat", "a.mpl", "a.nam", "a.rid", "readme.txt"}, 256);
  MakeSet(pois + "/Upper", {"A.LVL", "A.DAT", "A.Mpl", "A.NAM", "A.RID"}, 1024);
  MakeSet(pois + "/NoRid", {"a.lvl", "a.dat", "a.mpl", "a.nam"});
  MakeSet(pois + "/dotted.", {kSetFiles[0], kSetFiles[1], kSetFiles[2], kSetFiles[3], kSetFiles[4]});
  // A folder holding the kinds only as sub-folder names is a set too (names are what count); its sub-folder adds
  // nothing to the size.
  fs::create_directories(pois + "/Folders/x.lvl");
  MakeSet(pois + "/Folders", {"x.dat", "x.mpl", "x.nam", "x.rid"}, 512);
  WriteFile(pois + "/loose.lvl", 10);

  std::vector<std::string> listed = Names(FindPoiSets(pois.c_str()));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"Folders 2.00kb", "Gitter 1.50kb", "Upper 5.00kb"}));

  EXPECT_TRUE(FindPoiSets((work.Path() + "/missing").c_str()).empty());
  EXPECT_TRUE(FindPoiSets("").empty());
  EXPECT_EQ(PoiSetSizeText(0), "0.00kb");
  EXPECT_EQ(PoiSetSizeText(5ull * 1024 * 1024 * 1024), "5242880.00kb");  // beyond 32 bits
}

TEST(PoiSets, DeleteChecksTheWholeSetFirstAndNeverFollowsLinks) {
  platform::testing::TempFolder work("poi_delete");
  const std::string pois = work.Path() + "/pois";
  const std::string outside = work.Path() + "/outside";
  WriteFile(outside + "/keep.dat", 10);
  const std::vector<std::string> files(std::begin(kSetFiles), std::end(kSetFiles));
  const struct {
    const char* name;
    void (*spoil)(const std::string& set, const std::string& outside);
    bool deleted;
  } cases[] = {
      {"plain", [](const std::string&, const std::string&) {}, true},
      {"link to a file outside", [](const std::string& set, const std::string& out) {
         fs::create_symlink(out + "/keep.dat", set + "/linked.dat");
       }, true},
      {"link to a folder outside", [](const std::string& set, const std::string& out) {
         fs::create_directory_symlink(out, set + "/linked");
       }, true},
      {"sub-folder", [](const std::string& set, const std::string&) { WriteFile(set + "/zz/inner.dat", 5); }, false},
      {"read-only file", [](const std::string& set, const std::string&) {
         WriteFile(set + "/zz.dat", 5);
         fs::permissions(set + "/zz.dat", fs::perms::owner_read);
       }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string set = pois + "/" + c.name;
    MakeSet(set, files);
    c.spoil(set, outside);
    size_t before = 0;
    for (auto it = fs::recursive_directory_iterator(set); it != fs::recursive_directory_iterator(); ++it) ++before;
    std::string reason;
    EXPECT_EQ(DeletePoiSet(set.c_str(), &reason), c.deleted) << reason;
    if (c.deleted) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(set)));
    } else {
      EXPECT_FALSE(reason.empty());
      size_t after = 0;
      for (auto it = fs::recursive_directory_iterator(set); it != fs::recursive_directory_iterator(); ++it) ++after;
      EXPECT_EQ(after, before) << "a refused delete removed something";
    }
    EXPECT_TRUE(fs::exists(outside + "/keep.dat"));
  }

  // A set folder that is itself a link: refused, and the folder it points at stays whole.
  MakeSet(outside + "/real", files);
  fs::create_directory_symlink(outside + "/real", pois + "/linked-set");
  std::string reason;
  EXPECT_FALSE(DeletePoiSet((pois + "/linked-set").c_str(), &reason));
  EXPECT_TRUE(fs::exists(outside + "/real/poi.rid"));
  EXPECT_FALSE(DeletePoiSet((pois + "/missing").c_str(), &reason));
}

// The transfer on a copy of the grid town's device: every file under the target and none of the hidden temporary
// names, the overwrite question declining, a sub-folder failing, the progress window's cancel.
class PoiTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(SERVER_GRID_DEVICE)) << "the server_grid_device fixture is missing";
    fs::copy(SERVER_GRID_DEVICE, m_device, fs::copy_options::recursive);
    MakeSet(m_set, std::vector<std::string>(std::begin(kSetFiles), std::end(kSetFiles)), 9000);
    ASSERT_TRUE(m_rapi.Connect());
  }
  void TearDown() override { m_rapi.Disconnect(); }

  PoiTransferResult Transfer(bool answer, IExtendedProgressConsumer* progress) {
    return TransferPoiSet(m_rapi, m_set.c_str(), "\\Travonix\\POI\\Gitter", "Erstelle Verzeichnis", progress,
                          [this, answer](const CString& target) {
                            m_asked.push_back(target.Str());
                            return answer;
                          },
                          &m_failed);
  }
  std::vector<std::string> DeviceNames() const {
    std::vector<std::string> names;
    const std::string target = m_device + "/Travonix/POI/Gitter";
    if (!fs::exists(target)) return names;
    for (const auto& entry : fs::directory_iterator(target)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  platform::testing::TempFolder m_work{"poi_transfer"};
  std::string m_device = m_work.Path() + "/device";
  std::string m_set = m_work.Path() + "/pois/Gitter";
  platform::ScopedSetting m_setting{"rapi.device", m_device};
  platform::ScopedSetting m_fault{"rapi.fault", "none"};
  RapiSession m_rapi;
  std::vector<std::string> m_asked;
  CString m_failed;
};

TEST_F(PoiTransfer, EveryFileArrivesAndAnExistingTargetIsAskedFor) {
  fs::create_directories(m_device + "/Travonix/POI");
  RecordingProgress progress;
  EXPECT_EQ(Transfer(true, &progress), PoiTransferResult::kDone);
  EXPECT_TRUE(m_asked.empty());
  EXPECT_EQ(progress.step_count, 6);
  EXPECT_EQ(progress.step_position, 6);
  const std::vector<std::string> all = {"poi.dat", "poi.lvl", "poi.mpl", "poi.nam", "poi.rid"};
  ASSERT_EQ(DeviceNames(), all);
  EXPECT_EQ(fs::file_size(m_device + "/Travonix/POI/Gitter/poi.rid"), 9000u);

  // Asked again with the handheld folder; No copies nothing.
  fs::remove(m_device + "/Travonix/POI/Gitter/poi.rid");
  EXPECT_EQ(Transfer(false, &progress), PoiTransferResult::kDeclined);
  EXPECT_EQ(m_asked, std::vector<std::string>{"\\Travonix\\POI\\Gitter"});
  EXPECT_EQ(DeviceNames().size(), 4u);
  // Yes copies the set again.
  EXPECT_EQ(Transfer(true, nullptr), PoiTransferResult::kDone);
  EXPECT_EQ(DeviceNames(), all);
}

TEST_F(PoiTransfer, ASubFolderFailsAndACancelStops) {
  fs::create_directories(m_device + "/Travonix/POI");
  // Names are listed in the order the folder gives them; the sub-folder fails wherever it comes.
  fs::create_directories(m_set + "/sub");
  RecordingProgress progress;
  EXPECT_EQ(Transfer(true, &progress), PoiTransferResult::kFailed);
  EXPECT_EQ(m_failed.Str(), m_set + "\\sub");
  for (const std::string& name : DeviceNames()) EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
  fs::remove(m_set + "/sub");

  fs::remove_all(m_device + "/Travonix/POI/Gitter");
  RecordingProgress cancelling;
  cancelling.cancel_after_polls = 1;
  EXPECT_EQ(Transfer(true, &cancelling), PoiTransferResult::kCancelled);
  EXPECT_TRUE(DeviceNames().empty());
}

}  // namespace
