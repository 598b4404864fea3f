// The progress window, its cancel question and the counted handle (ext_progress_dialog.h).
#include "desktop/progress/ext_progress_dialog.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "desktop/resources/progress_resources.h"
#include "platform/mfc/afx_msgmap.h"

namespace {

using desktop_resources::kIdcPartialBar;
using desktop_resources::kIdcProgressCancel;
using desktop_resources::kIdcTotalBar;
using desktop_resources::kIddCancelConfirm;
using desktop_resources::kIddProgress;

// Posted by operations off the window's thread: apply what changed.
constexpr UINT kApplyUpdateMessage = WM_USER + 0x200;

constexpr int kWidth = 330;
constexpr int kHeightWithTime = 325;
// The 80 pixels less are the time panel's height of 70 and the gap of 10 below it.
constexpr int kHeightWithoutTime = 245;

// The window and the live proxies of the process.
std::mutex g_proxy_mutex;
// Read and changed under g_proxy_mutex; null while there is no window.
ExtProgressDialog* g_window = nullptr;
// Also counts proxies that got no window, since their destructors count down all the same.
int g_proxy_count = 0;
// The last proxy went while the cancel question was open: the window closes once the question is answered.
bool g_close_after_question = false;

// A unit text inside a span format: its percent signs are text, not fields.
CString Literal(const CString& text) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    // "5%" becomes "5%%", which CTimeSpan::Format turns back into "5%".
    out += text[i] == '%' ? CString("%%") : CString(text.Mid(i, 1));
  }
  return out;
}

// The step format filled with position and count: the first two "%d" take them, "%%" is a percent sign and any
// other conversion stays as written, so a format from a string table can never read an argument that is not there.
CString FillStepFormat(const CString& format, int position, int count) {
  CString out;
  int used = 0;
  const char* p = format;
  while (*p != '\0') {
    // Tested before "%d", so that "%%d" yields the text "%d" and uses up no number. At the end of
    // the text p[1] is the terminating zero, which matches neither case.
    if (p[0] == '%' && p[1] == '%') {
      out += "%";
      p += 2;
    } else if (p[0] == '%' && p[1] == 'd' && used < 2) {
      CString number;
      number.Format("%d", used == 0 ? position : count);
      out += number;
      ++used;
      p += 2;
    } else {
      char c[2] = {*p, '\0'};
      out += c;
      ++p;
    }
  }
  return out;
}

bool AppThreadCheck(const char* what) {
  CWinApp* app = AfxGetApp();
  // Without an application object, or before its thread id is known, there is nothing to compare,
  // and the answer is true. A false result only writes a debug line; the caller decides what to
  // do.
  if (app == nullptr || app->m_nThreadID == 0 || app->m_nThreadID == ::GetCurrentThreadId()) return true;
  CString text;
  text.Format("ExtProgressDialogProxy: %s off the user-interface thread\n", what);
  ::OutputDebugStringA(text);
  return false;
}

}  // namespace

// ExtProgressDialog

BEGIN_MESSAGE_MAP(ExtProgressDialog, CDialog)
  ON_BN_CLICKED(3009, OnBtnCancel)
  ON_WM_CTLCOLOR()
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_MESSAGE(kApplyUpdateMessage, OnApplyUpdate)
END_MESSAGE_MAP()

ExtProgressDialog::ExtProgressDialog(bool show_time)
    : CDialog(kIddProgress, nullptr),
      m_show_time(show_time),
      m_resources(&UiResources::Instance()),
      m_owner_thread(::GetCurrentThreadId()) {
  // Has to come before Create, which runs OnInitDialog, where these texts are put into the panels
  // and the button. If Create fails, m_hWnd stays null, and the proxy checks for that.
  SetStrings();
  Create(kIddProgress, nullptr);
}

ExtProgressDialog::~ExtProgressDialog() {
  // When PostNcDestroy deletes the object, MFC has already detached the handle, so the window is
  // not destroyed a second time.
  if (m_hWnd != nullptr) DestroyWindow();
}

void ExtProgressDialog::SetStrings() {
  m_str_cancel_title = "Cancel";
  m_str_confirm_cancel = "Do you really want to cancel?";
  m_str_total = "Total";
  m_str_partial = "Partial step";
  m_str_progress_fmt = "Section %d of %d";
  m_str_yes = "Yes";
  m_str_no = "No";
  m_str_cancel = "Cancel";
  m_str_time = "Time";
  m_str_elapsed = "Elapsed: ";
  m_str_estimated = "Estimated: Less than ";
  m_str_remaining = "Remaining: ";
}

