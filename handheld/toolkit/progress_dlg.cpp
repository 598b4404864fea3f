/*
 * Reports only raise a target percentage, and the bar catches up one percent at a time on the
 * thread that built the dialog. SetPercent stores the target under m_lock, then calls ApplyPending
 * directly on that thread; from another thread it posts kProgressDlgUpdate, and HandleMessage runs
 * the same ApplyPending. The drawing methods copy what they need under m_lock and draw after
 * releasing it. They take the lock themselves, so a caller must not hold it.
 */
#include "handheld/toolkit/progress_dlg.h"

#include "handheld/toolkit/resource_instance.h"
#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/threads.h"
#include "platform/user/user.h"

namespace {

constexpr COLORREF kBarColour = 0x9C7129;
constexpr COLORREF kRouteColour = 0x00C0F0;

}  // namespace

ProgressDlg::ProgressDlg(bool description, bool modal)
    : Dialog(u"ProgressDlg"),
      m_pen(CreatePen(PS_SOLID, 1, kBarColour)),
      m_brush(CreateSolidBrush(kBarColour)),
      m_modal(modal) {
  AddStatic(u"Desc", description ? 531 : 1188);
  AddStatic(u"Bar", 101);
  AddStatic(u"RouteFrom", 102);
  AddStatic(u"RouteTo", 103);
  m_owner = GetActiveWindow();
  if (!m_owner) m_owner = GetForegroundWindow();
  m_thread = GetCurrentThreadId();
  const std::vector<uint8_t> block = MakeTemplate();
  // The pointer becomes Dialog* before it becomes an LPARAM: with two base classes, the number
  // must be the address of the Dialog part. The template block has to outlive this call.
  CreateDialogIndirectParamW(ResourceInstance(), reinterpret_cast<LPCDLGTEMPLATE>(block.data()), m_owner,
                             &Dialog::DialogProc, reinterpret_cast<LPARAM>(static_cast<Dialog*>(this)));
  m_post_target.store(m_hwnd);
  if (m_hwnd) {
    RECT rect{0, 0, 0, 0};
    GetWindowRect(m_hwnd, &rect);
    SetWindowPos(m_hwnd, nullptr, rect.left, rect.top - 38, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(m_hwnd);
    ShowWindow(m_hwnd, SW_SHOW);
    SendMessageW(m_hwnd, WM_PAINT, 0, 0);
  }
  if (m_modal && m_owner) EnableWindow(m_owner, FALSE);
}

ProgressDlg::~ProgressDlg() {
  // Reports that load the target after this find null and post nothing to the dying window.
  m_post_target.store(nullptr);
  if (m_hwnd) DestroyWindow(m_hwnd);
  if (m_modal && m_owner) EnableWindow(m_owner, TRUE);
  DeleteObject(m_brush);
  DeleteObject(m_pen);
}

bool ProgressDlg::OnOwnThread() const { return GetCurrentThreadId() == m_thread; }

void ProgressDlg::SetRouteTexts(const std::u16string& from, const std::u16string& to) {
  {
    // The lock ends with this inner block because DrawRoute locks m_lock again, and a std::mutex
    // cannot be locked twice by one thread.
    std::lock_guard<std::mutex> guard(m_lock);
    m_from = from;
    m_to = to;
  }
  if (OnOwnThread() && m_hwnd) {
    HDC dc = GetDC(m_hwnd);
    DrawRoute(dc);
    ReleaseDC(m_hwnd, dc);
  }
}

void ProgressDlg::SetPhaseCount(uint32_t count) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Zero becomes 1 because SetPercent divides by the count.
  m_phases = count == 0 ? 1 : count;
}

void ProgressDlg::SetCancel() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_cancel = true;
}

uint32_t ProgressDlg::BarPosition() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_bar;
}

