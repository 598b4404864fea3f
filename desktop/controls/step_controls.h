// Small input controls of the export tool's panels: the button that repeats its click while held
// (AutoRepeatButton), the kilometre edit with its limits and arrow keys (NumericEdit), and the step interface the
// route list's small arrow buttons drive (IStepTarget).
#pragma once

#include "foundation/signal.h"
#include "platform/mfc/afx.h"

class IStepTarget {
 public:
  virtual ~IStepTarget() = default;
  virtual void Increment() = 0;
  virtual void Decrement() = 0;
  virtual void Commit() = 0;
};

// A held button clicks once after 500 ms and then every 150 ms (timers on the layer clock); a short press clicks
// once, on release; a press that repeated does not click again on release. Clicks reach the parent as
// WM_COMMAND (control id, notification 0) with the button's window.
class AutoRepeatButton : public CButton {
 public:
  static constexpr UINT kFirstDelayMs = 500;
  static constexpr UINT kRepeatMs = 150;
  int RepeatCount() const { return m_repeat_count; }

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void ClickParent();
  int m_repeat_count = 0;
};

// A whole number of kilometres between the limits, shown as "%dkm". Typed text is read when the edit loses the
// focus, in the C locale: its leading run of digits (before any "." or ","); no digits keep the value, values
// outside the limits become the limit. Up and Down step by one; Tab and Return hand the focus to the parent; Esc
// is swallowed. Every change of the value is emitted through `changed`.
class NumericEdit : public CEdit, public IStepTarget {
 public:
  NumericEdit() = default;
  ~NumericEdit() override;

  void SetKilometres(int value);
  int GetKilometres() const { return m_value; }
  void SetLimits(float minimum, float maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
  }
  void Increment() override;
  void Decrement() override;
  void Commit() override;
  void CenterTextVertically();
  // The value the text gives (the rule above) with `current` as the value before.
  static int ParseKilometres(const CString& text, int current, float minimum, float maximum);

  BOOL PreTranslateMessage(MSG* msg) override;

  Signal<int> changed;

 protected:
  afx_msg void OnKillFocusReflect();
  DECLARE_MESSAGE_MAP()

 private:
  int m_value = 10;
  float m_minimum = 2.0f;
  float m_maximum = 99.0f;
};
