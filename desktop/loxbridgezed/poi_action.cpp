// The POI panel (poi_action.h).
#include "desktop/loxbridgezed/poi_action.h"

#include <cstring>
#include <utility>

#include "desktop/controls/ui_resources.h"
#include "desktop/loxbridgezed/panel_support.h"
#include "desktop/progress/ext_progress_dialog.h"
#include "desktop/resources/kit_resources.h"
#include "desktop/resources/loxbridgezed_resources.h"
#include "desktop/resources/poi_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/text_format.h"
#include "foundation/staged_folder.h"
#include "platform/controls/controls.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/files.h"

namespace dr = desktop_resources;

namespace {

constexpr COLORREF kTransparent = RGB(255, 0, 255);
constexpr COLORREF kHeadingColour = RGB(255, 230, 0);
constexpr COLORREF kListFrame = RGB(221, 236, 223);
constexpr int kMessageWidth = 430;
// Left, top, right and bottom in panel pixels, so the list ends at 259 across and 252 down.
// OnInitialUpdate places the list by it and OnDraw frames it; the transfer button starts just
// below, at 257.
constexpr RECT kListRect = {25, 110, 25 + 234, 110 + 142};

// A junction or symbolic link to a folder has the directory attribute as well, so a caller that
// treats links differently must test for them before IsFolder.
bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool IsFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsDots(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Calls `visit` with each entry of `folder` + "\*.*" ("." and ".." included, as the search gives them).
template <class Visit>
void ForEachEntry(const CString& folder, Visit visit) {
  WIN32_FIND_DATAA entry;
  const HANDLE find = FindFirstFileA(folder + "\\*.*", &entry);
  // A folder that cannot be searched looks to the callers like one without entries: `visit` is not
  // called and no error comes back.
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // A visitor returns false to end the search early; the loop is left by break so that the find
    // handle is still closed.
    if (!visit(entry)) break;
  } while (FindNextFileA(find, &entry));
  FindClose(find);
}

void Log(const std::string& text) { ::OutputDebugStringA(("loxbridgezed: " + text + "\n").c_str()); }

}  // namespace

bool IsPoiSetFolder(const CString& folder) {
  static const char* const kKinds[] = {"lvl", "dat", "mpl", "nam", "rid"};
  bool found[5] = {};
  ForEachEntry(folder, [&found](const WIN32_FIND_DATAA& entry) {
    CString name(entry.cFileName);
    // This also passes over "." and "..", which the search reports like other entries.
    if (name.GetLength() < 3) return true;
    CString kind = name.Right(3);
    kind.MakeLower();
    // The flags run parallel to kKinds and stay set once found. "TOWN.LVL" becomes "lvl" and sets
    // the first; several files of one kind do no harm.
    for (int i = 0; i < 5; ++i) found[i] = found[i] || kind == kKinds[i];
    return true;
  });
  for (bool kind : found) {
    if (!kind) return false;
  }
  return true;
}

CString PoiSetSizeText(uint64_t bytes) {
  CString text;
  text.Format("%.2fkb", static_cast<double>(bytes) / 1024.0);
  return text;
}

std::vector<PoiSetRecord> FindPoiSets(const CString& poi_folder) {
  std::vector<PoiSetRecord> sets;
  if (poi_folder.IsEmpty()) return sets;
  ForEachEntry(poi_folder, [&](const WIN32_FIND_DATAA& entry) {
    const CString name(entry.cFileName);
    // The test of the last character drops "." and "..". Without it the POI folder itself and its
    // parent would be examined as sets.
    if (!IsFolder(entry.dwFileAttributes) || name.IsEmpty() || name.GetAt(name.GetLength() - 1) == '.') return true;
    const CString folder = poi_folder + "\\" + name;
    if (!IsPoiSetFolder(folder)) return true;
    // 64 bits: a set beyond 4 GB keeps its true size.
    uint64_t total = 0;
    ForEachEntry(folder, [&total](const WIN32_FIND_DATAA& file) {
      if (!IsFolder(file.dwFileAttributes)) {
        // The high half must be widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. A high half of 1 and a low half of 512 add 4294967808 bytes.
        total += (static_cast<uint64_t>(file.nFileSizeHigh) << 32) | file.nFileSizeLow;
      }
      return true;
    });
    sets.push_back({name, PoiSetSizeText(total)});
    return true;
  });
  return sets;
}

