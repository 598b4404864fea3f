// Test support of the controls tests: a headless host, a recording parent window, a message pump that gives
// dialogs their keyboard interface, and input injected at a control's client coordinates.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/host/headless_host.h"
#include "platform/user/user.h"
#include "platform/user/window_host.h"

namespace controlstest {

struct Received {
  HWND hwnd;
  UINT message;
  WPARAM w_param;
  LPARAM l_param;
  UINT notify_code;       // WM_NOTIFY: the code; WM_DRAWITEM: itemState
  LPARAM notify_item;     // WM_NOTIFY (tree view): itemNew.hItem; WM_DRAWITEM: itemID
};

// Messages received by the recording parent, in order.
std::vector<Received>& Log();
std::vector<Received> Of(UINT message);
// WM_COMMAND notification codes received from the control with `id`, in order.
std::vector<WORD> Codes(int id);

// A per-test answer of the parent: returning true makes `result` the answer.
using ParentHook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT& result)>;
void SetParentHook(ParentHook hook);

// Dispatches everything pending on this thread; keyboard messages of `dialog` go through IsDialogMessage.
void Pump(HWND dialog = nullptr);

// Mouse input at client coordinates of `hwnd`.
void Press(HWND hwnd, POINT client);
void Release(HWND hwnd, POINT client);
void Click(HWND hwnd, POINT client, HWND dialog = nullptr);
POINT Centre(HWND hwnd);
void Key(int virtual_key, HWND dialog = nullptr);
void Type(const std::u16string& text, HWND dialog = nullptr);
std::u16string Text(HWND hwnd);

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  HWND Child(const char16_t* class_name, DWORD style, int id, int x, int y, int width, int height,
             const char16_t* text = u"");

  platform::HeadlessHost m_host;
  HWND m_parent = nullptr;
};

}  // namespace controlstest
