// Screen-description dialogs: size in dialog units, items and their ids, the stylus on buttons and statics, the
// progress bar over phases and from a worker thread, the message dialogs' answers and the value steps.
#include "handheld/toolkit/dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "handheld/toolkit/gps_simulation_dlg.h"
#include "handheld/toolkit/message_dialogs.h"
#include "handheld/toolkit/progress_dlg.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/controls/controls.h"
#include "platform/user/user.h"

namespace {

using toolkit_test::HostedToolkit;

constexpr char kSections[] =
    "[Test]\nSize=240,160\nMsg=10,10,230,60\nOK=20,100,100,130\nCancel=120,100,200,130,2\n"
    "[ProgressDlg]\nSize=200,100\nDesc=5,5,195,25\nBar=10,40,110,50\nRouteFrom=5,60,195,75\nRouteTo=5,80,195,95\n"
    "[YesNoDlg]\nSize=200,100\nMsg=5,5,195,50\nYes=10,60,90,90\nNo=110,60,190,90\n"
    "[StopNavigDlg]\nSize=200,200\nMsg2=5,5,195,50\nContinue=10,60,90,90\nMenu=110,60,190,90\n"
    "Map=10,100,90,130\nNewDest=110,100,190,130\nNextDest=10,140,90,170\n"
    "[DestNotFoundMsgBox]\nSize=200,100\nMsg=5,5,195,50\nContinue=5,50,195,60\nBack=10,60,90,90\nShowMap=110,60,190,90\n"
    "[NavWithoutGPSDlg]\nSize=200,100\nMsg=5,5,195,50\nCancel=60,60,140,90\n"
    "[GpsSimulationDlg]\nSize=200,100\nMsg=5,5,195,40\nOK=10,70,90,95\nCancel=110,70,190,95\n";

// Runs a dialog of type T modally and, once it is centred, posts the commands a user's taps would.
template <class T>
class Answered : public T {
 public:
  template <class... A>
  explicit Answered(std::vector<int> commands, A&&... args) : T(std::forward<A>(args)...), m_commands(commands) {}

 protected:
  BOOL Center(LPARAM l_param) override {
    const BOOL result = T::Center(l_param);
    for (int id : m_commands) PostMessageW(this->GetHwnd(), WM_COMMAND, static_cast<WPARAM>(id), 0);
    return result;
  }

 private:
  std::vector<int> m_commands;
};

class DialogTest : public HostedToolkit {
 protected:
  DialogTest() { WriteDescription(kSections); }
};

TEST_F(DialogTest, SizesItemsAndTheTemplate) {
  Dialog dialog(u"Test");
  EXPECT_EQ(dialog.DialogSize().cx, 120);  // 240 x 160 pixels at base units 8 x 16
  EXPECT_EQ(dialog.DialogSize().cy, 80);
  dialog.AddStatic(u"Msg", 900);
  dialog.AddButton(u"OK", 1);
  dialog.AddStatic(u"Cancel", 1);  // a second item with an id is dropped
  ASSERT_EQ(dialog.Items().size(), 2u);
  EXPECT_EQ(dialog.Items().at(1).text, u"O.K.");
  EXPECT_EQ(dialog.Items().at(1).rect.left, 20);
  // Hit tests take buttons only, left and top inside, right and bottom outside.
  EXPECT_EQ(dialog.HitTest(POINT{20, 100}), 1);
  EXPECT_EQ(dialog.HitTest(POINT{100, 100}), -1);
  EXPECT_EQ(dialog.HitTest(POINT{50, 30}), -1);  // the static
}

// A dialog that records the commands it gets instead of ending.
class Recording : public Dialog {
 public:
  Recording() : Dialog(u"Test") {
    AddStatic(u"Msg", 900);
    AddButton(u"OK", 1);
  }
  std::vector<int> commands;

 protected:
  BOOL OnCommand(int id, HWND, int) override {
    commands.push_back(id);
    return TRUE;
  }
};

// The dialog's window made modeless for a test: the same procedure, the same map.
HWND Modeless(Dialog& dialog) {
  std::vector<uint8_t> t(1024, 0);
  DLGTEMPLATE header{};
  header.style = WS_POPUP | WS_VISIBLE;
  header.cx = 120;
  header.cy = 80;
  std::memcpy(t.data(), &header, sizeof header);
  return CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(t.data()), nullptr, &Dialog::DialogProc,
                                    reinterpret_cast<LPARAM>(&dialog));
}

TEST_F(DialogTest, AButtonSendsItsCommandOnlyWhenReleasedOnIt) {
  Recording dialog;
  HWND hwnd = Modeless(dialog);
  ASSERT_NE(hwnd, nullptr);
  ASSERT_EQ(dialog.GetHwnd(), hwnd);
  struct Case {
    POINT down, up;
    std::vector<int> commands;
  } cases[] = {
      {{30, 110}, {40, 120}, {1}},  // released on the button
      {{30, 110}, {150, 10}, {}},   // pressed, moved off, released elsewhere
      {{50, 30}, {50, 30}, {}},     // the static is no button
  };
  for (const Case& c : cases) {
    dialog.commands.clear();
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.down.x, c.down.y));
    EXPECT_EQ(GetCapture(), c.commands.empty() && c.down.x == 50 ? nullptr : hwnd);
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(c.up.x, c.up.y));
    EXPECT_EQ(GetCapture(), nullptr);
    m_driver.RunUntilIdle();
    EXPECT_EQ(dialog.commands, c.commands) << c.up.x;
  }
  DestroyWindow(hwnd);
  EXPECT_EQ(dialog.GetHwnd(), nullptr);
}

