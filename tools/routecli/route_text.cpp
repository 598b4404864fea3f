/*
 * Measures the turn between two consecutive shapes and builds a route's GeoJSON by plain string
 * concatenation. Points and lines share one coordinate formatter, so a point prints the same
 * wherever it appears, while names and refs pass through the JSON escaper before they are put
 * between quotes. No state is kept between calls.
 */
#include "tools/routecli/route_text.h"

#include <cmath>
#include <cstdio>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"

namespace routecli {
namespace {

bool Distinct(GeoPoint a, GeoPoint b) { return a.x != b.x || a.y != b.y; }

std::string Coordinate(GeoPoint p) {
  char text[64];
  std::snprintf(text, sizeof text, "[%.7f,%.7f]", static_cast<double>(p.x), static_cast<double>(p.y));
  return text;
}

// `role` goes into the JSON unescaped, so it must be plain text without quotes or backslashes.
std::string PointFeature(GeoPoint p, const char* role) {
  return std::string("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":") + Coordinate(p) +
         "},\"properties\":{\"role\":\"" + role + "\"}}";
}

}  // namespace

int TurnDegrees(const std::vector<GeoPoint>& previous, const std::vector<GeoPoint>& next) {
  // The last segment of non-zero length of the previous shape, the first of the next one.
  const GeoPoint* from_a = nullptr;
  const GeoPoint* from_b = nullptr;
  // Stopping at 2 keeps `i - 2` from wrapping and skips shapes with fewer than two points. For {o,
  // east, east}, i = 3 finds equal points and i = 2 yields o to east.
  for (size_t i = previous.size(); i >= 2 && from_a == nullptr; --i) {
    if (Distinct(previous[i - 2], previous[i - 1])) {
      from_a = &previous[i - 2];
      from_b = &previous[i - 1];
    }
  }
  const GeoPoint* to_a = nullptr;
  const GeoPoint* to_b = nullptr;
  for (size_t i = 1; i < next.size() && to_a == nullptr; ++i) {
    if (Distinct(next[i - 1], next[i])) {
      to_a = &next[i - 1];
      to_b = &next[i];
    }
  }
  if (from_a == nullptr || to_a == nullptr) return 0;
  // The raw difference can leave the range: from 350 to 10 it is -340, and adding 360 gives 20.
  // Rounding comes first, so -179.6 becomes -180 and then 180.
  double change = FlatBearing(*to_a, *to_b) - FlatBearing(*from_a, *from_b);
  // Into (-180, 180]: a turn back is 180.
  int degrees = static_cast<int>(std::lround(change));
  while (degrees > 180) degrees -= 360;
  while (degrees <= -180) degrees += 360;
  return degrees;
}

std::string JsonEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they would
        // count as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += code;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string RouteGeoJson(GeoPoint start, const std::vector<GeoJsonItem>& items, GeoPoint destination) {
  std::string out = "{\"type\":\"FeatureCollection\",\"features\":[\n";
  out += PointFeature(start, "start");
  for (size_t i = 0; i < items.size(); ++i) {
    const GeoJsonItem& item = items[i];
    std::vector<GeoPoint> shape = item.shape;
    if (shape.size() == 1) shape.push_back(shape.front());
    // Each item brings its own leading comma, so the list stays valid JSON with no items at all.
    out += ",\n{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
    for (size_t p = 0; p < shape.size(); ++p) out += (p ? "," : "") + Coordinate(shape[p]);
    out += "]},\"properties\":{\"item\":" + std::to_string(i) + ",\"link\":" + std::to_string(item.link) +
           ",\"name\":\"" + JsonEscaped(item.name) + "\",\"ref\":\"" + JsonEscaped(item.ref) +
           "\",\"length_m\":" + std::to_string(item.length_m) + ",\"time_s\":" + std::to_string(item.time_s) +
           ",\"turn_deg\":" + std::to_string(item.turn_deg) + "}}";
  }
  out += ",\n" + PointFeature(destination, "destination") + "\n]}\n";
  return out;
}

}  // namespace routecli
