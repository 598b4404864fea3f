// Address tables of any layout for the tests and fuzz targets: a record built field by field (ints, shorts,
// floats, zero-padded texts) and a table written from such records with the storage layer's writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/fsr_writer.h"

namespace server_test {

class Row {
 public:
  Row& Int(int32_t value) { return Put(&value, 4); }
  Row& Short(int16_t value) { return Put(&value, 2); }
  Row& Float(float value) { return Put(&value, 4); }
  Row& Text(const std::string& text, size_t size) {
    std::string field(size, '\0');
    std::memcpy(field.data(), text.data(), std::min(size, text.size()));
    return Put(field.data(), size);
  }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  Row& Put(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    return *this;
  }
  std::vector<uint8_t> m_bytes;
};

// Texts compare without case, as the base maps' tables are written.
inline bool WriteTable(const std::string& path, std::vector<int32_t> types, uint16_t keys,
                       const std::vector<Row>& rows) {
  std::vector<uint8_t> records;
  for (const Row& row : rows) records.insert(records.end(), row.Bytes().begin(), row.Bytes().end());
  const size_t size = rows.empty() ? 0 : rows.front().Bytes().size();
  const fsr::WriteRequest request{path.c_str(), "test", 1024, 1, 0, types.data(),
                                  static_cast<uint16_t>(types.size()), keys};
  return fsr::WriteRecordBytes(request, size, records);
}

}  // namespace server_test
