// The point-of-interest key comes from PoiKey.ini in the program folder: present and well formed, or no key at all.
#include "foundation/poi_key.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/blowfish.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

// Every case gets a fresh folder, and PoiCipherKey and DecipherPoiFile are checked against the
// same has_key: deciphering must succeed exactly when a key is found.
TEST(PoiKey, OnlyEightAsciiDigitsMakeAKey) {
  struct Case {
    const char* what;
    const char* file;  // null: no PoiKey.ini
    bool has_key;
  };
  const Case cases[] = {
      {"the installed key", "[Poi]\nKey=47305852\n", true},
      {"no file", nullptr, false},
      {"no section", "[Other]\nKey=47305852\n", false},
      {"seven digits", "[Poi]\nKey=4730585\n", false},
      {"nine digits", "[Poi]\nKey=473058521\n", false},
      {"a letter", "[Poi]\nKey=4730585A\n", false},
      {"empty", "[Poi]\nKey=\n", false},
      {"binary", "\x01\xff\xfe\x00[Poi", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is declared before the setting, so each round ends the setting's scope before the
    // folder it names is destroyed.
    platform::testing::TempFolder folder("poi_key_test");
    platform::ScopedSetting program_folder("program_folder", folder.Path());
    const std::filesystem::path ini = std::filesystem::path(folder.Path()) / "PoiKey.ini";
    if (c.file != nullptr) {
      ASSERT_TRUE(platform::testing::WriteFileBytes(ini, std::string_view(c.file)));
    }
    const auto key = PoiCipherKey();
    EXPECT_EQ(key.has_value(), c.has_key);
    if (key) {
      EXPECT_EQ(std::string(key->begin(), key->end()), "47305852");
    }
    // Reading never creates the file.
    EXPECT_EQ(std::filesystem::exists(ini), c.file != nullptr);

    // Deciphering needs the key; without one the bytes stay as stored.
    std::vector<uint8_t> bytes(21, 0x33);
    // DecipherPoiFile works in place, so the comparison for the keyless cases needs this copy.
    const std::vector<uint8_t> stored = bytes;
    // 21 bytes are two 8-byte blocks and 5 over: with a key, a length that is no multiple of 8
    // must still succeed.
    EXPECT_EQ(DecipherPoiFile(bytes), c.has_key);
    if (!c.has_key) {
      EXPECT_EQ(bytes, stored);
    }
  }
}

TEST(PoiKey, DeciphersWhatTheKeyEnciphered) {
  platform::testing::TempFolder folder("poi_key_test");
  platform::ScopedSetting program_folder("program_folder", folder.Path());
  ASSERT_TRUE(platform::testing::WriteFileBytes(std::filesystem::path(folder.Path()) / "PoiKey.ini",
                                                std::string_view("[Poi]\nKey=12345678\n")));
  // 29 bytes are three blocks and 5 over, and the round trip must give back the odd tail too.
  std::vector<uint8_t> plain(29);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i + 100);
  // The key is the character codes of the digits, not their numeric values.
  const uint8_t key[] = {'1', '2', '3', '4', '5', '6', '7', '8'};
  std::vector<uint8_t> file = plain;
  Blowfish(key, 8).EncryptInPlace(file.data(), file.size(), Blowfish::kElectronicCodeBook);
  // Without this check, a cipher that changed nothing would pass the final comparison.
  ASSERT_NE(file, plain);
  ASSERT_TRUE(DecipherPoiFile(file));
  EXPECT_EQ(file, plain);
}

}  // namespace
