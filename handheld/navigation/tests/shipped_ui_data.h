// A hosted toolkit over the user-interface data the build ships (bin/ui), copied into the test's device root, with
// the language chosen as the program chooses it: NavServer.ini, then its bundle and screen description.
#pragma once

#include <filesystem>
#include <fstream>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/kernel/module.h"
#include "platform/kernel/settings.h"

namespace navigation_test {

class ShippedUiData : public toolkit_test::HostedToolkit {
 protected:
  struct Language {
    int code;
    const char16_t* bundle;
  };
  // The two languages the build ships, as NavServer.ini names them, with their bundles.
  static constexpr Language kLanguages[] = {{1, u"LangEngCE.dll"}, {2, u"LangGerCE.dll"}};

  ShippedUiData() {
    std::filesystem::copy(UI_DATA_DIR, m_folder.Path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }
  ~ShippedUiData() override { UseBundle(nullptr); }

  // Language 1 English (LangEngCE.dll), 2 German (LangGerCE.dll).
  void UseLanguage(int language, const char16_t* bundle) {
    std::ofstream(m_folder / "NavServer.ini", std::ios::binary) << "[Properties]\r\nLanguage=" << language << "\r\n";
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    UseBundle(LoadLibraryW(bundle));
    ASSERT_NE(ResourceInstance(), nullptr);
  }
  static void UseBundle(HINSTANCE bundle) {
    if (HINSTANCE old = ResourceInstance()) FreeLibrary(old);
    SetResourceInstance(bundle);
  }

  platform::ScopedSetting m_device_root{"device_root", m_folder.Path()};
};

}  // namespace navigation_test
