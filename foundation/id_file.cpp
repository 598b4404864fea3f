// Reader and writer of id files.
#include "foundation/id_file.h"

#include <string_view>

#include "foundation/byte_order.h"
#include "foundation/raw_file.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/paths.h"

bool ParseIdFile(const uint8_t* data, size_t size, IdFileMap& ids) {
  ids.clear();
  size_t offset = 0;
  while (true) {
    // Fewer than four bytes for the next key: the file is complete only when none are left.
    if (size - offset < 4) return offset == size;
    const uint32_t key = LoadU32(data + offset);
    offset += 4;
    if (size - offset < 4) return false;
    const uint32_t count = LoadU32(data + offset);
    offset += 4;
    // The count comes from the file: check it against the bytes present before allocating anything.
    if (count > (size - offset) / 4) return false;
    std::vector<uint32_t> values(count);
    for (uint32_t i = 0; i < count; ++i, offset += 4) values[i] = LoadU32(data + offset);
    ids.emplace(key, std::move(values));
  }
}

bool ReadIdFile(const std::string& name, IdFileMap& ids) {
  ids.clear();
  Win32RawFile file;
  std::vector<uint8_t> bytes;
  if (!ReadWholeRawFile(file, name, bytes)) return false;
  // A file that delivers fewer bytes than its length ends early, like a truncated one.
  return ParseIdFile(bytes.data(), bytes.size(), ids);
}

std::vector<uint8_t> EncodeIdFile(const IdFileMap& ids) {
  std::vector<uint8_t> out;
  for (const auto& [key, values] : ids) {
    AppendU32(out, key);
    AppendU32(out, static_cast<uint32_t>(values.size()));
    for (uint32_t value : values) AppendU32(out, value);
  }
  return out;
}

bool WriteIdFile(const std::string& name, const IdFileMap& ids) {
  const std::string host_path = platform::HostPathA(name.c_str(), platform::LastComponent::kAsNamed);
  if (host_path.empty()) return false;
  const std::vector<uint8_t> bytes = EncodeIdFile(ids);
  return platform::ReplaceFileContents(
      host_path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
