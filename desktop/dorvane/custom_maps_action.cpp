// The viewer's panel (custom_maps_action.h).
#include "desktop/dorvane/custom_maps_action.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "desktop/controls/folder_browser.h"
#include "desktop/controls/ui_resources.h"
#include "desktop/dorvane/custom_maps.h"
#include "desktop/dorvane/map_copy.h"
#include "desktop/dorvane/source_folder_dialog.h"
#include "desktop/dorvane/viewer_texts.h"
#include "desktop/progress/ext_progress_dialog.h"
#include "desktop/resources/kit_resources.h"
#include "desktop/resources/loxbridgezed_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/resources/viewer_resources.h"
#include "desktop/shell/rapi_session.h"
#include "desktop/shell/shell_dialogs.h"
#include "desktop/shell/text_format.h"
#include "platform/controls/controls.h"
#include "platform/kernel/debug.h"
#include "platform/user/resources.h"

namespace dr = desktop_resources;

namespace {

constexpr int kMessageWidth = 430;
constexpr int kMediumMessageWidth = 350;
// The longest list item ItemText reads back, without the terminating null. Its buffer holds one
// character more.
constexpr int kMaxItemText = 511;
constexpr COLORREF kTransparent = RGB(255, 0, 255);
constexpr COLORREF kListFrame = RGB(221, 236, 223);

// The extract's name of a list item text ("name - [1.23MB]").
std::string NameOfItem(const std::string& text) {
  // The last mark is taken, so a name that holds the mark itself stays whole: "A - [old] - [2MB]"
  // gives "A - [old]". A text without the mark is returned unchanged.
  const size_t end = text.rfind(" - [");
  return end == std::string::npos ? text : text.substr(0, end);
}

// The size between the brackets, or empty when the mark or the closing bracket is absent. For
// "Alps - [1.23MB]" the mark begins at 4 and the text is 15 long, so 15 - 4 - 5 = 6 characters are
// taken from 8 on: "1.23MB".
std::string SizeOfItem(const std::string& text) {
  const size_t begin = text.rfind(" - [");
  if (begin == std::string::npos || text.empty() || text.back() != ']') return {};
  return text.substr(begin + 4, text.size() - begin - 5);
}

// The text broken at blanks into the lines of a message block `width` pixels wide (a word wider than that stays
// whole on its line), measured as the block measures its lines: with the device context's own font.
std::vector<std::string> WrapToWidth(CWnd* window, const std::string& text, int width) {
  // Lines are filled greedily: a word joins the current line while the joined text fits into width
  // - 12 pixels, which is 338 for a width of 350. An empty text still yields one empty line, so
  // callers get at least one line to size their block by.
  CClientDC dc(window);
  const int room = width - 12;
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t blank = text.find(' ', at);
    const std::string word = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
    at = blank == std::string::npos ? text.size() : blank + 1;
    const std::string longer = line.empty() ? word : line + " " + word;
    // The test for an empty line keeps an overlong word from pushing an empty line ahead of
    // itself; the word is taken whole and the next word starts a new line.
    if (!line.empty() && dc.GetTextExtent(longer.c_str(), static_cast<int>(longer.size())).cx > room) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

void DebugLine(const std::string& text) { ::OutputDebugStringA(("dorvane: " + text + "\n").c_str()); }


}  // namespace

// Emits busy true for its lifetime, false at its end on every path.
class CCustomMapsAction::BusyScope {
 public:
  explicit BusyScope(CCustomMapsAction* panel) : m_panel(panel) {
    // The flag changes before the signal goes out, here and in the destructor, so a handler that
    // asks IsBusy sees the state it is being told about.
    m_panel->m_busy = true;
    m_panel->BusySignal.Emit(true);
  }
  ~BusyScope() {
    m_panel->m_busy = false;
    m_panel->BusySignal.Emit(false);
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  CCustomMapsAction* m_panel;
};

IMPLEMENT_DYNCREATE(CCustomMapsAction, CQuorvilFormView)

BEGIN_MESSAGE_MAP(CCustomMapsAction, CQuorvilFormView)
  ON_LBN_SELCHANGE(dr::kIdcCustomMaps, OnSelectMap)
  ON_MESSAGE(kShowSelectedMap, OnShowSelectedMap)
  ON_BN_CLICKED(dr::kIdcViewerMainMenu, OnMainMenu)
  ON_WM_SIZE()
  ON_BN_CLICKED(dr::kIdcDeleteMap, OnDeleteMap)
  ON_BN_CLICKED(dr::kIdcRenameMap, OnRenameMap)
  ON_BN_CLICKED(dr::kIdcCopyToDevice, OnCopyToDevice)
  ON_BN_CLICKED(dr::kIdcCopyToFolder, OnCopyToFolder)
  ON_BN_CLICKED(dr::kIdcViewerHelp, OnHelp)
  ON_LBN_SELCHANGE(dr::kIdcStandardMaps, OnSelectStandardMap)
  ON_MESSAGE(kShowStandardMap, OnShowStandardMap)
END_MESSAGE_MAP()

CCustomMapsAction::CCustomMapsAction() : CQuorvilFormView(dr::kIddViewerPanel) {
  m_picture.Load(dr::kGifType, dr::kPanelRightPictureName);
}

CCustomMapsAction::~CCustomMapsAction() {
  // The map view lets go of the shown map before the signals go. Not from inside a running emission (a quit while
  // the view's load message is up destroys the panel there): a nested one would end the outer one's walk.
  if (!ShowMapSignal.IsEmitting()) ShowMapSignal.Emit("");
}

CString CCustomMapsAction::Text(UINT id) const {
  // The library is asked of the owner on each call. Before SetOwner the lookup runs with a null
  // library, so texts in the chosen language need the owner first.
  return LoadLanguageText(m_owner != nullptr ? m_owner->LanguageLibrary() : nullptr, id);
}

void CCustomMapsAction::OnInitialUpdate() {
  // The frame calls this directly, and a second run would subclass the buttons again and fill the
  // standard list twice. The owner has to be set before the first run: ReadStandardMaps does
  // nothing without it, and this guard keeps a later call from making up for that.
  if (m_initialized) return;
  m_initialized = true;
  CQuorvilFormView::OnInitialUpdate();
  // From here on the button members are bound to the dialog's controls. The colours, fonts,
  // bitmaps and positions below, and the handle tests in OnSize, depend on that.
  m_copy_to_folder.SubclassDlgItem(dr::kIdcCopyToFolder, this);
  m_rename.SubclassDlgItem(dr::kIdcRenameMap, this);
  m_delete.SubclassDlgItem(dr::kIdcDeleteMap, this);
  m_help.SubclassDlgItem(dr::kIdcViewerHelp, this);
  m_main_menu.SubclassDlgItem(dr::kIdcViewerMainMenu, this);
  m_copy_to_device.SubclassDlgItem(dr::kIdcCopyToDevice, this);

  // SetFont hands a control the font's handle without giving it ownership, so these shared fonts
  // have to outlive the panel's controls.
  UiResources& resources = UiResources::Instance();
  CFont* list_font = resources.GetFont(UiResources::kNormal, 0);
  CFont* bold = resources.GetFont(UiResources::kBold, 0);
  for (int id : {dr::kIdcCustomMaps, dr::kIdcStandardMaps}) {
    if (CWnd* list = GetDlgItem(id)) list->SetFont(list_font);
  }
  for (OwnerDrawButton* button : {&m_copy_to_device, &m_copy_to_folder, &m_delete, &m_rename, &m_help}) {
    PanelColors::ApplyToButton(*button, 0);
  }
  PanelColors::ApplyToButton(m_main_menu, 1);
  // The help button is left out because it shows bitmaps; the main menu button, coloured
  // separately above, is included.
  for (OwnerDrawButton* button : {&m_copy_to_device, &m_copy_to_folder, &m_delete, &m_rename, &m_main_menu}) {
    button->SetFont(bold);
  }
  m_help.SetBitmaps(dr::kIdbHelp[0], kTransparent, dr::kIdbHelp[1], kTransparent, dr::kIdbHelp[2], kTransparent);

  m_title.SetOrigin(25, 12);
  m_title.SetFont(resources.GetFont(UiResources::kBold, 1));
  m_custom_label.SetOrigin(25, 40);
  m_custom_label.SetFont(bold);
  m_standard_label.SetOrigin(25, 226);
  m_standard_label.SetFont(bold);
  for (TextLabel* label : {&m_title, &m_custom_label, &m_standard_label}) label->SetTextColor(RGB(255, 255, 255));

  // Without SWP_NOZORDER the null window argument would mean HWND_TOP, and each call would lift
  // its control to the front of the z-order, which is also the dialog's tab order.
  constexpr UINT kKeep = SWP_NOZORDER | SWP_NOACTIVATE;
  if (CWnd* list = GetDlgItem(dr::kIdcCustomMaps)) list->SetWindowPos(nullptr, 25, 61, 234, 142, kKeep);
  if (CWnd* list = GetDlgItem(dr::kIdcStandardMaps)) list->SetWindowPos(nullptr, 25, 247, 234, 142, kKeep);
  m_copy_to_device.SetWindowPos(nullptr, 25, 405, 178, 28, kKeep);
  m_copy_to_folder.SetWindowPos(nullptr, 25, 440, 178, 28, kKeep);
  m_delete.SetWindowPos(nullptr, 25, 475, 178, 28, kKeep);
  m_rename.SetWindowPos(nullptr, 25, 510, 178, 28, kKeep);
  LoadTexts();
  ReadStandardMaps();
  CRect client;
  GetClientRect(&client);
  // A size message that came before the buttons were subclassed left them where they were, so the
  // current client size is applied once by hand.
  OnSize(0, client.Width(), client.Height());
}

void CCustomMapsAction::LoadTexts() {
  if (CFrameWnd* frame = GetParentFrame()) frame->SetWindowText(Text(dr::kIdsFrameTitle));
  m_title.SetText(Text(dr::kIdsViewerTitle));
  m_custom_label.SetText(Text(dr::kIdsCustomMaps));
  m_standard_label.SetText(Text(dr::kIdsStandardMaps));
  m_delete.SetWindowText(Text(dr::kIdsDeleteMap));
  m_copy_to_device.SetWindowText(Text(dr::kIdsCopyToDevice));
  m_copy_to_folder.SetWindowText(Text(dr::kIdsCopyToFolder));
  m_rename.SetWindowText(Text(dr::kIdsRenameMap));
  m_main_menu.SetWindowText(Text(dr::kIdsViewerMainMenu));
  // The three labels are not windows but are painted by OnDraw, so new label texts show only after
  // a repaint.
  Invalidate();
}

// Fills the standard list and ties each item to its entry through the item data. The entries stay
// owned by m_standard_maps, so they must live as long as the list refers to them. Items are
// appended without clearing the list, which is why this belongs to the one-time initialization.
void CCustomMapsAction::ReadStandardMaps() {
  if (m_owner == nullptr) return;
  m_standard_maps = ::ReadStandardMaps(m_owner->InstallDir());
  for (const std::unique_ptr<StandardMapEntry>& entry : m_standard_maps) {
    const std::string text = StandardMapItemText(*entry);
    // The returned index is where the item landed, which in a sorted list need not be the end, so
    // the entry has to be attached to exactly that index. A negative value reports that the item
    // was not added.
    const LRESULT index =
        ::SendDlgItemMessageA(m_hWnd, dr::kIdcStandardMaps, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (index >= 0) {
      ::SendDlgItemMessageA(m_hWnd, dr::kIdcStandardMaps, LB_SETITEMDATA, static_cast<WPARAM>(index),
                            reinterpret_cast<LPARAM>(entry.get()));
    }
  }
}

// Only the help and main menu buttons follow the window's edges, each with a margin of 4 pixels;
// the rest keep their fixed places. In a client area of 300 x 600 the help button spans x 268 to
// 296, and the main menu button spans x 204 to 296 and y 568 to 596.
void CCustomMapsAction::OnSize(UINT type, int cx, int cy) {
  CQuorvilFormView::OnSize(type, cx, cy);
  constexpr UINT kKeep = SWP_NOZORDER | SWP_NOACTIVATE;
  // Size messages can arrive while the window is being made, before OnInitialUpdate has bound the
  // buttons; the handle is null until then.
  if (m_help.m_hWnd != nullptr) m_help.SetWindowPos(nullptr, cx - 32, 4, 28, 28, kKeep);
  if (m_main_menu.m_hWnd != nullptr) m_main_menu.SetWindowPos(nullptr, cx - 96, cy - 32, 92, 28, kKeep);
}

void CCustomMapsAction::OnDraw(CDC* dc) {
  // The panel is taller than its background picture: what the picture leaves shows the panel colour.
  CRect client;
  GetClientRect(&client);
  // The fill has to precede the base class's drawing, or it would cover the background picture.
  // The list frames and labels come last, on top of both.
  dc->FillRect(&client, &m_background_brush);
  CQuorvilFormView::OnDraw(dc);
  CPen pen(PS_SOLID, 1, kListFrame);
  CPen* old_pen = dc->SelectObject(&pen);
  for (int id : {dr::kIdcCustomMaps, dr::kIdcStandardMaps}) {
    CWnd* list = GetDlgItem(id);
    if (list == nullptr) continue;
    CRect rect;
    list->GetWindowRect(&rect);
    ScreenToClient(&rect);
    // The frame runs one pixel outside the list. A list at x 25 to 259 and y 61 to 203 gives the
    // corners 24, 60 and 259, 203: the right and bottom edges of a rectangle are exclusive, hence
    // the - 1 below.
    rect.InflateRect(1, 1);
    dc->MoveTo(rect.left, rect.top);
    dc->LineTo(rect.right - 1, rect.top);
    dc->LineTo(rect.right - 1, rect.bottom - 1);
    dc->LineTo(rect.left, rect.bottom - 1);
    dc->LineTo(rect.left, rect.top);
  }
  // The pen is destroyed at the end of this method and must not still be selected into the device
  // context then.
  dc->SelectObject(old_pen);
  m_title.Draw(dc);
  m_custom_label.Draw(dc);
  m_standard_label.Draw(dc);
}

// The folder is remembered even when it is empty, and the paths of the extracts are later built
// from it. Items are appended to whatever the list already holds.
void CCustomMapsAction::ListCustomMaps(const std::string& folder) {
  m_folder = folder;
  if (m_folder.empty()) return;
  for (const CustomMapRecord& record : FindCustomMaps(m_folder)) {
    const std::string text = CustomMapItemText(record);
    ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

std::string CCustomMapsAction::ItemText(int index) const {
  const LRESULT length = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETTEXTLEN, index, 0);
  // LB_GETTEXT takes no buffer size, so the length is checked first. A bad index (a negative
  // length) or an overlong item gives an empty text; its name is then empty too, and the handlers
  // that need a name stop there.
  if (length < 0 || length > kMaxItemText) return {};
  char text[kMaxItemText + 1] = {};
  ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
  return text;
}

// The comparison is exact, including case, and covers the name without the size. The result is -1
// when nothing matches; a failed count is negative as well and leaves the loop unentered.
int CCustomMapsAction::FindItem(const std::string& name) const {
  const LRESULT count = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) {
    if (NameOfItem(ItemText(i)) == name) return i;
  }
  return -1;
}

// The pointer comes from the item data and belongs to m_standard_maps: callers must neither delete
// it nor use it once the panel is gone. Null means that no standard map is selected.
StandardMapEntry* CCustomMapsAction::SelectedStandardMap() const {
  const LRESULT index = ::SendDlgItemMessageA(m_hWnd, dr::kIdcStandardMaps, LB_GETCURSEL, 0, 0);
  if (index < 0) return nullptr;
  const LRESULT data = ::SendDlgItemMessageA(m_hWnd, dr::kIdcStandardMaps, LB_GETITEMDATA, index, 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<StandardMapEntry*>(data);
}

// LB_SETCURSEL sends no LBN_SELCHANGE, so the map is shown directly here. True means the extract
// was found in the list, not that the view accepted it. Nothing of the panel is touched after
// ShowMap, which may return with the panel destroyed.
bool CCustomMapsAction::SelectMapByName(const std::string& name) {
  if (name.empty()) return false;
  const int index = FindItem(name);
  if (index < 0) return false;
  ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_SETCURSEL, index, 0);
  ShowMap(m_folder + "/" + name);
  return true;
}

std::string CCustomMapsAction::GetSelectedMapName() const {
  // The list box answers LB_ERR, a negative value, when nothing is selected; the standard list is
  // consulted only then.
  const LRESULT index = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETCURSEL, 0, 0);
  if (index >= 0) return NameOfItem(ItemText(static_cast<int>(index)));
  const StandardMapEntry* entry = SelectedStandardMap();
  return entry != nullptr ? entry->name : std::string();
}

std::string CCustomMapsAction::GetSelectedMapSize() const {
  const LRESULT index = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETCURSEL, 0, 0);
  if (index >= 0) return SizeOfItem(ItemText(static_cast<int>(index)));
  const StandardMapEntry* entry = SelectedStandardMap();
  return entry != nullptr ? entry->size : std::string();
}

// For a standard map this is more than a lookup: it runs the search, which can open a modal
// question and pump messages. An empty result tells the copy handlers to stop.
std::string CCustomMapsAction::GetSelectedMapFolder() {
  if (::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETCURSEL, 0, 0) >= 0) return m_folder;
  std::string folder;
  if (SelectedStandardMap() == nullptr || !LocateStandardMap(folder)) return {};
  return folder;
}

