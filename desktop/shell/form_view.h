// The look every screen of the desktop programs shares: the panels' form view base (the blue background, a centred
// background picture and one colour rule for all child controls), the one message dialog through which both
// programs ask their questions and report errors, and the dialog button colours used by both and the wait dialog.
#pragma once

#include "desktop/controls/owner_draw_button.h"
#include "desktop/controls/text_controls.h"
#include "desktop/controls/ui_resources.h"
#include "platform/mfc/afx.h"

// Scheme 0 of the panel buttons, but with the focus rectangle of flat buttons off; each setting repaints.
void ApplyDialogButtonColors(OwnerDrawButton& button);

// Loads string `id` with `language` (null: the program's own texts) as the current resource handle and then sets
// back the program's own handle, so dialog templates keep coming from the program.
CString LoadLanguageText(HINSTANCE language, UINT id);

// A Verdana font of -MulDiv(height, LOGPIXELSX of `dc`, 100) pixels.
void CreateVerdanaFont(CFont& font, CDC* dc, int height, int weight);

class CQuorvilFormView : public CFormView {
  DECLARE_DYNAMIC(CQuorvilFormView)

 public:
  explicit CQuorvilFormView(UINT template_id);
  ~CQuorvilFormView() override;

  // The colour rule of the panels' controls: edits opaque, dark blue on white; list boxes and statics white on the
  // panel; the panel itself the panel colour; anything else the default. Panels may override it.
  virtual HBRUSH ControlColor(CDC* dc, CWnd* control, UINT type);
  // The program's own resource handle, remembered by the first panel made.
  static HINSTANCE SavedResourceHandle();

  GifPicture& Picture() { return m_picture; }
  CPoint PictureOrigin() const { return CPoint(m_picture_x, m_picture_y); }

 protected:
  void OnDraw(CDC* dc) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  // Every panel's WM_CTLCOLOR ends in ControlColor.
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
  DECLARE_MESSAGE_MAP()

  CBrush m_background_brush;
  CBrush m_white_brush;
  GifPicture m_picture;
  int m_picture_x = 0;
  int m_picture_y = 0;
  UiResources* m_resources;
};

// The question and notice dialog on template 301: a MessageText block (not owned) over one or two owner-drawn
// buttons, sized to the block. Every DoModal is recorded as a message box is ("MessageDialog <title>: <caption> |
// <line> | ...", with its buttons and answer), so tests and end-to-end checks see the texts the user saw.
class MessageDialog : public CDialog {
 public:
  static constexpr int kTwoButtons = 1;
  static constexpr int kOkOnly = 2;

  MessageDialog(CWnd* parent, UINT template_id);
  ~MessageDialog() override;

  // 1: OK and Cancel with the caller's texts; 2: one centred OK button.
  void SetMode(int mode) { m_mode = mode; }
  void SetButtons(int mode) { SetMode(mode); }
  int Mode() const { return m_mode; }
  void SetOkText(const CString& text) { m_ok_text = text; }
  void SetCancelText(const CString& text) { m_cancel_text = text; }
  void SetTitle(const CString& title) { m_title = title; }
  void SetText(MessageText* text) { m_text = text; }

  // IDOK for OK; IDCANCEL for Cancel, Esc or the close box.
  INT_PTR DoModal() override;

  // Assigned by the callers directly.
  MessageText* m_text = nullptr;
  CString m_title;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
  DECLARE_MESSAGE_MAP()

 private:
  OwnerDrawButton m_ok;
  OwnerDrawButton m_cancel;
  int m_mode = kOkOnly;
  CString m_ok_text = "Ok";
  CString m_cancel_text = "Cancel";
  CFont m_button_font;
  bool m_fonts_made = false;
  CBrush m_background_brush;
  CBrush m_white_brush;
};

// The colour rule of the shell's dialogs: edits transparent, dark blue on white; list boxes and statics white on
// the panel; the dialog the panel colour; null for anything else (the caller's default then applies).
HBRUSH DialogControlColor(CDC* dc, UINT type, CBrush& background, CBrush& white);
