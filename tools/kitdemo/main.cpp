// kitdemo: every window of the desktop kit on one base map and an emulated handheld (test tooling). The frame
// holds two panels on a switchable splitter; its "Kit" menu opens the message dialog in both modes, the progress
// window with and without its time panel (fed by a demo job on a worker thread), the owner-drawn buttons in every
// state and scheme, the input controls on the base map, the folder browser, the estimate wait dialog and the
// device folder dialog with its folder name dialog. A script (tools/kitdemo/scripts/tour.txt) walks through them.
//
//   kitdemo [--host headless|sdl] [--script FILE] [--fake-clock START_MS] [--out FILE.png] [--map BASE]
//           [--device ROOT]
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desktop/controls/auto_combo_box.h"
#include "desktop/controls/country_combo_box.h"
#include "desktop/controls/engine_access.h"
#include "desktop/controls/folder_browser.h"
#include "desktop/controls/owner_draw_button.h"
#include "desktop/controls/step_controls.h"
#include "desktop/controls/text_controls.h"
#include "desktop/controls/ui_resources.h"
#include "desktop/progress/ext_progress_dialog.h"
#include "desktop/resources/kit_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/folder_checks.h"
#include "desktop/shell/form_view.h"
#include "desktop/shell/rapi_session.h"
#include "desktop/shell/shell_dialogs.h"
#include "desktop/shell/switch_splitter_wnd.h"
#include "display/level_engine.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog_template.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"
#include "platform/mfc/afx.h"
#include "platform/mfc/afx_main.h"
#include "platform/user/menu.h"

namespace dr = desktop_resources;

