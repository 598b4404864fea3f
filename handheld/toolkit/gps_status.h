// The receiver's state as the screens show it: GpsStatus condenses every reading of a fix into a state (0 no data
// from the receiver, 1 no fix, 2 fix; -1 before the first reading) and a satellite count, tells its receivers when
// either changes, repaints the GPS indicator of the active page, and keeps the GPS information dialog, which shows
// the current fix. Records arrive on the GPS dispatch thread; windows are only ever touched on the user-interface
// thread (the dispatch thread posts).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/counted_lock.h"
#include "foundation/signal.h"
#include "handheld/frame/gps_reading.h"
#include "handheld/toolkit/bitmap_button.h"
#include "handheld/toolkit/dialog.h"

// The state a reading's HDOP gives: an integer part of -2 or below (no data; the cleared fix's -3.0 too) 0, -1 1,
// anything else 2.
int GpsStateOf(const GpsReading& record);

// Private message of GpsDlg: a record stored by another thread is ready to be compared and shown.
constexpr UINT kGpsDlgUpdate = WM_USER + 0x51;

// The GPS information dialog: time, position, satellites, HDOP and fix quality of the current record.
class GpsDlg : public Dialog {
 public:
  GpsDlg();
  ~GpsDlg() override;

  // Any thread: stores the record; the window (when it exists) redraws the values that changed.
  void SetData(const GpsReading& record);
  // The text of value item `id` (101 to 106) for a record, with the hemisphere texts of the language bundle.
  std::u16string ItemText(int32_t id, const GpsReading& record) const;
  // The texts of the record the dialog shows, in its order (time, longitude, latitude, satellites, HDOP, quality),
  // separated by " | ": the debug log gets them when the dialog opens.
  std::u16string ShownTexts() const;

 protected:
  void DrawItemText(HDC dc, int32_t id, const RECT& rect, const std::u16string& text) override;
  INT_PTR HandleMessage(UINT message, WPARAM w_param, LPARAM l_param) override;
  BOOL Center(LPARAM l_param) override;

 private:
  void ApplyData();

  mutable std::mutex m_lock;
  GpsReading m_previous;
  GpsReading m_current;
  bool m_update_pending = false;
  std::atomic<HWND> m_post_target{nullptr};
  std::u16string m_east;
  std::u16string m_west;
  std::u16string m_north;
  std::u16string m_south;
};

class GpsStatus {
 public:
  // The one process-wide object (a function-local static).
  static GpsStatus& Instance();

  // GPS dispatch thread: the state and satellite count of the record; on a change the signal is emitted and the
  // indicator repainted (a posted WM_PAINT, at most one waiting). The dialog gets every record.
  void Update(const GpsReading& record);
  int GetState() const { return m_state.load(); }
  int GetSatellites() const { return m_satellites.load(); }

  void SetIndicatorWindow(HWND window) {
    m_indicator.store(window);
    m_paint_pending.store(false);
  }
  // The indicator's paint (UI thread) takes the repaint that was posted: changes after it post again.
  void IndicatorPainted() { m_paint_pending.store(false); }
  HWND GetIndicatorWindow() const { return m_indicator.load(); }

  // Runs the GPS dialog modally over `owner` unless its window exists already.
  void ShowGpsDialog(HWND owner);
  HWND GetDialogWindow();
  GpsDlg& Dialog();

  template <class R>
  void Connect(R* receiver, void (R::*operation)(int)) {
    m_signal.Connect(receiver, operation);
  }
  // Waits for an emission running on the dispatch thread, so once this returns the receiver is never called again
  // and may go (a receiver cut during another thread's emission would still be called, and its connection deleted
  // by that thread while the receiver's own list lets go of it). From inside a receiver it cuts at once.
  template <class R>
  void DisconnectReceiver(R* receiver) {
    CountedLockGuard emission(m_signal.EmissionLock());
    m_signal.DisconnectReceiver(receiver);
  }

  // Forgets the state and drops the dialog: the end of the program, and tests.
  void Reset();

 private:
  GpsStatus() = default;

  LockedSignal<int> m_signal;
  std::atomic<int> m_state{-1};
  std::atomic<int> m_satellites{0};
  // Dispatch thread only: the values of the previous record.
  bool m_seen = false;
  int m_previous_state = -1;
  int m_previous_satellites = 0;
  std::atomic<HWND> m_indicator{nullptr};
  // One repaint posted and not yet painted: records faster than the screen paints do not pile up in its queue.
  std::atomic<bool> m_paint_pending{false};
  std::mutex m_dialog_lock;
  // The last record, so a dialog made later opens on the current fix.
  GpsReading m_last;
  std::unique_ptr<GpsDlg> m_dialog;
};

// The black box of the receiver state ("GPS!", "GPS 0" in red, "GPS n" in green), placed by [Screen] RealGPS. A
// tap explains the state or, with a fix, opens the GPS dialog.
class GpsIndicator : public BitmapButton {
 public:
  GpsIndicator();
  ~GpsIndicator() override;

  // The indicator's text and colour for a state and satellite count.
  static std::u16string Text(int state, int satellites);
  static COLORREF TextColour(int state);
  void OnGpsState(int state) { (void)state; }

 protected:
  void OnClick() override;
  void Paint(HDC dc) override;

 private:
  void OnCommand(WPARAM, LPARAM, LRESULT*, bool*);

  std::unique_ptr<Image> m_pressed_picture;
  int m_design_height = 0;
};

// The logo; a tap shows the information message 1182.
class LogoBox : public BitmapButton {
 public:
  LogoBox();

 protected:
  void OnClick() override;
};
