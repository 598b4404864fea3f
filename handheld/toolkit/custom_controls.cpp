#include "handheld/toolkit/custom_controls.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "handheld/frame/shell_wrappers.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/controls/control_types.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace {

constexpr WCHAR kListClass[] = u"CUSTOMLISTBOX";
constexpr WCHAR kComboClass[] = u"CUSTOMCOMBOBOX";
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kDoubleTapMs = 1000;
constexpr int kTabScanCode = 15;

void RegisterCustomClass(const WCHAR* name) {
  WNDCLASSW wc{};
  wc.style = 0x4203;  // CS_VREDRAW | CS_HREDRAW | CS_NOCLOSE | CS_GLOBALCLASS
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = ResourceInstance();
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(kIdcArrow));
  wc.hbrBackground = CreateSolidBrush(0x78571E);
  wc.lpszClassName = name;
  // A repeated registration fails harmlessly; its brush is not kept.
  if (!RegisterClassW(&wc)) DeleteObject(wc.hbrBackground);
}

bool SameClass(const WCHAR* a, const WCHAR* b) { return std::u16string_view(a) == std::u16string_view(b); }

POINT PointOf(LPARAM l_param) {
  return POINT{static_cast<short>(LOWORD(l_param)), static_cast<short>(HIWORD(l_param))};
}

LPARAM LParamOf(POINT p) { return MAKELPARAM(p.x, p.y); }

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

RECT ClientOf(HWND window) {
  RECT r{0, 0, 0, 0};
  GetClientRect(window, &r);
  return r;
}

// A window's rectangle in the client coordinates of `parent` (screen coordinates when `parent` is null).
RECT RectIn(HWND window, HWND parent) {
  RECT r{0, 0, 0, 0};
  GetWindowRect(window, &r);
  if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void FillTriangle(HDC dc, POINT a, POINT b, POINT c, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  const POINT points[3] = {a, b, c};
  Polygon(dc, points, 3);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// An outline: sunken (white and black edges) while pressed, else in `colour`.
void Outline(HDC dc, const RECT& r, bool pressed, COLORREF colour) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  const COLORREF light = pressed ? RGB(0, 0, 0) : colour;
  const COLORREF dark = pressed ? RGB(255, 255, 255) : colour;
  Line(dc, r.left, r.bottom - 1, r.left, r.top, light);
  Line(dc, r.left, r.top, r.right - 1, r.top, light);
  Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, dark);
  Line(dc, r.right - 1, r.bottom - 1, r.left, r.bottom - 1, dark);
}

// The longest tail of `text` that fits `width` with the selected font (all of it when all or nothing fits).
std::u16string TailThatFits(HDC dc, const std::u16string& text, int width) {
  for (size_t start = 0; start < text.size(); ++start) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str() + start, static_cast<int>(text.size() - start), &size);
    if (size.cx <= width) return start == text.size() ? text : text.substr(start);
  }
  return text;
}

}  // namespace

// ---- CustomControl ----

CustomControl::CustomControl(HWND parent, int id, COLORREF background, const WCHAR* class_name, DWORD extra_style,
                             COLORREF text_colour)
    : m_parent_window(parent),
      m_background(background),
      m_text_colour(text_colour),
      m_edit(SameClass(class_name, u"Edit")),
      m_id(id) {
  if (background != static_cast<COLORREF>(-1)) m_brush = CreateSolidBrush(background);
  if (SameClass(class_name, kListClass) || SameClass(class_name, kComboClass)) {
    RegisterCustomClass(kListClass);
    RegisterCustomClass(kComboClass);
  }
  MessageMap& own = m_own.Messages();
  AddColourHandlers(own);
  own.Connect(WM_KEYDOWN, this, &CustomControl::OnKeyDown);
  own.Connect(WM_KEYUP, this, &CustomControl::OnKeyUp);
  own.Connect(WM_CHAR, this, &CustomControl::OnChar);
  AddColourHandlers(m_parent_table.Messages());
  m_hwnd = CreateWindowExW(0, class_name, u"", extra_style | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ResourceInstance(), nullptr);
  if (m_hwnd) {
    m_own.Attach(m_hwnd);
    if (parent) m_parent_table.Attach(m_hwnd, parent);
  }
}

CustomControl::~CustomControl() {
  DestroyControl();
  if (m_brush) DeleteObject(m_brush);
}

void CustomControl::DestroyControl() {
  m_parent_table.Detach();
  m_own.Detach();
  if (m_hwnd) DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
}

void CustomControl::AddColourHandlers(MessageMap& map) {
  map.Connect(WM_CTLCOLORLISTBOX, this, &CustomControl::OnCtlColor);
  map.Connect(WM_CTLCOLOREDIT, this, &CustomControl::OnCtlColor);
  map.Connect(WM_CTLCOLORSTATIC, this, &CustomControl::OnCtlColorStatic);
  map.Connect(kSetTextColour, this, &CustomControl::OnSetTextColour);
  map.Connect(WM_CTLCOLORBTN, this, &CustomControl::OnCtlColorBtn);
}

void CustomControl::OnCtlColor(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
  HDC dc = reinterpret_cast<HDC>(w_param);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, m_text_colour);
  if (m_brush) SetBkColor(dc, m_background);
  *result = reinterpret_cast<LRESULT>(m_brush ? m_brush : GetStockObject(NULL_BRUSH));
  *handled = true;
}

void CustomControl::OnCtlColorStatic(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
  HDC dc = reinterpret_cast<HDC>(w_param);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, m_text_colour);
  if (m_brush) {
    SetBkColor(dc, m_background);
    *result = reinterpret_cast<LRESULT>(m_brush);
  } else {
    *result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
  }
  *handled = true;
}

void CustomControl::OnCtlColorBtn(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  if (m_edit) OnCtlColorStatic(w_param, l_param, result, handled);
}

void CustomControl::OnSetTextColour(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  m_text_colour = static_cast<COLORREF>(w_param);
}