bool DeletePoiSet(const CString& set_folder, std::string* reason) {
  const std::string path = static_cast<const char*>(set_folder);
  const DWORD attributes = StagedFolder::OwnAttributes(path);
  // `why` carries the outcome through the whole function: a check that fails fills it, the removal
  // runs while it is empty, and the return value tells whether it stayed empty.
  std::string why;
  if (attributes == INVALID_FILE_ATTRIBUTES || IsLink(attributes) || !IsFolder(attributes)) {
    why = path + " is no folder";
  } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    why = path + " is read-only";
  } else {
    // The whole folder is checked before anything goes, so a refused delete leaves the set as it was.
    ForEachEntry(set_folder, [&](const WIN32_FIND_DATAA& entry) {
      // Links are passed over before the folder and read-only tests, so a link to a folder does
      // not count as a sub-folder and does not refuse the deletion.
      if (IsDots(entry.cFileName) || IsLink(entry.dwFileAttributes)) return true;
      if (IsFolder(entry.dwFileAttributes)) {
        why = path + "\\" + entry.cFileName + " is a folder";
      } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        why = path + "\\" + entry.cFileName + " is read-only";
      }
      // The search stops at the first obstacle, so the reason names that one entry even when
      // several stand in the way.
      return why.empty();
    });
  }
  // Unlike the refusals above, a failure here comes after the removal was started, so the set can
  // no longer be assumed complete.
  if (why.empty() && !StagedFolder::RemoveTree(path)) why = "cannot remove everything in " + path;
  if (!why.empty() && reason != nullptr) *reason = why;
  return why.empty();
}

PoiTransferResult TransferPoiSet(RapiSession& rapi, const CString& set_folder, const CString& target,
                                 const CString& first_step_text, IExtendedProgressConsumer* progress,
                                 const std::function<bool(const CString&)>& ask_overwrite, CString* failed_file) {
  // Asked before anything is created on the handheld. Without an `ask_overwrite` callback an
  // existing target counts as declined; a missing target is not asked about.
  if (rapi.Exists(target) && !(ask_overwrite && ask_overwrite(target))) return PoiTransferResult::kDeclined;
  std::vector<CString> files;
  // The paths are gathered before the copying starts because the step count must be known first.
  ForEachEntry(set_folder, [&](const WIN32_FIND_DATAA& entry) {
    if (entry.cFileName[0] != '.') files.push_back(set_folder + "\\" + entry.cFileName);
    return true;
  });
  if (progress != nullptr) {
    // The extra step stands for making the folder. Three files give four steps, with the files at
    // positions 2, 3 and 4.
    progress->SetStepCount(static_cast<int>(files.size()) + 1);
    progress->NextStep(static_cast<const char*>(first_step_text));
  }
  // A handheld without POIs yet has no POI folder either; neither result is looked at, the copies tell.
  const int parent = target.ReverseFind('\\');
  // Creates one level above the target: "\POI\Town" has its last backslash at 4 and makes "\POI".
  // For "\Town" the position is 0, and there is no parent to make.
  if (parent > 0) rapi.CreateDirectory(target.Left(parent));
  rapi.CreateDirectory(target);
  // The session reports to `progress` until it is detached below. The loop therefore leaves by
  // break, not by return: the caller's progress window ends soon after this function, and the
  // session must not keep a pointer to it.
  rapi.SetProgress(progress);
  PoiTransferResult result = PoiTransferResult::kDone;
  for (size_t k = 1; k <= files.size(); ++k) {
    const CString& file = files[k - 1];
    const CString name = file.Mid(file.ReverseFind('\\') + 1);
    if (progress != nullptr) {
      progress->SetStepPosition(static_cast<int>(k) + 1);
      progress->SetMicroStepInfo(static_cast<const char*>(name));
    }
    const int copied = rapi.CopyFileToDevice(file, target + "\\" + name);
    if (copied == RapiSession::kCopied) continue;
    if (copied == RapiSession::kCopyCancelled) {
      result = PoiTransferResult::kCancelled;
    } else {
      // A result other than copied or cancelled counts as a failure. The first one ends the loop,
      // so later files are not tried.
      result = PoiTransferResult::kFailed;
      if (failed_file != nullptr) *failed_file = file;
    }
    break;
  }
  rapi.SetProgress(nullptr);
  return result;
}

