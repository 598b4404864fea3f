// The point-of-interest categories as the project keeps them (data/handheld/poi_categories.csv, UTF-8) and the
// category files the handheld reads, one per language (Poi<Eng|Ger|Fre|Spa|Ita|Dut>.bin): each row of the list
// becomes a record "name|first|last" of the enciphered table format (foundation/poi_table.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/poi_key.h"
#include "foundation/poi_table.h"

namespace poicat {

constexpr size_t kLanguageCount = 6;

// Language 1 to 6: English, German, French, Spanish, Italian, Dutch.
const char* LanguageFileName(uint32_t language);  // "PoiEng.bin" ...; nullptr outside 1 to 6

struct CategoryRow {
  int32_t first = 0;
  int32_t last = 0;                             // exclusive
  std::array<std::string, kLanguageCount> names;  // Windows-1252, by language - 1
};

// Parses the list: lines of "FIRST,LAST,ENGLISH,GERMAN,FRENCH,SPANISH,ITALIAN,DUTCH" in UTF-8; empty lines and lines
// starting with '#' are comments, a line may end in CR LF. False with "line N: reason" in `error` for a line with
// another number of fields, a number that is not a whole number of at least -1 within 32 bits, a last code below
// the first, a name that is empty, not UTF-8, not representable in Windows-1252, longer than the records take or
// holding '#' or '|', or a list without rows.
bool ParseCategories(std::string_view text, std::vector<CategoryRow>& rows, std::string* error);

// The records of one language (1 to 6), in the list's order.
std::vector<PoiRecord> LanguageRecords(const std::vector<CategoryRow>& rows, uint32_t language);

// [Poi] Key of a key file (8-bit path); nothing when the file, the section or the key is missing or the value is
// not exactly eight ASCII digits.
std::optional<PoiKey> ReadKeyFile(const std::string& path);

// A category file deciphered: padded with zero bytes to whole 8-byte blocks first (as the handheld reads it), then
// deciphered in code book mode.
std::vector<uint8_t> DecipherCategoryFile(std::vector<uint8_t> bytes, const PoiKey& key);

}  // namespace poicat
