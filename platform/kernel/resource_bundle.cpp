// Reading and writing resource bundle files; the module loader reads them and the build and tests write them.

#include "platform/kernel/resource_bundle.h"

#include <cstring>
#include <set>
#include <string_view>

#include "platform/kernel/atomic_file.h"
#include "platform/kernel/byte_order.h"
#include "platform/kernel/errors.h"

namespace platform {

namespace {

// Converts lists of resources to the bytes of a bundle file and back, and packs numbered strings
// into resource blocks. Encoding writes the directory first with empty offset fields, then appends
// the data and fills the offsets in. Decoding reads the whole directory before it copies data,
// because the offsets can be checked only once the directory's end is known. PutKey and ReadKey
// are the two halves of the key format and must change together. Both directions detect duplicates
// by comparing ResourceKey results.
constexpr char kMagic[6] = {'T', 'V', 'X', 'R', 'E', 'S'};
// Magic 6 bytes, version 2 and entry count 4.
constexpr size_t kHeaderSize = 12;
constexpr uint8_t kKindId = 0;
constexpr uint8_t kKindName = 1;
constexpr size_t kMaxName = 255;

// An empty name marks an integer key. The id 12 is written as 00 0c 00, the name "AB" as 01 02 00
// 41 42.
bool PutKey(std::vector<uint8_t>& out, const ResourceName& key) {
  if (key.name.empty()) {
    out.push_back(kKindId);
    AppendU16(out, key.id);
    return true;
  }
  if (key.name.size() > kMaxName) return false;
  out.push_back(kKindName);
  AppendU16(out, static_cast<uint16_t>(key.name.size()));
  out.insert(out.end(), key.name.begin(), key.name.end());
  return true;
}

bool ReadKey(ByteReader& reader, ResourceName& key, std::string& error) {
  uint8_t kind = 0;
  uint16_t value = 0;
  // Both kinds start with the same three bytes, so they are read before the kind is examined;
  // `value` is then an id or a name length.
  if (!reader.ReadU8(kind) || !reader.ReadU16(value)) {
    error = "directory is truncated";
    return false;
  }
  if (kind == kKindId) {
    key = ResourceName(static_cast<WORD>(value));
    return true;
  }
  if (kind != kKindName) {
    error = "unknown key kind " + std::to_string(kind);
    return false;
  }
  if (value == 0 || value > kMaxName) {
    error = "name length " + std::to_string(value) + " out of range";
    return false;
  }
  std::span<const uint8_t> name_bytes;
  if (!reader.ReadBytes(value, name_bytes)) {
    error = "directory is truncated";
    return false;
  }
  const std::string name(name_bytes.begin(), name_bytes.end());
  if (name.find('\0') != std::string::npos) {
    error = "name holds a NUL";
    return false;
  }
  key = ResourceName(std::string_view(name));
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeResourceBundle(const std::vector<BundleResource>& resources) {
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  AppendU16(out, kResourceBundleVersion);
  AppendU32(out, static_cast<uint32_t>(resources.size()));
  std::set<std::pair<std::string, std::string>> seen;
  std::vector<size_t> offset_fields;
  for (const BundleResource& resource : resources) {
    if (!seen.emplace(ResourceKey(resource.type), ResourceKey(resource.name)).second) return std::nullopt;
    if (!PutKey(out, resource.type) || !PutKey(out, resource.name)) return std::nullopt;
    // Names vary in length, so data offsets are unknown until the directory is complete; the
    // position of each field is remembered to be filled in later.
    offset_fields.push_back(out.size());
    AppendU32(out, 0);
    AppendU32(out, static_cast<uint32_t>(resource.bytes.size()));
  }
  for (size_t i = 0; i < resources.size(); ++i) {
    // Checked before each append, so every offset and end fits in 32 bits. It also refuses a
    // resource whose size was truncated by the cast in the directory loop.
    if (out.size() + resources[i].bytes.size() > UINT32_MAX) return std::nullopt;
    // A single resource with two integer keys has a directory of 3 + 3 + 4 + 4 bytes, so its data
    // starts at 12 + 14 = 26.
    StoreU32(out.data() + offset_fields[i], static_cast<uint32_t>(out.size()));
    out.insert(out.end(), resources[i].bytes.begin(), resources[i].bytes.end());
  }
  return out;
}

std::optional<std::vector<BundleResource>> DecodeResourceBundle(const uint8_t* data, size_t size,
                                                                std::string& error) {
  // The size is tested first so that memcmp stays within the data. It also guarantees the bytes
  // for the version and count reads below, whose results are not checked.
  if (size < kHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
    error = "not a resource bundle";
    return std::nullopt;
  }
  ByteReader reader(data, size);
  reader.Skip(sizeof kMagic);
  uint16_t version = 0;
  uint32_t count = 0;
  reader.ReadU16(version);
  reader.ReadU32(count);
  if (version != kResourceBundleVersion) {
    error = "unsupported version " + std::to_string(version);
    return std::nullopt;
  }
  // Each entry takes at least 14 bytes, so a count the file cannot hold is refused before anything is reserved.
  if (count > (size - kHeaderSize) / 14) {
    error = "entry count " + std::to_string(count) + " exceeds the file";
    return std::nullopt;
  }
  struct Span {
    uint32_t offset;
    uint32_t size;
  };
  // The count was bounded by the file size above, so a forged count cannot cause a huge allocation
  // here.
  std::vector<BundleResource> resources(count);
  std::vector<Span> spans(count);
  std::set<std::pair<std::string, std::string>> seen;
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadKey(reader, resources[i].type, error) || !ReadKey(reader, resources[i].name, error)) {
      return std::nullopt;
    }
    if (!reader.ReadU32(spans[i].offset) || !reader.ReadU32(spans[i].size)) {
      error = "directory is truncated";
      return std::nullopt;
    }
    if (!seen.emplace(ResourceKey(resources[i].type), ResourceKey(resources[i].name)).second) {
      error = "resource " + std::to_string(i) + " is given twice";
      return std::nullopt;
    }
  }
  const size_t directory_end = reader.Offset();
  for (uint32_t i = 0; i < count; ++i) {
    const size_t offset = spans[i].offset;
    const size_t length = spans[i].size;
    // Testing offset > size first keeps size - offset from wrapping. With size 29 and offset 26, 3
    // bytes remain and a length of 4 is refused. An empty resource may start at the very end, and
    // resources may share bytes.
    if (offset < directory_end || offset > size || length > size - offset) {
      error = "resource " + std::to_string(i) + " lies outside the data";
      return std::nullopt;
    }
    resources[i].bytes.assign(data + offset, data + offset + length);
  }
  return resources;
}

bool WriteResourceBundle(const std::string& host_path, const std::vector<BundleResource>& resources) {
  // Encoding finishes before the file is touched, so a refused list leaves an existing bundle
  // unchanged.
  const auto bytes = EncodeResourceBundle(resources);
  if (!bytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return ReplaceFileContents(host_path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::vector<BundleResource> StringTableResources(const std::map<WORD, std::u16string>& texts) {
  std::map<WORD, std::vector<std::u16string>> blocks;
  for (const auto& [id, text] : texts) {
    // String 35 goes to block 35 / 16 + 1 = 3, slot 35 % 16 = 3.
    auto& block = blocks[static_cast<WORD>(id / 16 + 1)];
    // This has an effect only on the first visit to a block; later visits keep the strings already
    // there. Slots without a text stay empty and are written as a zero count, since a block needs
    // all 16 entries for its slots to be found.
    block.resize(16);
    // The length is stored in 16 bits, so longer texts are cut to 65535 units.
    block[id % 16] = text.substr(0, 0xFFFF);
  }
  std::vector<BundleResource> resources;
  for (const auto& [block_id, strings] : blocks) {
    BundleResource resource{RT_STRING, block_id, {}};
    for (const std::u16string& text : strings) {
      AppendU16(resource.bytes, static_cast<uint16_t>(text.size()));
      for (char16_t c : text) AppendU16(resource.bytes, c);
    }
    resources.push_back(std::move(resource));
  }
  return resources;
}

}  // namespace platform
