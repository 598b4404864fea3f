/*
 * Packs signpost records into byte rows for the table writer, and parses the text list of object
 * keys from which the export collects those signposts. Both functions return false on failure and
 * give the reason through `error`, which may be null.
 */
#include "desktop/export/signpost_table.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

#include "foundation/byte_order.h"
#include "foundation/fsx_writer.h"
#include "platform/kernel/paths.h"

namespace SignpostTable {

namespace {

constexpr int32_t kKeyTypes[] = {4};
constexpr uint16_t kCollation = 3;

}  // namespace

bool Write(const std::string& path, std::vector<SignpostRecord> records, std::string* error) {
  std::vector<std::vector<uint8_t>> rows;
  rows.reserve(records.size());
  for (const SignpostRecord& record : records) {
    if (record.text.size() > kMaxText) {
      if (error != nullptr) *error = "a signpost text of " + std::to_string(record.text.size()) + " bytes";
      return false;
    }
    // The row holds `from` at 0, `to` at 4, the code at 8 and the text at 14. A text of 5 bytes
    // makes a row of 20, whose last byte is the terminating zero left by the fill.
    std::vector<uint8_t> row(14 + record.text.size() + 1, 0);
    StoreU32(row.data(), record.from);
    StoreU32(row.data() + 4, record.to);
    std::memcpy(row.data() + 8, record.code.data(), record.code.size());
    std::memcpy(row.data() + 14, record.text.data(), record.text.size());
    rows.push_back(std::move(row));
  }
  return fsx::WriteTable({path.c_str(), kPageSize, kKeyTypes, 1, kCollation}, rows, error);
}

// An empty file yields true and no keys. After a bad token, the keys read before it remain in
// `keys`.
bool ReadObjectList(const std::string& path, std::vector<uint32_t>& keys, std::string* error) {
  keys.clear();
  std::ifstream in(platform::HostPathA(path), std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = "cannot open " + path;
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t i = 0;
  while (i < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[i])) != 0) {
      ++i;
      continue;
    }
    const size_t start = i;
    uint64_t value = 0;
    bool ok = true;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) == 0) {
      const char c = text[i++];
      if (c < '0' || c > '9') ok = false;
      if (ok) value = value * 10 + static_cast<uint64_t>(c - '0');
      // 4294967295 passes and 4294967296 does not. Once a token is bad its value stops growing, so
      // the 64-bit sum cannot overflow, while the scan runs on to the token's end for the message.
      if (value > UINT32_MAX) ok = false;
    }
    if (!ok) {
      if (error != nullptr) *error = path + ": not an object key: \"" + text.substr(start, std::min<size_t>(i - start, 40)) + "\"";
      return false;
    }
    keys.push_back(static_cast<uint32_t>(value));
  }
  return true;
}

}  // namespace SignpostTable
