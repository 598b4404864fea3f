// Windows of the MFC subset on the headless host: message maps along the base classes with reflection, dialogs
// with data exchange (modeless with keyboard navigation through PreTranslateMessage, modal answered through the
// modal-loop hook), the frame's resources and commands, and the application's registry profile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/controls/dialog_template.h"
#include "platform/host/headless_host.h"
#include "platform/kernel/resource_bundle.h"
#include "platform/mfc/afx.h"
#include "platform/testing/temp_folder.h"
#include "platform/user/window_host.h"

namespace {

// The handlers append here and the tests compare the whole list, so order and duplicates count
// too. The list is shared by the tests, which is why SetUp and the single steps clear it.
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

class WindowTest : public ::testing::Test {
 protected:
  // The events, message boxes and debug log live outside the fixture and would carry over from the
  // previous test. Tests that expect exactly one box depend on the clearing.
  void SetUp() override {
    platform::SetWindowHost(&m_host);
    platform::RegisterSystemControls();
    Events().clear();
    platform::ClearRecordedMessageBoxes();
    platform::ClearDebugLog();
  }
  // The host is a member of the fixture, so it is detached before the fixture is destroyed and the
  // pointer goes stale.
  void TearDown() override { platform::SetWindowHost(nullptr); }

  // Everything pending, through the application's loop step (PreTranslateMessage first).
  void Pump() {
    MSG msg;
    // The peek leaves the message in the queue for PumpMessage, which would block on an empty one.
    // The limit of 1000 ends the loop if handling messages keeps producing new ones.
    for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); ++i) m_app.PumpMessage();
  }

  platform::HeadlessHost m_host;
  // The name becomes part of the registry path that the profile test looks for.
  CWinApp m_app{"Dorvane"};
};

// ---- message maps ----

