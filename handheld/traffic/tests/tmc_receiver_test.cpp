// Tests of the traffic receiver's reader loop (files, a stand-in driver, pacing, states) and of the station search.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "handheld/traffic/tmc_receiver.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"

namespace {

using traffic::RdsTmcMessage;
using traffic::TmcReceiver;

class Sink {
 public:
  explicit Sink(TmcReceiver& receiver) {
    receiver.message.Connect(this, &Sink::OnMessage);
    receiver.state.Connect(this, &Sink::OnState);
  }
  HandlerList& Links() { return m_links; }
  void OnMessage(const RdsTmcMessage* m) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_messages.push_back(*m);
    m_times.push_back(platform::CurrentClock().MonotonicMs());
    m_changed.notify_all();
  }
  void OnState(int s) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_states.push_back(s);
    m_changed.notify_all();
  }
  bool WaitMessages(size_t n) {
    std::unique_lock<std::mutex> guard(m_mutex);
    return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_messages.size() >= n; });
  }
  bool WaitStates(size_t n) {
    std::unique_lock<std::mutex> guard(m_mutex);
    return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_states.size() >= n; });
  }
  std::vector<RdsTmcMessage> Messages() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_messages;
  }
  std::vector<uint64_t> Times() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_times;
  }
  std::vector<int> States() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_states;
  }

 private:
  HandlerList m_links;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<RdsTmcMessage> m_messages;
  std::vector<uint64_t> m_times;
  std::vector<int> m_states;
};

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string Groups(int count) {
  std::string text;
  char line[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "D3018008C065%04X\n", i);
    text += line;
  }
  return text;
}

TEST(TmcReceiver, FileIsReplayedPacedAndLogged) {
  platform::ScopedFakeClock clock(1000000);
  const std::string text = "0A0A0A0A\n" + Groups(4);
  const std::string path = WriteFile("paced.groups", text);
  const std::string log = ::testing::TempDir() + "/paced.raw";
  auto receiver = traffic::CreateTmcReceiver();
  Sink sink(*receiver);
  receiver->SetReplayRate(2.0f);
  ASSERT_TRUE(receiver->StartRawLog(platform::Utf8ToUtf16(log).c_str()));
  ASSERT_TRUE(receiver->OpenFile(platform::Utf8ToUtf16(path).c_str()));
  clock->SetAutoAdvance(true);
  {
    traffic::TmcReaderThread reader(receiver);
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(sink.WaitMessages(6));  // the four, then the file again from its start
    reader.Stop();
  }
  receiver->StopRawLog();
  const auto messages = sink.Messages();
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(messages[i].bytes[7], i % 4) << i;
  const auto times = sink.Times();
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 500u) << i;
  // The raw log holds the text read, byte for byte (the first pass at least).
  std::ifstream in(log, std::ios::binary);
  const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(logged.substr(0, text.size()), text);
}

