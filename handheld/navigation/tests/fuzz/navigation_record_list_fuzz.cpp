// Fuzz target of the list pages' search: records and a search text from the input; every match must hold the
// upper-cased text at its position, and the matches must be ordered by position and, at one position, by record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "handheld/navigation/record_list.h"
#include "platform/kernel/wcrt.h"

namespace {

using namespace std::string_view_literals;

// Input: UTF-16 units; unit 0xFFFF separates fields, the first piece is the search text.
constexpr std::string_view kSeeds[] = {
    "b\0\xff\xff" "a\0b\0\xff\xff" "c\0d\0"sv, "\xff\xff" "x\0"sv, "\xe4\0\xff\xff\xc4\0"sv,
};

std::u16string Upper(std::u16string text) {
  for (char16_t& c : text) c = towupper(static_cast<WCHAR>(c));
  return text;
}

}  // namespace

size_t FuzzSeedCount() { return sizeof kSeeds / sizeof kSeeds[0]; }

std::vector<uint8_t> FuzzSeed(size_t index) { return std::vector<uint8_t>(kSeeds[index].begin(), kSeeds[index].end()); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::u16string> pieces(1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0xFFFF) {
      pieces.emplace_back();
    } else {
      pieces.back() += unit;
    }
  }
  RecordList list;
  std::vector<std::u16string> joined;
  for (size_t p = 1; p < pieces.size(); p += 6) {
    RecordList::Record record;
    std::u16string all;
    for (size_t f = 0; f < 6 && p + f < pieces.size(); ++f) {
      record[f] = pieces[p + f];
      all += pieces[p + f];
    }
    list.Add(record);
    joined.push_back(Upper(all));
  }
  const std::u16string wanted = Upper(pieces[0]);
  list.Filter(pieces[0]);
  int32_t last_position = -1;
  int32_t last_record = -1;
  for (size_t i = 0; i < list.MatchCount(); ++i) {
    int32_t record = -1;
    if (!list.GetMatchIndex(i, record) || record < 0 || static_cast<size_t>(record) >= joined.size()) __builtin_trap();
    const size_t at = joined[static_cast<size_t>(record)].find(wanted);
    if (at == std::u16string::npos) __builtin_trap();
    const int32_t position = wanted.empty() ? 0 : static_cast<int32_t>(at);
    if (position < last_position || (position == last_position && record <= last_record)) __builtin_trap();
    last_position = position;
    last_record = record;
  }
  return 0;
}