class CBasePanel : public CWnd {
 public:
  // CPanel has no entry for WM_SIZE, so a size event in the list proves that the lookup went on to
  // the base class's map.
  afx_msg void OnSize(UINT, int cx, int cy) { Events().push_back("base size " + std::to_string(cx) + "x" + std::to_string(cy)); }
  afx_msg void OnTimer(UINT_PTR id) { Events().push_back("base timer " + std::to_string(id)); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBasePanel, CWnd)
  ON_WM_SIZE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

class CPanel : public CBasePanel {
 public:
  // Not an override: the function is not virtual. It wins because CPanel's map is searched before
  // the map of its base.
  afx_msg void OnTimer(UINT_PTR id) { Events().push_back("panel timer " + std::to_string(id)); }
  afx_msg void OnFirstClicked() { Events().push_back("parent click 101"); }
  afx_msg void OnSecondClicked() { Events().push_back("parent click 102"); }
  // The answer depends on wParam, so a correct one proves that the parameter arrived and the
  // result travelled back: 41 gives 42.
  afx_msg LRESULT OnPing(WPARAM w, LPARAM) { return static_cast<LRESULT>(w + 1); }
  afx_msg void OnNotifyFirst(NMHDR* header, LRESULT* result) {
    Events().push_back("parent notify " + std::to_string(header->idFrom));
    *result = 5;
  }
  bool m_log_colours = false;  // the buttons ask for colours whenever they paint
  // The grey stock brush differs from the white one the button uses, so the answer tells who
  // handled the message. Stock brushes need no deleting.
  afx_msg HBRUSH OnCtlColor(CDC*, CWnd*, UINT type) {
    if (m_log_colours) Events().push_back("parent colour " + std::to_string(type));
    return static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  }
  DECLARE_MESSAGE_MAP()
};
// The entries for 102 exist to stay unused: were the second button's reflection to let a message
// through, a parent event would show up in the list.
BEGIN_MESSAGE_MAP(CPanel, CBasePanel)
  ON_WM_TIMER()
  ON_BN_CLICKED(101, OnFirstClicked)
  ON_BN_CLICKED(102, OnSecondClicked)
  ON_MESSAGE(WM_APP + 1, OnPing)
  ON_WM_CTLCOLOR()
  ON_NOTIFY(NM_CLICK, 101, OnNotifyFirst)
  ON_NOTIFY(NM_CLICK, 102, OnNotifyFirst)
END_MESSAGE_MAP()

// Handles its own click and lets the parent see it too when `m_pass` says so.
class CPassingButton : public CButton {
 public:
  bool m_pass = true;
  int m_draws = 0;
  afx_msg BOOL OnClicked() {
    Events().push_back("button click");
    // TRUE means handled and ends the routing, FALSE sends the click on to the parent's map.
    return m_pass ? FALSE : TRUE;
  }
  void DrawItem(LPDRAWITEMSTRUCT) override { ++m_draws; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPassingButton, CButton)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

class CKeepingButton : public CButton {
 public:
  afx_msg void OnClicked() { Events().push_back("kept click"); }
  // Returning null counts as not handled, so one handler serves both colour cases through m_brush.
  afx_msg HBRUSH CtlColor(CDC*, UINT) { return m_brush; }
  afx_msg void OnNotifyClick(NMHDR*, LRESULT* result) {
    Events().push_back("kept notify");
    *result = 7;
  }
  HBRUSH m_brush = nullptr;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CKeepingButton, CButton)
  ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
  ON_WM_CTLCOLOR_REFLECT()
  ON_NOTIFY_REFLECT(NM_CLICK, OnNotifyClick)
END_MESSAGE_MAP()

TEST_F(WindowTest, MessageMapsFollowTheBaseChainAndReflectToControls) {
  CPanel panel;
  // WM_SIZE is sent during the creation, so it is recorded without pumping. A plain popup has no
  // border, which makes the client size the full 200x100.
  ASSERT_TRUE(panel.CreateEx(0, nullptr, "panel", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
  EXPECT_EQ(CWnd::FromHandlePermanent(panel.m_hWnd), &panel);
  // WM_SIZE of the creation reached the base class's handler; the derived timer handler hides the base's.
  EXPECT_EQ(Events(), std::vector<std::string>{"base size 200x100"});
  Events().clear();
  panel.SendMessage(WM_TIMER, 5);
  EXPECT_EQ(Events(), std::vector<std::string>{"panel timer 5"});
  EXPECT_EQ(panel.SendMessage(WM_APP + 1, 41), 42);

  CPassingButton passing;
  // The ids 101 and 102 must match the entries in CPanel's map, since the parent's handlers are
  // found by the control's id.
  ASSERT_TRUE(passing.Create("Pass", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 50, 20), &panel, 101));
  CKeepingButton keeping;
  ASSERT_TRUE(keeping.Create("Keep", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(60, 0, 110, 20), &panel, 102));
  EXPECT_EQ(panel.GetDlgItem(101), &passing);

  // The _EX reflection returning FALSE: the button handles the click and the parent gets it once.
  Events().clear();
  passing.SendMessage(BM_CLICK);
  Pump();
  EXPECT_EQ(Events(), (std::vector<std::string>{"button click", "parent click 101"}));
  // Returning TRUE keeps it from the parent.
  Events().clear();
  passing.m_pass = false;
  passing.SendMessage(BM_CLICK);
  Pump();
  EXPECT_EQ(Events(), std::vector<std::string>{"button click"});
  // The plain reflection always keeps it.
  Events().clear();
  keeping.SendMessage(BM_CLICK);
  Pump();
  EXPECT_EQ(Events(), std::vector<std::string>{"kept click"});

  // Colours: a control's reflected brush wins; a null one passes the message to the parent's handler.
  Events().clear();
  // Switched on only after the last Pump, so that painting buttons cannot add colour events to the
  // list compared below.
  panel.m_log_colours = true;
  HDC dc = ::GetDC(keeping.m_hWnd);
  keeping.m_brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  // The message is sent to the parent, as a painting control would do, with the DC in wParam and
  // the control in lParam. The reflection finds the button through that handle.
  EXPECT_EQ(panel.SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(keeping.m_hWnd)),
            reinterpret_cast<LRESULT>(keeping.m_brush));
  EXPECT_TRUE(Events().empty());
  keeping.m_brush = nullptr;
  EXPECT_EQ(panel.SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(keeping.m_hWnd)),
            reinterpret_cast<LRESULT>(GetStockObject(GRAY_BRUSH)));
  // 3 is CTLCOLOR_BTN, the type belonging to WM_CTLCOLORBTN.
  EXPECT_EQ(Events(), std::vector<std::string>{"parent colour 3"});
  ::ReleaseDC(keeping.m_hWnd, dc);

