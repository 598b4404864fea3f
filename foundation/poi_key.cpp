// The point-of-interest key from the installation's PoiKey.ini.
#include "foundation/poi_key.h"

#include <string>

#include "foundation/blowfish.h"
#include "foundation/ini_file.h"
#include "platform/kernel/settings.h"

// Reads the key from the ini file and applies it to a buffer in place. DecipherPoiFile asks for
// the key anew on each call and touches the bytes only once it has one.
std::optional<PoiKey> PoiCipherKey() {
  const std::string file = platform::ProgramFolder() + "/PoiKey.ini";
  const std::string value = IniFile::ReadString("Poi", "Key", file.c_str(), "");
  if (value.size() != 8) return std::nullopt;
  PoiKey key{};
  for (size_t i = 0; i < 8; ++i) {
    if (value[i] < '0' || value[i] > '9') return std::nullopt;
    // Stores the character code, not the digit's value: '7' becomes 55.
    key[i] = static_cast<uint8_t>(value[i]);
  }
  return key;
}

bool DecipherPoiFile(std::vector<uint8_t>& bytes) {
  const std::optional<PoiKey> key = PoiCipherKey();
  if (!key) return false;
  const Blowfish cipher(key->data(), key->size());
  cipher.DecryptInPlace(bytes.data(), bytes.size(), Blowfish::kElectronicCodeBook);
  return true;
}