// Searches for the selected standard map and stores where it was found in `folder`. True also
// promises that the panel's window still exists, so a caller may go on using the panel; after
// false it has to check that itself.
bool CCustomMapsAction::LocateStandardMap(std::string& folder) {
  StandardMapEntry* entry = SelectedStandardMap();
  ViewerPanelOwner* owner = m_owner;
  if (entry == nullptr || owner == nullptr) return false;
  // A quit while the question is up destroys the panel (and the entries) under it: the search then ends as if the
  // user had cancelled, and nothing of the panel is touched afterwards.
  const HWND window = m_hWnd;
  const AskForMedium ask = [this, owner, window](const StandardMapEntry& map, std::string& picked) {
    CString message;
    message.Format(Text(kTextInsertMedium), map.cdName.c_str(), owner->InstallSource().c_str());
    const std::vector<std::string> lines = WrapToWidth(this, static_cast<const char*>(message), kMediumMessageWidth);
    MessageText text(static_cast<int>(lines.size()));
    text.SetCaption(Text(kTextInsertMediumTitle));
    for (size_t i = 0; i < lines.size(); ++i) text.SetLine(lines[i].c_str(), static_cast<int>(i));
    text.SetOrigin(10, 10);
    // The block grows with the wrapped text: 30 pixels plus 15 for each line, so three lines make
    // it 75 high.
    text.SetSize(kMediumMessageWidth, 30 + 15 * static_cast<int>(lines.size()));
    SourceFolderDialog dialog(picked, this);
    dialog.SetTitle(Text(kTextInsertMediumTitle));
    dialog.SetOkText(Text(kTextOk));
    dialog.SetCancelText(Text(kTextCancel));
    dialog.SetOtherFolderText(Text(kTextOtherFolder));
    dialog.SetBrowseCaption(static_cast<const char*>(Text(kTextChooseMediumFolder)), map.name);
    dialog.SetText(&text);
    return dialog.DoModal() == IDOK && ::IsWindow(window);
  };
  // The two calls raise and lower one nesting count and must stay paired. They go through the
  // application object because the panel may no longer exist when the search returns.
  AfxGetApp()->DoWaitCursor(1);
  const bool found = ::LocateStandardMap(*entry, owner->InstallDir(), owner->InstallSource(), ask, folder);
  AfxGetApp()->DoWaitCursor(-1);
  return found && ::IsWindow(window);
}

