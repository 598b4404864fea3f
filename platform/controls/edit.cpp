// The "Edit" class: single- and multi-line text editing with a selection and a caret, typing through WM_CHAR,
// caret keys, mouse selection, read-only, password, number-only and case-converting styles, a text limit and
// EN_ notifications. Line breaks of multi-line edits are "\r\n"; lines are not wrapped.
//
// The caret is drawn by the control while it has the focus (steady, no blinking), so screenshots are stable.
#include <algorithm>

#include "platform/controls/control_support.h"
#include "platform/controls/controls.h"
#include "platform/controls/system_classes.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/rects.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/kernel/codepage.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace platform {
namespace {

// The limit of a new edit control, as on the desktop.
constexpr size_t kDefaultLimit = 30000;
// EM_LIMITTEXT never stores more than this, and a request of 0 selects it.
constexpr size_t kMaxLimit = 0x7FFFFFFE;
constexpr int kMargin = 1;

// Offsets count UTF-16 units from the start of the text; the length leaves out the line break, so
// start + length is where End puts the caret.
struct Line {
  size_t start;
  size_t length;
};

// Both ends of the selection stay within 0..text.size(): code that replaces the text sets them
// anew, and the other writers clamp. Lines are not cached; they are computed from the text
// whenever they are needed, so there is nothing to keep in step after an edit.
struct EditState {
  std::u16string text;
  // The end of the selection that stays put while the caret moves. It may lie after the caret, so
  // ordered bounds come from SelStart and SelEnd; equal values mean no selection.
  size_t anchor = 0;
  size_t caret = 0;
  size_t limit = kDefaultLimit;
  bool modified = false;
  bool focused = false;
  bool selecting = false;
  // Pixels of the line hidden to the left of the format rectangle; stays 0 without ES_AUTOHSCROLL.
  int scroll_x = 0;
  size_t first_line = 0;
  // The character drawn in place of each character of the text; 0 shows the text itself.
  WCHAR password = 0;
  // Set by EM_SETRECT; while false, the rectangle is derived from the client area on each use and
  // so follows a resize.
  bool has_format = false;
  RECT format{};
  ControlFont font;

  size_t SelStart() const { return std::min(anchor, caret); }
  size_t SelEnd() const { return std::max(anchor, caret); }
};

bool Multi(HWND hwnd) { return Style(hwnd) & ES_MULTILINE; }
bool ReadOnly(HWND hwnd) { return Style(hwnd) & ES_READONLY; }

// Splits at "\n" and drops a "\r" just before it. "ab\r\ncd\n" gives {0,2}, {4,2} and {7,0}: a
// final break opens an empty last line. The result has at least one line even for empty text,
// which callers rely on when they use size() - 1. A single-line edit is one line whatever it
// contains.
std::vector<Line> Lines(const std::u16string& text, bool multi) {
  std::vector<Line> lines;
  if (!multi) return {{0, text.size()}};
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n') {
      // The test i > start comes first, so a break at the very start of a line never looks at the
      // character before it.
      const size_t end = (i > start && text[i - 1] == u'\r') ? i - 1 : i;
      lines.push_back({start, end - start});
      start = i + 1;
    }
  }
  lines.push_back({start, text.size() - start});
  return lines;
}

size_t LineOf(const std::vector<Line>& lines, size_t pos) {
  for (size_t i = lines.size(); i-- > 0;) {
    if (pos >= lines[i].start) return i;
  }
  return 0;
}

RECT FormatRect(HWND hwnd, const EditState* s) {
  if (s->has_format) return s->format;
  RECT rect{};
  GetClientRect(hwnd, &rect);
  InflateRect(&rect, -kMargin, 0);
  return rect;
}