// The busy flag for the length of a transfer or a deletion: the panel's controls are off and the frame ignores
// WM_CLOSE meanwhile.
class CPoiAction::BusyScope {
 public:
  explicit BusyScope(CPoiAction* panel) : m_panel(panel) {
    m_panel->EnableControls(false);
    m_panel->BusyChanged.Emit(true);
  }
  // Runs on every way out of the enclosing block, so an early return in OnDelete or OnTransfer
  // cannot leave the panel disabled or the busy signal standing at true.
  ~BusyScope() {
    m_panel->EnableControls(true);
    m_panel->BusyChanged.Emit(false);
  }
  // A copy would end the busy state a second time, possibly while the work still runs.
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  CPoiAction* m_panel;
};

IMPLEMENT_DYNCREATE(CPoiAction, CQuorvilFormView)

BEGIN_MESSAGE_MAP(CPoiAction, CQuorvilFormView)
  ON_WM_SIZE()
END_MESSAGE_MAP()

CPoiAction::CPoiAction() : CQuorvilFormView(dr::kIddPoiAction) {
  m_picture.Load(dr::kGifType, dr::kPanelRightPictureName);
}

CPoiAction::~CPoiAction() = default;

CString CPoiAction::Text(UINT id) const { return LoadLanguageText(LanguageLibrary(), id); }

void CPoiAction::OnInitialUpdate() {
  // A second call must not subclass the same controls again.
  if (m_initialised) return;
  m_initialised = true;
  CQuorvilFormView::OnInitialUpdate();
  // The button objects have no window until they are subclassed, so this must come before the
  // calls below that move them or set their fonts and bitmaps.
  m_transfer.SubclassDlgItem(dr::kIdcPoiTransfer, this);
  m_delete.SubclassDlgItem(dr::kIdcPoiDelete, this);
  m_main_menu.SubclassDlgItem(dr::kIdcMainMenu, this);
  m_help.SubclassDlgItem(dr::kIdcPoiHelp, this);
  PanelColors::ApplyToButton(m_transfer, 0);
  PanelColors::ApplyToButton(m_delete, 0);
  PanelColors::ApplyToButton(m_main_menu, 1);
  PanelColors::ApplyToButton(m_help, 0);
  UiResources& resources = UiResources::Instance();
  for (OwnerDrawButton* button : {&m_transfer, &m_delete, &m_main_menu}) {
    button->SetFont(resources.GetFont(UiResources::kBold, 0));
  }
  m_help.SetBitmaps(dr::kIdbHelp[0], kTransparent, dr::kIdbHelp[1], kTransparent, dr::kIdbHelp[2], kTransparent);
  m_heading.SetTextColor(kHeadingColour);
  m_heading.SetFont(resources.GetFont(UiResources::kBold, 1));
  m_heading.SetOrigin(25, 64);
  if (CWnd* list = GetDlgItem(dr::kIdcPoiSets)) {
    list->SetFont(resources.GetFont(UiResources::kNormal, 0));
    list->MoveWindow(kListRect.left, kListRect.top, kListRect.right - kListRect.left, kListRect.bottom - kListRect.top);
  }
  m_transfer.MoveWindow(25, 257, 178, 28);
  m_delete.MoveWindow(25, 292, 178, 28);
  LoadTexts();
  CRect client;
  GetClientRect(&client);
  // A WM_SIZE that came before the subclassing found no help or main-menu button to move, so the
  // layout is run once more with the present size.
  OnSize(0, client.Width(), client.Height());
}