TEST(TmcReceiver, MissingAndEmptyFiles) {
  platform::ScopedFakeClock clock(1000000);
  auto receiver = traffic::CreateTmcReceiver();
  Sink sink(*receiver);
  EXPECT_FALSE(receiver->OpenFile(u"/nonexistent/tmc.groups"));
  EXPECT_EQ(sink.States(), (std::vector<int>{3}));

  // An empty file: nothing is emitted, the reader waits between rewinds, and Stop ends it.
  const std::string path = WriteFile("empty.groups", "");
  ASSERT_TRUE(receiver->OpenFile(platform::Utf8ToUtf16(path).c_str()));
  clock->SetAutoAdvance(true);
  traffic::TmcReaderThread reader(receiver);
  ASSERT_TRUE(reader.Start());
  // Time passes only through the reader's waits: a spinning reader would never move the clock.
  const uint64_t start = clock->MonotonicMs();
  for (int i = 0; i < 2000 && clock->MonotonicMs() < start + 5000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(clock->MonotonicMs(), start + 5000);
  reader.Stop();
  EXPECT_TRUE(sink.Messages().empty());
  EXPECT_EQ(sink.States(), (std::vector<int>{3}));
}

// A stand-in driver: queued group text, health values, and the tuner calls it received.
class FakeDriver : public IGpsTmcDriver {
 public:
  bool Tune(int mode, int frequency) override {
    std::lock_guard<std::mutex> guard(mutex);
    tunes.push_back({mode, frequency});
    return true;
  }
  bool Retune() override {
    std::lock_guard<std::mutex> guard(mutex);
    ++retunes;
    return true;
  }
  int GetTunerFrequency() override { return 1000; }
  int GetTmcHealth() override { return tmc_health; }
  int GetRdsHealth() override { return rds_health; }
  bool HasRdsGroups() override { return has_groups; }
  bool Init(int, int, bool, int) override { return true; }
  void Uninit() override {}
  bool Reinit() override { return true; }
  int ReadRdsGroups(char* buffer, int size) override {
    std::lock_guard<std::mutex> guard(mutex);
    if (!received) return -1;
    const int n = std::min<int>(size, static_cast<int>(queued.size()));
    std::copy(queued.begin(), queued.begin() + n, buffer);
    queued.erase(0, static_cast<size_t>(n));
    return n;
  }
  int ReadSentences(char*, int) override { return -1; }

  std::mutex mutex;
  std::string queued;
  bool received = false;
  int tmc_health = 2;
  int rds_health = 5;
  bool has_groups = true;
  int retunes = 0;
  std::vector<std::pair<int, int>> tunes;
};

TEST(TmcReceiver, DriverSourceWithAndWithoutData) {
  platform::ScopedFakeClock clock(1000000);
  FakeDriver driver;
  auto receiver = traffic::CreateTmcReceiver();
  Sink sink(*receiver);
  receiver->UseDriverBinding(six::RefCntPtr<GpsTmcDriver>(), false, &driver);
  clock->SetAutoAdvance(true);
  traffic::TmcReaderThread reader(receiver);
  ASSERT_TRUE(reader.Start());
  // No data yet: the reader retries every 5 s; then an empty queue every 100 ms; then the groups come.
  const uint64_t start = clock->MonotonicMs();
  for (int i = 0; i < 10000 && clock->MonotonicMs() < start + 12000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(clock->MonotonicMs(), start + 12000);
  {
    std::lock_guard<std::mutex> guard(driver.mutex);
    driver.received = true;
    driver.queued = Groups(3);
  }
  ASSERT_TRUE(sink.WaitMessages(3));
  reader.Stop();
  EXPECT_EQ(sink.Messages()[2].bytes[7], 2);
  EXPECT_FALSE(receiver->RestartSearch());  // the search is off: the tuner has no driver
}

TEST(TmcTuner, EvaluationRulesAsTable) {
  platform::ScopedFakeClock clock(1000000);
  struct Step {
    int tmc;
    int rds;
    int expected;
  };
  auto run = [](FakeDriver& driver, traffic::TmcTuner& tuner, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      driver.tmc_health = steps[i].tmc;
      driver.rds_health = steps[i].rds;
      EXPECT_EQ(tuner.Evaluate(), steps[i].expected) << "step " << i;
    }
  };
  {
    FakeDriver driver;
    traffic::TmcTuner tuner;
    std::vector<Step> steps(6, {1, 5, 0});
    steps.push_back({1, 5, 2});  // the seventh status 1 starts the search
    tuner.Reset(six::RefCntPtr<GpsTmcDriver>(), &driver);
    run(driver, tuner, steps);
  }
  {
    FakeDriver driver;
    traffic::TmcTuner tuner;
    tuner.Reset(six::RefCntPtr<GpsTmcDriver>(), &driver);
    std::vector<Step> steps(29, {2, 0, 0});
    steps.push_back({2, 0, 2});  // 30 bad among the newest 30
    run(driver, tuner, steps);
    EXPECT_FALSE(tuner.IsGood());
  }
  {
    FakeDriver driver;
    traffic::TmcTuner tuner;
    tuner.Reset(six::RefCntPtr<GpsTmcDriver>(), &driver);
    std::vector<Step> steps;
    // Every other sample bad: never 30 among the newest 30, but the 90th bad one in the list starts a search.
    for (int i = 0; i < 178; ++i) steps.push_back({2, i % 2 == 0 ? 0 : 5, 0});
    steps.push_back({2, 0, 2});
    run(driver, tuner, steps);
  }
  {
    FakeDriver driver;
    driver.has_groups = false;
    traffic::TmcTuner tuner;
    tuner.Reset(six::RefCntPtr<GpsTmcDriver>(), &driver);
    EXPECT_EQ(tuner.Evaluate(), 0);
    EXPECT_TRUE(tuner.IsGood());
    clock->Advance(300001);
    EXPECT_EQ(tuner.Evaluate(), 2);  // status 2 without groups for more than five minutes
    driver.tmc_health = 0;
    EXPECT_EQ(tuner.Evaluate(), 2);
  }
}

TEST(TmcTuner, SearchesRepeatUntilAStationIsNotified) {
  platform::ScopedFakeClock clock(1000000);
  FakeDriver driver;
  driver.tmc_health = 0;
  traffic::TmcTuner tuner;
  EXPECT_FALSE(tuner.RestartSearch());  // no driver: nothing happens
  tuner.Reset(six::RefCntPtr<GpsTmcDriver>(), &driver);
  EXPECT_EQ(tuner.Pass(), traffic::TmcTuner::kSearchWaitMs);
  EXPECT_TRUE(tuner.IsSearching());
  EXPECT_EQ(driver.tunes, (std::vector<std::pair<int, int>>{{64, 0}}));
  // No station within the minute: retune and search again.
  EXPECT_EQ(tuner.Pass(), traffic::TmcTuner::kSearchWaitMs);
  EXPECT_EQ(driver.retunes, 1);
  EXPECT_EQ(driver.tunes.size(), 2u);
  // PI 0 at 100.0 MHz changes nothing; the end of the band ends the search.
  tuner.OnStationNotification(1000, 0, u"");
  EXPECT_TRUE(tuner.IsSearching());
  tuner.OnStationNotification(1080, 0, u"");
  EXPECT_FALSE(tuner.IsSearching());
  driver.tmc_health = 2;
  EXPECT_EQ(tuner.Pass(), traffic::TmcTuner::kPassMs);
  EXPECT_TRUE(tuner.IsGood());
  // The service rejected: a new search at the next pass.
  tuner.OnServiceRejected();
  EXPECT_EQ(tuner.Pass(), traffic::TmcTuner::kSearchWaitMs);

  // The thread runs the same passes: with time running it searches again every minute.
  driver.tmc_health = 0;
  clock->SetAutoAdvance(true);
  tuner.StartThread();
  for (int i = 0; i < 5000; ++i) {
    {
      std::lock_guard<std::mutex> guard(driver.mutex);
      if (driver.tunes.size() >= 6) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  tuner.StopThread();
  EXPECT_GE(driver.tunes.size(), 6u);
}

}  // namespace
