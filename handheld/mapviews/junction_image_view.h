// The junction picture: a small drawing of the junction the current advice speaks of, painted by the next-crossing
// view into its memory bitmap. Depending on the advice and the road the vehicle is on it is one of four things:
//   1. a destination bitmap (DestFlag.bmp for advice kind 31, DestAppr.bmp for kind 36);
//   2. one or two schematic pictures from description files (junction_description.h), chosen by the advice kind;
//   3. a schematic motorway junction computed from the map (BuildLayout);
//   4. the real roads around the junction point, from the route and the map within a radius (BuildFromRoute).
// All picture files lie in "\ConfigFiles\HiWayImages\" below the base folder (the program folder).
//
// The view makes one picture per render (CreateJunctionImageView), gives it its attributes, calls Draw once and
// releases it. Everything runs on the UI thread inside the view's paint; the object is never shared.
//
// Motorway tests go by the street type (IsHighwayLink), never by the attribute bit that marks a roundabout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/engine_canvas.h"
#include "foundation/refcnt.h"
#include "handheld/guidance/advice.h"
#include "handheld/mapviews/junction_fraction_bar.h"
#include "handheld/mapviews/junction_geometry.h"
#include "platform/gdi/gdi_types.h"
#include "routing/access/route_cursor.h"
#include "routing/access/routing_module.h"

// The operations the next-crossing view reaches the picture by.
class JunctionImageViewBase {
 public:
  JunctionImageViewBase() = default;
  virtual ~JunctionImageViewBase() = default;
  JunctionImageViewBase(const JunctionImageViewBase&) = delete;
  JunctionImageViewBase& operator=(const JunctionImageViewBase&) = delete;

  // Kept for the slot order of the view's interface; it does nothing with its arguments.
  virtual void ReservedOperation(const RouteCursorPtr& cursor, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                                 int32_t f, std::u16string text) = 0;
  // Draws the picture of the junction ending `junction_data`'s current item for `advice` into `rect` of `dc`;
  // `result` receives Compose's answer (1 drawn, 0 nothing to show, -1 a description file missing).
  virtual void Draw(RouteCursorPtr junction_data, guidance::AdvicePtr advice, RECT rect, HDC dc,
                    int32_t& result) = 0;
  // The drawing attributes: six colours (COLORREF), the enlargement of the map picture, the route width, the
  // radius of the map picture in metres, the side and entry widths, and a text.
  virtual void SetAttributes(COLORREF target, COLORREF background, COLORREF route, COLORREF side, COLORREF entry,
                             COLORREF line, double enlargement, int32_t route_width, int32_t radius,
                             int32_t side_width, int32_t entry_width, std::u16string text) = 0;
};

// One colour as the picture keeps it: three integer components.
struct JunctionColour {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
  COLORREF Ref() const;
  static JunctionColour FromRef(COLORREF colour);
};

class JunctionImageView;
using JunctionImageViewPtr = six::RefCntPtr<JunctionImageView>;

// What the picture was made from, for the view's debug line and the tools.
enum class JunctionSource { kNone, kDestination, kDescription, kLayout, kMap };

class JunctionImageView : public JunctionImageViewBase {
 public:
  // `base_folder` is the folder below which "\ConfigFiles\HiWayImages\" lies; `route` the route being followed;
  // `engine` the map (may be empty: then no map object is found). The target links come from the route's
  // destination street.
  JunctionImageView(std::u16string base_folder, const RouteResult& route, EngineInterfacePtr engine);
  ~JunctionImageView() override;

  void ReservedOperation(const RouteCursorPtr& cursor, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                         int32_t f, std::u16string text) override;
  void Draw(RouteCursorPtr junction_data, guidance::AdvicePtr advice, RECT rect, HDC dc, int32_t& result) override;
  void SetAttributes(COLORREF target, COLORREF background, COLORREF route, COLORREF side, COLORREF entry,
                     COLORREF line, double enlargement, int32_t route_width, int32_t radius, int32_t side_width,
                     int32_t entry_width, std::u16string text) override;
  // The picture's fraction bar: made once with its orientation, painted with a rectangle and a fraction; PaintBar
  // without a bar does nothing. The picture owns the bar and deletes it.
  virtual void CreateBar(int32_t orientation);
  virtual void PaintBar(HDC dc, RECT rect, double fraction);