void CCustomMapsAction::ShowMap(const std::string& folder) {
  // The map view says why it refuses a map (its message, the engine's reason in the debug log) and then shows
  // none. It may also be gone when it returns: a quit during its message destroys the frame.
  ShowMapSignal.Emit(folder.c_str());
}

// The help button is left out and stays usable during a copy. Delete and rename are left alone
// while a standard map is selected, so the end of a busy phase does not enable them for a map they
// do not apply to.
void CCustomMapsAction::SetControlsEnabled(bool enable) {
  for (int id : {dr::kIdcViewerMainMenu, dr::kIdcCopyToFolder, dr::kIdcCopyToDevice, dr::kIdcCustomMaps,
                 dr::kIdcStandardMaps}) {
    ::EnableWindow(::GetDlgItem(m_hWnd, id), enable ? TRUE : FALSE);
  }
  if (SelectedStandardMap() == nullptr) {
    for (int id : {dr::kIdcDeleteMap, dr::kIdcRenameMap}) ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
  }
}

// The frame connects this to BusySignal, whose value has the opposite sense of
// SetControlsEnabled's argument.
void CCustomMapsAction::EnableControls(bool busy) { SetControlsEnabled(!busy); }

// Yes sits on the OK button and No on Cancel, so any way of closing the dialog other than Yes
// counts as a refusal. The text block is handed over by address and is declared before the dialog,
// so it outlives it.
bool CCustomMapsAction::Ask(UINT heading, const std::string& line1, const std::string& line2, int height) {
  MessageText text(2);
  text.SetCaption(Text(heading));
  text.SetLine(line1.c_str(), 0);
  text.SetLine(line2.c_str(), 1);
  text.SetOrigin(10, 10);
  text.SetSize(kMessageWidth, height);
  MessageDialog dialog(this, dr::kIddMessage);
  dialog.SetButtons(MessageDialog::kTwoButtons);
  dialog.SetTitle(Text(kTextQuestion));
  dialog.SetOkText(Text(kTextYes));
  dialog.SetCancelText(Text(kTextNo));
  dialog.SetText(&text);
  return dialog.DoModal() == IDOK;
}

