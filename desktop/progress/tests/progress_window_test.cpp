// The progress window on the fake clock: its time lines, bars, step lines and cancel question, the counted proxies,
// and a worker reporting while the user-interface thread cancels, with no wait between the two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/progress/ext_progress_dialog.h"
#include "desktop/resources/progress_resources.h"
#include "platform/host/headless_host.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug.h"
#include "platform/user/modal_hook.h"
#include "platform/user/window_host.h"

namespace {

// The tests drive the window through proxies on the test's own thread, which plays the
// user-interface thread, then read back the panel lines, the bar controls and the position
// getters. The fixture supplies the clock, the window host and the application, and a modal hook
// stands in for the user who answers the cancel question. Messages move only when a test pumps or
// a window operation does, so a state reported by a worker is checked after a pump. This watchdog
// is real time, independent of the fake clock, and bounds the waits between threads.
constexpr auto kWatchdog = std::chrono::seconds(10);

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host is process-wide state that points into this fixture, so it is set before a window
    // is made and taken back in TearDown before m_host is destroyed.
    platform::SetWindowHost(&m_host);
    platform::RegisterSystemControls();
  }
  void TearDown() override {
    // The hook goes first: it may capture the fixture or locals of a test that has already
    // returned, and the pump below could still dispatch a message that reaches it.
    platform::OnModalLoop(nullptr);
    // Messages left by the test are dispatched while the host still exists.
    Pump();
    platform::SetWindowHost(nullptr);
  }
  void Pump() {
    MSG msg;
    // The peek without removal keeps PumpMessage from blocking on an empty queue. The bound ends
    // the loop even when handlers keep posting new messages.
    for (int i = 0; i < 100000 && PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); ++i) m_app.PumpMessage();
  }
  // Moves the clock by whole seconds, letting the window's one-second timer tick each time.
  void Tick(int seconds) {
    // One pump per second matters: timer messages of one timer are merged while they wait, so a
    // single advance of five seconds would not give five ticks.
    for (int i = 0; i < seconds; ++i) {
      m_clock->Advance(1000);
      Pump();
    }
  }
  // Answers the next modal question with the button `id`, recording the question's title.
  void AnswerWith(int id) {
    // The hook runs inside the question's modal loop, so it is installed before the click that
    // opens the question. It sends the command a button click would produce. `id` is captured by
    // value because the hook outlives this call.
    platform::OnModalLoop([this, id](HWND dialog) {
      char title[128] = {};
      GetWindowTextA(dialog, title, sizeof title);
      m_questions.push_back(title);
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
      return true;
    });
  }
  // The copy into std::string makes EXPECT_EQ compare characters and not pointers.
  static std::string Line(const MessageText& panel, int index) { return static_cast<const char*>(panel.Line(index)); }
  static int BarPos(ExtProgressDialog* window, int id) {
    // Asks the control itself and not the dialog's stored state, so a change that was stored but
    // never applied to the bar shows up as a difference.
    return static_cast<int>(SendMessageA(GetDlgItem(window->m_hWnd, id), PBM_GETPOS, 0, 0));
  }
  static int BarMax(ExtProgressDialog* window, int id) {
    // With FALSE the message returns the upper limit of the range; TRUE would return the lower
    // one.
    return static_cast<int>(SendMessageA(GetDlgItem(window->m_hWnd, id), PBM_GETRANGE, FALSE, 0));
  }

  // Members are built in this order and destroyed in reverse, so the fake clock is in force before
  // the host and the application exist and until both are gone.
  platform::ScopedFakeClock m_clock{1000000};
  platform::HeadlessHost m_host;
  CWinApp m_app{"ProgressTest"};
  std::vector<std::string> m_questions;
};

TEST_F(ProgressTest, TemplatesComeFromTheLibrarysModule) {
  const HMODULE module = AfxFindResourceHandle(MAKEINTRESOURCEA(desktop_resources::kIddProgress), RT_DIALOG);
  // The handle must differ from the program's own resource handle, which shows that the template
  // was found by walking on to the library's module.
  EXPECT_NE(module, AfxGetResourceHandle());
  EXPECT_EQ(module, GetModuleHandleA("Mirelda.dll"));
  EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCEA(desktop_resources::kIddCancelConfirm), RT_DIALOG), module);
}

