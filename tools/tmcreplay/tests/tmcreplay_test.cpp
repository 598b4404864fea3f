// The traffic messages end to end on the real extract: the base map from osm2base, the tables from mktmc, the
// groups from tmcenc, replayed through the receiver and the manager as tmcreplay does. The expected road pieces
// are found from the map itself (road number, one-way direction, position between the junctions), not from the
// generator's tables.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "display/level_engine.h"
#include "handheld/traffic/engine_map_access.h"
#include "handheld/traffic/tmc_manager.h"
#include "handheld/traffic/tmc_receiver.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "routing/network/element_reference.h"

namespace {

// The junctions of the location list.
constexpr double kBindlacherLat = 50.0322;
constexpr double kDreieckLat = 50.0238;

struct Stored {
  std::string text;
  std::string road;
  std::vector<uint32_t> elements;
  uint32_t deadline = 0;
};

class Recorder {
 public:
  explicit Recorder(traffic::TmcManager& manager) : m_manager(manager) {
    manager.added.Connect(this, &Recorder::OnAdded);
    manager.removed.Connect(this, &Recorder::OnRemoved);
  }
  HandlerList& Links() { return m_links; }
  void OnAdded(traffic::TmcMessage* m) {
    std::lock_guard<std::mutex> guard(m_mutex);
    Stored s{platform::Utf16ToUtf8(m->GetText()), platform::Utf16ToUtf8(m->GetRoadNumber()),
             m->GetAffectedElements(), m_manager.Deadline(*m)};
    added.push_back(s);
    events.push_back("+" + s.text);
  }
  void OnRemoved(traffic::TmcMessage* m) {
    std::lock_guard<std::mutex> guard(m_mutex);
    events.push_back("-" + platform::Utf16ToUtf8(m->GetText()) + "@" + std::to_string(traffic::ExpiryNow()));
  }
  std::vector<Stored> added;
  std::vector<std::string> events;

 private:
  HandlerList m_links;
  traffic::TmcManager& m_manager;
  std::mutex m_mutex;
};

class StateWatch {
 public:
  HandlerList& Links() { return m_links; }
  void OnState(int state) { m_last = state; }
  std::atomic<int> m_last{0};

 private:
  HandlerList m_links;
};

std::vector<std::string> RoadNumbers(RetrievalEngine::IRetrievalEngine& engine, uint32_t id) {
  std::vector<std::string> numbers;
  auto object = engine.GetObjectByKey(static_cast<int32_t>(id));
  if (!object) return numbers;
  std::vector<std::string> alternatives;
  object->AlternativeNames(alternatives);
  for (const std::string& alternative : alternatives) {
    std::istringstream in(alternative);
    std::string part;
    while (std::getline(in, part, ';')) {
      part.erase(std::remove(part.begin(), part.end(), ' '), part.end());
      numbers.push_back(part);
    }
  }
  return numbers;
}

class NorthBayreuthTraffic : public ::testing::Test {
 protected:
  void SetUp() override {
    m_engine = CreateLevelEngine(8 * 1024);
    ASSERT_TRUE(m_engine->Open(std::string(TMC_MAP) + "/maps/basemap.lvl"));
  }

