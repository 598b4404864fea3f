// The next-crossing view. Everything the paint reads lives under m_lock; the GPS dispatch thread changes it there
// and only invalidates (InvalidateRect runs no window procedure) or posts kApplySpeedText, so it never waits for
// the UI thread while the paint holds the lock. The junction picture is built inside the paint, on the UI thread.

#include "handheld/mapviews/next_crossing_view.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <utility>

#include "handheld/frame/data_folders.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/frame/units.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/debug.h"
#include "platform/user/user.h"

namespace {

// Used twice: the constructor hands this section to the base class with the screen description
// file, and reads the box colour "CrossColor" from it.
constexpr char16_t kSection[] = u"Arrow";
constexpr double kTwoPi = 6.283185307179586;
// Fixed pixel sizes that do not scale with the window. Create puts the button in the lower right
// corner and the speed text in the upper right one.
constexpr int kButtonWidth = 33;
constexpr int kButtonHeight = 30;
constexpr int kSpeedWidth = 66;
constexpr int kSpeedHeight = 16;

// The picture's attributes as this view hands them on: the target, background, route, side, entry and line
// colours, the enlargement, the route width, (the radius), the side and entry widths.
constexpr COLORREF kTargetColour = 0xFF00;
// A COLORREF keeps red in its lowest byte, so 0xB4FF is red 255, green 180, blue 0.
constexpr COLORREF kRouteColour = 0xB4FF;
constexpr COLORREF kSideColour = 0xB28A12;
constexpr COLORREF kEntryColour = 0x3535FF;
constexpr double kEnlargement = 0.05;
constexpr int32_t kRouteWidth = 16;
constexpr int32_t kSideWidth = 10;
constexpr int32_t kEntryWidth = 10;

// Brings an angle in radians into 0 to two pi, both ends included: -1.571 becomes about 4.712.
// Infinity must be caught first, because subtracting two pi from it changes nothing and the loop
// would not end.
double Normalised(double angle) {
  if (!std::isfinite(angle)) return 0.0;
  while (angle < 0.0) angle += kTwoPi;
  while (angle > kTwoPi) angle -= kTwoPi;
  return angle;
}

// The finite tests keep NaN and infinity out of the angle arithmetic in OnPosition; the limits are
// in degrees.
bool UsablePosition(float longitude, float latitude) {
  return std::isfinite(longitude) && std::isfinite(latitude) && std::fabs(longitude) <= 180.0f &&
         std::fabs(latitude) <= 90.0f;
}

// A rounded box over `rect` in the brush's colour, corners 15 % of its height.
void RoundBox(HDC dc, const RECT& rect, COLORREF colour) {
  // RoundRect fills with this brush but draws the outline with whatever pen the caller has
  // selected. The old brush goes back before DeleteObject, since a GDI object must not be deleted
  // while a device context holds it.
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  const int corner = (rect.bottom - rect.top) * 15 / 100;
  RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, corner, corner);
  SelectObject(dc, old_brush);
  DeleteObject(brush);
}

}  // namespace

// Gives an empty pointer when the memory for the view cannot be had, so the caller has to test the
// result.
std::unique_ptr<SchematicCrossingOverlay> CreateSchematicCrossingView(std::function<void()> on_tap,
                                                                      std::function<void()> on_command) {
  return std::unique_ptr<SchematicCrossingOverlay>(new (std::nothrow)
                                                       SchematicCrossingView(std::move(on_tap), std::move(on_command)));
}

// Connects the handlers while there is no window yet, so they are in place for the first messages
// once Create makes it.
SchematicCrossingView::SchematicCrossingView(std::function<void()> on_tap, std::function<void()> on_command)
    : ResizingScreen(&m_record, kSection, ScreenDescriptionFile()),
      m_on_tap(std::move(on_tap)),
      m_on_command(std::move(on_command)),
      // The picture adds its own separator before its folder.
      m_program_folder(WithoutTrailingSeparator(ProgramFolder())) {
  const int colour = IniReadInt(kSection, u"CrossColor", File(), static_cast<int>(kDefaultCrossColor));
  // Keeps only the three colour bytes; GDI reads the top byte of a COLORREF as a palette selector,
  // not as colour.
  m_cross_colour = static_cast<COLORREF>(colour) & 0xFFFFFF;
  const int radius = IniReadInt(u"SchematicAttribs", u"Radius", SettingsIniPath(), kDefaultRadius);
  // A radius outside 1 to 10000 is replaced by the default, not clamped: 0 and 20000 both give
  // kDefaultRadius.
  m_radius = radius >= 1 && radius <= 10000 ? radius : kDefaultRadius;

  MessageMap& messages = m_record.Messages();
  messages.Connect(WM_PAINT, this, &SchematicCrossingView::OnPaint);
  messages.Connect(WM_SIZE, this, &SchematicCrossingView::OnSizeMessage);
  messages.Connect(WM_ERASEBKGND, this, &SchematicCrossingView::OnEraseBackground);
  messages.Connect(WM_LBUTTONDOWN, this, &SchematicCrossingView::OnButtonDown);
  messages.Connect(WM_COMMAND, this, &SchematicCrossingView::OnCommandMessage);
  messages.Connect(kApplySpeedText, this, &SchematicCrossingView::OnApplySpeedText);
}