  // ---- the steps of Draw, public for the tools, the benchmark and the tests ----

  // Chooses what to show and computes the screen lists; 1 composed, 0 nothing, -1 a description file missing.
  int32_t Compose(const guidance::AdvicePtr& advice, RECT rect);
  // Chooses the description pictures without an advice (the tools draw a picture by its number).
  void SetPictureKinds(int32_t first, int32_t second) {
    m_picture_kind = first;
    m_second_picture_kind = second;
  }
  // Reads the description files of the picture kind and the second picture kind (each when not -1), joins and
  // normalises them; false when a file cannot be opened.
  bool LoadDescriptionPictures(RECT rect);
  // Maps the description picture's arms into the rectangle with its aspect kept.
  void ProjectLayout(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The distance in metres between the advice's position and the next advice's, when there is a next one.
  void MeasureDistance(const guidance::AdvicePtr& advice);
  // The turn at the point where two items meet, into `angle`; always answers -1.
  int32_t JoinAngle(const RouteItem& a, const RouteItem& b, const RouteCursorPtr& iterator, float& angle);

  // The map picture: the route's pieces and their side roads within `radius` metres of the junction; false when
  // the route cursor has no item or no item after it. On a motorway approach it builds the schematic layout.
  bool BuildFromRoute(double radius);
  void AddRoadsAt(const RouteCursorPtr& iterator, const RouteItem& item, bool skip_shape);
  // Turns the picture about the centre so that the direction from -> to points up.
  void RotateToEntry(GeoPoint from, GeoPoint to);
  void FitToRect(RECT rect);
  void PrepareSegments(RECT rect);
  // The end of a composition: the screen lists prepared for `rect`, and on a picture without the motorway layout
  // the route's last segment kept for the arrow.
  void FinishComposition(RECT rect);

  // The schematic motorway junction from the map around the route cursor's motorway item.
  void BuildLayout();
  bool SeekRouteItem(RouteCursorPtr& iterator, const RouteItem& item) const;
  RouteItem FindExitItem(const RouteItem& item) const;
  RouteItem LastRouteItem() const;
  std::vector<GeoPoint> RouteItemShape(const RouteItem& item) const;
  // 0 traffic leaves the polyline along the link, 1 enters it, 2 both, -1 no decision.
  int32_t LinkDirectionAt(int32_t link_id, const std::vector<GeoPoint>& points) const;
  bool IsTargetLink(int32_t link_id) const;

  void Paint(HDC dc);
  void DrawRoad(HDC dc, const JunctionSegmentList& segments, int32_t width, COLORREF colour);
  void DrawArrow(HDC dc, const JunctionSegment& segment);

  // ---- read access for the view, the tools and the tests ----
  const JunctionSegmentList& RouteArms() const { return m_route_arms; }
  const JunctionSegmentList& SideArms() const { return m_side_arms; }
  const JunctionSegmentList& EntryArms() const { return m_entry_arms; }
  const JunctionSegmentList& Main() const { return m_main; }
  const JunctionSegmentList& Second() const { return m_second; }
  const JunctionSegmentList& Third() const { return m_third; }
  JunctionSegmentList& MutableMain() { return m_main; }
  JunctionSegmentList& MutableSecond() { return m_second; }
  JunctionSegmentList& MutableThird() { return m_third; }
  GeoPoint Centre() const { return m_centre; }
  int32_t PictureKind() const { return m_picture_kind; }
  int32_t SecondPictureKind() const { return m_second_picture_kind; }
  bool Built() const { return m_built != 0; }
  // First x, first y, second x, second y.
  const float* PictureArea() const { return m_picture_area; }
  RECT ScreenRect() const { return m_screen_rect; }
  const JunctionSegment& LastMainSegment() const { return m_last_main; }
  const JunctionSegment& ExitArm() const { return m_exit_arm; }
  const JunctionSegment& EntryArm() const { return m_entry_arm; }
  int32_t Radius() const { return m_radius; }
  int32_t Distance() const { return m_distance; }
  bool TwoManoeuvres() const { return m_two_manoeuvres != 0; }
  const std::vector<int32_t>& TargetLinks() const { return m_target_links; }
  const FractionBar* Bar() const { return m_bar.get(); }
  JunctionSource Source() const { return m_source; }
  // The source as the view's debug line names it: "map", "layout", "description N" or "description N+M",
  // "destination DestFlag" or "destination DestAppr", "none".
  std::string SourceText() const;
  const std::u16string& AttributeText() const { return m_attribute_text; }
  int32_t RouteWidth() const { return m_route_width; }
  // The file of description picture `n` and of a destination bitmap, as Win32 paths.
  std::u16string DescriptionPath(int32_t n) const;
  std::u16string DestinationPath(bool approach) const;

 private:
  bool ReadDescription(int32_t kind, class DescriptionReader& reader) const;
  void DrawDestination(HDC dc, RECT rect, bool approach) const;
  std::vector<GeoPoint> ObjectShape(int32_t link_id) const;
  uint32_t ObjectAttributes(int32_t link_id) const;
  uint32_t ObjectType(int32_t link_id) const;
  bool ItemShape(const RouteCursorPtr& iterator, const RouteItem& item, std::vector<GeoPoint>& points) const;
  void DrawRoadGroups(HDC dc, const JunctionSegmentList& list, int32_t width, COLORREF colour,
                      JunctionSegmentList& targets);
  void DrawTargetGroups(HDC dc, const JunctionSegmentList& list);

  std::u16string m_base_folder;
  RouteResult m_route_result;
  EngineInterfacePtr m_engine;
  std::vector<int32_t> m_target_links;
  RouteCursorPtr m_route_cursor;
  RouteItem m_current_item;
  RouteItem m_entry_item;
  RouteItem m_approach_item;
  JunctionSegmentList m_route_arms;
  JunctionSegmentList m_side_arms;
  JunctionSegmentList m_entry_arms;
  JunctionSegmentList m_main;
  JunctionSegmentList m_second;
  JunctionSegmentList m_third;
  GeoPoint m_centre;
  int32_t m_picture_kind = -1;
  int32_t m_second_picture_kind = -1;
  uint8_t m_built = 0;
  float m_picture_area[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  RECT m_screen_rect{0, 0, 0, 0};
  JunctionSegment m_last_main;
  JunctionSegment m_exit_arm;
  JunctionSegment m_entry_arm;
  int32_t m_radius = 0;
  int32_t m_distance = 0;
  JunctionColour m_target_colour{0, 0, 255};
  JunctionColour m_background_colour{255, 255, 255};
  JunctionColour m_route_colour{0, 0, 0};
  JunctionColour m_side_colour{255, 255, 255};
  JunctionColour m_entry_colour{255, 0, 0};
  JunctionColour m_line_colour{0, 0, 0};
  std::unique_ptr<FractionBar> m_bar;
  std::u16string m_attribute_text;
  int32_t m_route_width = 10;
  int32_t m_side_width = 10;
  int32_t m_entry_width = 10;
  double m_enlargement = 0.0;
  uint8_t m_two_manoeuvres = 0;
  uint8_t m_kind_above_200 = 0;
  JunctionSource m_source = JunctionSource::kNone;
  bool m_approach = false;
};

// A new picture (count 1) over a copy of the route result, the holder's engine interface and the base folder;
// empty when it cannot be allocated.
void CreateJunctionImageView(JunctionImageViewPtr& handle, const RouteResult& route, const EngineInterfacePtr& engine,
                             const std::u16string& base_folder);

// The advice kinds the picture gives a meaning to.
constexpr int32_t kJunctionKindUTurn = 5;
constexpr int32_t kJunctionKindDestination = 31;
constexpr int32_t kJunctionKindApproach = 36;
constexpr int32_t kJunctionKindFarAway = 37;
// Whether a following advice of this kind gets its own description picture joined to the first.
bool IsSecondPictureKind(int32_t kind);
