// Test levels for the network file and map-set tests: records laid out with the record builder, placed as the
// optimiser places them and written through a NetworkFile opened for writing (its writable page cache), plus the
// separated part and the description text. Everything is made at test time in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/byte_order.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/network_file.h"
#include "routing/network/network_record.h"

namespace network_test {

// A host path in the build's path form.
template <class Char = NetworkChar>
std::basic_string<Char> ToNetworkPath(const std::string& path) {
  if constexpr (std::is_same_v<NetworkChar, char>) {
    return path;
  } else {
    return platform::Cp1252ToUtf16(path);
  }
}

// One link of a test record: target record (index into the level's records), link id, reverse link index at the
// target, and the class word's road class.
struct TestLink {
  size_t target = 0;
  int32_t id = 0;
  uint32_t reverse = 0;
  uint32_t road_class = 3;
};

struct TestRecord {
  uint32_t node_number = 0;
  std::vector<TestLink> links;
  // Where the record goes; by default after the previous one as the optimiser places records.
  std::optional<ElementId> at;
};

// What was written: each record's place, the end (append) address, the file names.
struct WrittenLevel {
  std::vector<ElementId> ids;
  ElementId end;
  std::string name;
  std::string separated_name;
};

// Lays out and writes a level. Targets are resolved after placing, so records may point forwards. With
// `separated`, writes a ".sep" part of `crossings` records whose value word is 1000 + node number.
inline WrittenLevel WriteLevel(const std::string& name, uint32_t page_size, const std::vector<TestRecord>& records,
                               bool separated = false, uint32_t crossings = 0) {
  WrittenLevel level;
  level.name = name;
  std::vector<RecordParts> parts(records.size());
  ElementId append{0, 0};
  for (size_t r = 0; r < records.size(); ++r) {
    parts[r].node_number = records[r].node_number;
    for (const TestLink& link : records[r].links) {
      PackedNetworkRecord entry;
      entry.length_word = 20;
      entry.class_word = static_cast<uint16_t>(((link.reverse & 0xF) << 3) | ((link.road_class & 0x1F) << 7));
      parts[r].links.push_back(entry);
      parts[r].link_ids.push_back(link.id);
    }
    const std::optional<std::vector<uint8_t>> bytes = BuildRecord(parts[r]);
    EXPECT_TRUE(bytes.has_value());
    if (records[r].at) {
      append = *records[r].at;
    } else {
      append = PlaceRecord(append, static_cast<uint32_t>(bytes->size()), page_size).at;
    }
    level.ids.push_back(append);
    append = Advance(append, static_cast<uint32_t>(bytes->size()));
  }
  level.end = level.ids.empty() ? ElementId{0, 0} : level.ids.back();

  NetworkFile file{EngineLinkPtr()};
  NetworkLevelSetup setup;
  setup.name = ToNetworkPath(name);
  setup.page_size = page_size;
  setup.mode = 2;
  setup.no_index = true;
  setup.separated = separated;
  setup.crossings = crossings;
  setup.end = level.end;
  EXPECT_TRUE(file.Open(setup));
  for (size_t r = 0; r < records.size(); ++r) {
    for (size_t i = 0; i < records[r].links.size(); ++i) parts[r].links[i].target = level.ids[records[r].links[i].target];
    const std::vector<uint8_t> bytes = *BuildRecord(parts[r]);
    uint8_t* at = file.WritableRecordAddress(level.ids[r]);
    EXPECT_NE(at, nullptr);
    if (at != nullptr) std::copy(bytes.begin(), bytes.end(), at);
  }
  // Every page up to the end exists in the file, even one the records left empty.
  EXPECT_NE(file.WritableRecordAddress(ElementId{level.end.page, static_cast<uint16_t>(page_size - 4)}), nullptr);
  if (separated) {
    level.separated_name = name.substr(0, name.rfind('.')) + ".sep";
    for (uint32_t node = 0; node < crossings; ++node) {
      uint8_t* record = file.RecordAt(node);
      EXPECT_NE(record, nullptr);
      if (record != nullptr) StoreU32(record + 8, 1000 + node);
    }
  }
  file.Close();
  return level;
}

// Cuts a file to `bytes`.
inline void TruncateFile(const std::string& path, uint64_t bytes) {
  std::vector<char> data;
  {
    std::ifstream in(path, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  data.resize(std::min<uint64_t>(data.size(), bytes));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline uint64_t FileLength(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<uint64_t>(in.tellg()) : 0;
}

}  // namespace network_test
