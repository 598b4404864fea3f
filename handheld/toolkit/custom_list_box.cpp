// The handheld's list box: rows in columns, its own scroll bar, the stylus's taps, drags and scroll repeats, and the
// LB_ messages the pages send.
#include "handheld/toolkit/custom_controls.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "handheld/toolkit/custom_control_helpers.h"
#include "platform/controls/control_types.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace {

using custom_controls::ClientOf;
using custom_controls::FillTriangle;
using custom_controls::Inside;
using custom_controls::kListClass;
using custom_controls::kRepeatTimer;
using custom_controls::Line;
using custom_controls::Outline;
using custom_controls::PointOf;

// The longest tail of `text` that fits `width` with the selected font (all of it when all or nothing fits).
std::u16string TailThatFits(HDC dc, const std::u16string& text, int width) {
  // Cuts one character from the front and measures again. With characters 10 pixels wide and a
  // width of 35, "ABCDE" measures 50, then 40, then 30, and "CDE" is returned.
  for (size_t start = 0; start < text.size(); ++start) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str() + start, static_cast<int>(text.size() - start), &size);
    if (size.cx <= width) return start == text.size() ? text : text.substr(start);
  }
  // Reached when even the last character is too wide, or the text is empty: the caller gets the
  // whole text and DrawTextW clips it to the row.
  return text;
}

}  // namespace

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

// DestroyControl runs first, while the rows and the font still exist for messages that arrive
// during the teardown. m_font is the copy made in OnSetFont, so it is deleted here.
ListBoxControl::~ListBoxControl() {
  DestroyControl();
  if (m_font) DeleteObject(m_font);
}

// An index out of range gives a reference to a static empty string, so callers need no check of
// their own. A reference to a real row holds only until the rows change.
const std::u16string& ListBoxControl::ItemText(int index) const {
  static const std::u16string kNone;
  return index >= 0 && index < Count() ? Row(static_cast<size_t>(index)) : kNone;
}

// Copies at most count - 1 characters and always ends them with a null: a text of 10 characters
// with a count of 5 gives 4 characters and returns 4.
int ListBoxControl::GetItemText(int index, WCHAR* buffer, int count) const {
  if (index < 0 || index >= Count() || buffer == nullptr || count <= 0) return LB_ERR;
  const std::u16string& text = Row(static_cast<size_t>(index));
  const int n = std::min(static_cast<int>(text.size()), count - 1);
  std::copy(text.begin(), text.begin() + n, buffer);
  buffer[n] = u'\0';
  return n;
}

// Counts whole rows only: a client 100 pixels high with rows of 30 gives 3, and a row cut off at
// the bottom does not count as visible.
int ListBoxControl::VisibleRows() const {
  const RECT client = ClientOf(GetHwnd());
  // An item height below 1 counts as 1: rows, paints and hit tests divide by it.
  return (client.bottom - client.top) / std::max(1, m_item_height);
}

// The largest top index that scrolling may reach: with 10 rows and 4 visible it is 6, which puts
// the last row at the bottom. It is 0 when all rows fit.
int ListBoxControl::MaxTopIndex() const { return std::max(0, Count() - VisibleRows()); }

// Posted rather than sent, so the stylus handler finishes before the parent reacts. Parent()
// stands in when the window reports no parent.
void ListBoxControl::Notify(WORD code) {
  PostMessageW(GetParent(GetHwnd()) ? GetParent(GetHwnd()) : Parent(), WM_COMMAND, MAKEWPARAM(Id(), code),
               reinterpret_cast<LPARAM>(GetHwnd()));
}

void ListBoxControl::SetScrollUnit(int unit) {
  m_unit = unit;
  const RECT client = ClientOf(GetHwnd());
  Layout(client.right, client.bottom);
}

// The three rectangles are emptied when every row fits. Otherwise the bar is 4 units wide with
// square arrows: at unit 4, width 200 and height 100, m_up is (184, 0, 200, 16), m_down (184, 84,
// 200, 100) and m_track the 68 pixels between. The product is taken in 64 bits so that a long list
// cannot overflow it.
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

// Moves m_top by n rows but not past MaxTopIndex; it neither lays out nor paints, so callers
// follow it with Repaint.
void ListBoxControl::ScrollDown(int n) {
  const int m = MaxTopIndex();
  if (m_top >= 0 && m_top < m) m_top = std::min(m_top + n, m);
}

void ListBoxControl::ScrollUp(int n) {
  if (m_top > 0) m_top = std::max(m_top - n, 0);
}

bool ListBoxControl::IsVisible(int index) const { return m_top <= index && index < m_top + VisibleRows(); }