  // WM_NOTIFY: reflected to the control that has an entry for it, else the parent's entry for the sender's id.
  Events().clear();
  NMHDR header{passing.m_hWnd, 101, static_cast<UINT>(NM_CLICK)};
  // The parent's handler sets 5 and the button's sets 7, so the returned value alone shows which
  // of them ran.
  EXPECT_EQ(panel.SendMessage(WM_NOTIFY, 101, reinterpret_cast<LPARAM>(&header)), 5);
  header = NMHDR{keeping.m_hWnd, 102, static_cast<UINT>(NM_CLICK)};
  EXPECT_EQ(panel.SendMessage(WM_NOTIFY, 102, reinterpret_cast<LPARAM>(&header)), 7);
  EXPECT_EQ(Events(), (std::vector<std::string>{"parent notify 101", "kept notify"}));

  // Owner drawing goes to the control's DrawItem.
  DRAWITEMSTRUCT item{};
  // The message is built by hand because the button is a plain push button and does not ask for
  // owner drawing itself. That also keeps the count at exactly one.
  item.CtlType = ODT_BUTTON;
  item.CtlID = 101;
  item.hwndItem = passing.m_hWnd;
  EXPECT_EQ(panel.SendMessage(WM_DRAWITEM, 101, reinterpret_cast<LPARAM>(&item)), TRUE);
  EXPECT_EQ(passing.m_draws, 1);

  // Destroying the parent unbinds every object; a later FromHandle of the dead handle finds none.
  HWND button = passing.m_hWnd;
  // The button's handle was copied beforehand because destruction clears m_hWnd. The button
  // objects are locals and outlive their windows.
  panel.DestroyWindow();
  EXPECT_EQ(passing.m_hWnd, nullptr);
  EXPECT_EQ(panel.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(button), nullptr);
}

// ---- dialogs ----

constexpr WORD kEntryDialog = 200;
constexpr int kNameEdit = 101;
constexpr int kCountEdit = 102;
constexpr int kCheck = 103;

void RegisterEntryDialog() {
  // Built once and kept static, so the pointer handed to the registration stays valid after the
  // return, also when several tests register the dialog.
  static const std::vector<BYTE> bytes = [] {
    // The style has no WS_VISIBLE: a test that needs the dialog on screen has to show it.
    platform::DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 180, 90, u"Entry");
    b.Font(8, u"MS Sans Serif")
        .Item(kDialogClassEdit, u"", kNameEdit, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 10, 10, 100, 12)
        .Item(kDialogClassEdit, u"", kCountEdit, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 10, 30, 100, 12)
        .Item(kDialogClassButton, u"Check", kCheck, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 50, 100, 12)
        .Item(kDialogClassButton, u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 120, 70, 50, 14);
    return b.Bytes();
  }();
  platform::RegisterResource("", kEntryDialog, RT_DIALOG, bytes.data(), bytes.size());
}

class CEntryDialog : public CDialog {
 public:
  CEntryDialog() : CDialog(kEntryDialog) {}
  // The initial values differ from empty, zero and unchecked, so finding them in the controls
  // proves that the first exchange ran.
  CString m_name = "Bindlach";
  int m_count = 5;
  int m_check = 1;
  int m_inits = 0;
  BOOL OnInitDialog() override {
    ++m_inits;
    // The base class does the first exchange from members to controls. Without this call the edits
    // would stay empty.
    return CDialog::OnInitDialog();
  }
  // Serves both directions, as `dx` decides. The order matters: when the count fails, the name
  // before it has been stored already.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kNameEdit, m_name);
    DDX_Text(dx, kCountEdit, m_count);
    DDX_Check(dx, kCheck, m_check);
  }
};

