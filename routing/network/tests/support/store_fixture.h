// Small road networks for the store tests: crossings at given positions joined by two-way roads, laid out with the
// record builder into pages of a chosen size, written to a level file (and a hand-written ".tree" when asked),
// opened as a whole network file over a table engine link that answers each road's geometry, and put into a store.
// Positions therefore come the way every reader gets them, from the source geometry.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_pool.h"
#include "foundation/tests/fsr_test_support.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/network_file.h"
#include "routing/network/network_record.h"
#include "routing/network/road_network_store.h"
#include "routing/network/tests/support/files_engine_link.h"

namespace store_test {

inline NetworkPath ToNetworkPath(const std::string& path) { return NetworkPath(path.begin(), path.end()); }

// One level under construction.
class TestLevel {
 public:
  explicit TestLevel(uint32_t page_size = 256) : m_page_size(page_size) {}

  // A crossing at (x, y); its index is its place in file order. `new_page` starts it on a fresh page.
  int AddCrossing(float x, float y, bool new_page = false) {
    m_crossings.push_back(Crossing{GeoPoint{x, y}, new_page, {}, std::nullopt, {}, {}});
    return static_cast<int>(m_crossings.size()) - 1;
  }
  // A two-way road a - b with source id `id`: one link entry at each end, each the other's reverse link. The
  // length is given in 5 m units.
  void AddRoad(int a, int b, int32_t id, uint16_t length_units = 20, uint32_t road_class = 3) {
    const auto index_a = static_cast<uint32_t>(m_crossings[a].links.size());
    const auto index_b = static_cast<uint32_t>(m_crossings[b].links.size());
    m_crossings[a].links.push_back(LinkSetup{b, id, length_units, road_class, index_b});
    m_crossings[b].links.push_back(LinkSetup{a, id, length_units, road_class, index_a});
    m_geometries[id] = {{m_crossings[a].position.x, m_crossings[a].position.y},
                        {m_crossings[b].position.x, m_crossings[b].position.y}};
  }
  // An optimised link a - b: identifier `even_id` leaving a, even_id + 1 (the same link the other way) leaving b,
  // each with its own geometry in its own direction.
  void AddOptimisedRoad(int a, int b, int32_t even_id, uint16_t length_units = 100) {
    AddRoad(a, b, even_id, length_units);
    m_crossings[b].links.back().id = even_id + 1;
    m_geometries[even_id + 1] = {m_geometries[even_id][1], m_geometries[even_id][0]};
  }
  // A link that only the crossing `a` has (a one-way piece seen from its start), with its own geometry.
  void AddLink(int a, int b, int32_t id, uint16_t length_units = 20) {
    m_crossings[a].links.push_back(LinkSetup{b, id, length_units, 3, 0});
    m_geometries[id] = {{m_crossings[a].position.x, m_crossings[a].position.y},
                        {m_crossings[b].position.x, m_crossings[b].position.y}};
  }
  void SetUpper(int crossing, ElementId upper) { m_crossings[crossing].upper = upper; }
  // Turn bytes of the crossing's record (MakeTurnByte values).
  void SetTurns(int crossing, std::vector<uint8_t> turns) { m_crossings[crossing].turns = std::move(turns); }
  // List C (link kinds) of the crossing's rule block.
  void SetKinds(int crossing, std::vector<LinkRuleEntry> kinds) { m_crossings[crossing].kinds = std::move(kinds); }
  // The ".tree" values, little-endian 16-bit, written beside the level; none: the level has no index.
  void SetTree(std::vector<uint16_t> values) { m_tree = std::move(values); }

  // Lays the records out; ids of the crossings afterwards in Id().
  bool Layout() {
    // Sizes do not depend on the targets, so the first pass places the records and the second fills the targets.
    m_ids.assign(m_crossings.size(), ElementId{});
    std::vector<std::vector<uint8_t>> records(m_crossings.size());
    for (int pass = 0; pass < 2; ++pass) {
      ElementId append{0, 0};
      m_end_headers.clear();
      for (size_t i = 0; i < m_crossings.size(); ++i) {
        const auto built = BuildRecord(Parts(i));
        if (!built) return false;
        records[i] = *built;
        if (m_crossings[i].new_page && append.offset != 0) {
          if (append.offset + 4u <= m_page_size) m_end_headers.push_back(append);
          append = NextPage(append);
        }
        const RecordPlacement placement = PlaceRecord(append, static_cast<uint32_t>(built->size()), m_page_size);
        if (placement.end_header) m_end_headers.push_back(append);
        m_ids[i] = placement.at;
        append = Advance(placement.at, static_cast<uint32_t>(built->size()));
      }
      m_end = append;
    }
    m_bytes.assign(static_cast<size_t>(m_end.page + 1) * m_page_size, 0);
    for (size_t i = 0; i < m_crossings.size(); ++i) {
      std::copy(records[i].begin(), records[i].end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(FilePosition(m_ids[i], m_page_size)));
    }
    for (const ElementId at : m_end_headers) StoreEndHeader(m_bytes.data() + FilePosition(at, m_page_size));
    return true;
  }

  ElementId Id(int crossing) const { return m_ids[crossing]; }
  ElementId End() const { return m_end; }
  uint32_t PageSize() const { return m_page_size; }
  std::vector<uint8_t>& Bytes() { return m_bytes; }
  GeoPoint Position(int crossing) const { return m_crossings[crossing].position; }
  size_t CrossingCount() const { return m_crossings.size(); }