// Unlike in Ask, the heading is a finished string, because callers put the map's name into it. The
// id names the dialog's own title.
void CCustomMapsAction::Notify(UINT title, const std::string& heading, const std::string& line1, int height) {
  MessageText text(1);
  text.SetCaption(heading.c_str());
  text.SetLine(line1.c_str(), 0);
  text.SetOrigin(10, 10);
  text.SetSize(kMessageWidth, height);
  MessageDialog dialog(this, dr::kIddMessage);
  dialog.SetButtons(MessageDialog::kOkOnly);
  dialog.SetTitle(Text(title));
  dialog.SetOkText(Text(kTextOk));
  dialog.SetText(&text);
  dialog.DoModal();
}

void CCustomMapsAction::OnSelectMap() {
  // The list tells the change in the middle of its mouse handling; a refused map's message box shown from there
  // would leave the list tracking the mouse. The map is shown once the list is done.
  ::PostMessageA(m_hWnd, kShowSelectedMap, 0, 0);
}

LRESULT CCustomMapsAction::OnShowSelectedMap(WPARAM, LPARAM) {
  // The message was posted, so the selection is read afresh; by now it may have changed or be
  // gone.
  const LRESULT index = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETCURSEL, 0, 0);
  if (index < 0) return 0;
  ::SendDlgItemMessageA(m_hWnd, dr::kIdcStandardMaps, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  // Clearing the other list leaves the extract as the only selection, and the buttons a standard
  // map had disabled apply again.
  for (int id : {dr::kIdcDeleteMap, dr::kIdcRenameMap}) ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
  ShowMap(m_folder + "/" + NameOfItem(ItemText(static_cast<int>(index))));
  return 0;
}

