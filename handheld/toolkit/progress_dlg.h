// The modeless progress dialog of a route calculation: a bar that moves through the phases of the calculation and
// the route's start and end, 38 pixels above its centred place. It is the calculation's percent consumer: on its
// own thread each report draws at once and ShouldCancel keeps the user interface alive; from another thread a
// report only stores the values and posts one update (never a send, a paint or a pump), which the dialog applies
// on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/progress_consumer.h"
#include "handheld/toolkit/dialog.h"

// Private message of the progress dialog: apply the values a worker stored.
constexpr UINT kProgressDlgUpdate = WM_USER + 0x50;

class ProgressDlg : public Dialog, public IPercentConsumer {
 public:
  // `description`: string 531 as the description, else 1188. `modal`: the owner is disabled while the dialog
  // lives, so the pumping of ShouldCancel cannot start a second action.
  ProgressDlg(bool description, bool modal);
  ~ProgressDlg() override;

  void SetRouteTexts(const std::u16string& from, const std::u16string& to);
  // The number of phases 0-100 reports are spread over (1 at construction).
  void SetPhaseCount(uint32_t count);

  bool ShouldCancel() override;
  void SetPercent(int percent) override;
  // Set by an owner; read and cleared by ShouldCancel.
  void SetCancel();

  uint32_t BarPosition() const;
  HWND Owner() const { return m_owner; }

 protected:
  void DrawItemText(HDC dc, int32_t id, const RECT& rect, const std::u16string& text) override;
  INT_PTR HandleMessage(UINT message, WPARAM w_param, LPARAM l_param) override;

 private:
  bool OnOwnThread() const;
  // Moves the bar to the stored target, drawing each step once.
  void ApplyPending();
  void DrawBar(HDC dc);
  void DrawRoute(HDC dc);

  HPEN m_pen;
  HBRUSH m_brush;
  HWND m_owner = nullptr;
  DWORD m_thread = 0;
  bool m_modal;
  // The window workers post to: set once the window exists, cleared before it is destroyed.
  std::atomic<HWND> m_post_target{nullptr};

  // Guarded by m_lock: what the reports set, and whether an update is posted and not yet applied.
  mutable std::mutex m_lock;
  uint32_t m_bar = 0;
  uint32_t m_target = 0;
  uint32_t m_base = 0;
  uint32_t m_phases = 1;
  bool m_cancel = false;
  bool m_update_pending = false;
  std::u16string m_from;
  std::u16string m_to;
};
