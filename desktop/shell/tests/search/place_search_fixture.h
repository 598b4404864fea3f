// What the place-search tests share on the headless host: a frame with the map view in its route panel on a base
// map, the route points it hands on, and what a user does in the place search: a button pressed, typing into a
// field key by key, and choosing the first line of an entry's list that begins with a text, as a click in the list
// does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/resources/map_view_resources.h"
#include "desktop/resources/place_search_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/map_view.h"
#include "desktop/shell/place_search_dialog.h"
#include "desktop/shell/tests/window_test_support.h"
#include "foundation/link.h"
#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/settings.h"
#include "platform/user/modal_hook.h"
#include "platform/user/window.h"
#include "platform/user/window_host.h"

namespace place_search_test {

class PlaceSearchFixture : public ::testing::Test {
 public:
  HandlerList& Links() { return m_links; }

 protected:
  static constexpr int kFrameWidth = 900;
  static constexpr int kFrameHeight = 700;

  // The frame and the view on `map`, every dialog answered with OK.
  void OpenView(const std::string& map) {
    StartHeadlessHost("1280", "1024");
    RegisterGermanResourcesOnce<desktop_resources::AddShellResources, desktop_resources::AddMapViewResources,
                                desktop_resources::AddPlaceSearchResources>();
    AnswerEveryDialogWithOk();
    ASSERT_TRUE(m_frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, 0, 0, kFrameWidth, kFrameHeight, nullptr,
                                 nullptr));
    m_view = new CMapView;  // deletes itself with its window
    ASSERT_TRUE(m_view->Create(nullptr, "map", WS_CHILD | WS_VISIBLE, CRect(0, 0, kFrameWidth, kFrameHeight),
                               &m_frame, AFX_IDW_PANE_FIRST));
    m_view->OnInitialUpdate();
    m_view->SetPanelMode(CMapView::kRoutePanel);
    ASSERT_TRUE(m_view->SetBaseMap(map.c_str()));
    m_view->RoutePointPicked.Connect(this, &PlaceSearchFixture::OnPicked);
    m_driver.RunUntilIdle();
  }
  void TearDown() override {
    if (m_frame.m_hWnd != nullptr) m_frame.DestroyWindow();
    m_driver.RunUntilIdle();
    platform::OnModalLoop(nullptr);
    platform::StopHost();
    platform::ResetSettings();
  }

  void OnPicked(RoutePoint point) { m_picked.push_back(point); }

  void Command(CWnd* window, int id) {
    window->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    m_driver.RunUntilIdle();
  }
  void Type(HWND target, const std::string& text) {
    ::SetFocus(target);
    m_driver.RunUntilIdle();
    for (char c : text) {
      platform::InjectChar(static_cast<WCHAR>(static_cast<unsigned char>(c)));
      m_driver.RunUntilIdle();
    }
  }
  // Types `typed` into the emptied entry and chooses its first line that begins with `line`.
  void Choose(PlaceSearchDialog& dialog, AutoComboBox& entry, const std::string& typed, const std::string& line) {
    const HWND edit = ::GetWindow(entry.m_hWnd, GW_CHILD);
    if (edit != nullptr) ::SetWindowTextA(edit, "");
    Type(edit != nullptr ? edit : entry.m_hWnd, typed);
    int found = -1;
    for (int i = 0; found < 0 && (i < entry.GetCount() || entry.LoadChunk() > 0); ++i) {
      CString text;
      entry.GetLBText(i, text);
      if (std::string(text.Str()).rfind(line, 0) == 0) found = i;
    }
    ASSERT_GE(found, 0) << "no line " << line << " after typing " << typed << ": " << entry.GetCount() << " lines";
    entry.SetCurSel(found);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(entry.GetDlgCtrlID(), CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(entry.m_hWnd));
    m_driver.RunUntilIdle();
  }

  CWinApp m_app{"PlaceSearchTest"};
  CWnd m_frame;
  CMapView* m_view = nullptr;
  platform::ScriptDriver m_driver;
  HandlerList m_links;
  std::vector<RoutePoint> m_picked;
};

}  // namespace place_search_test
