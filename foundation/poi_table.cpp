// Parser and writer of the point-of-interest table format.
#include "foundation/poi_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "foundation/blowfish.h"

namespace {

constexpr std::array<const char*, 3> kSkipReasonTexts = {
    "not three fields",
    "a number is not a 32-bit decimal number",
    "a number is below -1",
};
static_assert(kSkipReasonTexts.size() == static_cast<size_t>(PoiSkipReason::kNumberBelowMinusOne) + 1);

// The fields of a piece: the runs of bytes between '|' separators. At most four are kept: a fourth already makes
// the piece wrong, and a piece of 10,000 fields costs no more than one of four.
size_t SplitFields(std::string_view piece, std::array<std::string_view, 4>& fields) {
  size_t count = 0;
  size_t at = 0;
  while (at < piece.size() && count < fields.size()) {
    const size_t start = piece.find_first_not_of('|', at);
    if (start == std::string_view::npos) break;
    size_t end = piece.find('|', start);
    if (end == std::string_view::npos) end = piece.size();
    fields[count++] = piece.substr(start, end - start);
    at = end;
  }
  return count;
}

// An optional '-' and decimal digits, nothing else, within 32 bits.
std::optional<int32_t> ParseNumber(std::string_view text) {
  if (text.empty() || text[0] == '+') return std::nullopt;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

const char* PoiSkipReasonText(PoiSkipReason reason) {
  const auto index = static_cast<size_t>(reason);
  return index < kSkipReasonTexts.size() ? kSkipReasonTexts[index] : "unknown";
}

PoiTable ParsePoiTable(const uint8_t* bytes, size_t size) {
  PoiTable table;
  if (bytes == nullptr) return table;
  std::string_view text(reinterpret_cast<const char*>(bytes), size);
  // The padding (or any zero byte) ends the text.
  const size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  // A record takes at least six bytes ("a|0|0#"): damaged text full of separators reserves no more than that.
  const auto separators = static_cast<size_t>(std::count(text.begin(), text.end(), '#'));
  table.records.reserve(std::min(separators + 1, text.size() / 6 + 1));

  size_t offset = 0;
  for (size_t piece_index = 0; offset < text.size(); ++piece_index) {
    size_t end = text.find('#', offset);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(offset, end - offset);
    if (piece.empty()) break;

    std::array<std::string_view, 4> fields;
    const size_t count = SplitFields(piece, fields);
    const auto skip = [&](PoiSkipReason reason) { table.skipped.push_back({piece_index, offset, reason}); };
    if (count != 3) {
      skip(PoiSkipReason::kFieldCount);
    } else {
      const std::optional<int32_t> first = ParseNumber(fields[1]);
      const std::optional<int32_t> second = ParseNumber(fields[2]);
      if (!first || !second) {
        skip(PoiSkipReason::kBadNumber);
      } else if (*first < -1 || *second < -1) {
        skip(PoiSkipReason::kNumberBelowMinusOne);
      } else {
        table.records.push_back({std::string(fields[0].substr(0, kMaxPoiNameBytes)), *first, *second});
      }
    }
    offset = end + 1;
  }
  return table;
}

PoiTable ParsePoiTable(const std::vector<uint8_t>& bytes) { return ParsePoiTable(bytes.data(), bytes.size()); }

std::optional<std::vector<uint8_t>> WritePoiTable(const std::vector<PoiRecord>& records, const PoiKey& key) {
  std::string text;
  for (const PoiRecord& record : records) {
    if (record.name.empty() || record.name.size() > kMaxPoiNameBytes ||
        record.name.find_first_of(std::string_view("#|\0", 3)) != std::string::npos || record.first < -1 ||
        record.second < -1) {
      return std::nullopt;
    }
    text += record.name;
    text += '|';
    text += std::to_string(record.first);
    text += '|';
    text += std::to_string(record.second);
    text += '#';
  }
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.resize((bytes.size() + Blowfish::kBlockBytes - 1) / Blowfish::kBlockBytes * Blowfish::kBlockBytes, 0);
  Blowfish(key.data(), key.size()).EncryptInPlace(bytes.data(), bytes.size(), Blowfish::kElectronicCodeBook);
  return bytes;
}