// Tries each top from 0 up, so it settles on the smallest one that shows the row, even if the row
// was visible before. With 4 visible rows, index 10 gives top 7 and index 2 gives top 0. An empty
// client leaves m_top alone, since no top could show anything.
void ListBoxControl::EnsureVisible(int index) {
  const RECT client = ClientOf(GetHwnd());
  if (client.right <= client.left || client.bottom <= client.top) return;
  for (int top = 0; top <= std::max(index, 0); ++top) {
    m_top = top;
    if (IsVisible(index)) return;
  }
}

// UpdateWindow makes the paint happen now instead of at the next idle moment. Paint also renews
// m_thumb, which the scroll repeats compare with the press point, so a later paint would leave
// them an old thumb.
void ListBoxControl::Repaint() {
  InvalidateRect(GetHwnd(), nullptr, FALSE);
  UpdateWindow(GetHwnd());
}

// Besides drawing, this sets m_thumb and m_pixels_per_item, so taps and drags on the scroll bar
// are judged by the last painted state.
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
    // With a client 100 high, unit 4 and 20 rows of 10 pixels, length is 80, each row is worth 4
    // pixels, 10 rows are visible and the thumb is 40 long. At m_top 5 it spans 28 to 68; at the
    // last top, 10, it ends at 88, which is b - 3 * w.
    const int length = (b - 3 * w) - (t + 2 * w);
    m_pixels_per_item = Count() > 0 ? static_cast<double>(length) / Count() : 0.0;
    const int visible = (b - t) / item_height;
    const int thumb = static_cast<int>(length - (Count() - visible) * m_pixels_per_item);
    const int top = static_cast<int>(m_top * m_pixels_per_item + t + 2 * w);
    int bottom = top + thumb;
    // In a long list the computed thumb may be too short to hit, so it is stretched downwards to
    // m_min_thumb, but not beyond the end of its path.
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
  // Stops at the bottom edge, so a partly visible last row is still drawn. Row() is asked only for
  // the rows reached here, which is what keeps a long list from SetRows cheap.
  for (int index = m_top; index < Count() && row.top < b; ++index) {
    // The coloured row is m_hot, which moving over a combo box's list changes without touching
    // m_selection.
    SetTextColor(dc, index == m_hot ? m_selected_colour : m_item_colour);
    RECT text_rect = row;
    const std::u16string& text = Row(static_cast<size_t>(index));
    // With this style bit the text is aligned right and loses its front rather than its end when
    // it is too long.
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

// Draws through GetDC after the default handling has validated the window, so the whole client is
// redrawn whatever part was invalid. The picture is built in a memory bitmap and copied in one go,
// which avoids flicker.
void ListBoxControl::OnPaint(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  *result = DefWindowProcW(GetHwnd(), WM_PAINT, w_param, l_param);  // validates
  const RECT client = ClientOf(GetHwnd());
  HDC dc = GetDC(GetHwnd());
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(1, client.right), std::max(1, client.bottom));
  HGDIOBJ old = SelectObject(memory, bitmap);
  Paint(memory, client);
  BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  // The bitmap has to leave the memory DC before it is deleted, as GDI does not delete a bitmap
  // that is still selected.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(GetHwnd(), dc);
  *handled = true;
}

// In a combo box, scrolling down to the end also selects the last row. CB_SETCURSEL is sent, so
// the selection is in place before the owner notifies the change. With all rows fitting,
// MaxTopIndex is 0 and top 0 already counts as the end.
void ListBoxControl::ReachedEnd() {
  if (m_owner && m_top == MaxTopIndex() && Count() > 0) {
    SendMessageW(m_owner->GetHwnd(), CB_SETCURSEL, static_cast<WPARAM>(Count() - 1), 0);
    m_owner->Notify(CBN_SELCHANGE);
  }
}

// m_pressed records what the stylus holds: 0 the up arrow, 1 the down arrow, 2 the track below the
// thumb, 3 the track above it, 4 the thumb itself, and -1 none of these. OnTimer, OnMouseMove and
// OnButtonUp act on it.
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
      // At m_top 5 with rows of 20, a tap at y 47 gives 5 + 2 = 7. A tap below the last row
      // selects nothing. m_pressed is not set here, which lets OnButtonUp recognise a row tap.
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
    // For a drag this is the point movement is measured from; for a held track it is the goal at
    // which the repeats stop.
    m_press = p;
    if (Inside(m_thumb, p)) {
      // The thumb needs no timer, because OnMouseMove does its scrolling.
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
  // The first step has been made above; the timer repeats it every m_period milliseconds while the
  // stylus stays down.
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
      // Scrolls on until the thumb's top has reached the pressed point or the list its end. The
      // Repaint after each step has moved m_thumb, so the comparison uses the current position.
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
    // Only whole rows scroll: at 4 pixels per row a drag of 10 pixels moves 2 rows. Shorter moves
    // leave m_press where it was, so a slow drag adds up until it is worth a row. The test against
    // 0.0 guards the division.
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
  // A negative m_pressed means no scroll part was held, so lifting the stylus after dragging the
  // thumb off the track does not choose the row beneath it.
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
  // A list on its own uses unit 4; one in a combo box keeps the unit given through SetScrollUnit.
  if (!m_owner) m_unit = 4;
  Layout(LOWORD(l_param), HIWORD(l_param));
}