// Posted for the same reason as in OnSelectMap; here the handler may also open the question for
// the medium.
void CCustomMapsAction::OnSelectStandardMap() { ::PostMessageA(m_hWnd, kShowStandardMap, 0, 0); }

LRESULT CCustomMapsAction::OnShowStandardMap(WPARAM, LPARAM) {
  const StandardMapEntry* entry = SelectedStandardMap();
  if (entry == nullptr) return 0;
  // The custom selection is remembered before it is cleared, so that a cancelled search can
  // restore it.
  const LRESULT custom = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETCURSEL, 0, 0);
  ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  for (int id : {dr::kIdcDeleteMap, dr::kIdcRenameMap}) ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
  std::string folder;
  const HWND window = m_hWnd;
  if (LocateStandardMap(folder)) {
    ShowMap(folder + "\\" + entry->name);
    return 0;
  }
  // A false result also covers a panel destroyed during the question, and then no member may be
  // used any more.
  if (!::IsWindow(window)) return 0;
  // Cancelled: the custom selection comes back and the view keeps what it showed.
  ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_SETCURSEL, static_cast<WPARAM>(custom), 0);
  ::SendDlgItemMessageA(m_hWnd, dr::kIdcStandardMaps, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  // With no earlier custom selection the remembered index is -1. Setting it back merely clears the
  // list, and delete and rename stay disabled.
  if (custom >= 0) {
    for (int id : {dr::kIdcDeleteMap, dr::kIdcRenameMap}) ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
  }
  return 0;
}