void CustomControl::OnKeyDown(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  const bool tab_with_control = HIWORD(l_param) == kTabScanCode && GetAsyncKeyState(VK_CONTROL) < 0;
  if (w_param == VK_RETURN || w_param == VK_F1 || tab_with_control) {
    SendMessageW(GetParent(m_hwnd), WM_KEYDOWN, w_param, l_param);
    *handled = true;
  }
}

void CustomControl::OnKeyUp(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  if (w_param == VK_SPACE) {
    SendMessageW(GetParent(m_hwnd), WM_KEYUP, w_param, l_param);
    *handled = true;
  }
}

void CustomControl::OnChar(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  // '|' separates the fields of stored destinations: no text typed by the user may hold it.
  if ((m_edit && w_param == u'|') || w_param == u'\t' || w_param == u'\r') *handled = true;
}

// ---- ListBoxControl ----

ListBoxControl::ListBoxControl(HWND parent, int id, COLORREF colour, DWORD style, std::vector<int32_t> columns)
    : CustomControl(parent, id, colour, kListClass, style, 0xFFFFFF), m_columns(std::move(columns)), m_style(style) {
  MessageMap& own = Own();
  own.Connect(WM_PAINT, this, &ListBoxControl::OnPaint);
  own.Connect(WM_LBUTTONDOWN, this, &ListBoxControl::OnButtonDown);
  own.Connect(WM_LBUTTONUP, this, &ListBoxControl::OnButtonUp);
  own.Connect(WM_MOUSEMOVE, this, &ListBoxControl::OnMouseMove);
  own.Connect(WM_TIMER, this, &ListBoxControl::OnTimer);
  own.Connect(WM_SIZE, this, &ListBoxControl::OnSize);
  own.Connect(WM_SETFONT, this, &ListBoxControl::OnSetFont);
  own.Connect(WM_KEYDOWN, this, &ListBoxControl::OnKeyDown);
  own.Connect(WM_LBUTTONDBLCLK, this, &ListBoxControl::OnDoubleClick);
  own.Connect(LB_ADDSTRING, this, &ListBoxControl::OnAddString);
  own.Connect(LB_INSERTSTRING, this, &ListBoxControl::OnInsertString);
  own.Connect(LB_DELETESTRING, this, &ListBoxControl::OnDeleteString);
  own.Connect(LB_RESETCONTENT, this, &ListBoxControl::OnResetContent);
  own.Connect(LB_SETCURSEL, this, &ListBoxControl::OnSetCurSel);
  own.Connect(LB_GETCURSEL, this, &ListBoxControl::OnGetCurSel);
  own.Connect(LB_GETTEXT, this, &ListBoxControl::OnGetText);
  own.Connect(LB_GETTEXTLEN, this, &ListBoxControl::OnGetTextLen);
  own.Connect(LB_GETCOUNT, this, &ListBoxControl::OnGetCount);
  own.Connect(LB_SETITEMHEIGHT, this, &ListBoxControl::OnSetItemHeight);
}

ListBoxControl::~ListBoxControl() {
  DestroyControl();
  if (m_font) DeleteObject(m_font);
}

const std::u16string& ListBoxControl::ItemText(int index) const {
  static const std::u16string kNone;
  return index >= 0 && index < Count() ? Row(static_cast<size_t>(index)) : kNone;
}

int ListBoxControl::GetItemText(int index, WCHAR* buffer, int count) const {
  if (index < 0 || index >= Count() || buffer == nullptr || count <= 0) return LB_ERR;
  const std::u16string& text = Row(static_cast<size_t>(index));
  const int n = std::min(static_cast<int>(text.size()), count - 1);
  std::copy(text.begin(), text.begin() + n, buffer);
  buffer[n] = u'\0';
  return n;
}

int ListBoxControl::VisibleRows() const {
  const RECT client = ClientOf(GetHwnd());
  // An item height below 1 counts as 1: rows, paints and hit tests divide by it.
  return (client.bottom - client.top) / std::max(1, m_item_height);
}

int ListBoxControl::MaxTopIndex() const { return std::max(0, Count() - VisibleRows()); }

void ListBoxControl::Notify(WORD code) {
  PostMessageW(GetParent(GetHwnd()) ? GetParent(GetHwnd()) : Parent(), WM_COMMAND, MAKEWPARAM(Id(), code),
               reinterpret_cast<LPARAM>(GetHwnd()));
}

void ListBoxControl::SetScrollUnit(int unit) {
  m_unit = unit;
  const RECT client = ClientOf(GetHwnd());
  Layout(client.right, client.bottom);
}

void ListBoxControl::Layout(int width, int height) {
  if (static_cast<long long>(std::max(1, m_item_height)) * Count() <= height) {
    m_up = m_down = m_track = RECT{0, 0, 0, 0};
    return;
  }
  const int w = m_unit;
  m_up = RECT{width - 4 * w, 0, width, 4 * w};
  m_down = RECT{width - 4 * w, height - 4 * w, width, height};
  m_track = RECT{width - 4 * w, 4 * w, width, height - 4 * w};
}

void ListBoxControl::ScrollDown(int n) {
  const int m = MaxTopIndex();
  if (m_top >= 0 && m_top < m) m_top = std::min(m_top + n, m);
}

void ListBoxControl::ScrollUp(int n) {
  if (m_top > 0) m_top = std::max(m_top - n, 0);
}

bool ListBoxControl::IsVisible(int index) const { return m_top <= index && index < m_top + VisibleRows(); }

void ListBoxControl::EnsureVisible(int index) {
  const RECT client = ClientOf(GetHwnd());
  if (client.right <= client.left || client.bottom <= client.top) return;
  for (int top = 0; top <= std::max(index, 0); ++top) {
    m_top = top;
    if (IsVisible(index)) return;
  }
}

void ListBoxControl::Repaint() {
  InvalidateRect(GetHwnd(), nullptr, FALSE);
  UpdateWindow(GetHwnd());
}