bool ProgressDlg::ShouldCancel() {
  if (OnOwnThread()) {
    MSG msg;
    // A thread can only peek at its own queue, so pumping from a worker would not serve the
    // dialog.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // IsDialogMessageW has already dispatched a message it accepts, so dispatching it again
      // would handle it twice.
      if (m_hwnd && IsDialogMessageW(m_hwnd, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  std::lock_guard<std::mutex> guard(m_lock);
  // Reading clears the request: one SetCancel gives one true answer.
  const bool cancel = m_cancel;
  m_cancel = false;
  return cancel;
}

void ProgressDlg::SetPercent(int percent) {
  bool post = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // One phase of m_phases reports 0 to 100; its 100 fixes the base for the next phase.
    const uint32_t p = static_cast<uint32_t>(percent);
    uint32_t target;
    // With 4 phases, the first 100 sets the base to 25, and a following 50 gives 25 + 12 = 37. A
    // phase must report 100 once only, as a second 100 moves the base again.
    if (p == 100) {
      target = m_base + 100 / m_phases;
      m_base = target;
    } else {
      target = m_base + p / m_phases;
    }
    // Beyond 100 (or a negative report read unsigned) nothing is drawn; backwards moves draw nothing either.
    if (target <= 100 && target > m_target) m_target = target;
    // At most one update waits in the queue; later reports raise m_target, which the waiting
    // update reads when it runs.
    if (!OnOwnThread() && !m_update_pending) {
      m_update_pending = true;
      post = true;
    }
  }
  if (OnOwnThread()) {
    ApplyPending();
  } else if (HWND target = m_post_target.load(); post && target) {
    PostMessageW(target, kProgressDlgUpdate, 0, 0);
  }
}

void ProgressDlg::ApplyPending() {
  if (!m_hwnd) return;
  HDC dc = GetDC(m_hwnd);
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      // Cleared under the same lock that guards the comparison with m_target, so a report arriving
      // afterwards posts a fresh update.
      m_update_pending = false;
      if (m_bar >= m_target) break;
    }
    DrawBar(dc);
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_bar;
  }
  ReleaseDC(m_hwnd, dc);
}

void ProgressDlg::DrawBar(HDC dc) {
  Item* item = FindItem(101);
  if (!item) {
    AddItem(101, RECT{0, 0, 0, 0}, nullptr);
    item = FindItem(101);
  }
  RECT rect = item->rect;
  uint32_t bar;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    bar = m_bar;
  }
  HGDIOBJ old_pen = SelectObject(dc, m_pen);
  // The hollow brush draws just the frame, leaving the filled part untouched and avoiding flicker.
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
  // Multiplying first keeps the precision: 200 pixels at 37 percent give 7400 / 100 = 74.
  rect.right = rect.left + static_cast<LONG>(static_cast<uint32_t>(rect.right - rect.left) * bar / 100);
  SelectObject(dc, m_brush);
  Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
}

void ProgressDlg::DrawRoute(HDC dc) {
  const Item* from_item = FindItem(102);
  const Item* to_item = FindItem(103);
  if (!from_item || !to_item) return;
  std::u16string from;
  std::u16string to;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    from = m_from;
    to = m_to;
  }
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, kRouteColour);
  SetTextColor(dc, RGB(0, 0, 0));
  HPEN pen = CreatePen(PS_SOLID, 1, kRouteColour);
  HBRUSH brush = CreateSolidBrush(kRouteColour);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  // Filling both boxes first removes what is left of a longer earlier text.
  for (const Item* item : {from_item, to_item}) {
    Rectangle(dc, item->rect.left, item->rect.top, item->rect.right, item->rect.bottom);
  }
  RECT r = from_item->rect;
  DrawTextW(dc, from.c_str(), -1, &r, DT_WORDBREAK);
  r = to_item->rect;
  DrawTextW(dc, to.c_str(), -1, &r, DT_WORDBREAK);
  // A pen or brush must be out of the device context before it is deleted.
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
}

void ProgressDlg::DrawItemText(HDC dc, int32_t id, const RECT& rect, const std::u16string& text) {
  if (id == 101) {
    DrawBar(dc);
  } else if (id == 102 || id == 103) {
    DrawRoute(dc);
  } else {
    Dialog::DrawItemText(dc, id, rect, text);
  }
}

INT_PTR ProgressDlg::HandleMessage(UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == kProgressDlgUpdate) {
    ApplyPending();
    return 1;
  }
  return Dialog::HandleMessage(message, w_param, l_param);
}
