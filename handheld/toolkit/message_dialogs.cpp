/*
 * Builds the program's small message, question and value dialogs on one pattern. A constructor
 * names the section and adds items by name and id, and OnCommand turns the pressed id into an
 * answer and ends the dialog. Classes with a Run method keep the answer in m_result, because their
 * EndDialog value is fixed; most others answer through EndDialog. The value dialogs make their
 * edit in Center, after the base class has placed the window, and read it back in OnCommand while
 * the window still exists. Dialogs that move a highlight list its stops in FocusOrder and derive
 * from TabDialog.
 */
#include "handheld/toolkit/message_dialogs.h"

#include <cstdio>
#include <vector>

#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/screen_description.h"
#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/wcrt.h"
#include "platform/user/user.h"

namespace {

constexpr int kTabScanCode = 15;
constexpr int kShiftTabScanCode = 2063;

void DrawBlack(HDC dc, const RECT& rect, const std::u16string& text, UINT format) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  RECT r = rect;
  DrawTextW(dc, text.c_str(), -1, &r, format);
}

HFONT ArialFont(int height, int weight, BYTE quality) {
  // Callers pass negative heights, which ask for a character height, and own the font returned:
  // each deletes it itself.
  return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, 0, 0, 0, quality, 0, u"Arial");
}

// Dialogs are moved 38 pixels up from their centred place: the input panel covers the bottom of the screen.
void MoveUp(HWND window) {
  RECT rect{0, 0, 0, 0};
  GetWindowRect(window, &rect);
  SetWindowPos(window, nullptr, rect.left, rect.top - 38, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

std::u16string EditText(HWND dialog, int id, int limit) {
  // One more than the limit, for the terminator. The string is cut to the length reported, so an
  // empty edit gives an empty string.
  std::vector<WCHAR> buffer(static_cast<size_t>(limit) + 1, u'\0');
  const int length = GetDlgItemTextW(dialog, id, buffer.data(), limit + 1);
  return std::u16string(buffer.data(), length > 0 ? static_cast<size_t>(length) : 0);
}

}  // namespace

std::u16string FormatOneDecimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

std::u16string ReplacePlaceholder(std::u16string message, const std::u16string& text) {
  // Only the first placeholder is replaced, and the inserted text is not searched again, so a
  // "<@>" inside it stays. A message without one comes back unchanged.
  const size_t at = message.find(u"<@>");
  if (at != std::u16string::npos) message.replace(at, 3, text);
  return message;
}

std::u16string ExpandPlaceholder(unsigned id, int limit, const std::u16string& text) {
  return ReplacePlaceholder(LoadResourceString(id, limit), text);
}

INT_PTR TabDialog::HandleMessage(UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == WM_GETDLGCODE && l_param != 0) {
    const MSG* key = reinterpret_cast<const MSG*>(l_param);
    // The high word holds flag bits above the scan code, and the comparison is with the whole
    // word. A Tab repeated by holding the key has its previous-state bit set, 0x4000, so it
    // matches neither constant and goes to the base class.
    const int scan = HIWORD(key->lParam);
    if (key->message == WM_KEYDOWN && (scan == kTabScanCode || scan == kShiftTabScanCode)) {
      NextHighlight();
      InvalidateRect(m_hwnd, nullptr, TRUE);
      return 1;
    }
  }
  return Dialog::HandleMessage(message, w_param, l_param);
}

DestSavedMsgBox::DestSavedMsgBox() : Dialog(u"DestSavedMsgBox") {
  AddStatic(u"Msg", 532);
  AddButton(u"OK", 1);
}

NoDatasetsMsgBox::NoDatasetsMsgBox() : Dialog(u"NoDatasetsMsgBox") {
  AddStatic(u"Msg", 594);
  AddButton(u"OK", 1);
}

StopNavigDlg::StopNavigDlg(bool with_next_destination) : TabDialog(u"StopNavigDlg") {
  AddStatic(u"Msg2", 992);
  AddButton(u"Continue", 535);
  AddButton(u"Menu", 470);
  AddButton(u"Map", 430);
  AddButton(u"NewDest", 534);
  if (with_next_destination) AddButton(u"NextDest", 1150);
  // The Map button, 430, is not in the focus order, but pressing it still ends the dialog with its
  // own id. The highlight starts on 535, the second entry.
  FocusOrder() = {470, 535, 534};
  if (with_next_destination) FocusOrder().push_back(1150);
  SetHighlightId(535);
}

