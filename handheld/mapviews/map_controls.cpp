// The button column, the texts and the direction arrow on the map canvas.
#include "handheld/mapviews/map_controls.h"

#include <cmath>

#include "handheld/frame/file_locations.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/screen_description.h"
#include "platform/gdi/gdi.h"

namespace {

// Where the texts go when the screen description has no "Arrow" section (design pixels of a 240 x 320 map).
constexpr SIZE kDefaultArrowSize{240, 320};
constexpr RECT kDefaultDistanceRect{2, 2, 110, 40};
constexpr RECT kDefaultSpeedRect{2, 298, 80, 318};

// Each edge is scaled on its own and, for the positive values used here, rounded to the nearest
// pixel: 2 * 1.25 = 2.5 becomes 3.
RECT ScaleRect(const RECT& r, float fx, float fy) {
  auto scale = [](LONG v, float f) { return static_cast<LONG>(std::trunc(static_cast<float>(v) * f + 0.5f)); };
  return RECT{scale(r.left, fx), scale(r.top, fy), scale(r.right, fx), scale(r.bottom, fy)};
}

bool IsEmptyRect(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// A null window is ignored, so callers can pass buttons that were not made. SW_SHOWNA shows a
// window without activating it.
void Show(HWND window, bool show) {
  if (window != nullptr) ShowWindow(window, show ? SW_SHOWNA : SW_HIDE);
}

}  // namespace

// Divides the circle into twelve sectors of 30 degrees, each centred on its arrow: 14 gives 0, 15
// gives 1, and 350 gives step 12, which wraps to 0.
int ArrowIndex(double angle_degrees) {
  // Converting a NaN or an infinity to int is undefined, so such angles take the first arrow.
  if (!std::isfinite(angle_degrees)) return 0;
  const double steps = std::floor((angle_degrees + 15.0) / 30.0);
  // The remainder is taken before the conversion, so a very large angle still fits an int. It
  // keeps the sign: -20 gives step -1, which the next line turns into 11.
  int index = static_cast<int>(std::fmod(steps, 12.0));
  if (index < 0) index += 12;
  return index;
}

// ---- DirectionArrowWindow ----------------------------------------------------------------------------------------

DirectionArrowWindow::DirectionArrowWindow(std::function<void()> apply)
    : m_window(DisplayFlavour::kHandheld), m_apply(std::move(apply)) {
  m_window.Messages().Connect(WM_PAINT, this, &DirectionArrowWindow::OnPaint);
  m_window.Messages().Connect(kApplyPending, this, &DirectionArrowWindow::OnApply);
}

DirectionArrowWindow::~DirectionArrowWindow() {
  // The window goes first, so no paint message can arrive once the bitmaps are deleted.
  m_window.Destroy();
  for (HBITMAP bitmap : m_bitmaps) {
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
}

HWND DirectionArrowWindow::Create(HWND parent, const RECT& rect) {
  if (!m_loaded) {
    // The flag is set before loading, so a bitmap that fails to load is not tried again; it stays
    // null and OnPaint leaves it out.
    m_loaded = true;
    for (size_t i = 0; i < kArrowBitmaps.size(); ++i) {
      m_bitmaps[i] = LoadBitmapW(ResourceInstance(), MAKEINTRESOURCEW(kArrowBitmaps[i]));
    }
  }
  // An existing window is returned as it is; `rect` and `parent` then have no effect.
  if (m_window.Handle() != nullptr) return m_window.Handle();
  // Without WS_VISIBLE the window starts hidden and has to be shown separately. For a child window
  // the menu argument carries its id.
  return m_window.Create(0, WS_CHILD, rect, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(MapControls::kTextId)));
}

void DirectionArrowWindow::SetIndex(int index) {
  // Rejecting values outside the table keeps m_index valid for OnPaint, which uses it unchecked.
  // An unchanged index causes no repaint.
  if (index < 0 || index >= static_cast<int>(kArrowBitmaps.size()) || index == m_index) return;
  m_index = index;
  if (m_window.Handle() != nullptr) InvalidateRect(m_window.Handle(), nullptr, TRUE);
}

void DirectionArrowWindow::OnPaint(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  PAINTSTRUCT paint{};
  // BeginPaint and EndPaint run even without a bitmap, because they validate the window; otherwise
  // Windows would keep sending WM_PAINT.
  HDC dc = BeginPaint(m_window.Handle(), &paint);
  if (HBITMAP bitmap = m_bitmaps[static_cast<size_t>(m_index)]; bitmap != nullptr && dc != nullptr) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, 0, 0, kSide, kSide, memory, 0, 0, SRCCOPY);
    // The bitmap must leave the memory DC before that is deleted, so that it can be selected again
    // at the next paint and deleted in the destructor.
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  EndPaint(m_window.Handle(), &paint);
  *result = 0;
  *handled = true;
}

