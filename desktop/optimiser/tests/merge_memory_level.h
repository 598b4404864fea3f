// A network level held in memory for the finishing stages' tests: crossings laid out in pages by their record size
// (header, 12 bytes per link, manoeuvre words), links given by the index of their target crossing, positions by
// crossing number. It shows the stages' logic without a page file; the level file runs the same stages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "desktop/optimiser/level_records.h"

namespace merge_test {

struct Link {
  int to = 0;             // index of the crossing at the other end
  uint32_t id = 0;        // street id
  uint32_t metres = 100;  // stored as metres / 5 units
  int direction = 2;
  int road_class = 1;
  bool restricted = false;
};

inline uint16_t Bits(const Link& link) {
  return static_cast<uint16_t>((link.direction & 3) | (link.restricted ? level_bits::kRestrictionFlag : 0) |
                               ((link.road_class & 0x1F) << level_bits::kRoadClassShift));
}

class MemoryLevel : public LevelRecords {
 public:
  explicit MemoryLevel(uint32_t page_size = 8192) : m_page_size(page_size) {}

  // Adds a crossing at (x, y) with node number `node`; returns its index.
  int Add(float x, float y, std::vector<Link> links, std::vector<uint32_t> manoeuvre = {}, uint32_t node = ~0u) {
    Pending pending{x, y, std::move(links), std::move(manoeuvre), node};
    m_pending.push_back(std::move(pending));
    return static_cast<int>(m_pending.size() - 1);
  }

  // Lays the crossings out and resolves the targets; back links are set to the first link of the target that
  // leads back with the same id, as readdressing leaves them.
  void Finish() {
    uint32_t page = 0, offset = 0;
    m_records.clear();
    for (size_t i = 0; i < m_pending.size(); ++i) {
      const Pending& p = m_pending[i];
      const uint32_t size = 4 + 12 * static_cast<uint32_t>(p.links.size()) + 4 * static_cast<uint32_t>(p.manoeuvre.size());
      if (offset + size > m_page_size) {
        ++page;
        offset = 0;
      }
      LevelCrossing c;
      c.address = PackLevelAddress(static_cast<uint16_t>(page), static_cast<uint16_t>(offset));
      const uint32_t node = p.node == ~0u ? static_cast<uint32_t>(i) : p.node;
      c.header = node | static_cast<uint32_t>(p.links.size()) << level_bits::kLinkCountShift;
      if (!p.manoeuvre.empty()) c.header |= level_bits::kManoeuvreBlock;
      c.manoeuvre = p.manoeuvre;
      m_records.push_back(c);
      offset += size;
      if (offset + 4 >= m_page_size) {
        ++page;
        offset = 0;
      }
    }
    m_end = PackLevelAddress(static_cast<uint16_t>(page), static_cast<uint16_t>(offset));
    for (size_t i = 0; i < m_pending.size(); ++i) {
      for (const Link& l : m_pending[i].links) {
        LevelLink link;
        link.target = m_records[static_cast<size_t>(l.to)].address;
        link.length_word = static_cast<uint16_t>(std::max<uint32_t>(1, l.metres / 5));
        link.bits = Bits(l);
        link.street_id = l.id;
        m_records[i].links.push_back(link);
      }
    }
    for (size_t i = 0; i < m_records.size(); ++i) {
      for (LevelLink& link : m_records[i].links) {
        const LevelCrossing& target = m_records[Index(link.target)];
        for (size_t j = 0; j < target.links.size(); ++j) {
          if (target.links[j].target == m_records[i].address && target.links[j].street_id == link.street_id) {
            link.SetBackLink(static_cast<int>(j));
            break;
          }
        }
      }
    }
  }

  size_t Index(LevelAddress address) const {
    for (size_t i = 0; i < m_records.size(); ++i) {
      if (m_records[i].address == address) return i;
    }
    return m_records.size();
  }
  LevelCrossing& Crossing(size_t index) { return m_records[index]; }
  size_t Size() const { return m_records.size(); }
  void SetOptimisationStart(uint32_t start) { m_optimisation_start = start; }

  LevelAddress First() override { return m_records.empty() ? kNoLevelAddress : m_records[0].address; }
  LevelAddress Next(LevelAddress address) override {
    const size_t i = Index(address);
    return i + 1 < m_records.size() ? m_records[i + 1].address : kNoLevelAddress;
  }
  bool Read(LevelAddress address, LevelCrossing& crossing) override {
    const size_t i = Index(address);
    if (i >= m_records.size()) return false;
    crossing = m_records[i];
    return true;
  }
  bool WriteHeader(LevelAddress address, uint32_t header) override {
    const size_t i = Index(address);
    if (i >= m_records.size()) return false;
    m_records[i].header = header;
    return true;
  }
  bool WriteLink(LevelAddress address, int index, const LevelLink& link) override {
    const size_t i = Index(address);
    if (i >= m_records.size() || index < 0 || static_cast<size_t>(index) >= m_records[i].links.size()) return false;
    m_records[i].links[static_cast<size_t>(index)] = link;
    return true;
  }
  bool WriteManoeuvreWord(LevelAddress address, int word, uint32_t value) override {
    const size_t i = Index(address);
    if (i >= m_records.size() || word < 0 || static_cast<size_t>(word) >= m_records[i].manoeuvre.size()) return false;
    m_records[i].manoeuvre[static_cast<size_t>(word)] = value;
    return true;
  }
  bool Position(const LevelCrossing& crossing, float& x, float& y) override {
    const uint32_t crossing_number = crossing.NodeNumber();
    if (crossing_number >= m_pending.size()) return false;
    x = m_pending[crossing_number].x;
    y = m_pending[crossing_number].y;
    return true;
  }
  LevelAddress EndAddress() const override { return m_end; }
  uint32_t CrossingCount() const override { return static_cast<uint32_t>(m_records.size()); }
  uint32_t PageSize() const override { return m_page_size; }
  uint32_t OptimisationStart() const override { return m_optimisation_start; }

 private:
  struct Pending {
    float x, y;
    std::vector<Link> links;
    std::vector<uint32_t> manoeuvre;
    uint32_t node;
  };
  uint32_t m_page_size;
  std::vector<Pending> m_pending;
  std::vector<LevelCrossing> m_records;
  LevelAddress m_end{0, 0};
  uint32_t m_optimisation_start = 0xFFFFFFFFu;
};

}  // namespace merge_test
