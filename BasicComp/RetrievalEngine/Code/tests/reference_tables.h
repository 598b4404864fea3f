// Signpost and driver-assistance tables for the tests and fuzz seeds of the reference lookups: records built field
// by field and written with the FSX writer (records of one id keep the order they are given in).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/fsx_writer.h"

namespace reference_tables {

// A signpost record: id, value, a code of up to 6 bytes (zero-padded) and a zero-terminated text.
inline std::vector<uint8_t> Signpost(int32_t id, uint32_t value, const std::string& code, const std::string& text) {
  std::vector<uint8_t> out;
  AppendU32(out, static_cast<uint32_t>(id));
  AppendU32(out, value);
  for (size_t i = 0; i < 6; ++i) out.push_back(i < code.size() ? static_cast<uint8_t>(code[i]) : 0);
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  return out;
}

struct Item {
  uint32_t word = 0;
  std::string text;
};

// A driver-assistance record: id, flags, attribute word and the items of the variable part (each text stored with
// its terminating byte, its length counting it).
inline std::vector<uint8_t> Adas(int32_t id, uint8_t flags, uint32_t word, const std::vector<Item>& items = {}) {
  std::vector<uint8_t> variable;
  for (const Item& item : items) {
    AppendU32(variable, item.word);
    AppendU16(variable, static_cast<uint32_t>(item.text.size() + 1));
    AppendU16(variable, 0);
    variable.insert(variable.end(), item.text.begin(), item.text.end());
    variable.push_back(0);
  }
  std::vector<uint8_t> out;
  AppendU32(out, static_cast<uint32_t>(id));
  out.insert(out.end(), {flags, 0, 0, 0});
  AppendU32(out, word);
  AppendU16(out, static_cast<uint32_t>(variable.size()));
  out.insert(out.end(), variable.begin(), variable.end());
  return out;
}

// Writes a table keyed by one i32 field (the layout of SignpostInfo.fsx and ADAS.fsx).
inline bool Write(const std::string& path, std::vector<std::vector<uint8_t>> records, uint16_t page_size = 8192) {
  static const int32_t kTypes[] = {4};
  return fsx::WriteTable({path.c_str(), page_size, kTypes, 1, 0}, records);
}

}  // namespace reference_tables