TEST_F(ProgressTest, WindowSizeAndZeroTimeLines) {
  {
    // The inner scope releases this proxy before the next one is made. Otherwise the second proxy
    // would share this window and keep its time panel.
    ExtProgressDialogProxy proxy(true);
    ASSERT_NE(proxy.operator->(), nullptr);
    CRect rect;
    proxy->GetWindowRect(&rect);
    EXPECT_EQ(rect.Height(), 325);
    EXPECT_EQ(rect.Width(), 330);
    EXPECT_EQ(Line(proxy->TimePanel(), 0), "Estimated: Less than 00:00. ");
    EXPECT_EQ(Line(proxy->TimePanel(), 1), "Elapsed: 00:00:00. ");
    EXPECT_TRUE(proxy->IsClockRunning());
  }
  ExtProgressDialogProxy proxy;
  CRect rect;
  proxy->GetWindowRect(&rect);
  // The same window without the time panel is 80 pixels lower: 325 - 80 = 245.
  EXPECT_EQ(rect.Height(), 245);
  EXPECT_FALSE(proxy->ShowsTime());
  EXPECT_FALSE(proxy->IsClockRunning());
  CTimeSpan estimate(600);
  proxy->SetEstimatedTime(estimate);
  // Without a time panel an estimate of ten minutes leaves the line empty.
  EXPECT_EQ(Line(proxy->TimePanel(), 0), "");
}

TEST_F(ProgressTest, TimeLinesFollowTheEstimateAndTheClock) {
  ExtProgressDialogProxy proxy(true);
  CString minutes = "min", hour = "h", seconds = "s", very_long = "More than ";
  proxy->SetstrMinutes(minutes);
  proxy->SetstrHour(hour);
  proxy->SetstrSeconds(seconds);
  proxy->SetstrVeryLong(very_long);
  // 600 s gives 10 min, and 3600 s adds the hour part and gives 01 h 00 min. A negative estimate
  // selects the very-long text followed by a fixed 1 and the hour text. Zero is an ordinary
  // estimate of 00 min.
  const struct {
    int64_t estimate;
    const char* line;
  } estimates[] = {
      {600, "Estimated: Less than 10 min."},
      {3600, "Estimated: Less than 01 h 00 min."},
      {-60, "More than 1 h"},
      {0, "Estimated: Less than 00 min."},
  };
  for (const auto& c : estimates) {
    CTimeSpan span(c.estimate);
    proxy->SetEstimatedTime(span);
    EXPECT_EQ(Line(proxy->TimePanel(), 0), c.line) << c.estimate;
  }
  // 65 ticks of one second are 1 min 5 s. The hour part is left out while it is zero.
  Tick(65);
  EXPECT_EQ(Line(proxy->TimePanel(), 1), "Elapsed: 01 min 05 s.");
  // Jumps 3659 s in one go, and the tick below completes 65 + 3659 + 1 = 3725 s, which is 1 h 2
  // min 5 s. The right line after one tick shows that elapsed time is read from the clock and not
  // counted in ticks. With an hour part the seconds are marked '' instead of the seconds text.
  m_clock->Advance((3725 - 65 - 1) * 1000);
  Tick(1);
  EXPECT_EQ(Line(proxy->TimePanel(), 1), "Elapsed: 01 h 02 min 05''.");
}

TEST_F(ProgressTest, ClockFreezesWhenTheStepsReachTheirCount) {
  ExtProgressDialogProxy proxy(true);
  IExtendedProgressConsumer* progress = proxy.getExtConsumerInterface();
  progress->SetStepCount(2);
  progress->NextStep("one");
  Tick(5);
  // No seconds text was set, so nothing stands between the number and the full stop.
  EXPECT_EQ(Line(proxy->TimePanel(), 1), "Elapsed: 05 .");
  // Position 2 equals the count of 2, which stops the clock, so the line keeps its 5 s through the
  // next three ticks.
  progress->NextStep("two");
  EXPECT_FALSE(proxy->IsClockRunning());
  Tick(3);
  EXPECT_EQ(Line(proxy->TimePanel(), 1), "Elapsed: 05 .");
  progress->SetStepPosition(1);  // below the count again: the clock stays stopped
  Tick(3);
  EXPECT_FALSE(proxy->IsClockRunning());
  EXPECT_EQ(Line(proxy->TimePanel(), 1), "Elapsed: 05 .");
}