void ExtProgressDialog::DoDataExchange(CDataExchange* dx) {
  // CDialog::OnInitDialog triggers this exchange, which attaches the button and bars to their
  // controls. They can be used only after that call.
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kIdcProgressCancel, m_cancel_button);
  DDX_Control(dx, kIdcTotalBar, m_total_bar);
  DDX_Control(dx, kIdcPartialBar, m_partial_bar);
}

BOOL ExtProgressDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_cancel_button.SetFont(m_resources->GetFont(UiResources::kBold, 0));
  SetWindowPos(nullptr, 0, 0, kWidth, m_show_time ? kHeightWithTime : kHeightWithoutTime,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CenterWindow();
  CRect client;
  GetClientRect(&client);
  const int cw = client.Width();
  const int ch = client.Height();
  const int w = cw - 20;
  // With the clock, the time panel takes 10 to 80 and y moves to 90, so the total panel covers 90
  // to 170 and the partial panel 180 to 260. Each bar sits 40 pixels below its panel's top.
  int y = 10;
  if (m_show_time) {
    m_time_panel.SetOrigin(10, 10);
    m_time_panel.SetSize(w, 70);
    m_time_panel.SetCaption(m_str_time);
    m_start_time = CTime::GetCurrentTime();
    SetTimer(kTimerId, kTimerIntervalMs);
    m_clock_running = true;
    m_time_panel.SetLine(m_str_estimated + m_estimate.Format("%H:%M. "), 0);
    m_time_panel.SetLine(m_str_elapsed + CTimeSpan(0).Format("%H:%M:%S. "), 1);
    y = 90;
  }
  m_total_panel.SetOrigin(10, y);
  m_total_panel.SetSize(w, 80);
  m_total_bar.MoveWindow(20, y + 40, cw - 50, 25);
  m_partial_panel.SetOrigin(10, y + 90);
  m_partial_panel.SetSize(w, 80);
  m_partial_bar.MoveWindow(20, y + 130, cw - 50, 25);
  PanelColors::ApplyToButton(m_cancel_button, 0);
  m_cancel_button.MoveWindow(cw / 2 - 89, ch - 32, 178, 28);
  m_total_panel.SetCaption(m_str_total);
  m_partial_panel.SetCaption(m_str_partial);
  m_cancel_button.SetWindowText(m_str_cancel);
  // The controls are new, so the record of what they show starts afresh before Apply compares
  // against it.
  m_step_bar_shown = BarShown{};
  m_micro_bar_shown = BarShown{};
  Apply(kStepBar | kMicroBar);
  return TRUE;
}

bool ExtProgressDialog::OnOwnerThread() const { return ::GetCurrentThreadId() == m_owner_thread; }

