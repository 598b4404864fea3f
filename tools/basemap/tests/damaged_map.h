// Damaged copies of a good base map for the tests of what the tools say about them: a copy of the map's folder with
// one file cut, emptied, removed or with one byte changed. Used by the mapinfo --check and maprender tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace damaged_map {

enum class Harm {
  kCutOneByte,   // the last byte removed
  kEmpty,        // zero length
  kRemove,       // the file is missing
  kFlipNearEnd,  // one byte 40 bytes before the end inverted
};

struct Damage {
  const char* file;  // in the map folder
  Harm harm;
  const char* reason;  // a part of the line the tool prints
};

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Replaces `copy` by a copy of the folder `good`, then harms one file of it. False when the copy fails or the
// file to harm is not there.
inline bool MakeDamagedCopy(const std::string& good, const std::string& copy, const Damage& damage) {
  namespace fs = std::filesystem;
  std::error_code code;
  fs::remove_all(copy, code);
  fs::copy(good, copy, fs::copy_options::recursive, code);
  if (code) return false;
  const std::string path = copy + "/" + damage.file;
  if (!fs::exists(path, code)) return false;
  std::vector<uint8_t> bytes = ReadFile(path);
  switch (damage.harm) {
    case Harm::kCutOneByte:
      if (bytes.empty()) return false;
      bytes.pop_back();
      break;
    case Harm::kEmpty:
      bytes.clear();
      break;
    case Harm::kRemove:
      return fs::remove(path, code);
    case Harm::kFlipNearEnd:
      if (bytes.size() < 40) return false;
      bytes[bytes.size() - 40] ^= 0xFF;
      break;
  }
  WriteFile(path, bytes);
  return true;
}

}  // namespace damaged_map