TEST_F(ProgressTest, StepsAndMicroStepsOnTheBarsAndLines) {
  ExtProgressDialogProxy proxy;
  ExtProgressDialog* window = proxy.operator->();
  IExtendedProgressConsumer* progress = proxy.getExtConsumerInterface();
  using desktop_resources::kIdcPartialBar;
  using desktop_resources::kIdcTotalBar;

  progress->SetStepCount(0);  // a full bar
  EXPECT_EQ(BarPos(window, kIdcTotalBar), BarMax(window, kIdcTotalBar));
  // 100000 is above kMaxStepRange, so the bar's upper limit becomes 65535.
  progress->SetStepCount(100000);  // the 16-bit range
  EXPECT_EQ(BarMax(window, kIdcTotalBar), 65535);
  progress->SetStepCount(4);
  progress->NextStep("Reading");
  // The step's name stays out of the line until extended info is switched on.
  EXPECT_EQ(Line(window->TotalPanel(), 0), "Section 1 of 4");
  window->ShowExtendedInfo(true);
  progress->NextStep("Writing");
  EXPECT_EQ(Line(window->TotalPanel(), 0), "Section 2 of 4 [ Writing ]");
  // An empty name drops the brackets as well, even with extended info on.
  progress->NextStep("");
  EXPECT_EQ(Line(window->TotalPanel(), 0), "Section 3 of 4");
  // With extended info on, the text replaces the whole line, counter included. With it off, as
  // below, the call leaves the line as it was.
  progress->SetStepInfo("own line");
  EXPECT_EQ(Line(window->TotalPanel(), 0), "own line");
  window->ShowExtendedInfo(false);
  progress->SetStepInfo("not shown");
  EXPECT_EQ(Line(window->TotalPanel(), 0), "own line");
  // Three NextStep calls moved the bar to 3; the step texts set since then did not touch the
  // position.
  EXPECT_EQ(BarPos(window, kIdcTotalBar), 3);

  // A string table's format that asks for more than two numbers reads nothing it was not given.
  CString format = "%s: %d/%d %d %%";
  window->SetstrProgressFmt(format);
  progress->SetStepPosition(1);
  // The first two %d take position 1 and count 4, and %% becomes one percent sign. The %s and the
  // third %d have no number to take and stay as plain characters.
  EXPECT_EQ(Line(window->TotalPanel(), 0), "%s: 1/4 %d %");

  progress->SetMicroStepCount(0);
  EXPECT_EQ(BarPos(window, kIdcPartialBar), BarMax(window, kIdcPartialBar));
  progress->SetMicroStepCount(10);
  progress->NextMicroStep("first");
  // An empty name still counts the micro step but leaves the line "first" standing.
  progress->NextMicroStep("");
  EXPECT_EQ(progress->GetMicroStepPosition(), 2);
  EXPECT_EQ(Line(window->PartialPanel(), 0), "first");
  // The bar changes its range from 10 to 100 and goes to 40, while the micro-step counter stays at
  // 2.
  progress->SetPercent(40);
  EXPECT_EQ(BarMax(window, kIdcPartialBar), 100);
  EXPECT_EQ(BarPos(window, kIdcPartialBar), 40);
  EXPECT_EQ(progress->GetMicroStepPosition(), 2);
  // A text far wider than the panel is cut to it with "..." when painted.
  progress->SetInfo(std::string(100000, 'x'));
  // The cut happens in painting, so the paint is forced before the line is read back.
  window->UpdateWindow();
  const std::string shown = Line(window->PartialPanel(), 0);
  EXPECT_LT(shown.size(), 200u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  // A step resets the micro steps: empty line, counters 0, a full bar.
  progress->NextStep("next");
  EXPECT_EQ(progress->GetMicroStepPosition(), 0);
  EXPECT_EQ(Line(window->PartialPanel(), 0), "");
  EXPECT_EQ(BarPos(window, kIdcPartialBar), BarMax(window, kIdcPartialBar));
  // Positions beyond the counts are the bar's to clamp.
  progress->SetMicroStepCount(5);
  // Both positions lie outside 0 to 5. The getter returns the last one as it was given, 9, because
  // only the bar limits it.
  progress->SetMicroStepPosition(-3);
  progress->SetMicroStepPosition(9);
  EXPECT_EQ(progress->GetMicroStepPosition(), 9);
}

// The window repaints only what a report changed; each picture it shows is the picture of a full repaint of the
// same state, with and without the time panel: lines cut to their panels, and shorter lines in their place.
TEST_F(ProgressTest, RepaintsOfEachChangeShowWhatAFullRepaintShows) {
  // Copies the picture under the surface's lock, so the comparison works on two fixed snapshots
  // while the window goes on painting.
  const auto pixels = [](HWND window) {
    const std::shared_ptr<platform::Surface> surface = platform::WindowSurface(window);
    std::lock_guard<std::mutex> guard(surface->lock);
    return std::vector<uint32_t>(surface->Pixels(),
                                 surface->Pixels() + static_cast<size_t>(surface->Stride()) * surface->Height());
  };
  for (const bool show_time : {false, true}) {
    // Made inside the loop, so each round ends its window and the next one gets the time panel it
    // asks for.
    ExtProgressDialogProxy proxy(show_time);
    ExtProgressDialog* window = proxy.operator->();
    IExtendedProgressConsumer* progress = proxy.getExtConsumerInterface();
    // Pumps the outstanding partial repaints and keeps that picture, then redraws everything at
    // once. A spot that a partial repaint missed makes the two pictures differ.
    const auto expect_full_repaint = [&](const char* state) {
      Pump();
      const std::vector<uint32_t> shown = pixels(window->m_hWnd);
      window->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      EXPECT_EQ(shown, pixels(window->m_hWnd)) << state << (show_time ? ", with" : ", without") << " the time panel";
    };
    window->ShowWindow(SW_SHOW);
    window->UpdateWindow();
    // What a copy of a map reports: its folders, then per file the step, the name and the kilobytes.
    progress->SetStepCount(5);
    progress->NextStep("");
    progress->SetMicroStepCount(4);
    progress->NextMicroStep("Creating C:\\Maps\\Karte\\db");
    // The last name is far wider than its panel, so it has to be cut when painted.
    const std::string names[] = {"city.fsr", "maps.VXA", std::string(300, 'W') + ".fsr"};
    for (int k = 0; k < 3; ++k) {
      // The position comes first because a step resets the micro steps: set afterwards, it would
      // wipe the name and the counters. The loop gives steps 2, 3 and 4 with micro positions 0,
      // 700 and 1400 of 1500.
      progress->SetStepPosition(k + 2);
      progress->SetMicroStepInfo(names[k]);
      progress->SetMicroStepCount(1500);
      progress->SetMicroStepPosition(700 * k);
      // On the window's thread this call also pumps the queue, so the step and its texts are
      // painted here.
      progress->ShouldCancel();
      Tick(1);
    }
    window->ShowExtendedInfo(true);
    progress->SetStepInfo(std::string(300, 'M'));
    expect_full_repaint("long lines");
    // Position 5 reaches the count, which also stops the clock in the round with the time panel.
    // Short texts now replace long ones, so leftovers of the longer lines would be seen.
    progress->SetStepPosition(5);
    progress->SetMicroStepInfo("data.ini");
    CString caption = "Dateien werden kopiert";
    window->SetstrStepInfo(caption);
    expect_full_repaint("short lines");
  }
}

// Jobs report counts they computed and texts they may not have: a count of zero or below shows a full bar, a
// position is the bar's to clamp, and an absent text (empty here) clears a line or leaves it, never more.
TEST_F(ProgressTest, NegativeCountsAndAbsentTextsOnTheBarsAndLines) {
  ExtProgressDialogProxy proxy;
  ExtProgressDialog* window = proxy.operator->();
  IExtendedProgressConsumer* progress = proxy.getExtConsumerInterface();
  window->ShowExtendedInfo(true);
  using desktop_resources::kIdcPartialBar;
  using desktop_resources::kIdcTotalBar;
  struct Bar {
    int pos;
    int max;
    // The defaulted comparison checks position and range together, so a mismatch in either one
    // fails the case.
    bool operator==(const Bar&) const = default;
  };
  // Each row starts from step 1 of 4 named "Reading" and micro step 1 of 10 named "first", that is
  // bars {1, 4} and {1, 10}. A count of zero or below shows {1, 1} and puts the position at 0, but
  // leaves the line. SetStepPosition(-2) keeps -2 in the getter and in the line, while the bar
  // stops at 0. SetPercent(250) stops at 100 and leaves the micro position at 1.
  const struct {
    const char* what;
    std::function<void(IExtendedProgressConsumer*)> report;
    Bar step_bar;
    Bar micro_bar;
    int step_position;
    int micro_position;
    const char* step_line;
    const char* micro_line;
  } cases[] = {
      {"SetStepCount(-5)", [](auto* p) { p->SetStepCount(-5); }, {1, 1}, {1, 10}, 0, 1, "Section 1 of 4 [ Reading ]",
       "first"},
      {"SetStepCount(INT_MIN)", [](auto* p) { p->SetStepCount(INT_MIN); }, {1, 1}, {1, 10}, 0, 1,
       "Section 1 of 4 [ Reading ]", "first"},
      {"SetMicroStepCount(-1)", [](auto* p) { p->SetMicroStepCount(-1); }, {1, 4}, {1, 1}, 1, 0,
       "Section 1 of 4 [ Reading ]", "first"},
      {"SetMicroStepCount(INT_MIN)", [](auto* p) { p->SetMicroStepCount(INT_MIN); }, {1, 4}, {1, 1}, 1, 0,
       "Section 1 of 4 [ Reading ]", "first"},
      {"SetStepPosition(-2)", [](auto* p) { p->SetStepPosition(-2); }, {0, 4}, {1, 1}, -2, 0, "Section -2 of 4", ""},
      {"SetMicroStepPosition(-3)", [](auto* p) { p->SetMicroStepPosition(-3); }, {1, 4}, {0, 10}, 1, -3,
       "Section 1 of 4 [ Reading ]", "first"},
      {"SetPercent(-20)", [](auto* p) { p->SetPercent(-20); }, {1, 4}, {0, 100}, 1, 1, "Section 1 of 4 [ Reading ]",
       "first"},
      {"SetPercent(250)", [](auto* p) { p->SetPercent(250); }, {1, 4}, {100, 100}, 1, 1,
       "Section 1 of 4 [ Reading ]", "first"},
      {"NextStep without text", [](auto* p) { p->NextStep(""); }, {2, 4}, {1, 1}, 2, 0, "Section 2 of 4", ""},
      {"SetStepInfo without text", [](auto* p) { p->SetStepInfo(""); }, {1, 4}, {1, 10}, 1, 1, "", "first"},
      {"NextMicroStep without text", [](auto* p) { p->NextMicroStep(""); }, {1, 4}, {2, 10}, 1, 2,
       "Section 1 of 4 [ Reading ]", "first"},
      {"SetMicroStepInfo without text", [](auto* p) { p->SetMicroStepInfo(""); }, {1, 4}, {1, 10}, 1, 1,
       "Section 1 of 4 [ Reading ]", ""},
      {"SetInfo without text", [](auto* p) { p->SetInfo(""); }, {1, 4}, {1, 10}, 1, 1, "Section 1 of 4 [ Reading ]",
       ""},
  };
  for (const auto& c : cases) {
    // Setting the count puts the position back to 0, so NextStep reaches 1 whatever the case
    // before left behind. The micro count follows the step because a step resets it.
    progress->SetStepCount(4);
    progress->NextStep("Reading");
    progress->SetMicroStepCount(10);
    progress->NextMicroStep("first");
    c.report(progress);
    window->UpdateWindow();
    EXPECT_EQ((Bar{BarPos(window, kIdcTotalBar), BarMax(window, kIdcTotalBar)}), c.step_bar) << c.what;
    EXPECT_EQ((Bar{BarPos(window, kIdcPartialBar), BarMax(window, kIdcPartialBar)}), c.micro_bar) << c.what;
    EXPECT_EQ(progress->GetStepPosition(), c.step_position) << c.what;
    EXPECT_EQ(progress->GetMicroStepPosition(), c.micro_position) << c.what;
    EXPECT_EQ(Line(window->TotalPanel(), 0), c.step_line) << c.what;
    EXPECT_EQ(Line(window->PartialPanel(), 0), c.micro_line) << c.what;
  }
}

// A string table without an entry hands the window null texts: every setter takes them as empty, and the window
// still paints, counts, runs its clock and asks its cancel question.
TEST_F(ProgressTest, NullWindowTextsAreEmpty) {
  ExtProgressDialogProxy proxy(true);
  ExtProgressDialog* window = proxy.operator->();
  // The setters take a non-const reference, so each lambda needs a named string from the loop
  // below and not a temporary.
  const std::function<void(CString&)> setters[] = {
      [window](CString& t) { window->SetstrCancelTitle(t); }, [window](CString& t) { window->SetstrConfirmCancel(t); },
      [window](CString& t) { window->SetstrProgressFmt(t); }, [window](CString& t) { window->SetstrYes(t); },
      [window](CString& t) { window->SetstrNo(t); },          [window](CString& t) { window->SetstrElapsed(t); },
      [window](CString& t) { window->SetstrEstimated(t); },   [window](CString& t) { window->SetstrRemaining(t); },
      [window](CString& t) { window->SetstrVeryLong(t); },    [window](CString& t) { window->SetstrSeconds(t); },
      [window](CString& t) { window->SetstrMinutes(t); },     [window](CString& t) { window->SetstrHour(t); },
      [window](CString& t) { window->SetstrTitle(t); },       [window](CString& t) { window->SetstrCancel(t); },
      [window](CString& t) { window->SetstrTimeInfo(t); },    [window](CString& t) { window->SetstrProgessInfo(t); },
      [window](CString& t) { window->SetstrStepInfo(t); },
  };
  for (const auto& set : setters) {
    // A new string for each setter, so nothing an earlier setter did to its argument can reach the
    // next one.
    CString none(static_cast<const char*>(nullptr));
    set(none);
  }
  // The negative estimate takes the very-long path. With that text and the hour text both empty,
  // only the fixed "1 " remains in the line.
  CTimeSpan very_long(-60);
  window->SetEstimatedTime(very_long);
  IExtendedProgressConsumer* progress = proxy.getExtConsumerInterface();
  progress->SetStepCount(3);
  progress->NextStep("Reading");
  Tick(2);
  window->UpdateWindow();
  // An empty format gives an empty step line, yet the step is still counted.
  EXPECT_EQ(Line(window->TotalPanel(), 0), "");
  EXPECT_EQ(Line(window->TimePanel(), 0), "1 ");
  EXPECT_EQ(progress->GetStepPosition(), 1);
  // Starts non-empty, so the check below cannot pass on a buffer that was never written.
  char title[16] = "x";
  GetWindowTextA(window->m_hWnd, title, sizeof title);
  EXPECT_STREQ(title, "");
  AnswerWith(IDOK);
  SendMessageA(window->m_hWnd, WM_COMMAND, MAKEWPARAM(desktop_resources::kIdcProgressCancel, BN_CLICKED), 0);
  // One entry with an empty title: the question was asked once, although it had no texts.
  EXPECT_EQ(m_questions, std::vector<std::string>{""});
  EXPECT_TRUE(progress->ShouldCancel());
}

TEST_F(ProgressTest, ProxiesShareOneWindow) {
  auto first = std::make_unique<ExtProgressDialogProxy>(false);
  ExtProgressDialog* window = first->operator->();
  {
    // Asks for a time panel, but the window already exists without one and stays that way.
    ExtProgressDialogProxy second(true);
    EXPECT_EQ(second.operator->(), window);
    EXPECT_FALSE(second->ShowsTime());
    EXPECT_EQ(ExtProgressDialogProxy::Count(), 2);
  }
  EXPECT_EQ(first->operator->(), window);
  // The handle is kept separately because the window object must not be used once the last proxy
  // is gone.
  const HWND hwnd = window->m_hWnd;
  first.reset();
  EXPECT_EQ(ExtProgressDialogProxy::Count(), 0);
  EXPECT_FALSE(IsWindow(hwnd));
  ExtProgressDialogProxy fresh;
  EXPECT_EQ(fresh.getExtConsumerInterface()->GetStepPosition(), 0);
}

TEST_F(ProgressTest, CancelQuestionFromButtonAndEscape) {
  ExtProgressDialogProxy proxy;
  CString title = "Abbruch";
  proxy->SetstrCancelTitle(title);
  IExtendedProgressConsumer* progress = proxy.getExtConsumerInterface();
  const HWND hwnd = proxy->m_hWnd;

  AnswerWith(IDCANCEL);  // No
  SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(desktop_resources::kIdcProgressCancel, BN_CLICKED), 0);
  EXPECT_FALSE(progress->ShouldCancel());
  AnswerWith(IDOK);  // Yes, asked by Esc
  // Esc is posted and not sent: the message loop turns it into the dialog's cancel command, and a
  // sent message would bypass that loop.
  PostMessageA(GetDlgItem(hwnd, desktop_resources::kIdcProgressCancel), WM_KEYDOWN, VK_ESCAPE, 0);
  Pump();
  EXPECT_TRUE(progress->ShouldCancel());
  EXPECT_EQ(m_questions, (std::vector<std::string>{"Abbruch", "Abbruch"}));
  // The flag was set by the Yes above. This question is still asked, but its answer can only add a
  // cancel, not take one back.
  AnswerWith(IDCANCEL);  // a later No does not clear it
  SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(desktop_resources::kIdcProgressCancel, BN_CLICKED), 0);
  EXPECT_TRUE(progress->ShouldCancel());
}