void CCustomMapsAction::OnMainMenu() {
  // The owner saves its settings, starts the other program and, if that succeeded, posts the
  // command that ends this one.
  if (m_owner != nullptr) m_owner->StartExportTool();
}

void CCustomMapsAction::OnHelp() {
  if (CFrameWnd* frame = GetParentFrame()) frame->WinHelp(0, 1);
}

void CCustomMapsAction::OnRenameMap() {
  if (SelectedStandardMap() != nullptr) return;
  const std::string name = GetSelectedMapName();
  if (name.empty()) return;
  // The busy state begins before the first dialog. It disables the lists, so the selection the
  // name came from stays put until the rename is finished.
  BusyScope busy(this);
  MessageText text(2);
  text.SetCaption(Text(kTextNewName));
  text.SetLine(Text(kTextEnterNewName), 0);
  text.SetLine(FormatWithText(static_cast<const char*>(Text(kTextForName)), name).c_str(), 1);
  FolderNameDialog dialog(nullptr);
  dialog.SetTitle(Text(kTextNewName));
  dialog.SetName(name.c_str());
  dialog.SetText(&text);
  if (dialog.DoModal() != IDOK) return;
  const std::string new_name = static_cast<const char*>(dialog.GetName());
  if (new_name == name) return;
  const std::string new_folder = m_folder + "/" + new_name;
  std::error_code error;
  // symlink_status does not follow links, so a link counts as an existing target even when it
  // points nowhere. The call fills `error`, which is why the test of it has to stand second.
  if (std::filesystem::symlink_status(new_folder, error).type() != std::filesystem::file_type::not_found &&
      !error &&
      !Ask(kTextOverwrite, FormatWithText(static_cast<const char*>(Text(kTextFolderExists)), new_folder),
           static_cast<const char*>(Text(kTextOverwriteQuestion)), 60)) {
    return;
  }
  // The size is read while the old item is still selected; deleting that item further down loses
  // the selection.
  const std::string size = GetSelectedMapSize();
  ShowMap({});  // the view lets go of the map's files
  std::string reason;
  if (!RenameCustomMap(m_folder, name, new_name, &reason)) {
    DebugLine("rename of " + name + " failed: " + reason);
    Notify(kTextProblem, FormatWithText(static_cast<const char*>(Text(kTextRenameFailed)), name), {}, 20);
    ShowMap(m_folder + "/" + name);
    return;
  }
  // A list box cannot change an item's text in place, so the old item is removed and a new one
  // added with the size carried over. Adding it also lets a sorted list put the new name in its
  // proper place.
  const int old_index = FindItem(name);
  if (old_index >= 0) ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_DELETESTRING, old_index, 0);
  const std::string item = CustomMapItemText({new_name, size});
  ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  SelectMapByName(new_name);
}

