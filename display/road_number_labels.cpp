// The road-number table (two entries per country: type 1010, then types 1020 and 1030) and the label text rule.
#include "display/road_number_labels.h"

#include <array>
#include <map>
#include <string_view>

namespace {

struct RoadNumberEntry {
  std::string_view prefix;
  COLORREF boxColor;
  COLORREF textColor;
};

struct CountryRoadNumbers {
  int32_t country;
  RoadNumberEntry first;   // type 1010
  RoadNumberEntry second;  // types 1020 and 1030
};

constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kAmber = 0x00C8FF;  // RGB(255, 200, 0)
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0;

constexpr std::array<CountryRoadNumbers, 21> kCountries = {{
    {17, {"A", kBlue, kWhite}, {"B", kAmber, kBlack}},
    {4, {"A", kBlue, kWhite}, {"S", kBlue, kWhite}},
    {45, {"A", kRed, kWhite}, {"", kBlue, kWhite}},
    {24, {"A", kGreen, kWhite}, {"SS", kBlue, kWhite}},
    {16, {"A", kRed, kWhite}, {"N", kRed, kWhite}},
    {26, {"A", kBlue, kWhite}, {"", kBlue, kWhite}},
    {32, {"A", kRed, kWhite}, {"N", kRed, kWhite}},
    {2, {"A", kRed, kWhite}, {"CG", kGreen, kWhite}},
    {6, {"A", kBlue, kWhite}, {"N", kWhite, kBlack}},
    {12, {"", kAmber, kBlack}, {"", kWhite, kBlack}},
    {48, {"M", kBlue, kWhite}, {"A", kGreen, kAmber}},
    {15, {"", kRed, kWhite}, {"", kAmber, kBlack}},
    {23, {"M", kBlue, kWhite}, {"N", kGreen, kAmber}},
    {28, {"A", kBlue, kWhite}, {"N", kRed, kWhite}},
    {33, {"A", kRed, kWhite}, {"N", kAmber, kBlack}},
    {34, {"E", kGreen, kWhite}, {"", kWhite, kBlack}},
    {36, {"A", kBlue, kWhite}, {"IP", kRed, kWhite}},
    {39, {"A", kGreen, kWhite}, {"SS", kBlue, kWhite}},
    {43, {"A", kBlue, kWhite}, {"N", kRed, kWhite}},
    {44, {"E", kGreen, kWhite}, {"", kBlue, kWhite}},
    {20, {"", kBlack, kBlack}, {"", kBlack, kBlack}},
}};

// Built once, on first use, and kept until the program ends.
const std::map<int32_t, const CountryRoadNumbers*>& Table() {
  static const std::map<int32_t, const CountryRoadNumbers*> table = [] {
    std::map<int32_t, const CountryRoadNumbers*> built;
    for (const CountryRoadNumbers& country : kCountries) built.emplace(country.country, &country);
    return built;
  }();
  return table;
}

// The entry serving the country and type; null for other types or when neither the country nor the fallback
// country has entries.
const RoadNumberEntry* Find(int32_t country, uint32_t type_code) {
  if (type_code != 1010 && type_code != 1020 && type_code != 1030) return nullptr;
  const auto& table = Table();
  auto it = table.find(static_cast<int32_t>(static_cast<uint32_t>(country) & 0xFFFF));
  if (it == table.end()) it = table.find(kFallbackRoadNumberCountry);
  if (it == table.end()) return nullptr;
  return type_code == 1010 ? &it->second->first : &it->second->second;
}

constexpr std::string_view kDigits = "1234567890";

// One of the (up to) three characters from `from` on is a digit.
bool DigitWithinThree(const std::string& text, size_t from) {
  for (size_t i = from; i < text.size() && i < from + 3; ++i) {
    if (kDigits.find(text[i]) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string RoadNumberPrefix(int32_t country, uint32_t type_code) {
  const RoadNumberEntry* entry = Find(country, type_code);
  return entry != nullptr ? std::string(entry->prefix) : std::string();
}

BoxColors RoadNumberColors(int32_t country, uint32_t type_code) {
  const RoadNumberEntry* entry = Find(country, type_code);
  return entry != nullptr ? BoxColors{entry->boxColor, entry->textColor} : BoxColors{};
}

std::string RoadNumberLabelText(const std::string& numbers, const std::string& prefix) {
  std::string text = numbers;
  std::string result;
  if (prefix.empty()) {
    // A leading European route number gives way to the national number after it.
    if (!text.empty() && text[0] == 'E' && DigitWithinThree(text, 0)) {
      const size_t slash = text.find('/');
      text = (slash != std::string::npos && slash >= 1) ? text.substr(slash + 1) : std::string();
    }
    return text.substr(0, text.find("/E"));
  }
  while (!text.empty()) {
    const size_t at = text.rfind(prefix);
    if (at == std::string::npos || !DigitWithinThree(text, at)) break;
    const size_t slash = text.find('/', at);
    const std::string number = text.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    result = result.empty() ? number : result + "/" + number;
    // The character just before the prefix (the separator) goes too.
    text = at > 0 ? text.substr(0, at - 1) : std::string();
  }
  return result;
}
