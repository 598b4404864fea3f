// The panels' form view base and the message dialog (form_view.h).
#include "desktop/shell/form_view.h"

#include <atomic>
#include <cstring>

#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/mfc/afx_msgmap.h"

namespace {

// The program's own resources, remembered by the first panel: texts are loaded with the language library as the
// current resource handle, and this is what is set back.
std::atomic<HINSTANCE> g_saved_resource_handle{nullptr};

}  // namespace

void ApplyDialogButtonColors(OwnerDrawButton& button) {
  button.SetColor(OwnerDrawButton::kNormalBack, kPanelColor);
  button.SetColor(OwnerDrawButton::kNormalText, kPaleColor);
  button.SetColor(OwnerDrawButton::kHoverBack, kFrameColor);
  button.SetColor(OwnerDrawButton::kHoverText, kWhiteColor);
  // Focus takes the same pair as the normal state, so focus alone changes no colour.
  button.SetColor(OwnerDrawButton::kFocusBack, kPanelColor);
  button.SetColor(OwnerDrawButton::kFocusText, kPaleColor);
  button.SetColor(OwnerDrawButton::kPressedBack, kDarkColor);
  button.SetColor(OwnerDrawButton::kPressedText, kAmberColor);
  button.SetColor(OwnerDrawButton::kFrame, kPaleColor);
  button.SetFlatFocus(FALSE);
  button.SetBorder(FALSE);
  button.SetFrame(TRUE);
}

CString LoadLanguageText(HINSTANCE language, UINT id) {
  HINSTANCE saved = CQuorvilFormView::SavedResourceHandle();
  // Before the first panel is made nothing is remembered, so the handle current at this moment is
  // the one set back.
  if (saved == nullptr) saved = AfxGetResourceHandle();
  if (language != nullptr) AfxSetResourceHandle(language);
  CString text;
  text.LoadString(id);
  // The remembered handle is set, not the one found at entry: a caller that had made another
  // library current must select it again.
  AfxSetResourceHandle(saved);
  return text;
}

void CreateVerdanaFont(CFont& font, CDC* dc, int height, int weight) {
  LOGFONTA log_font{};
  // A negative lfHeight asks for the character height without internal leading. Height 10 gives
  // -10 at 96 dpi (9.6 rounded) and -12 at 120 dpi; without a DC 96 dpi is assumed.
  log_font.lfHeight = -MulDiv(height, dc != nullptr ? dc->GetDeviceCaps(LOGPIXELSX) : 96, 100);
  log_font.lfWeight = weight;
  log_font.lfCharSet = DEFAULT_CHARSET;
  log_font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  log_font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  log_font.lfQuality = DEFAULT_QUALITY;
  log_font.lfPitchAndFamily = VARIABLE_PITCH;
  // The structure starts zeroed and the last byte is not written, so the face name stays
  // terminated.
  std::strncpy(log_font.lfFaceName, "Verdana", sizeof log_font.lfFaceName - 1);
  font.CreateFontIndirect(&log_font);
}

// The brushes stay the caller's. Windows paints with the returned handle after this function has
// ended, so they must live as long as the dialog.
HBRUSH DialogControlColor(CDC* dc, UINT type, CBrush& background, CBrush& white) {
  switch (type) {
    case CTLCOLOR_EDIT:
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(kDarkColor);
      return static_cast<HBRUSH>(white.GetSafeHandle());
    case CTLCOLOR_LISTBOX:
    case CTLCOLOR_STATIC:
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(kWhiteColor);
      return static_cast<HBRUSH>(background.GetSafeHandle());
    case CTLCOLOR_DLG:
      dc->SetBkMode(TRANSPARENT);
      return static_cast<HBRUSH>(background.GetSafeHandle());
    default:
      return nullptr;
  }
}

// CQuorvilFormView

IMPLEMENT_DYNAMIC(CQuorvilFormView, CFormView)

BEGIN_MESSAGE_MAP(CQuorvilFormView, CFormView)
  ON_WM_SIZE()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CQuorvilFormView::CQuorvilFormView(UINT template_id)
    : CFormView(template_id), m_resources(&UiResources::Instance()) {
  HINSTANCE expected = nullptr;
  // Only a null value is replaced, so a later panel built while a language library is current
  // cannot overwrite the program's handle.
  g_saved_resource_handle.compare_exchange_strong(expected, AfxGetResourceHandle());
  // The brushes are members because ControlColor hands their handles to Windows, which uses them
  // after the call.
  m_background_brush.CreateSolidBrush(kPanelColor);
  m_white_brush.CreateSolidBrush(kWhiteColor);
}

CQuorvilFormView::~CQuorvilFormView() = default;

HINSTANCE CQuorvilFormView::SavedResourceHandle() { return g_saved_resource_handle.load(); }

void CQuorvilFormView::OnSize(UINT type, int cx, int cy) {
  CFormView::OnSize(type, cx, cy);
  CClientDC dc(this);
  const CSize size = m_picture.GetSize(&dc);
  // Half the overhang goes to each side: a picture 1000 wide in a client area of 352 starts at
  // -324, one 200 wide at 76.
  m_picture_x = -((size.cx - cx) / 2);
  m_picture_y = -((size.cy - cy) / 2);
}

void CQuorvilFormView::OnDraw(CDC* dc) { m_picture.Draw(dc, m_picture_x, m_picture_y); }

