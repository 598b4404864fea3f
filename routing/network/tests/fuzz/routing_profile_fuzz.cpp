// Fuzz target of the profile files: the input is written once as a binary profile file and once as an ini file,
// in a temporary folder, and read into a profile that differs from the defaults. A binary file is taken only when
// it holds 156 bytes from the version word on; a refused one leaves the profile as it was, a taken one changes
// words 0 to 38 only. Whatever the ini file holds, the speed table is rebuilt from what was read, and no attributed
// entry is below 1. Then the pair is loaded through Load.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_order.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/file_bytes.h"
#include "routing/network/routing_profile.h"

namespace {

class ProfileFolder {
 public:
  ProfileFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "routing_profile_fuzz_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~ProfileFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

const ProfileFolder& Folder() {
  static const ProfileFolder folder;
  return folder;
}

NetworkPath ToNetworkPath(const std::string& path) {
  if constexpr (kHandheldNetwork) {
    const std::u16string wide = platform::Utf8ToUtf16(path);
    return NetworkPath(wide.begin(), wide.end());
  } else {
    return NetworkPath(path.begin(), path.end());
  }
}

RoutingProfile StartingProfile() {
  RoutingProfile profile;
  for (int c = 0; c < RoutingProfile::kClassCount; ++c) profile.SetClassSpeed(c, 17.0f + static_cast<float>(c));
  profile.SetRouteType(2);
  profile.SetQuality(3);
  profile.SetVehicleType(9);
  profile.SetAttributeFactor(2, 0.5f);
  profile.SetTypeAttribute(4, 2);
  profile.BuildSpeedTable();
  return profile;
}

void CheckSpeedTable(const RoutingProfile& profile) {
  RoutingProfile rebuilt = profile;
  rebuilt.BuildSpeedTable();
  if (!(rebuilt == profile)) __builtin_trap();
  for (uint32_t i = 64; i < RoutingProfile::kSpeedTableSize; ++i) {
    if (profile.SpeedTableEntry(i) < 1) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096 || Folder().Path().empty()) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string base = Folder().Path() + "/fuzz.";
  platform::testing::WriteFileBytes(base + "CNF", bytes);
  platform::testing::WriteFileBytes(base + "ini", bytes);
  const NetworkPath binary = ToNetworkPath(base + "CNF");
  const NetworkPath ini = ToNetworkPath(base + "ini");

  // The binary file: all or nothing.
  RoutingProfile profile = StartingProfile();
  const RoutingProfile before = profile;
  const bool expected = size >= RoutingProfile::kBinaryBytes && LoadU32(data) == RoutingProfile::kVersion;
  const bool taken = profile.ReadBinary(binary.c_str());
  if (taken != expected) __builtin_trap();
  for (int w = 0; w < RoutingProfile::kWordCount; ++w) {
    const bool carried = taken && w < static_cast<int>(RoutingProfile::kBinaryBytes / 4);
    const uint32_t want = carried ? LoadU32(data + 4 * w) : before.Word(w);
    if (profile.Word(w) != want) __builtin_trap();
  }

  // The ini file: any text reads, and the table follows what was read. Every key is a read of the whole file, so
  // the longest inputs are left to the binary file.
  if (size > 1024) return 0;
  RoutingProfile from_ini = StartingProfile();
  if (!from_ini.ReadIni(ini.c_str())) __builtin_trap();
  CheckSpeedTable(from_ini);
  if (!from_ini.ReadOptions(ini.c_str())) __builtin_trap();
  CheckSpeedTable(from_ini);
  (void)from_ini.TypeFactor();
  for (int slot = 0; slot < RoutingProfile::kTypeAttributeCount; ++slot) (void)from_ini.SlotMultiplier(slot);

  // Both through Load, for every eighth input (it repeats the reads above; the replay's time stays short).
  if (size % 8 != 0) return 0;
  RoutingProfile loaded = StartingProfile();
  const NetworkPath any = ToNetworkPath(base + "any");
  if (!loaded.Load(any.c_str())) __builtin_trap();
  CheckSpeedTable(loaded);
  return 0;
}

size_t FuzzSeedCount() { return 3; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  if (index == 0) {
    // A default binary profile file.
    const RoutingProfile profile;
    std::vector<uint8_t> bytes(RoutingProfile::kBinaryBytes);
    for (size_t w = 0; w < bytes.size() / 4; ++w) StoreU32(bytes.data() + 4 * w, profile.Word(static_cast<int>(w)));
    return bytes;
  }
  std::string text =
      "[Speed Country]\r\n0=120\r\n1=100\r\n7=30\r\n[Speed City]\r\n0=90\r\n[Speed Ferry]\r\n0=10\r\n"
      "[Cost City]\r\n0=10.000000\r\n[Cost Country]\r\n3=2.500000\r\n[Cost Ferry]\r\n0=10.000000\r\n"
      "[Algorithm]\r\nType=2\r\nQuality=1\r\nVehicle Type=1\r\nFastOrQuality=0.500000\r\n[Costs]\r\nTank size=60\r\n";
  if (index == 2) {
    text = "[Attributes]\r\nService=0.750000\r\nRoundabout=0.6\r\nparking=0.75\r\nParallel=0.75\r\nSlip=0.6\r\n"
           "[Type Attributes]\r\n0=3\r\n8=3\r\n17=5\r\n[Optimal]\r\nPrefer highway=1.0\r\nCrossings avoiding=0\r\n"
           "Urban avoiding=0\r\n";
  }
  return std::vector<uint8_t>(text.begin(), text.end());
}