void DirectionArrowWindow::OnApply(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  if (m_apply) m_apply();
  *result = 0;
  *handled = true;
}

// ---- MapControls -------------------------------------------------------------------------------------------------

MapControls::MapControls(bool navigation_mode, bool follow_position)
    : m_navigation_mode(navigation_mode), m_follow_position(follow_position) {}

MapControls::~MapControls() { DestroyControlWindows(); }

// The pointer is borrowed from the slot and is null for an unknown id or a button that Build did
// not make in the current mode. It becomes invalid with the next Build.
BitmapButton* MapControls::Button(int id) const {
  switch (id) {
    case kPanelButton: return m_panel.get();
    case kNorthButton: return m_north.get();
    case kZoomInButton: return m_zoom_in.get();
    case kZoomOutButton: return m_zoom_out.get();
    case kInfoButton: return m_info.get();
    case kRepeatButton: return m_repeat.get();
    case kRouteButton: return m_route.get();
    case kPreviousButton: return m_previous.get();
    case kNextButton: return m_next.get();
    case kNightButton: return m_night.get();
    case kPickButton: return m_pick.get();
    default: return nullptr;
  }
}

HWND MapControls::ButtonWindow(int id) const {
  BitmapButton* button = Button(id);
  return button != nullptr ? button->GetHwnd() : nullptr;
}

SIZE MapControls::CanvasSize() const {
  RECT client{};
  if (m_canvas != nullptr) GetClientRect(m_canvas->GetWindow(), &client);
  return SIZE{client.right - client.left, client.bottom - client.top};
}

// Creates the controls anew for the current mode. Old windows are destroyed even if there is no
// canvas to build on. The buttons start with an empty rectangle, since CollapsePanel and
// ExpandPanel position them.
void MapControls::Build(bool had_route) {
  DestroyControlWindows();
  if (m_canvas == nullptr || m_canvas->GetWindow() == nullptr) return;
  const HWND parent = m_canvas->GetWindow();
  const HINSTANCE instance = ResourceInstance();
  m_had_route = had_route;
  // A route without navigation mode is a preview, which adds the next, previous and route buttons.
  m_route_preview = had_route && !m_navigation_mode;
  m_controls_shown = true;

  auto make = [&](std::unique_ptr<BitmapButton>& slot, int id, bool toggle, bool transparent, WORD disabled) {
    slot = std::make_unique<BitmapButton>(instance, static_cast<WORD>(id), toggle, transparent, disabled);
    slot->Create(parent, RECT{0, 0, 0, 0}, id);
    // The column starts collapsed, so every button except the panel button is hidden at once.
    if (id != kPanelButton) ShowWindow(slot->GetHwnd(), SW_HIDE);
  };
  make(m_panel, kPanelButton, false, true, 2);
  make(m_info, kInfoButton, true, false, 0);
  make(m_north, kNorthButton, true, false, 895);
  make(m_zoom_in, kZoomInButton, false, false, 0);
  make(m_zoom_out, kZoomOutButton, false, false, 0);
  make(m_repeat, kRepeatButton, false, false, 0);
  make(m_night, kNightButton, false, false, 0);
  // The pick button exists just for the plain map: no navigation, no route and no following of the
  // position.
  if (!m_navigation_mode && !m_route_preview && !m_had_route && !m_follow_position) {
    make(m_pick, kPickButton, true, false, 0);
  }
  if (m_route_preview) {
    make(m_next, kNextButton, false, false, 0);
    make(m_previous, kPreviousButton, false, false, 0);
  }
  if (m_navigation_mode || m_route_preview) make(m_route, kRouteButton, false, false, 0);
  // The new button does not know the earlier choice; m_north_up outlives the windows and restores
  // it.
  m_north->SetState(m_north_up);

  m_distance_text = std::make_unique<StaticControl>(parent, kTextId, kTextBackground, kTextColour, 0);
  m_speed_text = std::make_unique<StaticControl>(parent, kTextId, kTextBackground, kTextColour, 0);
  Show(m_distance_text->GetHwnd(), m_navigation_mode);
  Show(m_speed_text->GetHwnd(), m_navigation_mode || m_follow_position);

  // This comes after all the buttons are made, as it goes through them by id and sets the panel's
  // place and state.
  CollapsePanel();
  m_canvas->SetScaleLimits(0.1, 3000.0);
}

