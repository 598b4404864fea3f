#include "handheld/navigation/destination.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// A field of one blank is how the builder writes an empty map text.
bool IsBlankField(std::u16string_view field) { return field.empty() || field == u" "; }

void AppendField(std::u16string& out, std::u16string_view text) {
  for (char16_t c : text) out.push_back(c == u'|' || c == u'\r' || c == u'\n' ? u' ' : c);
  out.push_back(u'|');
}

void AppendMapField(std::u16string& out, std::u16string_view text) {
  if (text.empty()) {
    out += u" |";
  } else {
    AppendField(out, text);
  }
}

// "%.5f" in the C locale, whatever the process locale says.
std::u16string FormatDegrees(float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                    std::chars_format::fixed, 5);
  if (result.ec != std::errc()) return u"0.00000";
  return std::u16string(buffer, result.ptr);
}

// The leading decimal integer as _wtol reads it: blanks, a sign, digits; saturated to 32 bits.
int32_t ReadLong(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > int64_t{1} << 32) value = int64_t{1} << 32;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The leading number as wcstod reads it, in the C locale; 0 for no number. Only values a map position can take
// are kept: anything not finite or beyond `limit` reads as 0, like an empty field.
float ReadDegrees(std::u16string_view text, double limit) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  std::string ascii;
  // 64 characters hold any number a descriptor carries; a longer run of digits is no position.
  for (; i < text.size() && ascii.size() < 64 && text[i] < 0x80; ++i) ascii.push_back(static_cast<char>(text[i]));
  const char* begin = ascii.data();
  const char* end = begin + ascii.size();
  if (begin != end && *begin == '+') ++begin;
  double value = 0;
  const auto result = std::from_chars(begin, end, value, std::chars_format::general);
  if (result.ec != std::errc() || !std::isfinite(value) || std::fabs(value) > limit) return 0;
  return static_cast<float>(value);
}

// Cuts the next field off `rest`: up to the next '|', or the whole rest when there is none.
std::u16string NextField(std::u16string_view& rest) {
  const size_t bar = rest.find(u'|');
  std::u16string field(rest.substr(0, bar));
  rest = bar == std::u16string_view::npos ? std::u16string_view() : rest.substr(bar + 1);
  return field;
}

}  // namespace

std::u16string BuildDestinationString(float x, float y, std::u16string_view name, std::u16string_view street_text,
                                      std::u16string_view house_number_text, std::u16string_view map_city,
                                      std::u16string_view map_street, std::u16string_view city_qualifier,
                                      std::u16string_view object_text, bool user_defined, std::u16string_view label) {
  std::u16string out = label.empty() ? u"2|" : u"1|";
  AppendField(out, FormatDegrees(x));
  AppendField(out, FormatDegrees(y));
  if (!label.empty()) AppendField(out, label);
  AppendField(out, name);
  std::u16string second(street_text);
  if (!house_number_text.empty()) {
    second += u' ';
    second += house_number_text;
  }
  AppendField(out, second);
  AppendMapField(out, map_city);
  AppendMapField(out, map_street);
  AppendMapField(out, city_qualifier);
  AppendMapField(out, object_text);
  if (user_defined) AppendField(out, kUserDefinedMarker);
  return out;
}

bool ParseDestinationString(std::u16string_view text, ParsedDestination& out) {
  std::u16string_view rest = text;
  out.kind = ReadLong(NextField(rest));
  out.x = ReadDegrees(NextField(rest), 180.0);
  out.y = ReadDegrees(NextField(rest), 90.0);
  out.label = out.kind == 1 ? NextField(rest) : std::u16string();
  out.name = NextField(rest);
  out.second = NextField(rest);
  out.map_city = NextField(rest);
  out.map_street = NextField(rest);
  out.city_qualifier = NextField(rest);
  out.object_text = NextField(rest);
  out.marker = NextField(rest);

  out.plain_name = out.name;
  SplitTrailingNumber(out.plain_name);
  out.line1 = out.plain_name;
  if (!IsBlankField(out.city_qualifier)) out.line1 += u" (" + out.city_qualifier + u")";
  if (!IsBlankField(out.map_city)) out.line1 += u", " + out.map_city;

  std::u16string number_source = out.second;
  out.house_number_text = SplitTrailingNumber(number_source);
  out.line2 = out.second;
  if (!IsBlankField(out.object_text)) out.line2 += u" (" + out.object_text + u")";
  if (!IsBlankField(out.map_street)) out.line2 += u", " + out.map_street;

  if (out.marker == kUserDefinedMarker) out.user_defined = true;
  return true;
}

std::u16string SplitTrailingNumber(std::u16string& text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == u' ') --end;
  if (end == 0) return {};
  size_t word = end;
  while (word > 0 && text[word - 1] != u' ') --word;
  // A single word, or one that does not start with a digit, is no house number.
  if (word == 0 || text[word] < u'0' || text[word] > u'9') return {};
  std::u16string number = text.substr(word);
  size_t keep = word;
  while (keep > 0 && text[keep - 1] == u' ') --keep;
  text.resize(keep);
  return number;
}

size_t CountSeparators(std::u16string_view text, size_t position) {
  size_t last = position;
  for (size_t i = position; i < text.size() && text[i] == u'|'; ++i) last = i;
  return last;
}

std::u16string HouseNumberText(const HouseNumber& number) {
  if (!number.IsValid()) return {};
  const std::string digits = std::to_string(number.number);
  return std::u16string(digits.begin(), digits.end());
}
