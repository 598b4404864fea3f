// What the client's command files share: reading a command's numbers and points, and writing texts, degrees and
// route outcomes the way every command prints them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "platform/kernel/codepage.h"
#include "routing/access/routing_module.h"
#include "tools/common/lon_lat.h"

namespace navserver {

inline std::string U8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }
inline std::string U8(const char16_t* text) { return text != nullptr ? platform::Utf16ToUtf8(text) : std::string(); }

// The map's 8-bit names in UTF-8, and back.
inline std::string MapText(const std::string& text) { return platform::Cp1252ToUtf8(text); }
inline std::string ToMapText(const std::string& text) { return platform::Utf8ToCp1252(text); }

// A whole finite number as strtod reads it.
inline bool ParseNumber(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0' && std::isfinite(value);
}

// A number of a command from `low` to `high` (both included); false for anything else, infinities and NaN among them.
inline bool ParseNumberIn(const std::string& text, double low, double high, double& value) {
  double parsed = 0;
  if (!ParseNumber(text, parsed) || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// A point of a command: the tools' one LON,LAT rule (tools/common/lon_lat.h).
inline bool ParsePoint(const std::string& text, GeoPoint& point) { return tools::ParseLonLat(text, point.x, point.y); }

// A house number as typed ("12"); false for anything else.
inline bool ParseHouseNumber(const std::string& text, int32_t& number) {
  double value = 0;
  if (!ParseNumber(text, value) || value < 1 || value > 0xFFFF || value != std::floor(value)) return false;
  number = static_cast<int32_t>(value);
  return true;
}

inline std::string Degrees(GeoPoint point) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f,%.6f", point.x, point.y);
  return text;
}

// The words of a route outcome's kind, as the route lines print them after its number.
inline const char* KindMeaning(RouteResultKind result_kind) {
  const int32_t kind = RouteKindNumber(result_kind);
  static const char* const kMeanings[] = {
      "cancelled", "failed", "no start", "no destination", "file error", "same position", "no network",
      "backward memory", "found", "start closed", "destination closed", "start not on node",
      "destination not on node", "forward memory", "no route", "dead end", "start vehicle", "start class 24",
      "start class 26", "destination vehicle", "destination class 24", "destination class 26", "start unusable",
      "destination unusable"};
  return kind >= 0 && kind < static_cast<int32_t>(std::size(kMeanings)) ? kMeanings[kind] : "unknown";
}

}  // namespace navserver