TEST_F(ProgressTest, LastProxyGoingDuringTheQuestionClosesAfterTheAnswer) {
  auto proxy = std::make_unique<ExtProgressDialogProxy>();
  const HWND hwnd = proxy->operator->()->m_hWnd;
  bool open_at_release = false;
  bool window_while_open = false;
  int step = 0;
  // The hook is called twice for one question. The first call drops the last proxy and leaves the
  // question open, and the second answers Yes.
  platform::OnModalLoop([&](HWND dialog) {
    if (step++ == 0) {
      proxy.reset();  // the job ends while the user still reads the question
      open_at_release = true;
      // Read inside the hook because the window must still exist at this moment; after the answer
      // it is gone.
      window_while_open = IsWindow(hwnd) != FALSE;
      return true;
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return true;
  });
  // Returns only when the question has been answered, so the checks below see the state after the
  // closing.
  SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(desktop_resources::kIdcProgressCancel, BN_CLICKED), 0);
  EXPECT_TRUE(open_at_release);
  EXPECT_TRUE(window_while_open);
  EXPECT_FALSE(IsWindow(hwnd));
  ExtProgressDialogProxy next;
  EXPECT_NE(next.operator->(), nullptr);
  // The Yes belonged to the window that closed. The new window starts with its own cancel flag
  // unset.
  EXPECT_FALSE(next.getExtConsumerInterface()->ShouldCancel());
}