int32_t StopNavigDlg::Run(HWND owner) {
  DoModal(owner);
  return m_result;
}

BOOL StopNavigDlg::OnCommand(int id, HWND, int) {
  // OK and Cancel both count as Continue, so leaving the dialog by either does not choose another
  // action. The real answer is m_result; the 2 given to EndDialog is the same for every button.
  m_result = id == IDOK || id == IDCANCEL ? 535 : id;
  EndDialog(2);
  return TRUE;
}

DestNotFoundMsgBox::DestNotFoundMsgBox(int32_t message_id, std::u16string text, bool not_routable)
    : TabDialog(not_routable ? u"IDestNotFoundMsgBox" : u"DestNotFoundMsgBox"),
      m_message_id(message_id),
      m_text(std::move(text)),
      m_not_routable(not_routable) {
  AddStatic(u"Msg", message_id);
  if (not_routable) {
    AddStatic(u"NotRoutable", 1244);
    AddButton(u"OK", 1);
    FocusOrder() = {1};
    SetHighlightId(1);
  } else {
    AddStatic(u"Continue", 1067);
    AddButton(u"Back", 1068);
    AddButton(u"ShowMap", 1069);
    FocusOrder() = {1068, 1069};
    SetHighlightId(1068);
  }
}

int32_t DestNotFoundMsgBox::Run(HWND owner) {
  DoModal(owner);
  return m_result;
}

BOOL DestNotFoundMsgBox::OnCommand(int id, HWND, int) {
  if (id == IDOK || id == IDCANCEL) {
    // OK and Cancel give the answer of the button highlighted at the start: 1 in the form with
    // only OK, otherwise 1068 for Back.
    m_result = m_not_routable ? 1 : 1068;
  } else {
    m_result = id;
  }
  EndDialog(1);
  return TRUE;
}

void DestNotFoundMsgBox::DrawItemText(HDC dc, int32_t id, const RECT& rect, const std::u16string& text) {
  // Only the message carries a placeholder; every other item is drawn by the base class.
  if (id != m_message_id) {
    Dialog::DrawItemText(dc, id, rect, text);
    return;
  }
  const std::u16string message = ExpandPlaceholder(static_cast<unsigned>(id), 255, m_text);
  RECT measured = rect;
  // DT_CALCRECT draws nothing and only sets the rectangle to the size of the wrapped text.
  DrawTextW(dc, message.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK);
  const int h = measured.bottom - measured.top;
  const int full = rect.bottom - rect.top;
  RECT target = rect;
  // Centred vertically unless it (with a pixel or two to spare) fills the item.
  if (h < full && h + (h % 2 == 0 ? 2 : 1) < full) {
    const int centre = rect.top + (rect.bottom - rect.top) / 2;
    target.top = centre - h / 2;
    target.bottom = centre + h / 2;
  }
  DrawBlack(dc, target, message, DT_WORDBREAK);
}

DestReachedDlg::DestReachedDlg() : TabDialog(u"DestReachedDlg") {
  AddStatic(u"Msg", 537);
  AddStatic(u"Msg2", 991);
  AddButton(u"Menu", 470);
  FocusOrder() = {470};
  SetHighlightId(470);
}

int32_t DestReachedDlg::Run(HWND owner) {
  DoModal(owner);
  return m_result;
}

BOOL DestReachedDlg::OnCommand(int id, HWND, int) {
  // Anything but Cancel, OK included, counts as the Menu button.
  m_result = id == IDCANCEL ? 2 : 470;
  EndDialog(1);
  return TRUE;
}

YesNoDlg::YesNoDlg(int32_t message_id) : TabDialog(u"YesNoDlg") {
  AddStatic(u"Msg", message_id);
  AddButton(u"Yes", 538);
  AddButton(u"No", 539);
  FocusOrder() = {538, 539};
  SetHighlightId(538);
}

BOOL YesNoDlg::Center(LPARAM l_param) {
  Dialog::Center(l_param);
  // MoveUp starts from the window's present place, so the base class must have centred it first.
  MoveUp(m_hwnd);
  return TRUE;
}

