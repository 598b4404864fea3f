// The one progress window of a desktop process and the counted handle through which jobs reach it. The window
// shows an optional time panel (estimate and elapsed time on the layer clock), the step panel with its bar, the
// micro-step panel with its bar, and a cancel button whose confirmed question sets the cancel flag for good.
//
// Threads: the window belongs to the user-interface thread that made it. A consumer operation on that thread
// applies at once and pumps the thread's queue, so a job running there keeps the window alive; SetStepPosition
// alone leaves the pump to the job's next operation (a step's file name or count, or ShouldCancel), so the new step
// and its text show in one paint instead of a paint of the step with the last step's text emptied first. On any other thread
// an operation only stores the new state under the window's lock, marks what changed and posts one update (none
// while one is pending): it never sends, paints or pumps, so a worker cannot deadlock against the window's thread
// however busy that thread is. The cancel question holds the lock while it is open, so a worker's next report waits
// for the answer and its next ShouldCancel sees it.
//
// Proxies are made and released on the user-interface thread; the window pointer and the proxy count are guarded
// by one process-wide lock. The last proxy closes the window, after an open cancel question was answered.
#pragma once

#include <atomic>
#include <memory>

#include "desktop/controls/owner_draw_button.h"
#include "desktop/controls/text_controls.h"
#include "desktop/controls/ui_resources.h"
#include "foundation/progress_consumer.h"
#include "platform/mfc/afx.h"

class CancelConfirmDialog;

class ExtProgressDialog : public CDialog, public virtual IExtendedProgressConsumer {
 public:
  // The step bar's range is 16 bits wide: larger step counts are clamped to it.
  static constexpr int kMaxStepRange = 65535;
  static constexpr UINT_PTR kTimerId = 1;
  static constexpr UINT kTimerIntervalMs = 1000;

  explicit ExtProgressDialog(bool show_time);
  ~ExtProgressDialog() override;

  // IPercentConsumer, IProgressConsumer.
  bool ShouldCancel() override;
  // The micro-step bar becomes a 0 to 100 bar at `percent`; the micro-step counters stay.
  void SetPercent(int percent) override;
  void SetInfo(const std::string& text) override;
  // IExtendedProgressConsumer.
  void SetStepCount(int count) override;
  void SetStepPosition(int position) override;
  void SetStepInfo(const std::string& text) override;
  void NextStep(const std::string& info) override;
  int GetStepPosition() override;
  void SetMicroStepCount(int count) override;
  void SetMicroStepPosition(int position) override;
  void SetMicroStepInfo(const std::string& text) override;
  void NextMicroStep(const std::string& info) override;
  int GetMicroStepPosition() override;

  void ShowExtendedInfo(bool on) { m_extended_info = on; }
  void SetEstimatedTime(CTimeSpan& estimate);
  // Removes and dispatches every message of the calling thread's queue.
  void HandleMessages();

  // Stored texts.
  void SetstrCancelTitle(CString& text) { m_str_cancel_title = text; }
  void SetstrConfirmCancel(CString& text) { m_str_confirm_cancel = text; }
  void SetstrProgressFmt(CString& text);
  void SetstrYes(CString& text) { m_str_yes = text; }
  void SetstrNo(CString& text) { m_str_no = text; }
  void SetstrElapsed(CString& text) { m_str_elapsed = text; }
  void SetstrEstimated(CString& text) { m_str_estimated = text; }
  void SetstrRemaining(CString& text) { m_str_remaining = text; }
  void SetstrVeryLong(CString& text) { m_str_very_long = text; }
  void SetstrSeconds(CString& text) { m_str_seconds = text; }
  void SetstrMinutes(CString& text) { m_str_minutes = text; }
  void SetstrHour(CString& text) { m_str_hour = text; }
  // Texts shown at once.
  void SetstrTitle(CString& text) { SetWindowText(text); }
  void SetstrCancel(CString& text) { m_cancel_button.SetWindowText(text); }
  void SetstrTimeInfo(CString& text);
  void SetstrProgessInfo(CString& text);
  void SetstrStepInfo(CString& text);

