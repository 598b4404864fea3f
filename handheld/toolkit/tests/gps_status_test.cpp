// The receiver state the screens show: the state rule, what changes emit and repaint, the GPS dialog's texts and
// the indicator's.
#include "handheld/toolkit/gps_status.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/link.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/user/user.h"

namespace {

using toolkit_test::HostedToolkit;

// Feeds hand-made readings to the state rule, to the one shared GpsStatus and to the texts built
// from them. Record fills in a satellite count of 5 unless told otherwise, and StateLog collects
// the emitted states. GpsStatus lives as long as the process, so the fixture resets it around its
// tests. Within the update test each step builds on the state, satellite count and pending repaint
// the previous one left, so its lines cannot be reordered.
GpsReading Record(float hdop, uint16_t satellites = 5) {
  GpsReading record;
  record.hdop = hdop;
  record.satellites = satellites;
  return record;
}

// Appends every emission, so the vector shows repeated states as well as their order.
struct StateLog {
  std::vector<int> states;
  HandlerList links;
  HandlerList& Links() { return links; }
  void OnState(int state) { states.push_back(state); }
};

TEST(GpsStatus, StateComesFromTheHdopsIntegerPart) {
  struct Case {
    float hdop;
    int state;
  } cases[] = {{-3.0f, 0}, {-2.0f, 0}, {-2.5f, 0}, {-1.9f, 1}, {-1.0f, 1}, {-0.5f, 2}, {0.0f, 2}, {3.5f, 2}};
  // The fraction is cut off toward zero, neither rounded nor floored: -1.9 becomes -1 and gives
  // state 1, where a floor would give -2 and state 0; -0.5 becomes 0 and gives 2.
  for (const Case& c : cases) EXPECT_EQ(GpsStateOf(Record(c.hdop)), c.state) << c.hdop;
}

class GpsStatusTest : public HostedToolkit {
 protected:
  // The base constructor has started the host by now, and the destructor's reset runs before the
  // base stops it.
  GpsStatusTest() { GpsStatus::Instance().Reset(); }
  ~GpsStatusTest() override { GpsStatus::Instance().Reset(); }
};

TEST_F(GpsStatusTest, EmitsOnStateOrSatelliteChangesAndRepaintsTheIndicator) {
  GpsStatus& status = GpsStatus::Instance();
  StateLog log;
  status.Connect(&log, &StateLog::OnState);
  // The repeated -2.0 changes neither state nor satellite count, so four updates emit three
  // states.
  for (float hdop : {-2.0f, -2.0f, -1.0f, 3.5f}) status.Update(Record(hdop));
  EXPECT_EQ(log.states, (std::vector<int>{0, 1, 2}));
  status.Update(Record(3.5f, 7));  // the satellite count alone
  EXPECT_EQ(log.states, (std::vector<int>{0, 1, 2, 2}));
  EXPECT_EQ(status.GetSatellites(), 7);

  // Without an indicator nothing is posted; with one, each change posts one WM_PAINT.
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  HWND indicator = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  status.SetIndicatorWindow(indicator);
  status.Update(Record(-2.0f, 7));
  int paints = 0;
  while (PeekMessageW(&msg, indicator, 0, 0, PM_REMOVE)) paints += msg.message == WM_PAINT;
  EXPECT_EQ(paints, 1);
  // Changes faster than the indicator paints share one repaint; after the paint the next change posts again.
  const auto posted = [&] {
    int count = 0;
    while (PeekMessageW(&msg, indicator, 0, 0, PM_REMOVE)) count += msg.message == WM_PAINT;
    return count;
  };
  // Taking WM_PAINT off the queue does not count as painting: until IndicatorPainted is called the
  // earlier repaint stays pending, and this change posts nothing.
  status.Update(Record(-1.0f, 7));
  EXPECT_EQ(posted(), 0);
  status.IndicatorPainted();
  status.Update(Record(3.5f, 7));
  status.Update(Record(3.5f, 8));
  EXPECT_EQ(posted(), 1);
  // The status outlives both the window and the local log, so each is unhooked before it goes.
  status.SetIndicatorWindow(nullptr);
  DestroyWindow(indicator);
  status.DisconnectReceiver(&log);
}

// Degrees split into whole minutes and seconds without a sign: 7.5 gives 7, 30, 0 and -0.25 gives
// 0, 15, 0. Times are seconds without zero padding, wrapped at a day: 3725 = 3600 + 2 x 60 + 5
// reads 1:2:5, and 90000 - 86400 = 3600 reads 1:0:0.
TEST_F(GpsStatusTest, DialogTextsOfAFix) {
  GpsDlg& dialog = GpsStatus::Instance().Dialog();
  GpsReading record;
  record.longitude = 7.5f;
  record.latitude = -0.25f;
  record.utc_time = 3725;
  record.hdop = -1.0f;
  record.satellites = 0xFFFF;
  EXPECT_EQ(dialog.ItemText(102, record), u"7\u00b030\u00b40\u00b4\u00b4 ");  // no bundle: empty hemisphere texts
  EXPECT_EQ(dialog.ItemText(103, record), u"0\u00b015\u00b40\u00b4\u00b4 ");
  EXPECT_EQ(dialog.ItemText(104, record), u"1:2:5 ");
  EXPECT_EQ(dialog.ItemText(105, record), u"-1.0");
  EXPECT_EQ(dialog.ItemText(106, record), u"0");
  EXPECT_EQ(dialog.ItemText(101, record), u"-1");
  record.utc_time = 90000;
  record.hdop = 1.25f;
  EXPECT_EQ(dialog.ItemText(104, record), u"1:0:0 ");
  EXPECT_EQ(dialog.ItemText(106, record), u"1");
}

// The satellite count appears only in state 2; state 1 shows 0 even when 9 is passed.
TEST(GpsIndicator, TextsAndColoursByState) {
  EXPECT_EQ(GpsIndicator::Text(-1, 4), u"GPS!");
  EXPECT_EQ(GpsIndicator::Text(0, 4), u"GPS!");
  EXPECT_EQ(GpsIndicator::Text(1, 9), u"GPS 0");
  EXPECT_EQ(GpsIndicator::Text(2, 0), u"GPS 0");
  EXPECT_EQ(GpsIndicator::Text(2, 8), u"GPS 8");
  EXPECT_EQ(GpsIndicator::TextColour(1), RGB(255, 0, 0));
  EXPECT_EQ(GpsIndicator::TextColour(2), RGB(132, 234, 57));
}

}  // namespace
