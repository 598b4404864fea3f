// The route polyline: the compact form of a route link's shape in the route tree's stream. Points become route
// units (2^25 per 360 degrees, truncated toward zero) and the shape is stored as steps of signed byte pairs from its
// first point (which the stream gives separately); a step too long for one pair is split into pieces about 126 units
// long along its larger coordinate. Decoding sums the pairs from the first point and reproduces every shape point
// exactly in route units. A polyline holds at most 255 pairs: its count is one byte in the stream.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"

// Route units per degree (2^25 / 360) and degrees per route unit (360 / 2^25).
inline constexpr double kRouteUnitsPerDegree = 93206.75555555556;
inline constexpr double kDegreesPerRouteUnit = 1.0728836059570313e-5;
// The longest polyline: its pair count is one byte.
inline constexpr uint32_t kMaxPolylinePairs = 255;
// The length of one piece of a split step along its larger coordinate.
inline constexpr int32_t kPolylineSplitUnits = 126;

struct RouteUnitPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend constexpr bool operator==(RouteUnitPoint a, RouteUnitPoint b) = default;
};

// One step: dx first, then dy.
struct PolylinePair {
  int8_t dx = 0;
  int8_t dy = 0;
  friend constexpr bool operator==(PolylinePair a, PolylinePair b) = default;
};

// Each coordinate widened to double, times kRouteUnitsPerDegree, truncated toward zero. Coordinates outside the
// 32-bit range of units (beyond about +-23000 degrees) or not finite give 0, so bad input cannot overflow.
RouteUnitPoint DegreesToRouteUnits(GeoPoint point);
// Each value as a double times kDegreesPerRouteUnit, narrowed to float. Converting back may give one unit less:
// compare decoded shapes in route units.
GeoPoint RouteUnitsToDegrees(RouteUnitPoint units);

// The refusal of a shape that needs more pairs than a polyline holds.
class RoutePolylineTooLong final : public std::exception {
 public:
  explicit RoutePolylineTooLong(uint32_t pair_count) : m_pair_count(pair_count) {}
  uint32_t PairCount() const { return m_pair_count; }
  const char* what() const noexcept override { return "route polyline needs more than 255 pairs"; }

 private:
  uint32_t m_pair_count;
};

// The steps of `points` from its first point; empty for fewer than two points. Throws RoutePolylineTooLong (with
// the pair count) when the shape needs 256 pairs or more; the callers that write or size a route tree let it pass.
std::vector<PolylinePair> EncodeRoutePolyline(std::vector<GeoPoint> points);

// The points a polyline passes through after `first`, in route units (the running sums of the pairs).
std::vector<RouteUnitPoint> DecodeRoutePolylineUnits(RouteUnitPoint first, std::span<const PolylinePair> pairs);
// The same points in degrees, as the stream reader restores a shape after its first point.
std::vector<GeoPoint> DecodeRoutePolyline(RouteUnitPoint first, std::span<const PolylinePair> pairs);
