// The kilometre edit (typed text read in the C locale, limits, arrow keys, the changed signal) and the auto-repeat
// button on the layer's fake clock.
#include "desktop/controls/step_controls.h"
#include "foundation/link.h"
#include "kit_fixture.h"
#include "platform/kernel/clock.h"

namespace kittest {
namespace {

TEST(NumericEditRule, TypedTextBecomesAValueWithinTheLimits) {
  struct Case {
    const char* typed;
    int expected;
  };
  // The value before is 10; the limits are 2 and 99.
  const Case cases[] = {
      {"12,7", 12}, {"12.9", 12}, {"12km", 12}, {" 42 ", 42},  {"abc", 10},
      {"", 10},     {"-5", 10},   {"0", 10},    {"150", 99},   {"1", 2},
      {"1e9", 2},   {"99999999999999", 99},     {"000000000042", 42}, {"2147483648", 99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumericEdit::ParseKilometres(c.typed, 10, 2.0f, 99.0f), c.expected) << c.typed;
  }
}

class Receiver {
 public:
  HandlerList& Links() { return m_links; }
  void OnChanged(int value) { values.push_back(value); }
  std::vector<int> values;

 private:
  HandlerList m_links;
};

class NumericEditTest : public KitTest {};

TEST_F(NumericEditTest, LosingTheFocusReadsTheTextAndStepsStayInTheLimits) {
  HWND other = Child("EDIT", WS_TABSTOP, 201, 20, 80, 80, 20);
  NumericEdit edit;
  ASSERT_TRUE(edit.SubclassWindow(Child("EDIT", WS_TABSTOP, 200, 20, 20, 80, 20)));
  Receiver receiver;
  edit.changed.Connect(&receiver, &Receiver::OnChanged);
  edit.SetFocus();
  edit.SetWindowText("12,7");
  ::SetFocus(other);
  Pump();
  EXPECT_EQ(edit.GetKilometres(), 12);
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, "12km");
  EXPECT_EQ(receiver.values, std::vector<int>{12});
  edit.SetKilometres(12);  // the same value: shown again, not emitted
  EXPECT_EQ(receiver.values, std::vector<int>{12});

  edit.SetKilometres(99);
  edit.Increment();
  EXPECT_EQ(edit.GetKilometres(), 99);
  edit.SetKilometres(2);
  edit.Decrement();
  EXPECT_EQ(edit.GetKilometres(), 2);
  EXPECT_EQ(receiver.values, (std::vector<int>{12, 99, 2}));

  // Up and Down step through the message loop's filter; Esc is swallowed; Return hands the focus on.
  edit.SetFocus();
  Pump();
  platform::InjectKey(VK_UP, true);
  platform::InjectKey(VK_UP, false);
  Pump();
  EXPECT_EQ(edit.GetKilometres(), 3);
  platform::InjectKey(VK_DOWN, true);
  platform::InjectKey(VK_DOWN, false);
  Pump();
  EXPECT_EQ(edit.GetKilometres(), 2);
  platform::InjectKey(VK_RETURN, true);
  platform::InjectKey(VK_RETURN, false);
  Pump();
  EXPECT_EQ(::GetFocus(), m_panel.m_hWnd);
}

class AutoRepeatTest : public KitTest {
 protected:
  int Clicks() {
    int clicks = 0;
    for (const auto& [w, l] : m_panel.commands) clicks += LOWORD(w) == 300 && HIWORD(w) == 0;
    return clicks;
  }
};

TEST_F(AutoRepeatTest, HeldButtonRepeatsOnTheClockAndReleaseAddsNoClick) {
  platform::ScopedFakeClock clock(1000);
  AutoRepeatButton button;
  HWND hwnd = Child("BUTTON", BS_PUSHBUTTON, 300, 20, 20, 20, 20, "+");
  ASSERT_TRUE(button.SubclassWindow(hwnd));
  Press(hwnd, Centre(hwnd));
  std::vector<int> seen;
  for (int ms : {499, 1, 149, 1, 150, 150}) {
    clock->Advance(static_cast<uint64_t>(ms));
    Pump();
    seen.push_back(Clicks());
  }
  // Clicks at 500, 650, 800 and 950 ms of holding.
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 1, 2, 3, 4}));
  Release(hwnd, Centre(hwnd));
  EXPECT_EQ(Clicks(), 4);
  EXPECT_FALSE(button.GetState() & BST_PUSHED);

  // A short press clicks once, on release.
  m_panel.commands.clear();
  Press(hwnd, Centre(hwnd));
  EXPECT_EQ(Clicks(), 0);
  Release(hwnd, Centre(hwnd));
  EXPECT_EQ(Clicks(), 1);
  clock->Advance(1000);
  Pump();
  EXPECT_EQ(Clicks(), 1);
}

}  // namespace
}  // namespace kittest
