// A unique temporary folder for one test, removed with everything in it when the test ends; RealTempFolder gives
// it under its real host path. Host calls are allowed here: this folder belongs to the platform layer.
#pragma once

#include <limits.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace platform::testing {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "platform_test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Empty when the folder could not be made; tests assert on it.
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// A TempFolder under its real host path (symbolic links resolved), for the file and path tests: paths the layer
// hands back from the host's current directory then compare equal to it.
class RealTempFolder {
 public:
  explicit RealTempFolder(const std::string& prefix) : m_temp(prefix) {
    char resolved[PATH_MAX];
    if (!m_temp.Path().empty() && ::realpath(m_temp.Path().c_str(), resolved) != nullptr) m_path = resolved;
  }

  // Empty when the folder could not be made; tests assert on it.
  const std::string& Path() const { return m_path; }

 private:
  TempFolder m_temp;
  std::string m_path;
};

}  // namespace platform::testing