void CCustomMapsAction::OnDeleteMap() {
  if (SelectedStandardMap() != nullptr) return;
  const std::string name = GetSelectedMapName();
  if (name.empty()) return;
  BusyScope busy(this);
  if (!Ask(kTextDelete, FormatWithText(static_cast<const char*>(Text(kTextDeleteQuestion)), name),
           static_cast<const char*>(Text(kTextDeleteQuestion2)), 60)) {
    return;
  }
  ShowMap({});  // the view lets go of the map's files
  std::string reason;
  // Every result other than kDeleted is treated as a failure: the reason goes to the debug log,
  // the user gets a notice and the map is shown again.
  if (DeleteCustomMap(m_folder + "/" + name, &reason) != DeleteMapResult::kDeleted) {
    DebugLine("delete of " + name + " failed: " + reason);
    Notify(kTextProblem, static_cast<const char*>(Text(kTextDelete)),
           FormatWithText(static_cast<const char*>(Text(kTextDeleteFailed)), name), 45);
    ShowMap(m_folder + "/" + name);
    return;
  }
  const int index = FindItem(name);
  if (index < 0) return;
  ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_DELETESTRING, index, 0);
  const LRESULT count = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETCOUNT, 0, 0);
  if (count <= 0) return;
  // The neighbour above is selected next: after deleting item 3 that is item 2. After deleting
  // item 0 it is the item that moved up to 0. If the list has become empty, the return above
  // leaves the view without a map.
  SelectMapByName(NameOfItem(ItemText(index == 0 ? 0 : index - 1)));
}