// A memory DC with the control's font, for measuring.
class Measure {
 public:
  // The font is chosen once here, so a Measure should live only for one operation and not across a
  // font change.
  explicit Measure(const EditState* s) : m_dc(CreateCompatibleDC(nullptr)) { m_old = SelectObject(m_dc, s->font.Get()); }
  ~Measure() {
    // The old font goes back first: a font must not be left selected in a DC that is being
    // deleted.
    SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
  }
  HDC Dc() const { return m_dc; }
  int LineHeight() const {
    TEXTMETRICW metrics{};
    GetTextMetricsW(m_dc, &metrics);
    // Paint uses the same fallback, so that hit testing and drawing agree on the rows.
    return metrics.tmHeight > 0 ? metrics.tmHeight : 13;
  }

 private:
  HDC m_dc;
  HGDIOBJ m_old;
};

// Masks one for one, so an offset into the shown string is also an offset into the text.
std::u16string Shown(const EditState* s, std::u16string_view text) {
  if (!s->password) return std::u16string(text);
  return std::u16string(text.size(), s->password);
}

// Gives pixels from the start of the line, before alignment and scroll_x are applied. A position
// inside the line break measures as the end of the line.
int XOf(HDC dc, const EditState* s, const Line& line, size_t pos) {
  if (pos <= line.start) return 0;
  const size_t n = std::min(pos - line.start, line.length);
  return TextWidth(dc, Shown(s, std::u16string_view(s->text).substr(line.start, n)));
}

// The character boundary of `line` nearest to pixel `x` (relative to the line's start).
size_t PosAtX(HDC dc, const EditState* s, const Line& line, int x) {
  const std::u16string shown = Shown(s, std::u16string_view(s->text).substr(line.start, line.length));
  const std::vector<int> extents = TextExtents(dc, shown);
  int previous = 0;
  for (size_t i = 0; i < extents.size(); ++i) {
    // The boundary lies halfway through each character, rounded up. With extents 8 and 14, x below
    // 4 gives the line's start, 4 to 10 the position after the first character, and 11 or more the
    // end.
    if (x < (previous + extents[i] + 1) / 2) return line.start + i;
    previous = extents[i];
  }
  return line.start + line.length;
}

// Counts whole lines only, 50 pixels at 16 per line giving 3, but at least one so that the
// scrolling arithmetic works in a very low control.
int VisibleLines(HWND hwnd, const EditState* s, int line_height) {
  const RECT rect = FormatRect(hwnd, s);
  return std::max(1, static_cast<int>((rect.bottom - rect.top) / std::max(line_height, 1)));
}

// Scrolls the least that shows the caret's line, then adjusts scroll_x. It only changes the state,
// so callers invalidate the window themselves.
void EnsureCaretVisible(HWND hwnd, EditState* s) {
  Measure measure(s);
  const DWORD style = Style(hwnd);
  const bool multi = style & ES_MULTILINE;
  const std::vector<Line> lines = Lines(s->text, multi);
  const size_t line = LineOf(lines, s->caret);
  if (multi) {
    const size_t visible = static_cast<size_t>(VisibleLines(hwnd, s, measure.LineHeight()));
    if (line < s->first_line) s->first_line = line;
    if (line >= s->first_line + visible) s->first_line = line - visible + 1;
  }
  if (!(style & ES_AUTOHSCROLL)) {
    s->scroll_x = 0;
    return;
  }
  const RECT rect = FormatRect(hwnd, s);
  const int width = std::max<int>(rect.right - rect.left, 1);
  const int x = XOf(measure.Dc(), s, lines[line], s->caret);
  // Leaves a quarter of the width free, so that typing does not scroll at each character. With
  // width 100 and x 130, scroll_x becomes 56 and the caret stands at 74. Moving back to x 40 then
  // gives 15, with the caret at 25.
  if (x - s->scroll_x >= width) s->scroll_x = x - width + 1 + width / 4;
  if (x < s->scroll_x) s->scroll_x = std::max(0, x - width / 4);
}

