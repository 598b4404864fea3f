// Invalidation and painting: WM_PAINT made when the queue is empty, the paint DC clipped to the update region,
// WM_ERASEBKGND with the class brush, window DCs drawing into the top-level surface at the child's place.
#include <gtest/gtest.h>

#include <thread>

#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/regions.h"
#include "platform/user/window_host.h"
#include "recording_window.h"

using usertest::ClearLog;
using usertest::PixelAt;
using usertest::MakeChild;
using usertest::MakeTopLevel;
using usertest::MessagesOf;

namespace {

// Fixture for tests that paint real windows of the recording class. Each test begins with an empty
// message log and no hook, and puts its top-level window in m_windows so that TearDown can destroy
// it.
class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLog();
    usertest::SetHook(nullptr);
  }
  void TearDown() override {
    // The hooks capture locals of the test body by reference, and those are gone by now.
    // DestroyWindow below still sends messages through RecordingProc, so the hook has to be
    // dropped first.
    usertest::SetHook(nullptr);
    // Only top-level windows are listed; children are destroyed with their parent.
    for (HWND h : m_windows) DestroyWindow(h);
    // Drains what is still queued on this thread, so the next test starts with nothing pending.
    usertest::Pump();
  }
  std::vector<HWND> m_windows;
};

TEST_F(PaintTest, PaintComesAfterPostedMessagesWithTheUpdateRegionAsClipBox) {
  HWND top = MakeTopLevel(0, 0, 100, 80);
  m_windows.push_back(top);
  // Uses up the first paint that a newly shown window is due, so that later paints come only from
  // what the test does.
  usertest::Pump();
  RECT clip_box{};
  RECT paint_rect{};
  usertest::SetHook([&](HWND h, UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message != WM_PAINT) return false;
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region. A handler that skipped it would be sent
    // WM_PAINT again and again, and Pump would run to its limit.
    HDC dc = BeginPaint(h, &ps);
    GetClipBox(dc, &clip_box);
    paint_rect = ps.rcPaint;
    EndPaint(h, &ps);
    result = 0;
    return true;
  });
  // Lies away from the origin and inside the 100 by 80 window, so a DC clipped to the whole client
  // area would fail all four edge checks.
  RECT area{10, 20, 30, 40};
  ClearLog();
  InvalidateRect(top, &area, FALSE);
  // Posted after the invalidation yet expected first: WM_PAINT is not queued in order but made up
  // once no posted message is left.
  PostMessageA(top, WM_USER, 0, 0);
  RECT update;
  // Passing FALSE only looks at the update region. It stays invalid, so the paint is still due
  // when Pump runs.
  EXPECT_TRUE(GetUpdateRect(top, &update, FALSE));
  usertest::Pump();
  EXPECT_EQ(MessagesOf(top, {WM_USER, WM_PAINT}), (std::vector<UINT>{WM_USER, WM_PAINT}));
  EXPECT_EQ(clip_box.left, 10);
  EXPECT_EQ(clip_box.top, 20);
  EXPECT_EQ(clip_box.right, 30);
  EXPECT_EQ(clip_box.bottom, 40);
  EXPECT_EQ(paint_rect.right, 30);
  EXPECT_FALSE(GetUpdateRect(top, &update, FALSE));
  // Nothing more to paint: the queue is idle.
  EXPECT_TRUE(platform::ThreadQueueIsIdle());
}

TEST_F(PaintTest, PostedPaintFromAnotherThreadRepaintsTheWholeClientArea) {
  HWND top = MakeTopLevel(0, 0, 100, 80);
  m_windows.push_back(top);
  usertest::Pump();
  RECT clip_box{};
  int paints = 0;
  usertest::SetHook([&](HWND h, UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    GetClipBox(dc, &clip_box);
    EndPaint(h, &ps);
    ++paints;
    result = 0;
    return true;
  });
  RECT update;
  // No update region may exist before the post; otherwise the paint counted below could come from
  // an ordinary invalidation.
  ASSERT_FALSE(GetUpdateRect(top, &update, FALSE));
  // Joining at once guarantees that the message is already in the window's queue when Pump starts.
  std::thread([top] { PostMessageW(top, WM_PAINT, 0, 0); }).join();
  usertest::Pump();
  // One paint, not clipped away to nothing, and nothing left to paint afterwards.
  EXPECT_EQ(paints, 1);
  RECT client;
  GetClientRect(top, &client);
  EXPECT_EQ(clip_box.left, 0);
  EXPECT_EQ(clip_box.top, 0);
  EXPECT_EQ(clip_box.right, client.right);
  EXPECT_EQ(clip_box.bottom, client.bottom);
  EXPECT_FALSE(GetUpdateRect(top, &update, FALSE));
}