// Runs the thread's waiting messages so that the window stays alive during a long operation.
// Handlers run inside this call: a click on Cancel opens the question here, and the progress call
// that led here returns only after the answer.
void ExtProgressDialog::HandleMessages() {
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Left for the loop that owns the thread.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      // PeekMessage has taken the quit message out, so it is posted again. Going on with the loop
      // would fetch it again without end.
      break;
    }
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_nThreadID == ::GetCurrentThreadId() && app->PreTranslateMessage(&msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

// The caller must hold m_lock. On the window's thread the change is applied at once, together with
// any left pending by another thread. Elsewhere the flags are collected and one message is posted;
// a thousand micro steps made before the window gets to it still cost a single message.
void ExtProgressDialog::Changed(unsigned change) {
  m_pending |= change;
  if (OnOwnerThread()) {
    const unsigned pending = m_pending;
    m_pending = 0;
    Apply(pending);
  } else if (!m_update_posted && m_hWnd != nullptr) {
    m_update_posted = true;
    ::PostMessageA(m_hWnd, kApplyUpdateMessage, 0, 0);
  }
}

LRESULT ExtProgressDialog::OnApplyUpdate(WPARAM, LPARAM) {
  CSingleLock lock(&m_lock, TRUE);
  // Reset under the lock together with the pending flags, so a change made after this point posts
  // a message of its own. If the window's thread has applied the flags meanwhile, pending is 0 and
  // Apply does nothing.
  m_update_posted = false;
  const unsigned pending = m_pending;
  m_pending = 0;
  Apply(pending);
  return 0;
}

// The flags only say what changed; the values are read from the fields now, so states in between
// are skipped. It touches controls and must run on the window's thread with m_lock held.
void ExtProgressDialog::Apply(unsigned change) {
  if (m_hWnd == nullptr) return;
  const auto show = [](CProgressCtrl& bar, BarShown& shown, int max, int pos) {
    if (bar.m_hWnd == nullptr) return;
    // The range goes first, because the control limits a position to its current range; after a
    // new range the position is sent again even if it is the same number.
    if (shown.max != max) bar.SetRange32(0, max);
    if (shown.max != max || shown.pos != pos) bar.SetPos(pos);
    shown = BarShown{max, pos};
  };
  if ((change & kStepBar) != 0) show(m_total_bar, m_step_bar_shown, m_step_bar_max, m_step_bar_pos);
  if ((change & kMicroBar) != 0) show(m_partial_bar, m_micro_bar_shown, m_micro_bar_max, m_micro_bar_pos);
  // A line changes the inside of its panel from the line down to the bar (the bar, in the panel's lower 40 pixels,
  // repaints itself when its fill changes), without erasing: the panel fills its whole box when painted, and draws
  // only the texts that reach into the area, so the caption above stays as it is.
  const auto invalidate_texts = [this](MessageText& panel) {
    const RECT box = panel.GetRect();
    const RECT inside{box.left + 1, panel.LineTop(0), box.right - 1, box.bottom - 40};
    InvalidateRect(&inside, FALSE);
  };
  if ((change & kStepLine) != 0) {
    m_total_panel.SetLine(m_step_line, 0);
    invalidate_texts(m_total_panel);
  }
  if ((change & kMicroLine) != 0) {
    m_partial_panel.SetLine(m_micro_line, 0);
    invalidate_texts(m_partial_panel);
  }
  // Stops the timer on the window's thread, which owns it. m_clock_running keeps it from being
  // stopped twice.
  if ((change & kClock) != 0 && m_clock_frozen && m_clock_running) {
    KillTimer(kTimerId);
    m_clock_running = false;
  }
}

bool ExtProgressDialog::ShouldCancel() {
  CSingleLock lock(&m_lock, TRUE);
  // On the window's thread a click on Cancel is handled right here, so the flag read below already
  // includes its answer. Other threads just read the flag.
  if (OnOwnerThread()) HandleMessages();
  return m_cancelled;
}

void ExtProgressDialog::SetPercent(int percent) {
  CSingleLock lock(&m_lock, TRUE);
  if (OnOwnerThread()) HandleMessages();
  // Borrows the partial bar with a range of 0 to 100 and leaves the micro step position and count
  // as they are.
  m_micro_bar_max = 100;
  m_micro_bar_pos = percent;
  Changed(kMicroBar);
}

void ExtProgressDialog::SetInfo(const std::string& text) {
  CSingleLock lock(&m_lock, TRUE);
  // Takes m_lock a second time on the same thread, so the lock must allow re-entry.
  SetMicroStepInfo(text);
}

void ExtProgressDialog::SetStepCount(int count) {
  CSingleLock lock(&m_lock, TRUE);
  m_step_position = 0;
  m_step_count = count;
  if (count > 0) {
    // Only the bar's range is capped; m_step_count keeps the full number for the step line and for
    // the test for the last step.
    m_step_bar_max = std::min(count, kMaxStepRange);
    m_step_bar_pos = 0;
  } else {
    // Without steps the bar runs from 0 to 1 and stands at 1, so it shows as full.
    m_step_bar_max = 1;
    m_step_bar_pos = 1;
  }
  Changed(kStepBar);
  if (OnOwnerThread()) HandleMessages();
}

CString ExtProgressDialog::FormatStepLine() const {
  return FillStepFormat(m_str_progress_fmt, m_step_position, m_step_count);
}

// The caller holds m_lock. With extended info the line reads like "Section 2 of 5 [ text ]";
// without it, or with an empty text, the bracket is left out. A new step also empties the partial
// line and resets its bar.
void ExtProgressDialog::SetStepPositionLocked(int position, const std::string* info) {
  m_step_position = position;
  m_step_bar_pos = position;
  m_step_line = FormatStepLine();
  if (info != nullptr && !info->empty() && m_extended_info) {
    m_step_line += " [ ";
    m_step_line += info->c_str();
    m_step_line += " ]";
  }
  ResetMicroSteps();
  unsigned change = kStepBar | kStepLine;
  // Exactly the last step freezes the clock. The timer itself is stopped later, in Apply, since
  // this may run on another thread.
  if (m_step_position == m_step_count) {
    m_clock_frozen = true;
    change |= kClock;
  }
  Changed(change);
}

void ExtProgressDialog::ResetMicroSteps() {
  m_micro_line.Empty();
  // A count of 0 leaves the partial bar full, at 1 of 1, until the new step sets its own count.
  SetMicroStepCountLocked(0);
  Changed(kMicroLine | kMicroBar);
}

void ExtProgressDialog::SetStepPosition(int position) {
  CSingleLock lock(&m_lock, TRUE);
  SetStepPositionLocked(position, nullptr);
}

void ExtProgressDialog::NextStep(const std::string& info) {
  CSingleLock lock(&m_lock, TRUE);
  SetStepPositionLocked(m_step_position + 1, &info);
  if (OnOwnerThread()) HandleMessages();
}

void ExtProgressDialog::SetStepInfo(const std::string& text) {
  CSingleLock lock(&m_lock, TRUE);
  // The text replaces the whole step line, section numbers included, until the next change of
  // step. Without extended info it is dropped, but waiting messages are still handled.
  if (m_extended_info) {
    m_step_line = text.c_str();
    Changed(kStepLine);
  }
  if (OnOwnerThread()) HandleMessages();
}

int ExtProgressDialog::GetStepPosition() { return m_step_position; }

// The caller holds m_lock and must report kMicroBar to Changed, since this sets only the fields.
void ExtProgressDialog::SetMicroStepCountLocked(int count) {
  m_micro_position = 0;
  m_micro_count = count;
  if (count > 0) {
    m_micro_bar_max = count;
    m_micro_bar_pos = 0;
  } else {
    m_micro_bar_max = 1;
    m_micro_bar_pos = 1;
  }
}

void ExtProgressDialog::SetMicroStepCount(int count) {
  CSingleLock lock(&m_lock, TRUE);
  SetMicroStepCountLocked(count);
  Changed(kMicroBar);
  if (OnOwnerThread()) HandleMessages();
}

void ExtProgressDialog::SetMicroStepPosition(int position) {
  CSingleLock lock(&m_lock, TRUE);
  m_micro_position = position;
  m_micro_bar_pos = position;
  Changed(kMicroBar);
  if (OnOwnerThread()) HandleMessages();
}

void ExtProgressDialog::SetMicroStepInfo(const std::string& text) {
  CSingleLock lock(&m_lock, TRUE);
  m_micro_line = text.c_str();
  Changed(kMicroLine);
  if (OnOwnerThread()) HandleMessages();
}

void ExtProgressDialog::NextMicroStep(const std::string& info) {
  CSingleLock lock(&m_lock, TRUE);
  unsigned change = kMicroBar;
  // An empty text keeps the line of the step before, so a loop can count on without repeating its
  // text.
  if (!info.empty()) {
    m_micro_line = info.c_str();
    change |= kMicroLine;
  }
  m_micro_position = m_micro_position + 1;
  m_micro_bar_pos = m_micro_position;
  Changed(change);
  if (OnOwnerThread()) HandleMessages();
}

int ExtProgressDialog::GetMicroStepPosition() { return m_micro_position; }

void ExtProgressDialog::SetstrProgressFmt(CString& text) {
  CSingleLock lock(&m_lock, TRUE);
  // Takes effect at the next change of step; the line on show is not formatted again.
  m_str_progress_fmt = text;
}

void ExtProgressDialog::SetstrTimeInfo(CString& text) {
  m_time_panel.SetCaption(text);
  if (m_hWnd != nullptr && m_show_time) {
    RECT rect = m_time_panel.GetRect();
    InvalidateRect(&rect, TRUE);
  }
}

void ExtProgressDialog::SetstrProgessInfo(CString& text) {
  // This is the caption above the total bar, not the step line below it.
  m_total_panel.SetCaption(text);
  if (m_hWnd != nullptr) {
    RECT rect = m_total_panel.GetRect();
    InvalidateRect(&rect, TRUE);
  }
}

void ExtProgressDialog::SetstrStepInfo(CString& text) {
  // This is the caption above the partial bar; the text that changes with the work comes from
  // SetMicroStepInfo.
  m_partial_panel.SetCaption(text);
  if (m_hWnd != nullptr) {
    RECT rect = m_partial_panel.GetRect();
    InvalidateRect(&rect, TRUE);
  }
}

void ExtProgressDialog::SetEstimatedTime(CTimeSpan& estimate) {
  // Kept even when nothing can be drawn yet, as OnInitDialog and later timer ticks read it.
  m_estimate = estimate;
  if (m_show_time && m_hWnd != nullptr) UpdateTimeLines();
}

void ExtProgressDialog::OnTimer(UINT_PTR id) {
  if (id != kTimerId || !m_show_time) {
    Default();
    return;
  }
  bool frozen = false;
  {
    CSingleLock lock(&m_lock, TRUE);
    // Copied out under the lock, which is released before any drawing work starts.
    frozen = m_clock_frozen;
  }
  if (frozen) {
    // A tick can arrive after the last step but before Apply has handled kClock; the timer is then
    // stopped here.
    if (m_clock_running) KillTimer(kTimerId);
    m_clock_running = false;
    return;
  }
  UpdateTimeLines();
}

void ExtProgressDialog::UpdateTimeLines() {
  // Whole minutes, cut towards zero: 59 seconds give 0, and 3900 seconds give 65 and take the
  // branch with hours. An estimate of -60 seconds gives -1, which selects the text for a very long
  // time.
  const int64_t minutes = m_estimate.GetTotalSeconds() / 60;
  CString estimate_line;
  if (minutes == -1) {
    estimate_line = m_str_very_long + "1 " + m_str_hour;
  } else if (minutes >= 60) {
    estimate_line =
        m_str_estimated + m_estimate.Format(CString("%H ") + Literal(m_str_hour) + " %M " + Literal(m_str_minutes) + ".");
  } else {
    estimate_line = m_str_estimated + m_estimate.Format(CString("%M ") + Literal(m_str_minutes) + ".");
  }
  m_time_panel.SetLine(estimate_line, 0);
  // A frozen clock keeps its elapsed line.
  bool frozen = false;
  {
    CSingleLock lock(&m_lock, TRUE);
    frozen = m_clock_frozen;
  }
  if (!frozen) {
    const CTimeSpan elapsed = CTime::GetCurrentTime() - m_start_time;
    const int64_t seconds = elapsed.GetTotalSeconds();
    CString format;
    // 59 seconds show seconds alone, 75 seconds show 01 and 15 with the minute and second texts,
    // and from 3600 seconds the hours come in front. The unit texts pass through Format as well,
    // hence Literal.
    if (seconds >= 3600) {
      format = CString("%H ") + Literal(m_str_hour) + " %M " + Literal(m_str_minutes) + " %S''.";
    } else if (seconds >= 60) {
      format = CString("%M ") + Literal(m_str_minutes) + " %S " + Literal(m_str_seconds) + ".";
    } else {
      format = CString("%S ") + Literal(m_str_seconds) + ".";
    }
    m_time_panel.SetLine(m_str_elapsed + elapsed.Format(format), 1);
  }
  RECT rect = m_time_panel.GetRect();
  InvalidateRect(&rect, TRUE);
}

void ExtProgressDialog::OnPaint() {
  // Must be made even if no panel is drawn: CPaintDC marks the update area as valid, and without
  // that Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  // A copy changes one line at a time and invalidates only that panel's part: a panel outside the update area
  // would be clipped whole, so it is neither fitted nor drawn. A changed panel is always invalidated with its change.
  const auto draw = [&dc](MessageText& panel) {
    const RECT box = panel.GetRect();
    if (dc.RectVisible(&box)) panel.Draw(&dc);
  };
  if (m_show_time) draw(m_time_panel);
  draw(m_total_panel);
  draw(m_partial_panel);
}

HBRUSH ExtProgressDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
  HBRUSH brush = PanelColors::OnCtlColor(dc, wnd, type);
  // A null brush means PanelColors leaves this control to the dialog's own colours.
  return brush != nullptr ? brush : CDialog::OnCtlColor(dc, wnd, type);
}

