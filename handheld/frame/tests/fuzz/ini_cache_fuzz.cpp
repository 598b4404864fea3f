// Fuzz target of the ini cache and the section writes: the bytes as an ini file as they come (8-bit, or UTF-16 when
// they start with a mark) and as UTF-16LE code units behind a mark, each loaded into the cache and looked up; then a
// copy rewritten by IniWriteKeys and IniReplaceSection, whose results must read back.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "handheld/frame/ini_functions.h"
#include "platform/kernel/settings.h"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kSeeds[] = {
    "[Screen]\r\nSize=240,320\r\nRealQuit=10,280,230,310,0,460\r\n[MsgBox]\r\nSize=200,120\r\nOK=60,80,140,100\r\n"sv,
    "top=x\n[ Map ]\n a = b = c \n;c=1\n[broken\nk=\t\t\n[map]\nk=2\n[]\nz=1"sv,
    "\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\x14\x20\r\0\n\0"sv,
    "\xFE\xFF\0[\0S\0]\0\n\0k\0=\0\x31"sv,
};

// A name made of the input, without line ends (which would make lines of their own).
std::u16string Name(std::string_view bytes) {
  std::u16string name;
  for (char c : bytes) {
    name.push_back(c == '\r' || c == '\n' ? u' ' : static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  return name;
}

bool WriteAll(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "ini_cache_fuzz: %s\n", what);
    std::abort();
  }
}

std::string& RootFolder() {
  static std::string folder;
  return folder;
}

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(RootFolder(), ignored);
}

// The device root every file lies below, so that writes may create files; removed at exit.
const std::string& Root() {
  static const bool made = [] {
    // Every rewrite syncs its file and folder: in memory (/dev/shm) a run costs what the code does, not the disk.
    char in_memory[] = "/dev/shm/ini_cache_fuzz_XXXXXX";
    char on_disk[] = "/tmp/ini_cache_fuzz_XXXXXX";
    const char* name = mkdtemp(in_memory);
    if (name == nullptr) name = mkdtemp(on_disk);
    if (name == nullptr) return false;
    RootFolder() = name;
    platform::SetSetting("device_root", RootFolder());
    std::atexit(RemoveRoot);
    return true;
  }();
  static const std::string none;
  return made ? RootFolder() : none;
}

void LookUp(const std::u16string& file, const std::u16string& section, const std::u16string& key) {
  std::u16string value;
  IniReadString(value, section, key, file, u"default");
  IniReadInt(section, key, file, 7);
  IniReadDouble(section, key, file, 1.5);
  Check(IniCacheLookup(file, section, key).has_value(), "a cached file did not answer");
  // The screen-layout readers (control and screen rectangles, style to kind) belong to the toolkit above this
  // layer; its own fuzz target runs them over every value of a cached description.
}

}  // namespace

size_t FuzzSeedCount() { return sizeof kSeeds / sizeof kSeeds[0]; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  return std::vector<uint8_t>(kSeeds[index].begin(), kSeeds[index].end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Root().empty()) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string wide = "\xFF\xFE";
  wide.append(bytes);
  if (!WriteAll(Root() + "/as_given.dat", bytes) || !WriteAll(Root() + "/wide.dat", wide) ||
      !WriteAll(Root() + "/copy.ini", bytes)) {
    return 0;
  }

  // Names from the input's first bytes, and the ones the screen descriptions use.
  const std::u16string section = Name(bytes.substr(0, 4));
  const std::u16string key = Name(bytes.substr(bytes.size() > 4 ? 4 : bytes.size(), 4));
  for (const std::u16string& file : {std::u16string(u"\\as_given.dat"), std::u16string(u"\\WIDE.dat")}) {
    Check(LoadIniCache(file) == 1, "a readable file was not cached");
    LookUp(file, section, key);
    LookUp(file, u"Screen", u"Size");
    LookUp(file, u"", u"");
  }

  const std::u16string copy = u"\\copy.ini";
  const std::u16string value = Name(bytes.substr(bytes.size() > 8 ? 8 : bytes.size(), 16));
  const int written = IniWriteKeys(copy, {{section, key, value}, {u"Fuzz", u"Key", u"Value"}});
  Check(written == (section.empty() || key.empty() ? 0 : 1), "IniWriteKeys refused a write it should make");
  if (written == 1) {
    std::u16string read;
    IniReadString(read, u"Fuzz", u"Key", copy, nullptr);
    Check(read == u"Value", "a key IniWriteKeys set does not read back");
  }
  Check(IniReplaceSection(copy, u"Fuzz2", {{u"A", u"1"}, {u"B", u"2"}}) == 1, "IniReplaceSection failed");
  Check(IniReadInt(u"Fuzz2", u"B", copy, 0) == 2, "a replaced section does not read back");
  Check(IniReadInt(u"Fuzz2", u"Old", copy, 9) == 9, "a replaced section kept an old key");
  return 0;
}
