/*
 * Builds a screen's child windows from its description section and keeps them placed as the parent
 * changes size. The create methods make a window, register its key in m_layout and sometimes
 * m_overlays, list it for a font, and keep the owning object in a vector. Position and font arrive
 * only with Rescale, which ResizingScreen runs on WM_SIZE, so a control added later waits for the
 * next one. BackgroundScreen adds a picture, and its owner must call ShowOverlaysAgain after
 * PaintBackground to bring the overlays back.
 */
#include "handheld/toolkit/screen_object.h"

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/user/window.h"

namespace {

const RECT kNoRect{0, 0, 0, 0};

// The product in single precision, widened, rounded half up by adding 0.5 and truncating: screen coordinates are
// not negative, so this is the nearest integer.
LONG Scale(LONG value, float factor) {
  const float product = static_cast<float>(value) * factor;
  return static_cast<LONG>(static_cast<double>(product) + 0.5);
}

}  // namespace

ScreenObject::ScreenObject(std::u16string_view section, std::u16string file)
    : m_name(section), m_file(std::move(file)) {
  m_design_size = ReadScreenRect(m_name, m_file);
  IniReadString(m_help_topic, m_name, u"Htp", m_file, u"CE_Navigation.htc");
}

ScreenObject::~ScreenObject() {
  // The controls go before the fonts: WM_SETFONT lends a font without passing ownership, so a live
  // control would be left with a deleted one.
  m_statics.clear();
  m_custom_controls.clear();
  m_buttons.clear();
  if (m_button_font) DeleteObject(m_button_font);
  if (m_control_font) DeleteObject(m_control_font);
}

ScreenObject::Entry ScreenObject::MakeEntry(std::u16string_view key, HWND window, int32_t id) const {
  Entry entry;
  entry.window = window;
  entry.id = id;
  entry.design = ReadControlRectPlain(m_name, key, m_file);
  // A window's entry reports its unscaled design rectangle until the next Rescale; AddArea
  // overwrites this value at once.
  entry.current = entry.design;
  return entry;
}

void ScreenObject::AddControl(std::u16string_view key, HWND window) { m_layout.push_back(MakeEntry(key, window, 0)); }

void ScreenObject::AddOverlay(std::u16string_view key, HWND window) {
  m_overlays.push_back(MakeEntry(key, window, 0));
}

void ScreenObject::AddArea(std::u16string_view key, int32_t id) {
  Entry entry = MakeEntry(key, nullptr, id);
  entry.current = ScaleRect(entry.design);
  m_layout.push_back(entry);
}

// The reference points into m_layout, so registering another control or area can invalidate it,
// and Rescale changes its contents. Copy the rectangle to keep it.
const RECT& ScreenObject::FindArea(int32_t id) const {
  for (const Entry& entry : m_layout) {
    if (entry.window == nullptr && entry.id == id) return entry.current;
  }
  return kNoRect;
}

const RECT& ScreenObject::FindControlRect(HWND window) const {
  for (const Entry& entry : m_layout) {
    // Areas are stored with a null window, so a null argument would match the first area without
    // this test.
    if (entry.window == window && window != nullptr) return entry.current;
  }
  return kNoRect;
}

// Edges are scaled separately, not as position plus width, so neighbours that share an edge in the
// design still touch. At 1.5, edges 3 and 6 become 5 and 9, a width of 4.
RECT ScreenObject::ScaleRect(const RECT& design) const {
  return RECT{m_offset_x + Scale(design.left, m_scale_x), m_offset_y + Scale(design.top, m_scale_y),
              m_offset_x + Scale(design.right, m_scale_x), m_offset_y + Scale(design.bottom, m_scale_y)};
}

void ScreenObject::Rescale(int width, int height) {
  if (width == 0 || height == 0) return;
  // A section without a design size keeps scale 1.0: dividing by it would place every control at infinity.
  if (m_design_size.cx > 0 && m_design_size.cy > 0) {
    // The two axes scale independently: a 240 x 320 design in a 480 x 320 client gets 2.0 across
    // and 1.0 down.
    m_scale_x = static_cast<float>(width) / static_cast<float>(m_design_size.cx);
    m_scale_y = static_cast<float>(height) / static_cast<float>(m_design_size.cy);
  }
  // From here on a section without a design size is handled too: its windows move at the scale
  // already held and its fonts are renewed.
  m_offset_x = 0;
  m_offset_y = 0;
  for (Entry& entry : m_layout) {
    entry.current = ScaleRect(entry.design);
    if (entry.window) {
      // FALSE suppresses repainting, so the owner has to repaint after a size change.
      MoveWindow(entry.window, entry.current.left, entry.current.top, entry.current.right - entry.current.left,
                 entry.current.bottom - entry.current.top, FALSE);
    }
  }
  if (m_button_font) DeleteObject(m_button_font);
  if (m_control_font) DeleteObject(m_control_font);
  m_button_font = CreateControlFont();
  m_control_font = CreateControlFont();
  // The last argument 0 asks each control not to redraw at once, in line with the silent move
  // above.
  for (HWND window : m_button_windows) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(m_button_font), 0);
  for (HWND window : m_control_windows) {
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(m_control_font), 0);
  }
}

