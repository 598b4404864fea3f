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
// Every command but `answer` runs the loop until idle afterwards. When a command opens a modal dialog, the
// commands after it run inside the dialog's modal loop (each time the loop is idle, the next pending answer is
// given or else the next command runs), so a script clicks, types and answers inside dialogs in reading order.
// There the messages a command causes pass the dialog manager first (Enter, Esc, Tab, arrows), as in the loop.
// Inside a menu loop (a menu bar or TrackPopupMenu) answers are kept for the next dialog: the commands run instead.
#pragma once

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
  // Advances the installed fake clock and runs until idle. False when the layer's clock is not a fake clock.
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

 private:
  bool RunCommand(const std::string& line, std::string& error);
  // Runs m_lines[m_next_line] and moves on; a failure goes to m_script_error with the line number.
  void RunNextLine();
  bool OnModalIdle(HWND dialog);
  bool ClickMenuPath(HWND hwnd, const std::vector<std::pair<HMENU, int>>& path);
  bool NextMenuStep();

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

// Finds the descendant of `parent` (depth first, z-order) with the control id.
HWND FindControl(HWND parent, int id);
// Virtual key of a key name used by scripts ("RETURN", "F5", ...) or a number; 0 when unknown.
int VirtualKeyFromName(const std::string& name);

}  // namespace platform
