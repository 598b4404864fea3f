// The wait dialog, the folder name dialog and the device folder dialog (shell_dialogs.h).
#include "desktop/shell/shell_dialogs.h"

#include <vector>

#include "desktop/resources/shell_resources.h"
#include "desktop/shell/folder_name.h"
#include "desktop/shell/form_view.h"
#include "platform/mfc/afx_msgmap.h"

namespace dr = desktop_resources;

namespace {

// A wait cursor for the life of the object, when there is an application to show it.
class WaitCursor {
 public:
  // MFC counts these calls, so a wait cursor inside another is harmless as long as each begin has
  // its end.
  WaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->BeginWaitCursor();
  }
  ~WaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->EndWaitCursor();
  }
  // A copy would end the wait cursor twice for one begin.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// A format with one "%s" filled with `value`; any other conversion is left as written, so a string table's text can
// never read an argument that is not there.
CString FillText(const CString& format, const CString& value) {
  CString out;
  bool filled = false;
  const char* p = format;
  while (*p != '\0') {
    // The doubled sign is tested first, so "%%s" comes out as the text "%s" and does not use up
    // the value.
    if (p[0] == '%' && p[1] == '%') {
      out += "%";
      p += 2;
    } else if (p[0] == '%' && p[1] == 's' && !filled) {
      // The value is appended as it is and not scanned, so a percent sign in a folder name
      // survives. "Make %s, %s" with "A" gives "Make A, %s".
      out += value;
      filled = true;
      p += 2;
    } else {
      const char c[2] = {*p, '\0'};
      out += c;
      ++p;
    }
  }
  return out;
}

void StyleButton(OwnerDrawButton& button, int scheme_bold_size) {
  PanelColors::ApplyToButton(button, 0);
  button.SetFont(UiResources::Instance().GetFont(UiResources::kBold, scheme_bold_size));
}

}  // namespace

// EstimateWaitDialog

BEGIN_MESSAGE_MAP(EstimateWaitDialog, CDialog)
  ON_BN_CLICKED(1031, OnCancelButton)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

EstimateWaitDialog::EstimateWaitDialog(HINSTANCE language, CWnd* parent)
    : CDialog(dr::kIddEstimateWait, parent), m_language(language) {
  // The brushes and the language must be ready before Create, which runs OnInitDialog and can
  // already ask for control colours. The dialog is modeless: its window exists once the
  // constructor has finished.
  m_background_brush.CreateSolidBrush(kPanelColor);
  m_white_brush.CreateSolidBrush(kWhiteColor);
  Create(dr::kIddEstimateWait, parent);
}

EstimateWaitDialog::~EstimateWaitDialog() {
  // The window is destroyed while the object is still an EstimateWaitDialog, so its last messages
  // find the members and handlers intact.
  if (m_hWnd != nullptr) DestroyWindow();
}

void EstimateWaitDialog::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, dr::kIdcWaitCancel, m_cancel);
  DDX_Text(dx, dr::kIdcWaitCount, m_count_text);
}

BOOL EstimateWaitDialog::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches m_cancel to its window. Before that the
  // button can be neither styled nor moved.
  CDialog::OnInitDialog();
  if (GetParentFrame() != nullptr) CenterWindow();
  {
    // The block gives the dc back as soon as the font is made.
    CClientDC dc(this);
    CreateVerdanaFont(m_button_font, &dc, 10, FW_BOLD);
  }
  ApplyDialogButtonColors(m_cancel);
  m_cancel.SetFont(&m_button_font);
  CRect client;
  GetClientRect(&client);
  // The button is 178 wide, so half of that, 89, centres it, with 4 pixels left below. In a client
  // area of 300 by 120 it starts at (61, 88).
  m_cancel.MoveWindow(client.Width() / 2 - 89, client.Height() - 32, 178, 28);
  SetWindowText(LoadLanguageText(m_language, dr::kIdsWaitTitle));
  m_cancel.SetWindowText(LoadLanguageText(m_language, dr::kIdsCancel));
  if (CWnd* text = GetDlgItem(dr::kIdcWaitText)) text->SetWindowText(LoadLanguageText(m_language, dr::kIdsWaitText));
  if (CWnd* unit = GetDlgItem(dr::kIdcWaitUnit)) unit->SetWindowText(LoadLanguageText(m_language, dr::kIdsWaitUnit));
  return TRUE;
}

