// The routing network osm2base writes for the north-bayreuth extract, read as the routing module reads it: the map
// set opened with the base map's engine, walked through elements and cursors, and compared with the street pieces
// and turn restrictions of the same extract converted again in process (the model the network was built from).
// The map is the one shared conversion of the test run (fixture north_bayreuth_base_map); without it the cases
// skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/level_engine.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "tools/basemap/base_network.h"
#include "tools/basemap/town_model.h"
#include "tools/netinfo/net_info.h"
#include "tools/osm2base/osm_import.h"
#include "tools/osm2base/osm_reader.h"

namespace {

using Point = std::pair<float, float>;  // degrees as the engine answers them

bool Same(ElementId a, ElementId b) { return a.page == b.page && a.offset == b.offset; }
std::string Text(ElementId id) { return std::to_string(id.page) + ":" + std::to_string(id.offset); }
Point At(GeoPoint p) { return {p.x, p.y}; }

// One street piece of the model with what the engine answers for its level-0 object.
struct Piece {
  size_t model = 0;
  int32_t id = -1;        // level-0 position number, found through the network's links
  uint32_t direction = 0;  // the two low bits of the flags word
  Point first;
  Point last;
  double length = 0.0;  // metres along the engine's shape
  bool isolated = false;  // no other link at either end
  bool Loop() const { return first == last; }
};

// One link entry of a level-0 crossing, read with the cursor that ignores every rule.
struct Entry {
  ElementId at;
  int32_t index = 0;
  int32_t id = -1;
  ElementId target;
  int32_t reverse = -1;
  int32_t length = 0;
};

class NorthBayreuth : public ::testing::Test {
 protected:
  static std::string Folder() { return NORTH_BAYREUTH_BASE_MAP; }
  static std::string Rd() { return Folder() + "/kwa/mapa.rd"; }

  static void SetUpTestSuite() {
    if (!std::filesystem::exists(Rd()) || !std::filesystem::exists(NORTH_BAYREUTH_EXTRACT)) return;
    s_ready = new Ready;
    osm2base::OsmData data;
    std::string error;
    if (!osm2base::ReadOsmFile(NORTH_BAYREUTH_EXTRACT, data, &error)) {
      s_ready->error = "extract: " + error;
      return;
    }
    basemap::TownModel::Content content;
    osm2base::ImportCounts counts;
    // osm2base's own defaults, as the fixture runs it.
    const osm2base::ImportOptions options;
    if (!osm2base::ConvertOsm(data, options, content, counts, &error)) {
      s_ready->error = "conversion: " + error;
      return;
    }
    basemap::TownParameters parameters;
    parameters.levels = options.levels;
    s_ready->model = std::make_unique<basemap::TownModel>(parameters, std::move(content));
    s_ready->ok = true;
  }
  static void TearDownTestSuite() {
    delete s_ready;
    s_ready = nullptr;
  }

  void SetUp() override {
    if (s_ready == nullptr) GTEST_SKIP() << "no north-bayreuth base map (fixture north_bayreuth_base_map)";
    ASSERT_TRUE(s_ready->ok) << s_ready->error;
    m_engine = CreateLevelEngine(4096);
    ASSERT_TRUE(m_engine);
    ASSERT_TRUE(m_engine->Open(Folder() + "/maps/basemap.lvl"));
    std::string error;
    m_store = netinfo::OpenMapSet(Rd(), six::IntfPtr<RetrievalEngine::IRetrievalEngine>(m_engine), &error);
    ASSERT_TRUE(m_store) << error;
    ASSERT_NO_FATAL_FAILURE(ReadLevelZero());
  }
  void TearDown() override {
    m_store = NetworkStorePtr();
    if (m_engine) m_engine->Close();
  }

  const basemap::TownModel& Model() const { return *s_ready->model; }

  // The engine's shape of a level-0 object; empty when there is none.
  std::vector<Point> Shape(int32_t id) const {
    std::vector<Point> points;
    const MapObjectHandlePtr object = m_engine->GetObjectByKey(id);
    if (object) object->ShapePoints(points);
    return points;
  }

