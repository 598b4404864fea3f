// The GPS component with its real receivers and matcher over the grid town: batches, wake-ups, replays of a
// recorded file, the alternative receiver's switches, the GPS log and destruction while a receiver waits.
#include "handheld/positioning/gps_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/map_types.h"
#include "display/level_engine.h"
#include "handheld/testing/device_tree.h"
#include "platform/devices/pty_feeder.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/systime.h"

namespace {

const std::string kGridMap = POSITIONING_GRID_MAP;

std::string Framed(const std::string& body) {
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", NmeaChecksum(body));
  return "$" + body + tail;
}

// One second of a receiver at 30 km/h heading `course`.
std::string Cycle(int second, double lat, double lon, double course = 0.0) {
  char gga[128];
  std::snprintf(gga, sizeof gga, "GPGGA,%02d%02d%02d,%09.4f,N,%010.4f,E,1,08,0.9,400.0,M,,M,,", second / 3600,
                second / 60 % 60, second % 60, std::floor(lat) * 100 + (lat - std::floor(lat)) * 60,
                std::floor(lon) * 100 + (lon - std::floor(lon)) * 60);
  char vtg[64];
  std::snprintf(vtg, sizeof vtg, "GPVTG,%.1f,T,,M,16.2,N,30.0,K", course);
  return Framed(gga) + Framed(vtg);
}

// 2004-12-31 23:59 UTC as a FILETIME.
uint64_t LastMinuteOf2004() {
  SYSTEMTIME when{};
  when.wYear = 2004;
  when.wMonth = 12;
  when.wDay = 31;
  when.wHour = 23;
  when.wMinute = 59;
  FILETIME ft{};
  SystemTimeToFileTime(&when, &ft);
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Collects emitted positions; waiters are woken by each one.
struct Listener {
  HandlerList& Links() { return links; }
  void OnPosition(const GpsData* data) {
    std::lock_guard<std::mutex> lock(mutex);
    positions.push_back(*data);
    arrived.notify_all();
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return positions.size();
  }
  std::vector<GpsData> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    return positions;
  }
  // Waits up to 10 s until `done` holds for the positions so far.
  template <class Done>
  bool WaitUntil(Done done) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return done(positions); });
  }
  bool WaitFor(size_t n) {
    return WaitUntil([n](const std::vector<GpsData>& positions) { return positions.size() >= n; });
  }
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<GpsData> positions;
  HandlerList links;
};