// The control must exist, as the result of GetDlgItem is used without a check.
CString ItemText(const CWnd& dialog, int id) {
  CString text;
  dialog.GetDlgItem(id)->GetWindowText(text);
  return text;
}

TEST_F(WindowTest, DataExchangeFailureKeepsTheFocusInTheEdit) {
  RegisterEntryDialog();
  CEntryDialog dialog;
  // OnInitDialog runs inside Create, so the counter and the filled controls can be checked without
  // pumping.
  ASSERT_TRUE(dialog.Create(kEntryDialog));
  EXPECT_EQ(dialog.m_inits, 1);
  EXPECT_EQ(ItemText(dialog, kNameEdit), "Bindlach");
  EXPECT_EQ(ItemText(dialog, kCountEdit), "5");
  EXPECT_EQ(IsDlgButtonChecked(dialog.m_hWnd, kCheck), BST_CHECKED);

  struct Case {
    const char* typed;
    bool passes;
    int count;
  };
  // 2147483648 is one more than an int holds, while -2147483648 just fits. The latter is written
  // as -2147483647 - 1 because the minus is an operator applied to a literal that would be too
  // large for an int. Blanks around the number are accepted, an empty field is not.
  const Case cases[] = {
      {"12a", false, 5}, {"", false, 5}, {"99999999999", false, 5}, {"2147483648", false, 5},
      {" 42 ", true, 42}, {"-2147483648", true, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Reset for each case, so that a failing case shows the member untouched and not the result of
    // the case before.
    dialog.m_count = 5;
    dialog.GetDlgItem(kNameEdit)->SetWindowText("Bayreuth");
    dialog.GetDlgItem(kCountEdit)->SetWindowText(c.typed);
    // The focus starts in the other edit, so finding it in the count edit afterwards is the work
    // of the failed exchange.
    dialog.GetDlgItem(kNameEdit)->SetFocus();
    platform::ClearRecordedMessageBoxes();
    EXPECT_EQ(dialog.UpdateData(TRUE), c.passes ? TRUE : FALSE);
    EXPECT_EQ(dialog.m_count, c.count);
    EXPECT_EQ(dialog.m_name, "Bayreuth");  // exchanged before the failing field
    const auto boxes = platform::RecordedMessageBoxes();
    if (c.passes) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Please enter an integer.");
      EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog.m_hWnd, kCountEdit));
    }
  }
  dialog.DestroyWindow();
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(WindowTest, RadioGroupExchangesTheCheckedIndex) {
  static const std::vector<BYTE> bytes = [] {
    platform::DialogTemplateBuilder b(WS_POPUP, 0, 0, 100, 80);
    // WS_GROUP is left out here and added to A and Other only. A group runs from one such button
    // up to the next, so A, B and C form the first with the indexes 0 to 2.
    const DWORD radio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
    b.Font(8, u"MS Sans Serif")
        .Item(kDialogClassButton, u"A", 301, radio | WS_GROUP, 5, 5, 60, 10)
        .Item(kDialogClassButton, u"B", 302, radio, 5, 20, 60, 10)
        .Item(kDialogClassButton, u"C", 303, radio, 5, 35, 60, 10)
        .Item(kDialogClassButton, u"Other", 304, radio | WS_GROUP, 5, 50, 60, 10);
    return b.Bytes();
  }();
  platform::RegisterResource("", 205, RT_DIALOG, bytes.data(), bytes.size());
  class CRadioDialog : public CDialog {
   public:
    CRadioDialog() : CDialog(205) {}
    int m_choice = 2;
    // The exchange is given the first button of the group and finds the others from there.
    void DoDataExchange(CDataExchange* dx) override { DDX_Radio(dx, 301, m_choice); }
  } dialog;
  ASSERT_TRUE(dialog.Create(205));
  // Index 2 counted from 301 is button 303.
  EXPECT_EQ(IsDlgButtonChecked(dialog.m_hWnd, 303), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog.m_hWnd, 301), BST_UNCHECKED);
  // CheckDlgButton changes only the button it names, so C has to be cleared by hand. The group is
  // then empty and yields -1, although 304 behind it is checked.
  CheckDlgButton(dialog.m_hWnd, 303, BST_UNCHECKED);
  CheckDlgButton(dialog.m_hWnd, 304, BST_CHECKED);  // another group
  ASSERT_TRUE(dialog.UpdateData(TRUE));
  EXPECT_EQ(dialog.m_choice, -1);
  CheckDlgButton(dialog.m_hWnd, 302, BST_CHECKED);
  ASSERT_TRUE(dialog.UpdateData(TRUE));
  EXPECT_EQ(dialog.m_choice, 1);
  dialog.DestroyWindow();
}

