// Fuzz target: bytes as the category list, and the records of every language of what it accepts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/poicat/poi_categories.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<poicat::CategoryRow> rows;
  std::string error;
  if (!poicat::ParseCategories(std::string_view(reinterpret_cast<const char*>(data), size), rows, &error)) return 0;
  const PoiKey key{'1', '2', '3', '4', '5', '6', '7', '8'};
  for (uint32_t language = 1; language <= poicat::kLanguageCount; ++language) {
    // Whatever the list accepts, the table writer takes and reads back as written.
    const std::vector<PoiRecord> records = poicat::LanguageRecords(rows, language);
    const auto bytes = WritePoiTable(records, key);
    if (!bytes) __builtin_trap();
    if (ParsePoiTable(poicat::DecipherCategoryFile(*bytes, key)).records != records) __builtin_trap();
  }
  return 0;
}
