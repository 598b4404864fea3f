// The export tool's main menu (main_menu.h).
#include "desktop/loxbridgezed/main_menu.h"

#include <unistd.h>

#include "desktop/controls/folder_browser.h"
#include "desktop/controls/ui_resources.h"
#include "desktop/loxbridgezed/panel_support.h"
#include "desktop/resources/kit_resources.h"
#include "desktop/resources/loxbridgezed_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/folder_checks.h"
#include "platform/kernel/module.h"
#include "platform/kernel/paths.h"

namespace dr = desktop_resources;

namespace {

// Magenta, passed with each button bitmap as the colour to leave out, so a picture must not use it
// for anything visible.
constexpr COLORREF kTransparent = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The visible controls in their z-order, then the hidden ones; each control's slot in the button array.
constexpr int kButtonIds[] = {dr::kIdcViewer,      dr::kIdcAreaMode,   dr::kIdcRouteMode, dr::kIdcChooseCustomMaps,
                              dr::kIdcChooseBaseMap, dr::kIdcExit,       dr::kIdcAbout,     dr::kIdcMainMenuHelp,
                              dr::kIdcPoiMode,     dr::kIdcChoosePoiFolder};

// The labels' places relative to the panel rectangle; labels 3, 4 and 11 are never drawn.
constexpr POINT kLabelOrigins[12] = {{25, 12}, {83, 63}, {83, 77},   {0, 0},    {0, 0},    {25, 144},
                                     {25, 163}, {83, 220}, {83, 281}, {25, 402}, {25, 456}, {25, 464}};
// Only OnDraw looks at this table. The labels that are not drawn still get a font, a text and an
// origin, which keeps one index valid across all the label arrays.
constexpr bool kLabelDrawn[12] = {true, true, true, false, false, true, true, true, true, true, true, false};
constexpr bool kLabelBold[12] = {true, true, false, true, false, true, false, true, true, true, true, true};

// The build's time stamp in the form "Thu Feb 19 12:31:35 2004"; SOURCE_DATE_EPOCH fixes it at build time.
CString BuildDate() {
#ifdef LOXBRIDGEZED_BUILD_TIME
  // Formatted as UTC, so the text does not depend on the time zone of the machine it runs on.
  const time_t stamp = static_cast<time_t>(LOXBRIDGEZED_BUILD_TIME);
  struct tm parts = {};
  gmtime_r(&stamp, &parts);
  char text[32] = {};
  strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &parts);
  return CString(text);
#else
  // Without the build setting the form differs: "Feb 19 2004 12:31:35", with no weekday and the
  // year before the time.
  return CString(__DATE__ " " __TIME__);
#endif
}

// Writable folder: the layer's path conversion, then the host's own check.
bool IsWritableFolder(const CString& folder) {
  // An empty path is refused, and so is one that has no host path. A folder that does not exist
  // fails the access call too, which OnValidateMapName relies on.
  if (folder.IsEmpty()) return false;
  const std::string host = platform::HostPathA(static_cast<const char*>(folder));
  return !host.empty() && ::access(host.c_str(), W_OK) == 0;
}

}  // namespace

IMPLEMENT_DYNCREATE(CMainMenu, CQuorvilFormView)

BEGIN_MESSAGE_MAP(CMainMenu, CQuorvilFormView)
  ON_WM_SIZE()
END_MESSAGE_MAP()

CMainMenu::CMainMenu() : CQuorvilFormView(dr::kIddMainMenu), m_build_date(BuildDate()) {}

CMainMenu::~CMainMenu() = default;

