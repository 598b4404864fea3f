// The viewer's panel beside a map view in a bare frame on the headless host, connected as the viewer's frame
// connects them: what the view shows when the panel goes.
#include <filesystem>
#include <string>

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

}  // namespace
