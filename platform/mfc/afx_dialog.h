// CDialog and dialog data exchange of the MFC subset. Dialogs come from RT_DIALOG resources found through the
// resource chain (AfxFindResourceHandle) and run in the dialog manager: DoModal in its modal loop (which the
// script driver answers), Create modeless, with the keyboard navigation taken through PreTranslateMessage.
//
// Data exchange: DoDataExchange calls the DDX_ functions in order; a value that does not pass marks the exchange
// failed (Fail), leaves the focus in its control, and the later exchanges of that run do nothing. No exception
// is thrown: UpdateData returns FALSE.
#pragma once

#include "platform/mfc/afx_wnd.h"

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL save_and_validate) : m_bSaveAndValidate(save_and_validate), m_pDlgWnd(dialog) {}

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  BOOL m_bFailed = FALSE;
  HWND m_hWndLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;

  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Ends the exchange as failed, the focus (and for an edit, the selection of its whole text) in the last
  // prepared control.
  void Fail();
};

void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
// Whole numbers in the C locale, blanks around allowed; anything else, or a number beyond int, tells the user
// ("Please enter an integer.") and fails.
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The radio group that starts at `id` (to the next WS_GROUP item): the index of the checked button, -1 for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  CDialog() = default;
  explicit CDialog(UINT template_id, CWnd* parent = nullptr);
  explicit CDialog(LPCTSTR template_name, CWnd* parent = nullptr);

  // Modeless; FALSE when the template is missing or the dialog refused to start.
  BOOL Create(UINT template_id, CWnd* parent = nullptr);
  BOOL Create(LPCTSTR template_name, CWnd* parent = nullptr);
  // The EndDialog value, or -1 when the dialog cannot be made.
  virtual INT_PTR DoModal();
  void EndDialog(int result);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL PreTranslateMessage(MSG* msg) override;

  UINT m_nIDHelp = 0;

 protected:
  LPCTSTR m_lpszTemplateName = nullptr;
  CWnd* m_pParentWnd = nullptr;
  bool m_modal = false;

  afx_msg void OnOKCommand() { OnOK(); }
  afx_msg void OnCancelCommand() { OnCancel(); }
  DECLARE_MESSAGE_MAP()

  friend INT_PTR AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
};

// The DLGPROC of every CDialog: binds the dialog to its object and runs OnInitDialog.
INT_PTR AfxDlgProc(HWND dialog, UINT message, WPARAM w_param, LPARAM l_param);
