// The viewer's panel beside a map view in a bare frame on the headless host, connected as the viewer's frame
// connects them: what the view shows when the panel goes.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/dorvane/custom_maps_action.h"
#include "desktop/resources/viewer_resources.h"
#include "desktop/shell/map_view.h"
#include "desktop/shell/tests/window_test_support.h"
#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"
#include "platform/user/modal_hook.h"

namespace fs = std::filesystem;
namespace dr = desktop_resources;

namespace {

class ViewerPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessHost("1280", "1024");
    RegisterGermanResourcesOnce<dr::AddViewerProgramCatalog>();
    AnswerEveryDialogWithOk();
    fs::create_directories(m_root.Path() + "/maps");
    for (const char* name : {"bindlach", "bindlach-bayreuth"}) {
      fs::copy(fs::path(DORVANE_GRID_EXTRACTS) / "Gitter", m_root.Path() + "/maps/" + name,
               fs::copy_options::recursive);
    }
    ASSERT_TRUE(m_frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr));
    m_view = new CMapView;  // views delete themselves when their windows go
    m_view->SetViewerMode(true);
    ASSERT_TRUE(m_view->Create(nullptr, "map", WS_CHILD | WS_VISIBLE, CRect(0, 0, 550, 600), &m_frame,
                               AFX_IDW_PANE_FIRST));
    m_view->OnInitialUpdate();
    m_panel = new CCustomMapsAction;
    ASSERT_TRUE(m_panel->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(550, 0, 800, 600), &m_frame,
                                AFX_IDW_PANE_FIRST + 1));
    m_panel->OnInitialUpdate();
    m_panel->ShowMapSignal.Connect(m_view, &CMapView::SetBaseMap);
    m_panel->ListCustomMaps(m_root.Path() + "/maps");
    m_driver.RunUntilIdle();
  }
  void TearDown() override {
    m_frame.DestroyWindow();
    m_driver.RunUntilIdle();
    platform::OnModalLoop(nullptr);
    platform::StopHost();
    platform::ResetSettings();
  }

  platform::testing::TempFolder m_root{"dorvane_panel"};
  CWinApp m_app{"ViewerPanelTest"};
  CWnd m_frame;
  platform::ScriptDriver m_driver;
  CMapView* m_view = nullptr;
  CCustomMapsAction* m_panel = nullptr;
};

// The panel going while a map is shown takes the map out of the view first; the view then opens maps on its own,
// no longer tied to the panel's signal.
TEST_F(ViewerPanelTest, DestroyedPanelLeavesTheMapViewWithoutAMap) {
  const std::string map = m_root.Path() + "/maps/bindlach";
  ASSERT_TRUE(m_panel->SelectMapByName("bindlach"));
  ASSERT_EQ(m_view->OpenFolder(), map);

  m_panel->DestroyWindow();
  m_driver.RunUntilIdle();
  EXPECT_EQ(m_view->OpenFolder(), "");
  EXPECT_FALSE(m_view->IsMapOpen(map.c_str()));

  const std::string other = m_root.Path() + "/maps/bindlach-bayreuth";
  EXPECT_TRUE(m_view->SetBaseMap(other.c_str()));
  EXPECT_EQ(m_view->OpenFolder(), other);
}

// While the rename dialog is up (a dialog without an owner here, so only the panel's own state stands in the way)
// the lists and the buttons are disabled and clicks on them open nothing and select nothing; the cancelled dialog
// gives them back.
TEST_F(ViewerPanelTest, ClicksDoNothingWhileTheRenameDialogIsUp) {
  m_panel->BusySignal.Connect(m_panel, &CCustomMapsAction::EnableControls);  // as the viewer's frame does
  ASSERT_TRUE(m_panel->SelectMapByName("bindlach"));
  const int kControls[] = {dr::kIdcCustomMaps, dr::kIdcStandardMaps, dr::kIdcCopyToDevice, dr::kIdcCopyToFolder,
                           dr::kIdcDeleteMap, dr::kIdcRenameMap, dr::kIdcViewerMainMenu};
  auto centre = [this](int id) {
    CRect rect;
    ::GetWindowRect(::GetDlgItem(m_panel->m_hWnd, id), &rect);
    return POINT{rect.CenterPoint().x, rect.CenterPoint().y};
  };
  const HWND list = ::GetDlgItem(m_panel->m_hWnd, dr::kIdcCustomMaps);
  RECT second{};
  ::SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
  POINT second_item{(second.left + second.right) / 2, (second.top + second.bottom) / 2};
  ::ClientToScreen(list, &second_item);

  std::set<HWND> dialogs;
  std::vector<int> enabled_while_busy;
  platform::OnModalLoop([&](HWND dialog) {
    const bool first = dialogs.insert(dialog).second;
    if (first && dialogs.size() == 1) {
      for (int id : kControls) {
        if (::IsWindowEnabled(::GetDlgItem(m_panel->m_hWnd, id))) enabled_while_busy.push_back(id);
      }
      for (int id : {dr::kIdcCopyToDevice, dr::kIdcCopyToFolder, dr::kIdcDeleteMap, dr::kIdcRenameMap}) {
        m_driver.ClickAt(centre(id));
      }
      m_driver.ClickAt(second_item);
      return true;
    }
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return true;
  });
  m_driver.ClickAt(centre(dr::kIdcRenameMap));
  m_driver.RunUntilIdle();

  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(enabled_while_busy.empty()) << "first enabled: " << enabled_while_busy.front();
  EXPECT_EQ(m_panel->GetSelectedMapName(), "bindlach");
  EXPECT_TRUE(fs::is_directory(m_root.Path() + "/maps/bindlach/maps"));
  for (int id : kControls) EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(m_panel->m_hWnd, id))) << id;
}

}  // namespace