void ExtProgressDialog::OnBtnCancel() {
  // DoModal runs its own message loop, so a second click or the Esc key can arrive here while the
  // question is on screen.
  if (m_confirmation != nullptr) return;  // the question is open already
  {
    // Held for as long as the question is open: a worker thread that reports progress or asks
    // ShouldCancel waits until it is answered. The block must end before the closing code below,
    // which may delete this object and the lock with it.
    CSingleLock lock(&m_lock, TRUE);
    MessageText question(1);
    question.SetCaption(m_str_cancel_title);
    question.SetLine(m_str_confirm_cancel, 0);
    question.SetOrigin(10, 10);
    question.SetSize(250, 45);
    CancelConfirmDialog dialog;
    // Set just around DoModal, because the dialog lives on this stack frame and the pointer must
    // not outlast it.
    m_confirmation = &dialog;
    dialog.SetTexts(m_str_cancel_title, m_str_yes, m_str_no, &question);
    // Only the Yes button sets the flag; No and Esc leave the operation running.
    if (dialog.DoModal() == IDOK) m_cancelled = true;
    m_confirmation = nullptr;
  }
  // The last proxy went while the question was open: the window closes now.
  bool close = false;
  {
    std::lock_guard guard(g_proxy_mutex);
    // A proxy made while the question was open clears the flag and raises the count, so the window
    // then stays.
    if (g_close_after_question && g_window == this && g_proxy_count == 0) {
      // Taken out under the mutex, so a proxy made from here on builds a new window instead of
      // getting the one about to go.
      g_window = nullptr;
      g_close_after_question = false;
      close = true;
    }
  }
  if (close) {
    m_delete_on_destroy = true;
    // Called after the mutex is released; no member may be touched once it returns.
    DestroyWindow();  // deletes the object (PostNcDestroy)
  }
}