void EstimateWaitDialog::SetCount(int count) {
  m_count_text.Format("%d", count);
  // FALSE copies from the members to the controls, which puts the new count into its field.
  UpdateData(FALSE);
}

HBRUSH EstimateWaitDialog::OnCtlColor(CDC* dc, CWnd* control, UINT type) {
  const HBRUSH fallback = CDialog::OnCtlColor(dc, control, type);
  const HBRUSH brush = DialogControlColor(dc, type, m_background_brush, m_white_brush);
  // The base class's brush is the answer wherever the helper returns none.
  return brush != nullptr ? brush : fallback;
}

// FolderNameDialog

BEGIN_MESSAGE_MAP(FolderNameDialog, CDialog)
  ON_EN_UPDATE(1009, OnNameUpdate)
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

FolderNameDialog::FolderNameDialog(CWnd* parent) : CDialog(dr::kIddFolderName, parent) {}

void FolderNameDialog::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDOK, m_ok);
  DDX_Control(dx, IDCANCEL, m_cancel);
  // Carries the name in both directions: into the field when the dialog opens, and into m_name
  // when OnOK calls UpdateData(TRUE).
  DDX_Text(dx, dr::kIdcFolderName, m_name);
}

BOOL FolderNameDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  const CString ok = LoadLanguageText(m_language, dr::kIdsOk);
  const CString cancel = LoadLanguageText(m_language, dr::kIdsCancel);
  StyleButton(m_ok, 0);
  StyleButton(m_cancel, 0);
  CWnd* edit = GetDlgItem(dr::kIdcFolderName);
  if (edit != nullptr) edit->SetFont(UiResources::Instance().GetFont(UiResources::kNormal, 0));
  m_ok.SetWindowText(ok);
  m_cancel.SetWindowText(cancel);
  SetWindowText(m_title);
  CRect client;
  GetClientRect(&client);
  const int w = client.Width();
  const int h = client.Height();
  // The text block is optional. The dialog only points to it, so the caller must keep it alive
  // until DoModal returns.
  if (m_text != nullptr) {
    m_text->SetOrigin(10, 10);
    m_text->SetSize(w - 20, 55);
  }
  if (edit != nullptr) edit->MoveWindow(10, 83, 196, 20);
  m_ok.MoveWindow(10, h - 38, 92, 28);
  m_cancel.MoveWindow(w - 102, h - 38, 92, 28);
  return TRUE;
}

// An edit control sends this notification before it redraws, so a refused character is taken back
// before it is seen. m_last_accepted is the text to go back to.
void FolderNameDialog::OnNameUpdate() {
  HWND edit = ::GetDlgItem(m_hWnd, dr::kIdcFolderName);
  if (edit == nullptr) return;
  CString text;
  CWnd::FromHandle(edit)->GetWindowText(text);
  if (!HasRefusedNameCharacter(text)) {
    m_last_accepted = text;
    return;
  }
  // The selection is read before the text is replaced, because setting the text moves the caret.
  // Setting it may also send this notification again, which ends at the check above, as the
  // accepted text passes.
  DWORD start = 0;
  DWORD end = 0;
  ::SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  ::SetWindowTextA(edit, m_last_accepted);
  // The caret has moved past the refused character, so it goes back by one: "ab" with "?" typed at
  // the end has the caret at 3, and the restored "ab" gets it at 2.
  if (start > 0) --start;
  if (end > 0) --end;
  ::SendMessageA(edit, EM_SETSEL, start, static_cast<LPARAM>(end));
  ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);
}

void FolderNameDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (!IsUsableFolderName(m_name)) {
    // No name to hand on: the dialog stays, the user types on.
    if (CWnd* edit = GetDlgItem(dr::kIdcFolderName)) edit->SetFocus();
    return;
  }
  // m_name was filled by UpdateData above, so the dialog can be closed directly. GetName therefore
  // returns a checked name after IDOK.
  EndDialog(IDOK);
}

void FolderNameDialog::OnPaint() {
  // The paint dc is needed even without a text: it marks the window as painted, and without it
  // WM_PAINT would keep coming.
  CPaintDC dc(this);
  if (m_text != nullptr) m_text->Draw(&dc);
}

HBRUSH FolderNameDialog::OnCtlColor(CDC* dc, CWnd* control, UINT type) {
  const HBRUSH brush = PanelColors::OnCtlColor(dc, control, type);
  return brush != nullptr ? brush : CDialog::OnCtlColor(dc, control, type);
}