BOOL YesNoDlg::OnCommand(int id, HWND, int) {
  // OK counts as Yes. Everything else, Cancel included, ends with 2, so callers see just two
  // answers.
  EndDialog(id == 538 || id == IDOK ? 1 : 2);
  return TRUE;
}

VersionDlg::VersionDlg() : Dialog(u"VersionDlg") {
  AddStatic(u"TITLE", 600);
  AddStatic(u"VERSION", 596);
  AddStatic(u"VERSIONVAL", 201);
  AddStatic(u"BUILD", 597);
  AddStatic(u"BUILDVAL", 202);
  AddStatic(u"DATE", 598);
  AddStatic(u"DATEVAL", 203);
  AddStatic(u"COPYRIGHT", 599);
  AddButton(u"OK", 1);
}

// The three value items are not drawn from the `text` passed in: two come from resource strings
// with other ids and the third from a literal.
void VersionDlg::DrawItemText(HDC dc, int32_t id, const RECT& rect, const std::u16string& text) {
  switch (id) {
    case 201: DrawBlack(dc, rect, LoadResourceString(601, 32), DT_SINGLELINE | DT_VCENTER); break;
    case 202: DrawBlack(dc, rect, LoadResourceString(602, 32), DT_SINGLELINE | DT_VCENTER); break;
    case 203: DrawBlack(dc, rect, u"Feb 12 2004", DT_SINGLELINE | DT_VCENTER); break;
    default: Dialog::DrawItemText(dc, id, rect, text); break;
  }
}

MsgBox::MsgBox(int32_t message_id) : Dialog(u"MsgBox"), m_message_id(message_id) {
  AddStatic(u"Msg", message_id);
  AddButton(u"OK", 1);
}

MsgBox::MsgBox(int32_t message_id, std::u16string text, std::u16string_view section)
    : Dialog(section), m_message_id(message_id), m_text(std::move(text)), m_expand(true) {
  AddStatic(u"Msg", message_id);
  AddButton(u"OK", 1);
}

void MsgBox::DrawItemText(HDC dc, int32_t id, const RECT& rect, const std::u16string& text) {
  // The message is expanded and drawn here only with m_expand set, which the constructor taking a
  // text does; otherwise the base class draws it like any item.
  if (id == m_message_id && m_expand) {
    DrawBlack(dc, rect, ExpandPlaceholder(static_cast<unsigned>(id), 512, m_text), DT_WORDBREAK);
  } else {
    Dialog::DrawItemText(dc, id, rect, text);
  }
}

OldMapDlg::OldMapDlg(int32_t big_message_id, int32_t small_message_id)
    : Dialog(u"OldMapDlg"),
      m_big_id(big_message_id),
      m_small_id(small_message_id),
      m_small_font(ArialFont(-11, 400, 0)),
      m_big_font(ArialFont(-12, 400, 0)) {
  AddStatic(u"MsgBig", big_message_id);
  AddStatic(u"MsgSmall", small_message_id);
  AddButton(u"OK", 1252);
  AddButton(u"Ignore", 1251);
}

OldMapDlg::~OldMapDlg() {
  DeleteObject(m_small_font);
  DeleteObject(m_big_font);
}

BOOL OldMapDlg::OnCommand(int id, HWND, int) {
  // OK and button 1252 both end with 1, while Ignore ends with its own id, 1251. The standard ids
  // from IDCANCEL to IDNO, 2 to 7, pass through unchanged, and other commands are reported as
  // unhandled with the dialog left open.
  if (id == 1252 || id == IDOK) {
    EndDialog(1);
  } else if (id == 1251) {
    EndDialog(1251);
  } else if (id >= IDCANCEL && id <= IDNO) {
    EndDialog(id);
  } else {
    return FALSE;
  }
  return TRUE;
}

void OldMapDlg::DrawItemText(HDC dc, int32_t id, const RECT& rect, const std::u16string& text) {
  if (id != m_big_id && id != m_small_id) {
    Dialog::DrawItemText(dc, id, rect, text);
    return;
  }
  HGDIOBJ old = SelectObject(dc, id == m_big_id ? m_big_font : m_small_font);
  DrawBlack(dc, rect, text, DT_WORDBREAK);
  // The earlier font goes back, so the context does not keep one that the destructor deletes.
  SelectObject(dc, old);
}