  // Crossings and link entries of level 0, and each model piece with its level-0 id: the link ids are matched to
  // the pieces by the engine's shape of the id, point for point in map units.
  void ReadLevelZero() {
    const ElementPtr element = m_store->GetElement(ElementRef{ElementId{0, 0}, -1, 0});
    ASSERT_TRUE(element);
    for (; element->IsValid(); element->Next()) {
      const ElementId at = element->GetRef().id;
      m_position[at] = At(element->GetPosition());
      for (uint32_t i = 0; i < element->GetLinkCount(); ++i) {
        const CursorPtr link = m_store->CreateNodeCursor(element, static_cast<int32_t>(i), 1);
        ASSERT_TRUE(link && link->IsValid()) << Text(at) << " link " << i;
        m_entries.push_back(Entry{at, static_cast<int32_t>(i), link->GetLinkId(), link->GetTargetRef().id,
                                  link->ReverseLink(), link->GetLength()});
      }
    }

    const auto units = [](const std::vector<Point>& points) {
      std::vector<std::pair<long, long>> out;
      for (const Point& p : points) out.emplace_back(std::lround(p.first * 1e5), std::lround(p.second * 1e5));
      return out;
    };
    std::map<std::vector<std::pair<long, long>>, std::vector<size_t>> by_shape;
    const std::vector<basemap::TownObject>& objects = Model().Objects();
    for (size_t i = 0; i < objects.size(); ++i) {
      const uint16_t code = objects[i].object.code;
      if (code < basemap::kFirstNetworkRoadCode || code > basemap::kLastNetworkRoadCode) continue;
      std::vector<std::pair<long, long>> key;
      for (const IntPoint& p : objects[i].object.points) key.emplace_back(p.x, p.y);
      by_shape[key].push_back(m_pieces.size());
      Piece piece;
      piece.model = i;
      piece.direction = objects[i].object.object_word & 3;
      m_pieces.push_back(piece);
    }
    std::set<int32_t> ids;
    for (const Entry& entry : m_entries) ids.insert(entry.id);
    for (const int32_t id : ids) {
      const std::vector<Point> shape = Shape(id);
      const auto found = by_shape.find(units(shape));
      if (found == by_shape.end()) continue;  // reported by StreetIdsAreLevelZeroPositions
      for (const size_t p : found->second) {
        Piece& piece = m_pieces[p];
        if (piece.id != -1) continue;  // two pieces of one shape: each takes one id
        piece.id = id;
        piece.first = shape.front();
        piece.last = shape.back();
        for (size_t k = 1; k < shape.size(); ++k) {
          piece.length += GreatCircleDistance(GeoPoint{shape[k - 1].first, shape[k - 1].second},
                                              GeoPoint{shape[k].first, shape[k].second});
        }
        m_piece_of_id[id] = p;
        break;
      }
    }
    for (size_t p = 0; p < m_pieces.size(); ++p) m_model_piece[m_pieces[p].model] = p;

    // A piece alone in the network (one link at each end crossing) gives the geometry rule no second link to tell
    // its ends apart: both crossings take its first point. Those crossings are checked on their own below and kept
    // out of the position lookup.
    std::map<ElementId, uint32_t> links_at;
    for (const Entry& entry : m_entries) ++links_at[entry.at];
    std::set<ElementId> isolated_at;
    for (Piece& piece : m_pieces) {
      if (piece.id == -1 || piece.Loop()) continue;
      bool alone = true;
      for (const Entry& entry : m_entries) {
        if (entry.id == piece.id) alone = alone && links_at[entry.at] == 1;
      }
      piece.isolated = alone;
      if (!alone) continue;
      for (const Entry& entry : m_entries) {
        if (entry.id == piece.id) isolated_at.insert(entry.at);
      }
    }
    for (const auto& [at, point] : m_position) {
      if (!isolated_at.count(at)) m_crossing_at.emplace(point, at);
    }
    m_isolated_crossings = isolated_at.size();
  }

