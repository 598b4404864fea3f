// Fixtures of the FSR and FSX tests: temporary folders, tables written with the project's own writer, and byte
// patching of written files.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/fsr_writer.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace fsr_test {

// The routing id table layout: two unsigned 32-bit fields.
struct IdPair {
  uint32_t key;
  uint32_t value;
};
inline constexpr int32_t kIdPairTypes[] = {5, 5};

// Writes pairs (key, value) as an id table of one key field.
inline bool WriteIdTable(const std::string& path, std::vector<IdPair> records, uint16_t page_size = 8192,
                         uint8_t scramble = 0, const char* description = nullptr) {
  return FsrWriter<IdPair>::Write(path.c_str(), description, page_size, 0, scramble, kIdPairTypes, 2, 1,
                                  records.begin(), records.end());
}

using platform::testing::ReadFileByteVector;
using platform::testing::WriteFileBytes;

inline void PatchU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  StoreU16(bytes.data() + offset, value);
}

inline void PatchU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  StoreU32(bytes.data() + offset, value);
}

// One header field changed in an otherwise good file.
struct HeaderPatch {
  const char* what;
  size_t offset;
  uint32_t value;
  bool wide;  // A 32-bit field; otherwise 16-bit.
};

inline std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, const HeaderPatch& patch) {
  if (patch.wide) {
    PatchU32(bytes, patch.offset, patch.value);
  } else {
    PatchU16(bytes, patch.offset, static_cast<uint16_t>(patch.value));
  }
  return bytes;
}

}  // namespace fsr_test
