// The subclass registries: bindings offered in order, unhandled messages on to the window's own procedure, the
// parent's messages routed by the control's handle, the procedure put back by the last binding, forwarding chains
// through several maps, and function-kind handlers on a bound map.
#include "handheld/toolkit/subclass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/user/user.h"

namespace {

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// The window's own procedure: records what reaches it.
LRESULT OwnProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == WM_CHAR || message == WM_KEYDOWN || message == WM_CTLCOLORSTATIC) {
    Log().push_back("own " + std::to_string(message) + " " + std::to_string(w_param));
    return 7;
  }
  return DefWindowProcW(hwnd, message, w_param, l_param);
}

HWND NewWindow(HWND parent = nullptr) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = OwnProc;
    wc.lpszClassName = u"SubclassTestWindow";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExW(0, u"SubclassTestWindow", u"", parent != nullptr ? WS_CHILD : WS_POPUP, 0, 0, 10, 10,
                         parent, nullptr, nullptr, nullptr);
}

WNDPROC ProcOf(HWND hwnd) { return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)); }

// A control object with handlers of the function kind, as the custom controls have.
struct Control {
  explicit Control(std::string n, bool t = false, LRESULT a = 0) : name(std::move(n)), take(t), answer(a) {}
  HandlerList& Links() { return links; }
  static void OnChar(Control* self, UINT message, WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
    Log().push_back(self->name + " " + std::to_string(message) + " " + std::to_string(w_param));
    if (self->take) {
      *result = self->answer;
      *handled = true;
    }
  }
  std::string name;
  bool take = false;
  LRESULT answer = 0;
  HandlerList links;
};

class SubclassTest : public ::testing::Test {
 protected:
  SubclassTest() { Log().clear(); }
};

TEST_F(SubclassTest, BindingsAreOfferedInOrderAndTheFirstThatHandlesAnswers) {
  HWND window = NewWindow();
  Control first{"first"};
  Control second{"second"};
  {
    WindowSubclass a;
    WindowSubclass b;
    a.Messages().Connect(WM_CHAR, &first, &Control::OnChar);
    b.Messages().Connect(WM_CHAR, &second, &Control::OnChar);
    a.Attach(window);
    b.Attach(window);
    EXPECT_EQ(ProcOf(window), &SubclassProc);
    EXPECT_EQ(SubclassCount(SubclassRegistry::kOwnWindow, window), 2u);

    EXPECT_EQ(SendMessageW(window, WM_CHAR, 'a', 0), 7);  // nobody handles: the own procedure answers
    second.take = true;
    second.answer = 3;
    EXPECT_EQ(SendMessageW(window, WM_CHAR, 'b', 0), 3);
    first.take = true;
    first.answer = 4;
    EXPECT_EQ(SendMessageW(window, WM_CHAR, 'c', 0), 4);  // the later binding does not see it
  }
  EXPECT_EQ(Log(), (std::vector<std::string>{"first 258 97", "second 258 97", "own 258 97", "first 258 98",
                                             "second 258 98", "first 258 99"}));
  EXPECT_EQ(ProcOf(window), &OwnProc);
  EXPECT_EQ(SubclassCount(SubclassRegistry::kOwnWindow, window), 0u);
  DestroyWindow(window);
}

