// The GPS receivers: the serial receiver over pseudo-terminals (and over a port double where a pty cannot show
// what matters), port detection, the sentence receiver fed by the receiver driver's simulator, and the port list.
#include "handheld/positioning/gps_receivers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "handheld/frame/ini_functions.h"
#include "platform/devices/pseudo_terminal.h"
#include "platform/devices/pty_feeder.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/module.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "platform/user/user.h"

namespace {

std::string Framed(const std::string& body) {
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", NmeaChecksum(body));
  return "$" + body + tail;
}

std::string Cycle(const std::string& talker = "GP", int second = 1) {
  char gga[96];
  std::snprintf(gga, sizeof gga, "%sGGA,1200%02d,4955.000,N,01131.000,E,1,08,0.9", talker.c_str(), second);
  return Framed(gga) + Framed(talker + "VTG,90.0,T,,M,16.2,N");
}

// Records what a receiver emits.
struct Sink {
  HandlerList& Links() { return links; }
  void OnRecord(const GpsFix* fix) {
    std::lock_guard<std::mutex> lock(mutex);
    fixes.push_back(*fix);
  }
  void OnState(int code) {
    std::lock_guard<std::mutex> lock(mutex);
    states.push_back(code);
  }
  void OnStatus(const SerialPortStatus* status) {
    std::lock_guard<std::mutex> lock(mutex);
    statuses.push_back(*status);
  }
  void Attach(IGpsReceiver& receiver) {
    receiver.record.Connect(this, &Sink::OnRecord);
    receiver.state.Connect(this, &Sink::OnState);
  }
  template <class Pred>
  bool WaitUntil(Pred pred) {
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (pred()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  size_t ValidFixes() {
    size_t n = 0;
    for (const GpsFix& f : fixes) n += f.hdop >= 0;
    return n;
  }
  std::mutex mutex;
  std::vector<GpsFix> fixes;
  std::vector<int> states;
  std::vector<SerialPortStatus> statuses;
  HandlerList links;
};

// A settings folder as the program folder, outside any device root.
class Receivers : public ::testing::Test {
 protected:
  Receivers() : m_root("device_root", ""), m_program("program_folder", m_folder.Path()) {}
  void Settings(const std::string& text) {
    std::ofstream(m_folder.Path() + "/SPGPS.ini", std::ios::binary) << text;
  }
  std::u16string SettingsFile() const { return platform::Utf8ToUtf16(m_folder.Path() + "/SPGPS.ini"); }

  platform::testing::TempFolder m_folder{"gps_receivers"};
  platform::ScopedSetting m_root;
  platform::ScopedSetting m_program;
};

const char* kTypes =
    "[Default GPS]\r\nGPS=NMEA\r\nGPS1=NMEA\r\nGPS2=NMEA-GN\r\n"
    "[NMEA]\r\nInput1=GPGGA,utctime,latitude,ns,longitude,ew,quality,satellites,hdop\r\n"
    "Input2=GPVTG,course,,,,speed\r\nspeedMultiplier=1.852\r\n"
    "[NMEA-GN]\r\nName=Multi\r\nInput1=GNGGA,utctime,latitude,ns,longitude,ew,quality,satellites,hdop\r\n"
    "Input2=GNVTG,course,,,,speed\r\nspeedMultiplier=1.852\r\n";

// Runs a receiver's thread for the scope.
struct Running {
  explicit Running(IGpsReceiver& receiver) : receiver(receiver), thread([&receiver] { receiver.Run(); }) {}
  ~Running() {
    receiver.Stop();
    thread.join();
  }
  IGpsReceiver& receiver;
  std::thread thread;
};

// A minute of cycles, fed four seconds per second: the gaps between cycles stay well inside a one-second time-out.
std::vector<std::string> Minute() {
  std::vector<std::string> seconds;
  for (int i = 0; i < 60; ++i) seconds.push_back(Cycle("GP", i));
  return seconds;
}
const platform::PtyFeeder::Options kFast{115200, 4.0, true};

// Where `code` first appears in `states` at or after `from`; states.size() when it does not.
size_t FirstState(const std::vector<int>& states, int code, size_t from) {
  for (size_t i = from; i < states.size(); ++i) {
    if (states[i] == code) return i;
  }
  return states.size();
}

// A serial receiver on COM1 (Timeout 1) reading a feeder's pty through a link, running for the scope; the feeder
// starts paused.
struct FedReceiver {
  explicit FedReceiver(const std::string& folder)
      : feeder(Minute(), folder + "/ttyGPS", kFast), com("com.1", feeder.Link()), receiver(u"spgps.ini") {
    sink.Attach(receiver);
    running = std::make_unique<Running>(receiver);
  }
  platform::PtyFeeder feeder;
  platform::ScopedSetting com;
  SerialGpsReceiver receiver;
  Sink sink;
  std::unique_ptr<Running> running;  // first to go: the thread ends before the rest
};

TEST_F(Receivers, UnpluggedReceiverIsAPortErrorThenMissingUntilANewOneAppearsAtTheLink) {
  Settings(std::string(kTypes) + "[SerialPort]\r\nPort=1\r\nTimeout=1\r\nBaud Rate=115200\r\n");
  FedReceiver fed(m_folder.Path());
  ASSERT_TRUE(fed.feeder.IsPlugged());
  platform::PtyFeeder& feeder = fed.feeder;
  SerialGpsReceiver& receiver = fed.receiver;
  Sink& sink = fed.sink;
  feeder.Resume();
  ASSERT_TRUE(sink.WaitUntil([&] { return sink.ValidFixes() >= 3; }));
  EXPECT_EQ(receiver.State(), kStateReceiving);
  size_t mark = 0;
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    mark = sink.states.size();
  }
  feeder.Unplug();
  // The read fails (a port error), then the port is missing and is looked for once a second.
  ASSERT_TRUE(sink.WaitUntil([&] {
    const size_t error = FirstState(sink.states, kStatePortError, mark);
    return error < sink.states.size() && std::count(sink.states.begin() + static_cast<std::ptrdiff_t>(error),
                                                    sink.states.end(), kStateNoReceiver) >= 2;
  }));
  size_t before = 0;
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_LT(FirstState(sink.states, kStatePortError, mark), FirstState(sink.states, kStateNoReceiver, mark));
    before = sink.ValidFixes();
    EXPECT_EQ(sink.fixes.back().hdop, kHdopNoData) << "every missing second comes with an empty fix";
  }
  ASSERT_TRUE(feeder.Plug());
  ASSERT_TRUE(sink.WaitUntil([&] { return sink.ValidFixes() >= before + 3; }));
  EXPECT_EQ(receiver.State(), kStateReceiving);
}

TEST_F(Receivers, SilenceAndGarbageCloseThePortWhichReopensWhenDataComeBack) {
  Settings(std::string(kTypes) + "[SerialPort]\r\nPort=1\r\nTimeout=1\r\nBaud Rate=115200\r\n");
  FedReceiver fed(m_folder.Path());
  ASSERT_TRUE(fed.feeder.IsPlugged());
  platform::PtyFeeder& feeder = fed.feeder;
  Sink& sink = fed.sink;
  feeder.Resume();
  ASSERT_TRUE(sink.WaitUntil([&] { return sink.ValidFixes() >= 3; }));
  for (const bool garbage : {false, true}) {
    const int want = garbage ? kStateNoValidData : kStateSilent;
    size_t mark = 0;
    {
      std::lock_guard<std::mutex> lock(sink.mutex);
      mark = sink.states.size();
    }
    if (garbage) {
      feeder.SendGarbage(true);
    } else {
      feeder.Pause();
    }
    // Longer than the time-out: the state, an empty fix, the port closed and then tried again once a second.
    ASSERT_TRUE(sink.WaitUntil([&] {
      const size_t at = FirstState(sink.states, want, mark);
      return at < sink.states.size() && FirstState(sink.states, kStateNoReceiver, at) < sink.states.size();
    })) << (garbage ? "garbage" : "silence");
    size_t before = 0;
    {
      std::lock_guard<std::mutex> lock(sink.mutex);
      before = sink.ValidFixes();
      EXPECT_EQ(sink.fixes.back().hdop, kHdopNoData);
    }
    if (garbage) {
      feeder.SendGarbage(false);
    } else {
      feeder.Resume();
    }
    ASSERT_TRUE(sink.WaitUntil([&] { return sink.ValidFixes() >= before + 3; }))
        << "fixes resume after " << (garbage ? "garbage" : "silence");
  }
}

TEST_F(Receivers, UnknownBaudRateKeepsThePortsRate) {
  Settings(kTypes);
  platform::PseudoTerminal pty;
  platform::ScopedSetting com("com.2", pty.SlavePath());
  SerialPort port;
  PortSettings settings;
  settings.port = 2;
  settings.baud_rate = 9600;
  ASSERT_TRUE(port.OpenAndConfigure(settings));
  EXPECT_EQ(port.BaudRate(), 9600u);
  settings.baud_rate = 14400;
  ASSERT_TRUE(port.OpenAndConfigure(settings));
  EXPECT_EQ(port.BaudRate(), 9600u);
  settings.timeout = 0;  // counts as one second, never a zero-length read
  EXPECT_EQ(settings.TimeoutSeconds(), 1);
}

// A port whose reads follow a script on the fake clock: a pty cannot return an empty read early.
class ScriptedPort : public SerialPort {
 public:
  struct Step {
    uint64_t advance_ms;
    std::string bytes;  // empty: an empty read
  };
  ScriptedPort(platform::FakeClock& clock, std::deque<Step> steps) : m_clock(clock), m_steps(std::move(steps)) {}
  ~ScriptedPort() override { m_handle = nullptr; }
  bool OpenAndConfigure(const PortSettings& settings) override {
    m_handle = reinterpret_cast<HANDLE>(1);
    m_dcb.BaudRate = static_cast<DWORD>(settings.baud_rate);
    m_status = kGood;
    return true;
  }
  int Read(char* buffer, int size) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_steps.empty()) {
      m_released.wait(lock, [&] { return m_release; });
      m_status = kFailed;
      return -1;
    }
    Step step = m_steps.front();
    m_steps.pop_front();
    m_clock.Advance(step.advance_ms);
    if (step.bytes.empty()) {
      m_status = kEmpty;
      return 0;
    }
    last_read_tick = static_cast<uint32_t>(m_clock.MonotonicMs());
    const int n = std::min<int>(size, static_cast<int>(step.bytes.size()));
    std::memcpy(buffer, step.bytes.data(), static_cast<size_t>(n));
    m_status = kGood;
    return n;
  }
  bool Write(const char*, int) override { return true; }
  void Close() override {
    m_handle = nullptr;
    m_status = kClosed;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_release = true;
    m_released.notify_all();
  }
  std::atomic<uint32_t> last_read_tick{0};

 private:
  platform::FakeClock& m_clock;
  std::mutex m_mutex;
  std::condition_variable m_released;
  bool m_release = false;
  std::deque<Step> m_steps;
};