void ListBoxControl::Paint(HDC dc, const RECT& client) {
  const int l = client.left, t = client.top, r = client.right, b = client.bottom;
  const int w = m_unit;
  const int item_height = std::max(1, m_item_height);
  HBRUSH background = CreateSolidBrush(Background());
  FillRect(dc, &client, background);
  DeleteObject(background);
  if (static_cast<long long>(Count()) * item_height > b - t) {
    FillTriangle(dc, {r - 2 * w, t + w}, {r - 3 * w, t + 2 * w}, {r - w, t + 2 * w}, m_scroll_colour);
    FillTriangle(dc, {r - 2 * w, b - w}, {r - 3 * w, b - 2 * w}, {r - w, b - 2 * w}, m_scroll_colour);
    if (m_owner == nullptr) {
      Line(dc, r - 4 * w, t, r - 4 * w, b, m_line_colour);
    } else {
      Line(dc, r - 2 * w, t + 2 * w, r - 2 * w, b - 2 * w, m_line_colour);
    }
    Outline(dc, m_up, m_pressed == 0, m_scroll_colour);
    Outline(dc, m_down, m_pressed == 1, m_scroll_colour);
    const int length = (b - 3 * w) - (t + 2 * w);
    m_pixels_per_item = Count() > 0 ? static_cast<double>(length) / Count() : 0.0;
    const int visible = (b - t) / item_height;
    const int thumb = static_cast<int>(length - (Count() - visible) * m_pixels_per_item);
    const int top = static_cast<int>(m_top * m_pixels_per_item + t + 2 * w);
    int bottom = top + thumb;
    if (thumb < m_min_thumb) bottom = std::min(top + m_min_thumb, b - 3 * w);
    m_thumb = RECT{r - 3 * w, top, r - w, bottom};
    HBRUSH brush = CreateSolidBrush(m_thumb_colour);
    FillRect(dc, &m_thumb, brush);
    DeleteObject(brush);
  }
  HGDIOBJ old_font = m_font ? SelectObject(dc, m_font) : nullptr;
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, Background());
  RECT row{l + 4, t + 1, r - 4 * w, t + 1 + item_height};
  for (int index = m_top; index < Count() && row.top < b; ++index) {
    SetTextColor(dc, index == m_hot ? m_selected_colour : m_item_colour);
    RECT text_rect = row;
    const std::u16string& text = Row(static_cast<size_t>(index));
    if (m_style & 4) {
      const std::u16string tail = TailThatFits(dc, text, text_rect.right - text_rect.left);
      DrawTextW(dc, tail.c_str(), -1, &text_rect, DT_RIGHT);
    } else {
      DrawTextW(dc, text.c_str(), -1, &text_rect, 0);
    }
    if (index != m_top) Line(dc, row.left, row.top, row.right - w, row.top, m_line_colour);
    Line(dc, row.left, row.bottom, row.right - w, row.bottom, m_line_colour);
    row.top += item_height + 1;
    row.bottom += item_height + 1;
  }
  if (old_font) SelectObject(dc, old_font);
}

void ListBoxControl::OnPaint(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  *result = DefWindowProcW(GetHwnd(), WM_PAINT, w_param, l_param);  // validates
  const RECT client = ClientOf(GetHwnd());
  HDC dc = GetDC(GetHwnd());
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(1, client.right), std::max(1, client.bottom));
  HGDIOBJ old = SelectObject(memory, bitmap);
  Paint(memory, client);
  BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(GetHwnd(), dc);
  *handled = true;
}

void ListBoxControl::ReachedEnd() {
  if (m_owner && m_top == MaxTopIndex() && Count() > 0) {
    SendMessageW(m_owner->GetHwnd(), CB_SETCURSEL, static_cast<WPARAM>(Count() - 1), 0);
    m_owner->Notify(CBN_SELCHANGE);
  }
}

void ListBoxControl::OnButtonDown(WPARAM, LPARAM l_param, LRESULT*, bool* handled) {
  *handled = true;
  const POINT p = PointOf(l_param);
  const RECT client = ClientOf(GetHwnd());
  if (m_owner && !Inside(client, p)) {
    ReleaseCapture();
    SendMessageW(m_owner->GetHwnd(), CB_SHOWDROPDOWN, FALSE, 0);
    return;
  }
  if (Inside(m_up, p)) {
    ScrollUp(m_step);
    m_pressed = 0;
  } else if (Inside(m_down, p)) {
    ScrollDown(m_step);
    m_pressed = 1;
    ReachedEnd();
  } else if (!Inside(m_track, p)) {
    if (Inside(client, p)) {
      const int index = m_top + p.y / std::max(1, m_item_height);
      if (index < Count()) {
        SetSelection(index);
        Notify(LBN_SELCHANGE);
      }
    }
    Repaint();
    if (m_owner) m_owner->Refresh();
    return;
  } else {
    m_press = p;
    if (Inside(m_thumb, p)) {
      m_pressed = 4;
      Repaint();
      return;
    }
    if (m_thumb.top >= p.y) {
      ScrollUp(m_step);
      m_pressed = 3;
    } else {
      ScrollDown(m_step);
      m_pressed = 2;
      ReachedEnd();
    }
  }
  SetTimer(GetHwnd(), kRepeatTimer, m_period, nullptr);
  Repaint();
  if (m_owner) m_owner->Refresh();
}

void ListBoxControl::OnTimer(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  if (w_param != kRepeatTimer) return;
  *handled = true;
  bool scrolled = false;
  switch (m_pressed) {
    case 0:
      ScrollUp(m_step);
      scrolled = true;
      break;
    case 1:
      ScrollDown(m_step);
      scrolled = true;
      break;
    case 2:
      if (m_thumb.top < m_press.y && m_top < MaxTopIndex()) {
        ScrollDown(m_step);
        scrolled = true;
      } else {
        KillTimer(GetHwnd(), kRepeatTimer);
      }
      break;
    case 3:
      if (m_thumb.top > m_press.y && m_top > 0) {
        ScrollUp(m_step);
        scrolled = true;
      } else {
        KillTimer(GetHwnd(), kRepeatTimer);
      }
      break;
    default:
      break;
  }
  if (scrolled) Repaint();
  if (m_owner && m_top == MaxTopIndex() && Count() > 0) {
    ReachedEnd();
    KillTimer(GetHwnd(), kRepeatTimer);
  }
}

