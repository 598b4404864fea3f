// The window record and its message map in the handheld flavour: one class for every record of one template,
// member and function handlers of one message run in the order entered with the last answer kept, unhandled
// messages on to the template's procedure, a message sent from inside its own handlers to the default procedure,
// and handlers cut from either end.
#include "display/window_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// The template's procedure: what no handler took.
LRESULT Previous(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == WM_ERASEBKGND || message == WM_CLOSE || message == WM_USER) {
    Log().push_back("previous " + std::to_string(message));
    return 9;
  }
  return DefWindowProcW(hwnd, message, w_param, l_param);
}

struct Receiver {
  Receiver(std::string n, LRESULT a) : name(std::move(n)), answer(a) {}
  HandlerList& Links() { return links; }
  void OnErase(WPARAM, LPARAM, LRESULT* result, bool* handled) {
    Log().push_back(name + " member");
    *result = 1;
    *handled = true;
  }
  static void OnEraseFunction(Receiver* self, UINT message, WPARAM, LPARAM, LRESULT* result, bool* handled) {
    Log().push_back(self->name + " function " + std::to_string(message));
    *result = self->answer;
    *handled = true;
  }
  void OnNothing(WPARAM, LPARAM, LRESULT*, bool*) { Log().push_back(name + " nothing"); }
  void OnUser(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
    Log().push_back(name + " user " + std::to_string(w_param));
    if (w_param == 0) *result = SendMessageW(window, WM_USER, 1, 0);  // back to its own window
    *handled = true;
  }
  std::string name;
  LRESULT answer = 0;
  HWND window = nullptr;
  HandlerList links;
};

WNDCLASSA Template() {
  WNDCLASSA family{};
  family.lpfnWndProc = Previous;
  family.style = 0x20;  // a family of its own for these tests
  return family;
}

class WindowBaseTest : public ::testing::Test {
 protected:
  WindowBaseTest() { Log().clear(); }
  static HWND Create(WindowBase& record) {
    return record.Create(0, WS_POPUP, RECT{0, 0, 20, 20}, nullptr, nullptr);
  }
};

TEST_F(WindowBaseTest, RecordsOfOneTemplateShareOneClassAndReachTheirOwnMaps) {
  WindowBase first(DisplayFlavour::kHandheld);
  WindowBase second(DisplayFlavour::kHandheld);
  EXPECT_EQ(first.ClassName().rfind("Pwc8", 0), 0u) << first.ClassName();  // CS_DBLCLKS added
  EXPECT_EQ(first.ClassName(), second.ClassName());
  Receiver a{"a", 0};
  Receiver b{"b", 0};
  first.Messages().Connect(WM_ERASEBKGND, &a, &Receiver::OnErase);
  second.Messages().Connect(WM_ERASEBKGND, &b, &Receiver::OnErase);
  ASSERT_NE(Create(first), nullptr);
  ASSERT_NE(Create(second), nullptr);
  SendMessageW(second.Handle(), WM_ERASEBKGND, 0, 0);
  SendMessageW(first.Handle(), WM_ERASEBKGND, 0, 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"b member", "a member"}));
}

TEST_F(WindowBaseTest, HandlersOfBothKindsRunInOrderAndTheLastAnswerHolds) {
  const WNDCLASSA family = Template();
  WindowBase record(DisplayFlavour::kHandheld, &family);
  Receiver first{"first", 0};
  Receiver second{"second", 1};
  record.Messages().Connect(WM_ERASEBKGND, &first, &Receiver::OnEraseFunction);
  record.Messages().Connect(WM_ERASEBKGND, &second, &Receiver::OnErase);
  record.Messages().Connect(WM_ERASEBKGND, &second, &Receiver::OnEraseFunction);
  record.Messages().Connect(WM_CLOSE, &first, &Receiver::OnNothing);
  ASSERT_NE(Create(record), nullptr);
  EXPECT_EQ(SendMessageW(record.Handle(), WM_ERASEBKGND, 0, 0), 1);
  // A handler that neither answers nor marks the message leaves it to the template's procedure.
  EXPECT_EQ(SendMessageW(record.Handle(), WM_CLOSE, 0, 0), 9);
  EXPECT_EQ(Log(), (std::vector<std::string>{"first function 20", "second member", "second function 20",
                                             "first nothing", "previous 16"}));
}

TEST_F(WindowBaseTest, MessageSentFromItsOwnHandlerGoesToThePreviousProcedure) {
  const WNDCLASSA family = Template();
  WindowBase record(DisplayFlavour::kHandheld, &family);
  Receiver receiver{"r", 0};
  record.Messages().Connect(WM_USER, &receiver, &Receiver::OnUser);
  ASSERT_NE(Create(record), nullptr);
  receiver.window = record.Handle();
  EXPECT_EQ(SendMessageW(record.Handle(), WM_USER, 0, 0), 9);
  EXPECT_EQ(Log(), (std::vector<std::string>{"r user 0", "previous 1024"}));
}

TEST_F(WindowBaseTest, HandlersAreCutFromEitherEnd) {
  const WNDCLASSA family = Template();
  WindowBase record(DisplayFlavour::kHandheld, &family);
  ASSERT_NE(Create(record), nullptr);
  Receiver stays{"stays", 2};
  {
    Receiver goes{"goes", 1};
    record.Messages().Connect(WM_ERASEBKGND, &goes, &Receiver::OnEraseFunction);
    record.Messages().Connect(WM_ERASEBKGND, &stays, &Receiver::OnEraseFunction);
    EXPECT_EQ(record.Messages().HandlerCount(WM_ERASEBKGND), 2u);
  }
  EXPECT_EQ(record.Messages().HandlerCount(WM_ERASEBKGND), 1u);
  EXPECT_EQ(SendMessageW(record.Handle(), WM_ERASEBKGND, 0, 0), 2);
  Receiver outlives{"outlives", 3};
  {
    auto map = std::make_unique<MessageMap>();
    map->Connect(WM_USER, &outlives, &Receiver::OnEraseFunction);
    map->Connect(WM_USER, &outlives, &Receiver::OnErase);
    EXPECT_EQ(outlives.links.Size(), 2u);
  }
  EXPECT_EQ(outlives.links.Size(), 0u);
}

}  // namespace
