// The script driver: drives a program's windows the way a user would, for tests and for the programs' --script
// option. It clicks and drags at window coordinates or on controls by id, types text and keys, runs the message
// loop until idle, advances the fake clock, answers modal dialogs and saves screenshots.
//
// Everything runs on the calling thread, which must own the windows (the UI thread). Input goes through the same
// routing as the host's (platform::Inject*), so capture, disabled windows and hit-testing apply.
//
// Script text (one command per line; '#' starts a comment; numbers are decimal or 0x-hex):
//   click X Y                 left click at screen coordinates
//   click #ID [X Y]           left click on the control with that id in the active window (its centre, or X Y in
//                             its client area)
//   rclick X Y                right click at screen coordinates
//   drag X1 Y1 X2 Y2 [STEPS]  press at the first point, move in STEPS moves (default 4), release at the second
// Coordinates lie in -32768..32767 (what a mouse message carries); a point off the screen is allowed, one beyond
// that range fails the script.
//   type TEXT                 the rest of the line as typed characters
//   key NAME|NUMBER           press and release a key (RETURN, ESCAPE, TAB, SPACE, LEFT, UP, RIGHT, DOWN, F1..F12,
//                             BACK, DELETE, ADD, SUBTRACT or a number)
//   keydown NAME, keyup NAME  hold or release a key (SHIFT, CONTROL, ...)
//   idle                      run the message loop until nothing is left to do
//   advance MS                advance the fake clock by MS and run until idle (fails without a fake clock)
//   answer ID                 the next modal dialog is ended with the command ID (WM_COMMAND sent to it)
//   menu #ID                  chooses the item with that command id from the active window's menu bar, clicking
//                             through the bar and the pop-ups to it
//   menu TEXT>TEXT...         the same by the items' texts from the bar down ("File>Save as..."; '&' markers and
//                             the accelerator text after a tab are left out of the comparison)
//   screenshot PATH           the whole screen as PNG
//   snapshot #ID|active PATH  one window as PNG (a control of the active window, or the active window)
//   snapshot "TITLE" PATH     one visible top-level window, found by its title, as PNG
//   wait COND [SECONDS]       runs the loop, re-checking the condition at every idle, until it holds; SECONDS
//                             (default 10) of real time are only a watchdog against a hang. The last word is taken
//                             as SECONDS when it is a number and the condition keeps its own argument.
//   advance-until COND MAX_MS advances the fake clock in 1000 ms steps, running until idle after each, until the
//                             condition holds; fails naming it when MAX_MS of fake time passed without it
//   activate TITLE            that visible top-level window comes to the front and becomes active, as a click on it
//                             makes it (a disabled one fails the script)
//   select #ID TEXT           list box or combo box of the active window: the first item whose text begins with TEXT
//                             is clicked (a combo box is dropped by a click on its button first), so the control sends
//                             the notifications a user's click sends
//   select #ID A>B>C          tree view: each level down to B is expanded by a click on its button when it is not
//                             (TVN_ITEMEXPANDING lets the program fill it), then C is clicked and so selected
//   expect #ID TEXT           the control's text (a list box: its selected item's) begins with TEXT, else the script
//                             fails
//   dump #ID                  one debug line per control of the active window with that id: what it shows, for a
//                             combo box or list its entries too ("control 100 ComboBox: text 'Bind'; 1 entries:
//                             Bindlach"), for a flow's checks
//   paste TEXT                the focused box's text replaced at once, as a paste does, and the box told once by the
//                             End key: a combo box's list searches the whole text instead of once per typed letter
//   advance-seconds MS        advances the fake clock by MS in steps of a second, as a receiver's fixes come on a
//                             drive, and fails when the program quit meanwhile
//   handshake NAME            saves the screen to NAME.png; with the setting `script.handshake` on, then creates
//                             NAME.ready and runs the loop until the file NAME.done exists (10 s watchdog), so an
//                             outside program can look at the real screen meanwhile
// Conditions: `log TEXT` (a debug line written since the command began contains TEXT), `logged TEXT` (the same
// since the line before began: what the previous command caused while it ran counts too, e.g. a word whose playing
// ended while a tap was handled) and those the program registered (RegisterCondition). A program adds commands the same way (RegisterCommand).
// Every command but `answer` runs the loop until idle afterwards (attached, input commands leave that to the loop
// that is idle). When a command opens a modal dialog, the
// commands after it run inside the dialog's modal loop (each time the loop is idle, the next pending answer is
// given or else the next command runs), so a script clicks, types and answers inside dialogs in reading order.
// There the messages a command causes pass the dialog manager first (Enter, Esc, Tab, arrows), as in the loop.
// Inside a menu loop (a menu bar or TrackPopupMenu) answers are kept for the next dialog: the commands run instead.
//
// Attached mode (Attach): the driver does not run the script itself; the next command runs whenever a loop of the
// UI thread is idle, the program's own GetMessage loop as well as a modal dialog, a modal page or a menu loop, so
// everything a command injects passes through the program's loop (its accelerators included). The program learns
// the end through OnScriptEnd.
//
// Where the driver runs the loop itself (`idle`, `wait`, `advance`, `advance-until`, after input), each message is
// offered to the installed message filter (SetMessageFilter) before it is translated, as the program's own loop
// does: a program's pre-translation (accelerators, dialog keys of modeless dialogs) sees scripted input.
//
// While a script runs (RunScript, or attached until its end) the host's own mouse and keyboard input is dropped
// (ScriptedInputActive), so a user's stray movement cannot spoil a scripted session.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/user/user_types.h"