// Keeps its own copy of the font, so the sender may delete the original. With a null or unreadable
// font m_font stays null and Paint uses the font of the DC.
void ListBoxControl::OnSetFont(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (m_font) DeleteObject(m_font);
  m_font = nullptr;
  LOGFONTW log{};
  if (w_param && GetObjectW(reinterpret_cast<HGDIOBJ>(w_param), sizeof log, &log) == sizeof log) {
    m_font = CreateFontIndirectW(&log);
  }
}

// The selection moves one row and stops at either end; the view scrolls by m_step only when the
// selected row is no longer wholly visible.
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
  // A nonzero w_param puts off layout and paint, so a caller adding many rows can pass 0 with the
  // last one only.
  if (w_param == 0) {
    Relayout();
    Repaint();
  }
  *result = Count() - 1;
  *handled = true;
}

void ListBoxControl::AppendRow(std::u16string_view text) {
  m_items.emplace_back(text);
  // A row has one line more than it has line breaks: "a\nb" counts as 2.
  FitLines(1 + static_cast<int>(std::count(text.begin(), text.end(), u'\n')));
}

void ListBoxControl::AddRows(const std::u16string* texts, size_t count) {
  MakeAllRows();
  for (size_t i = 0; i < count; ++i) AppendRow(texts[i]);
  Relayout();
  Repaint();
}

// The row height is shared and only grows here. From 1 line at 20 pixels, a 2-line text gives (2 +
// 1) * 20 = 60; a 3-line text then divides 60 by 3, finds 20 again and gives 80. The divisor
// differs because a height set here holds one spare line, while the initial one-line height does
// not.
void ListBoxControl::FitLines(int lines) {
  if (lines > m_line_count) {
    const int divisor = m_line_count > 1 ? m_line_count + 1 : m_line_count;
    const int line_height = m_item_height / std::max(1, divisor);
    m_line_count = lines;
    m_item_height = (lines + 1) * line_height;
  }
}

// Makes a text on first use and keeps it, so the source is asked once per row although the method
// is const. An index beyond m_unmade is a row that already has its text.
const std::u16string& ListBoxControl::Row(size_t index) const {
  if (index < m_unmade.size() && m_unmade[index]) {
    m_items[index] = m_source(index);
    m_unmade[index] = false;
  }
  return m_items[index];
}

// Has to run before rows are added, inserted or removed: the source knows rows by their original
// index, and a shifted row would get another row's text. Dropping the source also releases what it
// captured.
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

// The caller states the largest line count in `lines`, because counting it here would mean making
// every text. Without a source the rows stay empty.
void ListBoxControl::SetRows(size_t count, int lines, RowTextSource source) {
  m_selection = -1;
  m_hot = -1;
  m_top = 0;
  // Empty strings hold no storage: sizing the rows costs no allocation per row.
  m_items.assign(count, std::u16string());
  // The source is tested before the next line moves it away. The flags then tell Row() which texts
  // are still to be made.
  m_unmade.assign(source ? count : 0, true);
  m_source = std::move(source);
  FitLines(lines);
  Relayout();
  InvalidateRect(GetHwnd(), nullptr, FALSE);
}

void ListBoxControl::OnInsertString(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  *handled = true;
  const int index = static_cast<int>(w_param);
  // An index equal to Count() appends; -1 is refused with LB_ERR.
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
  // Fewer rows may leave m_top beyond the last allowed top, so it is pulled back to keep the view
  // filled.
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
  // Narrowing to 32 bits first turns a w_param of 0xFFFFFFFF into -1, the value that clears the
  // selection.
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
  // Only a negative index or a null buffer is an error; an index past the end yields an empty text
  // and length 0 through ItemText.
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
  // One height holds for all rows, so the index in w_param is ignored.
  m_item_height = static_cast<int>(l_param);
  InvalidateRect(GetHwnd(), nullptr, TRUE);
}