namespace {

// The demo's own templates and controls, clear of the kit's and the programs' ids.
constexpr WORD kIddFirstPanel = 9001;
constexpr WORD kIddSecondPanel = 9002;
constexpr WORD kIddButtons = 9003;
constexpr WORD kIddInputs = 9004;

constexpr int kIdcPanelEdit = 9101;
constexpr int kIdcPanelList = 9102;
constexpr int kIdcPanelText = 9103;
constexpr int kIdcButtonFirst = 9200;  // 3 schemes x 5 states, row by row
constexpr int kStates = 5;
constexpr int kSchemes = 3;
// The grid before it takes 9200 to 9214, the last being 9200 + 2 * 5 + 4. One more scheme would
// end at 9219; a fifth would run into this id.
constexpr int kIdcImageButton = 9220;
constexpr int kIdcTipButton = 9221;
constexpr int kIdcKilometres = 9301;
constexpr int kIdcUp = 9302;
constexpr int kIdcDown = 9303;
constexpr int kIdcCountry = 9304;
constexpr int kIdcTown = 9305;
constexpr int kIdcStreet = 9306;

// Menu commands.
enum : UINT {
  // The values count up from here to 40013. A command needs its entry in KitFrame::BuildMenu and
  // in the frame's message map as well; with just one of the two it cannot be chosen or does
  // nothing.
  kCmdQuestion = 40001,
  kCmdNotice,
  kCmdProgress,
  kCmdProgressTime,
  kCmdFinishJob,
  kCmdButtons,
  kCmdInputs,
  kCmdFolderBrowser,
  kCmdEstimate,
  kCmdEndEstimate,
  kCmdDeviceFolder,
  kCmdToggleColumn,
  kCmdNextView,
};

// The worker thread posts these two to the frame, so that windows and job objects are handled on
// the frame's own thread.
constexpr UINT kJobDone = WM_APP + 1;
constexpr UINT kJobHolding = WM_APP + 2;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// WS_VISIBLE is left out here and added by the two modeless templates, because a dialog opened
// with Create is not shown without it.
constexpr DWORD kPopup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

void Keep(WORD id, std::vector<uint8_t> bytes) {
  // Registered bytes live as long as the process.
  static std::deque<std::vector<uint8_t>> kept;
  // The bytes are stored first and registered from their final place, since the registration is
  // handed a pointer. Adding to the end of a deque leaves the earlier elements where they are.
  kept.push_back(std::move(bytes));
  platform::RegisterResource("", id, RT_DIALOG, kept.back().data(), kept.back().size());
}

// The kit's and the shell's resources as the program's own (German texts), and the demo's templates.
void RegisterResources() {
  // The contributors all write into one catalog, which is registered when it is complete.
  // InitInstance calls this before it creates the frame, whose panels need their templates.
  dr::ResourceCatalog catalog;
  for (const auto& [name, contribute] : dr::Contributors()) contribute(catalog);
  dr::RegisterAsProgramResources(catalog, dr::Language::kGerman);

  // A form view's template is a plain child without a caption, as the view sits inside a splitter
  // pane. Positions and sizes are dialog units, which scale with the font, not pixels.
  platform::DialogTemplateBuilder first(WS_CHILD | DS_CONTROL, 0, 0, 160, 120);
  first.Font(8, u"MS Sans Serif")
      .Item(kDialogClassStatic, u"Basiskarte", kIdcPanelText, kChild, 10, 10, 120, 10)
      .Item(kDialogClassEdit, u"", kIdcPanelEdit, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 24, 130, 13)
      .Item(kDialogClassListBox, u"", kIdcPanelList, kChild | WS_BORDER | WS_TABSTOP | LBS_NOTIFY, 10, 44, 130, 60);
  Keep(kIddFirstPanel, first.Bytes());

  platform::DialogTemplateBuilder second(WS_CHILD | DS_CONTROL, 0, 0, 160, 120);
  // The control ids are those of the first panel. That works because an id has to be unique only
  // within its own dialog.
  second.Font(8, u"MS Sans Serif")
      .Item(kDialogClassStatic, u"Handheld", kIdcPanelText, kChild, 10, 10, 120, 10)
      .Item(kDialogClassEdit, u"", kIdcPanelEdit, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 24, 130, 13);
  Keep(kIddSecondPanel, second.Bytes());

  // The two modeless dialogs lie over the screen's centre with an empty part of theirs: under a window system
  // without a window manager the pointer rests there, and the focus follows it to them as it does headless.
  platform::DialogTemplateBuilder buttons(kPopup | WS_VISIBLE, 177, 195, 330, 150, u"Buttons");
  buttons.Font(8, u"MS Sans Serif");
  // The index is the state's number throughout: 1 is hover, 2 pressed, 3 disabled, 4 checked.
  // ButtonsDialog::OnInitDialog uses the same indices, so a new order here has to be made there
  // too.
  const char16_t* const kStateNames[kStates] = {u"Normal", u"Hover", u"Pressed", u"Disabled", u"Checked"};
  for (int scheme = 0; scheme < kSchemes; ++scheme) {
    for (int state = 0; state < kStates; ++state) {
      // Disabled comes from the style alone. The check box style just makes the button checkable;
      // its mark, like the pressed and hover looks, is set in OnInitDialog. As an example of the
      // layout, scheme 1 with state 3 gets id 9208 at x = 10 + 3 * 62 = 196 and y = 10 + 28 = 38.
      const DWORD style = kChild | WS_TABSTOP | (state == 4 ? BS_AUTOCHECKBOX : BS_PUSHBUTTON) |
                          (state == 3 ? WS_DISABLED : 0);
      buttons.Item(kDialogClassButton, kStateNames[state], static_cast<WORD>(kIdcButtonFirst + scheme * kStates + state),
                   style, static_cast<short>(10 + state * 62), static_cast<short>(10 + scheme * 28), 56, 18);
    }
  }
  buttons.Item(kDialogClassButton, u"Bilder", kIdcImageButton, kChild | WS_TABSTOP | BS_PUSHBUTTON, 10, 100, 70, 18);
  buttons.Item(kDialogClassButton, u"Tipp", kIdcTipButton, kChild | WS_TABSTOP | BS_PUSHBUTTON, 90, 100, 70, 18);
  Keep(kIddButtons, buttons.Bytes());

  platform::DialogTemplateBuilder inputs(kPopup | WS_VISIBLE, 312, 208, 230, 140, u"Inputs");
  // The two step buttons are 7 units high and stacked at 10 and 17, which together matches the 14
  // units of the edit field beside them. The height of 120 given to the combo boxes includes their
  // dropped lists, so it may reach over the box below.
  inputs.Font(8, u"MS Sans Serif")
      .Item(kDialogClassEdit, u"", kIdcKilometres, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 60, 14)
      .Item(kDialogClassButton, u"+", kIdcUp, kChild | BS_PUSHBUTTON, 74, 10, 14, 7)
      .Item(kDialogClassButton, u"-", kIdcDown, kChild | BS_PUSHBUTTON, 74, 17, 14, 7)
      .Item(kDialogClassComboBox, u"", kIdcCountry, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 10, 34, 200,
            120)
      .Item(kDialogClassComboBox, u"", kIdcTown, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 10,
            58, 200, 120)
      .Item(kDialogClassComboBox, u"", kIdcStreet, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
            10, 82, 200, 120);
  Keep(kIddInputs, inputs.Bytes());
}

// What the program was started with.
struct DemoState {
  std::string map;
  std::string device;
  // Null when no map was given; the inputs dialog then leaves its boxes without a source.
  LevelEnginePtr engine;
  EngineAccess access;
};
DemoState g_state;

// ---- The panels --------------------------------------------------------------------------------------------

class FirstPanel : public CQuorvilFormView {
  DECLARE_DYNCREATE(FirstPanel)