HFONT OldMapDlg::SelectItemFont(HDC dc, int32_t id) {
  if (id != 1251) return nullptr;
  // Returns the font that was selected before, which is what a caller needs to put it back; null
  // means the item's font was not changed.
  return static_cast<HFONT>(SelectObject(dc, m_small_font));
}

ValueDlg1::ValueDlg1(bool flag, int32_t message_id, std::u16string text)
    : TabDialog(u"ValueDlg1"), m_text(std::move(text)) {
  AddStatic(u"Continue", 1067);
  AddStatic(u"Msg", message_id);
  AddButton(u"StopLog", 1124);
  AddButton(u"EnterCheck", 1125);
  AddButton(u"Cancel", 2);
  // The flag decides where the highlight starts: on 1125 when set, otherwise on 1.
  FocusOrder() = flag ? std::vector<int32_t>{1125, 1124, 2, 1123} : std::vector<int32_t>{1, 2, 1123};
  SetHighlightId(FocusOrder().front());
}

ValueDlg1::ValueDlg1(int32_t message_id, std::u16string text, std::u16string_view section)
    : TabDialog(section), m_text(std::move(text)), m_input_section(section) {
  AddStatic(u"Msg", message_id);
  AddButton(u"Cancel", 2);
  AddButton(u"OK", 1);
  FocusOrder() = {1, 2, 1123};
  SetHighlightId(1);
}

ValueDlg1::~ValueDlg1() {
  // Center hands this font to the edit, so it is kept until the dialog object goes.
  if (m_font) DeleteObject(m_font);
}

BOOL ValueDlg1::Center(LPARAM l_param) {
  Dialog::Center(l_param);
  RECT rect{0, 0, 0, 0};
  // Only the constructor taking a section sets m_input_section. Without one, or when the rectangle
  // read has no width or height, the edit falls back to 185 x 17 at (20, 20).
  if (!m_input_section.empty()) rect = ReadControlRectPlain(m_input_section, u"Input", File());
  if (rect.right <= rect.left || rect.bottom <= rect.top) rect = RECT{20, 20, 20 + 185, 20 + 17};
  // Center makes a new font on each call, so the one from an earlier call is released first.
  if (m_font) DeleteObject(m_font);
  m_font = ArialFont(-12, 700, ANTIALIASED_QUALITY);
  if (EditControl* edit = CreateEdit(kEditId, rect, m_font, m_text)) SetFocus(edit->GetHwnd());
  return TRUE;
}

BOOL ValueDlg1::OnCommand(int id, HWND, int) {
  if (id == IDOK || id == 1125 || id == 1124) {
    // Read before EndDialog, while the edit still exists. Cancel skips this block and leaves text
    // and result as they were.
    m_text = EditText(m_hwnd, kEditId, 128);
    // OK is recorded as 1125, but EndDialog below still gets the pressed id, so the result and the
    // value the dialog ends with differ for OK.
    m_result = id == IDOK ? 1125 : id;
  }
  if (id == IDOK || id == IDCANCEL || id == 1124 || id == 1125) {
    EndDialog(id);
    return TRUE;
  }
  return FALSE;
}

StopLogDlg::StopLogDlg() : TabDialog(u"StopLogDlg") { AddButtons(); }

StopLogDlg::StopLogDlg(int32_t message_id) : TabDialog(u"StopLogDlg") {
  AddStatic(u"Msg", message_id);
  AddButtons();
}

void StopLogDlg::AddButtons() {
  AddButton(u"OK", 1);
  AddButton(u"Cancel", 2);
  FocusOrder() = {1124, 1125, 2, 1};
  SetHighlightId(2);
}

BOOL StopLogDlg::OnCommand(int id, HWND, int) {
  // Each command is recorded, but only OK and Cancel close the dialog.
  m_result = id;
  if (id == IDOK || id == IDCANCEL) EndDialog(id);
  return TRUE;
}

StreetBlockDlg::StreetBlockDlg(int32_t message_id, float value) : Dialog(u"StreetBlockDlg"), m_value(value) {
  AddStatic(u"Msg", message_id);
  AddButton(u"Cancel", 2);
  AddButton(u"OK", 1);
  AddButton(u"UP", kUp);
  AddButton(u"DOWN", kDown);
}

