// The map window: settings, the canvas and its receivers, taps and the pick on the map, and the state the tests
// read. The side the dispatch thread feeds (map_window_dispatch.cpp), the route layer (map_window_route.cpp) and the
// views and zoom (map_window_views.cpp) are the other parts of the one class.
#include "handheld/mapviews/map_window.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "BasicComp/RetrievalEngine/Code/poi_types.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/motion_feedback.h"
#include "handheld/positioning/gps_component.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"

namespace {

constexpr WORD kVehicleBitmap = 390;
constexpr COLORREF kVehicleKey = 0xFF0000;
constexpr WORD kFlagBitmap = 1089;
constexpr COLORREF kFlagKey = 0xFFFFFF;
constexpr COLORREF kInfoTextColour = 0xCCFFFF;
constexpr UINT kCanvasStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER;

// A value outside the range is replaced by the fallback, not clamped: a RouteWidth of 100 with the
// range 1 to 64 gives the fallback, not 64.
int RangedInt(std::u16string_view section, std::u16string_view key, std::u16string_view file, int fallback, int low,
              int high) {
  const int value = IniReadInt(section, key, file, fallback);
  return value < low || value > high ? fallback : value;
}

// Characters outside ASCII become '?', which no number form accepts, so they end a number instead
// of passing for part of it.
std::string Narrow(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// Reads a double as "%lf" does: leading white space skipped, the C locale's number form.
const char* ReadDouble(const char* first, const char* last, double& value) {
  while (first < last && (*first == ' ' || *first == '\t')) ++first;
  // std::from_chars refuses a leading plus sign, which "%lf" accepts, so it is skipped here.
  if (first < last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // The caller goes on reading at the returned position; null stands for both a missing number and
  // one out of range.
  return error == std::errc() ? end : nullptr;
}

// Hands back the pen and the object it displaced. Both must go to ReleasePen on the same device
// context, or the pen leaks.
void SetPen(HDC dc, int width, COLORREF colour, HPEN& pen, HGDIOBJ& old) {
  pen = CreatePen(PS_SOLID, std::max(width, 1), colour);
  old = SelectObject(dc, pen);
}

void ReleasePen(HDC dc, HPEN pen, HGDIOBJ old) {
  // The old object goes back first, because GDI does not delete a pen that is still selected.
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The high word must be 1 and the low word must not be 0: 0x10001 is an overlay pass, 0x10000 and
// 0x20001 are not.
bool IsOverlayPass(uint32_t info) { return (info >> 16) == 1 && (info & 0xFFFF) != 0; }

}  // namespace

// ---- Settings ----------------------------------------------------------------------------------------------------

SpeedRanges SpeedRanges::Parse(std::u16string_view text) {
  SpeedRanges ranges;
  const std::string narrow = Narrow(text);
  size_t start = 0;
  // Each field between commas is one "speed-width" pair; "50-2" gives speed 50 and width 2. A
  // malformed field or a width that is not positive is dropped and the rest is still read. The
  // last field sets the start past the text's end, which stops the loop.
  while (start <= narrow.size() && ranges.m_pairs.size() < kMaxPairs) {
    size_t end = narrow.find(',', start);
    if (end == std::string::npos) end = narrow.size();
    const char* first = narrow.data() + start;
    const char* last = narrow.data() + end;
    double speed = 0.0, width = 0.0;
    const char* p = ReadDouble(first, last, speed);
    if (p != nullptr && p < last && *p == '-' && ReadDouble(p + 1, last, width) != nullptr && std::isfinite(speed) &&
        std::isfinite(width) && width > 0.0) {
      ranges.m_pairs.emplace_back(speed, width);
    }
    start = end + 1;
  }
  return ranges;
}

// The loop does not stop at the first match, so the last pair in text order whose speed is below
// the given one wins. With 0-1, 50-2 and 100-4, speed 60 sets 1, then 2, and returns 2. If no pair
// matches, the width of the previous call stays, so the result depends on earlier calls.
double SpeedRanges::Lookup(double speed) {
  for (const auto& [pair_speed, width] : m_pairs) {
    if (speed > pair_speed) m_current = width;
  }
  return m_current;
}

// Each setting is checked by itself, so one bad entry falls back to its default without affecting
// the others.
MapSettings ReadMapSettings(std::u16string_view file) {
  MapSettings settings;
  std::u16string text;
  IniReadString(text, u"Map", u"NonScrollRect", file, u"20,20,20,20");
  {
    const std::string narrow = Narrow(text);
    int values[4] = {0, 0, 0, 0};
    const char* p = narrow.data();
    const char* last = narrow.data() + narrow.size();
    bool ok = true;
    // The margins are taken all or none: "20,20,20" fails at the missing third comma and the
    // defaults stay. Text after the fourth number is ignored.
    for (int i = 0; i < 4 && ok; ++i) {
      while (p < last && *p == ' ') ++p;
      const auto [end, error] = std::from_chars(p, last, values[i]);
      ok = error == std::errc();
      p = end;
      if (ok && i < 3) {
        ok = p < last && *p == ',';
        ++p;
      }
    }
    // With at most 45 percent on each side, two opposite margins leave at least a tenth of the map
    // between them.
    for (int i = 0; ok && i < 4; ++i) ok = values[i] >= 0 && values[i] <= 45;
    if (ok) std::copy(values, values + 4, settings.non_scroll_margins);
  }
  settings.destination_point_colour = static_cast<COLORREF>(
      IniReadInt(u"Map", u"DestPointColor", file, static_cast<int>(settings.destination_point_colour)));
  settings.route_width = RangedInt(u"Map", u"RouteWidth", file, settings.route_width, 1, 64);
  settings.night_route_colour = static_cast<COLORREF>(
      IniReadInt(u"Map", u"RouteColorNight", file, static_cast<int>(settings.night_route_colour)));
  settings.day_route_colour =
      static_cast<COLORREF>(IniReadInt(u"Map", u"RouteColor", file, static_cast<int>(settings.day_route_colour)));
  settings.sensitive_width = RangedInt(u"Map", u"SensitiveAreaWidth", file, settings.sensitive_width, 0, 100);
  settings.min_angle_diff = RangedInt(u"Map", u"MinAngleDiff", file, settings.min_angle_diff, 0, 180);
  const double resolution = IniReadDouble(u"Map", u"PointResolution", file, settings.point_resolution);
  if (std::isfinite(resolution) && resolution >= 0.1 && resolution <= 3000.0) settings.point_resolution = resolution;
  const int delay = IniReadInt(u"AutoZoomDelay", u"Delay", file, 20);
  // The file holds seconds, the member milliseconds: 20 becomes 20000. The limit of 3600 also
  // keeps the product well within 32 bits.
  settings.auto_zoom_delay_ms = static_cast<uint32_t>(delay < 0 || delay > 3600 ? 20 : delay) * 1000u;
  settings.write_position_file = IniReadInt(u"Position", u"WriteInFile", file, 0);
  IniReadString(settings.speed_ranges, u"Map", u"Speed range", file, SpeedRanges::kDefaultText);
  return settings;
}

// The margins are percentages in the order left, top, right, bottom, and the result is relative to
// the map's own corner, not to its parent. A map of 480 by 272 with 20 everywhere gives 96, 54,
// 384, 218. The products are made in 64 bits so that they cannot overflow.
RECT NonScrollRect(const RECT& map_rect, const int margins[4]) {
  const int64_t width = int64_t{map_rect.right} - map_rect.left;
  const int64_t height = int64_t{map_rect.bottom} - map_rect.top;
  return RECT{static_cast<LONG>(width * margins[0] / 100), static_cast<LONG>(height * margins[1] / 100),
              static_cast<LONG>(width - width * margins[2] / 100),
              static_cast<LONG>(height - height * margins[3] / 100)};
}

// Keeps the lower half of the height and the middle half of the width. From 96, 54, 384, 218 the
// width is 288, so the result is 168, 136, 312, 218.
RECT LookAheadRect(const RECT& non_scroll) {
  const int64_t width = int64_t{non_scroll.right} - non_scroll.left;
  RECT look = non_scroll;
  look.top = static_cast<LONG>((int64_t{non_scroll.top} + non_scroll.bottom + 1) / 2);
  look.left = static_cast<LONG>(non_scroll.left + width / 4);
  look.right = static_cast<LONG>(non_scroll.right - width / 4);
  return look;
}

// ---- Shared by the parts -----------------------------------------------------------------------------------------

bool MapWindow::IsUsablePoint(GeoPoint p) {
  // x is the longitude and y the latitude, in degrees, limits included. The finite test comes
  // first because coordinates that are not numbers must not reach the conversion to pixels.
  return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= 180.0f && std::fabs(p.y) <= 90.0f;
}

// ---- Construction ------------------------------------------------------------------------------------------------

std::atomic<bool>& MapWindow::NightView() {
  // One flag serves every map window of the process, so a switch made through one of them holds
  // for the others as well.
  static std::atomic<bool> night{false};
  return night;
}

std::unique_ptr<MapWindow> CreateMapWindow(const Onboard::IOnboardServerPtr& server, MapWindowListener* listener,
                                           bool navigation_mode, bool follow_position) {
  // The canvas takes its motion-feedback surface from the factory once map mode switches the feedback on.
  RegisterMotionSurfaceFactory();
  return std::make_unique<MapWindow>(server, listener, navigation_mode, follow_position);
}

MapWindow::MapWindow(const Onboard::IOnboardServerPtr& server, MapWindowListener* listener, bool navigation_mode,
                     bool follow_position)
    : MapControls(navigation_mode, follow_position),
      m_server(server),
      m_listener(listener),
      m_settings(ReadMapSettings(SettingsIniPath())),
      m_arrow([this] { ApplyPendingTexts(); }) {
  m_speed_ranges = SpeedRanges::Parse(m_settings.speed_ranges);
  // Map mode may draw at once. In navigation mode OnBeginDraw ends every drawing until this flag
  // is set.
  m_ready = !navigation_mode;
  m_route_colour = m_settings.day_route_colour;
}

MapWindow::~MapWindow() {
  DestroyCanvas();
  // DestroyCanvas returns early when there is no canvas, so the links are cleared here for that
  // case too.
  m_links.Clear();
}

void MapWindow::SetEngine(const LevelEnginePtr& engine) { m_engine = engine; }

void MapWindow::CreateCanvasObject() {
  if (m_canvas == nullptr) m_canvas = new EngineCanvas(DisplayFlavour::kHandheld);
  // A route handed over before the canvas has its window (the page shows it before it is first shown) is kept.
  CountedLockGuard guard(m_route_lock);
  m_canvas_alive = true;
}

void MapWindow::Create(const RECT& rect, HWND parent) {
  const bool had_object = m_canvas != nullptr;
  CreateCanvasObject();
  const HWND existing = m_canvas->GetWindow();
  // The window and all that lives on it are built only when there is no valid window yet.
  // Otherwise the call just moves the canvas and works out the layout and the marker's rectangles
  // again.
  if (!had_object || existing == nullptr || !IsWindow(existing)) {
    if (!m_canvas->Create(parent, &rect, kCanvasStyle)) return;
    m_canvas->onBeginDraw.Connect(this, &MapWindow::OnBeginDraw);
    m_canvas->onBeginPass.Connect(this, &MapWindow::OnBeginPass);
    m_canvas->onFilterType.Connect(this, &MapWindow::OnFilterType);
    m_canvas->onEndPass.Connect(this, &MapWindow::OnEndPass);
    m_canvas->onAfterPaint.Connect(this, &MapWindow::OnAfterPaint);
    m_canvas->onKey.Connect(this, &MapWindow::OnCanvasKey);
    m_canvas->onTap.Connect(this, &MapWindow::OnCanvasTap);
    m_canvas->onPointerMove.Connect(this, &MapWindow::OnPointerMove);
    m_canvas->onPointerUp.Connect(this, &MapWindow::OnPointerUp);
    m_canvas->mapClosed.Connect(this, &MapWindow::OnMapClosed);
    m_canvas->onFirstPaint.Connect(this, &MapWindow::OnFirstPaint);
    m_canvas->Command.Connect(this, &MapWindow::OnCanvasCommand);
    // Lets OnFirstPaint choose the feedback and the tool again for the new window.
    m_first_paint_seen = false;
    // Read once: the paint path then costs one flag test while nothing is logged.
    m_log_drawing = !platform::Setting("debug_log", "").empty();
    m_canvas->KeepSymbolBoxes(m_log_drawing);
    m_last_drawing_lines.clear();
    m_canvas->SetEngine(m_engine);
    // The file is read again for each new canvas, but only the margins and the speed ranges are
    // taken over; the other settings keep the values read in the constructor.
    const MapSettings settings = ReadMapSettings(SettingsIniPath());
    std::copy(settings.non_scroll_margins, settings.non_scroll_margins + 4, m_settings.non_scroll_margins);
    m_canvas->ViewSettings().displayOptions[0] = 1;
    m_canvas->ViewSettings().displayOptions[1] = 1;
    m_canvas->Invalidate();
    {
      CountedLockGuard guard(m_position_lock);
      m_speed_ranges = SpeedRanges::Parse(settings.speed_ranges);
    }
    // The flag is copied in a short block so that Build creates its windows without the route lock
    // held.
    bool has_route = false;
    {
      CountedLockGuard guard(m_route_lock);
      has_route = !m_route.segments.empty();
    }
    Build(has_route);
    // A preview opens on the box around the whole route, if that box is valid; without a preview,
    // navigation mode starts at scale 1 and map mode keeps the canvas's own scale.
    if (m_route_preview) {
      RouteGeometry route = RouteCopy();
      if (route.whole_box.IsValid()) m_canvas->ShowArea(route.whole_box.x1, route.whole_box.y1, route.whole_box.x2,
                                                        route.whole_box.y2);
    } else if (m_navigation_mode) {
      m_canvas->SetScale(1.0);
    }
    const HWND window = m_canvas->GetWindow();
    RECT client{};
    GetClientRect(window, &client);
    m_info_window = std::make_unique<InfoWindow>(window, kInfoTextColour, ResourceInstance());
    // A square at the right edge, 20 pixels below the top: in a client area 480 wide it spans 433
    // to 480 across and 20 to 67 down.
    m_arrow.Create(
        window, RECT{client.right - DirectionArrowWindow::kSide, 20, client.right, 20 + DirectionArrowWindow::kSide});
    m_arrow_visible = false;
    // The bitmaps outlive the canvas, so a canvas built later uses them again.
    if (m_vehicle_bitmap == nullptr) {
      HBITMAP source = LoadBitmapW(ResourceInstance(), MAKEINTRESOURCEW(kVehicleBitmap));
      m_vehicle_bitmap = std::make_unique<TransparentBitmap>(source, kVehicleKey);
      if (source != nullptr) DeleteObject(source);
      source = LoadBitmapW(ResourceInstance(), MAKEINTRESOURCEW(kFlagBitmap));
      m_flag_bitmap = std::make_unique<TransparentBitmap>(source, kFlagKey);
      if (source != nullptr) DeleteObject(source);
    }
    if (m_settings.write_position_file != 0) m_map_rect = client;
    {
      // The window handle is published only now, under the lock, when the canvas and its children
      // are complete.
      CountedLockGuard guard(m_route_lock);
      m_canvas_alive = true;
      m_canvas_window = window;
    }
    {
      CountedLockGuard guard(m_advice_lock);
      m_apply_target = m_arrow.GetHwnd();
      m_speed_text_pending = m_distance_text_pending = true;  // texts of an earlier canvas show on this one
      // A message posted to an earlier arrow window went away with it. If the flag stayed set, it
      // would hold back the message for the next texts.
      m_apply_posted = false;
    }
    // Runs after the block has released the advice lock, and directly, since this is already the
    // user-interface thread.
    ApplyPendingTexts();
  }
  MoveWindow(m_canvas->GetWindow(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  Layout(rect);
  const RECT map{0, 0, rect.right - rect.left, rect.bottom - rect.top};
  const RECT non_scroll = NonScrollRect(map, m_settings.non_scroll_margins);
  RECT client{};
  // The canvas has a border, so its client area is narrower than the rectangle given; the width
  // kept below is the client's.
  GetClientRect(m_canvas->GetWindow(), &client);
  CountedLockGuard guard(m_position_lock);
  m_marker.non_scroll = non_scroll;
  m_marker.look_ahead = LookAheadRect(non_scroll);
  m_canvas_width = client.right;
}

// The order matters: first the other threads lose the window, then the receivers are cut off, then
// the child windows go, and last the canvas itself. Without a canvas the call does nothing, so it
// may be repeated.
void MapWindow::DestroyCanvas() {
  if (m_canvas == nullptr) return;
  {
    // Cleared under the same lock that guards the route, so a thread holding it never sees the
    // window half taken down.
    CountedLockGuard guard(m_route_lock);
    m_canvas_alive = false;
    m_canvas_window = nullptr;
  }
  {
    // From here on no new message finds a target, which must hold before the arrow window is
    // destroyed below.
    CountedLockGuard guard(m_advice_lock);
    m_apply_target = nullptr;
  }
  m_links.Clear();
  m_canvas->SetMotionFeedback(false, nullptr);
  DestroyControlWindows();
  m_arrow.Destroy();
  m_info_window.reset();
  // Sent, not posted, so the window has handled the close before the object behind it is deleted.
  if (HWND window = m_canvas->GetWindow(); window != nullptr) SendMessageW(window, WM_CLOSE, 0, 0);
  delete m_canvas;
  m_canvas = nullptr;
}

void MapWindow::SetZOrder(HWND insert_after) {
  if (m_canvas != nullptr && m_canvas->GetWindow() != nullptr) {
    SetWindowPos(m_canvas->GetWindow(), insert_after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
}

HWND MapWindow::GetWindow() { return m_canvas != nullptr ? m_canvas->GetWindow() : nullptr; }

void MapWindow::SetFocus() {
  if (HWND window = GetWindow(); window != nullptr) ::SetFocus(window);
}

// ---- Canvas receivers --------------------------------------------------------------------------------------------

bool MapWindow::PoisHidden() const { return m_navigation_mode ? !m_poi_in_navigation : !m_poi_in_map; }

void MapWindow::OnBeginDraw(HDC, uint32_t* answer) {
  bool ready = false;
  {
    CountedLockGuard guard(m_position_lock);
    ready = m_ready;
  }
  if (!ready) {
    *answer = EngineListener::kEndDrawing;
    return;
  }
  // The position and route locks are taken one after the other and never nested here, so this
  // receiver adds no lock order that others must follow.
  bool has_route = false;
  {
    CountedLockGuard guard(m_route_lock);
    has_route = !m_route.segments.empty();
  }
  // Passes are requested only when there is something to hide or to draw on top; a plain map is
  // drawn without these calls.
  if (PoisHidden() || has_route || m_navigation_mode || m_object_mode) *answer |= EngineListener::kWantPasses;
}

void MapWindow::OnFilterType(HDC, uint32_t type_code, uint32_t* answer) {
  if (PoisHidden() && IsPoiTypeCode(static_cast<int32_t>(type_code))) *answer |= EngineListener::kSkipObject;
}

// Passes below 0x10000 only decide whether the objects' types are filtered, which leads to
// OnFilterType. An overlay pass draws the lines and asks for its end pass, where OnEndPass adds
// the flags and, in navigation mode, the route.
void MapWindow::OnBeginPass(HDC dc, uint32_t info, uint32_t*, uint32_t* answer) {
  if (info < 0x10000) {
    if (PoisHidden()) *answer |= EngineListener::kFilterTypes;
    return;
  }
  if (!IsOverlayPass(info) || m_canvas == nullptr) return;
  // Chosen anew in each pass, so a change of the night view shows with the next drawing.
  m_route_colour = NightView() ? m_settings.night_route_colour : m_settings.day_route_colour;
  const double scale = m_canvas->GetScale();
  bool has_blocked = false;
  {
    CountedLockGuard guard(m_route_lock);
    has_blocked = !m_blocked.empty();
  }
  HPEN pen = nullptr;
  HGDIOBJ old = nullptr;
  // Blocked segments take precedence over the object mode's lines and are drawn in the destination
  // colour, with the factor 2.5 instead of 2.0 for the pen width. The brush is filled with the
  // same colour.
  if (m_navigation_mode && has_blocked) {
    SetPen(dc, RoutePenWidth(scale, m_settings.route_width, 2.5), m_settings.destination_point_colour, pen, old);
    HBRUSH brush = CreateSolidBrush(m_settings.destination_point_colour);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    {
      // The segments are drawn from the member itself, not from a copy, so the lock is held for
      // the whole drawing.
      CountedLockGuard guard(m_route_lock);
      DrawBlockedSegments(dc, *m_canvas, m_blocked);
    }
    SelectObject(dc, old_brush);
    DeleteObject(brush);
  } else {
    SetPen(dc, RoutePenWidth(scale, m_settings.route_width, 2.0), m_route_colour, pen, old);
    if (m_object_mode) {
      if (m_street && m_engine) {
        std::vector<std::pair<float, float>> shape;
        std::vector<GeoPoint> points;
        for (uint32_t id : m_street->MemberIds()) {
          MapObjectHandlePtr object = m_engine->GetObjectByKey(static_cast<int32_t>(id));
          if (!object || !object->ShapePoints(shape)) continue;
          // Emptied for each member so that every part of the street is a line of its own;
          // otherwise the end of one would be joined to the start of the next.
          points.clear();
          for (const auto& [x, y] : shape) points.push_back(GeoPoint{x, y});
          DrawMarkLine(dc, *m_canvas, points);
        }
      }
      DrawMarkLine(dc, *m_canvas, m_object_points);
    } else if (!m_navigation_mode && scale > 0.0) {
      DrawRouteLayer(dc);
    }
  }
  // Both branches above have set exactly one pen, so one release serves them all, even when
  // nothing was drawn.
  ReleasePen(dc, pen, old);
  *answer |= EngineListener::kWantEndPass;
}

// Three cases exclude each other: object mode draws only its flag, navigation mode the route with
// the flag over it, and map mode a flag at each tour point that is not a separator.
void MapWindow::OnEndPass(HDC dc, uint32_t info) {
  if (!IsOverlayPass(info) || m_canvas == nullptr) return;
  m_route_colour = NightView() ? m_settings.night_route_colour : m_settings.day_route_colour;
  if (m_object_mode) {
    DrawFlag(dc, m_flag);
    return;
  }
  if (m_navigation_mode) {
    HPEN pen = nullptr;
    HGDIOBJ old = nullptr;
    // The width comes straight from the settings here and does not follow the scale as the pens of
    // OnBeginPass do.
    SetPen(dc, m_settings.route_width, m_route_colour, pen, old);
    DrawRouteLayer(dc);
    ReleasePen(dc, pen, old);
    DrawFlag(dc, m_flag);
  } else {
    for (const GeoPoint& p : m_tour_points) {
      if (!IsTourSeparator(p)) DrawFlag(dc, p);
    }
  }
}

void MapWindow::DrawFlag(HDC dc, GeoPoint flag) {
  // A coordinate of exactly 0 stands for "no flag", so a flag that was never set draws nothing.
  if (flag.x == 0.0f || flag.y == 0.0f || !IsUsablePoint(flag) || !m_flag_bitmap || m_canvas == nullptr) return;
  const POINT p = m_canvas->WorldToScreen(flag);
  // A point far outside the view is dropped before the offset is added and the bitmap drawn.
  if (p.x < -kMarkerGuard || p.x > kMarkerGuard || p.y < -kMarkerGuard || p.y > kMarkerGuard) return;
  // The offset is half the bitmap's size, to the right and up: for a flag of 16 by 24 at pixel
  // 100, 80 Draw gets 108, 68.
  m_flag_bitmap->Draw(dc, POINT{p.x + m_flag_bitmap->Width() / 2, p.y - m_flag_bitmap->Height() / 2});
}

void MapWindow::OnAfterPaint(HDC dc) {
  // While the window is redrawing by itself, neither the log nor the marker is handled here.
  if (m_redrawing || m_canvas == nullptr) return;
  if (m_log_drawing) LogDrawing();
  GeoPoint position;
  {
    // The position is copied so that the marker is drawn without the lock, and the thread that
    // feeds positions need not wait for the painting.
    CountedLockGuard guard(m_position_lock);
    position = m_marker.position;
  }
  DrawMarker(dc, m_canvas->WorldToScreen(position), m_navigation_mode || m_follow_position);
}

void MapWindow::LogDrawing() {
  const DrawTally& drawn = m_canvas->LastDrawing();
  if (drawn.objects == 0) return;
  std::string lines = "map: drawn " + std::to_string(drawn.objects) + " objects, " +
                      std::to_string(drawn.pointsOfInterest) + " points of interest, " + std::to_string(drawn.roads) +
                      " roads\n";
  if (!drawn.symbolBoxes.empty()) {
    // Screen coordinates: a picture of the whole screen or of a page filling it has the same.
    lines += "map: symbols";
    const HWND window = m_canvas->GetWindow();
    for (const DrawTally::Symbol& symbol : drawn.symbolBoxes) {
      POINT corners[2] = {{symbol.box.left, symbol.box.top}, {symbol.box.right, symbol.box.bottom}};
      MapWindowPoints(window, nullptr, corners, 2);
      lines += " " + std::to_string(symbol.typeCode) + ":" + std::to_string(corners[0].x) + "," +
               std::to_string(corners[0].y) + "," + std::to_string(corners[1].x) + "," + std::to_string(corners[1].y);
    }
    lines += "\n";
  }
  // A repaint with the same content gives the same text and is not logged again.
  if (lines == m_last_drawing_lines) return;
  m_last_drawing_lines = lines;
  // The first line always ends with a line break, so the search cannot fail. The symbols, if there
  // are any, go out as a message of their own.
  const size_t first_end = lines.find('\n') + 1;
  OutputDebugStringA(lines.substr(0, first_end).c_str());
  if (first_end < lines.size()) OutputDebugStringA(lines.substr(first_end).c_str());
}

void MapWindow::OnFirstPaint() {
  if (m_first_paint_seen || m_canvas == nullptr) return;
  m_first_paint_seen = true;
  const bool feedback = !m_navigation_mode;
  m_canvas->SetMotionFeedback(feedback, nullptr);
  // Map mode pans the shown image under the stylus; navigation mode keeps the zoom tool, whose taps the owner gets.
  m_canvas->SetToolMode(feedback ? MapCanvas::kToolPan : MapCanvas::kToolZoom);
}

void MapWindow::OnCanvasKey(WPARAM key, LPARAM l_param) {
  if (m_listener != nullptr) m_listener->OnKey(key, l_param);
}

void MapWindow::OnPointerMove(WPARAM w_param, LPARAM l_param) {
  if (m_listener != nullptr) m_listener->OnPointerMove(w_param, l_param);
}

void MapWindow::OnPointerUp(WPARAM w_param, LPARAM l_param) {
  if (m_listener != nullptr) m_listener->OnPointerUp(w_param, l_param);
}

void MapWindow::OnCanvasCommand(WPARAM w_param, LPARAM, bool* handled) {
  // The flag is left alone for ids that are no button, so that other receivers can still take the
  // command.
  if (HandleButton(static_cast<int>(LOWORD(w_param)))) *handled = true;
}

// The order decides who gets the tap: info mode in map mode, then the pick, then the sensitive
// border, then the owner. The go-on value is cleared only when one of them took it.
void MapWindow::OnCanvasTap(LPARAM point, uint32_t* go_on) {
  if (m_canvas == nullptr || !m_canvas->HasMaps()) return;
  // The casts to 16 signed bits keep coordinates left of or above the window negative.
  const POINT p{static_cast<int16_t>(LOWORD(point)), static_cast<int16_t>(HIWORD(point))};
  if (m_info_mode && !m_navigation_mode) {
    MapObjectHandlePtr object = m_canvas->CollectObjects(RECT{p.x - 3, p.y - 3, p.x + 3, p.y + 3});
    if (object && m_info_window) {
      const std::u16string name = object->NameText();
      m_info_window->ShowText(p, name.c_str(), 0);
    }
    *go_on = 0;
    return;
  }
  bool taken = false;
  if (m_pick_mode && m_object_mode) {
    // A failed pick ends here with the go-on value untouched, and neither the border nor the owner
    // sees the tap.
    if (!PickDestination(p)) return;
    taken = true;
  }
  WritePositionFileAfterMove();
  const SIZE size = CanvasSize();
  const int border = m_settings.sensitive_width;
  // Top and bottom are tested first, so a corner counts as up or down. With a width of 20 on a
  // canvas of 480 by 272, the tap 5, 5 moves up and 475, 100 moves right. A width of 0 turns the
  // border off for taps inside the canvas.
  if (p.y < border) {
    OnArrowKey(VK_UP);
    taken = true;
  } else if (p.y > size.cy - border) {
    OnArrowKey(VK_DOWN);
    taken = true;
  } else if (p.x < border) {
    OnArrowKey(VK_LEFT);
    taken = true;
  } else if (p.x > size.cx - border) {
    OnArrowKey(VK_RIGHT);
    taken = true;
  } else if (m_listener != nullptr && m_listener->OnTap()) {
    taken = true;
  }
  if (taken) *go_on = 0;
}

// Starts from the object near the tap or, if there is none, from the element that the route point
// for the tapped position lies on. Returns false before the owner hears of anything when neither
// is found or the type is refused.
bool MapWindow::PickDestination(POINT p) {
  if (!m_server || m_canvas == nullptr) return false;
  RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  const GeoPoint world = m_canvas->ScreenToWorld(p);
  PositionQueryPtr route_point = m_server->CreateRoutePointFromValues(world, -1);
  MapObjectHandlePtr object = m_canvas->CollectObjects(RECT{p.x - 7, p.y - 7, p.x + 7, p.y + 7});
  // -1 marks a position still unknown; the test after the owner's call relies on it.
  GeoPoint position{-1.0f, -1.0f};
  if (!object) {
    if (!route_point) return false;
    object = m_canvas->QueryEngine(route_point->SingleElementId());
    if (!object) return false;
    position = route_point->GetPosition();
  } else {
    if (object->PointCount() > 0) object->PointDegrees(0, position.x, position.y);
    // With an object hit, the route point made from the tapped position is replaced by one made
    // from the object's id, so that it belongs to the object.
    route_point = m_server->CreateRoutePointFromValue(static_cast<int32_t>(object->Id()));
  }
  if (object->TypeCode() == 1100) return false;
  std::u16string street = object->NameText();
  std::u16string city;
  if (engine) {
    // The first level that has an area gives the city, so level 1 counts only when level 0 has
    // none.
    for (int32_t level : {0, 1, 2}) {
      const int32_t area = object->AreaAncestor(level);
      if (area != -1) {
        city = engine->GetAreaName(area);
        break;
      }
    }
  }
  // Fills only what is still empty from the route point's own element. When the street's name
  // comes from there, the position follows it, so that the point shown matches the name.
  if (route_point) {
    if (MapObjectHandlePtr own = m_canvas->QueryEngine(route_point->SingleElementId()); own) {
      if (street.empty()) {
        street = own->NameText();
        if (own->PointCount() > 0) own->PointDegrees(0, position.x, position.y);
      }
      if (city.empty() && engine) {
        const int32_t area = own->AreaAncestor(2);
        if (area != -1) city = engine->GetAreaName(area);
      }
    }
  }
  if (m_listener != nullptr) m_listener->OnDestinationPicked(MapPick{route_point, Wide(city), Wide(street)});
  // One coordinate still at -1 is enough to fall back to the route point's position.
  if ((position.x == -1.0f || position.y == -1.0f) && route_point) position = route_point->GetPosition();
  ShowPoint(position.x, position.y);
  ShowStreet(GeoMoleculePtr());
  ShowMapObject(-1, 0);
  return true;
}

// ---- State -------------------------------------------------------------------------------------------------------

MapWindowState MapWindow::Snapshot() {
  // Each lock covers only its own group of values, so the two groups may stem from slightly
  // different moments. The marker's pixel is worked out from the copied position, so these two
  // agree. Without a canvas, its values keep their defaults.
  MapWindowState state;
  GeoPoint position;
  {
    CountedLockGuard guard(m_position_lock);
    position = m_marker.position;
    state.marker_position = position;
    state.heading_up = m_marker.heading_up;
    state.ready = m_ready;
  }
  {
    CountedLockGuard guard(m_route_lock);
    state.has_route = !m_route.segments.empty();
    state.route_geometry_loads = m_geometry_loads;
  }
  state.night = NightView();
  state.arrow_shown = m_arrow_visible;
  state.arrow_index = m_arrow.Index();
  if (m_canvas != nullptr) {
    state.scale = m_canvas->GetScale();
    state.rotation = m_canvas->GetRotation();
    state.centre = m_canvas->GetCentre();
    state.marker_point = m_canvas->WorldToScreen(position);
  }
  return state;
}