// Esc and the close box lead to the question too. The base version would call EndDialog, which
// hides a modeless dialog without destroying it.
void ExtProgressDialog::OnCancel() { OnBtnCancel(); }

void ExtProgressDialog::PostNcDestroy() {
  // Only the late close in OnBtnCancel sets the mark. The proxy's destructor deletes the window
  // itself, and deleting here as well would free it twice.
  if (m_delete_on_destroy) delete this;
}

// CancelConfirmDialog

BEGIN_MESSAGE_MAP(CancelConfirmDialog, CDialog)
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CancelConfirmDialog::CancelConfirmDialog() : CDialog(kIddCancelConfirm, nullptr) {
  // A member, since OnCtlColor hands out its handle and Windows goes on using the brush after the
  // handler returns.
  m_brush.CreateSolidBrush(kPanelColor);
}

// To be called before DoModal, because OnInitDialog reads the texts. The question is not copied or
// owned; it must live until the dialog has closed.
void CancelConfirmDialog::SetTexts(const CString& title, const CString& yes, const CString& no, MessageText* question) {
  m_title = title;
  m_yes = yes;
  m_no = no;
  m_question = question;
}

void CancelConfirmDialog::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDOK, m_ok);
  DDX_Control(dx, IDCANCEL, m_cancel);
}

