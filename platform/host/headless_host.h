// The headless host: windows live only in memory (each top-level window's surface), nothing is shown; screenshots
// compose the screen from the surfaces. Tests and CI runs use it.
#pragma once

#include <atomic>

#include "platform/user/window_host.h"

namespace platform {

class HeadlessHost : public WindowHost {
 public:
  // Counts what a test may want to check: presents since the start.
  void Present(HWND) override { ++m_presents; }
  size_t PresentCount() const { return m_presents; }

 private:
  std::atomic<size_t> m_presents{0};
};

}  // namespace platform
