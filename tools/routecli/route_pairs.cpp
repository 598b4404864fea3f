/*
 * Collects the middle points of street pieces, draws seeded pairs of them spread over distance
 * bands, and turns pair lists into text and back. StreetMiddles supplies the points that DrawPairs
 * picks from by index, so a seed repeats its pairs only while the order of that list stays the
 * same. BandOf numbers the bands while drawing, and the number travels with the pair through
 * FormatPairs and ParsePairs. No state is kept between calls, and failures come back as false with
 * a reason.
 */
#include "tools/routecli/route_pairs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"

namespace routecli {
namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// A draw in [0, n) from the raw 32-bit output: the library's distributions differ between standard libraries.
size_t Draw(std::mt19937& random, size_t n) {
  // Scales by multiply and shift: an output of 0x80000000 with n = 10 gives 5. The output is below
  // 2^32, so the result stays below n, provided n is not 0.
  return static_cast<size_t>((static_cast<uint64_t>(random()) * n) >> 32);
}

double Distance(const StreetPoint& a, const StreetPoint& b) { return GreatCircleDistance(a.lon, a.lat, b.lon, b.lat); }

// "LON,LAT,ELEMENT" with finite coordinates in range.
bool ParsePoint(const std::string& text, StreetPoint& point) {
  double lon = 0.0, lat = 0.0;
  unsigned long element = 0;
  char tail = 0;
  // The trailing %c makes the count 4 when anything follows the element, so exactly 3 means the
  // whole text was used.
  if (std::sscanf(text.c_str(), "%lf,%lf,%lu%c", &lon, &lat, &element, &tail) != 3) return false;
  // NaN passes both range comparisons, hence the separate finite test.
  if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lon) > 180.0 || std::fabs(lat) > 90.0) return false;
  if (element > 0xFFFFFFFFul) return false;
  point = StreetPoint{lon, lat, static_cast<uint32_t>(element)};
  return true;
}

}  // namespace

StreetPoint PolylineMiddle(const std::vector<StreetPoint>& points) {
  double total = 0.0;
  for (size_t i = 1; i < points.size(); ++i) total += Distance(points[i - 1], points[i]);
  double left = total / 2.0;
  for (size_t i = 1; i < points.size(); ++i) {
    const double segment = Distance(points[i - 1], points[i]);
    // With segments of 30 and 70 m, left starts at 50, drops to 20 after the first, and t is 20/70
    // in the second. Skipping zero-length segments avoids dividing by zero.
    if (segment > 0.0 && left <= segment) {
      const double t = left / segment;
      const StreetPoint& a = points[i - 1];
      const StreetPoint& b = points[i];
      return StreetPoint{a.lon + t * (b.lon - a.lon), a.lat + t * (b.lat - a.lat), a.element};
    }
    left -= segment;
  }
  return points.front();
}

std::vector<StreetPoint> StreetMiddles(ObjectQuerySource& engine, const DegreeRect& bounds) {
  std::vector<StreetPoint> middles;
  ResultSetIteratorPtr objects = engine.QueryObjects(bounds, kStreetTypes.first, kStreetTypes.end);
  std::vector<StreetPoint> shape;
  for (; objects && objects->IsValid(); objects->Step()) {
    const uint32_t id = objects->CurrentId();
    const uint32_t count = objects->PointCount();
    shape.clear();
    for (uint32_t i = 0; i < count; ++i) {
      float x = 0.0f, y = 0.0f;
      objects->PointDegrees(i, x, y);
      shape.push_back(StreetPoint{x, y, id});
    }
    // Every point is compared with the first, so a closed loop still counts as having length. An
    // empty shape gives false without touching front(), which keeps PolylineMiddle's precondition.
    const bool has_length = std::any_of(shape.begin(), shape.end(), [&](const StreetPoint& p) {
      return p.lon != shape.front().lon || p.lat != shape.front().lat;
    });
    if (!has_length) continue;
    middles.push_back(PolylineMiddle(shape));
  }
  return middles;
}

int BandOf(double straight_m, const std::vector<double>& bands_km) {
  int band = 0;
  for (const double limit : bands_km) {
    // A limit belongs to the band above it: with limits 5 and 20, 4999 m is band 0 and 5000 m is
    // band 1.
    if (straight_m >= limit * 1000.0) ++band;
  }
  return band;
}