// The message goes through the virtual ControlColor, so a panel changes its colours by overriding
// that and needs no message map entry of its own.
HBRUSH CQuorvilFormView::OnCtlColor(CDC* dc, CWnd* control, UINT type) { return ControlColor(dc, control, type); }

HBRUSH CQuorvilFormView::ControlColor(CDC* dc, CWnd* control, UINT type) {
  switch (type) {
    case CTLCOLOR_EDIT:
      // The text background is filled with the same white as the brush, so the edit shows one even
      // surface.
      dc->SetBkMode(OPAQUE);
      dc->SetBkColor(kWhiteColor);
      dc->SetTextColor(kDarkColor);
      return static_cast<HBRUSH>(m_white_brush.GetSafeHandle());
    case CTLCOLOR_LISTBOX:
    case CTLCOLOR_STATIC:
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(kWhiteColor);
      return static_cast<HBRUSH>(m_background_brush.GetSafeHandle());
    case CTLCOLOR_DLG:
      dc->SetBkMode(TRANSPARENT);
      return static_cast<HBRUSH>(m_background_brush.GetSafeHandle());
    default:
      return CFormView::OnCtlColor(dc, control, type);
  }
}

// MessageDialog

BEGIN_MESSAGE_MAP(MessageDialog, CDialog)
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

MessageDialog::MessageDialog(CWnd* parent, UINT template_id) : CDialog(template_id, parent) {
  m_background_brush.CreateSolidBrush(kPanelColor);
  m_white_brush.CreateSolidBrush(kWhiteColor);
}

MessageDialog::~MessageDialog() = default;

void MessageDialog::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // CDialog::OnInitDialog runs this exchange, which ties the two members to the template's
  // buttons; our OnInitDialog may use them only after that call.
  DDX_Control(dx, IDOK, m_ok);
  DDX_Control(dx, IDCANCEL, m_cancel);
}

INT_PTR MessageDialog::DoModal() {
  // Recorded as the message boxes are, so that what the user was asked can be checked.
  std::string text;
  if (m_text != nullptr) {
    text = platform::Cp1252ToUtf8(static_cast<const char*>(m_text->Caption()));
    // Empty lines at the end are left out, those in between stay: the lines "a", "", "b", "" are
    // recorded as " | a |  | b".
    int last = m_text->LineCount() - 1;
    while (last >= 0 && m_text->Line(last).IsEmpty()) --last;
    for (int i = 0; i <= last; ++i) text += " | " + platform::Cp1252ToUtf8(static_cast<const char*>(m_text->Line(i)));
  }
  const std::string title = platform::Cp1252ToUtf8(static_cast<const char*>(m_title));
  ::OutputDebugStringA(platform::Utf8ToCp1252("MessageDialog " + title + ": " + text + "\n").c_str());
  // The debug line is written before the modal loop, the record after it, because the record needs
  // the answer.
  const INT_PTR result = CDialog::DoModal();
  platform::RecordMessageBox(platform::MessageBoxRecord{"MessageDialog " + title, text,
                                                        m_mode == kTwoButtons ? MB_OKCANCEL : MB_OK,
                                                        static_cast<int>(result)});
  return result;
}

BOOL MessageDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // The same object may be shown more than once; its font is made the first time and kept.
  if (!m_fonts_made) {
    CClientDC dc(this);
    CreateVerdanaFont(m_button_font, &dc, 10, FW_BOLD);
    m_fonts_made = true;
  }
  if (GetParentFrame() != nullptr) CenterWindow();
  SetWindowText(m_title);
  if (m_text != nullptr) {
    const SIZE size = m_text->GetSize();
    // The size is that of the whole window, title bar included: a block of 400 x 45 gives 430 x
    // 123.
    SetWindowPos(nullptr, 0, 0, size.cx + 30, size.cy + 78, SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  }
  // Read after the resize, since the buttons are placed from the final client area.
  CRect client;
  GetClientRect(&client);
  const int w = client.Width();
  const int h = client.Height();
  for (OwnerDrawButton* button : {&m_ok, &m_cancel}) {
    ApplyDialogButtonColors(*button);
    button->SetFont(&m_button_font, TRUE);
  }
  // With a client width of 424 OK covers 100 to 192 and Cancel 232 to 324, a pair centred on 212
  // with 4 pixels left below.
  m_ok.MoveWindow(w / 2 - 112, h - 32, 92, 28);
  m_cancel.MoveWindow(w / 2 + 20, h - 32, 92, 28);
  if (m_mode == kTwoButtons) {
    m_ok.SetWindowText(m_ok_text);
    m_cancel.SetWindowText(m_cancel_text);
  } else {
    // With one button the template's own text stays on OK; the text from SetOkText is used in the
    // two-button mode only.
    m_cancel.ShowWindow(SW_HIDE);
    m_ok.MoveWindow(w / 2 - 89, h - 32, 178, 28);
  }
  return TRUE;
}

void MessageDialog::OnPaint() {
  // The paint DC is made even without a text, because it validates the window; otherwise WM_PAINT
  // would come again and again.
  CPaintDC dc(this);
  if (m_text != nullptr) m_text->Draw(&dc);
}

HBRUSH MessageDialog::OnCtlColor(CDC* dc, CWnd* control, UINT type) {
  // The default goes first: for the types DialogControlColor knows, its colours are then replaced,
  // and for the rest its brush is the answer.
  const HBRUSH fallback = CDialog::OnCtlColor(dc, control, type);
  const HBRUSH brush = DialogControlColor(dc, type, m_background_brush, m_white_brush);
  return brush != nullptr ? brush : fallback;
}