// DeviceFolderDialog

BEGIN_MESSAGE_MAP(DeviceFolderDialog, CDialog)
  ON_BN_CLICKED(1004, OnNewFolder)
  ON_NOTIFY(TVN_ITEMEXPANDINGA, 1008, OnItemExpanding)
  ON_NOTIFY(TVN_ITEMEXPANDINGW, 1008, OnItemExpanding)
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

DeviceFolderDialog::DeviceFolderDialog(CWnd* parent) : CDialog(dr::kIddDeviceFolder, parent) {}

DeviceFolderDialog::~DeviceFolderDialog() = default;

// The language has to be set before the dialog is shown, as OnInitDialog takes its texts through
// here.
CString DeviceFolderDialog::Text(UINT id) const { return LoadLanguageText(m_language, id); }

void DeviceFolderDialog::SetRequiredSize(const CString& size) {
  // The size is kept as well as shown, because OnInitDialog builds the same line anew with the
  // language then in force.
  m_needed_size = size;
  m_memory.SetLine(Text(dr::kIdsMemoryNeeded) + size, 0);
}

void DeviceFolderDialog::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, dr::kIdcFolderTree, m_tree);
  DDX_Control(dx, IDOK, m_ok);
  DDX_Control(dx, IDCANCEL, m_cancel);
  DDX_Control(dx, dr::kIdcNewFolder, m_new_folder);
}

BOOL DeviceFolderDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  for (OwnerDrawButton* button : {&m_ok, &m_cancel, &m_new_folder}) StyleButton(*button, 0);
  m_tree.SetFont(UiResources::Instance().GetFont(UiResources::kNormal, 0));
  {
    WaitCursor wait;
    m_tree.DeleteAllItems();
    // The root's label is for display only; PathOf stops below it, so it never becomes part of a
    // path.
    HTREEITEM root = m_tree.InsertItem("Pocket PC");
    // Reads two levels, so that folders at the top already show whether they can be expanded.
    FillFolder(root, "", true);
  }
  m_note.SetCaption(Text(dr::kIdsNoteCaption));
  m_note.SetLine(Text(dr::kIdsNoteLine0), 0);
  m_note.SetLine(Text(dr::kIdsNoteLine1), 1);
  m_memory.SetCaption(Text(dr::kIdsMemoryCaption));
  m_memory.SetLine(Text(dr::kIdsMemoryNeeded) + m_needed_size, 0);
  m_ok.SetWindowText(Text(dr::kIdsOk));
  m_cancel.SetWindowText(Text(dr::kIdsCancel));
  m_new_folder.SetWindowText(Text(dr::kIdsNewFolder));
  SetWindowText(Text(dr::kIdsChooseFolderTitle));
  CRect client;
  GetClientRect(&client);
  const int w = client.Width();
  const int h = client.Height();
  m_note.SetOrigin(10, 10);
  m_note.SetSize(w - 20, 55);
  m_tree.MoveWindow(15, 83, w - 30, 130);
  m_memory.SetOrigin(10, 231);
  m_memory.SetSize(w - 20, 55);
  m_ok.MoveWindow(10, h - 38, 92, 28);
  m_new_folder.MoveWindow(w / 2 - 46, h - 38, 92, 28);
  m_cancel.MoveWindow(w - 102, h - 38, 92, 28);
  return TRUE;
}

// `path` is empty for the top or ends in a backslash, as it is put directly before each name.
// `deeper` adds exactly one more level, since the recursive call passes false; reading the whole
// device at once would take too long.
void DeviceFolderDialog::FillFolder(HTREEITEM parent, const CString& path, bool deeper) {
  // Without a session the tree shows nothing but its root.
  if (m_session == nullptr) return;
  std::vector<CString> names;
  // Records are read bounded by the session: a name not terminated within its 260 characters is skipped.
  if (!m_session->ListFolders(path, names)) return;
  for (const CString& name : names) {
    HTREEITEM item = m_tree.InsertItem(name, parent);
    if (deeper) FillFolder(item, path + name + "\\", false);
  }
}

// Walks up from the item and puts each name in front. Item B below A gives "A\B"; the root itself,
// or no item, gives an empty path.
CString DeviceFolderDialog::PathOf(HTREEITEM item) const {
  CString path;
  HTREEITEM root = m_tree.GetRootItem();
  for (HTREEITEM at = item; at != nullptr && at != root; at = m_tree.GetParentItem(at)) {
    path = path.IsEmpty() ? m_tree.GetItemText(at) : m_tree.GetItemText(at) + "\\" + path;
  }
  return path;
}