// Waits up to 10 s until the dispatch thread has finished `n` wake-ups in all.
bool WaitForHandledWakeups(const GpsComponent& component, uint64_t n) {
  for (int i = 0; i < 10000 && component.HandledWakeups() < n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return component.HandledWakeups() >= n;
}

// A component on COM7 (the fixture's settings) whose receiver is a pty feeder playing `seconds`; the feeder starts
// paused and the component's threads end before the feeder goes.
struct SerialDrive {
  SerialDrive(std::vector<std::string> seconds, const std::string& folder, double speed,
              const six::IntfPtr<ObjectQuerySource>& source)
      : feeder(std::move(seconds), folder + "/ttyGPS", {115200, speed, false}),
        com("com.7", feeder.Link()),
        component(CreateGpsComponent(source)) {
    component->position.Connect(&listener, &Listener::OnPosition);
  }
  platform::PtyFeeder feeder;
  platform::ScopedSetting com;
  Listener listener;
  GpsComponentPtr component;
};

// A device root holding the program folder (with the shipped SPGPS.ini) and \Windows for the GPS log.
class Component : public ::testing::Test {
 protected:
  Component() {
    m_tree.Enter("prog");
    m_tree.MakeFolder("Windows");
    std::ofstream(m_tree.Host("prog/SPGPS.ini"), std::ios::binary)
        << "[Default GPS]\r\nGPS=NMEA\r\n[NMEA]\r\n"
           "Input1=GPGGA,utctime,latitude,ns,longitude,ew,quality,satellites,hdop\r\n"
           "Input2=GPVTG,course,,,,speed\r\nspeedMultiplier=1.852\r\n[SerialPort]\r\nPort=7\r\nTimeout=1\r\n";
  }
  void SetUp() override {
    engine = CreateLevelEngine(2048);
    ASSERT_TRUE(engine->Open(kGridMap + "/maps/basemap.lvl"));
    source = six::IntfPtr<ObjectQuerySource>(engine, static_cast<ObjectQuerySource*>(engine.Get()));
    // The middle of a straight north-south piece near the middle of the town: fixes there lie on a street.
    const DegreeRect b = engine->GetBounds();
    const GeoPoint middle{(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2};
    float best = 1e9f;
    for (ResultSetIteratorPtr it = source->QueryObjects(b, kStreetTypes.first, kStreetTypes.end); it && it->IsValid();
         it->Step()) {
      if (it->PointCount() != 2) continue;
      GeoPoint p0, p1;
      it->PointDegrees(0, p0.x, p0.y);
      it->PointDegrees(1, p1.x, p1.y);
      if (p0.x != p1.x) continue;
      const GeoPoint mid{p0.x, (p0.y + p1.y) / 2};
      if (SquaredDistance(mid, middle) < best) {
        best = SquaredDistance(mid, middle);
        centre = mid;
      }
    }
    ASSERT_LT(best, 1e9f);
  }
  GpsFix FixAt(float dx, uint32_t utc) const {
    GpsFix fix;
    fix.longitude = centre.x;
    fix.latitude = centre.y + dx;
    fix.position_flag = 0;
    fix.hdop = 1.0f;
    fix.speed = 30;
    fix.speed_flag = 0;
    fix.utc_time = utc;
    return fix;
  }

  std::string NameOf(int32_t id) const {
    MapObjectHandlePtr object = engine->GetObjectByKey(id);
    return object ? object->Name() : std::string();
  }

  handheld::testing::DeviceTree m_tree{"gps_component"};
  LevelEnginePtr engine;
  six::IntfPtr<ObjectQuerySource> source;
  GeoPoint centre;
};

TEST_F(Component, QueuedFixesMakeOneBatchAndStateChangesOnlyWake) {
  Listener listener;
  GpsComponentPtr component = CreateGpsComponent(source);
  ASSERT_TRUE(component);
  component->position.Connect(&listener, &Listener::OnPosition);
  const GpsFix first = FixAt(0, 1);
  component->Queue().Push(&first);
  const GpsFix second = FixAt(0.0001f, 2);
  component->Queue().Push(&second);
  ASSERT_TRUE(component->StartDispatchThread());
  ASSERT_TRUE(listener.WaitFor(1));
  // The batch's wake-up is counted once its emission has returned.
  ASSERT_TRUE(WaitForHandledWakeups(*component, 1));
  const uint64_t before = component->HandledWakeups();
  // A state change wakes the thread; it neither matches nor emits. Once the thread has counted that wake-up, any
  // emission it made would already be in the listener.
  component->Queue().SetState(kStateSilent);
  ASSERT_TRUE(WaitForHandledWakeups(*component, before + 1));
  const std::vector<GpsData> positions = listener.Take();
  ASSERT_EQ(positions.size(), 1u) << "two queued fixes give one emission";
  EXPECT_EQ(positions[0].fix.utc_time, 2u) << "the newest fix of the batch is matched";
  MatchState state;
  ASSERT_TRUE(component->Matcher()->LastState(&state));
  EXPECT_EQ(state.fix.utc_time, 2u);
  GpsData now;
  component->GetPosition(&now);
  EXPECT_EQ(now.fix.utc_time, 2u);
}

TEST_F(Component, ReplaysARecordingEndlesslyWithoutThePartialCycle) {
  // Two whole cycles, then a third cut inside its VTG sentence.
  const std::string recording = Cycle(1, centre.y, centre.x) + Cycle(2, centre.y + 0.0001, centre.x) +
                                Cycle(3, centre.y + 0.0002, centre.x).substr(0, 90);
  const std::string path = m_tree.Root() + "/drive.nmea";
  std::ofstream(path, std::ios::binary) << recording;
  Listener listener;
  GpsComponentPtr component = CreateGpsComponent(source);
  component->position.Connect(&listener, &Listener::OnPosition);
  ASSERT_TRUE(component->StartDispatchThread());
  SentenceGpsReceiverPtr replay = component->UseAlternativeReceiver();
  ASSERT_TRUE(replay);
  EXPECT_EQ(component->UseAlternativeReceiver().Get(), replay.Get()) << "the second call gives the same receiver";
  EXPECT_FALSE(component->DetectPort(-2)) << "no detection while the sentence receiver is active";
  EXPECT_FALSE(replay->OpenFile(u"\\missing.nmea"));
  ASSERT_TRUE(replay->OpenFile(u"\\drive.nmea"));
  replay->SetReplayRate(0);  // no pacing
  ASSERT_TRUE(listener.WaitFor(8));
  component = GpsComponentPtr();  // returns once both threads have ended
  // Nothing can be emitted after destruction: the position signal went with the component, which cut the
  // listener's connection from its end, and a running emission finishes before a locked signal goes.
  EXPECT_EQ(listener.links.Size(), 0u) << "the listener is still connected after destruction";
  for (const GpsData& p : listener.Take()) {
    const uint32_t second = p.fix.utc_time % 86400;
    EXPECT_TRUE(second == 1 || second == 2) << "a fix from the cut cycle: " << second;
    EXPECT_EQ(p.on_street, 1) << p.fix.longitude << "," << p.fix.latitude << " hdop " << p.fix.hdop << " id " << p.segment_id;
  }
}

TEST_F(Component, LogsAreNamedFromUtcAndAStartAgainOpensAnother) {
  platform::ScopedFakeClock clock(1000, LastMinuteOf2004(), 60);
  GpsComponentPtr component = CreateGpsComponent(source);
  EXPECT_EQ(GpsComponent::GpsLogPath(), u"/Windows/GPS Log 31-12-2004 23-59.txt");
  component->Start(true);
  ASSERT_TRUE(component->SerialReceiver());
  EXPECT_TRUE(std::filesystem::exists(m_tree.Root() + "/Windows/GPS Log 31-12-2004 23-59.txt"));
  ASSERT_TRUE(component->UseAlternativeReceiver());
  EXPECT_FALSE(component->SerialReceiver());
  clock->Advance(3 * 60 * 1000);
  component->DropAlternativeReceiver();
  ASSERT_TRUE(component->SerialReceiver()) << "the serial receiver runs again";
  EXPECT_TRUE(std::filesystem::exists(m_tree.Root() + "/Windows/GPS Log 1-1-2005 0-2.txt"));
  // The configured port (COM7:) has no device: the receiver waits for it; destruction does not wait for that.
  component = GpsComponentPtr();
}

TEST_F(Component, SerialLogHoldsTheStreamReadAfterDetectionByteForByte) {
  std::vector<std::string> drive;
  for (int i = 1; i <= 8; ++i) drive.push_back(Cycle(i, centre.y + 0.0001 * i, centre.x));
  SerialDrive serial(drive, m_tree.Root(), 8.0, source);
  ASSERT_TRUE(serial.feeder.IsPlugged());
  ASSERT_TRUE(serial.component->StartDispatchThread());
  const std::u16string name = GpsComponent::GpsLogPath();
  serial.feeder.Resume();
  serial.component->Start(true);
  SerialGpsReceiverPtr receiver = serial.component->SerialReceiver();
  ASSERT_TRUE(receiver);
  ASSERT_TRUE(serial.feeder.WaitForSeconds(drive.size()));
  // After the last second the line goes quiet: once the receiver noticed, it has read and logged everything.
  for (int i = 0; i < 1000 && receiver->State() == kStateReceiving; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(receiver->State(), kStateReceiving);
  receiver = SerialGpsReceiverPtr();
  serial.component = GpsComponentPtr();
  const std::string fed = serial.feeder.Fed();
  ASSERT_EQ(fed.size(), std::accumulate(drive.begin(), drive.end(), size_t{0},
                                        [](size_t n, const std::string& s) { return n + s.size(); }));
  std::ifstream in(m_tree.Root() + platform::Utf16ToUtf8(name), std::ios::binary);
  ASSERT_TRUE(in) << platform::Utf16ToUtf8(name);
  const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The probe that found the receiver type read the first cycles; from there on the log is the stream.
  ASSERT_GE(logged.size() + 3 * drive.front().size(), fed.size());
  EXPECT_EQ(logged, fed.substr(fed.size() - logged.size()));
  size_t fixes = 0;
  for (const GpsData& p : serial.listener.Take()) {
    if (p.fix.hdop < 0) continue;  // the empty fix of the quiet line at the end
    ++fixes;
    EXPECT_EQ(p.on_street, 1) << p.fix.latitude;
  }
  EXPECT_GE(fixes, 1u);
}

// The vehicle drives on along an avenue while the line goes silent, and later carries garbage, each for longer than
// the time-out: once the data come back, the first three positions the component emits are matched onto that avenue
// where the vehicle now is (not held at the point before the gap, not on a cross street).
TEST_F(Component, PositionsResumeOnTheRightStreetAfterSilenceAndGarbage) {
  // The avenue through the middle of the town: the north-south pieces on the centre's longitude, and its name.
  std::set<std::string> avenue;
  float south = 1e9f;
  float north = -1e9f;
  int32_t sense = 0;  // one-way code of the avenue's pieces, with +1 for pieces drawn northwards
  for (ResultSetIteratorPtr it = source->QueryObjects(engine->GetBounds(), kStreetTypes.first, kStreetTypes.end);
       it && it->IsValid(); it->Step()) {
    if (it->PointCount() != 2) continue;
    GeoPoint p0, p1;
    it->PointDegrees(0, p0.x, p0.y);
    it->PointDegrees(1, p1.x, p1.y);
    if (p0.x != centre.x || p1.x != centre.x) continue;
    avenue.insert(NameOf(static_cast<int32_t>(it->CurrentId())));
    south = std::min({south, p0.y, p1.y});
    north = std::max({north, p0.y, p1.y});
    const int32_t code = static_cast<int32_t>((it->AttributeWord() >> 9) & 3);
    if (code == 1 || code == 3) sense = (code == 1) == (p1.y > p0.y) ? 1 : -1;
  }
  ASSERT_GE(north - south, 0.02f) << "the avenue is long enough for the drive";
  ASSERT_EQ(avenue.size(), 1u) << "one name along the avenue";
  ASSERT_FALSE(avenue.begin()->empty()) << "the avenue has a name";
  // 30 km/h along the avenue, 7 m east of it, in its open sense; four seconds of the drive per second.
  const bool northwards = sense >= 0;
  const double step = 30 / 3.6 * kDegreesPerMetreF;
  std::vector<std::string> drive;
  for (int i = 0; i < 200; ++i) {
    const double lat = northwards ? south + 0.001 + step * i : north - 0.001 - step * i;
    drive.push_back(Cycle(i, lat, centre.x + 0.0001, northwards ? 0.0 : 180.0));
  }
  SerialDrive serial(drive, m_tree.Root(), 4.0, source);
  ASSERT_TRUE(serial.feeder.IsPlugged());
  ASSERT_TRUE(serial.component->StartDispatchThread());
  serial.component->Start(false);
  serial.feeder.Resume();
  // Waits (watchdog 10 s) until `n` positions from `from` on satisfy `pred`.
  const auto wait_for = [&](size_t from, size_t n, auto pred) {
    return serial.listener.WaitUntil([&](const std::vector<GpsData>& positions) {
      size_t found = 0;
      for (size_t k = from; k < positions.size(); ++k) found += pred(positions[k]);
      return found >= n;
    });
  };
  const auto valid = [](const GpsData& p) { return p.fix.hdop >= 0; };
  const auto empty = [](const GpsData& p) { return p.fix.hdop < 0; };
  ASSERT_TRUE(wait_for(0, 3, valid));
  for (const bool garbage : {false, true}) {
    const size_t before = serial.listener.Count();
    garbage ? serial.feeder.SendGarbage(true) : serial.feeder.Mute(true);
    // The gap is noticed (an empty fix) and the port is closed and tried again (another one a second later).
    ASSERT_TRUE(wait_for(before, 2, empty)) << (garbage ? "garbage" : "silence");
    const size_t back = serial.listener.Count();
    garbage ? serial.feeder.SendGarbage(false) : serial.feeder.Mute(false);
    ASSERT_TRUE(wait_for(back, 3, valid)) << "fixes resume after " << (garbage ? "garbage" : "silence");
    const std::vector<GpsData> positions = serial.listener.Take();
    GpsFix last_before;
    for (size_t k = 0; k < back; ++k) {
      if (valid(positions[k])) last_before = positions[k].fix;
    }
    std::vector<GpsData> resumed;
    for (size_t k = back; k < positions.size() && resumed.size() < 3; ++k) {
      if (valid(positions[k])) resumed.push_back(positions[k]);
    }
    ASSERT_EQ(resumed.size(), 3u);
    EXPECT_GT(GreatCircleDistance(GeoPoint{last_before.longitude, last_before.latitude},
                                  GeoPoint{resumed[0].fix.longitude, resumed[0].fix.latitude}),
              50.0)
        << "the vehicle drove on during the gap";
    for (const GpsData& p : resumed) {
      EXPECT_EQ(p.on_street, 1);
      EXPECT_EQ(avenue.count(NameOf(p.segment_id)), 1u) << "matched onto piece " << p.segment_id;
      EXPECT_LT(GreatCircleDistance(p.matched, GeoPoint{p.fix.longitude, p.fix.latitude}), 15.0)
          << "matched where the vehicle is, not held where it was";
    }
  }
  serial.component = GpsComponentPtr();
}

}  // namespace
