// The junction picture's life, choice and description pictures (see junction_image_view.h).
#include "handheld/mapviews/junction_image_view.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "handheld/mapviews/highway_link.h"
#include "handheld/mapviews/junction_description.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/paths.h"
#include "platform/wince/shell.h"

namespace {

// Chooses the picture for a junction and prepares its line segments. Draw is the way in: it blits
// a bitmap for the two destination kinds, and otherwise lets Compose take either a description
// file or geometry built from the route, clears the background and paints. A description picture
// already loaded for the same link and icons is only projected again, so its arms and its area
// must be kept between paints. Both sources leave their screen lines to FinishComposition, which
// prepares them for painting.
constexpr char16_t kPictureFolder[] = u"\\ConfigFiles\\HiWayImages\\";

RouteItem ZeroItem() {
  RouteItem item;
  // Compose compares this id with the junction's link to tell whether the junction has changed.
  item.link_id = 0;
  return item;
}

JunctionSegment UnsetSegment() {
  JunctionSegment segment;
  segment.from = GeoPoint{-1.0f, -1.0f};
  segment.to = GeoPoint{-1.0f, -1.0f};
  return segment;
}

std::u16string Decimal(int32_t n) {
  const std::string text = std::to_string(n);
  // Copying char by char into char16_t is enough here, because to_string yields only ASCII digits
  // and a minus sign.
  return std::u16string(text.begin(), text.end());
}

}  // namespace