// Works in both directions. UpdateData(FALSE) stops after filling the edit boxes; UpdateData(TRUE)
// goes on to check the folders. The members already hold the typed text when a check fails.
void CMainMenu::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, dr::kIdcBaseMapEdit, m_base_map);
  DDX_Text(dx, dr::kIdcCustomMapsEdit, m_custom_maps);
  DDX_Text(dx, dr::kIdcPoiFolderEdit, m_poi_folder);
  if (!dx->m_bSaveAndValidate) return;
  // The custom maps folder is compulsory: an empty field is refused like a folder that cannot be
  // written.
  if (!IsWritableFolder(m_custom_maps)) {
    FolderMessage(dr::kIdsCustomMapsFolder, m_custom_maps);
    dx->PrepareEditCtrl(dr::kIdcCustomMapsEdit);
    // Makes UpdateData(TRUE) report failure, which is what stops OnCommand from leaving the menu.
    dx->Fail();
    return;
  }
  // An empty base map passes, so the viewer and POI buttons work without one. OnCommand tests for
  // it separately before the area and route modes.
  if (!m_base_map.IsEmpty() && !IsBaseMapFolder(m_base_map)) {
    FolderMessage(dr::kIdsBaseMapFolder, m_base_map);
    dx->PrepareEditCtrl(dr::kIdcBaseMapEdit);
    dx->Fail();
  }
}

// The id only chooses between the two cached texts; any id other than the custom maps one gives
// the base map line.
void CMainMenu::FolderMessage(UINT first_line, const CString& folder) {
  CString quoted;
  quoted.Format("\"%s\"", static_cast<const char*>(folder));
  ShowProblem(this, m_folder_heading,
              {first_line == dr::kIdsCustomMapsFolder ? m_custom_maps_text : m_base_map_text, quoted, m_folder_hint},
              450, 75);
}

// Answers through ok. A new name passes because its folder does not exist and so is not writable.
// An existing writable folder passes only if LacksKwaOrMaps says so; otherwise the user is told
// that the name is taken.
void CMainMenu::OnValidateMapName(CString name, bool* ok) {
  const CString path = m_custom_maps + "\\" + name;
  *ok = !IsWritableFolder(path) || LacksKwaOrMaps(path);
  if (*ok) return;
  ShowProblem(this, m_name_exists_heading, {m_name_exists}, 400, 45);
}

