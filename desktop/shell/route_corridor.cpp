// The route corridor of the map view (route_corridor.h).
#include "desktop/shell/route_corridor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "desktop/controls/text_controls.h"
#include "desktop/progress/ext_progress_dialog.h"
#include "desktop/resources/map_view_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/form_view.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pictures.h"
#include "platform/gdi/regions.h"
#include "platform/kernel/debug.h"
#include "platform/mfc/afx_app.h"

namespace dr = desktop_resources;

namespace {

// Metric distances become degrees on a sphere of kSphereMetres radius.
constexpr double kPi = 3.14159265358979323846;
constexpr double kSphereMetres = 6367444.0;
constexpr double kLatitudePerMetre = 8.998239e-6;

// The texts in the order m_texts holds them.
enum Text : size_t {
  kMessageTitle,
  kMessageHeading,
  kTwoPointFailure,
  kPlainFailure,
  kPointFailure,
  kOtherPointFailure,
  kProgressTitle,
  kProgressInfo,
  kStepInfo,
  kCancel,
  kProgressFormat,
  kCancelQuestion,
  kYes,
  kNo,
  kTextCount
};
// Entry i is the string id of enumerator i in Text. The assertion below compares only the counts,
// so two swapped entries would still build and show the wrong texts.
constexpr WORD kTextIds[] = {dr::kIdsProblemTitle,         dr::kIdsRouteFailedCaption, dr::kIdsRouteFailedLeg,
                             dr::kIdsRouteFailed,          dr::kIdsRouteFailedPoint,   dr::kIdsRouteFailedPointOther,
                             dr::kIdsRouteProgressTitle,   dr::kIdsRouteProgressInfo,  dr::kIdsRouteStepInfo,
                             dr::kIdsCancel,               dr::kIdsRouteProgressFormat, dr::kIdsRouteCancelQuestion,
                             dr::kIdsYes,                  dr::kIdsNo};
static_assert(std::size(kTextIds) == kTextCount, "one string id per corridor text");

// The position `metres` east and north of (lon, lat): the corridor's own offset on the sphere of the estimate.
GeoPoint OffsetNorthEast(GeoPoint point, double metres) {
  // A degree of longitude shrinks with the cosine of the latitude. At latitude 60 the cosine is
  // 0.5, so 5000 m gives about 0.045 degrees of latitude but 0.09 of longitude.
  const double lat_radians = point.y * kPi / 180.0;
  const double lon = point.x + (metres / (kSphereMetres * std::cos(lat_radians))) * 180.0 / kPi;
  const double lat = point.y + metres * kLatitudePerMetre;
  return GeoPoint{static_cast<float>(lon), static_cast<float>(lat)};
}

// 2.5 becomes 3 and -2.5 becomes -3, so offsets to the left and to the right are rounded alike.
long RoundHalfAwayFromZero(double value) { return std::lround(value); }

// The parameter range [t0, t1] of E + t (P - E), t in [0, 1], that lies inside `box`; false when none does.
bool ClipSegment(POINT e, POINT p, const RECT& box, double& t0, double& t1) {
  // Each box edge gives one inequality t * r <= q, and the four of them narrow [0, 1]. For E (0,
  // 0), P (100, 0) and a box with x from 20 to 50 and y from -10 to 10, the left edge raises t0 to
  // 0.2 and the right edge lowers t1 to 0.5.
  t0 = 0.0;
  t1 = 1.0;
  const double dx = static_cast<double>(p.x) - e.x;
  const double dy = static_cast<double>(p.y) - e.y;
  const double q[4] = {static_cast<double>(e.x) - box.left, static_cast<double>(box.right) - e.x,
                       static_cast<double>(e.y) - box.top, static_cast<double>(box.bottom) - e.y};
  const double r[4] = {-dx, dx, -dy, dy};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge: it lies wholly on one side, and dividing by r would
    // be meaningless.
    if (r[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / r[i];
    // A negative r means the segment enters through this edge as t grows, so it bounds t from
    // below; a positive r means it leaves.
    if (r[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
  }
  // When the segment leaves by one edge before it has entered by another, the range is reversed
  // and the box is missed. Touching the box in one point still counts.
  return t0 <= t1;
}

// Collects the corridor's ellipses into one region, each clamped to twice the view and added only when visible.
// The ellipses are united pairwise, neighbours first: uniting each into one growing region would copy that region
// once per ellipse, and a route across the view has hundreds of them.
class EllipseRegion {
 public:
  EllipseRegion(HDC dc, const RECT& view)
      : m_dc(dc), m_width2(2 * (view.right - view.left)), m_height2(2 * (view.bottom - view.top)) {}
  ~EllipseRegion() {
    // Before Region() these are all the collected ellipses, afterwards the one united region.
    for (HRGN region : m_parts) DeleteObject(region);
  }
  // A copy would hold the same region handles and delete them a second time.
  EllipseRegion(const EllipseRegion&) = delete;
  EllipseRegion& operator=(const EllipseRegion&) = delete;

  void Add(RECT rect) {
    // Only an oversized rectangle is clamped. With a view 800 wide the limit is 1600, so x from
    // -5000 to 3000 becomes -1600 to 1600, while a smaller rectangle keeps its exact shape
    // wherever it lies.
    if (rect.right - rect.left > m_width2) {
      for (LONG* x : {&rect.left, &rect.right}) *x = std::clamp<LONG>(*x, -m_width2, m_width2);
    }
    if (rect.bottom - rect.top > m_height2) {
      for (LONG* y : {&rect.top, &rect.bottom}) *y = std::clamp<LONG>(*y, -m_height2, m_height2);
    }
    // RectVisible tests against the clipping region of the dc, so an ellipse outside it costs no
    // region handle and is not counted.
    if (!RectVisible(m_dc, &rect)) return;
    m_parts.push_back(CreateEllipticRgn(rect.left, rect.top, rect.right, rect.bottom));
    ++m_count;
  }
  void AddCircle(POINT centre, int radius) {
    Add(RECT{centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius});
  }
  // The union of everything added (owned by this object); an empty region when nothing was.
  HRGN Region() {
    // The caller gets a valid handle even when nothing was visible. m_count is left at 0, as this
    // placeholder is not an ellipse.
    if (m_parts.empty()) m_parts.push_back(CreateRectRgn(0, 0, 0, 0));
    // Each round halves the list: five regions become three, then two, then one.
    while (m_parts.size() > 1) {
      size_t kept = 0;
      // `kept` never runs ahead of `i`, so the list is compacted in place without overwriting an
      // entry still to be read. With an odd count the last region moves on to the next round
      // unchanged.
      for (size_t i = 0; i < m_parts.size(); i += 2) {
        if (i + 1 < m_parts.size()) {
          CombineRgn(m_parts[i], m_parts[i], m_parts[i + 1], RGN_OR);
          DeleteObject(m_parts[i + 1]);
        }
        m_parts[kept++] = m_parts[i];
      }
      // Cuts off the entries whose handles were deleted or moved forward, so the destructor
      // deletes each region once.
      m_parts.resize(kept);
    }
    // The handle stays in m_parts and dies with this object; a caller that needs the region longer
    // has to copy it.
    return m_parts.front();
  }
  int Count() const { return m_count; }

 private:
  HDC m_dc;
  LONG m_width2;
  LONG m_height2;
  std::vector<HRGN> m_parts;
  int m_count = 0;
};

}  // namespace

// The painted region must exist from the start, because CombineRgn in DrawCorridor writes into an
// existing region. The texts have their full count here but stay empty until LoadTexts runs.
RouteCorridor::RouteCorridor()
    : m_options(DefaultOptions()), m_painted_region(CreateRectRgn(0, 0, 0, 0)), m_texts(kTextCount) {
  // The pattern comes from whichever module holds the bitmap. If loading fails, m_pattern is null
  // and DrawCorridor falls back to a solid brush.
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEA(dr::kIdbCorridorPattern), RT_BITMAP);
  m_pattern = static_cast<HBITMAP>(
      LoadImageA(module, MAKEINTRESOURCEA(dr::kIdbCorridorPattern), IMAGE_BITMAP, 0, 0, 0));
}

// Only the GDI objects are released by hand. The route points are not deleted, since m_points
// merely refers to them.
RouteCorridor::~RouteCorridor() {
  if (m_pattern != nullptr) DeleteObject(m_pattern);
  DeleteObject(m_painted_region);
}

RouteOptions RouteCorridor::DefaultOptions() {
  RouteOptions options;
  // Fields that are not set here keep the value RouteOptions gives them.
  options.class_speed[6] = 35;
  options.class_speed[7] = 25;
  options.class_speed[12] = 30;
  options.route_type = 2;
  options.factor5 = 0.25f;
  // SetRouteFactor overwrites this same field, so a new corridor starts with the fast setting.
  options.distance_weight = kFastFactor;
  options.vehicle_type = 1;
  options.use_marks = 1;
  return options;
}

void RouteCorridor::SetLanguage(HINSTANCE language) {
  m_language = language;
  LoadTexts();
}

void RouteCorridor::LoadTexts() {
  // LoadString searches the module set as the resource handle, which is state shared with the rest
  // of the program. It is switched to the language library for the loop only and put back
  // afterwards.
  HINSTANCE previous = AfxGetResourceHandle();
  if (m_language != nullptr) AfxSetResourceHandle(m_language);
  for (size_t i = 0; i < kTextCount; ++i) {
    // A new string for each id, so a text that cannot be loaded does not repeat the one before it.
    CString text;
    text.LoadString(kTextIds[i]);
    m_texts[i] = static_cast<const char*>(text);
  }
  if (m_language != nullptr && previous != nullptr) AfxSetResourceHandle(previous);
}

// These lists run in parallel, index n being the same leg in each, so they are emptied together.
// The points are left alone, which lets Calculate drop a failed route and still keep its points.
void RouteCorridor::ReleaseLegs() {
  m_results.clear();
  m_legs.clear();
  m_leg_metres.clear();
  m_leg_seconds.clear();
}

bool RouteCorridor::Clear() {
  if (InUse()) {
    // Somebody further up the call stack is walking the lists. The request is only noted, and the
    // EndUse that brings the depth to 0 carries it out.
    m_clear_pending = true;
    return false;
  }
  m_points.clear();
  ReleaseLegs();
  m_clear_pending = false;
  return true;
}

void RouteCorridor::EndUse() {
  // The depth has to drop before Clear is called, because Clear checks InUse and would otherwise
  // postpone itself again. With two nested uses and a Clear inside the inner one, the lists go at
  // the second EndUse.
  if (m_use_depth > 0) --m_use_depth;
  if (m_use_depth == 0 && m_clear_pending) Clear();
}

// Writes the factor index of road classes 0 and 8. Like the other switches it changes only
// m_options, which reach the routing module at the next Calculate; a route already calculated
// stays as it is.
void RouteCorridor::SetAvoidMotorways(bool avoid) {
  m_options.class_factor_index[0] = avoid ? kAvoided : 0;
  m_options.class_factor_index[8] = avoid ? kAvoided : 0;
}

void RouteCorridor::SetAvoidFerries(bool avoid) { m_options.factor_index10 = avoid ? kAvoided : 0; }

void RouteCorridor::SetAvoidTolls(bool avoid) { m_options.factor_index20 = avoid ? kAvoided : 0; }

void RouteCorridor::SetRouteFactor(float factor) {
  // A value outside the range, or one that is not a number, fails the comparison and leaves the
  // previous weight in place.
  if (factor >= 0.0f && factor <= 1.0f) m_options.distance_weight = factor;
}

int32_t RouteCorridor::TotalLength() const {
  // -1 tells "no route" apart from a route whose legs add up to 0. Legs of 1200 m and 800 m give
  // 2000.
  if (m_legs.empty()) return -1;
  double sum = 0.0;
  for (int32_t metres : m_leg_metres) sum += metres;
  return static_cast<int32_t>(sum);
}

int32_t RouteCorridor::TotalDuration() const {
  if (m_legs.empty()) return -1;
  double sum = 0.0;
  for (int32_t seconds : m_leg_seconds) sum += seconds;
  return static_cast<int32_t>(sum);
}

// Copies the stretches out of the cursor, so drawing and describing the route never walk the
// cursor again. A null route or a failed rewind gives an empty shape, which Calculate still stores
// so that the leg numbering stays intact.
RouteCorridor::LegShape RouteCorridor::ShapeOf(const RouteCursorPtr& route) {
  LegShape leg;
  if (!route) return leg;
  RouteCursorPtr walk = route->Rewind();
  if (!walk) return leg;
  for (; walk->IsValid(); walk->Next()) {
    const RouteItem& item = walk->Current();
    leg.push_back(LegItem{item.start, item.shape});
  }
  return leg;
}

bool RouteCorridor::Calculate(const std::vector<RoutePoint*>& points, int32_t width_km) {
  if (InUse()) {
    OutputDebugStringA("route corridor: calculation refused while the route is in use\n");
    return false;
  }
  // From here on the old legs are gone whatever the outcome. With fewer than two points the new
  // width is kept too, while m_points still holds the earlier list.
  m_width_km = width_km;
  ReleaseLegs();
  if (points.size() < 2) return false;
  if (!m_module) {
    m_points = points;
    // No leg was tried, so the failure is reported as one of leg 1.
    ReportError(RouteKindNumber(RouteResultKind::kNoNetwork), 1);
    return false;
  }
  m_module->SetOptions(m_options);
  // The progress window pumps messages: whatever they ask of the corridor waits until the legs are in.
  BeginUse();
  bool found = true;
  int failed_kind = 0;
  int failed_leg = 0;
  {
    ExtProgressDialogProxy progress;
    // Without a progress object the calculation runs all the same, just without these texts.
    if (progress.operator->() != nullptr) {
      CString texts[kTextCount];
      for (size_t i = 0; i < kTextCount; ++i) texts[i] = m_texts[i].c_str();
      progress->SetstrTitle(texts[kProgressTitle]);
      progress->SetstrCancelTitle(texts[kCancel]);
      progress->SetstrConfirmCancel(texts[kCancelQuestion]);
      progress->SetstrYes(texts[kYes]);
      progress->SetstrNo(texts[kNo]);
      progress->SetstrCancel(texts[kCancel]);
      progress->SetstrProgessInfo(texts[kProgressInfo]);
      progress->SetstrStepInfo(texts[kStepInfo]);
      progress->SetstrProgressFmt(texts[kProgressFormat]);
    }
    IExtendedProgressConsumer* consumer = progress.getExtConsumerInterface();
    // One step per leg: four points make three steps. The consumer may be null, hence the checks
    // before its uses here and in the loop.
    if (consumer != nullptr) consumer->SetStepCount(static_cast<int>(points.size()) - 1);
    // A caller may pass the list it got from Points(), and then there is nothing to copy. The loop
    // below walks m_points, which a Clear arriving through the message pump cannot empty while the
    // corridor is in use.
    if (&points != &m_points) m_points = points;
    for (size_t n = 1; n < m_points.size(); ++n) {
      RoutePoint& a = *m_points[n - 1];
      RoutePoint& b = *m_points[n];
      if (consumer != nullptr) {
        consumer->NextStep("");
        consumer->SetMicroStepInfo(a.town + " -> " + b.town);
      }
      const PositionQueryPtr start = m_module->CreatePositionQueryForPoint(GeoPoint{a.longitude, a.latitude}, -1);
      const PositionQueryPtr destination =
          m_module->CreatePositionQueryForPoint(GeoPoint{b.longitude, b.latitude}, -1);
      // The box starts as the first point alone and then grows by the end point of each leg. When
      // a leg fails it covers the points up to that leg's end.
      if (n == 1) m_route_box = DegreeRect{a.longitude, a.latitude, a.longitude, a.latitude};
      m_route_box.x1 = std::min(m_route_box.x1, b.longitude);
      m_route_box.y1 = std::min(m_route_box.y1, b.latitude);
      m_route_box.x2 = std::max(m_route_box.x2, b.longitude);
      m_route_box.y2 = std::max(m_route_box.y2, b.latitude);
      RouteResult result = m_module->CalculateRouteEx(start, destination, consumer);
      const int32_t kind = RouteKindNumber(result.kind);
      char line[128];
      std::snprintf(line, sizeof line, "route leg %zu: kind %d, %d m, %d s\n", n, kind, result.length,
                    result.duration);
      OutputDebugStringA(line);
      // One failed leg discards the legs found before it, so a partial route is never drawn or
      // described.
      if (result.kind != RouteResultKind::kFound) {
        ReleaseLegs();
        found = false;
        failed_kind = kind;
        failed_leg = static_cast<int>(n);
        break;
      }
      // The shape has to be taken before `result` is moved into m_results at the end of the pass.
      m_legs.push_back(ShapeOf(result.route));
      m_leg_metres.push_back(result.length);
      m_leg_seconds.push_back(result.duration);
      // A leg's figures are stored in the point it ends at, which is where AdoptRoute reads them
      // back.
      b.leg_length = result.length;
      b.leg_time = result.duration;
      m_results.push_back(std::move(result));
    }
  }
  // The progress window is closed before the message, so the message is never hidden behind it.
  if (!found) ReportError(failed_kind, failed_leg);
  // The corridor stays in use while the message is shown, since that dialog handles messages as
  // well. A Clear asked for in the meantime happens here.
  EndUse();
  // m_legs is looked at after EndUse on purpose: a postponed Clear may just have emptied it, and
  // then there is no route to announce although every leg was found.
  return found && !m_legs.empty();
}

void RouteCorridor::AdoptRoute(const std::vector<RoutePoint*>& points, std::vector<LegShape> legs, int32_t width_km) {
  ReleaseLegs();
  m_points = points;
  m_legs = std::move(legs);
  m_width_km = width_km;
  for (size_t i = 0; i < m_legs.size(); ++i) {
    // Leg i ends at point i + 1. A leg without such a point gets 0 for length and time, so the
    // lists keep equal lengths.
    const RoutePoint* end = i + 1 < m_points.size() ? m_points[i + 1] : nullptr;
    m_leg_metres.push_back(end != nullptr ? end->leg_length : 0);
    m_leg_seconds.push_back(end != nullptr ? end->leg_time : 0);
  }
  // The box needs a real point to start from, or the minimum and maximum below would mix in the
  // box of the previous route. Without points the old box is kept.
  if (!m_points.empty()) {
    m_route_box = DegreeRect{m_points[0]->longitude, m_points[0]->latitude, m_points[0]->longitude,
                             m_points[0]->latitude};
  }
  for (const RoutePoint* point : m_points) {
    m_route_box.x1 = std::min(m_route_box.x1, point->longitude);
    m_route_box.y1 = std::min(m_route_box.y1, point->latitude);
    m_route_box.x2 = std::max(m_route_box.x2, point->longitude);
    m_route_box.y2 = std::max(m_route_box.y2, point->latitude);
  }
}

// n counts from 1, as Calculate passes it: leg n runs from point n to point n + 1. A kind that
// concerns the destination therefore names n + 1; kind 3 on leg 2 speaks of point 3.
RouteCorridor::Failure RouteCorridor::FailureFor(int32_t kind, int n) {
  switch (kind) {
    case 0:
      // Text id 0 makes ReportError return without a message.
      return Failure{};
    case 5:
      return Failure{dr::kIdsRouteFailedLeg, n, n + 1};
    case 7:
      return Failure{dr::kIdsRouteFailed, 0, 0};
    case 2: case 9: case 11: case 16: case 17: case 18: case 22:
      return Failure{dr::kIdsRouteFailedPoint, n, 0};
    case 3: case 10: case 12: case 19: case 20: case 21: case 23:
      return Failure{dr::kIdsRouteFailedPoint, n + 1, 0};
    case 13:
      return Failure{dr::kIdsRouteFailedPointOther, n, 0};
    case 14:
      return Failure{dr::kIdsRouteFailedPointOther, n + 1, 0};
    default:  // 1, 4, 6, 8, 15, negative kinds and every kind above 23
      return Failure{dr::kIdsRouteFailedPoint, n, 0};
  }
}

void RouteCorridor::ReportError(int32_t kind, int n) {
  const Failure failure = FailureFor(kind, n);
  if (failure.text_id == 0) return;
  // The one-point text is the default; the other ids replace it below. FailureFor and this choice
  // must know the same ids, or a format would be filled with the wrong number of arguments.
  const std::string* format = &m_texts[kPointFailure];
  if (failure.text_id == dr::kIdsRouteFailedLeg) format = &m_texts[kTwoPointFailure];
  if (failure.text_id == dr::kIdsRouteFailed) format = &m_texts[kPlainFailure];
  if (failure.text_id == dr::kIdsRouteFailedPointOther) format = &m_texts[kOtherPointFailure];
  // The formats come from the language library: only the arguments the text is meant to take are formatted.
  CString line;
  if (failure.text_id == dr::kIdsRouteFailedLeg) {
    line.Format(format->c_str(), failure.first, failure.second);
  } else if (failure.text_id == dr::kIdsRouteFailed) {
    line = format->c_str();
  } else {
    line.Format(format->c_str(), failure.first);
  }
  // The dialog is given a pointer to this object, so it is declared first and outlives the dialog.
  MessageText text(1);
  text.SetCaption(m_texts[kMessageHeading].c_str());
  text.SetLine(line, 0);
  text.SetOrigin(10, 10);
  text.SetSize(400, 45);
  MessageDialog dialog(nullptr, dr::kIddMessage);
  dialog.SetText(&text);
  dialog.SetTitle(m_texts[kMessageTitle].c_str());
  dialog.SetMode(MessageDialog::kOkOnly);
  dialog.DoModal();
}

std::vector<POINT> RouteCorridor::BuildScreenPolyline(HDC dc, const CoordinateConverter& converter) const {
  std::vector<POINT> screen;
  screen.reserve(200);
  int32_t margin = m_culling_floor;
  // The largest point radius wins over the floor. With a radius of 25 the margin is 25, and a clip
  // box from 8 to 9 degrees east keeps stretches starting between -17 and 34.
  for (const RoutePoint* point : m_points) margin = std::max(margin, point->radius_km);
  RECT clip{};
  GetClipBox(dc, &clip);
  // Two opposite corners are enough, but which one has the smaller latitude depends on the
  // projection, so the limits are sorted with min and max.
  const GeoPoint a = converter.ScreenToMap(POINT{clip.left, clip.top});
  const GeoPoint b = converter.ScreenToMap(POINT{clip.right, clip.bottom});
  // The margin is in kilometres but widens the degree values as they are: generous, and cheap to test.
  const float x1 = std::min(a.x, b.x) - static_cast<float>(margin);
  const float x2 = std::max(a.x, b.x) + static_cast<float>(margin);
  const float y1 = std::min(a.y, b.y) - static_cast<float>(margin);
  const float y2 = std::max(a.y, b.y) + static_cast<float>(margin);
  for (const LegShape& leg : m_legs) {
    for (const LegItem& item : leg) {
      if (item.shape.empty()) continue;
      // The reference position decides for the whole stretch: it is kept or dropped with all its
      // shape points.
      if (!(item.start.x >= x1 && item.start.x < x2 && item.start.y >= y1 && item.start.y < y2)) continue;
      for (const GeoPoint& point : item.shape) screen.push_back(converter.MapToScreen(point));
    }
  }
  return screen;
}

void RouteCorridor::Draw(HDC dc, const CoordinateConverter& converter, const RECT& view) {
  // Reset before the early returns, so a call that paints no corridor reports 0 ellipses.
  m_last_ellipses = 0;
  if (m_legs.empty()) return;
  const std::vector<POINT> points = BuildScreenPolyline(dc, converter);
  if (points.empty()) return;
  // A COLORREF holds blue in its high byte, so 0xFF0000 is pure blue.
  HPEN pen = CreatePen(PS_SOLID, 18, 0xFF0000);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  Polyline(dc, points.data(), static_cast<int>(points.size()));
  // The pen must be out of the dc before it is deleted. The line comes first, because the corridor
  // is then masked over it.
  SelectObject(dc, old_pen);
  DeleteObject(pen);
  DrawCorridor(dc, converter, points, view);
}

void RouteCorridor::DrawCorridor(HDC dc, const CoordinateConverter& converter, const std::vector<POINT>& points,
                                 const RECT& view) {
  // Half the width in metres: 1000 / 2 = 500 per kilometre, so 10 km gives 5000 m on each side.
  const int32_t half_width_m = static_cast<int32_t>(static_cast<int64_t>(m_width_km) * 500);
  const GeoPoint first = converter.ScreenToMap(points[0]);
  // The first point is taken to the map and back, so both ends of the measured distance go through
  // the same conversion and rounding. The radius found here serves the whole line.
  const POINT first_screen = converter.MapToScreen(first);
  const POINT east_screen = converter.MapToScreen(OffsetNorthEast(first, half_width_m));
  int d = std::abs(static_cast<int>(east_screen.x) - static_cast<int>(first_screen.x));
  // Keeps the band visible when zoomed far out, and keeps d above 0 for the division further down.
  d = std::max(d, kMinimumPixelRadius);
  const int64_t d2 = static_cast<int64_t>(d) * d;

  EllipseRegion region(dc, view);
  region.AddCircle(points[0], d);
  RECT clip{};
  GetClipBox(dc, &clip);
  // Circles whose centres lie beyond the clip box widened by the radius cannot be visible: only the index range
  // of centres inside it is computed, so that a far zoom never walks millions of invisible circles.
  const RECT reach{clip.left - d, clip.top - d, clip.right + d, clip.bottom + d};
  POINT e = points[0];
  for (size_t i = 1; i < points.size(); ++i) {
    const POINT p = points[i];
    const int64_t dx = static_cast<int64_t>(p.x) - e.x;
    const int64_t dy = static_cast<int64_t>(p.y) - e.y;
    const int64_t distance2 = dx * dx + dy * dy;
    // Points within a tenth of the radius of the last centre add nothing visible. `e` stays where
    // it is, so many tiny steps add up until one is far enough: with d = 50 that is more than 5
    // pixels.
    if (100 * distance2 <= d2) continue;
    // Beyond a fifth of the radius the gap is filled with circles in between; below that the
    // circle at `p` is enough.
    if (25 * distance2 > d2) {
      // Makes each step shorter than d / 7, so the edge of the band looks smooth. With d = 50 and
      // a distance of 100, k is 15 and a step about 6.7 pixels.
      const int64_t k = static_cast<int64_t>(std::sqrt(static_cast<double>(distance2)) * 7.0 / d + 1.0);
      double t0 = 0.0;
      double t1 = 0.0;
      if (k > 2 && ClipSegment(e, p, reach, t0, t1)) {
        // Rounding outwards keeps the circles at the rim of the clip box. With k = 15, t0 = 0.25
        // and t1 = 0.5 the indices run from 3 to 8. The upper limit k - 2 leaves two steps before
        // `p`, which its own circle covers.
        const int64_t first_index = std::max<int64_t>(1, static_cast<int64_t>(std::floor(t0 * k)));
        const int64_t last_index = std::min<int64_t>(k - 2, static_cast<int64_t>(std::ceil(t1 * k)));
        for (int64_t j = first_index; j <= last_index; ++j) {
          // Each centre is computed from `e` and not from the one before, so rounding errors do
          // not add up along the segment.
          const POINT c{static_cast<LONG>(e.x + RoundHalfAwayFromZero(static_cast<double>(j) * dx / k)),
                        static_cast<LONG>(e.y + RoundHalfAwayFromZero(static_cast<double>(j) * dy / k))};
          region.AddCircle(c, d);
        }
      }
    }
    region.AddCircle(p, d);
    e = p;
  }

  for (const RoutePoint* point : m_points) {
    const double radius_m = 1000.0 * point->radius_km;
    const GeoPoint centre{point->longitude, point->latitude};
    // The two positions are opposite corners, north-east and south-west, of the box round the
    // point's circle.
    POINT one = converter.MapToScreen(OffsetNorthEast(centre, radius_m));
    POINT two = converter.MapToScreen(OffsetNorthEast(centre, -radius_m));
    // A box narrower than 16 pixels is widened about its middle: 104 and 100 become 110 and 94.
    // The height is treated the same way on its own.
    if (std::abs(one.x - two.x) < 2 * kMinimumPixelRadius) {
      const LONG middle = (one.x + two.x) / 2;
      one.x = middle + kMinimumPixelRadius;
      two.x = middle - kMinimumPixelRadius;
    }
    if (std::abs(one.y - two.y) < 2 * kMinimumPixelRadius) {
      const LONG middle = (one.y + two.y) / 2;
      one.y = middle + kMinimumPixelRadius;
      two.y = middle - kMinimumPixelRadius;
    }
    // The north-east corner normally has the smaller y on screen, so the sides are sorted before
    // they form a rectangle.
    region.Add(RECT{std::min(one.x, two.x), std::min(one.y, two.y), std::max(one.x, two.x), std::max(one.y, two.y)});
  }

  HBRUSH brush = m_pattern != nullptr ? CreatePatternBrush(m_pattern) : CreateSolidBrush(0xFFA080);
  // GDI draws a monochrome pattern with these two colours, 0 bits in the text colour and 1 bits in
  // the background colour.
  const COLORREF old_text = SetTextColor(dc, RGB(255, 255, 255));
  const COLORREF old_background = SetBkColor(dc, RGB(0, 0, 0));
  // R2_MASKPEN keeps the bits set in both brush and map: white leaves the map as it is, black
  // turns it black.
  const int old_rop = SetROP2(dc, R2_MASKPEN);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HRGN painted = region.Region();
  PaintRgn(dc, painted);
  // `painted` is deleted together with `region` when this method ends, so PaintedRegion needs a
  // copy of its own.
  CombineRgn(m_painted_region, painted, nullptr, RGN_COPY);
  m_last_ellipses = region.Count();
  SelectObject(dc, old_brush);
  SetROP2(dc, old_rop);
  SetBkColor(dc, old_background);
  SetTextColor(dc, old_text);
  DeleteObject(brush);
}

const CorridorDescription& RouteCorridor::BuildCorridorDescription() {
  // The member is refilled on each call, so a reference from an earlier call shows the new
  // contents.
  m_description.shape.clear();
  m_description.points.clear();
  for (const LegShape& leg : m_legs) {
    for (const LegItem& item : leg) {
      // All legs run into one line without their boundaries, and nothing is culled, unlike the
      // polyline built for the screen.
      m_description.shape.insert(m_description.shape.end(), item.shape.begin(), item.shape.end());
    }
  }
  m_description.points.reserve(m_points.size());
  for (const RoutePoint* point : m_points) {
    m_description.points.push_back(
        CorridorPoint{point->longitude, point->latitude, static_cast<float>(point->radius_km)});
  }
  m_description.half_width_km = static_cast<float>(m_width_km) * 0.5f;
  return m_description;
}
