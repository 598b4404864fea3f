// A headless host with a program folder holding a small screen description, for the tests of pages and dialogs:
// sections written per test, the description found as the program finds it (no language set: the German file).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "archive/tests/archive_fixture.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/settings.h"

namespace toolkit_test {

class HostedToolkit : public ::testing::Test {
 protected:
  HostedToolkit() {
    platform::SetSetting("host", "headless");
    platform::StartHost();
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
  }
  ~HostedToolkit() override {
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    platform::StopHost();
  }

  // Writes the screen description (ini text; CR LF added) the dialogs and pages of the test read.
  void WriteDescription(const std::string& text) {
    std::ofstream out(m_folder / "ScreenDescGerCE.dat", std::ios::binary);
    for (char c : text) {
      if (c == '\n') out << '\r';
      out << c;
    }
    ResetFileLocationsForTesting();
  }

  vxa_test::ScratchFolder m_folder;
  platform::ScopedSetting m_program_folder{"program_folder", m_folder.Path()};
  platform::ScriptDriver m_driver;
};

}  // namespace toolkit_test