StreetBlockDlg::~StreetBlockDlg() {
  if (m_font) DeleteObject(m_font);
}

float StreetBlockDlg::StepUp(float v) {
  // 0.1f is slightly above 0.1 when widened to double, so the smallest step value passes this
  // test.
  if (static_cast<double>(v) >= 0.1 && v < 5.0f) v += 0.1f;
  if (v >= 5.0f && v < 10.0f) v += 0.5f;
  if (v >= 10.0f && v < 100.0f) v += 1.0f;
  // Tested last on purpose: placed first, it would turn 0 into 0.1 and the first line would go on
  // to 0.2. Values of 100 and more are not changed.
  if (v == 0.0f) v = 0.1f;
  return v;
}

float StreetBlockDlg::StepDown(float v) {
  if (static_cast<double>(v) >= 0.1 && v < 5.0f) {
    v -= 0.1f;
  } else if (v >= 5.0f && v < 10.0f) {
    v -= 0.5f;
  } else if (v >= 10.0f && v < 100.0f) {
    v -= 1.0f;
  } else if (v == 100.0f) {
    v = 99.0f;
  }
  return v;
}

std::u16string StreetBlockDlg::CleanText(const std::u16string& text) {
  for (char16_t c : text) {
    // One character other than a digit or a point makes the whole text be rebuilt from the number
    // it starts with: "12a" becomes "12.0" and "abc" becomes "0.0". Digits and points pass as
    // typed, even "1.2.3", which OnCommand then reads as 1.2.
    if ((c < u'0' || c > u'9') && c != u'.') return FormatOneDecimal(wcstod(text.c_str(), nullptr));
  }
  return text;
}

BOOL StreetBlockDlg::Center(LPARAM l_param) {
  Dialog::Center(l_param);
  if (m_font) DeleteObject(m_font);
  m_font = ArialFont(-12, 700, ANTIALIASED_QUALITY);
  MoveUp(m_hwnd);
  CreateEdit(kEditId, RECT{20, 60, 20 + 95, 60 + 17}, m_font, FormatOneDecimal(m_value));
  return TRUE;
}

BOOL StreetBlockDlg::OnCommand(int id, HWND, int) {
  // Runs for any command before the id is looked at, so OK and the arrows work from what the edit
  // holds, cleaned first. The edit is written only when cleaning changed something.
  std::u16string text = EditText(m_hwnd, kEditId, 16);
  const std::u16string clean = CleanText(text);
  if (clean != text) {
    text = clean;
    SetDlgItemTextW(m_hwnd, kEditId, text.c_str());
  }
  // An empty edit converts to 0.
  const float number = static_cast<float>(wcstod(text.c_str(), nullptr));
  if (id == IDOK) {
    m_value = number;
  } else if (id == kUp || id == VK_UP || id == kDown || id == VK_DOWN) {
    // The step starts from the number in the edit and not from the stored value, so a typed 12
    // followed by UP shows 13.0.
    m_value = id == kUp || id == VK_UP ? StepUp(number) : StepDown(number);
    SetDlgItemTextW(m_hwnd, kEditId, FormatOneDecimal(m_value).c_str());
  }
  if (id == IDOK || id == IDCANCEL) EndDialog(id);
  return TRUE;
}

NavWithoutGPSDlg::NavWithoutGPSDlg() : Dialog(u"NavWithoutGPSDlg") {
  AddStatic(u"Msg", 1209);
  AddButton(u"Cancel", 2);
}

int32_t NavWithoutGPSDlg::Run(HWND owner) {
  DoModal(owner);
  return m_result;
}

BOOL NavWithoutGPSDlg::OnCommand(int id, HWND, int) {
  // A result of -1 means the dialog was closed, and it must survive an OK or Cancel command that
  // follows the close.
  if (m_result != -1 && (id == IDOK || id == IDCANCEL)) m_result = 2;
  EndDialog(2);
  return TRUE;
}

INT_PTR NavWithoutGPSDlg::HandleMessage(UINT message, WPARAM w_param, LPARAM l_param) {
  // Set before the base class acts on the message, so that OnCommand already finds the -1 if the
  // close leads to a command.
  if (message == WM_CLOSE) m_result = -1;
  return Dialog::HandleMessage(message, w_param, l_param);
}
