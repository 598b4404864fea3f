// "LON,LAT" on the tools' command lines: one rule for every tool that reads a point.
#include "tools/common/lon_lat.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tools {

namespace {

// One whole number field: from_chars reads no blanks, no '+' and no hexadecimal prefix in the general format.
template <class Number>
bool ParseField(std::string_view text, Number& value) {
  if (text.empty()) return false;
  const char* const end = text.data() + text.size();
  const auto [stop, code] = std::from_chars(text.data(), end, value, std::chars_format::general);
  return code == std::errc() && stop == end && std::isfinite(value);
}

template <class Number>
bool Parse(std::string_view text, Number& lon, Number& lat) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  Number x = 0;
  Number y = 0;
  // A second comma fails the latitude's field.
  if (!ParseField(text.substr(0, comma), x) || !ParseField(text.substr(comma + 1), y)) return false;
  if (x < -180 || x > 180 || y < -90 || y > 90) return false;
  lon = x;
  lat = y;
  return true;
}

}  // namespace

bool ParseLonLat(std::string_view text, double& lon, double& lat) { return Parse(text, lon, lat); }

bool ParseLonLat(std::string_view text, float& lon, float& lat) { return Parse(text, lon, lat); }

std::string LonLatRefusal(std::string_view what, std::string_view text) {
  return std::string(what) + " takes LON,LAT in degrees, not '" + std::string(text) + "'";
}

}  // namespace tools
