// The program's threads meeting on the UI thread's pieces: a drive's positions arriving as fast as they can on a
// dispatch thread (what the main window's receiver does with each: the position holder, then the GPS status with
// its indicator and an open GPS dialog) while the UI thread paints, opens and closes the dialog, reads the holder
// and connects and disconnects receivers; a progress dialog fed from a worker while its owner pumps; and the
// indicator destroyed while positions still arrive. Built with ThreadSanitizer these are the program's race check;
// in every build they check that no reader sees a record half written and that the last value is the one shown.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/link.h"
#include "handheld/positioning/position_holder.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/progress_dlg.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/user/user.h"

namespace {

using toolkit_test::HostedToolkit;

constexpr const char* kSections =
    "[Screen]\nSize=240,320\nRealGPS=8,290,88,308\n"
    "[GpsDlg]\nSize=236,206\nGMT=6,8,96,30\nGMTVAL=100,8,230,30\nLONGITUDE=6,32,96,54\nPosX=100,32,230,54\n"
    "LATITUDE=6,56,96,78\nPosY=100,56,230,78\nSatelites=6,80,96,102\nNumSatel=100,80,230,102\n"
    "H-DOP=6,104,96,126\nH-DOPVAL=100,104,230,126\nQUALITY=6,128,96,150\nQUALTYVAL=100,128,230,150\n"
    "OK=86,172,150,196\n"
    "[ProgressDlg]\nSize=220,134\nDesc=10,8,210,36\nBar=10,40,210,56\n";

// Record `i` of a made-up drive: twenty seconds without a fix, then fixes; every field follows from `i`, so a
// reader can tell a whole record from one mixed of two.
GpsData DriveRecord(uint32_t i) {
  GpsData record;
  record.fix.utc_time = 1100000000u + i;
  record.fix.longitude = 11.5f + static_cast<float>(i) * 1e-5f;
  record.fix.latitude = 49.9f + static_cast<float>(i) * 1e-5f;
  record.fix.satellites = static_cast<uint16_t>(i < 20 ? 0 : 4 + i % 8);
  record.fix.hdop = i < 20 ? -1.0f : 1.0f + static_cast<float>(i % 5) * 0.1f;
  return record;
}

bool IsWhole(const GpsData& record) {
  if (record.fix.utc_time == GpsData().fix.utc_time) return true;  // nothing written yet
  const GpsData expected = DriveRecord(record.fix.utc_time - 1100000000u);
  return record.fix.longitude == expected.fix.longitude && record.fix.latitude == expected.fix.latitude &&
         record.fix.satellites == expected.fix.satellites && record.fix.hdop == expected.fix.hdop;
}

struct StateLog {
  std::vector<int> states;
  HandlerList links;
  HandlerList& Links() { return links; }
  void OnState(int state) { states.push_back(state); }
};

// The dispatch thread's side of the main window: each position into the holder, then into the GPS status.
class Drive {
 public:
  Drive(PositionHolder& holder) : m_holder(holder), m_thread([this] { Run(); }) {}
  ~Drive() { Stop(); }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  uint32_t Sent() const { return m_sent.load(); }

 private:
  void Run() {
    for (uint32_t i = 0; !m_stop; ++i) {
      const GpsData record = DriveRecord(i);
      m_holder.Write(record);
      GpsStatus::Instance().Update(record.fix.Reading());
      m_sent = i + 1;
      std::this_thread::yield();
    }
  }
  PositionHolder& m_holder;
  std::atomic<bool> m_stop{false};
  std::atomic<uint32_t> m_sent{0};
  std::thread m_thread;
};

class ReceiverThreadsTest : public HostedToolkit {
 protected:
  ReceiverThreadsTest() {
    WriteDescription(kSections);
    GpsStatus::Instance().Reset();
    m_owner = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                              nullptr);
  }
  ~ReceiverThreadsTest() override {
    DestroyWindow(m_owner);
    GpsStatus::Instance().Reset();
  }

  // Runs the UI thread's loop for what is queued now (positions keep arriving, so it need not become idle).
  void Pump() {
    MSG msg;
    for (int i = 0; i < 100 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  HWND m_owner = nullptr;
};

TEST_F(ReceiverThreadsTest, PositionsArriveWhileTheUiThreadWorksWithThem) {
  GpsStatus& status = GpsStatus::Instance();
  auto indicator = std::make_unique<GpsIndicator>();
  HWND indicator_window = indicator->Create(m_owner, RECT{8, 290, 88, 308}, 1138, u"GPS", 0);
  ASSERT_NE(indicator_window, nullptr);
  status.SetIndicatorWindow(indicator_window);
  PositionHolder holder;
  Drive drive(holder);

  for (int round = 0; round < 20; ++round) {
    StateLog log;
    status.Connect(&log, &StateLog::OnState);
    // The GPS dialog, open while records arrive, closed by its OK.
    m_driver.AnswerNextModal(IDOK);
    status.ShowGpsDialog(m_owner);
    InvalidateRect(m_owner, nullptr, TRUE);
    UpdateWindow(m_owner);
    Pump();
    const GpsData seen = holder.Read();
    EXPECT_TRUE(IsWhole(seen)) << "round " << round;
    status.DisconnectReceiver(&log);
  }
  // Destroyed while positions still arrive: the indicator goes first from the status, then as a window.
  status.SetIndicatorWindow(nullptr);
  indicator.reset();
  Pump();
  const uint32_t before = drive.Sent();
  while (drive.Sent() < before + 100) std::this_thread::yield();
  drive.Stop();
  Pump();

  // The last record is the one the status and an opened dialog hold.
  const GpsData last = holder.Read();
  EXPECT_TRUE(IsWhole(last));
  EXPECT_EQ(status.GetState(), GpsStateOf(last.fix.Reading()));
  EXPECT_EQ(status.GetSatellites(), static_cast<int16_t>(last.fix.satellites));
  EXPECT_EQ(status.Dialog().ShownTexts().find(status.Dialog().ItemText(104, last.fix.Reading())), 0u);
}

TEST_F(ReceiverThreadsTest, ProgressFedFromAWorkerWhileItsOwnerPumpsShowsTheLastValue) {
  ProgressDlg progress(true, false);
  ASSERT_NE(progress.GetHwnd(), nullptr);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int p = 0; p <= 100; ++p) {
      for (int repeat = 0; repeat < 50; ++repeat) progress.SetPercent(p);
    }
    done = true;
  });
  while (!done) {
    Pump();
    EXPECT_LE(progress.BarPosition(), 100u);
  }
  worker.join();
  Pump();
  EXPECT_EQ(progress.BarPosition(), 100u);
}

}  // namespace