  // Replays a group file once through a receiver into a manager over the map.
  void Replay(traffic::TmcManager& manager, const std::string& groups) {
    auto receiver = traffic::CreateTmcReceiver();
    StateWatch watch;
    receiver->message.Connect(&manager, &traffic::TmcManager::TakeMessage);
    receiver->state.Connect(&watch, &StateWatch::OnState);
    receiver->SetReplayOnce(true);
    ASSERT_TRUE(receiver->OpenFile(platform::Utf8ToUtf16(groups).c_str()));
    traffic::TmcReaderThread reader(receiver);
    ASSERT_TRUE(reader.Start());
    for (int i = 0; i < 10000 && watch.m_last != traffic::TmcReceiver::kStateEndOfSource; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reader.Stop();
    receiver->message.DisconnectReceiver(&manager);
    ASSERT_EQ(watch.m_last, traffic::TmcReceiver::kStateEndOfSource);
  }

  bool OpenTables(traffic::TmcManager& manager) {
    return traffic::OpenTablesWithEngine(manager, platform::Utf8ToUtf16(std::string(TMC_MAP) + "/tmc"),
                                         platform::Utf8ToUtf16(TMC_PROGRAM), *m_engine, 2);
  }

  LevelEnginePtr m_engine;
};

TEST_F(NorthBayreuthTraffic, JamOnTheA9IsWordedAndPlacedOnItsCarriageway) {
  platform::ScopedFakeClock clock(0, 134116128000000000ull);
  auto manager = traffic::CreateTmcManager();
  ASSERT_TRUE(OpenTables(*manager));
  Recorder recorder(*manager);
  Replay(*manager, TMC_JAM_GROUPS);
  ASSERT_EQ(recorder.added.size(), 1u);
  const Stored& jam = recorder.added[0];
  EXPECT_EQ(jam.text, "A9, Berlin->M\xC3\xBCnchen, Dreieck Bayreuth / Kulmbach->Bindlacher Berg:  Stau");
  EXPECT_EQ(jam.road, "A9");

  // From the map: the A 9's one-way pieces travelled northwards (towards Bindlacher Berg) between the junctions.
  std::set<uint32_t> expected;
  std::map<uint32_t, uint32_t> direction_of;
  DegreeRect box;
  box.x1 = 11.59f;
  box.y1 = 50.0f;
  box.x2 = 11.62f;
  box.y2 = 50.04f;
  for (auto it = m_engine->QueryObjects(box, 1010, 1080); it && it->IsValid(); it->Next()) {
    const uint32_t id = it->CurrentId();
    const auto numbers = RoadNumbers(*m_engine, id);
    if (std::find(numbers.begin(), numbers.end(), "A9") == numbers.end()) continue;
    const uint32_t direction = (it->AttributeWord() >> 9) & 3u;
    if (direction != 1 && direction != 3) continue;
    float x0, y0, x1, y1;
    it->PointDegrees(0, x0, y0);
    it->PointDegrees(it->PointCount() - 1, x1, y1);
    const bool northwards = direction == 1 ? y1 > y0 : y0 > y1;
    const double middle = (y0 + y1) / 2.0;
    direction_of[id] = direction;
    if (northwards && middle > kDreieckLat && middle < kBindlacherLat) expected.insert(id);
  }
  ASSERT_FALSE(expected.empty());
  std::set<uint32_t> found;
  for (uint32_t reference : jam.elements) {
    const uint32_t id = element_reference::Id(reference);
    found.insert(id);
    // The one-way class code: 1 when travelled in the digitised direction, 3 against it.
    EXPECT_EQ(element_reference::DirectionCode(reference), direction_of[id]) << id;
  }
  EXPECT_EQ(found, expected);
}

TEST_F(NorthBayreuthTraffic, MessagesOfTheExtractAndTheirExpiry) {
  platform::ScopedFakeClock clock(0, 134116128000000000ull);
  auto manager = traffic::CreateTmcManager();
  ASSERT_TRUE(OpenTables(*manager));
  Recorder recorder(*manager);
  Replay(*manager, TMC_GROUPS);
  ASSERT_EQ(recorder.added.size(), 4u);
  // Roadworks on the B 85 in both directions: link references on B 85 pieces.
  const Stored& roadworks = recorder.added[1];
  EXPECT_EQ(roadworks.road, "B85");
  ASSERT_FALSE(roadworks.elements.empty());
  for (uint32_t reference : roadworks.elements) {
    EXPECT_EQ(reference & 0xF0000000u, element_reference::kWholeElement);
    const auto numbers = RoadNumbers(*m_engine, element_reference::Id(reference));
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), "B85"), numbers.end());
  }
  // The exit restriction: only objects of the searched types marked as part of an intersection, each with bit 31
  // (the extract's motorway ramps carry other types, so the set may be empty).
  const Stored& exit = recorder.added[2];
  for (uint32_t reference : exit.elements) {
    EXPECT_EQ(reference & 0xF0000000u, element_reference::kWholeElement);
    auto object = m_engine->GetObjectByKey(static_cast<int32_t>(element_reference::Id(reference)));
    ASSERT_TRUE(object);
    EXPECT_GE(object->TypeCode(), 1030u);
    EXPECT_LE(object->TypeCode(), 1070u);
  }
  // The area message names the district and its parents, without "Deutschland".
  EXPECT_EQ(recorder.added[3].text, "Landkreis Bayreuth, Oberfranken, Bayern:  Stau");
  // The cancellation at Bindlacher Berg removed the jam and the exit restriction.
  EXPECT_EQ(manager->MessageCount(), 2u);
  EXPECT_EQ(manager->FindMessage((101u << 16) | 1001u), nullptr);

  // Time runs: the remaining messages expire at their deadlines, in order.
  recorder.events.clear();
  clock->SetAutoAdvance(true);
  clock->Advance(0);
  for (int i = 0; i < 5000 && manager->MessageCount() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(manager->MessageCount(), 0u);
  ASSERT_EQ(recorder.events.size(), 2u);
  EXPECT_EQ(recorder.events[0], "-Landkreis Bayreuth, Oberfranken, Bayern:  Stau@" +
                                    std::to_string(recorder.added[3].deadline));
  EXPECT_EQ(recorder.events[1].substr(0, 5), "-B85,");
  EXPECT_EQ(recorder.events[1].substr(recorder.events[1].find('@') + 1), std::to_string(roadworks.deadline));
}

}  // namespace