void CPoiAction::LoadTexts() {
  m_heading.SetText(Text(dr::kIdsPoiHeading));
  // The heading is a drawn label and takes its text without a window; the buttons need one. A call
  // before the window exists is made good by OnInitialUpdate, which calls this again.
  if (m_hWnd == nullptr) return;
  const std::pair<int, UINT> controls[] = {{dr::kIdcPoiTransfer, dr::kIdsPoiTransferButton},
                                           {dr::kIdcPoiDelete, dr::kIdsPoiDeleteButton},
                                           {dr::kIdcMainMenu, dr::kIdsMainMenu}};
  for (const auto& [id, text_id] : controls) ::SetDlgItemTextA(m_hWnd, id, Text(text_id));
  // The heading is painted in OnDraw, so a new text shows only after a repaint.
  Invalidate();
}

void CPoiAction::OnSize(UINT type, int cx, int cy) {
  CQuorvilFormView::OnSize(type, cx, cy);
  // The picture stays at the top, centred across.
  m_picture_y = 0;
  // Both buttons follow the panel's size: help ends 10 pixels from the right edge, and the
  // main-menu button ends 8 pixels above the bottom.
  if (m_help.m_hWnd != nullptr) m_help.MoveWindow(cx - 38, 33, 28, 28);
  if (m_main_menu.m_hWnd != nullptr) m_main_menu.MoveWindow(25, cy - 36, 92, 28);
}

void CPoiAction::OnDraw(CDC* dc) {
  CQuorvilFormView::OnDraw(dc);
  CBrush frame(kListFrame);
  // FrameRect draws its one-pixel line inside the rectangle given. Grown by one pixel a side, to
  // 24, 109, 260, 253, the line lies just outside the list and is not covered by it.
  CRect rect(kListRect.left - 1, kListRect.top - 1, kListRect.right + 1, kListRect.bottom + 1);
  dc->FrameRect(&rect, &frame);
  m_heading.Draw(dc);
}

BOOL CPoiAction::OnCommand(WPARAM w_param, LPARAM l_param) {
  const int id = LOWORD(w_param);
  // The list's notification must be handled before the next test, which hands every code other
  // than BN_CLICKED to the base class.
  if (id == dr::kIdcPoiSets && HIWORD(w_param) == LBN_SELCHANGE) {
    OnSelectionChanged();
    return TRUE;
  }
  if (HIWORD(w_param) != BN_CLICKED) return CQuorvilFormView::OnCommand(w_param, l_param);
  switch (id) {
    case dr::kIdcMainMenu:
      // Leaving the panel drops the records as well as the entries, so SetPoiFolder has to be
      // called to fill the list again.
      ClearList();
      if (m_owner != nullptr) m_owner->ShowMainMenu();
      return TRUE;
    case dr::kIdcPoiHelp:
      if (m_owner != nullptr) m_owner->ShowHelp();
      return TRUE;
    case dr::kIdcPoiDelete:
      OnDelete();
      return TRUE;
    case dr::kIdcPoiTransfer:
      OnTransfer();
      return TRUE;
    default:
      return CQuorvilFormView::OnCommand(w_param, l_param);
  }
}

void CPoiAction::ClearList() {
  // The entries hold raw pointers to the records as item data, so the list is emptied before the
  // records are freed.
  if (m_hWnd != nullptr) ::SendDlgItemMessageA(m_hWnd, dr::kIdcPoiSets, LB_RESETCONTENT, 0, 0);
  m_records.clear();
}

void CPoiAction::SetPoiFolder(CString folder) {
  m_poi_folder = folder;
  ClearList();
  for (PoiSetRecord& set : FindPoiSets(m_poi_folder)) {
    // Built before the record is moved from on the next line. A set "Town" of 1536 bytes reads
    // "Town - [1.50kb]".
    const CString text = set.name + " - [" + set.size + "]";
    // Each record has its own heap allocation, so its address, which the list keeps as item data,
    // stays the same when the vector grows.
    m_records.push_back(std::make_unique<PoiSetRecord>(std::move(set)));
    if (m_hWnd == nullptr) continue;
    const LRESULT index = ::SendDlgItemMessageA(m_hWnd, dr::kIdcPoiSets, LB_ADDSTRING, 0,
                                                reinterpret_cast<LPARAM>(static_cast<const char*>(text)));
    // LB_ADDSTRING returns a negative value on failure. The returned index is used rather than a
    // counter because a sorted list box may put the entry elsewhere.
    if (index >= 0) {
      ::SendDlgItemMessageA(m_hWnd, dr::kIdcPoiSets, LB_SETITEMDATA, static_cast<WPARAM>(index),
                            reinterpret_cast<LPARAM>(m_records.back().get()));
    }
  }
}