void ListBoxControl::OnMouseMove(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  const POINT p = PointOf(l_param);
  if (m_pressed == 4 && Inside(m_track, p)) {
    const int d = p.y - m_press.y;
    if (m_pixels_per_item != 0.0 && std::abs(d) >= m_pixels_per_item) {
      const int n = static_cast<int>(std::abs(d) / m_pixels_per_item);
      if (d < 0 && m_top > 0) ScrollUp(n);
      if (d > 0 && m_top < MaxTopIndex()) ScrollDown(n);
      m_press = p;
      Repaint();
    }
  } else if (!Inside(m_track, p) && Inside(ClientOf(GetHwnd()), p) && m_owner) {
    m_hot = m_top + p.y / std::max(1, m_item_height);
    Repaint();
  }
}

void ListBoxControl::OnButtonUp(WPARAM, LPARAM l_param, LRESULT*, bool* handled) {
  *handled = true;
  const POINT p = PointOf(l_param);
  const RECT client = ClientOf(GetHwnd());
  if (m_owner && !Inside(client, p)) {
    SendMessageW(m_owner->GetHwnd(), CB_SHOWDROPDOWN, FALSE, 0);
    return;
  }
  if (m_owner && !Inside(m_track, p) && !Inside(m_up, p) && !Inside(m_down, p) && m_pressed < 0) {
    m_owner->SelectAndClose();
  }
  m_pressed = -1;
  m_press = POINT{-1, -1};
  KillTimer(GetHwnd(), kRepeatTimer);
  Repaint();
  if (m_owner) m_owner->Refresh();
}

void ListBoxControl::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  if (!m_owner) m_unit = 4;
  Layout(LOWORD(l_param), HIWORD(l_param));
}

void ListBoxControl::OnSetFont(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (m_font) DeleteObject(m_font);
  m_font = nullptr;
  LOGFONTW log{};
  if (w_param && GetObjectW(reinterpret_cast<HGDIOBJ>(w_param), sizeof log, &log) == sizeof log) {
    m_font = CreateFontIndirectW(&log);
  }
}

void ListBoxControl::OnKeyDown(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  if (w_param == VK_UP) {
    if (m_selection - 1 >= 0) SetSelection(m_selection - 1);
    if (!IsVisible(m_selection)) ScrollUp(m_step);
    *handled = true;
  } else if (w_param == VK_DOWN) {
    if (m_selection + 1 < Count()) SetSelection(m_selection + 1);
    if (!IsVisible(m_selection)) ScrollDown(m_step);
    *handled = true;
  }
  Repaint();
}

void ListBoxControl::OnDoubleClick(WPARAM, LPARAM, LRESULT*, bool*) {
  if (!m_owner) Notify(LBN_DBLCLK);
}

void ListBoxControl::OnAddString(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  const WCHAR* text = reinterpret_cast<const WCHAR*>(l_param);
  MakeAllRows();
  AppendRow(text ? text : u"");
  if (w_param == 0) {
    Relayout();
    Repaint();
  }
  *result = Count() - 1;
  *handled = true;
}

void ListBoxControl::AppendRow(std::u16string_view text) {
  m_items.emplace_back(text);
  FitLines(1 + static_cast<int>(std::count(text.begin(), text.end(), u'\n')));
}

void ListBoxControl::AddRows(const std::u16string* texts, size_t count) {
  MakeAllRows();
  for (size_t i = 0; i < count; ++i) AppendRow(texts[i]);
  Relayout();
  Repaint();
}

void ListBoxControl::FitLines(int lines) {
  if (lines > m_line_count) {
    const int divisor = m_line_count > 1 ? m_line_count + 1 : m_line_count;
    const int line_height = m_item_height / std::max(1, divisor);
    m_line_count = lines;
    m_item_height = (lines + 1) * line_height;
  }
}

const std::u16string& ListBoxControl::Row(size_t index) const {
  if (index < m_unmade.size() && m_unmade[index]) {
    m_items[index] = m_source(index);
    m_unmade[index] = false;
  }
  return m_items[index];
}

void ListBoxControl::MakeAllRows() {
  for (size_t index = 0; index < m_unmade.size(); ++index) Row(index);
  m_unmade.clear();
  m_source = nullptr;
}

void ListBoxControl::Relayout() {
  RECT rect{0, 0, 0, 0};
  GetWindowRect(GetHwnd(), &rect);
  SendMessageW(GetHwnd(), WM_SIZE, 0, MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top));
}

void ListBoxControl::SetRows(size_t count, int lines, RowTextSource source) {
  m_selection = -1;
  m_hot = -1;
  m_top = 0;
  // Empty strings hold no storage: sizing the rows costs no allocation per row.
  m_items.assign(count, std::u16string());
  m_unmade.assign(source ? count : 0, true);
  m_source = std::move(source);
  FitLines(lines);
  Relayout();
  InvalidateRect(GetHwnd(), nullptr, FALSE);
}

void ListBoxControl::OnInsertString(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  *handled = true;
  const int index = static_cast<int>(w_param);
  if (index < 0 || index > Count()) {
    *result = LB_ERR;
    return;
  }
  MakeAllRows();
  const WCHAR* text = reinterpret_cast<const WCHAR*>(l_param);
  m_items.insert(m_items.begin() + index, std::u16string(text ? text : u""));
  *result = index;
  Repaint();
}

void ListBoxControl::OnDeleteString(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
  *handled = true;
  const int index = static_cast<int>(w_param);
  if (index < 0 || index >= Count()) {
    *result = LB_ERR;
    return;
  }
  MakeAllRows();
  m_items.erase(m_items.begin() + index);
  if (m_top > MaxTopIndex()) m_top = MaxTopIndex();
  *result = Count();
  Repaint();
}

