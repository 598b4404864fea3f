// Small road networks for the route calculator's tests: a grid of crossings laid out with the store tests' level
// builder, with the direction code and road class of single link entries changed in the laid-out records (so
// one-way and closed links exist), optionally with an upper level over some of the crossings, and a profile with
// known speeds that does not depend on the profile's own defaults.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "routing/calculation/route_calculator.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/routing_profile.h"
#include "routing/network/tests/support/store_fixture.h"

namespace calc_test {

// Class speeds 120, 100, 95, 85, 75, 65, 40, 30 (0-7), 90, 45, 35, 30, 25, 20, 15, 10 (8-15), 10 for 16-31; the
// speed table gives every entry its class's speed; multipliers 1.0, 1.3, 0.25, 0.05, 0, 0.5; every type attribute
// 0; cost mode 1 (travel time), vehicle type 1, quality 1, mix factor 0.3.
inline RoutingProfile TestProfile(int32_t route_type = 1, int32_t vehicle_type = 1) {
  RoutingProfile profile;
  RoutingProfile::Record& r = profile.MutableRecord();
  r = RoutingProfile::Record{};
  r.version = RoutingProfile::kVersion;
  const float speeds[16] = {120, 100, 95, 85, 75, 65, 40, 30, 90, 45, 35, 30, 25, 20, 15, 10};
  for (int i = 0; i < RoutingProfile::kClassCount; ++i) r.class_speed[i] = i < 16 ? speeds[i] : 10.0f;
  for (int i = 0; i < RoutingProfile::kSpeedTableSize; ++i) {
    r.speed_table[i] = static_cast<int16_t>(r.class_speed[i & 31]);
  }
  const float multipliers[6] = {1.0f, 1.3f, 0.25f, 0.05f, 0.0f, 0.5f};
  for (int i = 0; i < 6; ++i) r.cost_multiplier[i] = multipliers[i];
  for (int i = 0; i < 5; ++i) r.attribute_factor[i] = 1.0f;
  r.route_type = route_type;
  r.vehicle_type = vehicle_type;
  r.quality = 1;
  r.mix_factor = 0.3f;
  r.highway_preference = 1.0f;
  r.tank_size = 60;
  return profile;
}

inline RoutePosition AtPoint(GeoPoint p) { return RoutePosition{p.x, p.y, p.x, p.y, -1, 0.0f}; }

// A w x h grid, `spacing` metres apart, crossing r * w + c at column c, row r; horizontal roads have ids
// 100000 + the western crossing's index, vertical ones 200000 + the southern one's. All two-way, class 3, unless
// changed with SetEntry before AddLevel.
class GridLevel {
 public:
  GridLevel(int w, int h, float spacing, GeoPoint origin = GeoPoint{11.0f, 49.5f}, uint32_t page_size = 1024)
      : m_level(page_size), m_w(w), m_h(h), m_spacing(spacing) {
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        const GeoPoint p = origin.OffsetMetres(spacing * static_cast<float>(c), spacing * static_cast<float>(r));
        m_level.AddCrossing(p.x, p.y);
      }
    }
    const auto units = static_cast<uint16_t>(spacing / 5.0f);
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        if (c + 1 < w) m_level.AddRoad(Index(c, r), Index(c + 1, r), HorizontalId(c, r), units);
        if (r + 1 < h) m_level.AddRoad(Index(c, r), Index(c, r + 1), VerticalId(c, r), units);
      }
    }
  }

  int Index(int c, int r) const { return r * m_w + c; }
  int32_t HorizontalId(int c, int r) const { return 100000 + Index(c, r); }
  int32_t VerticalId(int c, int r) const { return 200000 + Index(c, r); }
  store_test::TestLevel& Level() { return m_level; }
  const store_test::TestLevel& Level() const { return m_level; }
  GeoPoint Position(int c, int r) const { return m_level.Position(Index(c, r)); }
  float Spacing() const { return m_spacing; }
  int Width() const { return m_w; }
  int Height() const { return m_h; }

 private:
  store_test::TestLevel m_level;
  int m_w;
  int m_h;
  float m_spacing;
};

// A change of one link entry in the laid-out records: at crossing `at`, the entry of link `link_id`.
struct EntryChange {
  int at;
  int32_t link_id;
  int direction = -1;   // 0 closed, 1 leaving only, 2 both ways, 3 arriving only; -1 keeps it
  int road_class = -1;  // -1 keeps it
  bool flag = false;
};

class CalcFixture : public store_test::StoreFixture {
 public:
  // Lays the level out, applies the changes to its records and adds it as the next part of the store.
  void AddChangedLevel(store_test::TestLevel& level, const std::vector<EntryChange>& changes) {
    ASSERT_TRUE(level.Layout());
    for (const EntryChange& change : changes) ASSERT_NO_FATAL_FAILURE(Apply(level, change));
    auto file = level.Open(m_folder.Path(), "level" + std::to_string(m_store->GetPartCount()), m_link);
    ASSERT_TRUE(file);
    ASSERT_TRUE(m_store->AddPart(std::move(file)));
  }

 protected:
  RouteCalculatorPtr NewCalculator(const RoutingProfile& profile = TestProfile()) {
    RouteCalculatorPtr calculator = CreateRouteCalculator();
    EXPECT_TRUE(calculator);
    calculator->SetProfile(profile);
    calculator->SetNetwork(m_store);
    return calculator;
  }

