// The question for the installation medium (source_folder_dialog.h).
#include "desktop/dorvane/source_folder_dialog.h"

#include "desktop/controls/folder_browser.h"
#include "desktop/dorvane/map_copy.h"
#include "desktop/resources/viewer_resources.h"
#include "desktop/shell/text_format.h"

namespace dr = desktop_resources;

// Asks for a folder with three buttons. A folder picked in the browser is written straight into
// the caller's string before the dialog ends with IDOK, so the caller gets the same code as for a
// plain OK and tells the two apart by the string alone. The texts must be set before the dialog is
// shown, as the third button takes its caption during initialisation.
BEGIN_MESSAGE_MAP(SourceFolderDialog, MessageDialog)
  ON_BN_CLICKED(dr::kIdcOtherFolder, OnOtherFolder)
END_MESSAGE_MAP()

SourceFolderDialog::SourceFolderDialog(std::string& result, CWnd* parent)
    : MessageDialog(parent, dr::kIddSourceFolder), m_result(result) {
  SetButtons(kTwoButtons);
}

BOOL SourceFolderDialog::OnInitDialog() {
  MessageDialog::OnInitDialog();
  m_other.SubclassDlgItem(dr::kIdcOtherFolder, this);
  ApplyDialogButtonColors(m_other);
  CWnd* ok = GetDlgItem(IDOK);
  CWnd* cancel = GetDlgItem(IDCANCEL);
  if (ok != nullptr) m_other.SetFont(ok->GetFont(), TRUE);
  m_other.SetWindowText(m_other_text);
  // One row of three: OK, the other folder, Cancel.
  CRect client;
  GetClientRect(&client);
  // A client width of 360 puts the buttons at 8, 128 and 248, each 92 wide with gaps of 28.
  const int w = client.Width();
  const int y = client.Height() - 32;
  constexpr UINT kKeep = SWP_NOZORDER | SWP_NOACTIVATE;
  if (ok != nullptr) ok->SetWindowPos(nullptr, w / 3 - 112, y, 92, 28, kKeep);
  m_other.SetWindowPos(nullptr, 2 * (w / 3) - 112, y, 92, 28, kKeep);
  if (cancel != nullptr) cancel->SetWindowPos(nullptr, w - 112, y, 92, 28, kKeep);
  return TRUE;
}

void SourceFolderDialog::OnOtherFolder() {
  const std::string caption = FormatWithText(m_browse_format, m_map_name);
  FolderBrowser browser(m_hWnd, caption.c_str(), true, nullptr);
  // A cancelled browser keeps the question open.
  if (!browser.DoModal()) return;
  m_result = browser.GetPath();
  EndDialog(IDOK);
}