  // What the panels show (tests and the demo read them).
  const MessageText& TimePanel() const { return m_time_panel; }
  const MessageText& TotalPanel() const { return m_total_panel; }
  const MessageText& PartialPanel() const { return m_partial_panel; }
  bool ShowsTime() const { return m_show_time; }
  bool IsClockRunning() const { return m_clock_running; }
  bool IsQuestionOpen() const { return m_confirmation != nullptr; }
  // The thread the window belongs to.
  DWORD OwnerThread() const { return m_owner_thread; }

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}
  void DoDataExchange(CDataExchange* dx) override;
  void PostNcDestroy() override;

  afx_msg void OnBtnCancel();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg LRESULT OnApplyUpdate(WPARAM, LPARAM);
  void ResetMicroSteps();
  void SetStrings();
  DECLARE_MESSAGE_MAP()

 private:
  // What changed since the window last showed the state.
  enum Change : unsigned {
    kStepBar = 1,
    kMicroBar = 2,
    kStepLine = 4,
    kMicroLine = 8,
    kClock = 16,
  };
  bool OnOwnerThread() const;
  // Marks the change; applies it at once on the window's thread, else posts one update. Called under the lock.
  void Changed(unsigned change);
  void Apply(unsigned change);
  void SetMicroStepCountLocked(int count);
  void SetStepPositionLocked(int position, const std::string* info);
  void UpdateTimeLines();
  CString FormatStepLine() const;

  CancelConfirmDialog* m_confirmation = nullptr;
  CMutex m_lock;
  bool m_cancelled = false;
  std::atomic<bool> m_extended_info = false;
  bool m_show_time;
  // Written under the lock; the two position getters read them without it.
  std::atomic<int> m_step_count = 0;
  std::atomic<int> m_step_position = 0;
  std::atomic<int> m_micro_count = 0;
  std::atomic<int> m_micro_position = 0;
  UiResources* m_resources;
  MessageText m_time_panel{3};
  MessageText m_total_panel{1};
  MessageText m_partial_panel{1};
  CTime m_start_time;
  CTimeSpan m_estimate;
  // The state the bars and lines show, kept under the lock for the window's thread to apply.
  int m_step_bar_max = 1;
  int m_step_bar_pos = 0;
  int m_micro_bar_max = 1;
  int m_micro_bar_pos = 0;
  // What the bar controls were last given: a copy reports after every chunk, and most reports change nothing the
  // bars show. {-1, -1} until the window's bars are made.
  struct BarShown {
    int max = -1;
    int pos = -1;
  };
  BarShown m_step_bar_shown;
  BarShown m_micro_bar_shown;
  CString m_step_line;
  CString m_micro_line;
  bool m_clock_running = false;
  bool m_clock_frozen = false;
  unsigned m_pending = 0;
  bool m_update_posted = false;
  DWORD m_owner_thread;
  bool m_delete_on_destroy = false;

  CString m_str_cancel_title;
  CString m_str_confirm_cancel;
  CString m_str_total;
  CString m_str_partial;
  CString m_str_progress_fmt;
  CString m_str_yes;
  CString m_str_no;
  CString m_str_cancel;
  CString m_str_time;
  CString m_str_elapsed;
  CString m_str_estimated;
  CString m_str_remaining;
  CString m_str_very_long;
  CString m_str_seconds;
  CString m_str_minutes;
  CString m_str_hour;

  OwnerDrawButton m_cancel_button;
  CProgressCtrl m_total_bar;
  CProgressCtrl m_partial_bar;
};

// The cancel question: a caption and one line over the accepting and the refusing button.
class CancelConfirmDialog : public CDialog {
 public:
  CancelConfirmDialog();
  void SetTexts(const CString& title, const CString& yes, const CString& no, MessageText* question);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
  DECLARE_MESSAGE_MAP()

 private:
  CString m_title;
  CString m_yes;
  CString m_no;
  MessageText* m_question = nullptr;
  OwnerDrawButton m_ok;
  OwnerDrawButton m_cancel;
  CBrush m_brush;
  CFont m_fonts[4];
};

// The counted handle of the one window. Made and released on the user-interface thread.
class ExtProgressDialogProxy {
 public:
  ExtProgressDialogProxy() : ExtProgressDialogProxy(false) {}
  // Makes the window when there is none; a window that exists keeps its time panel or lack of it.
  explicit ExtProgressDialogProxy(bool show_time);
  ~ExtProgressDialogProxy();
  ExtProgressDialogProxy(const ExtProgressDialogProxy&) = delete;
  ExtProgressDialogProxy& operator=(const ExtProgressDialogProxy&) { return *this; }

  // Null when there is no window.
  ExtProgressDialog* operator->() const;
  IExtendedProgressConsumer* getExtConsumerInterface() const;

  // The live proxies of the process (tests).
  static int Count();
};