// The common end of edits made through ReplaceSelection. WM_SETTEXT does not use it, because it
// clears `modified` instead of setting it.
void Changed(HWND hwnd, EditState* s) {
  s->modified = true;
  EnsureCaretVisible(hwnd, s);
  InvalidateRect(hwnd, nullptr, FALSE);
  NotifyParent(hwnd, EN_UPDATE);
  // The parent may destroy the control while it handles EN_UPDATE, so the handle is tested before
  // the second notification.
  if (IsWindow(hwnd)) NotifyParent(hwnd, EN_CHANGE);
}

// Replaces the selection with `insert` (cut to the text limit). A user's typing in a single-line edit without
// ES_AUTOHSCROLL is refused when the text would no longer fit the control.
bool ReplaceSelection(HWND hwnd, EditState* s, std::u16string insert, bool typed) {
  const size_t start = s->SelStart();
  const size_t end = s->SelEnd();
  // The selected text is going away and does not count against the limit. With limit 10, 9
  // characters of which 3 are selected and 6 to insert, `kept` is 6 and the insert is cut to 4.
  const size_t kept = s->text.size() - (end - start);
  bool cut = false;
  if (kept + insert.size() > s->limit) {
    // The kept text can already exceed the limit, since WM_SETTEXT ignores it and EM_LIMITTEXT
    // does not shorten the text; the subtraction would then wrap around.
    insert.resize(s->limit > kept ? s->limit - kept : 0);
    cut = true;
  }
  // Refused only when nothing would change. With a selection, an insert cut to nothing still
  // deletes the selected text.
  if (cut && insert.empty() && start == end) {
    NotifyParent(hwnd, EN_MAXTEXT);
    return false;
  }
  // Built apart from the state, so that a refusal below leaves the text as it was.
  std::u16string next = s->text.substr(0, start) + insert + s->text.substr(end);
  const DWORD style = Style(hwnd);
  // EM_REPLACESEL passes `typed` as false and is bound by the limit but not by the width.
  if (typed && !(style & (ES_MULTILINE | ES_AUTOHSCROLL))) {
    Measure measure(s);
    const RECT rect = FormatRect(hwnd, s);
    if (TextWidth(measure.Dc(), Shown(s, next)) > rect.right - rect.left) {
      NotifyParent(hwnd, EN_MAXTEXT);
      return false;
    }
  }
  s->text = std::move(next);
  // Collapses the selection behind the new text before Changed, which scrolls to the caret and
  // lets the parent query the control.
  s->anchor = s->caret = start + insert.size();
  Changed(hwnd, s);
  if (cut) NotifyParent(hwnd, EN_MAXTEXT);
  return true;
}

void Beep() { MessageBeep(0); }

// One step left or right over a character, a "\r\n" pair counting as one.
size_t StepLeft(const std::u16string& text, size_t pos) {
  if (pos == 0) return 0;
  // In "a\r\nb", position 3 steps back to 1, so Backspace never leaves half a break behind;
  // StepRight goes from 1 to 3 in the same way.
  if (pos >= 2 && text[pos - 1] == u'\n' && text[pos - 2] == u'\r') return pos - 2;
  return pos - 1;
}
size_t StepRight(const std::u16string& text, size_t pos) {
  if (pos >= text.size()) return text.size();
  if (text[pos] == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n') return pos + 2;
  return pos + 1;
}

// Covers A to Z and the Latin-1 capitals, whose small letters lie 0x20 higher: 0xC9 becomes 0xE9.
// 0xD7 is the multiplication sign and has no small form. Other characters come back unchanged.
char16_t Lower(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 0x20);
  return c;
}