void CMainMenu::OnInitialUpdate() {
  // A second run would subclass the same controls again, so a repeated initial update does
  // nothing.
  if (m_initialised) return;
  m_initialised = true;
  CQuorvilFormView::OnInitialUpdate();
  m_picture.Load(dr::kGifType, dr::kMainMenuPictureName);
  CClientDC dc(this);
  CreateVerdanaFont(m_font10, &dc, 10, FW_BOLD);
  CreateVerdanaFont(m_font11, &dc, 11, FW_BOLD);
  // The position in kButtonIds is the slot in m_buttons: 0 is the viewer, 5 is exit, 9 is the POI
  // folder. The slots from 10 on belong to the language buttons. Reordering the ids would break
  // the slot numbers used below.
  for (size_t i = 0; i < std::size(kButtonIds); ++i) {
    OwnerDrawButton& button = m_buttons[i];
    if (!button.SubclassDlgItem(kButtonIds[i], this)) continue;
    PanelColors::ApplyToButton(button, 0);
  }
  // Each entry pairs a slot with an array of three bitmap ids, one for each picture the button is
  // given.
  const struct {
    int slot;
    const WORD* bitmaps;
  } pictured[] = {{1, dr::kIdbAreaMode}, {2, dr::kIdbRouteMode}, {0, dr::kIdbViewer}, {6, dr::kIdbAbout},
                  {7, dr::kIdbHelp}};
  for (const auto& p : pictured) {
    m_buttons[static_cast<size_t>(p.slot)].SetBitmaps(p.bitmaps[0], kTransparent, p.bitmaps[1], kTransparent,
                                                      p.bitmaps[2], kTransparent);
    m_buttons[static_cast<size_t>(p.slot)].SizeToContent();
  }
  for (int slot : {3, 4, 9}) m_buttons[static_cast<size_t>(slot)].SetFont(&m_font10);
  m_buttons[5].SetFont(&m_font11);
  // The language buttons are set up in full but hidden; OnCommand still handles their commands.
  for (int i = 0; i < dr::kIdcLanguageCount; ++i) {
    OwnerDrawButton& button = m_buttons[static_cast<size_t>(10 + i)];
    if (!button.SubclassDlgItem(dr::kIdcLanguageFirst + i, this)) continue;
    PanelColors::ApplyToButton(button, 0);
    button.SetFont(&m_font10);
    button.ShowWindow(SW_HIDE);
  }
  UiResources& resources = UiResources::Instance();
  for (size_t i = 0; i < m_labels.size(); ++i) {
    m_labels[i].SetFont(resources.GetFont(kLabelBold[i] ? UiResources::kBold : UiResources::kNormal, 1));
    m_labels[i].SetTextColor(kWhite);
  }
  SetTexts();
  // The owner has to be set before this update, otherwise no language button is ticked.
  if (m_owner != nullptr) {
    // Must list the languages in the same order as kLanguages in OnLanguage. For language 3 the
    // match is at index 2, so slot 12 is ticked.
    static const int kLanguageOfButton[dr::kIdcLanguageCount] = {2, 1, 3, 5, 4, 6};
    for (int i = 0; i < dr::kIdcLanguageCount; ++i) {
      if (kLanguageOfButton[i] == m_owner->Language()) m_buttons[static_cast<size_t>(10 + i)].SetCheck(1);
    }
  }
  // The POI controls are hidden but stay alive, and their commands still work if something sends
  // them.
  for (int id : {dr::kIdcPoiFolderEdit, dr::kIdcChoosePoiFolder, dr::kIdcPoiMode}) {
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(SW_HIDE);
  }
  CRect client;
  GetClientRect(&client);
  // Lays the panel out once by hand, so the fixed sizes in PlaceControls replace those
  // SizeToContent has just set.
  OnSize(0, client.Width(), client.Height());
}

// Copies the texts of the current library into members, so it has to run again after each language
// switch. OnLanguage does that.
void CMainMenu::SetTexts() {
  HINSTANCE language = LanguageLibrary();
  auto text = [language](UINT id) { return LoadLanguageText(language, id); };
  m_folder_prompt = text(dr::kIdsChooseFolderTitle);
  m_name_exists_heading = text(dr::kIdsExportImpossible);
  m_name_exists = text(dr::kIdsNameExists);
  m_folder_heading = text(dr::kIdsFolderHeading);
  m_custom_maps_text = text(dr::kIdsCustomMapsFolder);
  m_base_map_text = text(dr::kIdsBaseMapFolder);
  m_folder_hint = text(dr::kIdsFolderHint);
  for (size_t i = 0; i < m_labels.size(); ++i) m_labels[i].SetText(text(dr::kIdsMainMenuLabels[i]));
  // The labels are painted, not child windows, so new texts only show after a repaint.
  if (m_hWnd != nullptr) Invalidate();
}

// Centres the fixed-size panel. A client area 100 wider than the panel gives left = 50; a narrower
// one gives a negative left, and the panel is cut on both sides.
void CMainMenu::OnSize(UINT type, int cx, int cy) {
  CQuorvilFormView::OnSize(type, cx, cy);
  const int left = (cx - kPanelWidth) / 2;
  const int top = (cy - kPanelHeight) / 2;
  m_panel = RECT{left, top, left + kPanelWidth, top + kPanelHeight};
  // Size messages can arrive before the dialog's controls exist.
  if (GetDlgItem(dr::kIdcViewer) != nullptr) PlaceControls();
}

