// CRectTracker driven by the script driver's drags: a rubber band, a move, a resize and a cancel, and the handles
// and hatching it draws.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/headless_host.h"
#include "platform/host/script_driver.h"
#include "platform/mfc/afx.h"
#include "platform/user/window_host.h"

namespace {

// A view whose button press tracks: inside the tracker it moves or resizes it, elsewhere it draws a new band.
class CTrackingView : public CWnd {
 public:
  CRectTracker m_tracker;
  BOOL m_result = FALSE;
  int m_tracks = 0;
  afx_msg void OnLButtonDown(UINT, CPoint point) {
    ++m_tracks;
    if (m_tracker.HitTest(point) != CRectTracker::hitNothing) {
      m_result = m_tracker.Track(this, point);
    } else {
      m_result = m_tracker.TrackRubberBand(this, point);
    }
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTrackingView, CWnd)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class TrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetWindowHost(&m_host);
    ASSERT_TRUE(m_view.CreateEx(0, nullptr, "view", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    ::SetActiveWindow(m_view.m_hWnd);
    m_view.m_tracker.m_nStyle = CRectTracker::solidLine | CRectTracker::resizeOutside | CRectTracker::hatchInside;
    m_view.m_tracker.m_nHandleSize = 6;
    m_driver.RunUntilIdle();
  }
  void TearDown() override {
    m_view.DestroyWindow();
    platform::SetWindowHost(nullptr);
  }
  void Run(const std::string& line) {
    std::string error;
    ASSERT_TRUE(m_driver.RunScript(line + "\n", error)) << error;
  }

  platform::HeadlessHost m_host;
  platform::ScriptDriver m_driver;
  CTrackingView m_view;
};

TEST_F(TrackerTest, ScriptedDragsBandMoveAndResize) {
  EXPECT_EQ(49u, m_view.m_tracker.m_nStyle);
  // Dragged up and left: the band is normalised.
  Run("drag 120 110 20 30");
  EXPECT_TRUE(m_view.m_result);
  EXPECT_EQ(m_view.m_tracker.m_rect, CRect(20, 30, 120, 110));
  EXPECT_EQ(::GetCapture(), nullptr);

  // Inside: a move by (10, -5).
  Run("drag 70 70 80 65");
  EXPECT_TRUE(m_view.m_result);
  EXPECT_EQ(m_view.m_tracker.m_rect, CRect(30, 25, 130, 105));

  // On the bottom-right handle, outside the rectangle: a resize.
  EXPECT_EQ(m_view.m_tracker.HitTest(CPoint(132, 107)), CRectTracker::hitBottomRight);
  Run("drag 132 107 152 127");
  EXPECT_TRUE(m_view.m_result);
  EXPECT_EQ(m_view.m_tracker.m_rect, CRect(30, 25, 150, 125));
  CRect true_rect;
  m_view.m_tracker.GetTrueRect(&true_rect);
  EXPECT_EQ(true_rect, CRect(24, 19, 156, 131));

  // Esc during a move puts the rectangle back.
  platform::InjectMouseButton({60, 60}, platform::MouseButton::kLeft, true);
  platform::InjectMouseMove({100, 100});
  platform::InjectKey(VK_ESCAPE, true);
  platform::InjectMouseButton({100, 100}, platform::MouseButton::kLeft, false);
  m_driver.RunUntilIdle();
  EXPECT_FALSE(m_view.m_result);
  EXPECT_EQ(m_view.m_tracker.m_rect, CRect(30, 25, 150, 125));
  EXPECT_EQ(m_view.m_tracks, 4);
}

TEST_F(TrackerTest, DrawsFrameHandlesAndHatching) {
  m_view.m_tracker.m_rect = CRect(40, 40, 100, 90);
  CClientDC dc(&m_view);
  dc.FillSolidRect(CRect(0, 0, 300, 200), RGB(255, 255, 255));
  m_view.m_tracker.Draw(&dc);
  EXPECT_EQ(dc.GetPixel(39, 60), RGB(0, 0, 0));    // the frame, one pixel outside
  EXPECT_EQ(dc.GetPixel(36, 36), RGB(0, 0, 0));    // the top-left handle, outside
  EXPECT_EQ(dc.GetPixel(20, 20), RGB(255, 255, 255));
  int dark = 0;
  for (int x = 41; x < 99; ++x) dark += dc.GetPixel(x, 65) == RGB(0, 0, 0);
  EXPECT_GT(dark, 3);   // hatched inside
  EXPECT_LT(dark, 50);  // but not filled
}

}  // namespace