bool DrawPairs(const std::vector<StreetPoint>& streets, const PairOptions& options, std::vector<RoutePair>& pairs,
               std::string* error) {
  pairs.clear();
  if (streets.size() < 2) return Fail(error, "the map has fewer than two street pieces");
  for (size_t i = 0; i < options.bands_km.size(); ++i) {
    const double limit = options.bands_km[i];
    // The comparisons are negated so that NaN fails too; equal limits are refused because the band
    // between them could never be filled.
    if (!(limit > 0.0) || !std::isfinite(limit) || (i > 0 && !(limit > options.bands_km[i - 1]))) {
      return Fail(error, "the band limits must be ascending distances above 0 km");
    }
  }
  const size_t band_count = options.bands_km.size() + 1;
  std::vector<size_t> wanted(band_count, options.count / band_count);
  // Ten pairs over three bands become 4, 3 and 3.
  for (size_t i = 0; i < options.count % band_count; ++i) ++wanted[i];
  std::vector<std::vector<RoutePair>> drawn(band_count);
  std::mt19937 random(options.seed);
  // Enough tries for a band that holds one pair in a few thousand; beyond that the map is too small for it.
  const uint64_t max_tries = 10000 + 5000ull * options.count;
  size_t missing = options.count;
  for (uint64_t tries = 0; missing > 0 && tries < max_tries; ++tries) {
    const size_t a = Draw(random, streets.size());
    const size_t b = Draw(random, streets.size());
    // This compares ids, not indices, as two entries may carry the same id. The skipped draw still
    // uses up a try, so the loop ends.
    if (streets[a].element == streets[b].element) continue;
    RoutePair pair{streets[a], streets[b], Distance(streets[a], streets[b]), 0};
    pair.band = BandOf(pair.straight_m, options.bands_km);
    std::vector<RoutePair>& band = drawn[static_cast<size_t>(pair.band)];
    // A pair for a full band is dropped, so missing reaches 0 exactly when all bands are full.
    if (band.size() >= wanted[static_cast<size_t>(pair.band)]) continue;
    band.push_back(pair);
    --missing;
  }
  for (size_t i = 0; i < band_count; ++i) {
    if (drawn[i].size() < wanted[i]) {
      std::ostringstream text;
      text << "only " << drawn[i].size() << " of " << wanted[i] << " pairs of band " << i
           << " could be drawn: the map is too small for that distance";
      return Fail(error, text.str());
    }
  }
  // Interleaved by band, so that the first pairs of a list already cover every band.
  for (size_t k = 0; pairs.size() < options.count; ++k) {
    for (size_t i = 0; i < band_count; ++i) {
      // Band sizes differ by at most one; with 4, 3 and 3 the last round takes from band 0 alone.
      if (k < drawn[i].size()) pairs.push_back(drawn[i][k]);
    }
  }
  return true;
}

std::string FormatPairs(const std::vector<RoutePair>& pairs) {
  std::string text;
  char line[160];
  for (const RoutePair& pair : pairs) {
    std::snprintf(line, sizeof line, "%.7f,%.7f,%u %.7f,%.7f,%u %.1f %d\n", pair.from.lon, pair.from.lat,
                  pair.from.element, pair.to.lon, pair.to.lat, pair.to.element, pair.straight_m, pair.band);
    text += line;
  }
  return text;
}

bool ParsePairs(const std::string& text, std::vector<RoutePair>& pairs, std::string* error) {
  pairs.clear();
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // Files with CRLF line ends leave a '\r' here, which would also hide an empty line from the
    // next test.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string from, to, rest;
    RoutePair pair;
    // Reading a fifth field must fail, or the line has too much on it. Distance and band are taken
    // as written, not recomputed from the points.
    if (!(fields >> from >> to >> pair.straight_m >> pair.band) || (fields >> rest) || !ParsePoint(from, pair.from) ||
        !ParsePoint(to, pair.to) || !std::isfinite(pair.straight_m) || pair.band < 0) {
      return Fail(error, "line " + std::to_string(number) +
                             " is not \"LON,LAT,ELEMENT LON,LAT,ELEMENT STRAIGHT_M BAND\": " + line);
    }
    pairs.push_back(pair);
  }
  return true;
}

}  // namespace routecli
