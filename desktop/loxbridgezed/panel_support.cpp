// What the export tool's map panels share (panel_support.h).
#include "desktop/loxbridgezed/panel_support.h"

#include <vector>

#include "desktop/resources/loxbridgezed_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/form_view.h"

namespace dr = desktop_resources;

namespace {

// Null until SetLanguageLibrary is called. Just the handle is kept here: this file neither loads
// nor frees the library, so the caller that sets it must keep it loaded as long as texts are read
// from it.
HINSTANCE g_language_library = nullptr;

}  // namespace

HINSTANCE LanguageLibrary() { return g_language_library; }
void SetLanguageLibrary(HINSTANCE library) { g_language_library = library; }

void ShowProblem(CWnd* owner, const CString& caption, std::initializer_list<CString> lines, int width, int height) {
  MessageText text(static_cast<int>(lines.size()));
  text.SetCaption(caption);
  int index = 0;
  for (const CString& line : lines) text.SetLine(line, index++);
  text.SetOrigin(10, 10);
  text.SetSize(width, height);
  MessageDialog dialog(owner, dr::kIddMessage);
  dialog.SetMode(MessageDialog::kOkOnly);
  dialog.SetTitle(LoadLanguageText(LanguageLibrary(), dr::kIdsProblem));
  dialog.SetOkText("OK");
  // The dialog gets a pointer to a local. That holds because DoModal returns after the dialog has
  // closed, and `text`, declared before `dialog`, is destroyed after it.
  dialog.SetText(&text);
  dialog.DoModal();
}

void CentreEditText(CWnd* edit) {
  if (edit == nullptr || edit->m_hWnd == nullptr) return;
  CClientDC dc(edit);
  // A fresh client DC has the system font selected, so the edit's own font must go in before the
  // letter is measured.
  CFont* old = dc.SelectObject(edit->GetFont());
  const CSize letter = dc.GetTextExtent("A", 1);
  dc.SelectObject(old);
  CRect client;
  edit->GetClientRect(&client);
  // A client area 28 pixels high and a letter of 16 give 14 - 8 + 1 = 7 pixels at the top and at
  // the bottom.
  const int inset = client.Height() / 2 - letter.cy / 2 + 1;
  CRect format(client.left, client.top + inset, client.right, client.bottom - inset);
  // Windows handles EM_SETRECT in multiline edits only, so the edit needs the ES_MULTILINE style
  // even for its single line.
  edit->SendMessage(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
}

CString MapNameText(CWnd* panel, int edit_id) {
  if (panel == nullptr || panel->m_hWnd == nullptr) return CString();
  // The extra character holds the closing zero, which the size passed to GetDlgItemTextA includes;
  // longer text is cut.
  std::vector<char> buffer(kMaxNameEditLength + 1, '\0');
  ::GetDlgItemTextA(panel->m_hWnd, edit_id, buffer.data(), kMaxNameEditLength + 1);
  return CString(buffer.data());
}

CString EstimateLine(const CString& prefix, const CString& unknown, float megabytes) {
  // The exact comparison works because a float holds -1 without rounding. Another negative value
  // would be printed as a figure.
  if (megabytes == -1.0f) return prefix + " " + unknown;
  CString figure;
  figure.Format(" %.1f", static_cast<double>(megabytes));
  return prefix + figure + "MB";
}

void PlaceCornerButtons(CWnd& help, CWnd& main_menu, int cx, int cy) {
  // A panel can be sized before its buttons have windows, hence the tests. With cx = 760 the help
  // button spans 728 to 756, and the main-menu button ends at 756 too.
  if (help.m_hWnd != nullptr) help.MoveWindow(cx - 32, 4, 28, 28);
  if (main_menu.m_hWnd != nullptr) main_menu.MoveWindow(cx - 96, cy - 32, 92, 28);
}
