// The dataset page over a device with two copies of the grid town: the current dataset is selected, the arrow keys
// stop at the ends, OK switches the server to the chosen one, and Enter, Escape and Cancel close without switching.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "handheld/navigation/map_list_dialog.h"
#include "handheld/navigation/tests/map/grid_server_device.h"
#include "platform/user/user.h"

namespace {

constexpr char kSection[] =
    "[MapListDlg]\r\nSize=240,320\r\nStatus=0,0,240,20\r\nTitle=8,24,232,60\r\nItems=8,64,232,230\r\n"
    "OK=8,264,116,290,2\r\nCancel=124,264,232,290,2\r\n";

class MapListOnDevice : public navigation_test::GridServerDevice {
 protected:
  MapListOnDevice() : GridServerDevice("map_list_dialog") {}

  void SetUp() override {
    // A second dataset beside the first.
    OpenDevice(kSection, [](handheld::testing::DeviceTree& tree) {
      std::filesystem::copy(tree.Host("Storage Card/Maps/Grid"), tree.Host("Storage Card/Maps/Grid2"),
                            std::filesystem::copy_options::recursive);
    });
    ASSERT_EQ(m_server->GetDatasetList()->size(), 2u);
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
