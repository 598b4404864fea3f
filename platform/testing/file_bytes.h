// Whole-file reads and writes of host files, and the names a folder holds, for the tests of every layer that build fixtures on disk, patch them
// and check what a writer produced.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::testing {

// The file's bytes; empty when it cannot be opened.
inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's bytes as unsigned values, for tests that decode binary layouts; empty when it cannot be opened.
inline std::vector<uint8_t> ReadFileByteVector(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's content with `bytes`, creating it if needed. False when it cannot be written.
inline bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

inline bool WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  return WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The names of the entries of a folder, sorted; empty when it cannot be listed.
inline std::vector<std::string> SortedFileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The temporary files an atomic writer has beside `target` ("<name>.tmp-XXXXXX"), sorted; empty when none.
inline std::vector<std::string> TemporaryFilesOf(const std::filesystem::path& target) {
  const std::string prefix = target.filename().string() + ".tmp-";
  std::vector<std::string> names = SortedFileNames(target.parent_path());
  names.erase(std::remove_if(names.begin(), names.end(),
                             [&prefix](const std::string& name) { return name.rfind(prefix, 0) != 0; }),
              names.end());
  return names;
}

}  // namespace platform::testing
