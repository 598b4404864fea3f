// The drag tracker on the headless host, in both flavours: the minimum movement on either axis, cancelling by
// Escape, the right button or WM_QUIT, the cursor clip while dragging and after, the outline drawn and erased, and
// drags longer than the outline's point series.
#include "display/drag_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/settings.h"
#include "platform/user/window_host.h"

namespace {

// Each test queues its mouse, key or quit messages first and only then calls Track, which blocks
// in a message loop of its own until the queued input ends the drag. To look at the screen in
// mid-drag, a test posts kLook between the move and the ending input; the window procedure answers
// it by storing the cursor clip and a pixel count in g_during. The window is otherwise plain
// white, so a non-white pixel belongs to the outline. Results are checked in client pixels and,
// through the fixture's projection, in map units.
constexpr UINT kLook = WM_USER + 1;
constexpr COLORREF kWhite = RGB(255, 255, 255);

// What the window saw while a drag ran (at kLook): the cursor clip and the pixels the outline inverted.
struct DuringDrag {
  RECT clip{};
  int inverted = 0;
  bool looked = false;
};
// Global because the window procedure has no access to the fixture; SetUp resets it, so a test
// does not start with an earlier test's look.
DuringDrag g_during;

// Pixels of the client area that are not white, read through a 32-bit DIB section (GetPixel per pixel is slow).
int InvertedPixels(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  const int width = client.right;
  const int height = client.bottom;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows run top-down; at 32 bits a row has no padding, so one index
  // from 0 to width * height covers the picture.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(hwnd);
  void* bits = nullptr;
  HBITMAP copy = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ previous = SelectObject(memory, copy);
  BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  int count = 0;
  const auto* pixels = static_cast<const uint32_t*>(bits);
  // The mask drops the unused high byte of each pixel, whose value is not defined by the colour.
  // If the section could not be made, bits stays null and the count is 0.
  for (int i = 0; pixels != nullptr && i < width * height; ++i) count += (pixels[i] & 0xFFFFFF) != 0xFFFFFF;
  SelectObject(memory, previous);
  DeleteDC(memory);
  // A bitmap must not be deleted while selected into a DC, so the previous one is put back first.
  DeleteObject(copy);
  ReleaseDC(hwnd, dc);
  return count;
}

// Runs inside Track's message loop. Other messages take the default handling, which erases the
// window with the white class brush.
LRESULT LookingProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == kLook) {
    GetClipCursor(&g_during.clip);
    g_during.inverted = InvertedPixels(hwnd);
    g_during.looked = true;
    return 0;
  }
  return DefWindowProcW(hwnd, message, w_param, l_param);
}

const WCHAR* TrackerClass() {
  // A class name can be registered only once per process, while each test makes a window of it;
  // the static initialiser runs on the first call only.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = LookingProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = u"DragTrackerTestWindow";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return u"DragTrackerTestWindow";
}

// gtest's own templates would not find an operator in this unnamed namespace, so the tests write
// EXPECT_TRUE(a == b) for rectangles and not EXPECT_EQ.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class DragTrackerTest : public ::testing::TestWithParam<DisplayFlavour> {
 protected:
  // Not zero, so that a mix-up of client and screen coordinates shows in the results.
  static constexpr POINT kOrigin{20, 30};  // the window's client origin on the screen

  void SetUp() override {
    platform::SetSetting("host", "headless");
    ASSERT_EQ(platform::StartHost(), platform::HostKind::kHeadless);
    g_during = DuringDrag{};
    MakeWindow(200, 100, 10.0);
  }
  void TearDown() override {
    // Capture and cursor clip outlive a window's test: one test ends with the capture held,
    // another with a clip set. Both are undone here, and the remaining messages are run so that
    // they do not reach the next test.
    ReleaseCapture();
    ClipCursor(nullptr);
    DestroyWindow(m_hwnd);
    m_driver.RunUntilIdle();
  }

  // Replaces the window SetUp made when a test wants another size. The messages are run so that
  // the window is painted white before a drag, and the projection gets the client size so that its
  // pixels match the window's. A failed ASSERT leaves only this helper, not the calling test.
  void MakeWindow(int width, int height, double scale) {
    if (m_hwnd != nullptr) DestroyWindow(m_hwnd);
    m_hwnd = CreateWindowExW(0, TrackerClass(), u"", WS_POPUP | WS_VISIBLE, kOrigin.x, kOrigin.y, width, height,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_hwnd, nullptr);
    m_driver.RunUntilIdle();
    m_projection.SetScale(scale);
    m_projection.SetCentre({1150000, 4950000});
    m_projection.SetSize(width, height);
  }

  // Injected input takes screen coordinates: client (150, 80) becomes (170, 110).
  POINT Screen(POINT client) const { return POINT{kOrigin.x + client.x, kOrigin.y + client.y}; }
  void Move(POINT client) { platform::InjectMouseMove(Screen(client)); }
  void Release(POINT client) { platform::InjectMouseButton(Screen(client), platform::MouseButton::kLeft, false); }
  // Posted, not sent: a sent message would be handled at once, before Track has started the drag.
  void Look() { PostMessageW(m_hwnd, kLook, 0, 0); }

  // Map y grows northwards and client y downwards, so the upper pixel has the larger map y.
  // Sorting the corners gives an ordered rectangle whichever way the drag ran.
  IntRect Expected(POINT a, POINT b) const {
    const IntPoint ma = m_projection.ScreenToWorld({a.x, a.y});
    const IntPoint mb = m_projection.ScreenToWorld({b.x, b.y});
    return IntRect{std::min(ma.x, mb.x), std::min(ma.y, mb.y), std::max(ma.x, mb.x), std::max(ma.y, mb.y)};
  }

  SphereProjection m_projection{IntRect{1100000, 4900000, 1200000, 5000000}};
  HWND m_hwnd = nullptr;
  platform::ScriptDriver m_driver;
};

