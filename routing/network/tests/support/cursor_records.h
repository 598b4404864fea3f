// Records for the cursor and rule-block tests, laid out with the record builder (the writer's form: turn block byte 0
// = pairs + 1, zero-filled) and read back through the record layout, as a network file hands them out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "routing/network/network_record.h"

namespace cursor_test {

// A link entry: target, road class, own direction code, reverse link index, flag bit, extra class-word bits
// (additional class bit 12, attribute code 13-15) and length in 5 m units.
inline PackedNetworkRecord Link(ElementId target, uint32_t road_class, uint32_t direction, uint32_t reverse = 0,
                                bool flagged = false, uint16_t length_units = 10, uint16_t extra_bits = 0) {
  PackedNetworkRecord link;
  link.target = target;
  link.length_word = length_units;
  link.class_word = static_cast<uint16_t>((direction & 3) | (flagged ? 4u : 0u) | ((reverse & 0xF) << 3) |
                                          ((road_class & 0x1F) << 7) | extra_bits);
  return link;
}

// A built record and its layout.
struct BuiltRecord {
  std::vector<uint8_t> bytes;
  RecordLayout layout;

  NetworkRecord View() const { return NetworkRecord(bytes.data(), layout); }
};

inline BuiltRecord Build(const RecordParts& parts) {
  BuiltRecord built;
  const auto bytes = BuildRecord(parts);
  if (!bytes) {
    ADD_FAILURE() << "the builder refused the record";
    return built;
  }
  built.bytes = *bytes;
  const auto layout = ComputeRecordLayout(built.bytes.data(), built.bytes.size());
  if (!layout) {
    ADD_FAILURE() << "the built record does not read back";
    return built;
  }
  built.layout = *layout;
  return built;
}

// Parts with `links` links of road class 3, two-way, each leading to a record of its own.
inline RecordParts PartsWithLinks(uint32_t links) {
  RecordParts parts;
  parts.node_number = 7;
  for (uint32_t i = 0; i < links; ++i) {
    parts.links.push_back(Link(ElementId{1, static_cast<uint16_t>(16 * i)}, 3, 2));
    parts.link_ids.push_back(static_cast<int32_t>(100 + i));
  }
  return parts;
}

}  // namespace cursor_test
