// Fuzz target of the emulated link's path mapping: arbitrary UTF-16 device paths are refused or map to a host
// path inside the device folder; through the calls, nothing is created, found or removed outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/settings.h"
#include "platform/rapi/rapi.h"
#include "platform/testing/temp_folder.h"

namespace {

struct Device {
  platform::testing::TempFolder root{"rapi_fuzz"};
  std::string device = root.Path() + "/device";
  Device() {
    std::filesystem::create_directories(device + "/Storage Card/Maps");
    std::filesystem::create_directories(root.Path() + "/outside");
  }
};

Device& TheDevice() {
  static Device device;
  return device;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Device& device = TheDevice();
  std::u16string path(size / 2, u'\0');
  for (size_t i = 0; i < path.size(); ++i) path[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

  const auto host = platform::rapi::DeviceHostPath(device.device, path);
  if (host) {
    Check(host->rfind(device.device, 0) == 0);
    Check(host->size() == device.device.size() || (*host)[device.device.size()] == '/');
    Check(host->find("/../") == std::string::npos && host->find('\0') == std::string::npos);
  }

  // The same path through the calls: a folder made and removed again, a find, a refused climb.
  platform::ScopedSetting setting("rapi.device", device.device);
  RAPIINIT init{sizeof(RAPIINIT), nullptr, 0};
  Check(CeRapiInitEx(&init) == S_OK && init.hrRapiInit == S_OK);
  CloseHandle(init.heRapiInit);
  std::u16string terminated = path.substr(0, path.find(u'\0'));
  if (CeCreateDirectory(terminated.c_str(), nullptr)) {
    const auto made = platform::rapi::DeviceHostPath(device.device, terminated);
    Check(made.has_value() && std::filesystem::is_directory(*made));
    Check(CeRemoveDirectory(terminated.c_str()));
  }
  DWORD count = 0;
  CE_FIND_DATA* records = nullptr;
  if (CeFindAllFiles(terminated.c_str(), FAF_NAME, &count, &records)) {
    for (DWORD i = 0; i < count; ++i) {
      Check(std::char_traits<char16_t>::length(records[i].cFileName) < 260);
      Check(std::u16string(records[i].cFileName) != u"outside");
    }
    CeRapiFreeBuffer(records);
  }
  CeRapiUninit();
  Check(std::filesystem::is_directory(device.root.Path() + "/outside"));
  return 0;
}

size_t FuzzSeedCount() { return 4; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  const std::u16string seeds[] = {u"\\Storage Card\\Maps\\Neu", u"\\..\\outside", u"\\Storage Card\\*",
                                  u"C:\\Windows"};
  const std::u16string& seed = seeds[index % 4];
  std::vector<uint8_t> bytes;
  for (char16_t c : seed) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}
