// Fuzz target: mounting an arbitrary file as an archive, listing it and reading every entry never crashes or
// reads out of bounds; a corrupt archive is refused or gives read errors.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/tests/archive_fixture.h"
#include "archive/vxa_library.h"
#include "platform/kernel/codepage.h"

namespace {
std::string ScratchPath() {
  static std::string path = [] {
    static vxa_test::ScratchFolder folder;
    return folder / "fuzz.vxa";
  }();
  return path;
}
}  // namespace

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  return vxa_test::SampleArchiveBytes(index == 0 ? vxa::Method::kLzss : vxa::Method::kDeflate);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ScratchPath();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  if (!vxa::Mount(platform::Cp1252ToUtf16(path), u"F:", GENERIC_READ, FILE_SHARE_READ, 0)) return 0;
  WIN32_FIND_DATAW find{};
  HANDLE search = vxa::FindFirstFile(u"F:*", &find);
  std::vector<std::u16string> names;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      names.push_back(find.cFileName);
    } while (names.size() < 64 && vxa::FindNextFile(search, &find));
    vxa::FindClose(search);
  }
  for (const auto& name : names) {
    HANDLE h = vxa::CreateFile(u"F:" + name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    uint8_t buffer[4096];
    DWORD got = 0;
    while (vxa::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    vxa::CloseHandle(h);
  }
  vxa::UnMount(u"F:");
  return 0;
}
