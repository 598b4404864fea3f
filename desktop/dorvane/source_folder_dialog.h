// The question shown when a standard map is found neither where it was found before, nor in the installation
// folder, nor on the medium: insert the medium (OK tries it again), pick another folder (the third button opens the
// folder browser; a picked folder ends the dialog with IDOK and becomes the result) or cancel.
#pragma once

#include <string>

#include "desktop/shell/form_view.h"

class SourceFolderDialog : public MessageDialog {
 public:
  // `result` is the caller's folder: replaced by the folder the user picks.
  SourceFolderDialog(std::string& result, CWnd* parent);

  void SetOtherFolderText(const CString& text) { m_other_text = text; }
  // The folder browser's caption: `format` with its "%s" filled with the map's name.
  void SetBrowseCaption(const std::string& format, const std::string& map_name) {
    m_browse_format = format;
    m_map_name = map_name;
  }

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnOtherFolder();
  DECLARE_MESSAGE_MAP()

 private:
  std::string& m_result;
  std::string m_browse_format;
  std::string m_map_name;
  CString m_other_text;
  OwnerDrawButton m_other;
};