COLORREF JunctionColour::Ref() const {
  // A COLORREF holds red in the lowest byte: 255, 128, 0 becomes 0x0080FF. The masks keep a
  // component above 255 from spilling into its neighbour.
  return static_cast<COLORREF>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

JunctionColour JunctionColour::FromRef(COLORREF colour) {
  return JunctionColour{static_cast<int32_t>(colour & 0xFF), static_cast<int32_t>((colour >> 8) & 0xFF),
                        static_cast<int32_t>((colour >> 16) & 0xFF)};
}

// Compose asks this twice: to decide whether the following advice may add a second picture, and to
// let these kinds use a description file away from a motorway.
bool IsSecondPictureKind(int32_t kind) {
  return kind == 29 || kind == 30 || kind == 16 || kind == 34 || kind == 35 || kind == 17;
}

JunctionImageView::JunctionImageView(std::u16string base_folder, const RouteResult& route, EngineInterfacePtr engine)
    : m_base_folder(std::move(base_folder)),
      m_route_result(route),
      m_engine(std::move(engine)),
      m_current_item(ZeroItem()),
      m_entry_item(ZeroItem()),
      m_approach_item(ZeroItem()),
      m_last_main(UnsetSegment()),
      m_exit_arm(UnsetSegment()),
      m_entry_arm(UnsetSegment()) {
  // The destination's street is painted in the target colour: every element of the street the destination lies
  // on, and the destination's own element.
  const PositionQueryPtr& destination = m_route_result.destination;
  // Leaving here or at the next test keeps m_target_links empty, so no link counts as a target.
  if (!destination) return;
  const int32_t id = destination->SingleElementId();
  if (id == -1) return;
  if (m_engine) {
    MapObjectHandlePtr object = m_engine->GetObjectByKey(id);
    std::vector<EngineString> names;
    if (object && object->Names(names) && !names.empty()) {
      // Only the first of the object's names is used to look up the street.
      GeoMoleculePtr street = m_engine->GetGeoMoleculeByKey(id, NarrowFromWide(names.front()), 0);
      if (street) {
        for (const uint32_t element : street->MemberIds()) m_target_links.push_back(static_cast<int32_t>(element));
      }
    }
  }
  // Added even when the street lookup failed. If the street already listed this element, the
  // duplicate changes nothing, as IsTargetLink only asks whether an id is present.
  m_target_links.push_back(id);
}

JunctionImageView::~JunctionImageView() = default;

void JunctionImageView::ReservedOperation(const RouteCursorPtr&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                          std::u16string) {}

void JunctionImageView::SetAttributes(COLORREF target, COLORREF background, COLORREF route, COLORREF side,
                                      COLORREF entry, COLORREF line, double enlargement, int32_t route_width,
                                      int32_t radius, int32_t side_width, int32_t entry_width, std::u16string text) {
  m_target_colour = JunctionColour::FromRef(target);
  m_background_colour = JunctionColour::FromRef(background);
  m_route_colour = JunctionColour::FromRef(route);
  m_side_colour = JunctionColour::FromRef(side);
  m_entry_colour = JunctionColour::FromRef(entry);
  m_line_colour = JunctionColour::FromRef(line);
  m_enlargement = enlargement;
  m_route_width = route_width;
  // Holds only until Compose has a distance between two junctions, from which it then derives the
  // radius anew.
  m_radius = radius;
  m_side_width = side_width;
  m_entry_width = entry_width;
  m_attribute_text = std::move(text);
}

// A new bar replaces and frees the old one. If the allocation fails, m_bar is null and PaintBar
// does nothing.
void JunctionImageView::CreateBar(int32_t orientation) { m_bar.reset(new (std::nothrow) FractionBar(orientation)); }

void JunctionImageView::PaintBar(HDC dc, RECT rect, double fraction) {
  if (!m_bar) return;
  m_bar->SetRect(rect.left, rect.top, rect.right, rect.bottom);
  m_bar->SetFraction(fraction);
  m_bar->Paint(dc);
}

std::u16string JunctionImageView::DescriptionPath(int32_t n) const {
  // For n = 29 the path ends in \ConfigFiles\HiWayImages\Bitmap29.txt.
  return m_base_folder + kPictureFolder + u"Bitmap" + Decimal(n) + u".txt";
}

std::u16string JunctionImageView::DestinationPath(bool approach) const {
  return m_base_folder + kPictureFolder + (approach ? u"DestAppr.bmp" : u"DestFlag.bmp");
}

void JunctionImageView::DrawDestination(HDC dc, RECT rect, bool approach) const {
  const std::u16string path = DestinationPath(approach);
  HBITMAP bitmap = SHLoadDIBitmap(path.c_str());
  if (bitmap == nullptr) return;
  BITMAP info{};
  if (GetObjectW(bitmap, sizeof info, &info) != 0) {
    HDC memory = CreateCompatibleDC(dc);
    if (memory != nullptr) {
      HGDIOBJ previous = SelectObject(memory, bitmap);
      // The bitmap is centred at its own size, not scaled: a rectangle from 0 to 200 and a bitmap
      // 51 wide give x = 100 - 25 = 75. A bitmap larger than the rectangle sticks out on both
      // sides.
      const int32_t x = static_cast<int32_t>((static_cast<int64_t>(rect.left) + rect.right) / 2) - info.bmWidth / 2;
      const int32_t y = static_cast<int32_t>((static_cast<int64_t>(rect.top) + rect.bottom) / 2) - info.bmHeight / 2;
      BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
      // The bitmap has to leave the memory DC before it can be deleted below; this function owns
      // both.
      SelectObject(memory, previous);
      DeleteDC(memory);
    }
  }
  DeleteObject(bitmap);
}

void JunctionImageView::Draw(RouteCursorPtr junction_data, guidance::AdvicePtr advice, RECT rect, HDC dc,
                             int32_t& result) {
  // This return, the next one and the one after a destination bitmap do not write `result`, so it
  // keeps the value the caller gave it.
  if (m_route_result.kind != RouteResultKind::kFound) return;
  if (!junction_data || !junction_data->IsValid()) return;
  m_route_cursor = junction_data->Clone();
  // A route width of 8 gives a margin of 10. Segments are composed in a rectangle smaller by that
  // margin on each side, while the background further down is larger by it on each side.
  const int32_t m = static_cast<int32_t>((static_cast<int64_t>(m_route_width) * 5) / 4);
  const RECT inner{rect.left + m, rect.top + m, rect.right - m, rect.bottom - m};
  if (advice && advice->HasContent()) {
    const int32_t kind = advice->Current().icon;
    if (kind == kJunctionKindDestination || kind == kJunctionKindApproach) {
      m_source = JunctionSource::kDestination;
      m_approach = kind == kJunctionKindApproach;
      DrawDestination(dc, rect, kind == kJunctionKindApproach);
      return;
    }
    // Has to run before Compose, which derives the radius from m_distance even when the junction
    // is unchanged.
    if (advice->Current().combined != 0) MeasureDistance(advice);
    result = Compose(advice, inner);
  } else {
    result = 0;
  }
  // The background is filled even when nothing was composed, which wipes the picture of the
  // previous junction; the segments must come after it.
  HBRUSH brush = CreateSolidBrush(m_background_colour.Ref());
  HPEN pen = CreatePen(PS_SOLID, 1, m_background_colour.Ref());
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  Rectangle(dc, rect.left - m, rect.top - m, rect.right + m, rect.bottom + m);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(brush);
  DeleteObject(pen);
  if (result != 0) Paint(dc);
}

// Returns 0 when there is nothing to compose from or the build from the route fails, -1 when a
// description file cannot be read, and 1 once the screen lists are ready.
int32_t JunctionImageView::Compose(const guidance::AdvicePtr& advice, RECT rect) {
  if (!m_route_cursor || !advice || !advice->HasContent()) return 0;
  RouteCursorPtr items = m_route_cursor->Clone();
  if (!items || !items->IsValid()) return 0;
  const RouteItem item = items->Current();
  const bool on_motorway = IsHighwayLink(item) || IsHighwayLink(m_engine.Get(), item.link_id);

  const int32_t kind = advice->Current().icon;
  if (kind > 200) m_kind_above_200 = 1;
  int32_t second = -1;
  if (advice->Current().combined != 0) {
    // The look at the following advice happens on a clone, so that `advice` stays on the current
    // manoeuvre for the calls below.
    guidance::AdvicePtr next = advice->Clone();
    if (next && next->Next() && next->HasContent() && IsSecondPictureKind(next->Current().icon)) {
      second = next->Current().icon;
    }
  }
  if (kind == kJunctionKindUTurn) second = -1;

  const bool changed =
      item.link_id != m_current_item.link_id || kind != m_picture_kind || second != m_second_picture_kind;
  if (changed) {
    // The arms must be emptied here, because reading a description file adds to them and the old
    // junction's lines would otherwise remain.
    m_route_arms.clear();
    m_side_arms.clear();
    m_entry_arms.clear();
    m_current_item = item;
    // -1 in both fields means that no description picture applies. If no branch below changes
    // them, the picture is built from the route.
    m_picture_kind = -1;
    m_second_picture_kind = -1;
    if (kind == kJunctionKindFarAway) {
      m_screen_rect = rect;
      // Kind 0 is a real picture number, so this case reads Bitmap0.txt.
      m_picture_kind = 0;
    } else if (kind == kJunctionKindUTurn) {
      m_picture_kind = kJunctionKindUTurn;
    } else if (on_motorway || IsSecondPictureKind(kind)) {
      m_picture_kind = kind;
      if (second == -1) {
        m_distance = 0;
      } else {
        m_second_picture_kind = second == 0 ? -1 : second;
        if (m_second_picture_kind != -1) {
          MeasureDistance(advice);
          m_radius = SaturateToInt(std::trunc(m_distance + m_distance * m_enlargement));
          m_two_manoeuvres = 1;
        }
      }
    }
    if (m_picture_kind != -1 || m_second_picture_kind != -1) {
      m_source = JunctionSource::kDescription;
      if (!LoadDescriptionPictures(rect)) return -1;
    }
  }
  // Repeated on each composition that gets this far, so a newly measured distance or a new
  // enlargement counts for an unchanged junction too. A distance of 200 with an enlargement of
  // 0.25 gives 250; a distance of 0 leaves the radius alone.
  if (m_distance != 0) m_radius = SaturateToInt(std::trunc(m_distance + m_distance * m_enlargement));

  if (m_picture_kind == -1 && m_second_picture_kind == -1) {
    if (changed) {
      if (!BuildFromRoute(m_radius)) return 0;
      m_source = m_built != 0 ? JunctionSource::kLayout : JunctionSource::kMap;
      RotateToEntry(m_entry_arm.from, m_entry_arm.to);
    }
    FitToRect(rect);
  } else {
    ProjectLayout(rect.left, rect.top, rect.right, rect.bottom);
  }
  FinishComposition(rect);
  return 1;
}

void JunctionImageView::FinishComposition(RECT rect) {
  PrepareSegments(rect);
  // Must follow PrepareSegments, as it takes the last route piece from the list in the state that
  // call leaves it.
  if (m_built == 0 && !m_main.empty()) m_last_main = m_main.back();
}

bool JunctionImageView::ReadDescription(int32_t kind, DescriptionReader& reader) const {
  const std::string host = platform::HostPathW(DescriptionPath(kind));
  if (host.empty() || !ReadDescriptionFile(host, reader)) return false;
  // Reaching the limit is only reported; the lines read so far still make up the picture.
  if (reader.FileLines() >= kMaxDescriptionLines) {
    const std::u16string message =
        u"junction picture: " + DescriptionPath(kind) + u" holds more lines than are read\n";
    OutputDebugStringW(message.c_str());
  }
  return true;
}

bool JunctionImageView::LoadDescriptionPictures(RECT rect) {
  DescriptionReader reader(m_route_arms, m_side_arms);
  float min_x = -1.0f, min_y = -1.0f, max_x = -1.0f, max_y = -1.0f;
  bool bounded = false;
  const auto widen = [&](GeoPoint p) {
    if (!bounded) {
      // The first point replaces the -1 starting values. Otherwise a picture with x from 10 to 50
      // would get -1 as its minimum.
      min_x = max_x = p.x;
      min_y = max_y = p.y;
      bounded = true;
      return;
    }
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  };
  // These mark where the lines of the current file begin in the shared lists, so that the move
  // below leaves the first picture in place.
  size_t route_start = 0;
  size_t side_start = 0;
  const int32_t kinds[2] = {m_picture_kind, m_second_picture_kind};
  bool have_last_route = false;
  JunctionSegment last_route;
  for (int index = 0; index < 2; ++index) {
    if (kinds[index] == -1) continue;
    if (!ReadDescription(kinds[index], reader)) return false;
    // The second picture is moved so that its first route line starts where the first picture's route ends; a
    // picture without a route line is not moved.
    float dx = 0.0f, dy = 0.0f;
    if (have_last_route && m_route_arms.size() > route_start) {
      const JunctionSegment& first = m_route_arms[route_start];
      // With a first route ending at (40,0) and a second starting at (10,20), dx is -30 and dy is
      // 20, and subtracting them puts the start at (40,0). The offset is cut to whole units, so a
      // gap of less than one unit can remain.
      dx = static_cast<float>(SaturateToInt(first.from.x - last_route.to.x));
      dy = static_cast<float>(SaturateToInt(first.from.y - last_route.to.y));
    }
    for (size_t k = route_start; k < m_route_arms.size(); ++k) {
      JunctionSegment& s = m_route_arms[k];
      s.from = GeoPoint{s.from.x - dx, s.from.y - dy};
      s.to = GeoPoint{s.to.x - dx, s.to.y - dy};
      widen(s.from);
      widen(s.to);
    }
    // Side roads move by the same offset as the route, or the second picture would lose its shape.
    for (size_t k = side_start; k < m_side_arms.size(); ++k) {
      JunctionSegment& s = m_side_arms[k];
      s.from = GeoPoint{s.from.x - dx, s.from.y - dy};
      s.to = GeoPoint{s.to.x - dx, s.to.y - dy};
      widen(s.from);
      widen(s.to);
    }
    if (m_route_arms.size() > route_start) {
      last_route = m_route_arms.back();
      have_last_route = true;
    }
    route_start = m_route_arms.size();
    side_start = m_side_arms.size();
  }
  // Possible only after both files, when the smallest coordinates are final. Afterwards the joined
  // picture starts at (0,0), as ProjectLayout expects: x from 10 to 50 becomes 0 to 40.
  for (JunctionSegmentList* list : {&m_route_arms, &m_side_arms}) {
    for (JunctionSegment& s : *list) {
      s.from = GeoPoint{s.from.x - min_x, s.from.y - min_y};
      s.to = GeoPoint{s.to.x - min_x, s.to.y - min_y};
    }
  }
  m_picture_area[0] = 0.0f;
  m_picture_area[1] = 0.0f;
  m_picture_area[2] = max_x - min_x;
  m_picture_area[3] = max_y - min_y;
  m_screen_rect = rect;
  return true;
}

void JunctionImageView::ProjectLayout(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  m_main.clear();
  m_second.clear();
  m_third.clear();
  const int64_t cx = (static_cast<int64_t>(left) + right) / 2;
  const int64_t cy = (static_cast<int64_t>(top) + bottom) / 2;
  float w = m_picture_area[2];
  float h = m_picture_area[3];
  if (w == 0.0f) w = 1.0f;
  if (h == 0.0f) h = 1.0f;
  // The height as a percentage of the width: 40 by 30 gives 75. A picture flatter than one percent
  // gives 0, which would be a divisor below, so the screen lists stay empty.
  const int64_t bh = SaturateToInt((h / w) * 100.0f);
  if (bh == 0) return;
  int64_t fh = static_cast<int64_t>(bottom) - top;
  // The full height is tried first, then the full width. With bh 75, a rectangle 200 by 100 gives
  // 133 by 100; one of 100 by 100 is too narrow for 133 and gives 100 by 75.
  int64_t fw = (fh * 100) / bh;
  if (static_cast<int64_t>(right) - left < fw) {
    fw = static_cast<int64_t>(right) - left;
    fh = (fw * bh) / 100;
  }
  // An empty rectangle leads to 0 for both sizes; 100 and bh keep the proportions and a usable
  // scale.
  if (fw < 1) fw = 100;
  if (fh < 1) fh = bh;
  const double span_x = static_cast<double>(m_picture_area[2]) - m_picture_area[0];
  const double span_y = static_cast<double>(m_picture_area[3]) - m_picture_area[1];
  const float sx = span_x != 0.0 ? static_cast<float>(std::fabs(static_cast<double>(fw)) / span_x) : 1.0f;
  const float sy = span_y != 0.0 ? static_cast<float>(std::fabs(static_cast<double>(fh)) / span_y) : 1.0f;
  // Places the scaled picture around the centre. For a picture 40 wide, fw 133 and cx 100, sx is
  // 3.325 and 100 - 66.5 is cut to 33, so x runs from 33 to 166.
  const float ox = static_cast<float>(SaturateToInt(cx - (m_picture_area[2] / 2.0) * sx));
  const float oy = static_cast<float>(SaturateToInt(cy - (m_picture_area[3] / 2.0) * sy));
  const auto map = [&](GeoPoint p) { return GeoPoint{p.x * sx + ox, p.y * sy + oy}; };
  for (const JunctionSegment& s : m_route_arms) m_main.push_back(JunctionSegment{s.id, map(s.from), map(s.to)});
  for (const JunctionSegment& s : m_side_arms) m_second.push_back(JunctionSegment{s.id, map(s.from), map(s.to)});
}

void JunctionImageView::MeasureDistance(const guidance::AdvicePtr& advice) {
  if (!advice || !advice->HasContent()) return;
  guidance::AdvicePtr second = advice->Clone();
  // Without a second advice m_distance keeps its earlier value.
  if (!second || !second->HasContent() || !second->Next() || !second->HasContent()) return;
  const GeoPoint p1 = advice->Current().junction_point;
  const GeoPoint p2 = second->Current().junction_point;
  m_distance = SaturateToInt(GeoDistance(p1.x, p1.y, p2.x, p2.y));
}

int32_t JunctionImageView::JoinAngle(const RouteItem& a, const RouteItem& b, const RouteCursorPtr& iterator,
                                     float& angle) {
  std::vector<GeoPoint> shape_a, shape_b;
  // All paths return -1, and `angle` is written only when both shapes have two points or more, so
  // a caller must preset it to notice a failure.
  if (!iterator || !ItemShape(iterator, a, shape_a) || !ItemShape(iterator, b, shape_b)) return -1;
  // The turn needs a second point on each side of the joint; a one-point shape has none.
  if (shape_a.size() < 2 || shape_b.size() < 2) return -1;
  const size_t la = shape_a.size() - 1;
  const size_t lb = shape_b.size() - 1;
  // Either shape may run towards or away from the joint, so the shared end is searched among the
  // four pairings. If none matches, the last point of a and the first of b are taken.
  bool a_ends = true;
  bool b_starts = true;
  if (shape_a[la] == shape_b[0]) {
  } else if (shape_a[0] == shape_b[lb]) {
    a_ends = false;
    b_starts = false;
  } else if (shape_a[0] == shape_b[0]) {
    a_ends = false;
  } else if (shape_a[la] == shape_b[lb]) {
    b_starts = false;
  }
  const GeoPoint p1 = a_ends ? shape_a[la - 1] : shape_a[1];
  const GeoPoint joint = a_ends ? shape_a[la] : shape_a[0];
  const GeoPoint q0 = b_starts ? shape_b[0] : shape_b[lb];
  const GeoPoint q1 = b_starts ? shape_b[1] : shape_b[lb - 1];
  // Shifts b so that it starts exactly at the joint, which closes a gap between the shapes: joint
  // (4,5), q0 (5,5) and q1 (6,5) give (5,5).
  const GeoPoint moved{q1.x - (q0.x - joint.x), q1.y - (q0.y - joint.y)};
  TurnSide side = TurnSide::kUnknown;
  // The side is not passed on; the sign of `angle` carries it.
  TurnAngle(p1, joint, joint, moved, angle, side, false);
  return -1;
}

bool JunctionImageView::ItemShape(const RouteCursorPtr& iterator, const RouteItem& item,
                                  std::vector<GeoPoint>& points) const {
  points.clear();
  if (!iterator) return false;
  return iterator->GetLinkShape(item, points) && !points.empty();
}

std::vector<GeoPoint> JunctionImageView::ObjectShape(int32_t link_id) const {
  std::vector<GeoPoint> shape;
  // No engine, a negative id or an unknown object all give an empty shape, so callers must check
  // before taking points from it.
  if (!m_engine || link_id < 0) return shape;
  MapObjectHandlePtr object = m_engine->GetObjectByKey(link_id);
  if (!object) return shape;
  std::vector<std::pair<float, float>> points;
  object->ShapePoints(points);
  shape.reserve(points.size());
  for (const auto& [x, y] : points) shape.push_back(GeoPoint{x, y});
  return shape;
}

uint32_t JunctionImageView::ObjectAttributes(int32_t link_id) const {
  uint32_t attributes = 0;
  if (!m_engine || link_id < 0) return attributes;
  MapObjectHandlePtr object = m_engine->GetObjectByKey(link_id);
  // A failed lookup leaves 0, which a caller cannot tell from a road without attributes.
  if (object) object->RoadAttributes(attributes);
  return attributes;
}

uint32_t JunctionImageView::ObjectType(int32_t link_id) const {
  if (!m_engine || link_id < 0) return 0;
  MapObjectHandlePtr object = m_engine->GetObjectByKey(link_id);
  return object ? object->TypeCode() : 0;
}

std::string JunctionImageView::SourceText() const {
  switch (m_source) {
    case JunctionSource::kNone:
      break;
    case JunctionSource::kDestination:
      return m_approach ? "destination DestAppr" : "destination DestFlag";
    case JunctionSource::kDescription: {
      std::string text = "description " + std::to_string(m_picture_kind);
      // Kinds 29 and 16 together read "description 29+16".
      if (m_second_picture_kind != -1) text += "+" + std::to_string(m_second_picture_kind);
      return text;
    }
    case JunctionSource::kLayout:
      return "layout";
    case JunctionSource::kMap:
      return "map";
  }
  return "none";
}

bool JunctionImageView::IsTargetLink(int32_t link_id) const {
  return std::find(m_target_links.begin(), m_target_links.end(), link_id) != m_target_links.end();
}

void CreateJunctionImageView(JunctionImageViewPtr& handle, const RouteResult& route, const EngineInterfacePtr& engine,
                             const std::u16string& base_folder) {
  // If the allocation fails, the handle is made from a null pointer, so callers must test it
  // before use.
  handle = JunctionImageViewPtr(new (std::nothrow) JunctionImageView(base_folder, route, engine));
}
