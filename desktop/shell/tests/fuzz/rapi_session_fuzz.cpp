// Fuzz target of the session's device paths: arbitrary 8-bit paths (and registry key paths) through RapiSession
// over the emulated link. A path is refused or lands inside the device folder; a copy leaves either the whole file
// under its name or nothing, and never a temporary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/shell/rapi_session.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/rapi/rapi.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct Device {
  platform::testing::TempFolder root{"rapi_session_fuzz"};
  std::string device = root.Path() + "/device";
  std::string source = root.Path() + "/source.bin";
  Device() {
    fs::create_directories(device + "/Storage Card");
    fs::create_directories(device + "/Windows");
    fs::create_directories(root.Path() + "/outside");
    std::ofstream(source, std::ios::binary) << std::string(5000, 'x');
    std::ofstream(device + "/Windows/registry.hklm.txt") << "[Software\\Apps\\Kolvo Ostrel]\n\"InstallDir\"=sz:\"\\\\Storage Card\"\n";
  }
};

Device& TheDevice() {
  static Device device;
  return device;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

// Every entry of the tree below the device folder lies inside it, and no temporary is left.
void CheckTree(const Device& device) {
  Check(fs::is_directory(device.root.Path() + "/outside"));
  Check(fs::is_empty(device.root.Path() + "/outside"));
  for (const auto& entry : fs::recursive_directory_iterator(device.root.Path())) {
    const std::string path = entry.path().string();
    Check(path.rfind(device.device, 0) == 0 || path == device.source || path == device.root.Path() + "/outside");
    Check(path.find(".partial") == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Device& device = TheDevice();
  const CString path(std::string(reinterpret_cast<const char*>(data), size));
  platform::ScopedSetting setting("rapi.device", device.device);
  platform::ScopedSetting fault("rapi.fault", "none");
  RapiSession session;
  Check(session.Connect());

  // A folder made is removed again when the path names it plainly (a trailing "\" makes and finds nothing alike).
  if (session.CreateDirectory(path)) session.RemoveFolder(path);
  session.Exists(path);
  uint64_t file_size = 0;
  std::vector<CString> names;
  session.ListFolders(path, names);
  for (const CString& name : names) Check(name.Find('\\') < 0 && name != "." && name != "..");
  const int copied = session.CopyFileToDevice(device.source.c_str(), path);
  Check(copied == RapiSession::kCopied || copied == RapiSession::kCopyFailed);
  if (copied == RapiSession::kCopied) {
    Check(session.FileSize(path, file_size) && file_size == 5000);
    Check(session.DeleteFile(path));
  }
  CString folder;
  if (session.GetPoiFolder(platform::Cp1252ToUtf16(path.Str()), folder)) Check(folder == "\\Storage Card\\POI");
  session.Disconnect();
  CheckTree(device);
  return 0;
}

size_t FuzzSeedCount() { return 5; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  const char* seeds[] = {"\\Storage Card\\Neu", "\\..\\outside", "\\Storage Card\\*", "C:\\Windows",
                         "\\Software\\Apps\\Kolvo Ostrel"};
  const std::string seed = seeds[index % 5];
  return std::vector<uint8_t>(seed.begin(), seed.end());
}
