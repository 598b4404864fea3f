// Fuzz target of the destination lists over a damaged list file: the bytes as TX.ini (8-bit, or UTF-16 behind a
// mark), its Recent list read, a descriptor filed and the list read again. Filing always leaves the descriptor at
// "0", no entry twice beside it, and at most ten entries.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "handheld/frame/file_locations.h"
#include "handheld/navigation/destination_list.h"
#include "handheld/testing/device_tree.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  static const char kUtf16[] = "\xFF\xFE[\0R\0e\0c\0e\0n\0t\0]\0\n\0" "0\0=\0x\0|\0\n\0";
  const std::string seeds[] = {
      "[Recent]\r\n0=2|11.00000|50.00000|A| | | | | |\r\n1=b\r\n0=dup\r\n3=behind\r\n[Preferences]\r\n"
      "LastKnownCountry=17\r\n",
      std::string(kUtf16, sizeof kUtf16 - 1),
  };
  return std::vector<uint8_t>(seeds[index].begin(), seeds[index].end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static handheld::testing::DeviceTree tree("destination_list_fuzz");
  static const bool entered = (tree.Enter(), ResetFileLocationsForTesting(), true);
  (void)entered;
  if (!tree.WriteFile("Travonix/TX.ini", std::string(reinterpret_cast<const char*>(data), size))) return 0;
  const std::u16string file = SettingsIniPath();
  ReadDestinationList(file, u"Recent");
  HasListEntries(u"Recent");
  const std::u16string descriptor = u"2|11.00000|50.00000|Filed| | | | | |";
  if (!FileDestination(file, u"Recent", kRecentListLength, descriptor)) return 0;
  const std::vector<std::u16string> after = ReadDestinationList(file, u"Recent");
  Check(!after.empty() && after.front() == descriptor);
  Check(after.size() <= static_cast<size_t>(kRecentListLength));
  Check(std::count(after.begin(), after.end(), descriptor) == 1);
  return 0;
}
