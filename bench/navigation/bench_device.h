// The devices the navigation benchmarks run on, each made once by the project's tools and kept in the build folder:
// the real extract's (with its contacts) and one on a synthetic map of 20,000 towns.
#pragma once

#include <string>

#include "handheld/onboard/onboard_server.h"

namespace navigation_bench {

// The extract's device root (osm2base --contacts --addresses, then mkdevice).
std::string DeviceRoot();
// The extract's truth file of addresses (osm2base --addresses), made with DeviceRoot's map.
std::string AddressesFile();
// The device root on mkbasemap's grid with 20,000 further towns.
std::string TownsDeviceRoot();
// The onboard server on a device, opened as the program opens it; the device's settings hold only while it opens
// (its engine keeps its files open). Exits the process when there is none.
Onboard::IOnboardServerPtr OpenServer(const std::string& root);

}  // namespace navigation_bench
