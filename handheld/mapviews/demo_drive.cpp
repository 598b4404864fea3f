/*
 * Keeps one process-wide atomic flag, false until set, created on first call.
 */
#include "handheld/mapviews/demo_drive.h"

std::atomic<bool>& DemoDriveRunning() {
  static std::atomic<bool> running{false};
  return running;
}
