/*
 * Builds the benchmark devices on disk on first use and opens onboard servers on them. A root
 * function hands its map command and folders to a shared helper, which runs the external tools for
 * whatever its two existence checks find missing, the map before the device made from it. The
 * finished folders stay in the cache directory, so later runs skip the tools. A failed tool or
 * opening ends the process, so callers get no error to handle.
 */
#include "bench/navigation/bench_device.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/storage/archive_access.h"
#include "platform/kernel/settings.h"

namespace navigation_bench {

namespace {

namespace fs = std::filesystem;

// The command goes through the shell, so paths in it need their own quotes. Standard output is
// dropped, while a tool's error output still shows.
void Run(const std::string& command) {
  if (std::system((command + " > /dev/null").c_str()) != 0) {
    std::fprintf(stderr, "navigation_bench: failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// A device on the base map in `base` (made by `make_map` unless its marker file is there), made once.
std::string CachedDevice(const std::string& base, const std::string& marker, const std::string& make_map,
                         const std::string& device, const std::string& dataset, const std::string& extra) {
  // Only the marker's existence is tested: after a change to make_map's options the old map stays
  // in use until its folder is deleted. Without the marker, leftovers are removed before the tool
  // runs.
  if (!fs::exists(base + "/" + marker)) {
    fs::remove_all(base);
    Run(make_map);
  }
  if (!fs::exists(device + "/Travonix/NavServer.ini")) {
    fs::remove_all(device);
    // extra is appended directly after a closing quote, so it must be empty or begin with a space.
    Run(std::string(MKDEVICE_COMMAND) + " --out \"" + device + "\" --dataset \"" + dataset + "=" + base +
        "\" --auto-log 0 --ui \"" + NAVIGATION_BENCH_UI_FOLDER + "\"" + extra);
  }
  return device;
}

}  // namespace

std::string DeviceRoot() {
  static const std::string root = [] {
    const std::string folder = NAVIGATION_BENCH_CACHE_DIR;
    const std::string base = folder + "/north-bayreuth";
    return CachedDevice(base, "addresses.csv",
                        std::string(OSM2BASE_COMMAND) + " \"" + NORTH_BAYREUTH_EXTRACT + "\" --out \"" + base +
                            "\" --contacts \"" + base + "/contacts.tsv\" --addresses \"" + base + "/addresses.csv\"",
                        folder + "/device", "NorthBayreuth",
                        " --file '\\Windows\\Contacts.tsv=" + base + "/contacts.tsv'");
  }();
  return root;
}

std::string AddressesFile() {
  // Called for its effect: it makes the map, and the address file with it, if the marker is
  // missing.
  DeviceRoot();
  return std::string(NAVIGATION_BENCH_CACHE_DIR) + "/north-bayreuth/addresses.csv";
}

std::string TownsDeviceRoot() {
  static const std::string root = [] {
    const std::string folder = NAVIGATION_BENCH_CACHE_DIR;
    const std::string base = folder + "/towns20000";
    return CachedDevice(base, "maps/basemap.lvl",
                        std::string(MKBASEMAP_COMMAND) + " --grid 200x200 --spacing 0.005 --origin 11.0,49.0" +
                            " --towns 20000 --seed 7 --out \"" + base + "\"",
                        folder + "/towns-device", "Towns", "");
  }();
  return root;
}

Onboard::IOnboardServerPtr OpenServer(const std::string& root) {
  // Both settings must outlive the opening below.
  platform::ScopedSetting device_root("device_root", root);
  platform::ScopedSetting program("program_folder", root + "/Travonix");
  if (!server::ArchiveDllBinding::Load()) std::abort();
  Onboard::IOnboardServerPtr server =
      CreateIOnboardServer(RouteEnginePtr(CreateLevelEngine(8192)), CreateDatasetLocation(NavServerIniPath()));
  // A server without an engine counts as a failure too, so callers can use the engine unchecked.
  if (!server || !server->QueryRetrievalEngine()) {
    std::fprintf(stderr, "navigation_bench: no server on %s\n", root.c_str());
    std::exit(1);
  }
  return server;
}

}  // namespace navigation_bench
