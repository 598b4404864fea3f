// The standard-maps panel and the schematic view: the panel the frame made takes the program back to the main menu
// with its one button, and the view writes its one line at (20, 20) in the device context's font and colours.
#include "desktop/loxbridgezed/std_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "desktop/loxbridgezed/main_frame.h"
#include "desktop/loxbridgezed/main_menu.h"
#include "desktop/loxbridgezed/poi_action.h"
#include "desktop/resources/loxbridgezed_resources.h"
#include "desktop/resources/resource_catalog.h"
#include "desktop/resources/shell_resources.h"
#include "platform/host/headless_host.h"
#include "platform/mfc/afx_app.h"
#include "platform/user/window_host.h"

namespace dr = desktop_resources;

namespace {

// The windows under `parent` at any depth whose objects are of `runtime_class`.
void FindViews(HWND parent, CRuntimeClass* runtime_class, std::vector<CWnd*>& found) {
  // Goes depth first through siblings, adding a window before its descendants. The recursion also
  // runs below windows that fail the class test, so a view nested in other windows is still found.
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // Gives null for a handle without a permanent C++ object instead of making a temporary
    // wrapper, whose runtime class would say nothing about the view.
    CWnd* window = CWnd::FromHandlePermanent(child);
    if (window != nullptr && window->IsKindOf(runtime_class)) found.push_back(window);
    FindViews(child, runtime_class, found);
  }
}

class StdMapsFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetWindowHost(&m_host);
    platform::RegisterSystemControls();
    // A function-local static runs its initialiser once per process, so further tests of this
    // fixture do not register the resources again.
    static const bool registered = [] {
      dr::ResourceCatalog catalog;
      for (const auto& [name, contribute] : dr::Contributors()) contribute(catalog);
      dr::RegisterAsProgramResources(catalog, dr::Language::kGerman);
      return true;
    }();
    (void)registered;
    m_frame = new CMainFrame;
    // A failed assertion ends SetUp here, but TearDown still runs, which is why it tests both the
    // pointer and the window handle.
    ASSERT_TRUE(m_frame->LoadFrame(dr::kIdrMainFrame, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr));
    m_frame->ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    // The window goes while its host is still installed; only then is the host taken away.
    if (m_frame != nullptr && m_frame->m_hWnd != nullptr) m_frame->DestroyWindow();  // the frame deletes itself
    platform::SetWindowHost(nullptr);
  }

  platform::HeadlessHost m_host;
  CWinApp m_app{"StdMapsFrameTest"};
  CMainFrame* m_frame = nullptr;
};

TEST_F(StdMapsFrameTest, ThePanelsButtonReturnsToTheMainMenu) {
  std::vector<CWnd*> panels;
  FindViews(m_frame->m_hWnd, RUNTIME_CLASS(CStdMapsAction), panels);
  ASSERT_EQ(panels.size(), 1u);
  CWnd* panel = panels.front();
  HWND button = ::GetDlgItem(panel->m_hWnd, dr::kIdcMainMenu);
  ASSERT_NE(button, nullptr);

  // Leaves the main menu first. Without this step the checks after the click could pass although
  // the button did nothing.
  m_frame->ShowPoiPanel();
  ASSERT_EQ(m_frame->Mode(), CMainFrame::kModePois);
  ASSERT_FALSE(::IsWindowVisible(m_frame->MainMenu()->m_hWnd));

  // The message a clicked button sends its parent: identifier in the low word, notification in the
  // high word, the button's handle in the last parameter.
  panel->SendMessage(WM_COMMAND, MAKEWPARAM(dr::kIdcMainMenu, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  EXPECT_EQ(m_frame->Mode(), CMainFrame::kModeMainMenu);
  EXPECT_TRUE(::IsWindowVisible(m_frame->MainMenu()->m_hWnd));
  EXPECT_FALSE(::IsWindowVisible(m_frame->PoiPanel()->m_hWnd));
}

// The pixels of a white 240 x 60 memory picture after `draw`, in the DC's default font and colours.
std::vector<COLORREF> Drawn(void (*draw)(CDC& dc)) {
  CDC dc;
  EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
  CBitmap bitmap;
  CDC screen;
  screen.Attach(::GetDC(nullptr));
  // Compatible with the screen, not with `dc`: a new memory DC holds a monochrome 1 x 1 bitmap,
  // and a bitmap made to match it would lose the colours.
  EXPECT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 240, 60));
  ::ReleaseDC(nullptr, screen.Detach());
  CBitmap* old_bitmap = dc.SelectObject(&bitmap);
  dc.FillSolidRect(0, 0, 240, 60, 0xFFFFFF);
  draw(dc);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < 60; ++y) {
    // Stored row by row, so pixel (x, y) is at y * 240 + x; (20, 20) is element 4820.
    for (int x = 0; x < 240; ++x) pixels.push_back(dc.GetPixel(x, y) & 0xFFFFFF);
  }
  // `bitmap` is destroyed before `dc`, so it must be deselected first.
  dc.SelectObject(old_bitmap);
  return pixels;
}

TEST(StdMapsView, WritesItsLineAtTwentyTwentyAndNothingElse) {
  platform::HeadlessHost host;
  platform::SetWindowHost(&host);
  const std::vector<COLORREF> view = Drawn([](CDC& dc) {
    CStdMapsView drawing;
    drawing.OnDraw(&dc);
  });
  const std::vector<COLORREF> line = Drawn([](CDC& dc) { dc.TextOut(20, 20, "Schematische Kartenansicht"); });
  platform::SetWindowHost(nullptr);

  // The bounds start past the far edges. A blank picture leaves them at 240 and 60, which fails
  // the upper limits below.
  int left = 240, top = 60, inked = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 240; ++x) {
      if (view[static_cast<size_t>(y * 240 + x)] == 0xFFFFFF) continue;
      ++inked;
      left = std::min(left, x);
      top = std::min(top, y);
    }
  }
  // Two blank pictures would also be equal, so ink and its place are checked before the
  // comparison. The limits leave 4 pixels across and 10 down for the space around the glyphs.
  EXPECT_GT(inked, 100);
  EXPECT_GE(left, 20);
  EXPECT_GE(top, 20);
  EXPECT_LE(left, 24);
  EXPECT_LE(top, 30);
  EXPECT_EQ(view, line);
}

}  // namespace