BOOL CancelConfirmDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  SetWindowText(m_title);
  m_ok.SetWindowText(m_yes);
  m_cancel.SetWindowText(m_no);
  if (m_question != nullptr) {
    const SIZE size = m_question->GetSize();
    // Leaves room around the question and for the buttons below it: a size of 250 by 45 gives a
    // window of 280 by 123.
    SetWindowPos(nullptr, 0, 0, size.cx + 30, size.cy + 78, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  CClientDC dc(this);
  const int dpi = dc.GetDeviceCaps(LOGPIXELSX);
  const int heights[4] = {10, 10, 11, 11};
  const int weights[4] = {FW_NORMAL, FW_BOLD, FW_BOLD, FW_NORMAL};
  for (int i = 0; i < 4; ++i) {
    // A font made earlier is kept, since a CFont that already holds a handle must not be created
    // again.
    if (m_fonts[i].GetSafeHandle() != nullptr) continue;
    LOGFONTA font{};
    // MulDiv rounds to the nearest whole number: height 11 at 120 dpi gives 13. The minus sign
    // asks for character height rather than cell height.
    font.lfHeight = -MulDiv(heights[i], dpi, 100);
    font.lfWeight = weights[i];
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH;
    // The structure was zeroed, and at most size - 1 bytes are copied, so the name stays
    // terminated.
    std::strncpy(font.lfFaceName, "Verdana", sizeof font.lfFaceName - 1);
    m_fonts[i].CreateFontIndirect(&font);
  }
  for (OwnerDrawButton* button : {&m_ok, &m_cancel}) {
    PanelColors::ApplyToButton(*button, 0);
    button->SetFlatFocus(FALSE);
    button->SetBorder(FALSE);
    button->SetFrame(TRUE);
    button->SetFont(&m_fonts[1]);
  }
  CRect client;
  GetClientRect(&client);
  const int cw = client.Width();
  const int ch = client.Height();
  // Two buttons of 92 pixels with a gap of 40 around the middle: in a client area 280 wide they
  // cover 28 to 120 and 160 to 252.
  m_ok.MoveWindow(cw / 2 - 112, ch - 32, 92, 28);
  m_cancel.MoveWindow(cw / 2 + 20, ch - 32, 92, 28);
  return TRUE;
}

void CancelConfirmDialog::OnPaint() {
  CPaintDC dc(this);
  if (m_question != nullptr) m_question->Draw(&dc);
}

HBRUSH CancelConfirmDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
  // Static texts and list boxes get white text on the panel colour; the dialog's own background
  // just needs the brush. The brush stays the dialog's property.
  if (type == CTLCOLOR_LISTBOX || type == CTLCOLOR_STATIC) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kWhiteColor);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
  }
  if (type == CTLCOLOR_DLG) {
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
  }
  return CDialog::OnCtlColor(dc, wnd, type);
}