void CCustomMapsAction::OnCopyToDevice() {
  const std::string name = GetSelectedMapName();
  if (name.empty()) return;
  // The source is located before the connection is opened, so a question for the medium comes
  // first and cancelling it ends the copy without touching the device.
  const std::string folder = GetSelectedMapFolder();
  if (folder.empty()) return;
  BusyScope busy(this);
  RapiSession session;
  if (!session.Connect()) {
    session.Disconnect();
    Notify(kTextProblem, static_cast<const char*>(Text(kTextNoConnection)), {}, 20);
    return;
  }
  DeviceFolderDialog dialog(this);
  dialog.SetSession(&session);
  dialog.SetRequiredSize(GetSelectedMapSize().c_str());
  if (dialog.DoModal() != IDOK) {
    session.Disconnect();
    return;
  }
  const std::string path = static_cast<const char*>(dialog.GetPath());
  std::string reason;
  // The chosen path gets a leading backslash, so "Maps" becomes "\Maps", while an empty path stays
  // empty. The lambda adds the session and the number of tries to the common copy signature; it
  // may hold the session by reference because RunCopy calls it before returning.
  const MapCopyResult result =
      RunCopy(folder, name, path.empty() ? std::string() : "\\" + path,
              [&session](const MapCopyRequest& request, IExtendedProgressConsumer* progress, const AskOverwrite& ask,
                         std::string* why) {
                return CopyMapToDevice(session, request, kDeviceCopyTries, progress, ask, why);
              },
              &reason);
  // The connection is closed before the outcome is reported, so it is not held while the message
  // waits for the user.
  session.Disconnect();
  ReportCopy(result, name, reason);
}

void CCustomMapsAction::OnCopyToFolder() {
  const std::string name = GetSelectedMapName();
  if (name.empty()) return;
  const std::string folder = GetSelectedMapFolder();
  if (folder.empty()) return;
  BusyScope busy(this);
  FolderBrowser browser(m_hWnd, Text(kTextChooseFolder), true, nullptr);
  if (!browser.DoModal()) return;
  std::string reason;
  const MapCopyResult result = RunCopy(folder, name, browser.GetPath(), &CopyMapToFolder, &reason);
  ReportCopy(result, name, reason);
}

// The part both copies share: it builds the request, opens the progress window, supplies the
// overwrite question and passes on the result of `copy` unchanged.
MapCopyResult CCustomMapsAction::RunCopy(const std::string& folder, const std::string& name, const std::string& chosen,
                                         const CopyFunction& copy, std::string* reason) {
  MapCopyRequest request;
  request.source = folder + "/" + name;
  request.name = name;
  request.chosen = chosen;
  request.folder_step_format = static_cast<const char*>(Text(kTextCreateFolder));
  // The progress window goes when its proxy goes, before the caller reports the outcome.
  ExtProgressDialogProxy progress(false);
  CString title = Text(kTextCopying);
  // The proxy may have no dialog to offer; the title is skipped then and the copy still runs.
  if (progress.operator->() != nullptr) progress->SetstrTitle(title);
  const AskOverwrite ask = [this](const std::string& target) {
    return Ask(kTextOverwrite, FormatWithText(static_cast<const char*>(Text(kTextFolderExists)), target),
               static_cast<const char*>(Text(kTextOverwriteQuestion)), 60);
  };
  return copy(request, progress.getExtConsumerInterface(), ask, reason);
}

// A declined or cancelled copy ends silently, since the user made that choice. The reason for a
// failure goes to the debug log, and the message names only the map.
void CCustomMapsAction::ReportCopy(MapCopyResult result, const std::string& name, const std::string& reason) {
  switch (result) {
    case MapCopyResult::kDone:
      Notify(kTextDone, FormatWithText(static_cast<const char*>(Text(kTextTransferDone)), name), {}, 30);
      break;
    case MapCopyResult::kFailed:
      DebugLine("copy of " + name + " failed: " + reason);
      Notify(kTextProblem, FormatWithText(static_cast<const char*>(Text(kTextTransferFailed)), name), {}, 30);
      break;
    case MapCopyResult::kDeclined:
    case MapCopyResult::kCancelled:
      break;
  }
}