TEST_F(Receivers, EmptyReadsBeforeAndAfterTheTimeOutAndTheTransmissionTime) {
  Settings(std::string(kTypes) + "[SerialPort]\r\nPort=1\r\nTimeout=5\r\nBaud Rate=4800\r\n");
  platform::ScopedFakeClock clock(100000);
  clock->SetAutoAdvance(true);
  // An 80-byte cycle.
  std::string cycle = Cycle();
  std::string gga = "GPGGA,120001,4955.000,N,01131.000,E,1,08,0.9,";
  const std::string vtg = Framed("GPVTG,90.0,T,,M,16.2,N");
  gga += std::string(80 - vtg.size() - Framed(gga).size(), '0');
  cycle = Framed(gga) + vtg;
  ASSERT_EQ(cycle.size(), 80u);
  auto port = std::make_unique<ScriptedPort>(*clock, std::deque<ScriptedPort::Step>{
                                                        {10, cycle},   // the probe finds the type
                                                        {10, cycle},   // a fix
                                                        {2000, ""},    // nothing after 2 s of 5: a port error
                                                        {10, cycle},   // reopened and probed
                                                        {5000, ""},    // nothing for the whole time-out: silence
                                                    });
  ScriptedPort* script = port.get();
  SerialGpsReceiver receiver(u"spgps.ini", std::move(port));
  Sink sink;
  sink.Attach(receiver);
  {
    Running running(receiver);
    ASSERT_TRUE(sink.WaitUntil([&] {
      return std::find(sink.states.begin(), sink.states.end(), kStateSilent) != sink.states.end();
    }));
    script->Release();
  }
  std::lock_guard<std::mutex> lock(sink.mutex);
  ASSERT_FALSE(sink.fixes.empty());
  const GpsFix& first = sink.fixes.front();
  EXPECT_GE(first.hdop, 0.0f);
  // ceil(80 x 10000 / 4800) = 167 ms before the parse.
  EXPECT_EQ(first.tick, 100020u - 167u);
  const auto early = std::find(sink.states.begin(), sink.states.end(), kStatePortError);
  const auto silent = std::find(sink.states.begin(), sink.states.end(), kStateSilent);
  ASSERT_NE(early, sink.states.end());
  EXPECT_LT(early, silent) << "the early empty read is a port error, the late one silence";
}

