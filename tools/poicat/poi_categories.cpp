// The category list's parser and the category files' records.
#include "tools/poicat/poi_categories.h"

#include <charconv>

#include "foundation/blowfish.h"
#include "foundation/ini_file.h"
#include "platform/kernel/codepage.h"

namespace poicat {
namespace {

// Indexed by language - 1, so the order here must match the language numbers and the order of the
// name columns in the list.
constexpr const char* kFileNames[kLanguageCount] = {"PoiEng.bin", "PoiGer.bin", "PoiFre.bin",
                                                    "PoiSpa.bin", "PoiIta.bin", "PoiDut.bin"};

// Cuts at each separator and keeps empty fields, so "1,2,a,,c" gives five fields and the fourth is
// empty. There is no quoting, so a name cannot hold a comma. The views point into the caller's
// text and are valid only as long as it is.
std::vector<std::string_view> Split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t end = line.find(separator, start);
    fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fields;
}

// The number must take up the whole field: "1x" stops before the end and 99999999999 overflows 32
// bits, so both are refused. `value` may already be overwritten when this returns false.
bool ParseCode(std::string_view text, int32_t& value) {
  if (text.empty() || text.front() == '+') return false;
  const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
  return code == std::errc() && end == text.data() + text.size() && value >= -1;
}

}  // namespace

const char* LanguageFileName(uint32_t language) {
  return language >= 1 && language <= kLanguageCount ? kFileNames[language - 1] : nullptr;
}

// All or nothing: `rows` is emptied at the start and again by `fail`, so a refused list leaves no
// partial result behind.
bool ParseCategories(std::string_view text, std::vector<CategoryRow>& rows, std::string* error) {
  rows.clear();
  size_t number = 0;
  auto fail = [&](const std::string& reason) {
    if (error) *error = "line " + std::to_string(number) + ": " + reason;
    rows.clear();
    return false;
  };
  // A byte-order mark some editors put first.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t start = 0;
  // A final newline adds no extra line, and a last line without one is still read, because `end`
  // then falls back to the size of the text.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Counted before comments and empty lines are skipped, so the number in a message is the one
    // an editor shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> fields = Split(line, ',');
    if (fields.size() != 2 + kLanguageCount) {
      return fail(std::to_string(fields.size()) + " fields instead of " + std::to_string(2 + kLanguageCount));
    }
    CategoryRow row;
    if (!ParseCode(fields[0], row.first) || !ParseCode(fields[1], row.last)) {
      return fail("the codes must be whole numbers of at least -1");
    }
    // Equal codes pass and give an empty range, as in the streets row with -1 and -1.
    if (row.last < row.first) return fail("the last code lies below the first");
    for (size_t i = 0; i < kLanguageCount; ++i) {
      const std::string_view utf8 = fields[2 + i];
      if (utf8.empty()) return fail("name " + std::to_string(i + 1) + " is empty");
      if (!platform::IsValidUtf8(utf8)) return fail("name " + std::to_string(i + 1) + " is not UTF-8 text");
      std::string name = platform::Utf8ToCp1252(utf8);
      // Converting back exposes a lossy conversion, since a character without a Windows-1252 form
      // does not return as it was.
      if (platform::Cp1252ToUtf8(name) != utf8) {
        return fail("name " + std::to_string(i + 1) + " cannot be represented in the 8-bit code page");
      }
      // Measured after the conversion: "Straßen" counts 7 bytes here, not its 8 in UTF-8.
      if (name.size() > kMaxPoiNameBytes) {
        return fail("name " + std::to_string(i + 1) + " is longer than " + std::to_string(kMaxPoiNameBytes) +
                    " bytes");
      }
      // The explicit length 3 brings the zero byte into the set; read as a C string, the literal
      // would end before it.
      if (name.find_first_of(std::string_view("#|\0", 3)) != std::string::npos) {
        return fail("name " + std::to_string(i + 1) + " holds '#', '|' or a zero byte");
      }
      row.names[i] = std::move(name);
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty()) {
    if (error) *error = "no categories";
    return false;
  }
  return true;
}

std::vector<PoiRecord> LanguageRecords(const std::vector<CategoryRow>& rows, uint32_t language) {
  std::vector<PoiRecord> records;
  if (LanguageFileName(language) == nullptr) return records;
  for (const CategoryRow& row : rows) records.push_back(PoiRecord{row.names[language - 1], row.first, row.last});
  return records;
}

std::optional<PoiKey> ReadKeyFile(const std::string& path) {
  const std::string value = IniFile::ReadString("Poi", "Key", path.c_str(), "");
  if (value.size() != 8) return std::nullopt;
  PoiKey key{};
  for (size_t i = 0; i < 8; ++i) {
    if (value[i] < '0' || value[i] > '9') return std::nullopt;
    // The key bytes are the digit characters themselves, so '1' becomes 0x31 and not 1.
    key[i] = static_cast<uint8_t>(value[i]);
  }
  return key;
}

std::vector<uint8_t> DecipherCategoryFile(std::vector<uint8_t> bytes, const PoiKey& key) {
  // Rounds up to whole blocks: 9 bytes become 16, 8 stay 8 and none stay none.
  bytes.resize((bytes.size() + 7) / 8 * 8, 0);
  const Blowfish cipher(key.data(), key.size());
  cipher.DecryptInPlace(bytes.data(), bytes.size(), Blowfish::kElectronicCodeBook);
  return bytes;
}

}  // namespace poicat