void CMainMenu::PlaceControls() {
  const int left = m_panel.left;
  const int top = m_panel.top;
  const int right = m_panel.right;
  const int bottom = m_panel.bottom;
  // The order of the rows matters as well as the places: each control is put directly behind the
  // previous one, so this table also sets the z-order and with it the tab order.
  const struct {
    int id;
    int x, y, w, h;
  } places[] = {{dr::kIdcViewer, left + 25, top + 36, 54, 54},
                {dr::kIdcAreaMode, left + 25, top + 179, 54, 54},
                {dr::kIdcRouteMode, left + 25, top + 240, 54, 54},
                {dr::kIdcCustomMapsEdit, left + 25, top + 421, 200, 20},
                {dr::kIdcChooseCustomMaps, left + 230, top + 418, 98, 28},
                {dr::kIdcBaseMapEdit, left + 25, top + 472, 200, 20},
                {dr::kIdcChooseBaseMap, left + 230, top + 469, 98, 28},
                {dr::kIdcExit, right - 182, bottom - 32, 178, 28},
                {dr::kIdcAbout, right - 64, top + 4, 28, 28},
                {dr::kIdcMainMenuHelp, right - 32, top + 4, 28, 28}};
  HWND after = HWND_TOP;
  for (const auto& p : places) {
    CWnd* control = GetDlgItem(p.id);
    // A missing control is skipped without breaking the chain; the next one goes behind the last
    // control that was placed.
    if (control == nullptr) continue;
    ::SetWindowPos(control->m_hWnd, after, p.x, p.y, p.w, p.h, SWP_NOACTIVATE);
    after = control->m_hWnd;
  }
  for (int i = 0; i < dr::kIdcLanguageCount; ++i) {
    if (CWnd* control = GetDlgItem(dr::kIdcLanguageFirst + i)) {
      // Steps of 84 with a width of 80 leave gaps of 4: the first button is at left + 25, the
      // third at left + 193.
      control->MoveWindow(left + 25 + 84 * i, top + 480, 80, 26);
    }
  }
  // The origins are relative to the panel, so they are worked out again on each resize. Label 1
  // starts at left + 83, just right of the viewer button, which ends at left + 79.
  for (size_t i = 0; i < m_labels.size(); ++i) {
    m_labels[i].SetOrigin(left + kLabelOrigins[i].x, top + kLabelOrigins[i].y);
  }
  CentreEditText(GetDlgItem(dr::kIdcCustomMapsEdit));
  CentreEditText(GetDlgItem(dr::kIdcBaseMapEdit));
}

void CMainMenu::OnDraw(CDC* dc) {
  CQuorvilFormView::OnDraw(dc);
  CBrush white(kWhite);
  CRect frame(m_panel);
  dc->FrameRect(&frame, &white);
  // Drawn after the base class and the white frame, so the labels lie on top.
  for (size_t i = 0; i < m_labels.size(); ++i) {
    if (kLabelDrawn[i]) m_labels[i].Draw(dc);
  }
}

BOOL CMainMenu::OnCommand(WPARAM w_param, LPARAM l_param) {
  // Other notifications, such as changes in the edit boxes, go to the base class.
  if (HIWORD(w_param) != BN_CLICKED) return CQuorvilFormView::OnCommand(w_param, l_param);
  const int id = LOWORD(w_param);
  switch (id) {
    case dr::kIdcViewer:
      // UpdateData comes first because it runs the folder checks. If one fails, its message has
      // been shown and the menu stays; the command still counts as handled.
      if (UpdateData(TRUE) && m_owner != nullptr) m_owner->SwitchToViewer();
      return TRUE;
    case dr::kIdcAreaMode:
    case dr::kIdcRouteMode:
      // The base map is tested after UpdateData, which has just read it from the edit box. With an
      // empty field the click does nothing.
      if (UpdateData(TRUE) && !m_base_map.IsEmpty() && m_owner != nullptr) {
        if (id == dr::kIdcAreaMode) {
          m_owner->ShowAreaPanel();
        } else {
          m_owner->ShowRoutePanel();
        }
      }
      return TRUE;
    case dr::kIdcPoiMode:
      if (UpdateData(TRUE) && m_owner != nullptr) m_owner->ShowPoiPanel();
      return TRUE;
    // The folder buttons skip the checks, so a folder that was refused can still be replaced.
    case dr::kIdcChooseCustomMaps:
      OnChooseCustomMaps();
      return TRUE;
    case dr::kIdcChooseBaseMap:
      OnChooseBaseMap();
      return TRUE;
    case dr::kIdcChoosePoiFolder:
      OnChoosePoiFolder();
      return TRUE;
    case dr::kIdcExit:
      AfxGetMainWnd()->PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
      return TRUE;
    case dr::kIdcAbout:
      if (m_owner != nullptr) m_owner->ShowAbout();
      return TRUE;
    case dr::kIdcMainMenuHelp:
      if (m_owner != nullptr) m_owner->ShowHelp();
      return TRUE;
    default:
      if (id >= dr::kIdcLanguageFirst && id < dr::kIdcLanguageFirst + dr::kIdcLanguageCount) {
        OnLanguage(id);
        return TRUE;
      }
      return CQuorvilFormView::OnCommand(w_param, l_param);
  }
}