TEST_F(PaintTest, EraseFillsTheUpdateAreaWithTheClassBrushOnly) {
  HWND top = MakeTopLevel(0, 0, 40, 40);
  m_windows.push_back(top);
  usertest::Pump();
  {
    HDC dc = GetDC(top);
    RECT all{0, 0, 40, 40};
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FillRect(dc, &all, black);
    ReleaseDC(top, dc);
  }
  // Makes sure the surface really is black, so that white found later can only come from the
  // erase.
  ASSERT_EQ(PixelAt(top, 5, 5), 0u);
  ClearLog();
  // Covers pixels 0 to 9 in both directions: (5,5) is inside and must turn white, (15,15) is
  // outside and must stay black.
  RECT area{0, 0, 10, 10};
  InvalidateRect(top, &area, TRUE);
  usertest::Pump();
  // WM_PAINT is logged first because RecordingProc records a message on entry, and the erase is
  // sent from within the default handling of that paint.
  EXPECT_EQ(MessagesOf(top, {WM_ERASEBKGND, WM_PAINT}), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  EXPECT_EQ(PixelAt(top, 5, 5), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(top, 15, 15), 0u);
  // Without erase, WM_ERASEBKGND is not sent.
  ClearLog();
  InvalidateRect(top, &area, FALSE);
  usertest::Pump();
  EXPECT_TRUE(MessagesOf(top, {WM_ERASEBKGND}).empty());
}

TEST_F(PaintTest, ErasingHandledByTheWindowLeavesPixelsAndSetsFErase) {
  HWND top = MakeTopLevel(0, 0, 20, 20);
  m_windows.push_back(top);
  usertest::Pump();
  // Starts as TRUE so that the test also fails if the hook never gets to WM_PAINT.
  BOOL f_erase = TRUE;
  usertest::SetHook([&](HWND h, UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message == WM_ERASEBKGND) {
      // A non-zero answer to WM_ERASEBKGND says the background is done, so BeginPaint reports
      // fErase as FALSE.
      result = 1;
      return true;
    }
    if (message != WM_PAINT) return false;
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    f_erase = ps.fErase;
    EndPaint(h, &ps);
    return true;
  });
  InvalidateRect(top, nullptr, TRUE);
  usertest::Pump();
  EXPECT_FALSE(f_erase);
}

TEST_F(PaintTest, ChildDrawsAtItsPlaceInTheTopLevelSurfaceClippedToItself) {
  HWND top = MakeTopLevel(0, 0, 60, 60);
  m_windows.push_back(top);
  HWND child = MakeChild(top, 1, 10, 10, 20, 20);
  usertest::Pump();
  HDC dc = GetDC(child);
  // In the top-level window's coordinates this runs from -90 to 110, over the whole 60 by 60
  // surface, so only the child's clipping can keep the rest white.
  RECT huge{-100, -100, 100, 100};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FillRect(dc, &huge, black);
  ReleaseDC(child, dc);
  // The child starts at 10 and is 20 wide, so it covers 10 to 29. The pixels (10,10) and (29,29)
  // are its corners, while (9,9) and (30,30) lie just outside.
  EXPECT_EQ(PixelAt(top, 10, 10), 0u);
  EXPECT_EQ(PixelAt(top, 29, 29), 0u);
  EXPECT_EQ(PixelAt(top, 9, 9), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(top, 30, 30), 0xFFFFFFu);
}