// ExtProgressDialogProxy

ExtProgressDialogProxy::ExtProgressDialogProxy(bool show_time) {
  // Held while the window is built. std::mutex is not recursive, so nothing that runs during the
  // creation may make or use a proxy.
  std::lock_guard guard(g_proxy_mutex);
  // Only the proxy that makes the window decides on the clock; show_time has no effect while one
  // exists.
  if (g_window == nullptr) {
    // The window belongs to the thread that makes it: only the user-interface thread may.
    if (AppThreadCheck("made")) {
      auto* window = new ExtProgressDialog(show_time);
      if (window->m_hWnd != nullptr) {
        g_window = window;
      } else {
        // g_window stays null, so the next proxy tries again.
        delete window;
      }
    }
  } else if (g_window->OwnerThread() != ::GetCurrentThreadId()) {
    AppThreadCheck("made");
  }
  // A new user cancels a close that was waiting for the answer to the question.
  g_close_after_question = false;
  ++g_proxy_count;
}

ExtProgressDialogProxy::~ExtProgressDialogProxy() {
  ExtProgressDialog* closing = nullptr;
  {
    std::lock_guard guard(g_proxy_mutex);
    // Other proxies still use the window, or none was ever made: there is nothing to close.
    if (--g_proxy_count > 0 || g_window == nullptr) return;
    if (g_window->OwnerThread() != ::GetCurrentThreadId()) {
      // Only the window's thread may close it: it closes when that thread answers a question or makes and
      // releases the next proxy.
      AppThreadCheck("released");
      return;
    }
    if (g_window->IsQuestionOpen()) {
      // The question runs further up this very thread's stack: the window closes when it is answered.
      g_close_after_question = true;
      return;
    }
    closing = g_window;
    // Taken out under the mutex but destroyed after it is released, since DestroyWindow runs
    // window handlers, and code of the window locks this mutex too.
    g_window = nullptr;
  }
  closing->DestroyWindow();
  // DestroyWindow leaves the object alive here, because m_delete_on_destroy is set only by the
  // late close.
  delete closing;
}

ExtProgressDialog* ExtProgressDialogProxy::operator->() const {
  std::lock_guard guard(g_proxy_mutex);
  // Null when no window could be made, so callers must check. The mutex covers only this read; the
  // caller's proxy has to stay alive while the pointer is used.
  return g_window;
}

IExtendedProgressConsumer* ExtProgressDialogProxy::getExtConsumerInterface() const {
  std::lock_guard guard(g_proxy_mutex);
  return g_window;
}

int ExtProgressDialogProxy::Count() {
  std::lock_guard guard(g_proxy_mutex);
  return g_proxy_count;
}
