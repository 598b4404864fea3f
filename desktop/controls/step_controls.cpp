// The auto-repeat button and the kilometre edit (step_controls.h).
#include "desktop/controls/step_controls.h"

namespace {

constexpr UINT_PTR kRepeatTimer = 1;
// A run of more digits than this exceeds every limit the panels use, and could not be read as an int.
constexpr int kMaxDigits = 9;

}  // namespace

BEGIN_MESSAGE_MAP(AutoRepeatButton, CButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_LBUTTONUP()
  ON_WM_TIMER()
END_MESSAGE_MAP()

void AutoRepeatButton::ClickParent() {
  CWnd* parent = GetParent();
  if (parent == nullptr) return;
  // SendMessage returns only after the parent has handled the click, so a slow handler holds up
  // the repeat.
  parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), reinterpret_cast<LPARAM>(m_hWnd));
}

void AutoRepeatButton::OnLButtonDown(UINT, CPoint) {
  SetTimer(kRepeatTimer, kFirstDelayMs);
  m_repeat_count = 0;
  // The button's own press handling takes the capture and sets the pushed state that OnTimer and
  // OnLButtonUp test.
  Default();
}

// The second press of a quick pair arrives as a double-click and must start a new run like any
// other.
void AutoRepeatButton::OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }

void AutoRepeatButton::OnTimer(UINT_PTR id) {
  if (id != kRepeatTimer) {
    Default();
    return;
  }
  // With the pointer dragged off the held button no click is sent, but the timer keeps running, so
  // repeats resume when it returns.
  if ((GetState() & BST_PUSHED) == 0) return;
  // Setting the same timer id again replaces the first 500 ms delay with the 150 ms interval.
  SetTimer(kRepeatTimer, kRepeatMs);
  ClickParent();
  ++m_repeat_count;
  Default();
}

void AutoRepeatButton::OnLButtonUp(UINT, CPoint) {
  KillTimer(kRepeatTimer);
  if (::GetCapture() == m_hWnd) {
    // The pushed state is read before the capture is released, since losing the capture ends the
    // press.
    if (m_repeat_count == 0 && (GetState() & BST_PUSHED) != 0) ClickParent();
    ::ReleaseCapture();
  }
  // The button's own release would click a second time: it is not run.
}

BEGIN_MESSAGE_MAP(NumericEdit, CEdit)
  ON_CONTROL_REFLECT(EN_KILLFOCUS, OnKillFocusReflect)
END_MESSAGE_MAP()

NumericEdit::~NumericEdit() { changed.Clear(); }

void NumericEdit::SetKilometres(int value) {
  if (m_hWnd != nullptr) {
    CString text;
    text.Format("%dkm", value);
    SetWindowText(text);
    Invalidate();
  }
  // The text above is rewritten even for an unchanged value, which replaces whatever was typed;
  // the value is stored before the signal so that listeners read the new one.
  if (value != m_value) {
    m_value = value;
    changed.Emit(value);
  }
}

void NumericEdit::Increment() {
  if (static_cast<float>(m_value) < m_maximum) SetKilometres(m_value + 1);
}

void NumericEdit::Decrement() {
  if (static_cast<float>(m_value) > m_minimum) SetKilometres(m_value - 1);
}

void NumericEdit::Commit() {
  if (m_hWnd != nullptr) Invalidate(TRUE);
}

int NumericEdit::ParseKilometres(const CString& typed, int current, float minimum, float maximum) {
  CString text = typed;
  text.TrimLeft();
  text.TrimRight();
  // The span ends at the first other character: "12km" gives "12", "1.234,5" ends as "1" after the
  // cuts below, and "km12" gives nothing.
  text = text.SpanIncluding("0123456789.,");
  const int point = text.Find('.');
  if (point >= 0) text = text.Left(point);
  const int comma = text.Find(',');
  if (comma >= 0) text = text.Left(comma);
  // Digits only now; leading zeros add nothing, and a run too long for an int is above every maximum.
  int first = 0;
  while (first < text.GetLength() && text[first] == '0') ++first;
  const CString digits = text.Mid(first);
  long long value = 0;
  if (digits.GetLength() > kMaxDigits) {
    // One above the maximum is enough to reach the clamp below without reading the digits.
    value = static_cast<long long>(maximum) + 1;
  } else {
    for (int i = 0; i < digits.GetLength(); ++i) value = value * 10 + (digits[i] - '0');
  }
  // Zero also stands for no digits, so "0" or "0,5" keeps the current value instead of rising to
  // the minimum.
  if (value == 0) return current;
  if (static_cast<double>(value) > maximum) return static_cast<int>(maximum);
  if (static_cast<double>(value) < minimum) return static_cast<int>(minimum);
  return static_cast<int>(value);
}

void NumericEdit::OnKillFocusReflect() {
  CString text;
  GetWindowText(text);
  SetKilometres(ParseKilometres(text, m_value, m_minimum, m_maximum));
}

BOOL NumericEdit::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd) {
    switch (msg->wParam) {
      case VK_TAB:
      case VK_RETURN:
        // Losing the focus is what makes OnKillFocusReflect read the typed text.
        if (CWnd* parent = GetParent()) parent->SetFocus();
        return TRUE;
      case VK_ESCAPE:
        return TRUE;
      case VK_UP:
        // Steps start from the stored value, not from text still being typed.
        Increment();
        return TRUE;
      case VK_DOWN:
        Decrement();
        return TRUE;
      default:
        break;
    }
  }
  return CEdit::PreTranslateMessage(msg);
}

void NumericEdit::CenterTextVertically() {
  CRect client;
  GetClientRect(client);
  CDC* dc = GetDC();
  CFont* font = GetFont();
  CFont* old = font != nullptr ? dc->SelectObject(font) : nullptr;
  const int h = dc->GetTextExtent("A", 1).cy;
  if (old != nullptr) dc->SelectObject(old);
  ReleaseDC(dc);
  // For text 16 high in a client 30 high, a is -8, so the rectangle runs from 8 to 22.
  const int a = h / 2 - client.Height() / 2 - 1;
  client.top -= a;
  client.bottom += a;
  client.right += 5;
  // Only a multi-line edit obeys a formatting rectangle.
  SetRect(client);
}