void ScreenObject::ShowOverlays(bool show) {
  for (const Entry& entry : m_overlays) ShowWindow(entry.window, show ? SW_SHOW : SW_HIDE);
}

void ScreenObject::ShowLayoutWindows(bool show) {
  for (const Entry& entry : m_layout) {
    if (entry.window) ShowWindow(entry.window, show ? SW_SHOW : SW_HIDE);
  }
}

void ScreenObject::AddFontReceiver(HWND window, bool button) {
  (button ? m_button_windows : m_control_windows).push_back(window);
}

HFONT ScreenObject::CreateControlFont() {
  LOGFONTW log{};
  // A negative height asks for the character height, without the internal leading a positive cell
  // height includes.
  log.lfHeight = -11;
  log.lfWeight = 700;
  log.lfQuality = ANTIALIASED_QUALITY;
  const char16_t face[] = u"Arial";
  // The array size includes the terminator, so six characters are copied for the five letters.
  for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) log.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&log);
}

// Which arguments count depends on the kind: extra_style reaches only combo boxes and edits,
// visible only buttons, and toggle and third_image only kBitmapButton.
HWND ScreenObject::CreateControl(std::u16string_view key, int id, bool visible, bool toggle, DWORD extra_style,
                                 WORD third_image) {
  ControlKind kind = ControlKind::kNone;
  // Only the kind is wanted here; AddControl reads the key again for the rectangle.
  ReadControlRect(m_name, key, m_file, &kind);
  if (kind == ControlKind::kNone) return nullptr;
  if (kind == ControlKind::kComboBox || kind == ControlKind::kEdit) {
    std::unique_ptr<CustomControl> control;
    if (kind == ControlKind::kComboBox) {
      control = std::make_unique<ComboBoxControl>(GetHwnd(), id, 0x78571E, extra_style);
    } else {
      control = std::make_unique<EditControl>(GetHwnd(), id, 0x78571E, extra_style | ES_AUTOHSCROLL);
    }
    // The handle is taken before the move below, which leaves the local pointer null.
    HWND window = control->GetHwnd();
    AddControl(key, window);
    AddFontReceiver(window, false);
    m_custom_controls.push_back(std::move(control));
    return window;
  }
  std::unique_ptr<BitmapButton> button;
  if (kind == ControlKind::kBitmapButton) {
    button = std::make_unique<BitmapButton>(ResourceInstance(), static_cast<WORD>(id), toggle, true, third_image);
  } else {
    button = std::make_unique<BitmapButton>(ResourceInstance(), static_cast<WORD>(id), static_cast<int>(kind));
  }
  const std::u16string caption = LoadResourceString(static_cast<unsigned>(id), 64);
  HWND window = button->Create(GetHwnd(), RECT{0, 0, 0, 0}, id, caption.c_str(), WS_TABSTOP);
  if (window && !visible) ShowWindow(window, SW_HIDE);
  AddControl(key, window);
  // A button is in both lists: m_layout moves it, and m_overlays hides it while the background is
  // painted.
  AddOverlay(key, window);
  AddFontReceiver(window, true);
  m_buttons.push_back(std::move(button));
  return window;
}

// Unlike CreateControl, this makes the window even when its key is missing; the rectangle is then
// all zero and the indicator has no visible size. CreateLogoBox works the same way.
HWND ScreenObject::CreateGpsIndicator() {
  auto indicator = std::make_unique<GpsIndicator>();
  HWND window = indicator->Create(GetHwnd(), RECT{0, 0, 0, 0}, 1138,
                                  LoadResourceString(1138, 64).c_str(), WS_TABSTOP);
  if (window) ShowWindow(window, SW_HIDE);
  AddControl(u"RealGPS", window);
  AddOverlay(u"RealGPS", window);
  AddFontReceiver(window, true);
  m_buttons.push_back(std::move(indicator));
  return window;
}

HWND ScreenObject::CreateLogoBox() {
  auto logo = std::make_unique<LogoBox>();
  HWND window = logo->Create(GetHwnd(), RECT{0, 0, 0, 0}, 0, u"", WS_TABSTOP);
  if (window) ShowWindow(window, SW_HIDE);
  AddControl(u"RealLOGO", window);
  AddOverlay(u"RealLOGO", window);
  AddFontReceiver(window, true);
  m_buttons.push_back(std::move(logo));
  return window;
}

