// Element marks: resolving references and keeping the routing module's mark records (element_marks.h).
#include "routing/network/element_marks.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "routing/network/road_network_store.h"

// Resolves element references into mark records and keeps the list in step with the store's link
// marks. Mark and Unmark both resolve their references first and look the result up with Find, so
// a mark is recognised by its resolved entries, not by the raw references. A new value for a known
// mark only rewrites its byte, while a new mark is appended to the list and then handed to the
// store.
uint8_t MarkByte(uint8_t value, MarkMode mode) {
  const uint8_t mode_bit = mode == MarkMode::kSpeed ? MarkValue::kSpeedMode : uint8_t{0};
  return static_cast<uint8_t>(mode_bit | (value >> 1));
}

bool ResolveReferences(std::span<const int32_t> references, EngineLink& shapes, ResolvedMark& resolved) {
  using namespace element_reference;
  resolved = ResolvedMark{};
  EnginePoints points;
  for (const int32_t reference : references) {
    const uint32_t bits = static_cast<uint32_t>(reference);
    const auto id = static_cast<int32_t>(bits & kIdMask);
    // Skipped before the direction bits are read, so an unresolved reference cannot make the mark
    // directional.
    if (!shapes.Geometry(id, points) || points.empty()) continue;
    // For id 7, 0x80000007 is whole and anchors at the first vertex; 0x40000007 anchors there too
    // but is directional; 0xC0000007 and 0x00000007 are directional and anchor at the last.
    const bool whole = (bits & kWholeElement) != 0 && (bits & kFromFirstVertex) == 0;
    const bool from_first = (bits & kFromFirstVertex) != 0 && (bits & kWholeElement) == 0;
    if (!whole) resolved.directional = true;
    const auto& vertex = (whole || from_first) ? points.front() : points.back();
    resolved.entries.push_back(MarkEntry{id, GeoPoint{vertex.first, vertex.second}});
  }
  return !resolved.entries.empty();
}

bool IsSameMark(const MarkRecord& record, const ResolvedMark& resolved) {
  return record.directional == resolved.directional && record.entries == resolved.entries;
}

std::vector<MarkRecord>::iterator ElementMarks::Find(const ResolvedMark& resolved) {
  return std::find_if(m_records.begin(), m_records.end(),
                      [&](const MarkRecord& record) { return IsSameMark(record, resolved); });
}

bool ElementMarks::Mark(RoadNetworkStore* store, EngineLink& shapes, std::span<const int32_t> references,
                        uint8_t value, MarkMode mode) {
  if (store == nullptr) return false;
  ResolvedMark resolved;
  if (!ResolveReferences(references, shapes, resolved)) return false;
  const uint8_t byte = MarkByte(value, mode);
  if (const auto existing = Find(resolved); existing != m_records.end()) {
    existing->value->Store(byte);
    return true;
  }
  MarkRecord record;
  record.entries = std::move(resolved.entries);
  record.value = std::make_shared<MarkValue>(byte);
  record.directional = resolved.directional;
  // The move empties `record`, so the store is handed the list's own element.
  m_records.push_back(std::move(record));
  return store->MarkLinks(m_records.back());
}

bool ElementMarks::Unmark(RoadNetworkStore* store, EngineLink& shapes, std::span<const int32_t> references) {
  if (store == nullptr) return false;
  ResolvedMark resolved;
  if (!ResolveReferences(references, shapes, resolved)) return false;
  const auto found = Find(resolved);
  if (found != m_records.end()) {
    // The erase invalidates `found`, so the store has to get the record first.
    store->UnmarkLinks(*found);
    m_records.erase(found);
  }
  return false;
}
