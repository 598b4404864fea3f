// Writer of variable-record table files (".fsx"): sorts records by their key fields and lays them out in pages
// with the first-key page index. The map compiler writes SignpostInfo.fsx and ADAS.fsx through it; tests and fuzz
// seeds build their tables with it. The layout is documented in fsx_file.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fsx {

struct FsxWriteRequest {
  const char* file = nullptr;
  uint16_t page_size = 8192;
  const int32_t* types = nullptr;  // Every field is a key field.
  uint16_t field_count = 0;
  uint16_t collation = 0;
};

// Each record holds its key fields, then its variable part. The records are sorted in place (stable) by key and
// written under a temporary name, renamed over the file when complete. On failure returns false with the reason
// in `error` (when given) and leaves any previous file as it was.
bool WriteTable(const FsxWriteRequest& request, std::vector<std::vector<uint8_t>>& records,
                std::string* error = nullptr);

}  // namespace fsx