 public:
  FirstPanel() : CQuorvilFormView(kIddFirstPanel) {}

  // Needs the panel's window, so the frame calls it once the splitter has created its views. The
  // list is not cleared first, and a second call would add its lines again.
  void Fill() {
    m_picture.Load(dr::kGifType, dr::kPanelPictureName);
    ::SetDlgItemTextA(m_hWnd, kIdcPanelEdit, g_state.map.empty() ? "(keine Karte)" : g_state.map.c_str());
    auto add = [this](const std::string& line) {
      ::SendDlgItemMessageA(m_hWnd, kIdcPanelList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    };
    for (const char* folder : {"db", "kwa", "maps"}) {
      const std::string path = g_state.map + "/" + folder;
      add(std::string(folder) + (std::filesystem::is_directory(path) ? "  ok" : "  fehlt"));
    }
    add(IsBaseMapFolder(g_state.map.c_str()) ? "Basiskarte" : "keine Basiskarte");
  }
};
IMPLEMENT_DYNCREATE(FirstPanel, CQuorvilFormView)

class SecondPanel : public CQuorvilFormView {
  DECLARE_DYNCREATE(SecondPanel)

 public:
  SecondPanel() : CQuorvilFormView(kIddSecondPanel) {}

  void Fill() {
    ::SetDlgItemTextA(m_hWnd, kIdcPanelEdit, g_state.device.empty() ? "(kein Handheld)" : g_state.device.c_str());
  }
};
IMPLEMENT_DYNCREATE(SecondPanel, CQuorvilFormView)

// ---- The owner-drawn buttons -------------------------------------------------------------------------------

class ButtonsDialog : public CDialog {
 public:
  ButtonsDialog() : CDialog(kIddButtons) {}
  BOOL Open(CWnd* parent) { return Create(kIddButtons, parent); }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    for (int scheme = 0; scheme < kSchemes; ++scheme) {
      for (int state = 0; state < kStates; ++state) {
        OwnerDrawButton& button = m_buttons[scheme][state];
        // The id is computed by the same formula as in the template. If the two drift apart, a
        // button object gets attached to the wrong control or to none.
        button.SubclassDlgItem(kIdcButtonFirst + scheme * kStates + state, this);
        PanelColors::ApplyToButton(button, scheme);
        // The page shows the five states; the keyboard focus is not one of them (and a real window system may
        // give the focus elsewhere than the headless host while the page is taken).
        button.SetFlatFocus(FALSE);
      }
      m_buttons[scheme][4].SetCheck(1);
      // Pressed as while the mouse button is held on it.
      m_buttons[scheme][2].SendMessage(BM_SETSTATE, TRUE, 0);
    }
    m_image.SubclassDlgItem(kIdcImageButton, this);
    PanelColors::ApplyToButton(m_image, 1);
    m_image.SetBitmaps(dr::kIdbArrowUp, RGB(255, 0, 255), dr::kIdbArrowDown, RGB(255, 0, 255));
    m_tip.SubclassDlgItem(kIdcTipButton, this);
    PanelColors::ApplyToButton(m_tip, 0);
    m_tip.SetBitmaps(dr::kIdbArrowDown, RGB(255, 0, 255));
    m_tip.SetTooltipText("Ein Tipp zum Knopf");
    // The pointer over the hover buttons and then over the tip button, through the loop as a user's moves come,
    // so the tool tip sees them too; the tip shows after its delay on the layer clock.
    for (int scheme = 0; scheme < kSchemes; ++scheme) PointAt(m_buttons[scheme][1]);
    PointAt(m_tip);
    return TRUE;
  }
  // The default handler calls EndDialog, which ends a modal loop but merely hides a modeless
  // dialog. Destroying the window leads on to PostNcDestroy and frees the object.
  void OnCancel() override { DestroyWindow(); }
  void PostNcDestroy() override { delete this; }
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type) {
    HBRUSH brush = PanelColors::OnCtlColor(dc, control, type);
    // A null brush means the panel colours have nothing for this control, and the default colours
    // apply.
    return brush != nullptr ? brush : CDialog::OnCtlColor(dc, control, type);
  }
  DECLARE_MESSAGE_MAP()

