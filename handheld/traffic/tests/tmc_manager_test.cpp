// Tests of the traffic-message manager: refresh, replace, cancel, expiry and the expiry race.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "archive/tests/archive_fixture.h"
#include "handheld/traffic/tests/tmc_fixture.h"
#include "handheld/traffic/tmc_manager.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"

namespace {

using traffic::RdsTmcMessage;
using traffic::TmcManager;
using traffic::TmcMessage;

constexpr uint64_t kStartUtc = 134116128000000000ull;  // 2026-01-01 00:00 UTC

// A single-group record (or the first group of a multi-group one without further fields).
RdsTmcMessage Record(uint32_t event, uint32_t location, bool direction = false, bool single = true,
                     uint32_t duration = 0) {
  RdsTmcMessage m;
  m.bytes[0] = 0xD3;
  m.bytes[1] = 0x01;
  m.bytes[2] = 1 << 2;
  m.bytes[3] = static_cast<uint8_t>((single ? 0x08 : 0) | (duration & 7));
  const uint16_t c = static_cast<uint16_t>((single ? 0 : 0x8000) | (direction ? 0x4000 : 0) | (event & 0x7FF));
  m.bytes[4] = static_cast<uint8_t>(c >> 8);
  m.bytes[5] = static_cast<uint8_t>(c);
  m.bytes[6] = static_cast<uint8_t>(location >> 8);
  m.bytes[7] = static_cast<uint8_t>(location);
  m.time = traffic::ExpiryNow();
  return m;
}

// Records every emission as text: "+id", "-id", "id>id", "~id".
class Listener {
 public:
  explicit Listener(TmcManager& manager) {
    manager.added.Connect(this, &Listener::OnAdded);
    manager.removed.Connect(this, &Listener::OnRemoved);
    manager.replaced.Connect(this, &Listener::OnReplaced);
    manager.refreshed.Connect(this, &Listener::OnRefreshed);
  }
  HandlerList& Links() { return m_links; }
  void OnAdded(TmcMessage* m) { Note("+" + Id(m)); }
  void OnRemoved(TmcMessage* m) { Note("-" + Id(m)); }
  void OnReplaced(TmcMessage* old, TmcMessage* now) { Note(Id(old) + ">" + Id(now)); }
  void OnRefreshed(TmcMessage* m) { Note("~" + Id(m)); }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return std::exchange(m_events, {});
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> guard(m_mutex);
    return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_events.size() >= count; });
  }

 private:
  static std::string Id(TmcMessage* m) {
    return std::to_string(m->EventCode()) + "@" + std::to_string(m->LocationCode());
  }
  void Note(std::string text) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_events.push_back(std::move(text));
    m_changed.notify_all();
  }
  HandlerList m_links;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_events;
};

class TmcManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_mount);
    std::filesystem::create_directories(m_data);
    ASSERT_TRUE(tmc_fixture::WriteLoose(tmc_fixture::Content(), m_mount, m_data));
  }
  bool Open() {
    return m_manager->OpenTables(platform::Utf8ToUtf16(m_mount), platform::Utf8ToUtf16(m_data), m_pool, nullptr, 2);
  }
  void Take(const RdsTmcMessage& record) { m_manager->TakeMessage(&record); }

  platform::ScopedSetting m_program_folder{"program_folder", VXA_LIBRARY_DIR};
  platform::ScopedFakeClock m_clock{0, kStartUtc};
  vxa_test::ScratchFolder m_folder;
  std::string m_mount = m_folder / "map/tmc";
  std::string m_data = m_folder / "program/tmc";
  FilePoolPtr m_pool = FilePool::Create(512);
  traffic::TmcManagerPtr m_manager = traffic::CreateTmcManager();
};

TEST_F(TmcManagerTest, WithoutTablesNothingIsStored) {
  Listener listener(*m_manager);
  Take(Record(101, tmc_fixture::kNorth));
  EXPECT_EQ(m_manager->MessageCount(), 0u);
  m_manager->OpenTables(u"/nonexistent", u"/nonexistent", m_pool, nullptr, 2);
  Take(Record(101, tmc_fixture::kNorth));
  EXPECT_EQ(m_manager->MessageCount(), 0u);
  EXPECT_TRUE(listener.Take().empty());
}