void ListBoxControl::OnResetContent(WPARAM, LPARAM, LRESULT*, bool* handled) {
  m_selection = -1;
  m_hot = -1;
  m_items.clear();
  m_unmade.clear();
  m_source = nullptr;
  m_top = 0;
  *handled = true;
}

void ListBoxControl::OnSetCurSel(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
  *handled = true;
  const int index = static_cast<int>(static_cast<int32_t>(w_param));
  if (index < -1 || index >= Count()) {
    *result = LB_ERR;
    return;
  }
  SetSelection(index);
  if (index != -1) EnsureVisible(index);
  Repaint();
  *result = index;
}

void ListBoxControl::OnGetCurSel(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  *result = m_selection;
  *handled = true;
}

void ListBoxControl::OnGetText(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  *handled = true;
  const int index = static_cast<int>(static_cast<int32_t>(w_param));
  WCHAR* buffer = reinterpret_cast<WCHAR*>(l_param);
  if (index < 0 || buffer == nullptr) {
    *result = LB_ERR;
    return;
  }
  // The message form trusts the caller to have sized the buffer with LB_GETTEXTLEN, as the system control does.
  const std::u16string& text = ItemText(index);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = u'\0';
  *result = static_cast<LRESULT>(text.size());
}

void ListBoxControl::OnGetTextLen(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
  *handled = true;
  const int index = static_cast<int>(static_cast<int32_t>(w_param));
  *result = index < 0 ? LB_ERR : static_cast<LRESULT>(ItemText(index).size());
}

void ListBoxControl::OnGetCount(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  *result = Count();
  *handled = true;
}

void ListBoxControl::OnSetItemHeight(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  m_item_height = static_cast<int>(l_param);
  InvalidateRect(GetHwnd(), nullptr, TRUE);
}

// ---- EditControl ----

EditControl::EditControl(HWND parent, int id, COLORREF colour, DWORD extra_style)
    : CustomControl(parent, id, colour, u"Edit", extra_style, 0xFFFFFF) {
  MessageMap& own = Own();
  own.Connect(WM_LBUTTONDOWN, this, &EditControl::OnButtonDown);
  own.Connect(WM_LBUTTONUP, this, &EditControl::OnButtonUp);
  own.Connect(WM_MOUSEMOVE, this, &EditControl::OnMouseMove);
  own.Connect(WM_KEYDOWN, this, &EditControl::OnKeyDown);
  own.Connect(WM_KILLFOCUS, this, &EditControl::OnKillFocus);
  own.Connect(WM_SETFOCUS, this, &EditControl::OnSetFocus);
  own.Connect(WM_LBUTTONDBLCLK, this, &EditControl::OnDoubleClick);
  own.Connect(WM_TIMER, this, &EditControl::OnTimer);
}

void EditControl::Forward(UINT message, WPARAM w_param, LPARAM l_param) {
  if (!m_owner) return;
  POINT p = PointOf(l_param);
  ClientToScreen(GetHwnd(), &p);
  m_owner->OnChildInput(message, w_param, LParamOf(p));
}

void EditControl::OnButtonDown(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  const POINT p = PointOf(l_param);
  if (!Inside(ClientOf(GetHwnd()), p) && m_owner) Forward(WM_LBUTTONDOWN, w_param, l_param);
  if (m_pending && p.x == m_tap.x && p.y == m_tap.y) {
    SendMessageW(GetHwnd(), WM_LBUTTONDBLCLK, w_param, l_param);
    *handled = true;
  } else if (!m_pending) {
    m_tap = p;
    m_pending = true;
    SetTimer(GetHwnd(), kRepeatTimer, kDoubleTapMs, nullptr);
  }
}

void EditControl::OnTimer(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  if (w_param != kRepeatTimer) return;
  m_tap = POINT{-1, -1};
  m_pending = false;
  KillTimer(GetHwnd(), kRepeatTimer);
  *handled = true;
}

void EditControl::OnDoubleClick(WPARAM, LPARAM, LRESULT*, bool* handled) {
  SendMessageW(GetHwnd(), EM_SETSEL, 0, -1);
  *handled = true;
}

void EditControl::OnButtonUp(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  Forward(WM_LBUTTONUP, w_param, l_param);
}

void EditControl::OnMouseMove(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  if (!Inside(ClientOf(GetHwnd()), PointOf(l_param))) Forward(WM_MOUSEMOVE, w_param, l_param);
}

void EditControl::OnKeyDown(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  if (w_param == VK_CONTROL) return;
  if (w_param == VK_UP || w_param == VK_DOWN) {
    SendMessageW(GetParent(GetHwnd()), WM_COMMAND, w_param, l_param);
    *handled = true;
  }
  if (m_owner) m_owner->OnChildInput(WM_KEYDOWN, w_param, l_param);
  if (GetWindowLongPtrW(GetHwnd(), GWL_STYLE) & ES_RIGHT) InvalidateRect(GetHwnd(), nullptr, FALSE);
}

void EditControl::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) {
  if (!(GetWindowLongPtrW(GetHwnd(), GWL_STYLE) & ES_READONLY)) SetInputPanel(true);
  if (m_owner) m_owner->Notify(CBN_SETFOCUS);
}

void EditControl::OnKillFocus(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  // The focus given to the edit's own box comes straight back (the box hands it on), and a writable edit raises the
  // panel again then: it is left up instead of taken down first, one question of the shell's state instead of two.
  const bool returns = m_owner && reinterpret_cast<HWND>(w_param) == m_owner->GetHwnd() &&
                       !(GetWindowLongPtrW(GetHwnd(), GWL_STYLE) & ES_READONLY);
  if (!returns) SetInputPanel(false);
  if (m_owner) SendMessageW(m_owner->GetHwnd(), WM_KILLFOCUS, w_param, l_param);
}

// ---- StaticControl ----

StaticControl::StaticControl(HWND parent, int id, COLORREF background, COLORREF text_colour, DWORD extra_style)
    : CustomControl(parent, id, background, u"Static", extra_style, text_colour) {}

// ---- ComboBoxControl ----

