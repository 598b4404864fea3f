// mkdevice's registry file: a --file that places the layer's registry text at "\Windows\registry.hklm.txt" makes
// platform.conf name it as registry.hklm, and the layer then reads the device's HKEY_LOCAL_MACHINE from it; other
// placements leave the line out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/registry.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

constexpr char kRegistry[] =
    "[Drivers\\Active\\01]\n"
    "\"Name\"=sz:\"COM1:\"\n"
    "\"FriendlyName\"=sz:\"GPS Mouse\"\n"
    "[Drivers\\Active\\02]\n"
    "\"Name\"=sz:\"COM3:\"\n"
    "\"FriendlyName\"=sz:\"Bluetooth GPS\"\n";

// The value of `key` in a platform.conf text, or "-" when no line sets it.
std::string ConfValue(const std::string& conf, const std::string& key) {
  std::istringstream lines(conf);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + " = ", 0) == 0) return line.substr(key.size() + 3);
  }
  return "-";
}

TEST(MkdeviceRegistry, PlacedRegistryFileIsNamedInPlatformConf) {
  platform::testing::TempFolder folder("mkdevice_registry");
  const std::string registry = folder.Path() + "/registry.txt";
  std::ofstream(registry, std::ios::binary) << kRegistry;
  struct Case {
    const char* name;
    std::vector<std::string> files;  // DEVICE_PATH of each --file of the registry text
    const char* named;               // the path platform.conf names, from the device root; "" for none
  };
  const Case cases[] = {
      {"windows", {"\\Windows\\registry.hklm.txt"}, "Windows/registry.hklm.txt"},
      {"slashes", {"/windows/REGISTRY.HKLM.TXT"}, "windows/REGISTRY.HKLM.TXT"},
      {"none", {}, ""},
      {"elsewhere", {"\\My Documents\\registry.hklm.txt", "\\Windows\\registry.hkcu.txt"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = folder.Path() + "/" + c.name;
    std::string command = std::string(MKDEVICE_COMMAND) + " --out \"" + root + "\"";
    for (const std::string& file : c.files) command += " --file '" + file + "=" + registry + "'";
    const std::string log = folder.Path() + "/mkdevice.log";
    ASSERT_EQ(std::system((command + " > \"" + log + "\" 2>&1").c_str()), 0) << platform::testing::ReadFileBytes(log);
    const std::string conf = platform::testing::ReadFileBytes(root + "/Travonix/platform.conf");
    const std::string named = ConfValue(conf, "registry.hklm");
    if (*c.named == '\0') {
      EXPECT_EQ(named, "-") << conf;
      continue;
    }
    ASSERT_EQ(named, root + "/" + c.named) << conf;
    // The layer reads the device's serial ports from the named file.
    platform::ScopedSetting hklm("registry.hklm", named);
    HKEY active = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Drivers\\Active", 0, KEY_READ, &active), ERROR_SUCCESS);
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
      HKEY sub = nullptr;
      char key[32];
      DWORD length = sizeof key;
      if (RegEnumKeyExA(active, index, key, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      ASSERT_EQ(RegOpenKeyExA(active, key, 0, KEY_READ, &sub), ERROR_SUCCESS);
      char text[64];
      DWORD size = sizeof text;
      ASSERT_EQ(RegQueryValueExA(sub, "FriendlyName", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
                ERROR_SUCCESS);
      names.emplace_back(text);
      RegCloseKey(sub);
    }
    RegCloseKey(active);
    EXPECT_EQ(names, (std::vector<std::string>{"GPS Mouse", "Bluetooth GPS"}));
  }
}

}  // namespace
