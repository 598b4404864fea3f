// The dataset page over a device with two copies of the grid town: the current dataset is selected, the arrow keys
// stop at the ends, OK switches the server to the chosen one, and Enter, Escape and Cancel close without switching.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/file_locations.h"
#include "handheld/navigation/map_list_dialog.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

constexpr char kSection[] =
    "[MapListDlg]\r\nSize=240,320\r\nStatus=0,0,240,20\r\nTitle=8,24,232,60\r\nItems=8,64,232,230\r\n"
    "OK=8,264,116,290,2\r\nCancel=124,264,232,290,2\r\n";

class MapListOnDevice : public toolkit_test::HostedToolkit {
 protected:
  static void SetUpTestSuite() {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }

  void SetUp() override {
    ASSERT_TRUE(std::filesystem::is_directory(SERVER_GRID_DEVICE)) << "the grid device fixture is missing";
    ASSERT_TRUE(m_tree.CopyDevice(SERVER_GRID_DEVICE));
    // A second dataset beside the first.
    std::filesystem::copy(m_tree.Host("Storage Card/Maps/Grid"), m_tree.Host("Storage Card/Maps/Grid2"),
                          std::filesystem::copy_options::recursive);
    m_tree.Enter();
    ASSERT_TRUE(m_tree.WriteFile("Travonix/ScreenDescGerCE.dat", kSection));
    ASSERT_TRUE(m_tree.WriteFile("Travonix/ScreenDescEngCE.dat", kSection));
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    m_server = CreateIOnboardServer(RouteEnginePtr(CreateLevelEngine(4096)), CreateDatasetLocation(NavServerIniPath()));
    ASSERT_TRUE(m_server);
    ASSERT_EQ(m_server->GetDatasetList()->size(), 2u);
  }
  void TearDown() override {
    m_server = nullptr;
    ResetFileLocationsForTesting();
    m_tree.Leave();
  }

  // The index of the server's current dataset, -1 for none.
  int Current() const {
    const server::MapDatasetListPtr list = m_server->GetDatasetList();
    for (size_t i = 0; i < list->size(); ++i) {
      if ((*list)[i]->IsCurrent()) return static_cast<int>(i);
    }
    return -1;
  }
  static HWND List(MapListDlg& page) { return GetDlgItem(page.GetHwnd(), MapListDlg::kListId); }
  static int Selection(MapListDlg& page) { return static_cast<int>(SendMessageW(List(page), LB_GETCURSEL, 0, 0)); }
  static void Open(MapListDlg& page) {
    ShowPage(page, true);
    SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  }

  handheld::testing::DeviceTree m_tree{"map_list_dialog"};
  Onboard::IOnboardServerPtr m_server;
};

TEST_F(MapListOnDevice, ListsTheDatasetsWithTheCurrentSelectedAndKeysStopAtTheEnds) {
  const int current = Current();
  ASSERT_GE(current, 0);
  MapListDlg page(m_server);
  EXPECT_EQ(page.GetTitleId(), 585);
  Open(page);
  ASSERT_EQ(SendMessageW(List(page), LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(Selection(page), current);
  char16_t text[MAX_PATH] = {};
  SendMessageW(List(page), LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::u16string(text), MapListDlg::ListText((*m_server->GetDatasetList())[1]->GetFolder()));
  EXPECT_NE(std::u16string(text).find(u'\n'), std::u16string::npos);
  SendMessageW(List(page), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  const struct {
    WPARAM key;
    int selection;
  } steps[] = {{VK_UP, 0}, {VK_UP, 0}, {VK_DOWN, 1}, {VK_DOWN, 1}, {VK_UP, 0}};
  for (const auto& step : steps) {
    SendMessageW(page.GetHwnd(), WM_KEYDOWN, step.key, 0);
    EXPECT_EQ(Selection(page), step.selection) << step.key;
  }
}

TEST_F(MapListOnDevice, OkSwitchesToTheChosenDatasetAndEveryOtherEndKeepsTheCurrent) {
  const int current = Current();
  ASSERT_GE(current, 0);
  const int other = 1 - current;
  const struct {
    const char* what;
    UINT message;
    WPARAM w_param;
    bool switches;
  } cases[] = {
      {"Enter", WM_KEYDOWN, VK_RETURN, false},
      {"Escape", WM_KEYDOWN, VK_ESCAPE, false},
      {"Cancel", WM_COMMAND, MapListDlg::kCancelId, false},
      {"OK", WM_COMMAND, MapListDlg::kOkId, true},
  };
  for (const auto& c : cases) {
    MapListDlg page(m_server);
    Open(page);
    SendMessageW(List(page), LB_SETCURSEL, static_cast<WPARAM>(other), 0);
    SendMessageW(page.GetHwnd(), c.message, c.w_param, 0);
    RunPageModal(page);  // ends at the page's own WM_CLOSE
    EXPECT_FALSE(IsWindowVisible(page.GetHwnd())) << c.what;
    EXPECT_EQ(Current(), c.switches ? other : current) << c.what;
  }
  // Activated again, the list shows the new current dataset; OK without a selection closes without switching.
  MapListDlg page(m_server);
  Open(page);
  EXPECT_EQ(Selection(page), other);
  SendMessageW(List(page), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SendMessageW(page.GetHwnd(), WM_COMMAND, MapListDlg::kSelectId, 0);
  RunPageModal(page);
  EXPECT_EQ(Current(), other);
}

}  // namespace
