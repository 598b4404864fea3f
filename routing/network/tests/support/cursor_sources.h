// A page of records as a cursor's record source, and a scripted path tracker, for the cursor tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "routing/network/network_cursor.h"

namespace cursor_test {

// Page 0 of a part, records placed at chosen offsets; every other page is missing.
class PageSource : public CursorRecordSource {
 public:
  explicit PageSource(size_t page_size = 1024) : m_page(page_size, 0) {}

  ElementId Put(uint16_t offset, const std::vector<uint8_t>& record) {
    std::memcpy(m_page.data() + offset, record.data(), record.size());
    return ElementId{0, offset};
  }
  void AimAt(ElementId id) { m_current = id; }

  Place Current() const override {
    if (!Inside(m_current)) return Place{m_current, nullptr, 0};
    Place place{m_current, m_page.data() + m_current.offset, m_page.size() - m_current.offset};
    if (m_checked_layout) place.layout = &*m_checked_layout;
    return place;
  }
  // Hands the cursor this layout with the current record, as an element that checked its record does.
  void PassLayout(const RecordLayout& layout) { m_checked_layout = layout; }
  CursorRecord At(ElementId id) const override {
    if (!Inside(id)) return CursorRecord{id, nullptr, {}};
    return CursorRecord::Check(id, m_page.data() + id.offset, m_page.size() - id.offset);
  }
  bool AdditionalStreetAttributes() const override { return m_additional; }
  bool IsOptimisedId(int32_t link_id) const override {
    return link_id != -1 && static_cast<uint32_t>(link_id) >= m_optimisation_start;
  }

  bool m_additional = false;
  uint32_t m_optimisation_start = 0xFFFFFFFFu;

 private:
  bool Inside(ElementId id) const { return id.page == 0 && id.offset < m_page.size(); }

  std::vector<uint8_t> m_page;
  ElementId m_current{0, 0};
  std::optional<RecordLayout> m_checked_layout;
};

// The path that led to the crossing, newest link first.
class ScriptedTracker : public PathTracker {
 public:
  explicit ScriptedTracker(std::vector<int32_t> path = {}) : m_path(std::move(path)) {}
  void StepBack() override { ++m_position; }
  bool HasCurrent() const override { return m_position < m_path.size(); }
  void Rewind() override { m_position = 0; }
  int32_t CurrentLink() const override { return m_path.at(m_position); }
  ManoeuvreMap& Manoeuvres() override { return m_manoeuvres; }

  size_t Position() const { return m_position; }

 private:
  std::vector<int32_t> m_path;
  size_t m_position = 0;
  ManoeuvreMap m_manoeuvres;
};

}  // namespace cursor_test