void DeviceFolderDialog::OnItemExpanding(NMHDR* header, LRESULT* result) {
  *result = 0;
  // Both the ANSI and the Unicode notification arrive here. The structures differ only in the type
  // of their text pointers, which are not read.
  const auto* view = reinterpret_cast<const NMTREEVIEWA*>(header);
  // The two low bits hold collapse (1), expand (2) or toggle (3); only a plain expand goes on.
  if ((view->action & TVE_EXPAND) == 0 || (view->action & 0x3) != TVE_EXPAND) return;
  const CString path = PathOf(view->itemNew.hItem);
  // The children are in the tree already. What is read now is one level below them, so that each
  // can show whether it opens: expanding A with a child B lists "A\B\".
  for (HTREEITEM child = m_tree.GetChildItem(view->itemNew.hItem); child != nullptr;
       child = m_tree.GetNextSiblingItem(child)) {
    if (m_tree.GetChildItem(child) != nullptr) continue;  // filled before
    WaitCursor wait;
    FillFolder(child, path + "\\" + m_tree.GetItemText(child) + "\\", false);
  }
}

void DeviceFolderDialog::OnOK() {
  HTREEITEM selected = m_tree.GetSelectedItem();
  // The selection is read before the base call closes the dialog, while the tree still has its
  // window. Nothing selected means the top folder, an empty path.
  m_path = selected != nullptr ? PathOf(selected) : CString();
  CDialog::OnOK();
}

void DeviceFolderDialog::OnNewFolder() {
  HTREEITEM selected = m_tree.GetSelectedItem();
  m_path = selected != nullptr ? PathOf(selected) : CString();
  // Declared before the name dialog, which holds a pointer to it, so it is destroyed after that
  // dialog.
  auto text = std::make_unique<MessageText>(2);
  text->SetCaption(Text(dr::kIdsNewFolder));
  text->SetLine(Text(dr::kIdsNewFolderLine0), 0);
  // The path is shown with a leading backslash, so the top folder reads "\" and not as a gap in
  // the sentence.
  text->SetLine(FillText(Text(dr::kIdsNewFolderLine1), "\\" + m_path), 1);
  FolderNameDialog name_dialog(nullptr);
  name_dialog.SetText(text.get());
  name_dialog.SetTitle(Text(dr::kIdsNewFolder));
  name_dialog.SetLanguage(m_language);
  // After a cancel nothing is created, but m_path already holds the selected folder.
  if (name_dialog.DoModal() != IDOK) return;
  const CString new_path = m_path + "\\" + name_dialog.GetName();
  bool made = false;
  {
    // The block ends the wait cursor before a failure message can appear.
    WaitCursor wait;
    made = m_session != nullptr && m_session->CreateDirectory(new_path);
  }
  if (made) {
    // With nothing selected the folder was made at the top, so its item goes below the root.
    HTREEITEM parent = selected != nullptr ? selected : m_tree.GetRootItem();
    HTREEITEM item = m_tree.InsertItem(name_dialog.GetName(), parent);
    // The new folder becomes the selection, so pressing OK next returns its path.
    m_tree.SelectItem(item);
    return;
  }
  MessageText failure(1);
  failure.SetCaption(Text(dr::kIdsCreateFailedCaption));
  failure.SetLine(FillText(Text(dr::kIdsCreateFailedLine), new_path), 0);
  failure.SetOrigin(10, 10);
  failure.SetSize(400, 45);
  MessageDialog message(this, dr::kIddMessage);
  message.SetText(&failure);
  message.SetTitle(Text(dr::kIdsProblemTitle));
  message.SetMode(MessageDialog::kOkOnly);
  message.DoModal();
}

void DeviceFolderDialog::OnPaint() {
  // Both text blocks are drawn on the dialog itself and not held in controls, so they have to be
  // redrawn on each paint.
  CPaintDC dc(this);
  m_note.Draw(&dc);
  m_memory.Draw(&dc);
}

HBRUSH DeviceFolderDialog::OnCtlColor(CDC* dc, CWnd* control, UINT type) {
  const HBRUSH brush = PanelColors::OnCtlColor(dc, control, type);
  return brush != nullptr ? brush : CDialog::OnCtlColor(dc, control, type);
}