PoiSetRecord* CPoiAction::SelectedRecord() const {
  if (m_hWnd == nullptr) return nullptr;
  const LRESULT index = ::SendDlgItemMessageA(m_hWnd, dr::kIdcPoiSets, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL gives LB_ERR, which is -1, when nothing is selected.
  if (index < 0) return nullptr;
  const LRESULT data = ::SendDlgItemMessageA(m_hWnd, dr::kIdcPoiSets, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  // Only a record the panel holds is used.
  for (const auto& record : m_records) {
    if (reinterpret_cast<LRESULT>(record.get()) == data) return record.get();
  }
  return nullptr;
}

void CPoiAction::OnSelectionChanged() {
  if (const PoiSetRecord* record = SelectedRecord()) PoiSetSelected.Emit(m_poi_folder + "\\" + record->name + "\\");
}

void CPoiAction::EnableControls(bool enable) {
  // The list is switched off too, so the user cannot change the selection while a set is being
  // copied or deleted.
  for (int id : {dr::kIdcPoiSets, dr::kIdcPoiTransfer, dr::kIdcPoiDelete, dr::kIdcMainMenu, dr::kIdcPoiHelp}) {
    ::EnableWindow(::GetDlgItem(m_hWnd, id), enable ? TRUE : FALSE);
  }
}

bool CPoiAction::Message(UINT title, const CString& caption, const CString& line1, const CString& line2,
                         int height, int mode) {
  MessageText text(mode == MessageDialog::kTwoButtons ? 2 : 1);
  text.SetCaption(caption);
  text.SetLine(line1, 0);
  text.SetLine(line2, 1);
  text.SetOrigin(10, 10);
  text.SetSize(kMessageWidth, height);
  MessageDialog dialog(this, dr::kIddMessage);
  dialog.SetMode(mode);
  dialog.SetTitle(Text(title));
  dialog.SetOkText(Text(dr::kIdsOk));
  dialog.SetCancelText(Text(dr::kIdsCancel));
  dialog.SetText(&text);
  // Closing the dialog in another way than by OK counts as no, so a question left unanswered
  // neither deletes nor overwrites.
  return dialog.DoModal() == IDOK;
}

void CPoiAction::OnDelete() {
  PoiSetRecord* record = SelectedRecord();
  if (record == nullptr) return;
  // Taken before the question, so the controls are off and the busy signal is out while the user
  // decides as well.
  BusyScope busy(this);
  const CString name = record->name;
  if (!Message(dr::kIdsPoiQuestionTitle, Text(dr::kIdsPoiDeleteCaption),
               FormatWithText(Text(dr::kIdsPoiDeleteQuestion).Str(), name.Str()),
               FormatWithText(Text(dr::kIdsPoiDeleteQuestion2).Str(), name.Str()), 60, MessageDialog::kTwoButtons)) {
    return;
  }
  // Sent before the files are removed, so that a handler showing this set hears of it while the
  // folder still exists.
  PoiSetSelected.Emit(CString());
  std::string reason;
  if (!DeletePoiSet(m_poi_folder + "\\" + name, &reason)) {
    // The set stays listed: its folder is still there.
    Log("delete of the POI set " + name.Str() + " failed: " + reason);
    Message(dr::kIdsProblemTitle, Text(dr::kIdsPoiDeleteCaption),
            FormatWithText(Text(dr::kIdsPoiDeleteFailed).Str(), name.Str()), CString(), 45, MessageDialog::kOkOnly);
    return;
  }
  const LRESULT count = ::SendDlgItemMessageA(m_hWnd, dr::kIdcPoiSets, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) {
    const LRESULT data = ::SendDlgItemMessageA(m_hWnd, dr::kIdcPoiSets, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    // The entry is found by its record pointer, because list positions need not match the order of
    // m_records. The break matters: after the deletion the indexes shift and `count` is out of
    // date.
    if (data == reinterpret_cast<LRESULT>(record)) {
      ::SendDlgItemMessageA(m_hWnd, dr::kIdcPoiSets, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
      break;
    }
  }
  for (auto it = m_records.begin(); it != m_records.end(); ++it) {
    if (it->get() == record) {
      // Frees the record, so `record` must not be used from here on; its list entry is already
      // gone. Erasing also invalidates `it`, hence the break.
      m_records.erase(it);
      break;
    }
  }
}

void CPoiAction::OnTransfer() {
  const PoiSetRecord* record = SelectedRecord();
  if (record == nullptr) return;
  // Copied because the transfer pumps messages: a SetPoiFolder call in that time would free the
  // record.
  const CString name = record->name;
  BusyScope busy(this);
  // The wait cursor is counted, so this +1 needs exactly one -1 on either way on. It is taken back
  // before a message box or the progress window appears.
  AfxGetApp()->DoWaitCursor(1);
  if (!m_rapi.Connect()) {
    AfxGetApp()->DoWaitCursor(-1);
    Message(dr::kIdsProblemTitle, Text(dr::kIdsPoiNoConnection), CString(), CString(), 30, MessageDialog::kOkOnly);
    m_rapi.Disconnect();
    return;
  }
  AfxGetApp()->DoWaitCursor(-1);
  CString device_folder;
  if (m_rapi.GetPoiFolder(kHandheldProgramKey, device_folder)) {
    Transfer(name, device_folder);
  } else {
    // The user sees the same message as for a failed connection; this log line tells the two cases
    // apart.
    Log("the handheld has no POI folder");
    Message(dr::kIdsProblemTitle, Text(dr::kIdsPoiNoConnection), CString(), CString(), 30, MessageDialog::kOkOnly);
  }
  // Reached after every outcome of Transfer, as the session must stay connected until the last
  // file is copied.
  m_rapi.Disconnect();
}

void CPoiAction::Transfer(const CString& name, const CString& device_folder) {
  const CString target = device_folder + "\\" + name;
  // TransferPoiSet calls this when the target exists, at a time when the progress proxy below has
  // already been made.
  const auto ask = [this](const CString& folder) {
    return Message(dr::kIdsPoiQuestionTitle, Text(dr::kIdsPoiOverwriteCaption),
                   FormatWithText(Text(dr::kIdsPoiFolderExists).Str(), folder.Str()),
                   Text(dr::kIdsPoiOverwriteQuestion), 60, MessageDialog::kTwoButtons);
  };
  PoiTransferResult result;
  CString failed_file;
  {
    // The inner block destroys the proxy before a result message is shown. `result` and
    // `failed_file` are declared outside it because the switch below still needs them.
    ExtProgressDialogProxy progress(false);
    CString title = Text(dr::kIdsCopyTitle);
    if (progress.operator->() != nullptr) progress->SetstrTitle(title);
    result = TransferPoiSet(m_rapi, m_poi_folder + "\\" + name, target,
                            FormatWithText(Text(dr::kIdsPoiCreateFolder).Str(), target.Str()),
                            progress.getExtConsumerInterface(), ask, &failed_file);
  }
  switch (result) {
    case PoiTransferResult::kDone:
      Log("transfer done: " + name.Str() + " to " + target.Str());
      Message(dr::kIdsPoiDoneTitle, FormatWithText(Text(dr::kIdsPoiTransferDone).Str(), name.Str()), CString(),
              CString(), 30, MessageDialog::kOkOnly);
      break;
    case PoiTransferResult::kFailed:
      // The file that failed is named in the log alone; the message to the user gives the set's
      // name.
      Log("transfer of " + name.Str() + " failed at " + failed_file.Str());
      Message(dr::kIdsProblemTitle, FormatWithText(Text(dr::kIdsPoiTransferFailed).Str(), name.Str()), CString(),
              CString(), 30, MessageDialog::kOkOnly);
      break;
    case PoiTransferResult::kDeclined:
    case PoiTransferResult::kCancelled:
      break;
  }
}