TEST_F(TmcManagerTest, RefreshReplaceAndCancel) {
  ASSERT_TRUE(Open());
  Listener listener(*m_manager);
  const auto jam = Record(101, tmc_fixture::kNorth);
  Take(jam);
  ASSERT_EQ(m_manager->MessageCount(), 1u);
  TmcMessage* stored = m_manager->FindMessage((101u << 16) | tmc_fixture::kNorth);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Duration(), 900u);
  const uint32_t first_deadline = m_manager->Deadline(*stored);
  EXPECT_EQ(first_deadline, traffic::ExpiryNow() + 900);

  // The same group again: stored once, its deadline moved.
  m_clock->Advance(100000);
  Take(jam);
  EXPECT_EQ(m_manager->MessageCount(), 1u);
  EXPECT_EQ(m_manager->Deadline(*stored), first_deadline + 100);
  EXPECT_EQ(listener.Take(), (std::vector<std::string>{"+101@20"}));

  // Same location, direction and extent with a shared update class: replaced, no added.
  Take(Record(24, tmc_fixture::kNorth));
  EXPECT_EQ(m_manager->MessageCount(), 1u);
  EXPECT_EQ(listener.Take(), (std::vector<std::string>{"101@20>24@20"}));
  EXPECT_EQ(m_manager->FindMessage((101u << 16) | tmc_fixture::kNorth), nullptr);

  // Another class at the same location stays beside it; 2047 there removes both, the one elsewhere stays.
  Take(Record(701, tmc_fixture::kNorth));
  Take(Record(101, tmc_fixture::kSouth));
  EXPECT_EQ(m_manager->MessageCount(), 3u);
  listener.Take();
  Take(Record(2047, tmc_fixture::kNorth));
  EXPECT_EQ(m_manager->MessageCount(), 1u);
  auto removed = listener.Take();
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"-24@20", "-701@20"}));

  // A cancelling event of the same subject removes only that subject.
  Take(Record(30, tmc_fixture::kSouth));
  EXPECT_EQ(m_manager->MessageCount(), 0u);
  EXPECT_EQ(listener.Take(), (std::vector<std::string>{"-101@22"}));

  // A multi-group message is never a cancellation: 2047 as a first group is stored like any message.
  Take(Record(101, tmc_fixture::kTriangle));
  Take(Record(2047, tmc_fixture::kTriangle, true, false));  // other direction: not the same subject
  EXPECT_EQ(m_manager->MessageCount(), 2u);

  // 65535 with 2047 removes everything.
  listener.Take();
  Take(Record(2047, 65535));
  EXPECT_EQ(m_manager->MessageCount(), 0u);
  EXPECT_EQ(listener.Take().size(), 2u);

  // Refresh and reprocess emit per stored message.
  Take(Record(101, tmc_fixture::kNorth));
  listener.Take();
  m_manager->RefreshMessages();
  m_manager->ReprocessMessages();
  EXPECT_EQ(listener.Take(), (std::vector<std::string>{"~101@20", "+101@20"}));
}

TEST_F(TmcManagerTest, MessagesExpireAtTheirDeadlinesInOrder) {
  ASSERT_TRUE(Open());
  Listener listener(*m_manager);
  Take(Record(701, tmc_fixture::kNorth, false, true, 1));  // longer-lasting, 2 hours
  Take(Record(101, tmc_fixture::kSouth, false, true, 2));  // dynamic, 30 minutes
  listener.Take();
  m_clock->SetAutoAdvance(true);
  m_clock->Advance(0);
  ASSERT_TRUE(listener.WaitFor(2));
  EXPECT_EQ(listener.Take(), (std::vector<std::string>{"-101@22", "-701@20"}));
  EXPECT_EQ(m_manager->MessageCount(), 0u);
}

TEST_F(TmcManagerTest, MessageRemovedWhileItsExpiryRunsIsNotTouchedAgain) {
  ASSERT_TRUE(Open());
  Listener listener(*m_manager);
  Take(Record(101, tmc_fixture::kNorth));
  listener.Take();
  // When the expiry is due, before it reaches the manager, a cancellation removes the message.
  std::mutex mutex;
  std::condition_variable done;
  bool observed = false;
  m_manager->SetExpiryObserver([&](const TmcManager::Key&, uint32_t) {
    Take(Record(2047, tmc_fixture::kNorth));
    std::lock_guard<std::mutex> guard(mutex);
    observed = true;
    done.notify_all();
  });
  m_clock->SetAutoAdvance(true);
  m_clock->Advance(0);
  {
    std::unique_lock<std::mutex> guard(mutex);
    ASSERT_TRUE(done.wait_for(guard, std::chrono::seconds(10), [&] { return observed; }));
  }
  // Let the expiry finish: the timer thread has nothing more to run and the store stays empty.
  for (int i = 0; i < 100; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  m_manager->SetExpiryObserver(nullptr);
  EXPECT_EQ(listener.Take(), (std::vector<std::string>{"-101@20"}));
  EXPECT_EQ(m_manager->MessageCount(), 0u);
}

TEST_F(TmcManagerTest, MessagesKeepTheirTablesAcrossCloseAndReopen) {
  ASSERT_TRUE(Open());
  Take(Record(101, tmc_fixture::kNorth));
  m_manager->CloseTables();
  Take(Record(101, tmc_fixture::kSouth));  // ignored: no tables
  EXPECT_EQ(m_manager->MessageCount(), 1u);
  ASSERT_TRUE(Open());
  m_manager->RefreshMessages();
  m_manager->ForEachMessage([](const TmcMessage& message) {
    EXPECT_EQ(platform::Utf16ToUtf8(message.GetText()), "A9, M\xC3\xBCnchen->Berlin, Bindlacher Berg:  Stau");
  });
}

}  // namespace
