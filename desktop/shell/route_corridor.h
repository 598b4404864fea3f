// The route corridor of the export tool's map view: the route options, the route points of the last calculation,
// the route calculated leg by leg between them with the progress window, and from these the corridor (a band of
// half the corridor width on both sides of the route line and a circle of its own radius round every route
// point). It reports a failed leg, paints the route and the corridor into the map, and describes the corridor to
// the size estimate and the export. The map view owns one for its lifetime; the route panel reaches it through
// the view and owns the route points (the corridor keeps pointers to them only).
//
// Re-entrancy: the calculation pumps messages through the progress window and the corridor estimate pumps through
// its wait dialog, so a modeless dialog may ask for a new route point meanwhile. While the lists are in use
// (Calculate, or a BeginUse/EndUse pair around an estimate) Clear is put off until the use ends and Calculate is
// refused, so nothing frees the lists being walked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "desktop/shell/corridor_region.h"
#include "desktop/shell/route_point.h"
#include "platform/kernel/types.h"
#include "platform/gdi/gdi_types.h"
#include "routing/access/routing_module.h"
#include "routing/calculation/route_calculator.h"

// Map positions (float degrees) to window pixels and back: the map view's canvas, or a plain projection in tests.
class CoordinateConverter {
 public:
  virtual ~CoordinateConverter() = default;
  virtual POINT MapToScreen(GeoPoint point) const = 0;
  virtual GeoPoint ScreenToMap(POINT pixel) const = 0;
};

class RouteCorridor {
 public:
  // The stretches of one leg as the route cursor gave them: each item's reference position and its shape.
  struct LegItem {
    GeoPoint start;
    std::vector<GeoPoint> shape;
  };
  using LegShape = std::vector<LegItem>;

  // Which text a failed leg shows and the point numbers it is formatted with.
  struct Failure {
    WORD text_id = 0;  // 0: no message
    int first = 0;
    int second = 0;
  };

  static constexpr int32_t kDefaultWidthKm = 10;
  static constexpr float kFastFactor = 0.1f;
  static constexpr float kShortFactor = 0.8f;
  // What the avoid switches write into the options for a road kind to avoid.
  static constexpr int32_t kAvoided = 3;
  // The corridor's circles never shrink below this pixel radius, nor a route point's ellipse below twice it.
  static constexpr int kMinimumPixelRadius = 8;

  RouteCorridor();
  ~RouteCorridor();
  RouteCorridor(const RouteCorridor&) = delete;
  RouteCorridor& operator=(const RouteCorridor&) = delete;

  // The base map's module (empty while no map is open); its route options are set before every calculation.
  void SetRoutingModule(RoutingModulePtr module) { m_module = std::move(module); }
  const RoutingModulePtr& GetRoutingModule() const { return m_module; }
  // The library the texts come from (null: the program's own); loads them again.
  void SetLanguage(HINSTANCE language);
  void LoadTexts();

  // The route between consecutive points of `points` (the route panel's records) with a corridor of `width_km`.
  // True when every leg was found. Fewer than two points: false, no message. A leg of another kind than a found
  // route drops every leg, shows its message and gives false; the points stay. Refused (false, nothing changed)
  // while the lists are in use.
  bool Calculate(const std::vector<RoutePoint*>& points, int32_t width_km);
  // The legs of a route calculated elsewhere (benchmarks and tests draw without a road network): the points, their
  // legs' shapes (leg n ends at point n + 1, whose leg length and time it takes) and the corridor width, as a
  // successful Calculate leaves them.
  void AdoptRoute(const std::vector<RoutePoint*>& points, std::vector<LegShape> legs, int32_t width_km);

  // Sums over the legs (metres, seconds), -1 without a leg.
  int32_t TotalLength() const;
  int32_t TotalDuration() const;
  bool HasRoute() const { return !m_legs.empty(); }
  // Forgets the points and the legs; while the lists are in use it is done when the use ends. True when done now.
  bool Clear();
  // An estimate walks the corridor's lists between these two (pairs nest).
  void BeginUse() { ++m_use_depth; }
  void EndUse();
  bool InUse() const { return m_use_depth > 0; }

  // The options handed to the routing module, read by the route panel to preset its dialog.
  const RouteOptions& Options() const { return m_options; }
  void SetAvoidMotorways(bool avoid);
  void SetAvoidFerries(bool avoid);
  void SetAvoidTolls(bool avoid);
  // Stored only for 0 <= factor <= 1.
  void SetRouteFactor(float factor);

  // Paints the route line and the corridor on `dc`; `view` is the map window's client rectangle. Nothing without a
  // leg or when no stretch lies near the view.
  void Draw(HDC dc, const CoordinateConverter& converter, const RECT& view);
  // The description of the current route (valid until the next build or the corridor's end).
  const CorridorDescription& BuildCorridorDescription();

  int32_t WidthKm() const { return m_width_km; }
  // The box of the route points (degrees), set by every calculation.
  const DegreeRect& RouteBox() const { return m_route_box; }
  const std::vector<RoutePoint*>& Points() const { return m_points; }
  // The region painted last (a copy, owned by the corridor), and the number of ellipses it was made of.
  HRGN PaintedRegion() const { return m_painted_region; }
  int LastEllipseCount() const { return m_last_ellipses; }

  // The message of a leg from point n to point n + 1 that ended with result `kind`.
  static Failure FailureFor(int32_t kind, int n);
  // The options a new corridor hands to the routing module.
  static RouteOptions DefaultOptions();

 private:
  void ReleaseLegs();
  void ReportError(int32_t kind, int n);
  std::vector<POINT> BuildScreenPolyline(HDC dc, const CoordinateConverter& converter) const;
  void DrawCorridor(HDC dc, const CoordinateConverter& converter, const std::vector<POINT>& points,
                    const RECT& view);
  static LegShape ShapeOf(const RouteCursorPtr& route);

  RoutingModulePtr m_module;
  RouteOptions m_options;
  std::vector<RouteResult> m_results;
  std::vector<LegShape> m_legs;
  // Each leg's metres and seconds, as the routing module gave them.
  std::vector<int32_t> m_leg_metres;
  std::vector<int32_t> m_leg_seconds;
  std::vector<RoutePoint*> m_points;
  CorridorDescription m_description;
  int32_t m_width_km = kDefaultWidthKm;
  // Added to the visible area's degree values before stretches are culled (whole kilometres, used as degrees).
  int32_t m_culling_floor = 10;
  DegreeRect m_route_box;
  HINSTANCE m_language = nullptr;
  HBITMAP m_pattern = nullptr;
  HRGN m_painted_region = nullptr;
  int m_last_ellipses = 0;
  int m_use_depth = 0;
  bool m_clear_pending = false;
  std::vector<std::string> m_texts;
};
