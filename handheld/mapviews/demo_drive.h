// Set while a demonstration drive started from the route list runs: the navigation screen clears it when guidance
// ends and then has its controller restart the real receiver.
#pragma once

#include <atomic>

std::atomic<bool>& DemoDriveRunning();