// Tab arrives as the dialog manager's WM_GETDLGCODE question about a key message; the scan code in the key's
// lParam high word tells Tab (15) and Shift+Tab (2063) from the other keys. The highlight the Tab moves is not
// drawn (SetHighlightId keeps nothing), so what shows is the whole dialog invalidated.
TEST_F(DialogTest, TabKeysAreTakenByTheTabDialogsWithAWholeRepaint) {
  struct Key {
    const char* what;
    UINT message;
    WORD scan;
    bool taken;
  };
  const Key keys[] = {
      {"Tab pressed", WM_KEYDOWN, 15, true},
      {"Shift+Tab pressed", WM_KEYDOWN, 2063, true},
      {"another key pressed", WM_KEYDOWN, 16, false},
      {"Tab released", WM_KEYUP, 15, false},
      {"Tab as a character", WM_CHAR, 15, false},
  };
  struct Kind {
    const char* what;
    std::function<std::unique_ptr<Dialog>()> make;
    bool tabs;
  };
  const Kind kinds[] = {
      {"YesNoDlg", [] { return std::make_unique<YesNoDlg>(900); }, true},
      {"StopNavigDlg", [] { return std::make_unique<StopNavigDlg>(true); }, true},
      {"DestNotFoundMsgBox", [] { return std::make_unique<DestNotFoundMsgBox>(900, u"", false); }, true},
      {"DestReachedDlg", [] { return std::make_unique<DestReachedDlg>(); }, true},
      {"ValueDlg1", [] { return std::make_unique<ValueDlg1>(true, 900, u""); }, true},
      {"StopLogDlg", [] { return std::make_unique<StopLogDlg>(); }, true},
      {"MsgBox", [] { return std::make_unique<MsgBox>(900); }, false},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    std::unique_ptr<Dialog> dialog = kind.make();
    HWND hwnd = Modeless(*dialog);
    ASSERT_NE(hwnd, nullptr);
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    for (const Key& key : keys) {
      SCOPED_TRACE(key.what);
      UpdateWindow(hwnd);
      RECT dirty{0, 0, 0, 0};
      ASSERT_FALSE(GetUpdateRect(hwnd, &dirty, FALSE));
      MSG message{};
      message.hwnd = hwnd;
      message.message = key.message;
      message.wParam = VK_TAB;
      message.lParam = MAKELPARAM(1, key.scan);
      // The dialog procedure's own answer: the dialog manager keeps it from SendMessage's result.
      const INT_PTR answer = Dialog::DialogProc(hwnd, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&message));
      const bool taken = kind.tabs && key.taken;
      EXPECT_EQ(answer, taken ? 1 : 0);
      EXPECT_EQ(GetUpdateRect(hwnd, &dirty, FALSE) != FALSE, taken);
      if (taken) {
        EXPECT_TRUE(EqualRect(&dirty, &client));
      }
    }
    // Without a key message there is nothing to ask about.
    EXPECT_EQ(Dialog::DialogProc(hwnd, WM_GETDLGCODE, VK_TAB, 0), 0);
    DestroyWindow(hwnd);
  }
}

TEST_F(DialogTest, ProgressBarMovesThroughPhasesAndNeverBack) {
  ProgressDlg progress(false, false);
  ASSERT_NE(progress.GetHwnd(), nullptr);
  progress.SetPhaseCount(2);
  for (int p = 0; p <= 99; p += 11) progress.SetPercent(p);
  EXPECT_EQ(progress.BarPosition(), 49u);
  progress.SetPercent(100);  // the first phase's end fixes the base at 50
  EXPECT_EQ(progress.BarPosition(), 50u);
  progress.SetPercent(40);
  EXPECT_EQ(progress.BarPosition(), 70u);
  progress.SetPercent(20);  // backwards: nothing
  EXPECT_EQ(progress.BarPosition(), 70u);
  progress.SetPercent(100);
  EXPECT_EQ(progress.BarPosition(), 100u);
  progress.SetPercent(100);  // beyond 100: nothing
  EXPECT_EQ(progress.BarPosition(), 100u);
}