  DegreeRect Bounds() const {
    DegreeRect box{1e9f, 1e9f, -1e9f, -1e9f};
    for (const Crossing& c : m_crossings) {
      box.x1 = std::min(box.x1, c.position.x);
      box.y1 = std::min(box.y1, c.position.y);
      box.x2 = std::max(box.x2, c.position.x);
      box.y2 = std::max(box.y2, c.position.y);
    }
    return box;
  }

  // Writes the level into `folder` as `name` and opens it over `link`, whose geometries it fills: read whole, or
  // paged with a budget of `paged_kb` kilobytes.
  std::unique_ptr<NetworkFile> Open(const std::string& folder, const std::string& name,
                                    network_test::TableLinkHandle& link, int32_t first_id = 0x7FFFFFFF,
                                    uint32_t paged_kb = 0) {
    for (const auto& [id, points] : m_geometries) link.link->geometries[id] = points;
    NetworkLevelSetup setup;
    setup.name = ToNetworkPath(folder + "/" + name + ".kwa");
    setup.index_name = ToNetworkPath(folder + "/" + name + ".tree");
    setup.crossings = static_cast<uint32_t>(m_crossings.size());
    setup.end = m_end;
    setup.bounds = Bounds();
    setup.page_size = m_page_size;
    setup.no_index = m_tree.empty();
    EXPECT_TRUE(platform::testing::WriteFileBytes(folder + "/" + name + ".kwa", m_bytes));
    if (!m_tree.empty()) {
      std::vector<uint8_t> tree;
      for (const uint16_t v : m_tree) {
        tree.push_back(static_cast<uint8_t>(v & 0xFF));
        tree.push_back(static_cast<uint8_t>(v >> 8));
      }
      EXPECT_TRUE(platform::testing::WriteFileBytes(folder + "/" + name + ".tree", tree));
    }
    std::unique_ptr<NetworkFile> file;
    if (paged_kb != 0) {
      file = std::make_unique<NetworkFile>(link.ptr);
    } else {
      file = std::make_unique<WholeNetworkFile>(link.ptr);
    }
    if (!file->Open(setup)) {
      ADD_FAILURE() << "the test level does not open";
      return nullptr;
    }
    if (paged_kb != 0) file->SetCacheSize(paged_kb);
    file->SetFirstId(first_id);
    return file;
  }

 private:
  struct LinkSetup {
    int target;
    int32_t id;
    uint16_t length_units;
    uint32_t road_class;
    uint32_t reverse;
  };
  struct Crossing {
    GeoPoint position;
    bool new_page;
    std::vector<LinkSetup> links;
    std::optional<ElementId> upper;
    std::vector<uint8_t> turns;
    std::vector<LinkRuleEntry> kinds;
  };

  RecordParts Parts(size_t i) const {
    RecordParts parts;
    parts.node_number = static_cast<uint32_t>(i);
    for (const LinkSetup& link : m_crossings[i].links) {
      PackedNetworkRecord entry;
      entry.target = m_ids[static_cast<size_t>(link.target)];
      entry.length_word = link.length_units;
      // Both ways (direction code 2), the reverse link index, the road class.
      entry.class_word =
          static_cast<uint16_t>(2u | ((link.reverse & 0xF) << 3) | ((link.road_class & 0x1F) << 7));
      parts.links.push_back(entry);
      parts.link_ids.push_back(link.id);
    }
    parts.upper = m_crossings[i].upper;
    parts.turns = m_crossings[i].turns;
    parts.list_c = m_crossings[i].kinds;
    return parts;
  }

  uint32_t m_page_size;
  std::vector<Crossing> m_crossings;
  std::map<int32_t, EnginePoints> m_geometries;
  std::vector<uint16_t> m_tree;
  std::vector<ElementId> m_ids;
  std::vector<ElementId> m_end_headers;
  ElementId m_end;
  std::vector<uint8_t> m_bytes;
};

// A store over test levels, with the identifier tables written on request.
class StoreFixture : public ::testing::Test {
 protected:
  StoreFixture() { m_store->SetEngineLink(m_link.ptr); }

  void AddLevel(TestLevel& level, int32_t first_id = 0x7FFFFFFF, uint32_t paged_kb = 0) {
    ASSERT_TRUE(level.Layout());
    auto file =
        level.Open(m_folder.Path(), "level" + std::to_string(m_store->GetPartCount()), m_link, first_id, paged_kb);
    ASSERT_TRUE(file);
    ASSERT_TRUE(m_store->AddPart(std::move(file)));
  }
  // The optimised-to-simple table {optimised id (bit 0 clear), source id} in chain order.
  void WriteOptimisedToSimple(std::vector<fsr_test::IdPair> records) {
    const std::string path = m_folder.Path() + "/o2s.fsr";
    ASSERT_TRUE(fsr_test::WriteIdTable(path, std::move(records)));
    ASSERT_TRUE(m_store->OptimisedToSimple().table.Open(path.c_str()));
    m_store->OptimisedToSimple().mode = 1;
  }
  // The simple-to-optimised table {source id, optimised id}.
  void WriteSimpleToOptimised(std::vector<fsr_test::IdPair> records) {
    const std::string path = m_folder.Path() + "/s2o.fsr";
    ASSERT_TRUE(fsr_test::WriteIdTable(path, std::move(records)));
    ASSERT_TRUE(m_store->SimpleToOptimisedTable().Open(path.c_str()));
  }

  platform::testing::TempFolder m_folder{"store_test"};
  network_test::TableLinkHandle m_link;
  NetworkStorePtr m_store{new RoadNetworkStore};
};

}  // namespace store_test