TEST_F(ProgressTest, WorkerReportsWhileTheUserCancels) {
  ExtProgressDialogProxy proxy(true);
  IExtendedProgressConsumer* progress = proxy.getExtConsumerInterface();
  constexpr int kSteps = 100000;
  // The count is set before the worker starts, because setting it later would put the position
  // back to 0 under the worker's reports.
  progress->SetMicroStepCount(kSteps);
  std::atomic<int> reported{0};
  std::atomic<bool> saw_cancel{false};
  auto worker = std::async(std::launch::async, [&] {
    for (int i = 0; i < kSteps; ++i) {
      // One report in a thousand carries a text; the empty ones count a step and leave the line
      // alone.
      progress->NextMicroStep(i % 1000 == 0 ? "object " + std::to_string(i) : std::string());
      reported = i + 1;
      if (progress->ShouldCancel()) {
        saw_cancel = true;
        return;
      }
    }
  });
  // The user clicks cancel once the worker is under way and answers Yes.
  const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
  while (reported < 100 && std::chrono::steady_clock::now() < deadline) Pump();
  AnswerWith(IDOK);
  // The question opens on this thread and holds the window's lock, so the worker's next report
  // waits for the answer and its next ShouldCancel returns true.
  SendMessageA(proxy->m_hWnd, WM_COMMAND, MAKEWPARAM(desktop_resources::kIdcProgressCancel, BN_CLICKED), 0);
  while (worker.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline + kWatchdog) {
    // Keeps applying the updates the worker posts while it winds down.
    Pump();
  }
  ASSERT_EQ(worker.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "worker hung";
  EXPECT_TRUE(saw_cancel);
  // Fewer reports than steps shows that the worker left because of the cancel and not because it
  // ran out of work.
  EXPECT_LT(reported.load(), kSteps);
  // Applies the last posted update. Before it the bar may lag behind the position, which the
  // getter reads directly.
  Pump();
  EXPECT_EQ(BarPos(proxy.operator->(), desktop_resources::kIdcPartialBar), progress->GetMicroStepPosition());
}

// A window whose handler holds the user-interface thread until released.
class HoldingWindow : public CWnd {
 public:
  // A promise takes its value once, and a second set_value throws, so the holding message may be
  // sent only once to each window object.
  std::promise<void> entered;
  std::shared_future<void> release;
  LRESULT WindowProc(UINT message, WPARAM w_param, LPARAM l_param) override {
    if (message == WM_APP + 7) {
      entered.set_value();
      // The wait is bounded, so a worker that never releases the window cannot hold the thread
      // forever.
      release.wait_for(kWatchdog);
      return 1;
    }
    return CWnd::WindowProc(message, w_param, l_param);
  }
};

TEST_F(ProgressTest, WorkerCallsDoNotWaitForABusyWindowThread) {
  ExtProgressDialogProxy proxy;
  IExtendedProgressConsumer* progress = proxy.getExtConsumerInterface();
  HoldingWindow holder;
  ASSERT_TRUE(holder.CreateEx(0, nullptr, "holder", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  std::promise<void> release;
  // Set before the sender starts, since the handler waits on it as soon as the message is served.
  holder.release = release.get_future().share();
  auto entered = holder.entered.get_future();
  // A second thread sends to the window thread; the window thread is held inside that sent message.
  auto sender = std::async(std::launch::async, [&] { SendMessageA(holder.m_hWnd, WM_APP + 7, 0, 0); });
  // Serve the sent message on this thread from a worker's point of view: the held thread is this one, so run the
  // worker meanwhile from a third thread.
  std::atomic<bool> worker_done{false};
  auto worker = std::async(std::launch::async, [&] {
    // Waits until the window thread is inside the handler, so the reports below fall in the time
    // it is held.
    ASSERT_EQ(entered.wait_for(kWatchdog), std::future_status::ready);
    progress->SetStepCount(3);
    progress->NextStep("busy");
    progress->SetMicroStepCount(10);
    for (int i = 0; i < 10; ++i) progress->NextMicroStep("");
    EXPECT_FALSE(progress->ShouldCancel());
    worker_done = true;
    // The release comes after the last report, so the window thread is normally still held while
    // all of them run.
    release.set_value();
  });
  // This thread serves the sent message (and is held there) while the worker reports.
  const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
  while (sender.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
    MSG msg;
    // A message sent from another thread is delivered inside this call, although nothing is
    // removed from the queue. The handler therefore holds this thread here until the worker is
    // done.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // serves sent messages
  }
  ASSERT_EQ(worker.wait_for(kWatchdog), std::future_status::ready);
  EXPECT_TRUE(worker_done);
  // The worker only stored its state and posted an update. This pump brings it to the panels.
  Pump();
  // One of three steps was reported; the name "busy" is missing because extended info is off.
  EXPECT_EQ(Line(proxy->TotalPanel(), 0), "Section 1 of 3");
  EXPECT_EQ(progress->GetMicroStepPosition(), 10);
  // Ends the window while its object still exists.
  holder.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(ProgressTest, NoWindowIsMadeOffTheUserInterfaceThread) {
  // Remembers the log's position, so lines written by earlier tests cannot satisfy the search
  // below.
  const uint64_t mark = platform::DebugLogWritten();
  auto other = std::async(std::launch::async, [] {
    // Made and released on the other thread. The proxy object itself exists, but it has no window
    // behind it and both accessors return null.
    ExtProgressDialogProxy proxy(true);
    return proxy.operator->() == nullptr && proxy.getExtConsumerInterface() == nullptr;
  });
  ASSERT_EQ(other.wait_for(kWatchdog), std::future_status::ready);
  EXPECT_TRUE(other.get());
  bool reported = false;
  for (const std::string& line : platform::DebugLogSince(mark)) {
    reported |= line.find("off the user-interface thread") != std::string::npos;
  }
  EXPECT_TRUE(reported);
  // The refused proxy leaves no count behind, so the next proxy on the right thread is again the
  // first.
  EXPECT_EQ(ExtProgressDialogProxy::Count(), 0);
}

}  // namespace