// Places the two texts by the screen description, scaled to `rect`, and gives them new fonts. With
// a 240 x 320 design and a 480 x 640 map, the default distance rectangle 2, 2, 110, 40 becomes 4,
// 4, 220, 80.
void MapControls::Layout(const RECT& rect) {
  const std::u16string file = ScreenDescriptionFile();
  SIZE design = ReadScreenRect(u"Arrow", file);
  RECT distance = ReadControlRectPlain(u"Arrow", u"Distance", file);
  RECT speed = ReadControlRectPlain(u"Arrow", u"Speed", file);
  // The defaults apply when the size and both rectangles are all empty; a partly filled section is
  // used as it stands.
  if (design.cx == 0 && design.cy == 0 && IsEmptyRect(distance) && IsEmptyRect(speed)) {
    design = kDefaultArrowSize;
    distance = kDefaultDistanceRect;
    speed = kDefaultSpeedRect;
  }
  // A design size of 0 scales by 1.
  const float width = static_cast<float>(rect.right - rect.left), height = static_cast<float>(rect.bottom - rect.top);
  const float fx = design.cx > 0 ? width / static_cast<float>(design.cx) : 1.0f;
  const float fy = design.cy > 0 ? height / static_cast<float>(design.cy) : 1.0f;
  const RECT d = ScaleRect(distance, fx, fy);
  const RECT s = ScaleRect(speed, fx, fy);
  if (m_distance_text) MoveWindow(m_distance_text->GetHwnd(), d.left, d.top, d.right - d.left, d.bottom - d.top, TRUE);
  if (m_speed_text) MoveWindow(m_speed_text->GetHwnd(), s.left, s.top, s.right - s.left, s.bottom - s.top, TRUE);

  // WM_SETFONT does not pass on ownership, so the fonts belong to this class and are released here
  // or in DestroyControlWindows.
  if (m_distance_font != nullptr) DeleteObject(m_distance_font);
  if (m_speed_font != nullptr) DeleteObject(m_speed_font);
  // The distance text grows with the map's height; the speed text keeps one size.
  const int distance_height = static_cast<int>(std::max(-1000.0f, std::trunc(0.5f - 40.0f * fy)));
  m_distance_font = CreateFontW(distance_height, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial");
  m_speed_font = CreateFontW(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 4, 0, u"Arial");
  if (m_distance_text)
    SendMessageW(m_distance_text->GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(m_distance_font), 1);
  if (m_speed_text) SendMessageW(m_speed_text->GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(m_speed_font), 1);
}

// Hides the column and leaves just the panel button in the lower right corner of the canvas.
void MapControls::CollapsePanel() {
  const SIZE size = CanvasSize();
  for (int id : {kNorthButton, kZoomInButton, kZoomOutButton, kInfoButton, kRepeatButton, kRouteButton,
                 kPreviousButton, kNextButton, kNightButton, kPickButton}) {
    Show(ButtonWindow(id), false);
  }
  if (HWND panel = ButtonWindow(kPanelButton); panel != nullptr) {
    ShowWindow(panel, SW_SHOWNA);
    MoveWindow(panel, size.cx - kButtonWidth, size.cy - kPanelHeight, kButtonWidth, kPanelHeight, TRUE);
  }
  m_panel_expanded = false;
}

// Shows the buttons that suit the mode and stacks them below the panel button, which moves up to
// make room. The rules for showing and for placing must agree, because `place` checks whether a
// button exists, not whether it is visible.
void MapControls::ExpandPanel() {
  const SIZE size = CanvasSize();
  const int x = size.cx - kButtonWidth;
  Show(ButtonWindow(kPanelButton), true);
  Show(ButtonWindow(kInfoButton), !m_navigation_mode);
  Show(ButtonWindow(kNorthButton), m_navigation_mode || m_follow_position);
  Show(ButtonWindow(kRepeatButton), m_navigation_mode);
  for (int id :
       {kZoomInButton, kZoomOutButton, kNightButton, kPickButton, kNextButton, kPreviousButton, kRouteButton}) {
    Show(ButtonWindow(id), true);  // null for those not made
  }
  // The start height follows from the number of buttons, 20 pixels for the panel and 29 for each
  // button. Navigation has six: 20 + 6 * 29 = 194, so starting at 195 ends one pixel above the
  // lower edge. A button added to a mode needs 29 more here.
  const int y0 = m_navigation_mode ? size.cy - 195 : m_route_preview ? size.cy - 224 : size.cy - 166;
  if (HWND panel = ButtonWindow(kPanelButton); panel != nullptr)
    MoveWindow(panel, x, y0, kButtonWidth, kPanelHeight, TRUE);
  int y = y0 + 20;
  auto place = [&](int id) {
    if (HWND window = ButtonWindow(id); window != nullptr) {
      MoveWindow(window, x, y, kButtonWidth, kButtonHeight, TRUE);
      y += 29;
    }
  };
  if (m_pick) {
    MoveWindow(m_pick->GetHwnd(), x, y, kButtonWidth, kButtonHeight, TRUE);
    // This equals the usual step, 20 + 29 = 49, so the night button follows directly below.
    y = y0 + 49;
  }
  place(kNightButton);
  // The repeat button is made in every mode, so placing it without this test would leave a gap for
  // a hidden window.
  if (m_navigation_mode) place(kRepeatButton);
  // The north button takes the place that the info button has outside navigation.
  place(m_navigation_mode ? kNorthButton : kInfoButton);
  if (!m_navigation_mode && m_follow_position) place(kNorthButton);
  place(kZoomInButton);
  place(kZoomOutButton);
  if (m_route_preview) {
    place(kNextButton);
    place(kPreviousButton);
  }
  place(kRouteButton);
  m_panel_expanded = true;
}

// The windows are hidden but kept, and m_panel_expanded is left unchanged.
void MapControls::HideControlWindows() {
  for (int id : {kPanelButton, kNorthButton, kZoomInButton, kZoomOutButton, kInfoButton, kRepeatButton, kRouteButton,
                 kPreviousButton, kNextButton, kNightButton, kPickButton}) {
    Show(ButtonWindow(id), false);
  }
  Show(DistanceWindow(), false);
  Show(SpeedWindow(), false);
  m_controls_shown = false;
}

// Can be called repeatedly, as Build and the destructor do: empty slots and null fonts are passed
// over. The fonts are deleted after the texts that use them are gone.
void MapControls::DestroyControlWindows() {
  m_panel.reset();
  m_north.reset();
  m_zoom_in.reset();
  m_zoom_out.reset();
  m_info.reset();
  m_repeat.reset();
  m_night.reset();
  m_route.reset();
  m_previous.reset();
  m_next.reset();
  m_pick.reset();
  m_distance_text.reset();
  m_speed_text.reset();
  if (m_distance_font != nullptr) DeleteObject(m_distance_font);
  if (m_speed_font != nullptr) DeleteObject(m_speed_font);
  // Clearing the handles keeps a later Layout or a second call from deleting the same fonts again.
  m_distance_font = m_speed_font = nullptr;
}

// Info and pick mode exclude each other, so switching one on releases the other's button.
void MapControls::SetInfoMode(bool on) {
  if (on && m_pick && m_pick->GetState()) {
    m_pick->SetState(false);
    m_pick_mode = false;
  }
  m_info_mode = on;
  // The bit is flipped, not set from `on`, so this must be called once for each change; a second
  // call with the same value would undo the first.
  if (m_canvas != nullptr) m_canvas->ViewSettings().highlight ^= 1;
}

void MapControls::SetPickMode(bool on) {
  if (on && m_info && m_info->GetState()) {
    m_info->SetState(false);
    m_info_mode = false;
    // Info mode ends here without SetInfoMode, so its highlight bit has to be flipped back at this
    // point too.
    if (m_canvas != nullptr) m_canvas->ViewSettings().highlight ^= 1;
  }
  m_pick_mode = on;
}

// Returns false for an unknown id or a button not made, so the caller can tell that the command
// was not handled. Cases that break go on to write the position file; those that return directly
// skip it.
bool MapControls::HandleButton(int id) {
  BitmapButton* button = Button(id);
  if (button == nullptr) return false;
  switch (id) {
    case kPanelButton:
      if (m_panel_expanded) {
        CollapsePanel();
      } else {
        ExpandPanel();
      }
      return true;
    case kNorthButton:
      // The button's own state is taken over, and the heading-up setting is its opposite: a
      // pressed north button turns heading-up off.
      m_north_up = button->GetState();
      SetHeadingUp(!m_north_up);
      break;
    case kZoomInButton: ZoomByButton(true); break;
    case kZoomOutButton: ZoomByButton(false); break;
    case kInfoButton: SetInfoMode(button->GetState()); return true;
    case kRepeatButton: OwnerCommand(); return true;
    case kRouteButton: ShowWholeRouteByButton(); break;
    case kPreviousButton: PreviousTourPoint(); break;
    case kNextButton: NextTourPoint(); break;
    case kNightButton: ToggleNight(); return true;
    case kPickButton: SetPickMode(button->GetState()); return true;
    default: return false;
  }
  WritePositionFileAfterMove();
  return true;
}
