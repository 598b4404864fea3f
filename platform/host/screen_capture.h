// The screen as the hosts show it: visible top-level windows composed bottom-up from their surfaces, and PNG
// screenshots of the screen or of any one window. The headless host, the script driver and tools rely on it.
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/surface.h"
#include "platform/user/user_types.h"

namespace platform {

// A new surface of the screen's size (black where no window is) with every visible top-level window drawn at its
// place in z-order.
std::shared_ptr<Surface> ComposeScreen();
// The pixels of one window (children included, as drawn into its top-level window's surface); nullptr for an
// unknown window.
std::shared_ptr<Surface> CaptureWindow(HWND hwnd);
// PNG files (host paths), written through the GDI PNG writer. False on failure.
bool SaveScreenPng(const std::string& host_path);
bool SaveWindowPng(HWND hwnd, const std::string& host_path);

}  // namespace platform