TEST_F(DialogTest, ProgressFromAWorkerPostsOneUpdateAndShowsTheLast) {
  ProgressDlg progress(true, false);
  ASSERT_NE(progress.GetHwnd(), nullptr);
  std::thread worker([&progress] {
    for (int p = 1; p <= 60; ++p) progress.SetPercent(p);
  });
  worker.join();
  // Nothing was drawn off the dialog's thread; one update waits in the queue.
  EXPECT_EQ(progress.BarPosition(), 0u);
  MSG msg;
  int updates = 0;
  while (PeekMessageW(&msg, progress.GetHwnd(), kProgressDlgUpdate, kProgressDlgUpdate, PM_NOREMOVE) &&
         updates < 100) {
    PeekMessageW(&msg, progress.GetHwnd(), kProgressDlgUpdate, kProgressDlgUpdate, PM_REMOVE);
    ++updates;
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(progress.BarPosition(), 60u);
}

TEST_F(DialogTest, MessageDialogsAnswerAsTheirCallersRead) {
  EXPECT_EQ(Answered<YesNoDlg>({538}, 900).DoModal(nullptr), 1);
  EXPECT_EQ(Answered<YesNoDlg>({539}, 900).DoModal(nullptr), 2);
  EXPECT_EQ(Answered<YesNoDlg>({IDOK}, 900).DoModal(nullptr), 1);
  struct StopCase {
    int command;
    int32_t result;
  } stops[] = {{535, 535}, {IDOK, 535}, {IDCANCEL, 535}, {470, 470}, {1150, 1150}};
  for (const StopCase& c : stops) {
    Answered<StopNavigDlg> dialog({c.command}, true);
    EXPECT_EQ(dialog.DoModal(nullptr), 2);  // the EndDialog code is always 2
    EXPECT_EQ(dialog.Result(), c.result) << c.command;
  }
  struct NotFoundCase {
    int command;
    int32_t result;
  } not_found[] = {{1068, 1068}, {1069, 1069}, {IDCANCEL, 1068}};
  for (const NotFoundCase& c : not_found) {
    Answered<DestNotFoundMsgBox> dialog({c.command}, 900, u"", false);
    EXPECT_EQ(dialog.Run(nullptr), c.result) << c.command;
  }
  EXPECT_EQ(Answered<NavWithoutGPSDlg>({IDCANCEL}).Run(nullptr), 2);
}

TEST_F(DialogTest, NavigationWithoutGpsClosedByTheFixAnswersMinusOne) {
  class ClosedByFix : public NavWithoutGPSDlg {
   protected:
    BOOL Center(LPARAM l_param) override {
      const BOOL result = NavWithoutGPSDlg::Center(l_param);
      PostMessageW(GetHwnd(), WM_CLOSE, 0, 0);
      return result;
    }
  };
  EXPECT_EQ(ClosedByFix().Run(nullptr), -1);
}

TEST_F(DialogTest, SimulationValueIsReadBackOnOk) {
  class Typed : public GpsSimulationDlg {
   public:
    Typed() : GpsSimulationDlg(558, 3) {}

   protected:
    BOOL Center(LPARAM l_param) override {
      const BOOL result = GpsSimulationDlg::Center(l_param);
      WCHAR shown[16] = {};
      GetDlgItemTextW(GetHwnd(), kEditId, shown, 16);
      EXPECT_EQ(std::u16string(shown), u"3");
      SetDlgItemTextW(GetHwnd(), kEditId, u"12");
      PostMessageW(GetHwnd(), WM_COMMAND, IDOK, 0);
      return result;
    }
  };
  Typed dialog;
  EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
  EXPECT_EQ(dialog.Value(), 12);
  EXPECT_EQ(GpsSimulationDlg::ParseValue(u"12345678901234567890"), 2147483647);  // 16 characters, saturated
  EXPECT_EQ(GpsSimulationDlg::ParseValue(u"x"), 0);
}

TEST(StreetBlockDlg, StepsAcrossRangesAndCleansTheText) {
  struct Case {
    float value;
    bool up;
    const char* shown;
  } cases[] = {
      {4.9f, true, "5.5"},  {9.5f, true, "11.0"},   {99.0f, true, "100.0"}, {100.0f, true, "100.0"},
      {0.0f, true, "0.1"},  {0.1f, false, "0.0"},   {0.0f, false, "0.0"},   {100.0f, false, "99.0"},
      {150.0f, false, "150.0"}, {7.0f, false, "6.5"}, {12.0f, false, "11.0"},
  };
  for (const Case& c : cases) {
    const float v = c.up ? StreetBlockDlg::StepUp(c.value) : StreetBlockDlg::StepDown(c.value);
    const std::u16string shown = FormatOneDecimal(v);
    EXPECT_EQ(std::string(shown.begin(), shown.end()), c.shown) << c.value << (c.up ? " up" : " down");
  }
  EXPECT_EQ(StreetBlockDlg::CleanText(u"3,5"), u"3.0");
  EXPECT_EQ(StreetBlockDlg::CleanText(u"12.5"), u"12.5");
  EXPECT_EQ(StreetBlockDlg::CleanText(u"abc"), u"0.0");
}

TEST(MessageDialogs, PlaceholderTakesTheFirstOccurrenceAndLongTexts) {
  EXPECT_EQ(ReplacePlaceholder(u"a <@> b <@>", u"X"), u"a X b <@>");
  EXPECT_EQ(ReplacePlaceholder(u"no mark", u"X"), u"no mark");
  const std::u16string folder(1000, u'x');
  EXPECT_EQ(ReplacePlaceholder(u"In <@>.", folder), u"In " + folder + u".");
}

}  // namespace