TEST_F(Receivers, DetectionScansPortsInOrderAndWritesWhatItFound) {
  Settings(std::string(kTypes) +
           "[SerialPort]\r\nPort=1\r\nTimeout=1\r\nBaud Rate=115200\r\n"
           "[SerialPort Detection]\r\nDefaults=SerialPort\r\nPortCount=6\r\nTestCount=1\r\n"
           "[SerialPort Try1]\r\nBaud Rate=115200\r\n");
  std::vector<std::unique_ptr<platform::PseudoTerminal>> ptys;
  std::vector<std::unique_ptr<platform::ScopedSetting>> coms;
  for (int n = 1; n <= 6; ++n) {
    ptys.push_back(std::make_unique<platform::PseudoTerminal>());
    coms.push_back(std::make_unique<platform::ScopedSetting>("com." + std::to_string(n), ptys.back()->SlavePath()));
  }
  std::atomic<bool> feeding{true};
  std::thread feeder([&] {
    // Only the fourth port answers, with a multi-constellation talker.
    while (feeding) {
      ptys[3]->Write(Cycle("GN"));
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });
  SerialGpsReceiver receiver(u"spgps.ini");
  Sink sink;
  receiver.status_signal.Connect(&sink, &Sink::OnStatus);
  const bool found = receiver.DetectPort(nullptr, -1, nullptr, nullptr);
  feeding = false;
  feeder.join();
  ASSERT_TRUE(found);
  std::vector<int> tried;
  for (const SerialPortStatus& s : sink.statuses) tried.push_back(s.port);
  EXPECT_EQ(tried, (std::vector<int>{1, 1, 2, 2, 3, 3, 4}));
  EXPECT_EQ(receiver.State(), kStateDetected);
  EXPECT_EQ(receiver.Parser().TypeName(), u"NMEA-GN");
  EXPECT_EQ(receiver.Status().receiver_name, u"Multi");
  std::u16string device;
  IniReadString(device, u"NMEA-GN", u"Device", SettingsFile(), nullptr);
  EXPECT_EQ(device, u"SerialPort");
  EXPECT_EQ(IniReadInt(u"SerialPort", u"Port", SettingsFile(), 0), 4);
  EXPECT_EQ(IniReadInt(u"SerialPort", u"Timeout", SettingsFile(), 0), 1) << "Timeout is never written back";
}

TEST_F(Receivers, SentenceReceiverTakesTheDriversSentences) {
  Settings(kTypes);
  std::string nmea;
  for (int i = 1; i <= 6; ++i) nmea += Cycle("GP", i);
  std::ofstream(m_folder.Path() + "/drive.nmea", std::ios::binary) << nmea;
  std::ofstream(m_folder.Path() + "/session.txt") << "t=0 nmea drive.nmea\n";
  // The driver's library stays in the test program's folder.
  platform::ScopedSetting program("program_folder", "");
  platform::ScopedSetting script("gpstmc.script", m_folder.Path() + "/session.txt");
  const std::u16string settings = SettingsFile();
  six::RefCntPtr<GpsTmcDriver> driver = GpsTmcDriver::Instance();
  ASSERT_TRUE(driver->HasDriver());
  ASSERT_TRUE(driver->Init(1, 38400, false, 0));
  SentenceGpsReceiver receiver(settings);
  Sink sink;
  sink.Attach(receiver);
  receiver.UseDriver();
  EXPECT_EQ(receiver.GetReplayRate(), 0.0f);
  {
    Running running(receiver);
    // The notifications are handled on this thread, which made the binding: it pumps until the fixes came.
    bool done = false;
    for (int i = 0; i < 1500 && !done; ++i) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::lock_guard<std::mutex> lock(sink.mutex);
      done = sink.ValidFixes() >= 3;
    }
    EXPECT_TRUE(done);
  }
  driver->Uninit();
}