namespace platform {

class ScriptDriver {
 public:
  ScriptDriver();
  ~ScriptDriver();
  ScriptDriver(const ScriptDriver&) = delete;
  ScriptDriver& operator=(const ScriptDriver&) = delete;

  // Input. Window points are client coordinates of `hwnd`.
  void Click(HWND hwnd, POINT client);
  void ClickAt(POINT screen);
  void RightClickAt(POINT screen);
  // Clicks the centre (or `client` when given) of the descendant of `parent` with the control id; false when none.
  bool ClickControl(HWND parent, int id);
  bool ClickControl(HWND parent, int id, POINT client);
  void Drag(HWND hwnd, POINT from, POINT to, int steps = 4);
  void DragAt(POINT from, POINT to, int steps = 4);
  void TypeText(const std::u16string& text);
  void PressKey(int virtual_key);
  void KeyDown(int virtual_key);
  void KeyUp(int virtual_key);

  // Runs the calling thread's message loop (with TranslateMessage) until it is idle; false when it did not settle
  // within `max_messages` (a window that never validates, a posting loop) or WM_QUIT was taken (then QuitSeen()).
  bool RunUntilIdle(int max_messages = 100000);
  bool QuitSeen() const { return m_quit_seen; }
  int QuitCode() const { return m_quit_code; }
  // Advances the installed fake clock and runs until idle, after each step letting the threads the step released
  // reach their next wait. False when the layer's clock is not a fake clock.
  bool AdvanceClock(uint64_t ms);

  // Chooses a menu bar item of `hwnd` as a user would: clicks its bar item, then each pop-up item on the way, in
  // the menu loop. False when the window's menu has no such item or a pop-up did not open (the loop is then left
  // with Esc); a grey or disabled item is clicked, and chooses nothing, as for a user.
  bool ChooseMenuItem(HWND hwnd, UINT id);
  bool ChooseMenuPath(HWND hwnd, const std::vector<std::u16string>& texts);

  // The next modal dialog that becomes idle gets WM_COMMAND(id) (the dialog manager ends it on IDOK/IDCANCEL or
  // the dialog procedure's own handling). Answers are used in order.
  void AnswerNextModal(int command_id);
  size_t PendingAnswers() const { return m_answers.size(); }

  bool SaveScreen(const std::string& host_path);
  bool SaveWindow(HWND hwnd, const std::string& host_path);

  // Runs script text (see the header comment). False with `error` naming the line on the first failing command.
  bool RunScript(const std::string& text, std::string& error);
  bool RunScriptFile(const std::string& host_path, std::string& error);

  // Attached mode: the commands run at the idle points of the thread's loops from now on (see the header comment).
  void Attach(const std::string& text);
  bool AttachFile(const std::string& host_path, std::string& error);
  // Called once when the attached script ended: `error` is empty when every command ran, else it names the failing
  // line. The program decides what follows (a headless run saves its screen and quits).
  void OnScriptEnd(std::function<void(const std::string& error)> done);
  // True from Attach (or RunScript) until the script ended.
  bool ScriptRunning() const { return m_running; }

  // The program's pre-translation, called for each message the driver's own loop takes, before TranslateMessage;
  // true when it took the message. An empty function removes it.
  void SetMessageFilter(std::function<bool(MSG&)> filter) { m_filter = std::move(filter); }

