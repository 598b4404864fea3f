// Element marks: the routing module's list of marks that slow down or close roads for the route search. A caller
// names elements (the engine's street pieces) by reference; the list resolves them to their shapes' anchor
// vertices, keeps one record per distinct mark and hands each new record to the road network store, whose link mark
// tables then report the mark's value byte for the links of those elements (the route calculator reads it there).
//
// Threads: ElementMarks takes no lock. The routing module calls it under its own lock, which also covers the
// calculations, so the store's mark tables never change under a search. The value byte itself is atomic: rewriting
// the value of an existing mark only stores a byte the store already shares.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "routing/network/element_reference.h"
#include "routing/network/engine_link.h"
#include "routing/network/network_types.h"

class RoadNetworkStore;

// What a mark's value means to the route search: a speed in km/h, or a percentage of the link's normal speed.
enum class MarkMode : uint8_t { kPercent = 0, kSpeed = 1 };

// The stored byte of a caller's value: the mode in bit 7, the value halved in bits 0-6. The search reads twice the
// low bits back, so 1 is stored as 0 (closing the links), 5 as 2 (4 percent), 255 as 127 (254).
uint8_t MarkByte(uint8_t value, MarkMode mode);

// A list of references resolved to entries, in the references' order.
struct ResolvedMark {
  std::vector<MarkEntry> entries;
  bool directional = false;  // at least one reference was not a whole-element one
};

// Resolves each reference through `shapes` (the engine's object geometry): a reference whose object is unknown or
// has no shape points is skipped. A whole-element reference and one with only bit 30 set anchor at the first shape
// vertex, the others at the last. False when no reference gave an entry.
bool ResolveReferences(std::span<const int32_t> references, EngineLink& shapes, ResolvedMark& resolved);

// Two marks are the same when their directional flags are equal and their entries are equal in the same order
// (anchors compared exactly); the same elements in another order are another mark.
bool IsSameMark(const MarkRecord& record, const ResolvedMark& resolved);

class ElementMarks {
 public:
  ElementMarks() = default;
  ElementMarks(const ElementMarks&) = delete;
  ElementMarks& operator=(const ElementMarks&) = delete;
  // Drops the records; the store keeps any value byte it still holds alive through its own share.
  ~ElementMarks() = default;

  // Marks the referenced elements with `value` in `mode`. False when `store` is null (no network open) or no
  // reference resolves. A new mark is appended and given to the store, whose answer is the result. Marking the same
  // references again rewrites the existing mark's value in place (the store sees it at once) and answers true.
  bool Mark(RoadNetworkStore* store, EngineLink& shapes, std::span<const int32_t> references, uint8_t value,
            MarkMode mode);

  // Removes the mark made from exactly these references (same elements, same order, same directions) from the
  // store and from the list; a list that matches no mark changes nothing. ALWAYS answers false, also when a mark
  // was removed: callers cannot learn from it whether anything was marked; they keep their own list of what they
  // marked and hand it back unchanged.
  bool Unmark(RoadNetworkStore* store, EngineLink& shapes, std::span<const int32_t> references);

  // Forgets every record without touching a store (the module's destructor, or a store already released).
  void Clear() { m_records.clear(); }

  // The records in insertion order.
  const std::vector<MarkRecord>& Records() const { return m_records; }

 private:
  std::vector<MarkRecord>::iterator Find(const ResolvedMark& resolved);

  std::vector<MarkRecord> m_records;
};