// Filters typed characters in order: editing keys, control characters, read-only, digits, case.
// The style filters apply to typing only; text set by WM_SETTEXT or EM_REPLACESEL passes
// unfiltered.
void OnChar(HWND hwnd, EditState* s, WCHAR ch) {
  const DWORD style = Style(hwnd);
  if (ch == 8) {
    if (style & ES_READONLY) return Beep();
    if (s->anchor == s->caret) {
      if (s->caret == 0) return;
      // With no selection, Backspace selects the character before the caret, so that one path in
      // ReplaceSelection does the deleting.
      s->anchor = StepLeft(s->text, s->caret);
    }
    ReplaceSelection(hwnd, s, u"", true);
    return;
  }
  // Either character is stored as "\r\n", the only break that the step functions treat as a unit.
  if (ch == u'\r' || ch == u'\n') {
    if (!(style & ES_MULTILINE)) return;
    if (style & ES_READONLY) return Beep();
    ReplaceSelection(hwnd, s, u"\r\n", true);
    return;
  }
  // Drops the remaining control codes, such as Tab or the 3 that Ctrl+C produces, before the
  // read-only test, so they do not beep.
  if (ch < 0x20 || ch == 0x7F) return;
  if (style & ES_READONLY) return Beep();
  if ((style & ES_NUMBER) && (ch < u'0' || ch > u'9')) return Beep();
  if (style & ES_UPPERCASE) ch = Utf16Upper(ch);
  if (style & ES_LOWERCASE) ch = Lower(ch);
  if (!ReplaceSelection(hwnd, s, std::u16string(1, ch), true)) Beep();
}

// The combo box whose edit this is, or NULL: a combo box's edit passes the list keys on to it.
HWND ComboOf(HWND hwnd) {
  // The id is a quick first test; the class name settles it, because a child of some other parent
  // may carry the same id. A longer class name is cut to 15 characters and still cannot match.
  if (GetDlgCtrlID(hwnd) != kComboEditId) return nullptr;
  HWND parent = GetParent(hwnd);
  WCHAR name[16] = {};
  if (!parent || !GetClassNameW(parent, name, 16) || CompareNoCase(name, u"ComboBox") != 0) return nullptr;
  return parent;
}

// Enter and Escape belong to the combo box only while its list is dropped; otherwise they keep
// their usual meaning in the dialog.
bool IsComboKey(HWND combo, WPARAM key) {
  if (key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT || key == VK_F4) return true;
  return (key == VK_RETURN || key == VK_ESCAPE) && SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0);
}