// Cancelling keeps the old folder. No signal is sent, because the frame reads m_custom_maps from
// here when it saves.
void CMainMenu::OnChooseCustomMaps() {
  FolderBrowser browser(m_hWnd, m_folder_prompt, true, nullptr);
  FolderBrowser::SetStartFolder(m_custom_maps);
  if (!browser.DoModal()) return;
  m_custom_maps = browser.GetPath();
  UpdateData(FALSE);
}

void CMainMenu::OnChooseBaseMap() {
  // Passes the same test that DoDataExchange applies to a typed base map folder.
  FolderBrowser browser(m_hWnd, m_folder_prompt, false, &IsBaseMapFolder);
  FolderBrowser::SetStartFolder(m_base_map);
  if (!browser.DoModal()) return;
  m_base_map = browser.GetPath();
  UpdateData(FALSE);
  // Sent once the member holds the new folder. The frame answers by closing the open map.
  BaseMapChanged.Emit(m_base_map);
}

void CMainMenu::OnChoosePoiFolder() {
  FolderBrowser browser(m_hWnd, m_folder_prompt, false, nullptr);
  FolderBrowser::SetStartFolder(m_poi_folder);
  if (!browser.DoModal()) return;
  m_poi_folder = browser.GetPath();
  UpdateData(FALSE);
  // Goes to the POI panel, so its list follows the folder chosen here.
  PoiFolderChanged.Emit(m_poi_folder);
}

// Expects an id from the language range, which OnCommand has checked; the index is used without a
// further test. The Dutch button has index 5, so it uses slot 15 and emits language 6.
void CMainMenu::OnLanguage(int id) {
  static const struct {
    const char* library;
    int language;
  } kLanguages[dr::kIdcLanguageCount] = {{"German.dll", 2}, {"English.dll", 1}, {"French.dll", 3},
                                          {"Italian.dll", 5}, {"Spanish.dll", 4}, {"Dutch.dll", 6}};
  const int index = id - dr::kIdcLanguageFirst;
  HINSTANCE library = ::LoadLibraryA(kLanguages[index].library);
  SetLanguageLibrary(library);
  OwnerDrawButton& pressed = m_buttons[static_cast<size_t>(10 + index)];
  if (library == nullptr) {
    // A library that does not load leaves the pressed button unticked, and nobody is told of a
    // change.
    pressed.SetCheck(0);
    return;
  }
  // The buttons do not exclude each other on their own, so all six are set here and only the
  // pressed one stays ticked.
  for (int i = 0; i < dr::kIdcLanguageCount; ++i) m_buttons[static_cast<size_t>(10 + i)].SetCheck(i == index ? 1 : 0);
  // Emitted after the library was switched, since the receivers reload their texts from it
  // straight away.
  LanguageChanged.Emit(kLanguages[index].language);
  SetTexts();
}
