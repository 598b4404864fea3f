// Fuzz target of the resource bundle reader: any bytes are refused or decode to resources that encode and decode
// back to the same resources.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kernel/resource_bundle.h"

namespace {

std::vector<platform::BundleResource> SeedResources() {
  // Win32 string tables group ids by sixteen: id 1 belongs to block 1 / 16 + 1 = 1, while 320 and
  // 321 share block 320 / 16 + 1 = 21.
  std::vector<platform::BundleResource> resources =
      platform::StringTableResources({{1, u"Navigation"}, {320, u"Cancel"}, {321, u""}});
  resources.push_back({RT_ACCELERATOR, WORD{225}, {0x81, 0, 0x70, 0, 0x10, 0, 0, 0}});
  // Type and name are text here and numbers in the entry above, so the seed carries both forms of
  // key.
  resources.push_back({"PICTURES", "logo", {1, 2, 3}});
  return resources;
}

bool SameKey(const platform::ResourceName& a, const platform::ResourceName& b) {
  return a.id == b.id && a.name == b.name;
}

}  // namespace

size_t FuzzSeedCount() { return 1; }

// Dereferenced unchecked: the seed resources must stay encodable.
std::vector<uint8_t> FuzzSeed(size_t) { return *platform::EncodeResourceBundle(SeedResources()); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto resources = platform::DecodeResourceBundle(data, size, error);
  if (!resources) {
    // A refusal must come with a reason.
    if (error.empty()) std::abort();
    return 0;
  }
  // The encoding is not compared with the input bytes; only the resources must match, in the same
  // order.
  const auto encoded = platform::EncodeResourceBundle(*resources);
  if (!encoded) std::abort();
  const auto again = platform::DecodeResourceBundle(encoded->data(), encoded->size(), error);
  // Equal sizes keep index i valid in both lists below.
  if (!again || again->size() != resources->size()) std::abort();
  for (size_t i = 0; i < again->size(); ++i) {
    const auto& a = (*again)[i];
    const auto& b = (*resources)[i];
    if (!SameKey(a.type, b.type) || !SameKey(a.name, b.name) || a.bytes != b.bytes) std::abort();
  }
  return 0;
}