// With `extend` the anchor stays, so the selection grows or shrinks; without it the selection
// collapses at the new position.
void MoveCaret(HWND hwnd, EditState* s, size_t pos, bool extend) {
  s->caret = std::min(pos, s->text.size());
  if (!extend) s->anchor = s->caret;
  EnsureCaretVisible(hwnd, s);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void OnKey(HWND hwnd, EditState* s, int key) {
  // A negative state means the key is down, as the high bit is the sign bit.
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool multi = Multi(hwnd);
  const std::vector<Line> lines = Lines(s->text, multi);
  const size_t line = LineOf(lines, s->caret);
  switch (key) {
    case VK_LEFT:
    case VK_UP:
      // In a single-line edit Up and Down act as Left and Right and run on into the code below.
      if (key == VK_UP && multi) {
        if (line == 0) return MoveCaret(hwnd, s, 0, shift);
        Measure measure(s);
        // Keeps the horizontal pixel position rather than the character index. It is measured anew
        // on each press, so passing through a short line pulls the caret left for good.
        const int x = XOf(measure.Dc(), s, lines[line], s->caret);
        return MoveCaret(hwnd, s, PosAtX(measure.Dc(), s, lines[line - 1], x), shift);
      }
      // Without Shift, an arrow first collapses the selection to its edge: from a selection of 2
      // to 5, Left goes to 2 and Right to 5, with no further step.
      if (!shift && s->anchor != s->caret) return MoveCaret(hwnd, s, s->SelStart(), false);
      return MoveCaret(hwnd, s, StepLeft(s->text, s->caret), shift);
    case VK_RIGHT:
    case VK_DOWN:
      if (key == VK_DOWN && multi) {
        if (line + 1 >= lines.size()) return MoveCaret(hwnd, s, s->text.size(), shift);
        Measure measure(s);
        const int x = XOf(measure.Dc(), s, lines[line], s->caret);
        return MoveCaret(hwnd, s, PosAtX(measure.Dc(), s, lines[line + 1], x), shift);
      }
      if (!shift && s->anchor != s->caret) return MoveCaret(hwnd, s, s->SelEnd(), false);
      return MoveCaret(hwnd, s, StepRight(s->text, s->caret), shift);
    case VK_HOME:
      // Ctrl widens Home and End from the caret's line to the whole text.
      return MoveCaret(hwnd, s, multi && !ctrl ? lines[line].start : 0, shift);
    case VK_END:
      return MoveCaret(hwnd, s, multi && !ctrl ? lines[line].start + lines[line].length : s->text.size(), shift);
    case VK_DELETE:
      if (ReadOnly(hwnd)) return Beep();
      if (s->anchor == s->caret) {
        if (s->caret >= s->text.size()) return;
        // Mirrors Backspace: the character after the caret is selected and then replaced with
        // nothing.
        s->anchor = StepRight(s->text, s->caret);
      }
      ReplaceSelection(hwnd, s, u"", true);
      return;
    default:
      return;
  }
}

// Maps a client point to a text position. Points outside the text are accepted, as happens in a
// captured drag, and go to the nearest line and character boundary.
size_t PosFromPoint(HWND hwnd, EditState* s, int x, int y) {
  Measure measure(s);
  const bool multi = Multi(hwnd);
  const std::vector<Line> lines = Lines(s->text, multi);
  const RECT rect = FormatRect(hwnd, s);
  size_t line = 0;
  if (multi) {
    const int row = (y - rect.top) / std::max(measure.LineHeight(), 1);
    const long index = static_cast<long>(s->first_line) + std::max(row, 0);
    // A point below the text counts as being on the last line.
    line = std::min(static_cast<size_t>(std::max(index, 0L)), lines.size() - 1);
  }
  return PosAtX(measure.Dc(), s, lines[line], x - rect.left + s->scroll_x);
}

// A word is any run of characters above the space, punctuation included. In "one two", position 4
// selects 4 to 7; position 3, on the space, selects the word to its left, 0 to 3.
void SelectWord(EditState* s, size_t pos) {
  auto word = [](char16_t c) { return c > u' ' && c != u'\r' && c != u'\n'; };
  size_t start = std::min(pos, s->text.size());
  size_t end = start;
  while (start > 0 && word(s->text[start - 1])) --start;
  while (end < s->text.size() && word(s->text[end])) ++end;
  s->anchor = start;
  s->caret = end;
}

void DrawRun(HDC dc, const EditState* s, const Line& line, int x, int y, size_t sel_start, size_t sel_end,
             const RECT& clip, int line_height) {
  const std::u16string shown = Shown(s, std::u16string_view(s->text).substr(line.start, line.length));
  // Brings the selection into this line's own offsets: for a line {4,2} and a selection from 1 to
  // 5, a is 0 and b is 1. A line outside the selection gets equal values and no band.
  const size_t a = std::clamp(sel_start, line.start, line.start + line.length) - line.start;
  const size_t b = std::clamp(sel_end, line.start, line.start + line.length) - line.start;
  const COLORREF text_color = GetTextColor(dc);
  SetBkMode(dc, TRANSPARENT);
  // The whole line is drawn in the normal colour first; the selected part is then painted over it.
  ExtTextOutW(dc, x, y, ETO_CLIPPED, &clip, shown.c_str(), static_cast<UINT>(shown.size()), nullptr);
  if (a < b) {
    const int left = x + TextWidth(dc, std::u16string_view(shown).substr(0, a));
    const int right = x + TextWidth(dc, std::u16string_view(shown).substr(0, b));
    RECT band{std::max<LONG>(left, clip.left), std::max<LONG>(y, clip.top), std::min<LONG>(right, clip.right),
              std::min<LONG>(y + line_height, clip.bottom)};
    if (band.left < band.right && band.top < band.bottom) {
      FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      // Starts at the unclipped `left`, so the characters stay in place when the band is cut off
      // at the edge of the rectangle.
      ExtTextOutW(dc, left, y, ETO_CLIPPED, &band, shown.c_str() + a, static_cast<UINT>(b - a), nullptr);
      SetTextColor(dc, text_color);
    }
  }
}

// Repaints the whole client area, which is why the other methods invalidate without erasing.
void Paint(HWND hwnd, EditState* s) {
  ControlPaint paint(hwnd);
  HDC dc = paint.Dc();
  const DWORD style = Style(hwnd);
  const bool enabled = IsWindowEnabled(hwnd);
  SelectObject(dc, s->font.Get());
  HBRUSH brush =
      ControlColor(hwnd, dc, (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  FillRect(dc, &paint.Client(), brush);
  // Set after ControlColor, so that grey wins over a text colour chosen there.
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int line_height = metrics.tmHeight > 0 ? metrics.tmHeight : 13;
  const RECT rect = FormatRect(hwnd, s);
  const bool multi = style & ES_MULTILINE;
  const std::vector<Line> lines = Lines(s->text, multi);
  const bool show_selection = s->focused || (style & ES_NOHIDESEL);
  // The empty range 0 to 0 makes DrawRun paint no band.
  const size_t sel_start = show_selection ? s->SelStart() : 0;
  const size_t sel_end = show_selection ? s->SelEnd() : 0;
  const size_t caret_line = LineOf(lines, s->caret);
  int caret_x = -1;
  int caret_y = rect.top;
  // first_line may point past the end after the text has become shorter.
  const size_t first = multi ? std::min(s->first_line, lines.size() - 1) : 0;
  for (size_t i = first; i < lines.size(); ++i) {
    const int y = rect.top + static_cast<int>(i - first) * line_height;
    if (y >= rect.bottom) break;
    const int width = XOf(dc, s, lines[i], lines[i].start + lines[i].length);
    int x = rect.left - s->scroll_x;
    // Alignment applies only to a line that fits and is not scrolled; otherwise the line starts at
    // the left edge.
    if (width < rect.right - rect.left && !(style & ES_AUTOHSCROLL && s->scroll_x)) {
      // The extra pixel leaves room for the caret after the last character: in a rectangle from 1
      // to 99, a 40-pixel line starts at 58. Centred, it would start at 30.
      if (style & ES_RIGHT) x = rect.right - width - 1;
      if (style & ES_CENTER) x = rect.left + (rect.right - rect.left - width) / 2;
    }
    DrawRun(dc, s, lines[i], x, y, sel_start, sel_end, rect, line_height);
    if (i == caret_line) {
      caret_x = x + XOf(dc, s, lines[i], s->caret);
      caret_y = y;
    }
  }
  if (s->focused && caret_x >= rect.left - 1 && caret_x < rect.right + 1) {
    const RECT caret{caret_x, caret_y, caret_x + 1, std::min<LONG>(caret_y + line_height, paint.Client().bottom)};
    FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
  }
}

// Tells the dialog manager which keys to leave to the edit. Tab is not among them, so it moves the
// focus, and DLGC_HASSETSEL lets the dialog select the text on entry. `l_param` may be null when
// no message is being asked about.
LRESULT DlgCode(HWND hwnd, LPARAM l_param) {
  LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  const MSG* msg = reinterpret_cast<const MSG*>(l_param);
  HWND combo = ComboOf(hwnd);
  if (combo && msg && msg->message == WM_KEYDOWN && IsComboKey(combo, msg->wParam)) code |= DLGC_WANTMESSAGE;
  // Enter is kept from the default button only when both styles are set.
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN &&
      (Style(hwnd) & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN)) {
    code |= DLGC_WANTMESSAGE;
  }
  return code;
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  LRESULT common = 0;
  if (CommonControlMessage<EditState>(hwnd, message, w_param, l_param, common)) return common;
  EditState* s = ControlState<EditState>(hwnd);
  switch (message) {
    case WM_CREATE: {
      const CREATESTRUCTW* cs = reinterpret_cast<const CREATESTRUCTW*>(l_param);
      // The name may be a resource ordinal instead of a pointer and must not be read as a string
      // then.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) s->text = cs->lpszName;
      if (Style(hwnd) & ES_PASSWORD) s->password = u'*';
      return 0;
    }
    case WM_GETDLGCODE:
      return DlgCode(hwnd, l_param);
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_SETTEXT: {
      const LPCWSTR text = reinterpret_cast<LPCWSTR>(l_param);
      s->text = text ? text : u"";
      s->anchor = s->caret = 0;
      s->scroll_x = 0;
      s->first_line = 0;
      s->modified = false;
      // Lets the window keep its own copy of the text as well.
      DefWindowProcW(hwnd, message, w_param, l_param);
      InvalidateRect(hwnd, nullptr, FALSE);
      // Only single-line edits report a text set by the program.
      if (!Multi(hwnd)) {
        NotifyParent(hwnd, EN_UPDATE);
        if (IsWindow(hwnd)) NotifyParent(hwnd, EN_CHANGE);
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      LPWSTR buffer = reinterpret_cast<LPWSTR>(l_param);
      if (!buffer || w_param == 0) return 0;
      // The count in w_param includes the closing NUL: a buffer of 5 receives at most 4
      // characters.
      const size_t n = std::min(s->text.size(), static_cast<size_t>(w_param) - 1);
      std::copy_n(s->text.begin(), n, buffer);
      buffer[n] = u'\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(s->text.size());
    case WM_CHAR:
      OnChar(hwnd, s, static_cast<WCHAR>(w_param));
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      HWND combo = ComboOf(hwnd);
      // Alt combinations all go to the combo box.
      if (combo && (IsComboKey(combo, w_param) || message == WM_SYSKEYDOWN)) {
        return SendMessageW(combo, message, w_param, l_param);
      }
      if (message == WM_SYSKEYDOWN) return DefWindowProcW(hwnd, message, w_param, l_param);
      OnKey(hwnd, s, static_cast<int>(w_param));
      return 0;
    }
    case WM_SETFOCUS:
      s->focused = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      const size_t pos = PosFromPoint(hwnd, s, GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param));
      MoveCaret(hwnd, s, pos, (w_param & MK_SHIFT) != 0);
      s->selecting = true;
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->selecting) {
        // Extends from the anchor that the button press set.
        MoveCaret(hwnd, s, PosFromPoint(hwnd, s, GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)), true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->selecting) {
        // Cleared before the release, which itself sends WM_CAPTURECHANGED.
        s->selecting = false;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      s->selecting = false;
      return 0;
    case WM_LBUTTONDBLCLK:
      SelectWord(s, PosFromPoint(hwnd, s, GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)));
      EnsureCaretVisible(hwnd, s);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case EM_GETSEL: {
      const size_t start = s->SelStart();
      const size_t end = s->SelEnd();
      if (w_param) *reinterpret_cast<DWORD*>(w_param) = static_cast<DWORD>(start);
      if (l_param) *reinterpret_cast<DWORD*>(l_param) = static_cast<DWORD>(end);
      // The packed result has 16 bits for each end and stops at 0xFFFF; the pointers receive the
      // full values.
      return MAKELRESULT(std::min<size_t>(start, 0xFFFF), std::min<size_t>(end, 0xFFFF));
    }
    case EM_SETSEL: {
      const long start = static_cast<long>(static_cast<INT_PTR>(w_param));
      const long end = static_cast<long>(l_param);
      const size_t length = s->text.size();
      // A start of -1 drops the selection and leaves the caret; an end of -1 means the end of the
      // text, so 0 and -1 select everything. A start beyond the end is kept as given, with the
      // caret in front.
      if (start == -1) {
        s->anchor = s->caret;
      } else {
        s->anchor = start < 0 ? length : std::min(static_cast<size_t>(start), length);
        s->caret = end < 0 ? length : std::min(static_cast<size_t>(end), length);
      }
      EnsureCaretVisible(hwnd, s);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case EM_REPLACESEL: {
      const LPCWSTR text = reinterpret_cast<LPCWSTR>(l_param);
      ReplaceSelection(hwnd, s, text ? text : u"", false);
      return 0;
    }
    case EM_LIMITTEXT:
      s->limit = w_param ? std::min<size_t>(w_param, kMaxLimit) : kMaxLimit;
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(s->limit);
    case EM_SETREADONLY: {
      // The style bit is the only record of the read-only state; typing and painting read it each
      // time.
      const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
      SetWindowLongPtrW(hwnd, GWL_STYLE,
                        w_param ? (style | ES_READONLY) : (style & ~static_cast<LONG_PTR>(ES_READONLY)));
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case EM_GETMODIFY:
      return s->modified;
    case EM_SETMODIFY:
      s->modified = w_param != 0;
      return 0;
    case EM_CANUNDO:
      return FALSE;
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(Lines(s->text, Multi(hwnd)).size());
    case EM_LINEINDEX: {
      const std::vector<Line> lines = Lines(s->text, Multi(hwnd));
      const long line = static_cast<long>(static_cast<INT_PTR>(w_param));
      // A negative line asks for the line with the caret; a line past the last one gives -1.
      const size_t index = line < 0 ? LineOf(lines, s->caret) : static_cast<size_t>(line);
      return index < lines.size() ? static_cast<LRESULT>(lines[index].start) : -1;
    }
    case EM_LINEFROMCHAR: {
      const std::vector<Line> lines = Lines(s->text, Multi(hwnd));
      const long pos = static_cast<long>(static_cast<INT_PTR>(w_param));
      return static_cast<LRESULT>(LineOf(lines, pos < 0 ? s->caret : static_cast<size_t>(pos)));
    }
    case EM_LINELENGTH: {
      const std::vector<Line> lines = Lines(s->text, Multi(hwnd));
      const long pos = static_cast<long>(static_cast<INT_PTR>(w_param));
      // The argument is a character position, not a line number: in "ab\r\ncd", position 5 gives
      // 2, the length of the second line.
      return static_cast<LRESULT>(lines[LineOf(lines, pos < 0 ? s->caret : static_cast<size_t>(pos))].length);
    }
    case EM_GETLINE: {
      const std::vector<Line> lines = Lines(s->text, Multi(hwnd));
      WORD* buffer = reinterpret_cast<WORD*>(l_param);
      if (!buffer || w_param >= lines.size()) return 0;
      // On entry the first WORD of the buffer holds its capacity, so it has to be read before the
      // copy overwrites it. No NUL is added.
      const size_t n = std::min<size_t>(lines[w_param].length, buffer[0]);
      std::copy_n(s->text.begin() + static_cast<std::ptrdiff_t>(lines[w_param].start), n,
                  reinterpret_cast<WCHAR*>(buffer));
      return static_cast<LRESULT>(n);
    }
    case EM_SETPASSWORDCHAR:
      s->password = static_cast<WCHAR>(w_param);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case EM_GETPASSWORDCHAR:
      return s->password;
    case EM_SETRECT:
      if (l_param) {
        s->format = *reinterpret_cast<const RECT*>(l_param);
        s->has_format = true;
      } else {
        s->has_format = false;
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case EM_GETRECT:
      if (l_param) *reinterpret_cast<RECT*>(l_param) = FormatRect(hwnd, s);
      return 0;
    case EM_SCROLLCARET:
      EnsureCaretVisible(hwnd, s);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    case EM_GETFIRSTVISIBLELINE:
      return static_cast<LRESULT>(Multi(hwnd) ? s->first_line : 0);
    default:
      return DefWindowProcW(hwnd, message, w_param, l_param);
  }
}


}  // namespace platform