TEST_P(DragTrackerTest, OneAxisReachingTheMinimumMakesARectangle) {
  struct Case {
    int dx;
    int dy;
    bool moves;
    bool expected;
  };
  const Case cases[] = {
      {3, 10, true, true},    // only one axis must reach the minimum
      {10, -3, true, true},
      {-5, 0, true, true},    // exactly the minimum
      {4, -4, true, false},
      {0, 0, true, false},    // moved, but back to the start
      {0, 0, false, false},   // never moved
  };
  const POINT start{100, 50};
  for (const Case& c : cases) {
    const POINT to{start.x + c.dx, start.y + c.dy};
    // Without the move only the button-up is queued, at the start point itself.
    if (c.moves) Move(to);
    Release(to);
    DragTracker tracker(&m_projection, m_hwnd, GetParam());
    // A value no case ends at, so the checks below prove that Track reports the end point even
    // when it returns false.
    POINT end{-1, -1};
    EXPECT_EQ(tracker.Track(start, 5, &end), c.expected) << c.dx << "," << c.dy;
    EXPECT_EQ(end.x, to.x);
    EXPECT_EQ(end.y, to.y);
    EXPECT_EQ(tracker.Rect(), c.expected ? Expected(start, to) : IntRect{}) << c.dx << "," << c.dy;
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_P(DragTrackerTest, AClickAfterADragLeavesTheRectangleAsItWas) {
  DragTracker tracker(&m_projection, m_hwnd, GetParam());
  Move({150, 80});
  Release({150, 80});
  POINT end{};
  ASSERT_TRUE(tracker.Track({40, 10}, 5, &end));
  const IntRect dragged = tracker.Rect();
  EXPECT_EQ(dragged, Expected({40, 10}, {150, 80}));
  EXPECT_LT(dragged.x1, dragged.x2);
  EXPECT_LT(dragged.y1, dragged.y2);
  // Only a release at the start point: the same tracker sees a click, which must not overwrite the
  // rectangle of the drag before.
  Release({60, 60});
  EXPECT_FALSE(tracker.Track({60, 60}, 5, &end));
  EXPECT_EQ(tracker.Rect(), dragged);
}

TEST_P(DragTrackerTest, EscapeAndTheRightButtonCancelAndTheClipIsRestored) {
  // Larger than the window's screen area (20, 30)-(220, 130), so the two expected clips below can
  // be told apart.
  const RECT before{5, 5, 300, 300};
  for (const bool by_escape : {true, false}) {
    ClipCursor(&before);
    Move({150, 80});
    Look();
    if (by_escape) {
      platform::InjectKey(VK_ESCAPE, true);
      platform::InjectKey(VK_ESCAPE, false);
    } else {
      platform::InjectMouseButton(Screen({150, 80}), platform::MouseButton::kRight, true);
    }
    DragTracker tracker(&m_projection, m_hwnd, GetParam());
    POINT end{};
    EXPECT_FALSE(tracker.Track({40, 10}, 5, &end));
    // The move was 110 by 70 pixels, well over the minimum, so only the cancelling keeps the
    // rectangle empty.
    EXPECT_EQ(tracker.Rect(), IntRect{});
    RECT after{};
    GetClipCursor(&after);
    EXPECT_TRUE(after == before) << "clip restored";
    ASSERT_TRUE(g_during.looked);
    // The desktop keeps the cursor in the window while dragging; the handheld leaves it free.
    const RECT client_on_screen{kOrigin.x, kOrigin.y, kOrigin.x + 200, kOrigin.y + 100};
    EXPECT_TRUE(g_during.clip == (GetParam() == DisplayFlavour::kDesktop ? client_on_screen : before))
        << g_during.clip.left << "," << g_during.clip.top << "," << g_during.clip.right << "," << g_during.clip.bottom;
    // Runs what the cancelled drag left in the queue, so that it does not end the next round's
    // drag.
    m_driver.RunUntilIdle();
  }
}

TEST_P(DragTrackerTest, TheOutlineIsDrawnWhileDraggingAndErasedAtTheEnd) {
  ASSERT_EQ(InvertedPixels(m_hwnd), 0);
  // The view is turned to cover an outline drawn over a rotated map.
  m_projection.SetRotation(20.0);
  Move({150, 80});
  Look();
  Release({150, 80});
  DragTracker tracker(&m_projection, m_hwnd, GetParam());
  POINT end{};
  EXPECT_TRUE(tracker.Track({40, 10}, 5, &end));
  ASSERT_TRUE(g_during.looked);
  // The drag spans 110 by 70 pixels, a perimeter of 360; more than half of it, 180 pixels, must be
  // non-white.
  EXPECT_GT(g_during.inverted, 2 * (110 + 70) / 2) << "the four edges of the outline";
  // Read straight after Track returns, with no messages run in between, so no later repaint can
  // hide a leftover outline.
  EXPECT_EQ(InvertedPixels(m_hwnd), 0);
}

TEST_P(DragTrackerTest, NothingHappensWhileAWindowHoldsTheMouse) {
  SetCapture(m_hwnd);
  DragTracker tracker(&m_projection, m_hwnd, GetParam());
  // No input is queued here: Track has to return before its loop, leaving the end point untouched
  // and the capture with its holder.
  POINT end{-7, -7};
  EXPECT_FALSE(tracker.Track({40, 10}, 5, &end));
  EXPECT_EQ(end.x, -7);
  EXPECT_EQ(GetCapture(), m_hwnd);
}

TEST_P(DragTrackerTest, QuitEndsTheDragAndReachesTheOuterLoop) {
  PostQuitMessage(3);
  DragTracker tracker(&m_projection, m_hwnd, GetParam());
  POINT end{};
  EXPECT_FALSE(tracker.Track({40, 10}, 5, &end));
  EXPECT_EQ(GetCapture(), nullptr);
  MSG msg{};
  // The quit message must still be there for the outer loop, with its exit code. Removing it also
  // keeps it from the message run in TearDown.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_P(DragTrackerTest, LongDragsAndDragsFinerThanAMapUnitEnd) {
  struct Case {
    int width;
    double scale;  // 0.001: far less than one map unit per pixel
  };
  // A screen wide enough for a drag longer than the outline's point series.
  const std::string screen_width = platform::Setting("screen.width", "");
  // Set before MakeWindow and put back at the end; the checks in between are EXPECTs, which do not
  // leave the test early. The window ends at 20 + 1600 = 1620, within the 2000.
  platform::SetSetting("screen.width", "2000");
  for (const Case c : {Case{1600, 10.0}, Case{1600, 0.001}}) {
    MakeWindow(c.width, 100, c.scale);
    Move({c.width - 10, 90});
    Look();
    Release({c.width - 10, 90});
    DragTracker tracker(&m_projection, m_hwnd, GetParam());
    POINT end{};
    // The minimum counts pixels, not map units: the 1585 pixel drag succeeds even at the scale
    // where it covers hardly any map.
    EXPECT_TRUE(tracker.Track({5, 5}, 5, &end)) << c.scale;
    EXPECT_EQ(tracker.Rect(), Expected({5, 5}, {c.width - 10, 90}));
    EXPECT_GT(g_during.inverted, 0);
    EXPECT_EQ(InvertedPixels(m_hwnd), 0);
  }
  platform::SetSetting("screen.width", screen_width);
}

INSTANTIATE_TEST_SUITE_P(Flavours, DragTrackerTest,
                         ::testing::Values(DisplayFlavour::kDesktop, DisplayFlavour::kHandheld),
                         [](const ::testing::TestParamInfo<DisplayFlavour>& info) {
                           // gtest accepts only letters, digits and underscores in these names,
                           // and they must differ between parameters.
                           return info.param == DisplayFlavour::kHandheld ? "Handheld" : "Desktop";
                         });

}  // namespace