ComboBoxControl::ComboBoxControl(HWND parent, int id, COLORREF colour, DWORD style)
    : CustomControl(parent, id, colour, kComboClass, style, 0xFFFFFF), m_style(style), m_colour(colour) {
  m_list = std::make_unique<ListBoxControl>(parent, id, colour, style);
  if (HWND list = m_list->GetHwnd()) {
    // The drop-down floats above the page: a top-level pop-up, hidden until dropped down.
    SetParent(list, nullptr);
    SetWindowLongPtrW(list, GWL_STYLE, (GetWindowLongPtrW(list, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_CHILD)) |
                                           static_cast<LONG_PTR>(WS_POPUP));
    ShowWindow(list, SW_HIDE);
  }
  m_list->SetOwner(this);
  m_selection = m_list->Selection();
  m_arrow_colour = m_list->ScrollColour();
  m_list->SetMinimumThumb(5);
  m_edit = std::make_unique<EditControl>(parent, id, colour, style | ES_AUTOHSCROLL);
  if (m_edit->GetHwnd()) ShowWindow(m_edit->GetHwnd(), SW_SHOW);
  m_edit->SetOwner(this);

  MessageMap& own = Own();
  own.Connect(WM_PAINT, this, &ComboBoxControl::OnPaint);
  own.Connect(WM_LBUTTONDOWN, this, &ComboBoxControl::OnButtonDown);
  own.Connect(WM_LBUTTONUP, this, &ComboBoxControl::OnButtonUp);
  own.Connect(WM_MOUSEMOVE, this, &ComboBoxControl::OnMouseMove);
  own.Connect(WM_SIZE, this, &ComboBoxControl::OnSize);
  own.Connect(WM_GETTEXT, this, &ComboBoxControl::OnGetText);
  own.Connect(WM_SETTEXT, this, &ComboBoxControl::OnSetText);
  own.Connect(WM_SETFONT, this, &ComboBoxControl::OnSetFont);
  own.Connect(WM_KILLFOCUS, this, &ComboBoxControl::OnKillFocus);
  own.Connect(WM_SETFOCUS, this, &ComboBoxControl::OnSetFocus);
  own.Connect(WM_ENABLE, this, &ComboBoxControl::OnEnable);
  own.Connect(CB_ADDSTRING, this, &ComboBoxControl::OnAddString);
  own.Connect(kComboAddStrings, this, &ComboBoxControl::OnAddStrings);
  own.Connect(CB_DELETESTRING, this, &ComboBoxControl::OnDeleteString);
  own.Connect(CB_GETCOUNT, this, &ComboBoxControl::OnGetCount);
  own.Connect(CB_GETCURSEL, this, &ComboBoxControl::OnGetCurSel);
  own.Connect(CB_GETLBTEXT, this, &ComboBoxControl::OnGetLbText);
  own.Connect(CB_GETLBTEXTLEN, this, &ComboBoxControl::OnGetLbTextLen);
  own.Connect(CB_RESETCONTENT, this, &ComboBoxControl::OnResetContent);
  own.Connect(CB_SETCURSEL, this, &ComboBoxControl::OnSetCurSel);
  own.Connect(CB_SHOWDROPDOWN, this, &ComboBoxControl::OnShowDropDown);
  own.Connect(CB_SETTOPINDEX, this, &ComboBoxControl::OnSetTopIndex);
  own.Connect(kComboSetVisibleRows, this, &ComboBoxControl::OnSetVisibleRows);
  own.Connect(kComboSetReadOnly, this, &ComboBoxControl::OnSetReadOnly);
}

ComboBoxControl::~ComboBoxControl() {
  DestroyControl();
  m_edit.reset();
  m_list.reset();
}

int ComboBoxControl::GetItemText(int index, WCHAR* buffer, int count) const {
  return m_list ? m_list->GetItemText(index, buffer, count) : CB_ERR;
}

void ComboBoxControl::Notify(WORD code) {
  PostMessageW(Parent(), WM_COMMAND, MAKEWPARAM(Id(), code), reinterpret_cast<LPARAM>(GetHwnd()));
}