  ElementId CrossingAt(Point point) const {
    const auto found = m_crossing_at.find(point);
    return found == m_crossing_at.end() ? ElementId{} : found->second;
  }

  // The link indices a rule cursor lists at a crossing.
  std::set<int32_t> Listed(ElementId at, bool forward, int32_t entry, int32_t vehicle) const {
    std::set<int32_t> listed;
    const ElementPtr element = m_store->GetElement(ElementRef{at, -1, 0});
    const CursorPtr cursor = m_store->CreateCursor(element, forward, entry, vehicle, nullptr);
    for (; cursor && cursor->IsValid(); cursor->Next()) listed.insert(cursor->GetIndex());
    return listed;
  }

  // The entries of a piece's id at a crossing.
  std::vector<const Entry*> EntriesOf(int32_t id, ElementId at) const {
    std::vector<const Entry*> out;
    for (const Entry& entry : m_entries) {
      if (entry.id == id && Same(entry.at, at)) out.push_back(&entry);
    }
    return out;
  }

  struct Ready {
    bool ok = false;
    std::string error;
    std::unique_ptr<basemap::TownModel> model;
  };
  static Ready* s_ready;

  LevelEnginePtr m_engine;
  NetworkStorePtr m_store;
  std::map<ElementId, Point> m_position;
  std::map<Point, ElementId> m_crossing_at;
  std::vector<Entry> m_entries;
  std::vector<Piece> m_pieces;
  std::map<int32_t, size_t> m_piece_of_id;
  std::map<size_t, size_t> m_model_piece;  // model index -> piece
  size_t m_isolated_crossings = 0;
};

NorthBayreuth::Ready* NorthBayreuth::s_ready = nullptr;

TEST_F(NorthBayreuth, EveryPieceIsReachedByOneLinkPair) {
  EXPECT_EQ(m_pieces.size(), 1359u) << "the extract's level-0 street pieces, as osm2base reports them";
  std::map<int32_t, std::vector<const Entry*>> by_id;
  for (const Entry& entry : m_entries) by_id[entry.id].push_back(&entry);
  std::vector<int32_t> loops;
  for (const Piece& piece : m_pieces) {
    ASSERT_NE(piece.id, -1) << "model piece " << piece.model << " has no link of its shape";
    const std::vector<const Entry*>& entries = by_id[piece.id];
    const ElementId first = CrossingAt(piece.first);
    if (piece.Loop()) {
      // Both ends one point: the merge may keep one entry of the two it thins as equal neighbours.
      loops.push_back(piece.id);
      EXPECT_TRUE(entries.size() == 1 || entries.size() == 2) << "loop " << piece.id;
      for (const Entry* entry : entries) {
        EXPECT_TRUE(Same(entry->at, first) && Same(entry->target, first)) << "loop " << piece.id;
      }
      continue;
    }
    ASSERT_EQ(entries.size(), 2u) << "street " << piece.id;
    const Entry* a = piece.isolated || Same(entries[0]->at, first) ? entries[0] : entries[1];
    const Entry* b = a == entries[0] ? entries[1] : entries[0];
    if (piece.isolated) {
      // Their positions are checked in SingleLinkCrossingsKnowTheirPosition.
      EXPECT_FALSE(Same(a->at, b->at)) << "street " << piece.id;
    } else {
      EXPECT_TRUE(Same(a->at, first)) << "street " << piece.id << " at " << Text(a->at);
      EXPECT_TRUE(Same(b->at, CrossingAt(piece.last))) << "street " << piece.id << " at " << Text(b->at);
    }
    EXPECT_TRUE(Same(a->target, b->at) && Same(b->target, a->at)) << "street " << piece.id;
    EXPECT_EQ(a->reverse, b->index) << "street " << piece.id;
    EXPECT_EQ(b->reverse, a->index) << "street " << piece.id;
    // Links are stored in 5 m steps, at least one step long.
    for (const Entry* entry : {a, b}) {
      EXPECT_NEAR(entry->length, std::max(piece.length, 5.0), 3.0) << "street " << piece.id << " at " << Text(entry->at);
    }
  }
  std::printf("closed loops (one crossing at both ends): %zu:", loops.size());
  for (const int32_t id : loops) std::printf(" %d", id);
  std::printf("\n");
  // No link of level 0 stands for anything but a piece.
  for (const auto& [id, entries] : by_id) EXPECT_TRUE(m_piece_of_id.count(id)) << "link id " << id;
}

TEST_F(NorthBayreuth, CrossingsAreTheDistinctEndPoints) {
  std::set<Point> ends;
  for (const Piece& piece : m_pieces) {
    if (piece.isolated) continue;
    ends.insert(piece.first);
    ends.insert(piece.last);
  }
  // Each piece alone in the network adds its two ends.
  EXPECT_EQ(m_store->GetCrossingCount(0), ends.size() + m_isolated_crossings);
  EXPECT_EQ(m_position.size(), ends.size() + m_isolated_crossings);
  EXPECT_EQ(m_crossing_at.size(), ends.size()) << "two crossings at one position";
  for (const auto& [point, at] : m_crossing_at) {
    EXPECT_TRUE(ends.count(point)) << Text(at) << " at " << point.first << " " << point.second;
  }

}

TEST_F(NorthBayreuth, SnapAtAnEndPointAnswersItsCrossing) {
  std::set<Point> ends;
  for (const auto& [point, at] : m_crossing_at) ends.insert(point);
  for (const Point& end : ends) {
    SnapRequest request;
    request.x = end.first;
    request.y = end.second;
    request.radius = 1500.0f;
    ASSERT_TRUE(m_store->Snap(request)) << end.first << " " << end.second;
    if (!Same(request.element, CrossingAt(end))) {
      // Whether the spatial index finds the crossing in a small box around it.
      bool in_box = false;
      const DegreeRect box{end.first - 0.001f, end.second - 0.001f, end.first + 0.001f, end.second + 0.001f};
      for (const ElementPtr found = m_store->GetElementsInRect(box, 0); found && found->IsValid(); found->Next()) {
        in_box = in_box || Same(found->GetRef().id, CrossingAt(end));
      }
      ADD_FAILURE() << "snapped to " << Text(request.element) << " instead of " << Text(CrossingAt(end))
                    << (in_box ? "; a box search finds it" : "; a box search misses it too");
    }
    EXPECT_EQ(request.snapped_x, end.first);
    EXPECT_EQ(request.snapped_y, end.second);
  }
}

// At its start a one-way piece leaves forwards, at its end it is reached (so listed backwards); two-way pieces both
// ways at both ends, closed pieces nowhere. Loops are left out: both their ends are one crossing.
TEST_F(NorthBayreuth, OneWayPiecesHaveOneDirection) {
  struct Expected {
    uint32_t direction;
    bool first_forward, first_backward, last_forward, last_backward;
  };
  const Expected table[] = {
      {basemap::kBothWays, true, true, true, true},
      {basemap::kOneWayForward, true, false, false, true},
      {basemap::kOneWayBackward, false, true, true, false},
      {basemap::kClosedToMotorVehicles, false, false, false, false},
  };
  std::map<uint32_t, size_t> seen;
  for (const Piece& piece : m_pieces) {
    if (piece.Loop() || piece.isolated) continue;
    const Expected& expected = table[piece.direction];
    ++seen[piece.direction];
    for (const bool at_first : {true, false}) {
      const ElementId at = CrossingAt(at_first ? piece.first : piece.last);
      const std::vector<const Entry*> entries = EntriesOf(piece.id, at);
      ASSERT_EQ(entries.size(), 1u) << "street " << piece.id;
      const int32_t index = entries[0]->index;
      const bool forward = Listed(at, true, NetworkCursor::kNoEntryLink, 1).count(index) != 0;
      const bool backward = Listed(at, false, NetworkCursor::kNoEntryLink, 1).count(index) != 0;
      EXPECT_EQ(forward, at_first ? expected.first_forward : expected.last_forward)
          << "street " << piece.id << " direction " << piece.direction << " at " << Text(at);
      EXPECT_EQ(backward, at_first ? expected.first_backward : expected.last_backward)
          << "street " << piece.id << " direction " << piece.direction << " at " << Text(at);
    }
  }
  for (const uint32_t direction : {basemap::kBothWays, basemap::kOneWayForward, basemap::kClosedToMotorVehicles}) {
    EXPECT_GT(seen[direction], 0u) << "no piece of direction " << direction;
  }
}

// A crossing with a single link has its true position too: both ends of a piece alone in the network.
TEST_F(NorthBayreuth, SingleLinkCrossingsKnowTheirPosition) {
  size_t isolated = 0;
  for (const Piece& piece : m_pieces) {
    if (!piece.isolated) continue;
    ++isolated;
    std::set<Point> positions;
    for (const Entry& entry : m_entries) {
      if (entry.id == piece.id) positions.insert(m_position.at(entry.at));
    }
    EXPECT_EQ(positions, (std::set<Point>{piece.first, piece.last})) << "street " << piece.id;
  }
  EXPECT_GT(isolated, 0u);
}

// The twin one level up of a crossing whose own position is known, where the twin has a single link. Among them
// are pairs that link only each other over one piece (level 1 has such pairs for street ids 393 and 1070): no other
// geometry of their level tells the piece's ends apart, so the crossings below must.
TEST_F(NorthBayreuth, UpperSingleLinkCrossingsKnowTheirPosition) {
  size_t checked = 0, pairs = 0;
  for (uint16_t part = 0; part + 1 < m_store->GetPartCount(); ++part) {
    const ElementPtr element = m_store->GetElement(ElementRef{ElementId{0, 0}, -1, part});
    for (; element && element->IsValid(); element->Next()) {
      const ElementPtr upper = m_store->GetUpperElement(m_store->GetElement(element->GetRef()));
      if (!upper || element->GetLinkCount() < 2 || upper->GetLinkCount() >= 2) continue;
      ++checked;
      const ElementId partner = upper->Handle().Record().LinkAt(0).target;
      const ElementPtr neighbour = m_store->GetElement(ElementRef{partner, -1, upper->GetPart()});
      if (neighbour && neighbour->GetLinkCount() == 1) ++pairs;
      EXPECT_EQ(At(upper->GetPosition()), At(element->GetPosition()))
          << "level " << part << " " << Text(element->GetRef().id) << " one level up, at "
          << Text(upper->GetRef().id);
    }
  }
  EXPECT_GT(checked, 0u);
  EXPECT_GT(pairs, 0u);
}

TEST_F(NorthBayreuth, TurnRestrictionsHideAndForceLinks) {
  // The crossing two pieces share, and each one's link there; false when they share none or one is a loop.
  struct Junction {
    ElementId via;
    int32_t from = -1;
    int32_t to = -1;
  };
  const auto junction = [&](const basemap::TownRestriction& r, Junction& out) {
    if (!r.via.empty() || !m_model_piece.count(r.from) || !m_model_piece.count(r.to)) return false;
    const Piece& from = m_pieces[m_model_piece.at(r.from)];
    const Piece& to = m_pieces[m_model_piece.at(r.to)];
    if (from.Loop() || to.Loop()) return false;
    for (const Point& end : {from.first, from.last}) {
      if (end != to.first && end != to.last) continue;
      out.via = CrossingAt(end);
      const std::vector<const Entry*> a = EntriesOf(from.id, out.via);
      const std::vector<const Entry*> b = EntriesOf(to.id, out.via);
      if (a.size() != 1 || b.size() != 1) return false;
      out.from = a[0]->index;
      out.to = b[0]->index;
      return true;
    }
    return false;
  };
  std::map<ElementId, std::set<int32_t>> starts;  // per via crossing: the links restrictions start from
  std::vector<std::pair<const basemap::TownRestriction*, Junction>> resolved;
  for (const basemap::TownRestriction& r : Model().Restrictions()) {
    Junction j;
    ASSERT_TRUE(junction(r, j)) << "restriction from " << r.from << " to " << r.to << " meets at no crossing";
    starts[j.via].insert(j.from);
    resolved.emplace_back(&r, j);
  }
  size_t no = 0, only = 0, other_entries = 0;
  for (const auto& [r, j] : resolved) {
    const std::string where = std::string(r->only ? "only" : "no") + " at " + Text(j.via) + " from link " +
                              std::to_string(j.from) + " to link " + std::to_string(j.to);
    const std::set<int32_t> entered = Listed(j.via, true, j.from, 1);
    if (r->only) {
      ++only;
      EXPECT_EQ(entered, std::set<int32_t>{j.to}) << where;
    } else {
      ++no;
      EXPECT_FALSE(entered.count(j.to)) << where;
    }
    const bool open = Listed(j.via, true, NetworkCursor::kNoEntryLink, 1).count(j.to) != 0;
    // Entered by a link no restriction of the crossing starts from: only the direction codes decide.
    const ElementPtr element = m_store->GetElement(ElementRef{j.via, -1, 0});
    for (int32_t e = 0; e < static_cast<int32_t>(element->GetLinkCount()); ++e) {
      if (e == j.to || starts[j.via].count(e)) continue;
      ++other_entries;
      EXPECT_EQ(Listed(j.via, true, e, 1).count(j.to) != 0, open) << where << ", entered by link " << e;
    }
    // Vehicle type 12 ignores turn restrictions.
    EXPECT_EQ(Listed(j.via, true, j.from, 12).count(j.to) != 0,
              Listed(j.via, true, NetworkCursor::kNoEntryLink, 12).count(j.to) != 0)
        << where << ", vehicle 12";
  }
  std::printf("restrictions checked: %zu no_*, %zu only_*, %zu other entries\n", no, only, other_entries);
  // The extract's 10 no_right_turn relations, and 28 of its 30 only_* ones: osm2base leaves out two whose ways are
  // not in the extract. Every restriction of the model is checked.
  EXPECT_EQ(no, 10u);
  EXPECT_EQ(only, 28u);
  EXPECT_EQ(no + only, Model().Restrictions().size());
  EXPECT_GT(other_entries, 0u);
}

TEST_F(NorthBayreuth, StreetIdsAreLevelZeroPositions) {
  for (const Entry& entry : m_entries) {
    const MapObjectHandlePtr object = m_engine->GetObjectByKey(entry.id);
    const bool isolated = m_piece_of_id.count(entry.id) && m_pieces[m_piece_of_id.at(entry.id)].isolated;
    ASSERT_TRUE(object) << "link id " << entry.id;
    EXPECT_GE(object->TypeCode(), 1010u) << "link id " << entry.id;
    EXPECT_LE(object->TypeCode(), 1070u) << "link id " << entry.id;
    const std::vector<Point> shape = Shape(entry.id);
    ASSERT_GE(shape.size(), 2u) << "link id " << entry.id;
    const std::set<Point> ends{shape.front(), shape.back()};
    if (isolated) continue;  // positions checked in SingleLinkCrossingsKnowTheirPosition
    EXPECT_EQ(ends, (std::set<Point>{m_position.at(entry.at), m_position.at(entry.target)})) << "link id " << entry.id;
  }
}

// A crossing with a single link does not know its position (SingleLinkCrossingsKnowTheirPosition): the twin of such
// a crossing is compared there.
TEST_F(NorthBayreuth, UpperLevelWordsLeadToTheSameCrossingOneLevelUp) {
  size_t words = 0, compared = 0;
  for (uint16_t part = 0; part + 1 < m_store->GetPartCount(); ++part) {
    const ElementPtr element = m_store->GetElement(ElementRef{ElementId{0, 0}, -1, part});
    ASSERT_TRUE(element);
    for (; element->IsValid(); element->Next()) {
      const ElementPtr upper = m_store->GetUpperElement(m_store->GetElement(element->GetRef()));
      if (!upper) continue;
      ++words;
      const std::string where = "level " + std::to_string(part) + " " + Text(element->GetRef().id);
      ASSERT_TRUE(upper->IsValid()) << where;
      EXPECT_EQ(upper->GetPart(), part + 1) << where;
      if (element->GetLinkCount() < 2 || upper->GetLinkCount() < 2) continue;
      ++compared;
      EXPECT_EQ(At(upper->GetPosition()), At(element->GetPosition())) << where;
    }
  }
  std::printf("upper-level words: %zu, positions compared: %zu\n", words, compared);
  if (m_store->GetPartCount() > 1) {
    EXPECT_GT(compared, 0u);
  }
}

// Each optimised link stands for level-0 pieces joined end to end from its crossing to its target; the id tables
// and the expansion agree with the chain.
TEST_F(NorthBayreuth, OptimisedLinksChainTheirPiecesEndToEnd) {
  size_t optimised = 0;
  for (uint16_t part = 1; part < m_store->GetPartCount(); ++part) {
    const ElementPtr element = m_store->GetElement(ElementRef{ElementId{0, 0}, -1, part});
    ASSERT_TRUE(element);
    for (; element->IsValid(); element->Next()) {
      const Point from = At(element->GetPosition());
      for (uint32_t i = 0; i < element->GetLinkCount(); ++i) {
        const CursorPtr link = m_store->CreateNodeCursor(element, static_cast<int32_t>(i), 1);
        if (!link || !link->IsValid() || !link->IsOptimised()) continue;
        ++optimised;
        const int32_t id = link->GetLinkId();
        const std::string where = "level " + std::to_string(part) + " " + Text(element->GetRef().id) + " link " +
                                  std::to_string(i) + " id " + std::to_string(id);
        const ElementPtr target = m_store->GetElement(link->GetTargetRef());
        ASSERT_TRUE(target && target->IsValid()) << where;
        const Point to = At(target->GetPosition());
        const std::vector<int32_t> chain = m_store->ReadChain(id);
        ASSERT_FALSE(chain.empty()) << where;
        // The pieces join end to end; the chain runs from the crossing to the target. A crossing with a single link
        // does not know its position (SingleLinkCrossingsKnowTheirPosition), so only the other end is compared then.
        const bool from_known = element->GetLinkCount() > 1;
        const bool to_known = target->GetLinkCount() > 1;
        bool joined = false;
        Point chain_start;
        for (const int32_t source : chain) {
          ASSERT_TRUE(m_piece_of_id.count(source)) << where << ": " << source << " is no level-0 piece";
          EXPECT_TRUE(m_store->CoversSourceId(source, id)) << where << ": " << source;
        }
        const Piece& head = m_pieces[m_piece_of_id.at(chain.front())];
        for (const Point& start : {head.first, head.last}) {
          Point at = start;
          bool ok = true;
          for (const int32_t source : chain) {
            const Piece& piece = m_pieces[m_piece_of_id.at(source)];
            ok = ok && (piece.first == at || piece.last == at);
            if (!ok) break;
            at = piece.first == at ? piece.last : piece.first;
          }
          if (!joined && ok && (!from_known || start == from) && (!to_known || at == to)) {
            joined = true;
            chain_start = start;
          }
        }
        ASSERT_TRUE(joined) << where << ": the pieces do not join from the crossing to the target";
        RouteItemList items;
        // The expansion walks level 0 from the same crossing there.
        const ElementId start = CrossingAt(chain_start);
        ASSERT_TRUE(start.HasPage()) << where;
        ASSERT_TRUE(m_store->ExpandLink(id, ElementRef{start, -1, 0}, items)) << where;
        int64_t sum = 0;
        for (const RouteItem& item : items.items) sum += item.length;
        EXPECT_LE(std::llabs(sum - link->GetLength()), static_cast<int64_t>(5 * chain.size())) << where;
      }
    }
  }
  if (m_store->GetPartCount() > 1) {
    EXPECT_GT(optimised, 0u) << "upper levels without an optimised link";
  }
}

}  // namespace
