#include "handheld/toolkit/screen_object.h"

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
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
  if (m_button_font) DeleteObject(m_button_font);
  if (m_control_font) DeleteObject(m_control_font);
}

ScreenObject::Entry ScreenObject::MakeEntry(std::u16string_view key, HWND window, int32_t id) const {
  Entry entry;
  entry.window = window;
  entry.id = id;
  entry.design = ReadControlRectPlain(m_name, key, m_file);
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

const RECT& ScreenObject::FindArea(int32_t id) const {
  for (const Entry& entry : m_layout) {
    if (entry.window == nullptr && entry.id == id) return entry.current;
  }
  return kNoRect;
}

const RECT& ScreenObject::FindControlRect(HWND window) const {
  for (const Entry& entry : m_layout) {
    if (entry.window == window && window != nullptr) return entry.current;
  }
  return kNoRect;
}

RECT ScreenObject::ScaleRect(const RECT& design) const {
  return RECT{m_offset_x + Scale(design.left, m_scale_x), m_offset_y + Scale(design.top, m_scale_y),
              m_offset_x + Scale(design.right, m_scale_x), m_offset_y + Scale(design.bottom, m_scale_y)};
}

void ScreenObject::Rescale(int width, int height) {
  if (width == 0 || height == 0) return;
  // A section without a design size keeps scale 1.0: dividing by it would place every control at infinity.
  if (m_design_size.cx > 0 && m_design_size.cy > 0) {
    m_scale_x = static_cast<float>(width) / static_cast<float>(m_design_size.cx);
    m_scale_y = static_cast<float>(height) / static_cast<float>(m_design_size.cy);
  }
  m_offset_x = 0;
  m_offset_y = 0;
  for (Entry& entry : m_layout) {
    entry.current = ScaleRect(entry.design);
    if (entry.window) {
      MoveWindow(entry.window, entry.current.left, entry.current.top, entry.current.right - entry.current.left,
                 entry.current.bottom - entry.current.top, FALSE);
    }
  }
  if (m_button_font) DeleteObject(m_button_font);
  if (m_control_font) DeleteObject(m_control_font);
  m_button_font = CreateControlFont();
  m_control_font = CreateControlFont();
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
  log.lfHeight = -11;
  log.lfWeight = 700;
  log.lfQuality = ANTIALIASED_QUALITY;
  const char16_t face[] = u"Arial";
  for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) log.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&log);
}

ResizingScreen::ResizingScreen(WindowBase* window, std::u16string_view section, std::u16string file)
    : ScreenObject(section, std::move(file)), m_window(window) {
  if (m_window) m_window->Messages().Connect(WM_SIZE, this, &ResizingScreen::OnSize);
}

void ResizingScreen::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) {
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
  ShowOverlays(false);
  RECT client{0, 0, 0, 0};
  GetClientRect(GetHwnd(), &client);
  if (m_background) m_background->Draw(dc, client, SRCCOPY, false);
}

void BackgroundScreen::OnEraseBackground(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  *result = 1;
  *handled = true;
}
