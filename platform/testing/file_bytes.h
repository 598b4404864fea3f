// Whole-file reads and writes of host files, for the kernel tests that build fixtures and check what was written.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace platform::testing {

// The file's bytes; empty when it cannot be opened.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's content with `bytes`, creating it if needed. False when it cannot be written.
inline bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

}  // namespace platform::testing
