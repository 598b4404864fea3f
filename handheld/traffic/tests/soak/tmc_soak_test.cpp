// The traffic-message manager under a long stream: distinct messages, repeats, replacements and cancellations
// (2047 and 65535 among them), durations of every code, with time running on the fake clock while the expiry
// thread works. Invariants: every stored message is announced once and removed once, a message is never touched
// after its removal, and the store is empty after the drain. TMC_SOAK_MESSAGES sets the count (default 5000).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "archive/tests/archive_fixture.h"
#include "handheld/traffic/tests/tmc_fixture.h"
#include "handheld/traffic/tmc_manager.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"

namespace {

using traffic::TmcMessage;

class Ledger {
 public:
  explicit Ledger(traffic::TmcManager& manager) {
    manager.added.Connect(this, &Ledger::OnAdded);
    manager.removed.Connect(this, &Ledger::OnRemoved);
    manager.replaced.Connect(this, &Ledger::OnReplaced);
  }
  HandlerList& Links() { return m_links; }
  void OnAdded(TmcMessage* m) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_live.insert(m).second) ++errors;
    ++added;
  }
  void OnRemoved(TmcMessage* m) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_live.erase(m) != 1) ++errors;
    ++removed;
  }
  void OnReplaced(TmcMessage* old, TmcMessage* now) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_live.erase(old) != 1) ++errors;
    if (!m_live.insert(now).second) ++errors;
    ++replaced;
  }
  size_t Live() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_live.size();
  }
  size_t added = 0, removed = 0, replaced = 0, errors = 0;

 private:
  HandlerList m_links;
  std::mutex m_mutex;
  std::set<TmcMessage*> m_live;
};

traffic::RdsTmcMessage Random(std::mt19937& random, uint32_t time) {
  static const uint32_t kLocations[] = {1, 4, 10, 20, 21, 22, 30, 40, 50, 51, 60, 61, 65533, 65534, 9999};
  static const uint32_t kEvents[] = {101, 2, 108, 701, 24, 1200, 1201, 30, 500, 1999};
  traffic::RdsTmcMessage m;
  const bool single = random() % 3 != 0;
  uint32_t location = kLocations[random() % std::size(kLocations)];
  uint32_t event = kEvents[random() % std::size(kEvents)];
  if (random() % 400 == 0) {
    event = 2047;
    location = 65535;
  } else if (random() % 50 == 0) {
    event = 2047;
  }
  m.bytes[0] = 0xD3;
  m.bytes[1] = 0x01;
  m.bytes[2] = 1 << 2;
  m.bytes[3] = static_cast<uint8_t>((single ? 0x08 : 0) | (random() % 8));
  const uint16_t c = static_cast<uint16_t>((single ? 0 : 0x8000) | ((random() % 2) << 14) | ((random() % 4) << 11) |
                                           event);
  m.bytes[4] = static_cast<uint8_t>(c >> 8);
  m.bytes[5] = static_cast<uint8_t>(c);
  m.bytes[6] = static_cast<uint8_t>(location >> 8);
  m.bytes[7] = static_cast<uint8_t>(location);
  if (!single) {
    for (int i = 8; i < 22; ++i) m.bytes[i] = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0);
  }
  m.time = time;
  return m;
}

TEST(TmcSoak, LongStreamKeepsTheStoreConsistent) {
  platform::ScopedSetting program_folder{"program_folder", VXA_LIBRARY_DIR};
  vxa_test::ScratchFolder folder;
  const std::string mount = folder / "map/tmc";
  const std::string data = folder / "program/tmc";
  std::filesystem::create_directories(mount);
  std::filesystem::create_directories(data);
  ASSERT_TRUE(tmc_fixture::WriteLoose(tmc_fixture::Content(), mount, data));
  platform::ScopedFakeClock clock(0, 134116128000000000ull);

  size_t count = 5000;
  if (const char* text = std::getenv("TMC_SOAK_MESSAGES")) count = std::strtoul(text, nullptr, 10);
  std::mt19937 random(20261215);
  {
    auto manager = traffic::CreateTmcManager();
    ASSERT_TRUE(manager->OpenTables(platform::Utf8ToUtf16(mount), platform::Utf8ToUtf16(data), FilePool::Create(512),
                                    nullptr, 2));
    Ledger ledger(*manager);
    std::vector<traffic::RdsTmcMessage> sent;
    for (size_t i = 0; i < count; ++i) {
      // 100 messages a second of stream time at 100 times speed: each message moves the clock by 1 s.
      clock->Advance(1000);
      traffic::RdsTmcMessage record = (!sent.empty() && random() % 5 == 0) ? sent[random() % sent.size()]
                                                                            : Random(random, traffic::ExpiryNow());
      sent.push_back(record);
      if (sent.size() > 200) sent.erase(sent.begin());
      manager->TakeMessage(&record);
      if (i % 500 == 0) {
        manager->CloseTables();  // messages keep the tables that decoded them
        ASSERT_TRUE(manager->OpenTables(platform::Utf8ToUtf16(mount), platform::Utf8ToUtf16(data),
                                        FilePool::Create(512), nullptr, 2));
      }
    }
    // Drain: time runs until every stored message has expired.
    clock->SetAutoAdvance(true);
    clock->Advance(0);
    for (int i = 0; i < 20000 && manager->MessageCount() != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(manager->MessageCount(), 0u);
    EXPECT_EQ(ledger.Live(), 0u);
    EXPECT_EQ(ledger.errors, 0u);
    EXPECT_GT(ledger.added, count / 20);
    EXPECT_GT(ledger.replaced, 0u);
    EXPECT_EQ(ledger.added, ledger.removed);
  }
}

}  // namespace