 private:
  // Posts a move to the middle of the button in its own client coordinates, as WM_MOUSEMOVE
  // expects them, x in the low word and y in the high word. The real pointer stays where it is.
  static void PointAt(OwnerDrawButton& button) {
    CRect rect;
    button.GetClientRect(&rect);
    const LPARAM point = MAKELPARAM(rect.Width() / 2, rect.Height() / 2);
    button.PostMessage(WM_MOUSEMOVE, 0, point);
  }

  OwnerDrawButton m_buttons[kSchemes][kStates];
  OwnerDrawButton m_image;
  OwnerDrawButton m_tip;
};

BEGIN_MESSAGE_MAP(ButtonsDialog, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

// ---- The inputs on the base map ------------------------------------------------------------------------------

class InputsDialog : public CDialog {
 public:
  InputsDialog() : CDialog(kIddInputs) {}
  BOOL Open(CWnd* parent) { return Create(kIddInputs, parent); }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_kilometres.SubclassDlgItem(kIdcKilometres, this);
    m_kilometres.SetLimits(2.0f, 99.0f);
    // Set after the limits, and within them: 10 lies between 2 and 99.
    m_kilometres.SetKilometres(10);
    m_up.SubclassDlgItem(kIdcUp, this);
    m_down.SubclassDlgItem(kIdcDown, this);
    m_country.SubclassDlgItem(kIdcCountry, this);
    m_town.SubclassDlgItem(kIdcTown, this);
    m_street.SubclassDlgItem(kIdcStreet, this);
    m_street.SetTownEntry(false);
    // Without a map the controls are still attached, but the boxes get nothing to search in.
    if (g_state.engine) {
      m_country.SetEngine(g_state.access);
      m_country.Init();
      m_town.SetSource(g_state.access);
      // Passes on the country the box holds after Init; later changes take the same way through
      // OnCommand. Init therefore has to come first.
      m_town.SetCountry(m_country.GetSelectedCode());
      m_street.SetSource(g_state.access);
    }
    return TRUE;
  }
  BOOL OnCommand(WPARAM w_param, LPARAM l_param) override {
    const HWND from = reinterpret_cast<HWND>(l_param);
    // Commands from a menu or an accelerator carry a null handle, which would equal the handle of
    // a control not yet attached; hence the null test. A high word of 0 is a button click.
    if (from != nullptr && from == m_up.m_hWnd && HIWORD(w_param) == 0) {
      m_kilometres.Increment();
      return TRUE;
    }
    if (from != nullptr && from == m_down.m_hWnd && HIWORD(w_param) == 0) {
      m_kilometres.Decrement();
      return TRUE;
    }
    // The boxes report with a code that fills the whole of w_param instead of a control id and a
    // notification. The sender is therefore told by its window handle.
    if (w_param == CountryComboBox::kSelectionChanged && from == m_country.m_hWnd) {
      m_town.SetCountry(m_country.GetSelectedCode());
      return TRUE;
    }
    if (w_param == AutoComboBox::kSelectionChanged && from == m_town.m_hWnd) {
      // With -1 no town is chosen, and the street box keeps the query it had.
      if (m_town.ChosenTown() != -1) m_street.SetQuery(m_town.ChosenTown(), m_town.TownName());
      return TRUE;
    }
    // These reports need no action here. They are swallowed so that the default handler does not
    // take their codes for a control id and a notification.
    if ((w_param == AutoComboBox::kSearched || w_param == AutoComboBox::kSelectionChanged) &&
        (from == m_town.m_hWnd || from == m_street.m_hWnd)) {
      return TRUE;
    }
    return CDialog::OnCommand(w_param, l_param);
  }
  // Enter in a dialog sends IDOK even where there is no such button, and the default handler would
  // hide this modeless dialog without destroying it.
  void OnOK() override {}
  void OnCancel() override { DestroyWindow(); }
  void PostNcDestroy() override { delete this; }
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type) {
    HBRUSH brush = PanelColors::OnCtlColor(dc, control, type);
    return brush != nullptr ? brush : CDialog::OnCtlColor(dc, control, type);
  }
  DECLARE_MESSAGE_MAP()

 private:
  NumericEdit m_kilometres;
  AutoRepeatButton m_up;
  AutoRepeatButton m_down;
  CountryComboBox m_country;
  AutoComboBox m_town;
  AutoComboBox m_street;
};

