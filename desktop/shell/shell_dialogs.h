// Three small dialogs of the desktop programs: the wait window of the size estimate, the chooser of a target folder
// on the handheld (read over the remote API, with a button that makes a new folder) and the dialog asking for a
// folder name, which refuses while typing every character the folder-name rule refuses. All three take their texts
// from the language library given to them (null: the program's own texts).
#pragma once

#include <memory>

#include "desktop/controls/owner_draw_button.h"
#include "desktop/controls/text_controls.h"
#include "desktop/shell/rapi_session.h"
#include "platform/mfc/afx.h"

// Modeless: made at once; its owner counts on the user-interface thread, pumps, reads `m_cancelled` and ends it
// with EndDialog(0) and DestroyWindow.
class EstimateWaitDialog : public CDialog {
 public:
  EstimateWaitDialog(HINSTANCE language, CWnd* parent);
  ~EstimateWaitDialog() override;
  void SetCount(int count);
  bool IsCancelled() const { return m_cancelled; }

  bool m_cancelled = false;
  CString m_count_text;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override {}
  void OnCancel() override { m_cancelled = true; }
  afx_msg void OnCancelButton() { m_cancelled = true; }
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
  DECLARE_MESSAGE_MAP()

 private:
  HINSTANCE m_language;
  OwnerDrawButton m_cancel;
  CBrush m_background_brush;
  CBrush m_white_brush;
  CFont m_button_font;
};

// The name of a new folder (or of an extract being renamed). Characters the folder-name rule refuses are taken
// back as they are typed; OK with no usable name keeps the dialog open with the focus in the edit, so the caller
// gets a plain name or nothing.
class FolderNameDialog : public CDialog {
 public:
  explicit FolderNameDialog(CWnd* parent);
  void SetText(MessageText* text) { m_text = text; }
  void SetTitle(const CString& title) { m_title = title; }
  void SetLanguage(HINSTANCE language) { m_language = language; }
  // The initial text of the edit.
  void SetName(const CString& name) { m_name = m_last_accepted = name; }
  const CString& GetName() const { return m_name; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  afx_msg void OnNameUpdate();
  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
  DECLARE_MESSAGE_MAP()

 private:
  CString m_name;
  CString m_last_accepted;
  MessageText* m_text = nullptr;
  CString m_title;
  HINSTANCE m_language = nullptr;
  OwnerDrawButton m_ok;
  OwnerDrawButton m_cancel;
};
// The one-line name input the viewer asks for is the same dialog.
using NameDialog = FolderNameDialog;

// Chooses a folder on the handheld. The tree always holds one level more than is open, so every folder with
// sub-folders shows its expand button.
class DeviceFolderDialog : public CDialog {
 public:
  explicit DeviceFolderDialog(CWnd* parent);
  ~DeviceFolderDialog() override;
  void SetSession(RapiSession* session) { m_session = session; }
  void SetLanguage(HINSTANCE language) { m_language = language; }
  // The needed size shown after "Benötigt: ".
  void SetRequiredSize(const CString& size);
  // The chosen folder after IDOK: "" for the device root, "Folder" or "Folder\Sub" below it.
  const CString& GetPath() const { return m_path; }
  // The path of a tree item (its ancestors' texts joined by "\", without the root item).
  CString PathOf(HTREEITEM item) const;
  CTreeCtrl& Tree() { return m_tree; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  afx_msg void OnNewFolder();
  afx_msg void OnItemExpanding(NMHDR* header, LRESULT* result);
  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
  DECLARE_MESSAGE_MAP()

 private:
  void FillFolder(HTREEITEM parent, const CString& path, bool deeper);
  CString Text(UINT id) const;

  RapiSession* m_session = nullptr;
  HINSTANCE m_language = nullptr;
  CString m_path;
  CString m_needed_size;
  MessageText m_note{2};
  MessageText m_memory{2};
  CTreeCtrl m_tree;
  OwnerDrawButton m_ok;
  OwnerDrawButton m_cancel;
  OwnerDrawButton m_new_folder;
};