TEST_F(SubclassTest, TwoControlsOnOneParentRestoreItWithTheLast) {
  HWND parent = NewWindow();
  HWND edit = NewWindow(parent);
  HWND list = NewWindow(parent);
  Control edit_control{"edit", true, 11};
  Control list_control{"list", true, 22};
  auto first = std::make_unique<ParentSubclass>();
  auto second = std::make_unique<ParentSubclass>();
  first->Messages().Connect(WM_CTLCOLORSTATIC, &edit_control, &Control::OnChar);
  second->Messages().Connect(WM_CTLCOLORSTATIC, &list_control, &Control::OnChar);
  first->Attach(edit, parent);
  second->Attach(list, parent);
  EXPECT_EQ(ProcOf(parent), &ParentSubclassProc);
  // Routed by the control's handle in lParam; another handle goes straight to the parent's procedure.
  EXPECT_EQ(SendMessageW(parent, WM_CTLCOLORSTATIC, 1, reinterpret_cast<LPARAM>(list)), 22);
  EXPECT_EQ(SendMessageW(parent, WM_CTLCOLORSTATIC, 2, reinterpret_cast<LPARAM>(edit)), 11);
  EXPECT_EQ(SendMessageW(parent, WM_CTLCOLORSTATIC, 3, reinterpret_cast<LPARAM>(parent)), 7);
  EXPECT_EQ(Log(), (std::vector<std::string>{"list 312 1", "edit 312 2", "own 312 3"}));
  first.reset();
  EXPECT_EQ(ProcOf(parent), &ParentSubclassProc);
  EXPECT_EQ(SendMessageW(parent, WM_CTLCOLORSTATIC, 4, reinterpret_cast<LPARAM>(edit)), 7);
  second.reset();
  EXPECT_EQ(ProcOf(parent), &OwnProc);
  DestroyWindow(parent);
}

// Edit to combo to list: each forwards the key to the next window, whose binding has a map of its own; the chain
// is not cut. A key sent back to the window whose handler is running goes to its own procedure.
TEST_F(SubclassTest, ForwardingChainsRunThroughEveryMap) {
  HWND edit = NewWindow();
  HWND combo = NewWindow();
  HWND list = NewWindow();
  struct Forwarder {
    Forwarder(std::string n, HWND to, HWND back = nullptr) : name(std::move(n)), next(to), echo(back) {}
    HandlerList& Links() { return links; }
    void OnKey(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
      Log().push_back(name);
      if (next != nullptr) *result = SendMessageW(next, WM_KEYDOWN, w_param, l_param) + 1;
      if (echo != nullptr) SendMessageW(echo, WM_KEYDOWN, w_param, l_param);
      *handled = true;
    }
    std::string name;
    HWND next = nullptr;
    HWND echo = nullptr;
    HandlerList links;
  };
  Forwarder at_edit{"edit", combo};
  Forwarder at_combo{"combo", list};
  Forwarder at_list{"list", nullptr, list};
  WindowSubclass edit_binding;
  WindowSubclass combo_binding;
  WindowSubclass list_binding;
  edit_binding.Messages().Connect(WM_KEYDOWN, &at_edit, &Forwarder::OnKey);
  combo_binding.Messages().Connect(WM_KEYDOWN, &at_combo, &Forwarder::OnKey);
  list_binding.Messages().Connect(WM_KEYDOWN, &at_list, &Forwarder::OnKey);
  edit_binding.Attach(edit);
  combo_binding.Attach(combo);
  list_binding.Attach(list);
  EXPECT_EQ(SendMessageW(edit, WM_KEYDOWN, 40, 0), 2);
  EXPECT_EQ(Log(), (std::vector<std::string>{"edit", "combo", "list", "own 256 40"}));
  DestroyWindow(edit);
  DestroyWindow(combo);
  DestroyWindow(list);
}

TEST_F(SubclassTest, ReceiverOrWindowGoingFirstLeavesNothingBehind) {
  HWND window = NewWindow();
  WindowSubclass binding;
  {
    Control control{"control", true, 5};
    binding.Messages().Connect(WM_CHAR, &control, &Control::OnChar);
    binding.Attach(window);
    EXPECT_EQ(SendMessageW(window, WM_CHAR, 1, 0), 5);
  }
  EXPECT_EQ(binding.Messages().HandlerCount(WM_CHAR), 0u);
  EXPECT_EQ(SendMessageW(window, WM_CHAR, 2, 0), 7);
  // The window destroyed while bound: its entries go with it, and the binding's detach finds nothing.
  DestroyWindow(window);
  EXPECT_EQ(SubclassCount(SubclassRegistry::kOwnWindow, window), 0u);
  binding.Detach();
  EXPECT_EQ(binding.Window(), nullptr);
}

}  // namespace