// The handles are cleared under the lock first, so a receiver that still comes in finds no window
// to invalidate or post to. The controls go before their parent window, and the windows go outside
// the lock because destroying them runs window procedures.
SchematicCrossingView::~SchematicCrossingView() {
  {
    CountedLockGuard guard(m_lock);
    m_window = nullptr;
    m_speed_window = nullptr;
    DropPicture();
  }
  m_button.reset();
  m_speed_text.reset();
  m_record.Destroy();
}

// The first call makes the window and its two controls; later calls only move them to the new
// rectangle and discard the picture. Returns false only when the window cannot be made.
bool SchematicCrossingView::Create(const RECT& rect, HWND parent) {
  if (m_record.Handle() == nullptr) {
    if (m_record.Create(0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER, rect, parent, nullptr) == nullptr) {
      return false;
    }
    AddArea(u"Distance", kDistanceArea);
    m_button = std::make_unique<BitmapButton>(ResourceInstance(), static_cast<WORD>(kRepeatButton), false, false, 0);
    m_button->Create(m_record.Handle(), RECT{0, 0, 0, 0}, kRepeatButton);
    m_speed_text = std::make_unique<StaticControl>(m_record.Handle(), kSpeedTextId, kSpeedBackground, kTextColour, 0);
  }
  HWND window = m_record.Handle();
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  MoveWindow(window, rect.left, rect.top, width, height, TRUE);
  // The controls are placed by the client area, which is smaller than `rect` because of the
  // border. With a client width of 240 the button starts at 207 and the speed text at 174.
  RECT client{0, 0, 0, 0};
  GetClientRect(window, &client);
  if (HWND button = ButtonWindow()) {
    MoveWindow(button, client.right - kButtonWidth, client.bottom - kButtonHeight, kButtonWidth, kButtonHeight, TRUE);
  }
  if (HWND speed = SpeedWindow()) {
    SetWindowPos(speed, nullptr, client.right - kSpeedWidth, 0, kSpeedWidth, kSpeedHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(speed, SW_SHOWNA);
    m_speed_font.Create(u"Arial", -12, true, false, true);
    SendMessageW(speed, WM_SETFONT, reinterpret_cast<WPARAM>(m_speed_font.Handle()), TRUE);
  }
  // Locked only now, because the calls above send messages to windows. Until the handles are
  // stored here, advice and positions are kept without invalidating, and SetSpeed drops its value.
  CountedLockGuard guard(m_lock);
  m_window = window;
  m_speed_window = SpeedWindow();
  DropPicture();
  return true;
}

void SchematicCrossingView::SetEngine(const EngineInterfacePtr& engine) {
  CountedLockGuard guard(m_lock);
  m_engine = engine;
}

void SchematicCrossingView::SetRoute(const RouteResult& route) {
  CountedLockGuard guard(m_lock);
  m_route = route;
}

// Empty advice is ignored, so the last advice stays on show. Otherwise the distance, the advice
// and its junction cursor change under one lock, and a paint never combines parts of two advices.
void SchematicCrossingView::OnAdvice(const guidance::AdvicePtr& advice) {
  if (!advice || !advice->HasContent()) return;
  const guidance::AdviceRecord& record = advice->Current();
  CountedLockGuard guard(m_lock);
  HWND window = m_window;
  // Compared as a signed 16-bit number, so 0xFFFF counts as -1 and passes as below 1.
  if (static_cast<int16_t>(record.progress) < 1) {
    if (record.distance != m_distance) {
      m_distance = record.distance;
      const RECT& area = FindArea(kDistanceArea);
      if (window != nullptr) InvalidateRect(window, &area, FALSE);
    }
  } else {
    // A negative distance makes DrawDistanceBox draw nothing.
    m_distance = -1;
  }
  m_advice = advice;
  m_junction_data = record.junction_cursor;
  if (window != nullptr) InvalidateRect(window, nullptr, FALSE);
}

// Gives the direction to the destination relative to the course, in degrees and in steps of 15;
// positive means to the left. The course runs clockwise from north, while atan2 runs
// counter-clockwise from east, and 450 - course converts the one to the other. Example: course 0
// gives 450, normalised to 90; with a bearing of 140 the difference is 50, plus 0.5 and truncated
// 50, and 50 / 15 * 15 is 45.
int32_t SchematicCrossingView::ArrowAngleTowards(int32_t course, float longitude, float latitude,
                                                 float destination_x, float destination_y) {
  const float course_angle = static_cast<float>((450 - course) * 0.017453292519943);
  const double bearing = std::atan2(static_cast<double>(destination_y) - latitude,
                                    static_cast<double>(destination_x) - longitude);
  const double difference = (Normalised(bearing) - Normalised(course_angle)) * 57.29577951308232 + 0.5;
  const int32_t angle = static_cast<int32_t>(std::trunc(difference));
  return angle / 15 * 15;
}

void SchematicCrossingView::OnPosition(const GpsData& data) {
  const float longitude = data.fix.longitude;
  const float latitude = data.fix.latitude;
  // An unusable fix is dropped whole, its on-street flag included.
  if (!UsablePosition(longitude, latitude)) return;
  CountedLockGuard guard(m_lock);
  HWND window = m_window;
  const bool on_street = data.on_street != 0;
  if (on_street != m_on_street) {
    m_on_street = on_street;
    if (window != nullptr) InvalidateRect(window, nullptr, FALSE);
  }
  // A destination with either coordinate at zero counts as not set, and the arrow keeps its last
  // angle. On a street the angle is not followed; the first fix off the street brings it up to
  // date.
  if (!on_street && m_destination_x != 0.0f && m_destination_y != 0.0f) {
    const int32_t angle = ArrowAngleTowards(data.fix.course, longitude, latitude, m_destination_x, m_destination_y);
    // As the angle moves in steps of 15 degrees, small course changes cause no repaint.
    if (angle != m_arrow_angle) {
      m_arrow_angle = angle;
      if (window != nullptr) InvalidateRect(window, nullptr, FALSE);
    }
  }
}

void SchematicCrossingView::SetSpeed(int32_t speed) {
  CountedLockGuard guard(m_lock);
  // Without a window the value is not remembered, so the same speed is still taken as new once the
  // window exists.
  if (speed == m_last_speed || m_speed_window == nullptr) return;
  m_last_speed = speed;
  m_speed_value = frame::FormatSpeedText(speed, !m_metric);
  m_speed_pending = true;
  // At most one message is under way; speeds arriving meanwhile only replace the text, and the
  // last one is shown. If the post fails the flag stays false, and the next changed speed tries
  // again.
  if (!m_speed_posted && PostMessageW(m_window, kApplySpeedText, 0, 0)) m_speed_posted = true;
}

void SchematicCrossingView::OnApplySpeedText(WPARAM, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  std::u16string text;
  {
    CountedLockGuard guard(m_lock);
    // Reset under the same lock that reads the text, so a speed stored after this block posts a
    // new message and is not lost.
    m_speed_posted = false;
    if (!m_speed_pending) return;
    m_speed_pending = false;
    text = m_speed_value;
  }
  // Outside the lock, because SetWindowTextW sends a message to the control.
  if (HWND speed = SpeedWindow()) SetWindowTextW(speed, text.c_str());
}

void SchematicCrossingView::SetDestination(float x, float y) {
  CountedLockGuard guard(m_lock);
  m_destination_x = x;
  m_destination_y = y;
}

// Acts on the distance at the next paint and on the speed text when the next different speed
// arrives.
void SchematicCrossingView::SetMetric(bool metric) {
  CountedLockGuard guard(m_lock);
  m_metric = metric;
}

int32_t SchematicCrossingView::ArrowAngle() {
  CountedLockGuard guard(m_lock);
  return m_arrow_angle;
}

// -1 while no distance box is shown.
int32_t SchematicCrossingView::ShownDistance() {
  CountedLockGuard guard(m_lock);
  return m_distance;
}

bool SchematicCrossingView::OnStreet() {
  CountedLockGuard guard(m_lock);
  return m_on_street;
}

int32_t SchematicCrossingView::PicturesBuilt() {
  CountedLockGuard guard(m_lock);
  return m_pictures_built;
}

// Call with m_lock held. The bitmap is taken out of the memory context before both are deleted.
// The cleared fields make a second call harmless and force PaintPicture to build anew.
void SchematicCrossingView::DropPicture() {
  if (m_memory_dc != nullptr) {
    SelectObject(m_memory_dc, m_previous_bitmap);
    DeleteDC(m_memory_dc);
  }
  if (m_picture != nullptr) DeleteObject(m_picture);
  m_memory_dc = nullptr;
  m_picture = nullptr;
  m_previous_bitmap = nullptr;
  m_picture_size = SIZE{0, 0};
}

// Rectangle draws its border with the pen, so the pen needs the background colour too, or a frame
// would show.
void SchematicCrossingView::FillBackground(HDC dc, const RECT& rect) const {
  HPEN pen = CreatePen(PS_SOLID, 1, kBackground);
  HBRUSH brush = CreateSolidBrush(kBackground);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// Lays out an arrow pointing up, then turns its points about the centre. For a box of 200 by 120
// at the origin, x1 is 65, x2 135, y1 30, y2 90, the tip is at x 100 and the notch at y 70.
void SchematicCrossingView::DrawArrow(HDC dc, const RECT& rect, int32_t angle, COLORREF cross_colour) {
  RoundBox(dc, rect, cross_colour);
  const int w4 = (rect.right - rect.left) / 4;
  const int h4 = (rect.bottom - rect.top) / 4;
  const int x1 = rect.left + w4 + 15;
  const int x2 = rect.right - w4 - 15;
  const int y1 = rect.top + h4;
  const int y2 = rect.bottom - h4;
  const int xm = (x1 + x2) / 2;
  const int yn = y2 - (y2 - y1) / 3;
  const double cx = x1 + (x2 - x1) / 2;
  const double cy = y1 + (y2 - y1) / 2;
  // Negated because y grows downwards on the screen: an angle of 90 turns the tip to the left,
  // matching ArrowAngleTowards.
  const double a = -angle * 0.017453292519943;
  const double c = std::cos(a);
  const double s = std::sin(a);
  auto turn = [&](int x, int y) {
    return POINT{static_cast<LONG>(cx + (x - cx) * c - (y - cy) * s),
                 static_cast<LONG>(cy + (x - cx) * s + (y - cy) * c)};
  };
  const POINT left[] = {turn(xm, y1), turn(x1, y2), turn(xm, yn), turn(xm, y1)};
  const POINT right[] = {turn(xm, y1), turn(x2, y2), turn(xm, yn), turn(xm, y1)};

  HPEN pen = CreatePen(PS_SOLID, 2, kArrowLeft);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  auto half = [dc](const POINT* points, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    Polygon(dc, points, 4);
    SelectObject(dc, old_brush);
    DeleteObject(brush);
  };
  half(left, kArrowLeft);
  // Filled in the box colour, so only the outline of this half stands out.
  half(right, cross_colour);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
}

// Call with m_lock held and an advice present, as OnPaint does. The junction is drawn into a
// memory bitmap and copied from there, so repaints with the same junction, icons and size skip the
// drawing.
void SchematicCrossingView::PaintPicture(HDC dc, const RECT& client) {
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  const RECT& area = FindArea(kDistanceArea);
  // Leaves a margin of a fortieth on each side, 40 more pixels on the left and the height of the
  // distance area on top. A client of 240 by 320 with an area 40 high gives 46, 48, 234, 312.
  const RECT picture{client.left + width / 40 + 40, client.top + height / 40 + (area.bottom - area.top),
                     client.right - width / 40, client.bottom - height / 40};

  const guidance::AdviceRecord& record = m_advice->Current();
  const int32_t link = m_junction_data && m_junction_data->IsValid() ? m_junction_data->Current().link_id : -1;
  const int32_t kind = record.icon;
  int32_t follow_kind = -1;
  // Steps a clone forward, so that the kept advice stays on its current record. With no following
  // record the kind remains -1.
  if (guidance::AdvicePtr next = m_advice->Clone(); next && next->Next() && next->HasContent()) {
    follow_kind = next->Current().icon;
  }

  const bool same = m_memory_dc != nullptr && link == m_key_link && kind == m_key_kind &&
                    follow_kind == m_key_follow_kind && m_picture_size.cx == width && m_picture_size.cy == height;
  if (!same) {
    m_key_link = link;
    m_key_kind = kind;
    m_key_follow_kind = follow_kind;
    DropPicture();
    m_memory_dc = CreateCompatibleDC(dc);
    m_picture = m_memory_dc != nullptr ? CreateCompatibleBitmap(dc, std::max(width, 1), std::max(height, 1)) : nullptr;
    // After a failure there is no memory context left, so this paint shows the plain background
    // and the next one tries again.
    if (m_picture == nullptr) {
      DropPicture();
    } else {
      m_previous_bitmap = SelectObject(m_memory_dc, m_picture);
      m_picture_size = SIZE{width, height};
      FillBackground(m_memory_dc, RECT{0, 0, width, height});
      JunctionImageViewPtr view;
      CreateJunctionImageView(view, m_route, m_engine, m_program_folder);
      int32_t result = 0;
      std::string source = "none";
      // Without a view the bitmap holds just the background. It is kept under the same key, and
      // the build is counted and logged with source "none".
      if (view) {
        view->SetAttributes(kTargetColour, kBackground, kRouteColour, kSideColour, kEntryColour, kBackground,
                            kEnlargement, kRouteWidth, m_radius, kSideWidth, kEntryWidth, u"");
        view->Draw(m_junction_data, m_advice, picture, m_memory_dc, result);
        source = view->SourceText();
      }
      ++m_pictures_built;
      const std::string line = "junction picture: " + std::to_string(link) + " " + std::to_string(kind) + " " +
                               std::to_string(follow_kind) + " " + source + " " + std::to_string(result) + "\n";
      OutputDebugStringA(line.c_str());
    }
  }
  if (m_memory_dc != nullptr) {
    BitBlt(dc, 0, 0, width, height, m_memory_dc, 0, 0, SRCCOPY);
  } else {
    FillBackground(dc, client);
  }
}

void SchematicCrossingView::DrawDistanceBox(HDC dc) {
  if (m_distance < 0) return;
  RECT area = FindArea(kDistanceArea);
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF old_colour = SetTextColor(dc, kTextColour);
  // Before a font has been made, the text uses the one already in the context and nothing needs
  // restoring.
  HGDIOBJ old_font = m_distance_font.Handle() != nullptr ? SelectObject(dc, m_distance_font.Handle()) : nullptr;
  RoundBox(dc, area, m_cross_colour);
  const std::u16string text = frame::FormatDistanceText(m_distance, !m_metric);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (old_font != nullptr) SelectObject(dc, old_font);
  SetTextColor(dc, old_colour);
  SetBkMode(dc, old_mode);
}

// Holds the lock for the whole drawing, so route, advice and cursor cannot change midway; the
// feeding thread waits that long at most for the view.
void SchematicCrossingView::OnPaint(WPARAM, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  HWND window = m_record.Handle();
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  if (dc == nullptr) return;
  RECT client{0, 0, 0, 0};
  GetClientRect(window, &client);
  {
    CountedLockGuard guard(m_lock);
    if (!m_on_street) {
      DrawArrow(dc, client, m_arrow_angle, m_cross_colour);
    } else {
      if (!m_advice) {
        // The box has rounded corners, so the background is laid down first to fill them.
        FillBackground(dc, client);
        DrawArrow(dc, client, m_arrow_angle, m_cross_colour);
      } else {
        PaintPicture(dc, client);
      }
      DrawDistanceBox(dc);
    }
  }
  EndPaint(window, &paint);
}

void SchematicCrossingView::OnSizeMessage(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  // Not handled: the screen object's own handler, entered before this one, has rescaled the "Distance" area.
  if (LOWORD(l_param) == 0 || HIWORD(l_param) == 0) return;
  // An empty rectangle yields only the offset of the scaling, which is added to the font height.
  // With offset 0 and scale 1, 39.5 is truncated to 39 and the height is -39. The clamp keeps the
  // conversion to int in range.
  const int origin = ScaleRect(RECT{0, 0, 0, 0}).top;
  const double scaled = std::trunc(40.0 * ScaleY() - 0.5);
  const int font_height = origin - static_cast<int>(std::clamp(scaled, -1000.0, 1000.0));
  m_distance_font.Create(u"Arial", font_height, true, false, false);
}

// Reports the background as erased, which spares the flicker of an erase before each paint.
void SchematicCrossingView::OnEraseBackground(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  *result = 1;
  *handled = true;
}

void SchematicCrossingView::OnButtonDown(WPARAM, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  // The callback may be empty, and it runs without the view's lock, so it can call back into the
  // view.
  if (m_on_tap) m_on_tap();
}

void SchematicCrossingView::OnCommandMessage(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  // Commands with another id stay unhandled and go on to the default processing.
  if (LOWORD(w_param) != kRepeatButton) return;
  *handled = true;
  if (m_on_command) m_on_command();
}
