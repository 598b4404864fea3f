// CDialog and the DDX functions.
#include "platform/mfc/afx_dialog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/mfc/afx_app.h"
#include "platform/mfc/afx_msgmap.h"

// Runs dialogs in the dialog manager and moves values between their controls and program
// variables. Create and DoModal publish the object through ExchangeCreating before the system
// makes the window, so AfxDlgProc can bind the two when a message arrives. OnInitDialog then fills
// the controls with UpdateData(FALSE), and OnOK reads them back with UpdateData(TRUE). The DDX
// functions share one CDataExchange: they return at once when it is marked failed, and otherwise
// prepare their control, which also records it as the place where Fail puts the focus.
HWND CDataExchange::PrepareCtrl(int id) {
  m_hWndLastControl = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  m_bEditLastControl = FALSE;
  return m_hWndLastControl;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND control = PrepareCtrl(id);
  // Must come after PrepareCtrl, which clears the flag for the control it prepares.
  m_bEditLastControl = TRUE;
  return control;
}

void CDataExchange::Fail() {
  m_bFailed = TRUE;
  // While the controls are being filled there is no user input to correct, so the focus stays
  // where it is.
  if (m_hWndLastControl == nullptr || !m_bSaveAndValidate) return;
  ::SetFocus(m_hWndLastControl);
  if (m_bEditLastControl) ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // An object that already has a window is skipped, so a later exchange of the same dialog does
  // not subclass the control twice.
  if (dx->m_bFailed || control.m_hWnd != nullptr) return;
  HWND item = dx->PrepareCtrl(id);
  // Sets the flag directly, not through Fail, because a control that cannot be bound is no input
  // error and the focus need not move.
  if (item == nullptr || !control.SubclassWindow(item)) dx->m_bFailed = TRUE;
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  if (dx->m_bFailed) return;
  HWND control = dx->PrepareEditCtrl(id);
  // A missing control leaves the value as it was and does not fail the exchange, unlike in
  // DDX_Control.
  if (control == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    CWnd::FromHandle(control)->GetWindowText(value);
  } else {
    ::SetWindowTextA(control, value);
  }
}

namespace {

// Writes `value` only on success. " -12 " gives -12, while "1 2" is refused because a digit
// follows the blanks after the number.
bool ParseInt(const CString& text, int& value) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return false;
  long long number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    number = number * 10 + (*p - '0');
    // One more than INT_MAX is let through because the sign is not applied yet: "-2147483648"
    // needs the magnitude 2147483648. Testing after each digit also keeps the long long far from
    // overflow.
    if (number > static_cast<long long>(INT_MAX) + 1) return false;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0') return false;
  if (*start == '-') number = -number;
  // Refuses 2147483648 without a minus sign, which the test in the loop lets pass.
  if (number < INT_MIN || number > INT_MAX) return false;
  value = static_cast<int>(number);
  return true;
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, int& value) {
  if (dx->m_bFailed) return;
  HWND control = dx->PrepareEditCtrl(id);
  if (control == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    CString text;
    CWnd::FromHandle(control)->GetWindowText(text);
    int parsed = 0;
    if (!ParseInt(text, parsed)) {
      AfxMessageBox("Please enter an integer.", MB_ICONEXCLAMATION);
      // Called after the message box has closed, so that the focus it sets is not taken away again
      // by the box.
      dx->Fail();
      return;
    }
    value = parsed;
  } else {
    CString text;
    text.Format("%d", value);
    ::SetWindowTextA(control, text);
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  if (dx->m_bFailed) return;
  HWND control = dx->PrepareCtrl(id);
  if (control == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessageA(control, BM_GETCHECK, 0, 0));
  } else {
    ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  }
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
  if (dx->m_bFailed) return;
  HWND first = dx->PrepareCtrl(id);
  if (first == nullptr) return;
  // The -1 also means "nothing found yet" in the loop below, so the first checked button wins.
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND button = first; button != nullptr; button = ::GetWindow(button, GW_HWNDNEXT), ++index) {
    // The first button is exempt because it normally carries WS_GROUP itself; without the
    // exemption the loop would end before reading it.
    if (button != first && (::GetWindowLongA(button, GWL_STYLE) & WS_GROUP) != 0) break;
    if (dx->m_bSaveAndValidate) {
      if (value == -1 && ::SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessageA(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOKCommand)
  ON_COMMAND(IDCANCEL, OnCancelCommand)
END_MESSAGE_MAP()

CDialog::CDialog(UINT template_id, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCEA(template_id)), m_pParentWnd(parent) {
  m_nIDHelp = template_id;
}

// Only the pointer is stored, so the string must stay alive until Create or DoModal has used it.
CDialog::CDialog(LPCTSTR template_name, CWnd* parent) : m_lpszTemplateName(template_name), m_pParentWnd(parent) {}

namespace {

HWND OwnerOf(CWnd* parent) {
  if (parent != nullptr) return parent->m_hWnd;
  CWnd* main = AfxGetMainWnd();
  return main != nullptr ? main->m_hWnd : nullptr;
}

}  // namespace

BOOL CDialog::Create(UINT template_id, CWnd* parent) { return Create(MAKEINTRESOURCEA(template_id), parent); }

BOOL CDialog::Create(LPCTSTR template_name, CWnd* parent) {
  if (m_hWnd != nullptr || template_name == nullptr) return FALSE;
  m_lpszTemplateName = template_name;
  if (parent != nullptr) m_pParentWnd = parent;
  m_modal = false;
  // The previous pending object is kept and put back after the call, so a dialog can be created
  // while another window is still being made.
  CWnd* outer = afx_detail::ExchangeCreating(this);
  HWND dialog = ::CreateDialogParamA(AfxFindResourceHandle(template_name, RT_DIALOG), template_name,
                                     OwnerOf(m_pParentWnd), &AfxDlgProc, reinterpret_cast<LPARAM>(this));
  afx_detail::ExchangeCreating(outer);
  if (dialog == nullptr) {
    // The window may have been bound before creation failed; the object must let go of the dead
    // handle, or the check at the top would refuse another Create.
    if (m_hWnd != nullptr) Detach();
    return FALSE;
  }
  return m_hWnd == dialog;
}

INT_PTR CDialog::DoModal() {
  if (m_hWnd != nullptr || m_lpszTemplateName == nullptr) return -1;
  m_modal = true;
  CWnd* outer = afx_detail::ExchangeCreating(this);
  const INT_PTR result = ::DialogBoxParamA(AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG),
                                           m_lpszTemplateName, OwnerOf(m_pParentWnd), &AfxDlgProc,
                                           reinterpret_cast<LPARAM>(this));
  afx_detail::ExchangeCreating(outer);
  m_modal = false;
  // Leaves the object without a window, so that DoModal can be called on it again.
  if (m_hWnd != nullptr) Detach();
  return result;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  // TRUE lets the dialog manager give the focus to the first control.
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  // Modal dialogs get their keyboard interface from the dialog manager's loop.
  if (m_modal || m_hWnd == nullptr) return FALSE;
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  return ::IsDialogMessageA(m_hWnd, msg);
}

INT_PTR AfxDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  CWnd* wnd = CWnd::FromHandlePermanent(dialog);
  if (wnd == nullptr) wnd = afx_detail::AttachPendingWindow(dialog);
  // The kind check protects the cast, since the handle may belong to a CWnd that is no CDialog.
  if (message == WM_INITDIALOG && wnd != nullptr && wnd->IsKindOf(RUNTIME_CLASS(CDialog))) {
    return static_cast<CDialog*>(wnd)->OnInitDialog();
  }
  return FALSE;
}
