// A temporary folder for the file and path tests, under its real host path (symbolic links resolved), so paths
// the layer hands back from the host's current directory compare equal to it.
#pragma once

#include <limits.h>
#include <stdlib.h>

#include <string>

#include "platform/kernel/tests/helpers/temp_folder.h"

namespace platform::testing {

class RealTempFolder {
 public:
  explicit RealTempFolder(const std::string& prefix) : m_temp(prefix) {
    char resolved[PATH_MAX];
    if (!m_temp.Path().empty() && realpath(m_temp.Path().c_str(), resolved) != nullptr) m_path = resolved;
  }

  // Empty when the folder could not be made; tests assert on it.
  const std::string& Path() const { return m_path; }

 private:
  TempFolder m_temp;
  std::string m_path;
};

}  // namespace platform::testing