TEST_F(WindowTest, ModelessDialogTakesTabThroughPreTranslateMessage) {
  RegisterEntryDialog();
  CEntryDialog dialog;
  ASSERT_TRUE(dialog.Create(kEntryDialog));
  dialog.ShowWindow(SW_SHOW);
  // Messages pass through PreTranslateMessage from their target window up to the main window.
  // Making the dialog the main window puts it on that path.
  m_app.m_pMainWnd = &dialog;
  ::SetActiveWindow(dialog.m_hWnd);
  dialog.GetDlgItem(kNameEdit)->SetFocus();
  Pump();
  // Tab follows the order of the items in the template: name, count, check box.
  platform::InjectKey(VK_TAB, true);
  platform::InjectKey(VK_TAB, false);
  Pump();
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog.m_hWnd, kCountEdit));
  platform::InjectKey(VK_TAB, true);
  platform::InjectKey(VK_TAB, false);
  Pump();
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog.m_hWnd, kCheck));
  // The application object outlives this local dialog and must not keep a pointer to it.
  m_app.m_pMainWnd = nullptr;
  dialog.DestroyWindow();
}

TEST_F(WindowTest, ModalDialogStaysOpenUntilItsDataPasses) {
  RegisterEntryDialog();
  CEntryDialog dialog;
  int step = 0;
  // The hook plays the user. In the first round it types "zwei" and presses OK, which fails the
  // exchange and leaves the dialog open; in the second it types "17" and the dialog closes. OK is
  // posted, not sent, so the modal loop itself handles it.
  const auto previous = platform::OnModalLoop([&](HWND modal) {
    if (step >= 2) return false;
    ::SetDlgItemTextA(modal, kCountEdit, step == 0 ? "zwei" : "17");
    ::PostMessageA(modal, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(modal, IDOK)));
    ++step;
    return true;
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // The lambda captures locals by reference, so the earlier hook is put back before they go out of
  // scope.
  platform::OnModalLoop(previous);
  EXPECT_EQ(step, 2);
  EXPECT_EQ(dialog.m_count, 17);
  // Exactly one box, from the round with "zwei".
  EXPECT_EQ(platform::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(dialog.m_hWnd, nullptr);

  // No template is registered under this id. DoModal reports that with -1, which cannot be
  // mistaken for IDOK.
  CDialog missing(4711);
  EXPECT_EQ(missing.DoModal(), -1);
}

// ---- frame and application ----

constexpr WORD kFrame = 300;

TEST_F(WindowTest, FrameTakesTitleAndAcceleratorsFromItsResourceAndRoutesExitToTheApplication) {
  // The frame's title is the part before the line break. String and accelerators share the id
  // kFrame, because LoadFrame looks up both by the one number.
  static const auto strings = platform::StringTableResources({{kFrame, u"Kit tour\nTour"}});
  // String resources are stored in blocks of sixteen, each under a name of its own, so the block's
  // name is registered and not kFrame.
  for (const auto& block : strings) {
    platform::RegisterResource("", block.name, block.type, block.bytes.data(), block.bytes.size());
  }
  static const auto accelerators = platform::EncodeAcceleratorResource({{FVIRTKEY, VK_F1, ID_HELP}});
  platform::RegisterResource("", kFrame, RT_ACCELERATOR, accelerators.data(), accelerators.size());

  // On the heap and without a delete in this test: the frame deletes itself once its window is
  // destroyed.
  auto* frame = new CFrameWnd;
  ASSERT_TRUE(frame->LoadFrame(kFrame, WS_OVERLAPPEDWINDOW | WS_VISIBLE));
  m_app.m_pMainWnd = frame;
  CString title;
  frame->GetWindowText(title);
  EXPECT_EQ(title, "Kit tour");
  EXPECT_TRUE(frame->IsKindOf(RUNTIME_CLASS(CFrameWnd)));

  CStatic child;
  // The child lies directly in the frame, so the climb through its parents ends after one step.
  ASSERT_TRUE(child.Create("x", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), frame, 7));
  EXPECT_EQ(child.GetParentFrame(), frame);

  // F1 becomes ID_HELP through the frame's accelerators, and help ends in WinHelp.
  ::SetActiveWindow(frame->m_hWnd);
  ::SetFocus(frame->m_hWnd);
  // The messages from activation and focus are dealt with first, so the key meets a settled frame.
  Pump();
  platform::InjectKey(VK_F1, true);
  platform::InjectKey(VK_F1, false);
  Pump();
  const auto log = platform::DebugLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "WinHelp 300 1"), log.end());

  // The frame's menu is the program's to replace or destroy.
  CMenu menu(::CreateMenu());
  frame->SetMenu(&menu);
  EXPECT_EQ(frame->GetMenu()->m_hMenu, menu.m_hMenu);
  // The menu is detached before it is destroyed, so the frame is not left with a dead handle.
  frame->SetMenu(nullptr);
  EXPECT_TRUE(menu.DestroyMenu());
  EXPECT_EQ(frame->GetMenu(), nullptr);

  // ID_APP_EXIT: the application closes its main window; the frame deletes itself and the loop ends.
  HWND hwnd = frame->m_hWnd;
  ::SendMessageA(hwnd, WM_COMMAND, ID_APP_EXIT, 0);
  // `frame` points to a deleted object by now, so the checks use the saved handle and the
  // application.
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(m_app.m_pMainWnd, nullptr);
  MSG msg;
  // Taking WM_QUIT out also keeps it from reaching the next test, which uses the same thread's
  // queue.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(WindowTest, ExtensionModuleResourcesAreFoundAfterTheProgramsOwn) {
  // A library with dialogs registers its resources when it loads, as the progress window's library does.
  platform::RegisterModule("MfcExtension", {});
  // The library is found because a module of that name, without the extension, was registered just
  // before.
  HMODULE module = ::LoadLibraryA("MfcExtension.dll");
  ASSERT_NE(module, nullptr);
  static const std::vector<BYTE> bytes = [] {
    platform::DialogTemplateBuilder b(WS_POPUP | WS_CAPTION, 0, 0, 100, 40, u"From the library");
    return b.Font(8, u"MS Sans Serif").Bytes();
  }();
  platform::RegisterResource("MfcExtension.dll", 276, RT_DIALOG, bytes.data(), bytes.size());
  // The program's handle is also the answer when nothing was found, so this comparison alone does
  // not prove a miss. The failing Create below does.
  EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCEA(276), RT_DIALOG), AfxGetResourceHandle());  // not chained yet
  {
    CDialog missing(276);
    EXPECT_FALSE(missing.Create(276));
  }
  AFX_EXTENSION_MODULE extension;
  // Enters the module in the structure that the chain object below is built from.
  ASSERT_TRUE(AfxInitExtensionModule(extension, module));
  {
    // The library is part of the search for as long as this object lives. The scope ends before
    // FreeLibrary, so no freed module stays in the chain.
    CDynLinkLibrary chained(extension);
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCEA(276), RT_DIALOG), module);
    // The program's own resources come first.
    RegisterEntryDialog();
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCEA(kEntryDialog), RT_DIALOG), AfxGetResourceHandle());
    CDialog dialog(276);
    // The same call failed before the library was chained. The title proves that its template was
    // used.
    ASSERT_TRUE(dialog.Create(276));
    CString title;
    dialog.GetWindowText(title);
    EXPECT_EQ(title, "From the library");
    dialog.DestroyWindow();
  }
  EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCEA(276), RT_DIALOG), AfxGetResourceHandle());
  ::FreeLibrary(module);
  // Undoes the registration, which would otherwise last beyond this test.
  platform::UnregisterModule("MfcExtension");
}