void ComboBoxControl::ShowDropDown(bool show) {
  HWND list = m_list ? m_list->GetHwnd() : nullptr;
  if (show) {
    Notify(CBN_DROPDOWN);
    if (list) ShowWindow(list, SW_SHOW);
    m_dropped = true;
    if (list) SetWindowPos(list, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  } else {
    ReleaseCapture();
    if (list) ShowWindow(list, SW_HIDE);
    m_dropped = false;
    Notify(CBN_CLOSEUP);
  }
}

void ComboBoxControl::CancelDropDown() {
  if (m_list) m_list->SetHotIndex(m_list->Selection());
  Notify(CBN_SELENDCANCEL);
  ShowDropDown(false);
}

void ComboBoxControl::SelectAndClose() {
  ShowDropDown(false);
  SendMessageW(GetHwnd(), CB_SETCURSEL, static_cast<WPARAM>(m_list ? m_list->Selection() : -1), 0);
  InvalidateRect(GetHwnd(), nullptr, TRUE);
  Notify(CBN_SELENDOK);
  Notify(CBN_SELCHANGE);
}

void ComboBoxControl::Refresh() {
  InvalidateRect(GetHwnd(), nullptr, TRUE);
  if (!m_list) return;
  m_list->Repaint();
  if (m_list->Selection() >= 0 && m_edit) {
    const std::u16string& text = m_list->ItemText(m_list->Selection());
    WCHAR current[1024] = {};
    GetWindowTextW(m_edit->GetHwnd(), current, 1024);
    if (text != current) SetWindowTextW(m_edit->GetHwnd(), text.c_str());
  }
  if (m_edit) InvalidateRect(m_edit->GetHwnd(), nullptr, TRUE);
}

void ComboBoxControl::PaintButton(HDC dc) {
  const int u = m_list ? m_list->ArrowUnit() : 0;
  const RECT client = ClientOf(GetHwnd());
  const int width = std::max(1, 3 * u);
  const int height = std::max(1, static_cast<int>(client.bottom));
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, width, height};
  HBRUSH brush = CreateSolidBrush(m_colour);
  FillRect(memory, &all, brush);
  DeleteObject(brush);
  FillTriangle(memory, {0, u}, {2 * u, u}, {u, 2 * u}, m_arrow_colour);
  Outline(memory, all, m_button_pressed, m_arrow_colour);
  BitBlt(dc, client.right - 3 * u, 0, width, height, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

void ComboBoxControl::OnPaint(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  *result = DefWindowProcW(GetHwnd(), WM_PAINT, w_param, l_param);
  HDC dc = GetDC(GetHwnd());
  PaintButton(dc);
  ReleaseDC(GetHwnd(), dc);
  *handled = true;
}

void ComboBoxControl::OnButtonDown(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  *handled = true;
  const POINT p = PointOf(l_param);
  HWND list = m_list ? m_list->GetHwnd() : nullptr;
  HWND edit = m_edit ? m_edit->GetHwnd() : nullptr;
  POINT screen = p;
  ClientToScreen(GetHwnd(), &screen);
  if (list && m_dropped && Inside(RectIn(list, nullptr), screen)) {
    POINT in_list = screen;
    ScreenToClient(list, &in_list);
    SendMessageW(list, WM_LBUTTONDOWN, w_param, LParamOf(in_list));
    return;
  }
  if (Inside(m_button, p)) {
    if (edit) SetFocus(edit);
    m_button_pressed = true;
    Refresh();
    if (!m_dropped) SendMessageW(GetHwnd(), CB_SHOWDROPDOWN, TRUE, 0);
    return;
  }
  if (!m_dropped && edit && Inside(RectIn(edit, nullptr), screen)) {
    SendMessageW(edit, WM_LBUTTONDOWN, w_param, l_param);
    return;
  }
  if (m_dropped) CancelDropDown();
}

void ComboBoxControl::OnButtonUp(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  *handled = true;
  m_button_pressed = false;
  const POINT p = PointOf(l_param);
  POINT screen = p;
  ClientToScreen(GetHwnd(), &screen);
  HWND list = m_list ? m_list->GetHwnd() : nullptr;
  HWND edit = m_edit ? m_edit->GetHwnd() : nullptr;
  if (list && m_dropped && Inside(RectIn(list, nullptr), screen)) {
    POINT in_list = screen;
    ScreenToClient(list, &in_list);
    SendMessageW(list, WM_LBUTTONUP, w_param, LParamOf(in_list));
    return;
  }
  if (!edit || !Inside(RectIn(edit, nullptr), screen)) {
    InvalidateRect(GetHwnd(), nullptr, TRUE);
    UpdateWindow(GetHwnd());
  }
  if (Inside(m_button, p) && list && IsWindowVisible(list)) SetCapture(list);
}

void ComboBoxControl::OnMouseMove(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  HWND list = m_list ? m_list->GetHwnd() : nullptr;
  POINT screen = PointOf(l_param);
  ClientToScreen(GetHwnd(), &screen);
  if (list && m_dropped && Inside(RectIn(list, nullptr), screen)) {
    ScreenToClient(list, &screen);
    SendMessageW(list, WM_MOUSEMOVE, w_param, LParamOf(screen));
  }
}

void ComboBoxControl::OnChildInput(UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == WM_KEYDOWN) {
    if (!m_list) return;
    if (w_param == VK_UP || w_param == VK_DOWN) {
      SendMessageW(m_list->GetHwnd(), WM_KEYDOWN, w_param, l_param);
      Notify(CBN_SELCHANGE);
    } else if (w_param == VK_RETURN) {
      m_selection = m_list->HotIndex();
      SendMessageW(m_list->GetHwnd(), LB_SETCURSEL, static_cast<WPARAM>(m_selection), 0);
      SelectAndClose();
    } else if (w_param == VK_ESCAPE) {
      SendMessageW(GetHwnd(), CB_SHOWDROPDOWN, FALSE, 0);
    } else if (w_param != VK_TAB) {
      Notify(CBN_EDITCHANGE);
    }
    return;
  }
  if (message != WM_MOUSEMOVE && message != WM_LBUTTONDOWN && message != WM_LBUTTONUP) return;
  // The point arrives in screen coordinates; every rectangle is compared in the parent's client coordinates.
  POINT p = PointOf(l_param);
  ScreenToClient(Parent(), &p);
  const RECT combo = RectIn(GetHwnd(), Parent());
  HWND list = m_list ? m_list->GetHwnd() : nullptr;
  HWND edit = m_edit ? m_edit->GetHwnd() : nullptr;
  RECT list_rect = list ? RectIn(list, Parent()) : RECT{0, 0, 0, 0};
  const RECT edit_rect = edit ? RectIn(edit, Parent()) : RECT{0, 0, 0, 0};
  const bool in_combo = Inside(combo, p);
  const bool in_list = list && m_dropped && Inside(list_rect, p);
  const bool in_edit = Inside(edit_rect, p);
  if (message == WM_LBUTTONDOWN && m_dropped && (in_edit || (!in_combo && !in_list))) CancelDropDown();
  auto send = [&](HWND target, const RECT& rect) {
    SendMessageW(target, message, w_param, MAKELPARAM(p.x - rect.left, p.y - rect.top));
  };
  if (in_combo) {
    send(GetHwnd(), combo);
  } else if (in_list) {
    send(list, list_rect);
  } else if (in_edit && message != WM_LBUTTONDOWN) {
    send(edit, edit_rect);
  }
  if (message == WM_LBUTTONUP && !in_combo) send(GetHwnd(), combo);
  if (message == WM_LBUTTONDOWN) Refresh();
}

void ComboBoxControl::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  const int width = LOWORD(l_param);
  const int height = HIWORD(l_param);
  m_drop_height = (height + 1) * m_rows;
  const int unit = height / 4;
  const RECT in_parent = RectIn(GetHwnd(), Parent());
  const RECT on_screen = RectIn(GetHwnd(), nullptr);
  if (m_list) {
    m_list->SetItemHeight(height);
    m_list->SetScrollUnit(unit);
    MoveWindow(m_list->GetHwnd(), on_screen.left, on_screen.bottom, on_screen.right - on_screen.left, m_drop_height,
               FALSE);
    m_list->SetScrollUnit(unit);
  }
  if (m_edit) {
    MoveWindow(m_edit->GetHwnd(), in_parent.left, in_parent.top, in_parent.right - 4 * unit - in_parent.left, height,
               FALSE);
    SetWindowPos(m_edit->GetHwnd(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
    if (m_list && m_list->Selection() >= 0) {
      SetWindowTextW(m_edit->GetHwnd(), m_list->ItemText(m_list->Selection()).c_str());
    }
  }
  m_button = RECT{width - 4 * unit, 0, width, 4 * unit};
}

void ComboBoxControl::OnGetText(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  *handled = true;
  *result = m_edit ? GetWindowTextW(m_edit->GetHwnd(), reinterpret_cast<LPWSTR>(l_param), static_cast<int>(w_param))
                   : 0;
}

void ComboBoxControl::OnSetText(WPARAM, LPARAM l_param, LRESULT* result, bool* handled) {
  *handled = true;
  const WCHAR* text = reinterpret_cast<const WCHAR*>(l_param);
  *result = m_edit ? SetWindowTextW(m_edit->GetHwnd(), text ? text : u"") : FALSE;
}

void ComboBoxControl::OnSetFont(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (m_list) SendMessageW(m_list->GetHwnd(), WM_SETFONT, w_param, TRUE);
  if (m_edit) SendMessageW(m_edit->GetHwnd(), WM_SETFONT, w_param, TRUE);
}

void ComboBoxControl::OnKillFocus(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  // The focus passing between the box and its own edit (the box hands it on at once) stays in the box.
  const HWND gaining = reinterpret_cast<HWND>(w_param);
  if (gaining != nullptr && (gaining == GetHwnd() || (m_edit && gaining == m_edit->GetHwnd()))) return;
  SendMessageW(GetHwnd(), CB_SHOWDROPDOWN, FALSE, 0);
  Notify(CBN_KILLFOCUS);
}

void ComboBoxControl::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) {
  if (m_edit) SetFocus(m_edit->GetHwnd());
}

void ComboBoxControl::OnEnable(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (m_edit) EnableWindow(m_edit->GetHwnd(), static_cast<BOOL>(w_param));
  if (m_list) EnableWindow(m_list->GetHwnd(), static_cast<BOOL>(w_param));
}

void ComboBoxControl::OnAddString(WPARAM, LPARAM l_param, LRESULT* result, bool* handled) {
  *handled = true;
  *result = m_list ? SendMessageW(m_list->GetHwnd(), LB_ADDSTRING, 0, l_param) : CB_ERR;
}

void ComboBoxControl::OnAddStrings(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  *handled = true;
  if (!m_list) {
    *result = CB_ERR;
    return;
  }
  if (l_param != 0) m_list->AddRows(reinterpret_cast<const std::u16string*>(l_param), static_cast<size_t>(w_param));
  *result = m_list->Count();
}

void ComboBoxControl::OnDeleteString(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
  *handled = true;
  *result = m_list ? SendMessageW(m_list->GetHwnd(), LB_DELETESTRING, w_param, 0) : CB_ERR;
}

void ComboBoxControl::OnSetTopIndex(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
  *handled = true;
  const auto index = static_cast<int>(w_param);
  if (!m_list || index < 0 || index >= m_list->Count()) {
    *result = CB_ERR;
    return;
  }
  // As near the top as the list can scroll: the last page stays full.
  m_list->m_top = std::min(index, m_list->MaxTopIndex());
  m_list->Repaint();
  *result = 0;
}

void ComboBoxControl::OnGetCount(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  *handled = true;
  *result = m_list ? SendMessageW(m_list->GetHwnd(), LB_GETCOUNT, 0, 0) : -1;
}

void ComboBoxControl::OnGetCurSel(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  *handled = true;
  *result = m_selection;
}

void ComboBoxControl::OnGetLbText(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  *handled = true;
  *result = m_list ? SendMessageW(m_list->GetHwnd(), LB_GETTEXT, w_param, l_param) : CB_ERR;
}

void ComboBoxControl::OnGetLbTextLen(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
  *handled = true;
  *result = m_list ? SendMessageW(m_list->GetHwnd(), LB_GETTEXTLEN, w_param, 0) : CB_ERR;
}

void ComboBoxControl::OnResetContent(WPARAM, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  m_selection = -1;
  if (!m_list) return;
  // Emptying leaves no selection; the list is drawn again empty at the next paint, not with its old rows now.
  SendMessageW(m_list->GetHwnd(), LB_RESETCONTENT, 0, 0);
  InvalidateRect(m_list->GetHwnd(), nullptr, FALSE);
}

void ComboBoxControl::OnSetCurSel(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
  *handled = true;
  const int index = static_cast<int>(static_cast<int32_t>(w_param));
  if (m_list && (index < -1 || index >= m_list->Count())) {
    *result = CB_ERR;
    return;
  }
  m_selection = index;
  if (m_list) SendMessageW(m_list->GetHwnd(), LB_SETCURSEL, w_param, 0);
  if (index == -1 && m_edit) SetWindowTextW(m_edit->GetHwnd(), u"");
  Refresh();
  *result = index;
}

void ComboBoxControl::OnShowDropDown(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  if (w_param) {
    ShowDropDown(true);
    if (m_edit) SetFocus(m_edit->GetHwnd());
    if (m_list) SetCapture(m_list->GetHwnd());
  } else if (m_dropped) {
    // Only an open list ends unchosen: a closed one has nothing to cancel (its owner would take the
    // cancellation for the user's and act on it).
    CancelDropDown();
  }
}

void ComboBoxControl::OnSetVisibleRows(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  m_rows = static_cast<int>(w_param);
}

void ComboBoxControl::OnSetReadOnly(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  if (m_edit) SendMessageW(m_edit->GetHwnd(), EM_SETREADONLY, w_param, l_param);
}