TEST_F(PaintTest, ParentWithClipChildrenDoesNotPaintOverChildren) {
  // WS_CLIPCHILDREN cuts the child's area, 0 to 19 in both directions, out of the parent's DC, so
  // the black fill leaves (5,5) white.
  HWND top = MakeTopLevel(0, 0, 60, 60, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
  m_windows.push_back(top);
  HWND child = MakeChild(top, 1, 0, 0, 20, 20);
  usertest::Pump();
  HDC dc = GetDC(top);
  RECT all{0, 0, 60, 60};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(top, dc);
  EXPECT_EQ(PixelAt(top, 5, 5), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(top, 30, 30), 0u);
  (void)child;
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnceAndShowingInvalidates) {
  // Created without WS_VISIBLE, so nothing is due for painting until ShowWindow invalidates it.
  HWND top = MakeTopLevel(0, 0, 30, 30, WS_POPUP);
  m_windows.push_back(top);
  usertest::Pump();
  ClearLog();
  ShowWindow(top, SW_SHOW);
  // Sends WM_PAINT straight to the procedure. There is no Pump before the check, so a paint left
  // for the queue would not be counted.
  UpdateWindow(top);
  EXPECT_EQ(MessagesOf(top, {WM_PAINT}).size(), 1u);
  EXPECT_TRUE(platform::ThreadQueueIsIdle());
  ClearLog();
  // RDW_UPDATENOW paints before the call returns, and RDW_ERASE makes that paint send
  // WM_ERASEBKGND.
  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(MessagesOf(top, {WM_PAINT, WM_ERASEBKGND}), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
}

// Window DCs given back are kept for later paints: a kept one holds nothing selected, answers no call and counts
// as no live object, and the DC a later GetDC hands out draws at its own window's place in a fresh DC's state.
TEST_F(PaintTest, ReleasedDcsAreKeptEmptyAndComeBackFresh) {
  HWND top = MakeTopLevel(0, 0, 60, 60);
  m_windows.push_back(top);
  HWND left = MakeChild(top, 1, 0, 0, 20, 20);
  HWND right = MakeChild(top, 2, 30, 30, 20, 20);
  usertest::Pump();
  // Taken before the brush and the DC exist, so the count matches again only when both are gone.
  const size_t objects = platform::LiveGdiObjectCount();
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  HDC dc = GetDC(left);
  SelectObject(dc, black);
  // The saved state refers to the brush as well. Releasing the DC has to drop this state along
  // with the current selection, or DeleteObject below would fail.
  SaveDC(dc);
  ReleaseDC(left, dc);
  EXPECT_TRUE(DeleteObject(black)) << "the released DC still held the brush";
  EXPECT_EQ(GetObjectType(dc), 0u);
  RECT all{0, 0, 20, 20};
  EXPECT_EQ(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
  EXPECT_EQ(platform::LiveGdiObjectCount(), objects);

  // More DCs out at once than are kept: all come back, none stays counted.
  std::vector<HDC> out;
  // Even positions belong to left and odd ones to right; the release loop repeats this rule so
  // each DC goes back with the window it came from.
  for (int i = 0; i < 6; ++i) out.push_back(GetDC(i % 2 == 0 ? left : right));
  for (HDC d : out) {
    // White is the brush of a new DC. A reused one that still had the earlier selection would show
    // up here.
    EXPECT_EQ(GetCurrentObject(d, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetObjectType(d), static_cast<DWORD>(OBJ_DC));
  }
  // Position 1 is a DC of right, which sits at (30,30), so the fill covers 30 to 49 of the
  // top-level surface. That blackens (35,35) and leaves (5,5), inside left, white.
  FillRect(out[1], &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  for (size_t i = 0; i < out.size(); ++i) ReleaseDC(i % 2 == 0 ? left : right, out[i]);
  EXPECT_EQ(platform::LiveGdiObjectCount(), objects);
  EXPECT_EQ(PixelAt(top, 35, 35), 0u);
  EXPECT_EQ(PixelAt(top, 5, 5), 0xFFFFFFu);
}

TEST_F(PaintTest, ScreenDcUsesTheConfiguredScreen) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), GetSystemMetrics(SM_CXSCREEN));
  // A DC obtained for the null window is released with the null window too.
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

}  // namespace