HWND ScreenObject::CreateStatic(std::u16string_view key, int id, COLORREF text_colour, COLORREF background,
                                DWORD extra_style) {
  return CreateTextStatic(LoadResourceString(static_cast<unsigned>(id), 128), key, id, text_colour, background,
                          extra_style);
}

HWND ScreenObject::CreateTextStatic(const std::u16string& text, std::u16string_view key, int id,
                                    COLORREF text_colour, COLORREF background, DWORD extra_style) {
  auto label = std::make_unique<StaticControl>(GetHwnd(), id, background, text_colour, extra_style);
  HWND window = label->GetHwnd();
  if (window) SetWindowTextW(window, text.c_str());
  AddControl(key, window);
  // A label with a solid background stays out of the overlay list and remains visible during
  // background painting.
  if (background == static_cast<COLORREF>(-1)) AddOverlay(key, window);
  AddFontReceiver(window, false);
  m_statics.push_back(std::move(label));
  return window;
}

// Searches only m_buttons, so the id of a combo box, edit or static gives null.
BitmapButton* ScreenObject::FindButton(int id) const {
  for (const auto& button : m_buttons) {
    if (button->GetHwnd() && GetDlgCtrlID(button->GetHwnd()) == id) return button.get();
  }
  return nullptr;
}

void ScreenObject::EnableControl(int id, bool enable) {
  // Looks among all children of the screen's window, so controls not held in this object's vectors
  // are reached too.
  HWND control = GetDlgItem(GetHwnd(), id);
  if (!control) return;
  EnableWindow(control, enable ? TRUE : FALSE);
  // Requests a redraw in the new state without erasing first, which avoids flicker.
  InvalidateRect(control, nullptr, FALSE);
}

bool ScreenObject::IsControlEnabled(int id) const {
  HWND control = GetDlgItem(GetHwnd(), id);
  return control != nullptr && IsWindowEnabled(control);
}

void ScreenObject::ShowControl(int id, bool show) {
  if (HWND control = GetDlgItem(GetHwnd(), id)) ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

// Covers buttons, combo boxes and edits but leaves the static texts alone. ShowLayoutWindows
// instead goes by the registered entries, which include statics.
void ScreenObject::ShowAllControls(bool show) {
  for (const auto& button : m_buttons) ShowWindow(button->GetHwnd(), show ? SW_SHOW : SW_HIDE);
  for (const auto& control : m_custom_controls) ShowWindow(control->GetHwnd(), show ? SW_SHOW : SW_HIDE);
}

void ScreenObject::SetControlState(int id, bool state) {
  // Sets every button with this id, whereas GetControlState reports the first one found.
  for (const auto& button : m_buttons) {
    if (button->GetHwnd() && GetDlgCtrlID(button->GetHwnd()) == id) button->SetState(state);
  }
}

bool ScreenObject::GetControlState(int id) const {
  const BitmapButton* button = FindButton(id);
  return button != nullptr && button->GetState();
}

ResizingScreen::ResizingScreen(WindowBase* window, std::u16string_view section, std::u16string file)
    : ScreenObject(section, std::move(file)), m_window(window) {
  // Without a window nothing triggers Rescale, and GetHwnd returns null.
  if (m_window) m_window->Messages().Connect(WM_SIZE, this, &ResizingScreen::OnSize);
}

void ResizingScreen::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  // WM_SIZE packs the client width in the low word and the height in the high word: 0x014000F0
  // means 240 x 320.
  Rescale(LOWORD(l_param), HIWORD(l_param));
}

BackgroundScreen::BackgroundScreen(WindowBase* window, std::u16string_view section, std::u16string file)
    : ResizingScreen(window, section, std::move(file)) {
  std::u16string bitmap;
  IniReadString(bitmap, Name(), u"Bitmap", File(), u"");
  m_background = MakeNamedImage(ImageFolder(), bitmap);
  if (window) window->Messages().Connect(WM_ERASEBKGND, this, &BackgroundScreen::OnEraseBackground);
}

void BackgroundScreen::PaintBackground(HDC dc) {
  // The overlays are hidden even when there is no picture to draw, and they stay hidden on return.
  ShowOverlays(false);
  RECT client{0, 0, 0, 0};
  GetClientRect(GetHwnd(), &client);
  if (m_background) m_background->Draw(dc, client, SRCCOPY, false);
}

// Claiming the message as handled keeps default processing from filling the client area with the
// class brush.
void BackgroundScreen::OnEraseBackground(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  *result = 1;
  *handled = true;
}