struct SendingWorker {
  CMutex* mutex;
  HWND target;
  HANDLE holding;
  // Needs no atomic: the worker writes it while holding the mutex, and the test reads it after
  // taking the same mutex.
  LRESULT answer = 0;
};

UINT HoldAndSend(LPVOID param) {
  auto* worker = static_cast<SendingWorker*>(param);
  // Declared first, so the lock is held during the whole send and released only when the function
  // returns.
  CSingleLock lock(worker->mutex, TRUE);
  SetEvent(worker->holding);
  // Sent to the window thread while it waits for this lock: served by that wait.
  worker->answer = ::SendMessageA(worker->target, WM_APP + 1, 9, 0);
  return 0;
}

// The two threads need each other: the worker holds the mutex until its message is answered, and
// the window thread can answer only from inside its wait for that mutex.
TEST_F(WindowTest, LockWaitServesMessagesOtherThreadsSend) {
  CPanel panel;
  ASSERT_TRUE(panel.CreateEx(0, nullptr, "panel", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  CMutex mutex;
  SendingWorker worker{&mutex, panel.m_hWnd, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  // Suspended so that the automatic deletion is off before the thread can finish.
  CWinThread* thread = AfxBeginThread(&HoldAndSend, &worker, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  // The worker must own the mutex first. If the test took it earlier, the lock below would not
  // have to wait and nothing would be tested.
  ASSERT_EQ(WaitForSingleObject(worker.holding, 10000), WAIT_OBJECT_0);
  CSingleLock lock(&mutex);
  EXPECT_TRUE(lock.Lock(10000));  // a watchdog only: a wait that served nothing would deadlock here
  // The panel's OnPing adds one to the 9 that was sent.
  EXPECT_EQ(worker.answer, 10);
  lock.Unlock();
  EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 10000), WAIT_OBJECT_0);
  delete thread;
  CloseHandle(worker.holding);
  // Destroyed only after the worker has ended, so the target of its message stays valid.
  panel.DestroyWindow();
}

TEST_F(WindowTest, ProfileRoundTripsThroughTheRegistry) {
  platform::testing::TempFolder folder("mfc_profile");
  const std::string file = folder.Path() + "/registry.hkcu.txt";
  // Sends the current user's registry to a text file in the temporary folder. Declared after the
  // folder, so it is undone before the folder goes.
  platform::ScopedSetting hkcu("registry.hkcu", file);

  // No registry key yet: defaults, and nothing is written.
  EXPECT_FALSE(m_app.WriteProfileInt("Settings", "Zoom", 3));
  // The default 9 differs from the 3 just refused, so a value stored by mistake would show.
  EXPECT_EQ(m_app.GetProfileInt("Settings", "Zoom", 9), 9u);

  // From here on the profile lives under Software, this key, the application's name and the
  // section.
  m_app.SetRegistryKey("Quorvil");
  EXPECT_TRUE(m_app.WriteProfileInt("Settings", "Zoom", 3));
  EXPECT_TRUE(m_app.WriteProfileString("Settings", "LastMap", "C:\\Karten\\Franken"));
  EXPECT_EQ(m_app.GetProfileInt("Settings", "Zoom", 9), 3u);
  EXPECT_EQ(m_app.GetProfileString("Settings", "LastMap", "none"), "C:\\Karten\\Franken");
  // Missing values and values of the other type give the defaults.
  EXPECT_EQ(m_app.GetProfileString("Settings", "Zoom", "none"), "none");
  // The function returns an unsigned number, so a default of -1 comes back as the largest UINT.
  EXPECT_EQ(m_app.GetProfileInt("Settings", "LastMap", -1), static_cast<UINT>(-1));
  EXPECT_EQ(m_app.GetProfileString("Other", "LastMap"), "");

  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // The file is read while the setting is still in force, so the writes must have reached it
  // without waiting for a shutdown.
  EXPECT_NE(text.str().find("[Software\\Quorvil\\Dorvane\\Settings]"), std::string::npos) << text.str();
}

}  // namespace