// One second of a receiver: its sentences in the order it sends them ("gga", "rmc", "vtg"), GSV between them; GGA
// in its talker's name, RMC and VTG in the other talker's.
std::string Second(const std::string& talker, const std::string& other, const std::vector<std::string>& order,
                   int second) {
  char time[16];
  std::snprintf(time, sizeof time, "1200%02d.00", second);
  const std::string lat = "4955." + std::to_string(100 + second);
  std::string out;
  for (const std::string& sentence : order) {
    const std::string position = lat + ",N,01131.000,E,";
    if (sentence == "gga") out += Framed(talker + "GGA," + time + "," + position + "1,08,0.9,400.0,M,47.0,M,,");
    if (sentence == "rmc") out += Framed(other + "RMC," + time + ",A," + position + "16.2,90.0,010105,,,A");
    if (sentence == "vtg") out += Framed(other + "VTG,90.0,T,,M,16.2,N,30.0,K,A");
    out += Framed("GPGSV,1,1,04,04,45,030,40,05,30,040,35,06,20,050,30,07,10,060,25");
  }
  return out;
}

// The shipped description names a type for each sentence set common receivers send; a recording is replayed with
// the type whose cycle completes first in it (the first listed on a tie), so a GGA+RMC receiver, an RMC-first one
// and a GN talker give one fix per second, each second once, whatever type the settings name.
TEST_F(Receivers, ARecordingReplaysWithTheShippedTypeOfItsSentences) {
  {
    std::ifstream shipped(SHIPPED_SPGPS_INI, std::ios::binary);
    std::ofstream(m_folder.Path() + "/SPGPS.ini", std::ios::binary) << shipped.rdbuf();
  }
  const std::u16string settings = SettingsFile();
  const std::vector<std::u16string> listed = ListedReceiverTypes(settings);
  ASSERT_EQ(listed.size(), 10u);
  EXPECT_EQ(listed.front(), u"NMEA") << "the configured type stays first";
  const struct {
    const char* talker;
    std::vector<std::string> order;
    const char16_t* type;
    const char* other = nullptr;  // the talker of RMC and VTG when it is not GGA's
  } cases[] = {
      {"GP", {"gga", "vtg"}, u"NMEA"},
      {"GN", {"gga", "vtg"}, u"NMEA-GN"},
      {"GP", {"gga", "rmc"}, u"NMEA-RMC"},
      {"GN", {"gga", "rmc"}, u"NMEA-GN-RMC"},
      {"GP", {"rmc", "gga"}, u"NMEA-RMC-GGA"},
      {"GN", {"rmc", "gga"}, u"NMEA-GN-RMC-GGA"},
      // With RMC and VTG both after GGA, RMC ends a cycle first; both give the same fix.
      {"GP", {"gga", "rmc", "vtg"}, u"NMEA-RMC"},
      // A u-blox-like order: RMC, VTG, GGA.
      {"GN", {"rmc", "vtg", "gga"}, u"NMEA-GN-RMC-GGA"},
      // A multi-system GGA beside a GPS-only RMC, and the other way round.
      {"GN", {"gga", "rmc"}, u"NMEA-GN-GP-RMC", "GP"},
      {"GP", {"gga", "rmc"}, u"NMEA-GP-GN-RMC", "GN"},
      {"GP", {"rmc", "vtg", "gga"}, u"NMEA-GP-GN-RMC-GGA", "GN"},
      {"GN", {"rmc", "gga"}, u"NMEA-GN-GP-RMC-GGA", "GP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.talker) + " " + std::to_string(c.order.size()) + " sentences, first " + c.order[0]);
    std::string recording;
    const std::string other = c.other != nullptr ? c.other : c.talker;
    for (int second = 1; second <= 5; ++second) recording += Second(c.talker, other, c.order, second);
    EXPECT_EQ(RecordedReceiverType(settings, listed, recording), c.type);
    std::ofstream(m_folder.Path() + "/drive.nmea", std::ios::binary) << recording;
    SentenceGpsReceiver receiver(settings);
    Sink sink;
    sink.Attach(receiver);
    ASSERT_TRUE(receiver.OpenFile(platform::Utf8ToUtf16(m_folder.Path() + "/drive.nmea")));
    EXPECT_EQ(receiver.Parser().TypeName(), c.type);
    receiver.SetReplayRate(0);  // no pacing
    {
      Running running(receiver);
      EXPECT_TRUE(sink.WaitUntil([&] { return sink.fixes.size() >= 5; }));
    }
    // The file replays from its start again after its end: the first five fixes are its five seconds.
    ASSERT_GE(sink.fixes.size(), 5u);
    for (int second = 1; second <= 5; ++second) {
      const GpsFix& fix = sink.fixes[static_cast<size_t>(second - 1)];
      EXPECT_EQ(fix.utc_time % 60, static_cast<uint32_t>(second));
      EXPECT_NEAR(fix.latitude, 49 + (55.100 + second / 1000.0) / 60, 1e-5);
      EXPECT_EQ(fix.speed, 30);
      EXPECT_EQ(fix.course, 90);
      EXPECT_FLOAT_EQ(fix.hdop, 0.9f);
    }
  }
  EXPECT_EQ(RecordedReceiverType(settings, listed, Framed("GPGLL,4955.100,N,01131.000,E,120001.00,A")), u"")
      << "a recording of no listed set names no type";
}

TEST_F(Receivers, PortListKeepsTheFirstDescriptionOfAPort) {
  platform::ScopedSetting hklm("registry.hklm", m_folder.Path() + "/hklm.reg");
  const auto put = [](const char16_t* key, const char16_t* name, const std::u16string& value) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(handle);
  };
  put(u"Drivers\\Active\\01", u"Name", u"COM3:");
  put(u"Drivers\\Active\\01", u"Key", u"Drivers\\BuiltIn\\Serial");
  put(u"Drivers\\BuiltIn\\Serial", u"FriendlyName", u"Serial Cable on COM3:");
  put(u"Drivers\\Active\\02", u"Name", u"COM3:");
  put(u"Drivers\\Active\\02", u"Key", u"Drivers\\USB\\Other");
  put(u"Drivers\\USB\\Other", u"Dummy", u"x");
  put(u"Drivers\\Active\\03", u"Name", u"COM1:");
  put(u"Drivers\\Active\\03", u"Key", u"Drivers\\USB\\Modem");
  put(u"Drivers\\USB\\Modem", u"Dummy", u"x");
  put(u"Drivers\\Active\\04", u"Name", u"DSK1:");
  SerialPortList list;
  list.ListSerialPorts();
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(list.Port(), 1);
  EXPECT_EQ(list.Description(), u"Modem");
  ASSERT_TRUE(list.Next());
  EXPECT_EQ(list.Text(u""), u"3: Serial Cable on COM3:");
  EXPECT_FALSE(list.Next());
  EXPECT_EQ(list.Port(), -1);
  EXPECT_EQ(list.Text(u""), u"");
}

