// The base of the handheld's own controls: the window, its bindings through the subclass registries and the colour
// and key messages every control shares; and the drawing the list and the combo box share.
#include "handheld/toolkit/custom_controls.h"

#include <string_view>

#include "handheld/toolkit/custom_control_helpers.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/controls/control_types.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace custom_controls {

RECT ClientOf(HWND window) {
  RECT r{0, 0, 0, 0};
  GetClientRect(window, &r);
  return r;
}

// The pen has the brush's colour, so the border belongs to the shape. Polygon joins the last point
// to the first. Both objects are deselected before they are deleted, as GDI requires.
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
  // LineTo leaves out the end point itself; Outline counts on this.
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Outline(HDC dc, const RECT& r, bool pressed, COLORREF colour) {
  // For an empty rectangle the edges at right-1 and bottom-1 would fall outside it, so nothing is
  // drawn.
  if (r.right <= r.left || r.bottom <= r.top) return;
  const COLORREF light = pressed ? RGB(0, 0, 0) : colour;
  const COLORREF dark = pressed ? RGB(255, 255, 255) : colour;
  // The four lines run round the rectangle, each starting at the pixel the one before left out.
  // For {0,0,10,5} they go (0,4), (0,0), (9,0), (9,4) and back to (0,4). While pressed, left and
  // top are black and right and bottom white, which looks sunken.
  Line(dc, r.left, r.bottom - 1, r.left, r.top, light);
  Line(dc, r.left, r.top, r.right - 1, r.top, light);
  Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, dark);
  Line(dc, r.right - 1, r.bottom - 1, r.left, r.bottom - 1, dark);
}

}  // namespace custom_controls

namespace {

using custom_controls::kComboClass;
using custom_controls::kListClass;

constexpr int kTabScanCode = 15;

void RegisterCustomClass(const WCHAR* name) {
  WNDCLASSW wc{};
  wc.style = 0x4203;  // CS_VREDRAW | CS_HREDRAW | CS_NOCLOSE | CS_GLOBALCLASS
  // The class has no behaviour of its own: everything beyond the defaults comes from the handlers
  // each control connects.
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = ResourceInstance();
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(kIdcArrow));
  // A COLORREF is 0xBBGGRR: red 0x1E, green 0x57, blue 0x78. Once registered, the class owns this
  // brush.
  wc.hbrBackground = CreateSolidBrush(0x78571E);
  wc.lpszClassName = name;
  // A repeated registration fails harmlessly; its brush is not kept.
  if (!RegisterClassW(&wc)) DeleteObject(wc.hbrBackground);
}

// Compares the characters, not the pointers, and case matters: only "Edit" spelled exactly so
// marks a control as an edit.
bool SameClass(const WCHAR* a, const WCHAR* b) { return std::u16string_view(a) == std::u16string_view(b); }

}  // namespace

// ---- CustomControl ----

CustomControl::CustomControl(HWND parent, int id, COLORREF background, const WCHAR* class_name, DWORD extra_style,
                             COLORREF text_colour)
    : m_parent_window(parent),
      m_background(background),
      m_text_colour(text_colour),
      m_edit(SameClass(class_name, u"Edit")),
      m_id(id) {
  // A background of -1 means transparent: no brush is made, and the colour handlers test m_brush
  // for it.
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
  // Windows asks a control's parent for its colours, so the same handlers are also connected for
  // the parent.
  AddColourHandlers(m_parent_table.Messages());
  // Created with no size; the owner must size it before anything shows. The handlers are attached
  // afterwards, so they see none of the messages sent during creation.
  m_hwnd = CreateWindowExW(0, class_name, u"", extra_style | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ResourceInstance(), nullptr);
  // If creation fails, GetHwnd stays null and nothing is attached.
  if (m_hwnd) {
    m_own.Attach(m_hwnd);
    if (parent) m_parent_table.Attach(m_hwnd, parent);
  }
}

CustomControl::~CustomControl() {
  DestroyControl();
  // The brush goes last, since the window may be painting with it until it is destroyed.
  if (m_brush) DeleteObject(m_brush);
}

// Unbinds before destroying, so the messages of the destruction reach no handler. Clearing m_hwnd
// lets the derived and the base destructor both call this.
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
  // The control keeps the brush it returns, so the caller must not delete it. Without one,
  // NULL_BRUSH paints nothing and the parent's picture shows through.
  if (m_brush) SetBkColor(dc, m_background);
  *result = reinterpret_cast<LRESULT>(m_brush ? m_brush : GetStockObject(NULL_BRUSH));
  *handled = true;
}

// Edits that are read-only or disabled ask for their colours with WM_CTLCOLORSTATIC, so this
// serves them as well as static texts.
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

// Applies from the next paint on; nothing is invalidated here.
void CustomControl::OnSetTextColour(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  m_text_colour = static_cast<COLORREF>(w_param);
}

void CustomControl::OnKeyDown(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  // The high word of lParam holds the scan code and flags. Comparing all of it matches only the
  // first press: a held key repeats with the previous-state bit set, giving 0x400F instead of 15.
  const bool tab_with_control = HIWORD(l_param) == kTabScanCode && GetAsyncKeyState(VK_CONTROL) < 0;
  if (w_param == VK_RETURN || w_param == VK_F1 || tab_with_control) {
    // The parent handles these keys, and the control's default handling is skipped.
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

// Swallows the Tab and Enter characters, which would make a single-line edit beep; the Enter key
// itself has already gone to the parent in OnKeyDown.
void CustomControl::OnChar(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  // '|' separates the fields of stored destinations: no text typed by the user may hold it.
  if ((m_edit && w_param == u'|') || w_param == u'\t' || w_param == u'\r') *handled = true;
}