  // A program's own commands and conditions. A command gets the rest of its line (leading blanks removed) and
  // answers false with `error` set when it failed. A condition gets its argument and says whether it holds now;
  // `takes_argument` tells `wait` whether a lone number after the name is the condition's argument or the watchdog.
  using Command = std::function<bool(const std::string& argument, std::string& error)>;
  using Condition = std::function<bool(const std::string& argument)>;
  void RegisterCommand(const std::string& name, Command command);
  void RegisterCondition(const std::string& name, Condition condition, bool takes_argument = true);
  // Whether condition text ("NAME ARGUMENT") holds; false with `error` set for an unknown condition.
  bool ConditionHolds(const std::string& text, bool& holds, std::string& error);

 private:
  bool RunCommand(const std::string& line, std::string& error);
  // The commands over windows and controls every program may use (activate ... advance-seconds).
  void RegisterControlCommands();
  // Runs m_lines[m_next_line] and moves on; a failure goes to m_script_error with the line number.
  void RunNextLine();
  bool OnModalIdle(HWND dialog);
  bool ClickMenuPath(HWND hwnd, const std::vector<std::pair<HMENU, int>>& path);
  bool NextMenuStep();

  // After injected input: runs the loop until idle, except attached (the idle loop takes the input itself).
  void SettleInput();
  // Runs until idle and until every thread released by a clock step waits again, in rounds while they hand work back.
  void SettleThreads();
  // The next line may run at this idle point: no error, lines left, no unfinished `wait`.
  bool LineReady();
  DWORD OnThreadIdle();
  // Runs the loop until the condition holds; the real-time watchdog and the checks in nested loops share m_wait.
  bool WaitUntil(const std::string& condition, long seconds, std::string& error);
  bool AdvanceUntil(const std::string& condition, long max_ms, std::string& error);
  bool Handshake(const std::string& name, std::string& error);
  // Checks an unfinished wait at an idle point of a nested loop: true when it is over (held or failed).
  bool SettleWait();
  void EndScriptIfDone();
  void SetRunning(bool running);
  // Takes the script's lines and starts it from its first, attached or run to its end by the caller.
  void Load(const std::string& text, bool attached);

  struct RegisteredCondition {
    Condition condition;
    bool takes_argument = true;
  };
  std::map<std::string, Command> m_commands;
  std::map<std::string, RegisteredCondition> m_conditions;
  uint64_t m_log_mark = 0;  // debug texts written before the current command began
  uint64_t m_previous_log_mark = 0;  // debug texts written before the line before began
  struct Wait {
    bool active = false;
    bool failed = false;
    std::string condition;
    int64_t deadline_ms = 0;  // steady clock
    long seconds = 0;
    size_t line = 0;
  } m_wait;
  bool m_attached = false;
  bool m_running = false;
  bool m_wake_posted = false;
  bool m_end_reported = false;
  std::function<void(const std::string&)> m_on_end;
  std::function<DWORD()> m_outer_idle_hook;
  std::function<bool(MSG&)> m_filter;

  std::vector<int> m_answers;
  std::vector<std::string> m_lines;  // script lines not yet run
  size_t m_next_line = 0;
  std::string m_script_error;
  bool m_quit_seen = false;
  int m_quit_code = 0;
  HWND m_modal_dialog = nullptr;  // the modal dialog whose loop runs the current command, if any
  // The menu items still to click inside a menu loop: each pop-up and the item's position in it.
  std::vector<std::pair<HMENU, int>> m_menu_steps;
  size_t m_menu_step = 0;
  HWND m_menu_window = nullptr;
  bool m_menu_failed = false;
};

// The way from a menu down to the item with the command id, or to the item named by `texts` level by level: each
// menu on the way and the item's position in it. Empty when there is none.
std::vector<std::pair<HMENU, int>> MenuPathToId(HMENU menu, UINT id);
std::vector<std::pair<HMENU, int>> MenuPathToTexts(HMENU menu, const std::vector<std::u16string>& texts);

// Finds the descendant of `parent` (depth first, z-order) with the control id; one shown on the screen first, a
// hidden one only when none is.
HWND FindControl(HWND parent, int id);
// The visible top-level window with exactly this title (UTF-8), the one in front when several have it; null when none.
HWND FindTopLevelWindow(const std::string& title);
// Virtual key of a key name used by scripts ("RETURN", "F5", ...) or a number; 0 when unknown.
int VirtualKeyFromName(const std::string& name);

// The one switch for scripted input: while it is on, hosts drop the host machine's own mouse and keyboard events
// (the script's injected input still goes through). Script drivers turn it on while a script runs.
void SetScriptedInputActive(bool active);
bool ScriptedInputActive();

}  // namespace platform
