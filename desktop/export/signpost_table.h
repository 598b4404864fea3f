// The extract's signpost table SignpostInfo.fsx: one record per signpost, keyed by the extract's level-0 number of
// the object that carries it, with the number of the object it leads onto, its code and its text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SignpostRecord {
  uint32_t from = 0;
  uint32_t to = 0;
  std::array<char, 6> code{};  // zero-padded, not terminated when 6 long
  std::string text;
};

namespace SignpostTable {

constexpr uint16_t kPageSize = 8192;
// The longest text a record of one page takes: the page less its two end bytes, the length word, the 14 fixed
// bytes and the terminating zero.
constexpr size_t kMaxText = kPageSize - 2 - 2 - 14 - 1;

// Writes the records (sorted stably by `from` as a signed number) through the project's table writer: page 8192,
// one key field of type 4, collation variant 3, temporary name then rename. False with the reason in `error` when
// the file cannot be written or a record does not fit a page.
bool Write(const std::string& path, std::vector<SignpostRecord> records, std::string* error = nullptr);

// Reads an object list: keys separated by white space, digits only, each at most 4294967295. False with the
// offending token in `error` for anything else.
bool ReadObjectList(const std::string& path, std::vector<uint32_t>& keys, std::string* error);

}  // namespace SignpostTable