  // A position on the link `link_id` leaving crossing `from` of part 0, `offset` metres along it.
  RoutePosition OnLink(const store_test::TestLevel& level, int from, int to, int32_t link_id, float offset) const {
    const GeoPoint a = level.Position(from);
    const GeoPoint b = level.Position(to);
    const double length = GreatCircleDistance(a, b);
    const float t = length > 0.0 ? static_cast<float>(offset / length) : 0.0f;
    const GeoPoint p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    return RoutePosition{p.x, p.y, a.x, a.y, link_id, offset};
  }

  // A cursor standing on the link `link_id` of crossing `at` of the part, and the element it reads through.
  struct OnEntry {
    ElementPtr element;
    CursorPtr cursor;
  };
  OnEntry CursorOn(const store_test::TestLevel& level, int at, int32_t link_id, uint16_t part = 0) {
    OnEntry on{m_store->GetElement(ElementRef{level.Id(at), -1, part}), nullptr};
    for (on.cursor = m_store->CreateNodeCursor(on.element, 0, 0); on.cursor && on.cursor->IsValid();
         on.cursor->Next()) {
      if (on.cursor->GetLinkId() == link_id) return on;
    }
    ADD_FAILURE() << "no link " << link_id << " at crossing " << at;
    return on;
  }

 private:
  static void Apply(store_test::TestLevel& level, const EntryChange& change) {
    std::vector<uint8_t>& bytes = level.Bytes();
    const size_t position = FilePosition(level.Id(change.at), level.PageSize());
    ASSERT_LT(position, bytes.size());
    const CursorRecord record = CursorRecord::Check(level.Id(change.at), bytes.data() + position,
                                                    level.PageSize() - position % level.PageSize());
    ASSERT_TRUE(record.IsPresent());
    for (uint32_t i = 0; i < record.layout.link_count; ++i) {
      const int32_t id = LoadI32(record.data + record.layout.LinkIdOffset(i));
      if (id != change.link_id) continue;
      uint8_t* word = bytes.data() + position + record.layout.LinkEntryOffset(i) + 6;
      uint16_t class_word = static_cast<uint16_t>(word[0] | (word[1] << 8));
      if (change.direction >= 0) class_word = static_cast<uint16_t>((class_word & ~0x3u) | (change.direction & 3));
      if (change.road_class >= 0) {
        class_word = static_cast<uint16_t>((class_word & ~(0x1Fu << 7)) | ((change.road_class & 0x1F) << 7));
      }
      if (change.flag) class_word = static_cast<uint16_t>(class_word | 0x4u);
      word[0] = static_cast<uint8_t>(class_word & 0xFF);
      word[1] = static_cast<uint8_t>(class_word >> 8);
      return;
    }
    FAIL() << "no link " << change.link_id << " at crossing " << change.at;
  }
};

}  // namespace calc_test

namespace calc_test {

// A w x h grid on part 0 and, on part 1, the crossings of every third column and row joined by roads of three
// blocks (ids 5000 + the level-1 index, plain ids), each level-0 crossing there naming its counterpart above.
class TwoLevelGrid {
 public:
  TwoLevelGrid(int w, int h, float spacing) : m_lower(w, h, spacing) {
    for (int r = 0; r < h; r += 3) {
      for (int c = 0; c < w; c += 3) {
        const GeoPoint p = m_lower.Position(c, r);
        m_upper_index.push_back(m_upper.AddCrossing(p.x, p.y));
      }
    }
    m_upper_w = (w + 2) / 3;
    m_upper_h = (h + 2) / 3;
    const auto units = static_cast<uint16_t>(spacing * 3.0f / 5.0f);
    for (int r = 0; r < m_upper_h; ++r) {
      for (int c = 0; c < m_upper_w; ++c) {
        const int at = r * m_upper_w + c;
        if (c + 1 < m_upper_w) m_upper.AddRoad(at, at + 1, 5000 + 2 * at, units);
        if (r + 1 < m_upper_h) m_upper.AddRoad(at, at + m_upper_w, 5001 + 2 * at, units);
      }
    }
  }

  // Lays out the upper level and points the lower crossings at it; then both levels go into the fixture's store.
  void AddTo(CalcFixture& fixture) {
    ASSERT_TRUE(m_upper.Layout());
    for (int r = 0; r < m_upper_h; ++r) {
      for (int c = 0; c < m_upper_w; ++c) {
        m_lower.Level().SetUpper(m_lower.Index(3 * c, 3 * r), m_upper.Id(r * m_upper_w + c));
      }
    }
    ASSERT_NO_FATAL_FAILURE(fixture.AddChangedLevel(m_lower.Level(), {}));
    ASSERT_NO_FATAL_FAILURE(fixture.AddChangedLevel(m_upper, {}));
  }

  GridLevel& Lower() { return m_lower; }
  GeoPoint Position(int c, int r) const { return m_lower.Position(c, r); }

 private:
  GridLevel m_lower;
  store_test::TestLevel m_upper{1024};
  std::vector<int> m_upper_index;
  int m_upper_w = 0;
  int m_upper_h = 0;
};

}  // namespace calc_test
