// Test support of the desktop kit: a headless host, a panel window that records the commands it receives, controls
// made as its children, the application's message loop step (PreTranslateMessage first), mouse input at client
// points and pixels read back from the windows.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/host/headless_host.h"
#include "platform/mfc/afx.h"
#include "platform/user/window_host.h"

namespace kittest {

class RecordingPanel : public CWnd {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  BOOL OnCommand(WPARAM w_param, LPARAM l_param) override {
    commands.emplace_back(w_param, l_param);
    return CWnd::OnCommand(w_param, l_param);
  }
  // Clicks (BN_CLICKED, or notification 0 of a plain command) received from the control `id`.
  int ClicksOf(int id) const {
    int clicks = 0;
    for (const auto& [w, l] : commands) clicks += LOWORD(w) == id && HIWORD(w) == BN_CLICKED;
    return clicks;
  }
};

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void Pump();
  HWND Child(const char* class_name, DWORD style, int id, int x, int y, int width, int height,
             const char* text = "");
  // Mouse input at a client point of `hwnd`, each step pumped.
  void MoveTo(HWND hwnd, POINT client);
  void Press(HWND hwnd, POINT client);
  void Release(HWND hwnd, POINT client);
  void Click(HWND hwnd, POINT client);
  // The window painted, then its pixel at a client point.
  COLORREF Pixel(HWND hwnd, int x, int y);

  platform::HeadlessHost m_host;
  CWinApp m_app{"KitTest"};
  RecordingPanel m_panel;
};

POINT Centre(HWND hwnd);

}  // namespace kittest
