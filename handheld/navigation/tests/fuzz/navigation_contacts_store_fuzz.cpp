// Fuzz target of the contacts store: any bytes as the store's file, parsed into contacts, each a record of twenty
// texts with escapes undone.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/devices/contacts_store.h"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kSeeds[] = {
    "\tBock\t\t\t\t\t\t\t\t\t\t\t\tBindlach\n"sv, "# comment\r\n\ta\\tb\\n\\\\\\x\\\n"sv, "\xff\xfe\t\t\t\n\n"sv,
};

}  // namespace

size_t FuzzSeedCount() { return sizeof kSeeds / sizeof kSeeds[0]; }

std::vector<uint8_t> FuzzSeed(size_t index) { return std::vector<uint8_t>(kSeeds[index].begin(), kSeeds[index].end()); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<platform::ContactTexts> contacts;
  platform::ParseContactsStore(std::string_view(reinterpret_cast<const char*>(data), size), contacts);
  // Never more contacts than lines.
  size_t lines = 1;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  if (contacts.size() > lines) __builtin_trap();
  return 0;
}
