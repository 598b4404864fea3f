// Fuzz target of DATABASE.TXT: whatever the file says, every table path stays inside the database folder (no
// absolute path, drive or ".." component after the folder), and the unknown-name text is read without harm.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "handheld/address/address_tables.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/temp_folder.h"

namespace {

// The function-local static creates the folder at the first call and keeps it for the process, so
// successive inputs overwrite the same DATABASE.TXT.
const std::string& Folder() {
  static platform::testing::TempFolder folder("database_description_fuzz");
  return folder.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  {
    // The inner scope closes the stream, so the bytes are on disk before Open reads the file.
    std::ofstream out(std::filesystem::path(Folder()) / "DATABASE.TXT", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  static const FilePoolPtr pool = FilePool::Create(64, CacheFailurePolicy::kReport);
  server::AddressTableSet set(pool);
  const std::u16string folder = platform::Utf8ToUtf16(Folder());
  // The first byte serves twice, as file content and as section switch: both seeds start with '['
  // (0x5B, odd) and so open "English".
  const std::u16string section = size > 0 && (data[0] & 1) != 0 ? u"English" : u"";
  if (!set.Open(folder, section)) return 0;
  (void)set.UnknownName();
  for (uint32_t i = 0; i < server::kAddressTableCount; ++i) {
    const std::u16string path = set.TablePath(static_cast<server::AddressTable>(i));
    if (path.compare(0, folder.size() + 1, folder + u"\\") != 0) __builtin_trap();
    const std::u16string rest = path.substr(folder.size() + 1);
    if (rest.empty() || rest[0] == u'\\' || rest[0] == u'/' || rest.find(u':') != std::u16string::npos) __builtin_trap();
    size_t start = 0;
    // With <= a trailing separator still yields a last, empty component. "a/../../b" splits into
    // "a", "..", ".." and "b" and would trap at the second one; a name such as "..x" passes,
    // because whole components are compared.
    while (start <= rest.size()) {
      size_t end = rest.find_first_of(u"\\/", start);
      if (end == std::u16string::npos) end = rest.size();
      if (rest.compare(start, end - start, u"..") == 0) __builtin_trap();
      start = end + 1;
    }
    (void)set.Has(static_cast<server::AddressTable>(i));
  }
  return 0;
}

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  // The first seed is a well-formed description, the second tries one way out of the folder per
  // key: climbing, absolute, drive-relative and climbing through a subfolder.
  const std::string text =
      index == 0 ? "[Database]\nUnknown Name Representation=?\n[Default]\nPLZes.fsr=sub\\PLZ.fsr\n"
                 : "[English]\nXO_AN.fsr=..\\..\\etc\\x\nXO_I.fsr=\\abs\nU2S.fsr=C:x\nEuroName.fsr=a/../../b\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}