BEGIN_MESSAGE_MAP(InputsDialog, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

// ---- The demo job --------------------------------------------------------------------------------------------

// Reports steps and micro-steps from a worker thread, then holds (the window's picture is taken) until the frame
// releases it, and ends with the remaining steps unless the user cancelled.
class DemoJob {
 public:
  static constexpr int kSteps = 4;
  static constexpr int kMicroSteps = 200;
  // The second step stops at 120 of its 200 micro-steps, so the held window stands at 60 percent
  // of that step.
  static constexpr int kHeldAt = 120;

  // The event is created with manual reset and not set. Once set it stays set, so a Release that
  // comes before the worker reaches its wait is not lost, and a second one changes nothing.
  DemoJob(IExtendedProgressConsumer* progress, HWND notify)
      : m_progress(progress), m_notify(notify), m_release(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  // Sets the worker free and then blocks until it has ended, because it works on this object and
  // on the progress interface. Whatever owns that interface must still exist at this point.
  ~DemoJob() {
    Release();
    if (m_thread != nullptr) {
      ::WaitForSingleObject(m_thread->m_hThread, INFINITE);
      // The thread object is deleted here because Start switched off its own deletion. Without a
      // started thread the pointer is null and there is nothing to wait for.
      delete m_thread;
    }
    ::CloseHandle(m_release);
  }
  // The worker holds a pointer to this very object, and the event handle has one owner.
  DemoJob(const DemoJob&) = delete;
  DemoJob& operator=(const DemoJob&) = delete;

  bool Start() {
    // Created suspended so that m_bAutoDelete is cleared before the thread can run. Otherwise a
    // quick worker could end and delete its thread object while the destructor still needs the
    // handle.
    m_thread = AfxBeginThread(&DemoJob::Run, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (m_thread == nullptr) return false;
    m_thread->m_bAutoDelete = FALSE;
    m_thread->ResumeThread();
    return true;
  }
  void Release() { ::SetEvent(m_release); }

 private:
  static UINT Run(LPVOID self) {
    static_cast<DemoJob*>(self)->Work();
    return 0;
  }
  // Runs on the worker thread and touches no window directly: it reports through the progress
  // interface and posts messages to the frame.
  void Work() {
    IExtendedProgressConsumer* p = m_progress;
    p->SetInfo("Demo-Export");
    p->SetStepCount(kSteps);
    p->NextStep("Karte lesen");
    p->SetMicroStepCount(kMicroSteps);
    for (int i = 0; i < kMicroSteps && !p->ShouldCancel(); ++i) p->NextMicroStep("Objekte");
    p->NextStep("Objekte sortieren");
    p->SetMicroStepCount(kMicroSteps);
    // A cancel is noticed before the next micro-step and ends the loop, but not the wait that
    // follows. A cancelled job also reports that it holds and stays there until it is released.
    for (int i = 0; i < kHeldAt && !p->ShouldCancel(); ++i) p->NextMicroStep("Objekte");
    ::OutputDebugStringA("kitdemo: demo job holds\n");
    ::PostMessageA(m_notify, kJobHolding, 0, 0);
    ::WaitForSingleObject(m_release, INFINITE);
    // Goes on from the position the progress interface reports: from 2 of 4 it makes two more
    // steps. After a cancel it makes none, and the job still reports its end.
    for (int step = p->GetStepPosition(); step < kSteps && !p->ShouldCancel(); ++step) p->NextStep("Schreiben");
    ::OutputDebugStringA(p->ShouldCancel() ? "kitdemo: demo job cancelled\n" : "kitdemo: demo job done\n");
    ::PostMessageA(m_notify, kJobDone, 0, 0);
  }

  IExtendedProgressConsumer* m_progress;
  HWND m_notify;
  HANDLE m_release;
  CWinThread* m_thread = nullptr;
};

// ---- The frame ---------------------------------------------------------------------------------------------

class KitFrame : public CFrameWnd {
 public:
  KitFrame() = default;
  ~KitFrame() override = default;

  // Runs inside the frame's Create, and FALSE makes that creation fail.
  BOOL OnCreateClient(LPCREATESTRUCTA, CCreateContext* context) override {
    if (!m_splitter.Create(this, RUNTIME_CLASS(FirstPanel), RUNTIME_CLASS(SecondPanel), context, true)) return FALSE;
    int index = -1;
    m_splitter.AddView(0, RUNTIME_CLASS(SecondPanel), 100, 100, context, index);
    // The first pane now holds two views, the first panel and the second panel just added. Index 0
    // puts the first panel in front at the start.
    m_splitter.ShowView(0, 0);
    m_splitter.SetFirstColumnWidth(400);
    // Goes through hidden views as well, so that a view is already filled when it is switched to.
    // The casts select the Fill that belongs to the panel's class.
    for (int pane = 0; pane < 2; ++pane) {
      for (int i = 0; i < m_splitter.ViewCount(pane); ++i) {
        CWnd* view = m_splitter.View(pane, i);
        if (auto* first = dynamic_cast<FirstPanel*>(view)) first->Fill();
        if (auto* second = dynamic_cast<SecondPanel*>(view)) second->Fill();
      }
    }
    return TRUE;
  }

  // Needs the frame's window, so it is called after Create. The popup belongs to the bar and the
  // bar to the window, which destroys them with itself; nothing is freed here.
  void BuildMenu() {
    HMENU kit = ::CreatePopupMenu();
    const std::pair<UINT, const char*> kItems[] = {
        {kCmdQuestion, "Question"},     {kCmdNotice, "Notice"},
        {kCmdProgress, "Progress"},     {kCmdProgressTime, "Progress with time"},
        {kCmdFinishJob, "Finish job"},  {kCmdButtons, "Buttons"},
        {kCmdInputs, "Inputs"},         {kCmdFolderBrowser, "Folder browser"},
        {kCmdEstimate, "Estimate"},     {kCmdEndEstimate, "End estimate"},
        {kCmdDeviceFolder, "Device folder"}, {kCmdToggleColumn, "Toggle column"},
        {kCmdNextView, "Next view"}};
    for (const auto& [id, text] : kItems) ::AppendMenuA(kit, MF_STRING, id, text);
    HMENU bar = ::CreateMenu();
    ::AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(kit), "Kit");
    ::SetMenu(m_hWnd, bar);
  }

 protected:
  afx_msg void OnQuestion() { AskMessage(MessageDialog::kTwoButtons); }
  afx_msg void OnNotice() { AskMessage(MessageDialog::kOkOnly); }
  afx_msg void OnProgress() { StartJob(false); }
  afx_msg void OnProgressTime() { StartJob(true); }
  afx_msg void OnFinishJob() {
    // Just lets the worker go on. The window is closed later, when the worker's last message
    // arrives in OnJobDone.
    if (m_job) m_job->Release();
  }
  // The job's reports before its hold were posted to this thread before this message, so the window shows them
  // now: it gets its final title, which a script waits for.
  afx_msg LRESULT OnJobHolding(WPARAM, LPARAM) {
    // Calls the proxy's own arrow operator by name to get the plain window pointer, which can be
    // null and is tested. The proxy itself may be gone too, if this message was still queued when
    // the job was dropped.
    ExtProgressDialog* window = m_proxy ? m_proxy->operator->() : nullptr;
    if (window != nullptr) window->SetstrTitle(m_title);
    return 0;
  }
  afx_msg LRESULT OnJobDone(WPARAM, LPARAM) {
    // The worker has ended its reports; the window goes with the last proxy, on this thread.
    m_job.reset();
    // The proxy goes after the job, because the job keeps the interface pointer it got from this
    // proxy.
    m_proxy.reset();
    return 0;
  }
  afx_msg void OnButtons() {
    auto* dialog = new ButtonsDialog;
    // Once opened, the dialog deletes itself. Only if the creation fails does it still belong to
    // this method.
    if (!dialog->Open(this)) delete dialog;
  }
  afx_msg void OnInputs() {
    auto* dialog = new InputsDialog;
    if (!dialog->Open(this)) delete dialog;
  }
  afx_msg void OnFolderBrowser() {
    // The byte 0xE4 is the a with two dots in the Western European Windows code page. A hex escape
    // takes in all hex digits that follow it, so a text with a letter from a to f right behind it
    // would have to be split into two literals.
    FolderBrowser browser(m_hWnd, "Basiskarte w\xe4hlen", true, &IsBaseMapFolder);
    if (!g_state.map.empty()) FolderBrowser::SetStartFolder(g_state.map.c_str());
    if (browser.DoModal()) {
      std::string line = std::string("kitdemo: folder ") + browser.GetPath() + "\n";
      ::OutputDebugStringA(line.c_str());
    }
  }
  afx_msg void OnEstimate() {
    // One estimate dialog at a time: it stays open after this method returns, until OnEndEstimate
    // or OnClose drops it.
    if (m_estimate) return;
    m_estimate = std::make_unique<EstimateWaitDialog>(nullptr, this);
    m_estimate->SetCount(4711);
  }
  afx_msg void OnEndEstimate() {
    if (!m_estimate) return;
    m_estimate->EndDialog(0);
    m_estimate.reset();
  }
  afx_msg void OnDeviceFolder() {
    RapiSession session;
    if (session.Connect()) {
      DeviceFolderDialog dialog(this);
      // The dialog is given a pointer to the session. Its scope ends inside this branch, so it is
      // gone before the session disconnects below.
      dialog.SetSession(&session);
      dialog.SetRequiredSize("12 MB");
      if (dialog.DoModal() == IDOK) {
        std::string line = std::string("kitdemo: device folder \"") + static_cast<const char*>(dialog.GetPath()) +
                           "\"\n";
        ::OutputDebugStringA(line.c_str());
      }
    } else {
      ::OutputDebugStringA("kitdemo: no handheld answers\n");
    }
    session.Disconnect();
  }
  afx_msg void OnToggleColumn() { m_splitter.ToggleColumn(1); }
  // The index -1 asks for the next view rather than a certain one; with two views in the first
  // pane the command switches between them.
  afx_msg void OnNextView() { m_splitter.ShowView(0, -1); }
  afx_msg void OnClose() {
    // A job still running is released and finished before the window goes.
    if (m_job) {
      // The job's destructor releases the worker and waits for it, so the proxy behind its
      // interface is dropped afterwards. Messages the worker has already posted may still arrive;
      // OnJobHolding tests for the proxy, and OnJobDone only resets pointers that are already
      // null.
      m_job.reset();
      m_proxy.reset();
    }
    m_estimate.reset();
    CFrameWnd::OnClose();
  }
  DECLARE_MESSAGE_MAP()

 private:
  void AskMessage(int mode) {
    // Room for two lines, numbered 0 and 1 below.
    MessageText text(2);
    text.SetCaption(mode == MessageDialog::kTwoButtons ? "Karte exportieren" : "Export beendet");
    text.SetLine(mode == MessageDialog::kTwoButtons ? "Der Zielordner enth\xe4lt schon eine Karte."
                                                    : "Die Karte wurde erstellt.",
                 0);
    text.SetLine(mode == MessageDialog::kTwoButtons ? "Soll sie ersetzt werden?" : "Sie liegt im Zielordner.", 1);
    text.SetOrigin(10, 10);
    text.SetSize(400, 58);
    MessageDialog dialog(this, dr::kIddMessage);
    dialog.SetMode(mode);
    dialog.SetTitle(mode == MessageDialog::kTwoButtons ? "Question" : "Notice");
    dialog.SetOkText(mode == MessageDialog::kTwoButtons ? "Ja" : "Ok");
    dialog.SetCancelText("Nein");
    // The dialog gets a pointer to the local text, which therefore has to last until DoModal
    // returns. The answer is not used.
    dialog.SetText(&text);
    dialog.DoModal();
  }
  void StartJob(bool show_time) {
    // The proxy marks a running job, so a second choice of either progress command does nothing
    // until OnJobDone has cleared it.
    if (m_proxy) return;
    m_proxy = std::make_unique<ExtProgressDialogProxy>(show_time);
    ExtProgressDialog* window = m_proxy->operator->();
    if (window == nullptr) {
      m_proxy.reset();
      return;
    }
    // Named by its final title once the job holds (OnJobHolding).
    m_title = show_time ? "Progress with time" : "Progress";
    CString running = m_title + " (running)";
    window->SetstrTitle(running);
    // The program's own unit texts, as every program sets them from its string table.
    CString hour = "hour", minutes = "minutes", seconds = "seconds", very_long = "Very long: more than ";
    window->SetstrHour(hour);
    window->SetstrMinutes(minutes);
    window->SetstrSeconds(seconds);
    window->SetstrVeryLong(very_long);
    if (show_time) {
      // CTimeSpan counts in seconds, so this is an estimate of ten minutes.
      CTimeSpan estimate(600);
      window->SetEstimatedTime(estimate);
    }
    // The window has its titles, unit texts and estimate before the worker starts, so the first
    // report meets a finished window.
    m_job = std::make_unique<DemoJob>(m_proxy->getExtConsumerInterface(), m_hWnd);
    if (!m_job->Start()) {
      // The job has no thread here, so its destructor does not wait.
      m_job.reset();
      m_proxy.reset();
    }
  }

  SwitchSplitterWnd m_splitter;
  CString m_title;
  // Declared before m_job and so destroyed after it: the job's destructor joins the worker while
  // the proxy still exists.
  std::unique_ptr<ExtProgressDialogProxy> m_proxy;
  std::unique_ptr<DemoJob> m_job;
  std::unique_ptr<EstimateWaitDialog> m_estimate;
};

BEGIN_MESSAGE_MAP(KitFrame, CFrameWnd)
  ON_COMMAND(kCmdQuestion, OnQuestion)
  ON_COMMAND(kCmdNotice, OnNotice)
  ON_COMMAND(kCmdProgress, OnProgress)
  ON_COMMAND(kCmdProgressTime, OnProgressTime)
  ON_COMMAND(kCmdFinishJob, OnFinishJob)
  ON_COMMAND(kCmdButtons, OnButtons)
  ON_COMMAND(kCmdInputs, OnInputs)
  ON_COMMAND(kCmdFolderBrowser, OnFolderBrowser)
  ON_COMMAND(kCmdEstimate, OnEstimate)
  ON_COMMAND(kCmdEndEstimate, OnEndEstimate)
  ON_COMMAND(kCmdDeviceFolder, OnDeviceFolder)
  ON_COMMAND(kCmdToggleColumn, OnToggleColumn)
  ON_COMMAND(kCmdNextView, OnNextView)
  ON_MESSAGE(kJobHolding, OnJobHolding)
  ON_MESSAGE(kJobDone, OnJobDone)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

// ---- The application ---------------------------------------------------------------------------------------

class KitDemoApp : public CWinApp {
 public:
  KitDemoApp() : CWinApp("kitdemo") {}

  std::string ProgramUsage() const override { return "[--map BASE] [--device ROOT]"; }

  // Returns the text of the first error, or an empty string if all is well. "--map" alone gives
  // "missing value after --map", and the same option twice gives "repeated option --map". Values
  // read before an error stay in g_state.
  std::string ParseProgramArguments(const std::vector<std::string>& args) override {
    bool map_seen = false;
    bool device_seen = false;
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& arg = args[i];
      if (arg != "--map" && arg != "--device") return "unknown option " + arg;
      bool& seen = arg == "--map" ? map_seen : device_seen;
      if (seen) return "repeated option " + arg;
      seen = true;
      if (i + 1 >= args.size()) return "missing value after " + arg;
      // Steps over the value, so the loop goes on with the next option: in "--map A --device B" it
      // reads options at 0 and 2 and values at 1 and 3.
      const std::string& value = args[++i];
      std::error_code error;
      // The overload with an error code returns false for a path that cannot be examined, where
      // the other one would throw.
      if (!std::filesystem::is_directory(value, error)) return "no folder " + value;
      (arg == "--map" ? g_state.map : g_state.device) = value;
    }
    return {};
  }

  // The order matters: resources before the first window, the device setting before a session
  // connects, the map before the frame, whose panels and dialogs read g_state. FALSE ends the
  // program, also when a map was named but cannot be opened.
  BOOL InitInstance() override {
    RegisterResources();
    if (!g_state.device.empty()) platform::SetSetting("rapi.device", g_state.device);
    if (!g_state.map.empty()) {
      g_state.engine = CreateLevelEngine(4096);
      if (g_state.engine && g_state.engine->Open(g_state.map + "/maps/basemap.lvl")) {
        g_state.access = EngineAccess(EngineInterfacePtr(g_state.engine));
      } else {
        std::fprintf(stderr, "kitdemo: cannot open the base map in %s\n", g_state.map.c_str());
        g_state.engine = nullptr;
        return FALSE;
      }
    }
    // Made with new and not kept in a smart pointer, because CFrameWnd deletes itself after its
    // window has been destroyed.
    auto* frame = new KitFrame;
    CCreateContext context;
    // The context travels through Create to OnCreateClient, which passes it on to the splitter for
    // creating the views.
    context.m_pCurrentFrame = frame;
    if (!frame->Create(nullptr, "Kitdemo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 560), nullptr,
                       nullptr, 0, &context)) {
      return FALSE;
    }
    frame->BuildMenu();
    // The framework ends the message loop when this window is destroyed.
    m_pMainWnd = frame;
    return TRUE;
  }

  int ExitInstance() override {
    // The access was built on the engine and is let go first. Both are cleared here so that they
    // do not last until the globals are destroyed after main.
    g_state.access = EngineAccess();
    g_state.engine = nullptr;
    return CWinApp::ExitInstance();
  }
};

// The framework expects one global application object that already exists when main calls
// AfxWinMain, which then runs it.
KitDemoApp theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