TEST(PortNames, OnlyComDigitsAndAColonNameAPort) {
  const struct {
    const char16_t* name;
    int port;
  } cases[] = {{u"COM1:", 1},   {u"COM0:", 0},    {u"COM32767:", 32767}, {u"COM:", -1},     {u"COMx:", -1},
               {u"COM-1:", -1}, {u"COM+1:", -1},  {u"COM 1:", -1},       {u"COM1", -1},     {u"COM1:x", -1},
               {u"com1:", -1},  {u"COM32768:", -1}, {u"COM99999999999:", -1}, {u"DSK1:", -1}, {u"", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(ComPortNumber(c.name), c.port) << platform::Utf16ToCp1252(c.name);
  }
}

TEST_F(Receivers, PortListSkipsBadEntriesAndTakesAThousand) {
  // Names that are no port, a key naming no key (no description), a key without a friendly name (its last part),
  // and a thousand ports; written as the registry file, as a device's is.
  std::string text =
      "[Drivers\\Active\\b1]\n\"Name\"=sz:\"COM99999999999:\"\n"
      "[Drivers\\Active\\b2]\n\"Name\"=sz:\"COM-1:\"\n"
      "[Drivers\\Active\\b3]\n\"Name\"=sz:\"COMx:\"\n"
      "[Drivers\\Active\\b4]\n\"Name\"=sz:\"COM5:\"\n\"Key\"=sz:\"Drivers\\\\Nowhere\"\n"
      "[Drivers\\Active\\b5]\n\"Name\"=sz:\"COM6:\"\n\"Key\"=sz:\"Drivers\\\\BuiltIn\\\\Plain\"\n"
      "[Drivers\\BuiltIn\\Plain]\n\"Dummy\"=sz:\"x\"\n";
  for (int i = 100; i < 1100; ++i) {
    text += "[Drivers\\Active\\n" + std::to_string(i) + "]\n\"Name\"=sz:\"COM" + std::to_string(i) + ":\"\n";
  }
  ASSERT_TRUE(platform::testing::WriteFileBytes(m_folder.Path() + "/hklm.reg", text));
  platform::ScopedSetting hklm("registry.hklm", m_folder.Path() + "/hklm.reg");
  SerialPortList list;
  list.ListSerialPorts();
  ASSERT_EQ(list.Size(), 1002u);
  EXPECT_EQ(list.Text(u""), u"5: ");
  ASSERT_TRUE(list.Next());
  EXPECT_EQ(list.Text(u""), u"6: Plain");
  size_t rest = 0;
  while (list.Next()) ++rest;
  EXPECT_EQ(rest, 1000u);
}

}  // namespace
