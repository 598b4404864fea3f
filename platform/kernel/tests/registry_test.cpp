// The file-backed registry: round trips through the A and W functions, enumeration order, deletion rules, the
// text format and its tolerance of damaged lines, HKLM in the device root, atomic write-through.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/atomic_file.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/registry_text.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::testing::ReadFileBytes;
using platform::testing::WriteFileBytes;

// Asks for the size first and the bytes second, as callers of the API do. Failures come back as
// marker texts such as "<missing>", so a failed comparison shows which step went wrong. The type
// is fetched but not compared, so expandable strings can be read through here too.
std::string QueryStringA(HKEY key, const char* name) {
  DWORD size = 0;
  DWORD type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return "<missing>";
  std::vector<BYTE> data(size);
  if (RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return "<failed>";
  // The test for zero must come first, since size - 1 would wrap around on an unsigned zero. The
  // returned text drops the last byte, the terminator.
  if (size == 0 || data[size - 1] != 0) return "<unterminated>";
  return std::string(reinterpret_cast<const char*>(data.data()), size - 1);
}

// The wide counterpart of QueryStringA. The registry counts bytes while the string counts 16-bit
// units, hence the division by two.
std::u16string QueryStringW(HKEY key, const char16_t* name) {
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return u"<missing>";
  std::vector<BYTE> data(size);
  if (RegQueryValueExW(key, name, nullptr, nullptr, data.data(), &size) != ERROR_SUCCESS) return u"<failed>";
  std::u16string text(size / 2, u'\0');
  // Copying avoids reading the byte buffer through a char16_t pointer.
  std::memcpy(text.data(), data.data(), text.size() * 2);
  if (text.empty() || text.back() != 0) return u"<unterminated>";
  text.pop_back();
  return text;
}

// The size passed includes the terminator, which c_str() guarantees: "old" is stored with size 4.
LONG SetStringA(HKEY key, const char* name, const std::string& text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
}

LONG SetDword(HKEY key, const char* name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Collects the names of the direct sub-keys by raising the index until the registry says there are
// no more.
std::vector<std::string> SubKeyNames(HKEY key) {
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[256];
    // The length goes in as the buffer's capacity and comes out as the name's length without
    // terminator, so it has to be set again on each pass.
    DWORD length = sizeof name;
    const LONG status = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) {
      // An unexpected status leaves a marker in the list and ends the loop, which otherwise has no
      // upper bound. The caller's comparison then fails visibly.
      names.push_back("<error>");
      break;
    }
    names.emplace_back(name, length);
  }
  return names;
}

// Points both root keys at files inside a temporary folder, so a test works on its own store.
// Neither file exists at first; a test makes one by writing through the API or by putting text
// there itself.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = m_temp.Path();
    // Without this stop an empty folder name would turn the paths below into files in the root
    // directory.
    ASSERT_FALSE(m_folder.empty());
    m_hkcu_file = m_folder + "/hkcu.txt";
    m_hkcu.emplace("registry.hkcu", m_hkcu_file);
    m_hklm.emplace("registry.hklm", m_folder + "/hklm.txt");
  }
  void TearDown() override {
    // A test that leaves early through a failed ASSERT may still have a fault armed. It is cleared
    // here so that it can't break the writes of the next test.
    platform::SetReplaceFaultForTesting(std::nullopt);
    m_hkcu.reset();
    m_hklm.reset();
    std::error_code ignored;
    // The overload with an error code is used so that a failure here doesn't throw out of the
    // teardown.
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, ignored);
  }

  // Declared first and therefore destroyed last, after the settings that name paths inside the
  // folder.
  platform::testing::TempFolder m_temp{"registry_test"};
  std::string m_folder;
  std::string m_hkcu_file;
  // The settings are optional because their paths are known only once SetUp has run, and because a
  // test may need to drop one before its end, as the device root test does.
  std::optional<platform::ScopedSetting> m_hkcu;
  std::optional<platform::ScopedSetting> m_hklm;
};

// The steps build on each other: the later checks rely on the values and sub-keys that earlier
// ones left, so their order matters.
TEST_F(Registry, RoundTripThroughCreateSetQueryEnumerateDeleteAndReload) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quorvil\\Dorvane", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(SetStringA(key, "BaseMap", "C:\\maps\\base.vxa"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "Zoomed", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetStringA(key, "LastMap", "Europe"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "zoomed", 7), ERROR_SUCCESS);  // Same value, other case: replaced in place.

  // Size call, then value call; the size counts the terminator.
  DWORD type = 0;
  DWORD size = 0;
  ASSERT_EQ(RegQueryValueExA(key, "basemap", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // The text has 16 characters, and the terminator makes it 17 bytes.
  EXPECT_EQ(size, 17u);
  EXPECT_EQ(QueryStringA(key, "BASEMAP"), "C:\\maps\\base.vxa");

  // Eight bytes can't take the 17 of the value. The call must fail but still report the type and
  // the full size, so that a caller can allocate and try again.
  char small[8] = {};
  size = sizeof small;
  type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "BaseMap", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 17u);
  EXPECT_EQ(type, REG_SZ);

  DWORD number = 0;
  size = sizeof number;
  ASSERT_EQ(RegQueryValueExA(key, "Zoomed", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  // The 7 was set under the name "zoomed", so this also proves that it replaced the earlier 1.
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

  // Values enumerate in the order they were first set.
  std::vector<std::string> value_names;
  for (DWORD index = 0;; ++index) {
    char name[64];
    DWORD length = sizeof name;
    const LONG status = RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) {
      EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
      break;
    }
    value_names.emplace_back(name, length);
  }
  // Setting "zoomed" later neither moved the value to the end nor changed the spelling it was
  // first given.
  EXPECT_EQ(value_names, (std::vector<std::string>{"BaseMap", "Zoomed", "LastMap"}));

  HKEY again = nullptr;
  // The same path in other case must lead to the existing key, which the disposition tells apart
  // from a new one.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\quorvil\\dorvane", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &again, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);

  // Sub-keys enumerate in name order, without regard to case.
  for (const char* name : {"beta", "Alpha", "Gamma"}) {
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExA(key, name, 0, nullptr, 0, KEY_WRITE, nullptr, &sub, nullptr), ERROR_SUCCESS);
    RegCloseKey(sub);
  }
  HKEY deep = nullptr;
  ASSERT_EQ(RegCreateKeyExA(key, "Gamma\\Deep", 0, nullptr, 0, KEY_WRITE, nullptr, &deep, nullptr), ERROR_SUCCESS);
  RegCloseKey(deep);
  // "Deep" is missing from the list because enumeration goes one level down. Plain byte order
  // would have put "Gamma" before "beta".
  EXPECT_EQ(SubKeyNames(key), (std::vector<std::string>{"Alpha", "beta", "Gamma"}));

  // Three bytes can't hold "Alpha", which needs five and a terminator.
  char tiny[3];
  DWORD tiny_length = sizeof tiny;
  EXPECT_EQ(RegEnumKeyExA(key, 0, tiny, &tiny_length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  // A key that still has sub-keys can't be deleted. "Deep" has to go first, by a path relative to
  // the open key, and then "Gamma" can follow.
  EXPECT_EQ(RegDeleteKeyA(key, "gamma"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(key, "Gamma\\DEEP"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(key, "Gamma"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(key, "Gamma"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueA(key, "lastmap"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "LastMap"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The first close ended the handle, so the second must be refused and not accepted silently.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

  // A copy of the file, read as a fresh store, holds exactly what was left.
  const std::string copy = m_folder + "/copy.txt";
  WriteFileBytes(copy, ReadFileBytes(m_hkcu_file));
  // From here on HKEY_CURRENT_USER is backed by the copy. Because the path is a different one, the
  // answers below have to come from the bytes written to disk.
  platform::ScopedSetting elsewhere("registry.hkcu", copy);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvil\\Dorvane", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(QueryStringA(key, "BaseMap"), "C:\\maps\\base.vxa");
  EXPECT_EQ(QueryStringA(key, "LastMap"), "<missing>");
  // Reset because it still holds 7 from the earlier query, and a call that wrote nothing would
  // otherwise pass.
  number = 0;
  size = sizeof number;
  EXPECT_EQ(RegQueryValueExA(key, "Zoomed", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size), ERROR_SUCCESS);
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(SubKeyNames(key), (std::vector<std::string>{"Alpha", "beta"}));
  RegCloseKey(key);
}

TEST_F(Registry, OpenNeverCreatesAndAcceptsBothPathForms) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvil\\Dorvane", 0, KEY_ALL_ACCESS, &key),
            ERROR_FILE_NOT_FOUND);
  // A failed open must leave no trace, not even an empty file.
  EXPECT_FALSE(std::filesystem::exists(m_hkcu_file));

  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\Active\\01", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // The forms differ in leading, trailing and doubled backslashes and in case. Each must reach the
  // same key, which is proved by finding its sub-key "01".
  const char16_t* const forms[] = {u"\\Drivers\\Active", u"Drivers\\Active", u"drivers\\ACTIVE\\", u"\\\\Drivers\\Active"};
  for (const char16_t* path : forms) {
    SCOPED_TRACE(platform::Utf16ToUtf8(path));
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &opened), ERROR_SUCCESS);
    // For the W functions the capacity is counted in characters, not bytes.
    DWORD length = 16;
    char16_t name[16];
    EXPECT_EQ(RegEnumKeyExW(opened, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, length), u"01");
    RegCloseKey(opened);
  }
}

TEST_F(Registry, TextSetThroughOneFunctionFamilyReadsBackThroughTheOther) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Text", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Through A: Windows-1252 bytes ("Größe" in 1252).
  ASSERT_EQ(SetStringA(key, "Stra\xDF" "e", "Gr\xF6\xDF" "e"), ERROR_SUCCESS);
  EXPECT_EQ(QueryStringW(key, u"STRASSE"), u"<missing>");  // Case mapping does not fold sharp s.
  // Only the letters with a case mapping differ here, so the name matches. In the byte literals
  // above, the string is split after \xDF because a hex escape takes in every hex digit that
  // follows, and "e" is one.
  EXPECT_EQ(QueryStringW(key, u"STRAße"), u"Größe");
  // Through W: UTF-16, a terminator not counted in the size, read back terminated.
  const std::u16string city = u"Zürich";
  ASSERT_EQ(RegSetValueExW(key, u"City", 0, REG_SZ, reinterpret_cast<const BYTE*>(city.data()),
                           static_cast<DWORD>(city.size() * 2)),
            ERROR_SUCCESS);
  EXPECT_EQ(QueryStringA(key, "city"), "Z\xFCrich");
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"City", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  // Six characters went in as 12 bytes without a terminator. With the terminator added, they come
  // back as 14.
  EXPECT_EQ(size, 14u);
  // Characters 1252 lacks come to the A functions as '?'.
  const std::u16string greek = u"Ωmega";
  ASSERT_EQ(RegSetValueExW(key, u"Greek", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(greek.c_str()),
                           static_cast<DWORD>((greek.size() + 1) * 2)),
            ERROR_SUCCESS);
  EXPECT_EQ(QueryStringA(key, "Greek"), "?mega");
  // The loss is confined to the A reading: the stored text still has its first letter.
  EXPECT_EQ(QueryStringW(key, u"Greek"), greek);
  RegCloseKey(key);
}

TEST_F(Registry, HklmLivesInTheDeviceRootByDefault) {
  const std::string device = m_folder + "/device";
  std::filesystem::create_directories(device + "/WINDOWS");
  // The fixture's own override has to go first, because this test is about the path derived from
  // the device root.
  m_hklm.reset();
  platform::ScopedSetting no_hklm("registry.hklm", "");
  platform::ScopedSetting root("device_root", device);
  ASSERT_EQ(platform::RegistryFilePath(HKEY_LOCAL_MACHINE), device + "/WINDOWS/registry.hklm.txt");

  // The device simulation populates the registry by writing the file.
  WriteFileBytes(device + "/WINDOWS/registry.hklm.txt",
           "; serial drivers of the device\n"
           "[Drivers\\Active\\02]\n"
           "\"Name\"=sz:\"COM3:\"\n"
           "\"Key\"=sz:\"Drivers\\\\BuiltIn\\\\GPS\"\n"
           "[Drivers\\Active\\01]\n"
           "\"Name\"=sz:\"COM1:\"\n"
           "[Drivers\\BuiltIn\\GPS]\n"
           "\"FriendlyName\"=sz:\"GPS receiver\"\n");
  HKEY active = nullptr;
  // The file has no header for Drivers\Active itself. The headers of its sub-keys are enough to
  // bring the parents into being.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\Drivers\\Active", 0, KEY_READ, &active), ERROR_SUCCESS);
  // The file lists 02 before 01, so this order comes from the enumeration and not from the text.
  EXPECT_EQ(SubKeyNames(active), (std::vector<std::string>{"01", "02"}));
  HKEY port = nullptr;
  // Opened relative to another open key instead of a root.
  ASSERT_EQ(RegOpenKeyExW(active, u"02", 0, KEY_READ, &port), ERROR_SUCCESS);
  EXPECT_EQ(QueryStringW(port, u"Name"), u"COM3:");
  // Follows the link a caller would follow: the port's "Key" value names the driver's key. The
  // doubled backslashes of the file must arrive as single ones, or the text would not be the path
  // expected below.
  const std::u16string driver = QueryStringW(port, u"Key");
  EXPECT_EQ(driver, u"Drivers\\BuiltIn\\GPS");
  HKEY gps = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, driver.c_str(), 0, KEY_READ, &gps), ERROR_SUCCESS);
  EXPECT_EQ(QueryStringW(gps, u"FriendlyName"), u"GPS receiver");
  RegCloseKey(gps);
  RegCloseKey(port);
  RegCloseKey(active);
}

TEST_F(Registry, AFileChangedOnDiskIsReadAgain) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Apps", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetStringA(key, "Instl", "old"), ERROR_SUCCESS);
  WriteFileBytes(m_hkcu_file, "[Software\\Apps]\n\"Instl\"=sz:\"new and longer\"\n");
  // The handle was opened before the file was replaced from outside, and it must still find its
  // key in the newly read contents.
  EXPECT_EQ(QueryStringA(key, "Instl"), "new and longer");
  // Import merges into the existing tree: "Extra" is added while "Instl" keeps its value. The
  // number is hexadecimal and needs no leading zeros, so 2a reads as 42.
  ASSERT_EQ(platform::RegistryImport(HKEY_CURRENT_USER, "[Software\\Apps]\n\"Extra\"=dword:2a\n"), ERROR_SUCCESS);
  DWORD value = 0;
  DWORD size = sizeof value;
  EXPECT_EQ(RegQueryValueExA(key, "Extra", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 42u);
  EXPECT_EQ(QueryStringA(key, "Instl"), "new and longer");
  RegCloseKey(key);
}

TEST_F(Registry, ADamagedFileIsReadAsFarAsItIsWellFormed) {
  using namespace std::string_literals;
  // The s suffix makes a std::string that takes its length from the literal. As a plain C string,
  // the text would end at its leading zero byte and the file would be empty.
  WriteFileBytes(m_hkcu_file, "\0\xff\xfe binary junk\n[Software\\Ok]\n\"v\"=dword:5\n\"bad\"=dword:\n"
                        "\"s\"=sz:\"unterminated\n[Software\\Ok\\Sub\n\"w\"=sz:\"x\"\n"s);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Ok", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  DWORD value = 0;
  DWORD size = sizeof value;
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(QueryStringA(key, "bad"), "<missing>");
  EXPECT_EQ(QueryStringA(key, "s"), "<missing>");
  // The header of "Sub" lacks its closing bracket, so no such key exists, and "w" below it belongs
  // to no key.
  EXPECT_TRUE(SubKeyNames(key).empty());
  // The next write keeps what was read and leaves the damaged lines out.
  ASSERT_EQ(SetDword(key, "v", 6), ERROR_SUCCESS);
  // The exact text also shows that "w" did not slip into the key above it, that the parent gets a
  // header of its own, and that a dword is written with eight digits.
  EXPECT_EQ(ReadFileBytes(m_hkcu_file), "[Software]\n[Software\\Ok]\n\"v\"=dword:00000006\n");
  RegCloseKey(key);
}

TEST_F(Registry, AHandleToADeletedKeyReportsIt) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Gone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Gone"), ERROR_SUCCESS);
  // The key is gone but the handle is still open. Using it reports the deletion, while closing it
  // succeeds as usual.
  EXPECT_EQ(SetDword(key, "x", 1), static_cast<LONG>(ERROR_KEY_DELETED));
  EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, nullptr), static_cast<LONG>(ERROR_KEY_DELETED));
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A number that was never handed out as a handle gets a different error from a handle whose key
  // was deleted.
  EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x12345), "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, AFailedWriteLeavesFileAndMemoryAsTheyWere) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Keep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetStringA(key, "Value", "before"), ERROR_SUCCESS);
  const std::string before = ReadFileBytes(m_hkcu_file);
  // Makes the replacement of the file fail at each of these steps in turn. Whichever it is, the
  // old contents must remain both on disk and in what queries return.
  for (auto step : {platform::ReplaceStep::kCreate, platform::ReplaceStep::kWrite, platform::ReplaceStep::kSync,
                    platform::ReplaceStep::kRename}) {
    SCOPED_TRACE(static_cast<int>(step));
    platform::SetReplaceFaultForTesting(step);
    EXPECT_NE(SetStringA(key, "Value", "after"), ERROR_SUCCESS);
    // Disarmed before the checks, so the next pass starts clean and the fault can't leak into
    // anything else.
    platform::SetReplaceFaultForTesting(std::nullopt);
    EXPECT_EQ(ReadFileBytes(m_hkcu_file), before);
    // The new value must not linger in memory either, or the program would see a setting that is
    // lost on the next start.
    EXPECT_EQ(QueryStringA(key, "Value"), "before");
    // The one entry is the registry file itself, so a failed attempt leaves no temporary file
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), std::filesystem::directory_iterator()), 1);
  }
  RegCloseKey(key);
}

TEST_F(Registry, ConcurrentWritersKeepEveryValue) {
  // Every write syncs the file and its folder, so the writers overlap for their whole run even with a few each.
  constexpr int kThreads = 4;
  constexpr int kValuesEach = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread opens its own handle. Whichever comes first creates the key and the others
      // find it.
      HKEY key = nullptr;
      if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Busy", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        // A thread that can't open the key just stops. Its values are then missing from the final
        // count, which fails the test.
        return;
      }
      // Names must not collide between threads: thread 2 writes v200 to v209. This holds as long
      // as a thread writes at most 100 values.
      for (int i = 0; i < kValuesEach; ++i) SetDword(key, ("v" + std::to_string(t * 100 + i)).c_str(), i);
      RegCloseKey(key);
    });
  }
  for (auto& thread : threads) thread.join();
  // Parses the file directly instead of asking the API, so the check covers what reached the disk.
  // A lost update would leave fewer than 40 values.
  platform::RegistryKey reread;
  EXPECT_EQ(platform::ParseRegistryText(ReadFileBytes(m_hkcu_file), reread), 0u);
  const platform::RegistryKey* busy = reread.FindSubKey(u"Software");
  ASSERT_NE(busy, nullptr);
  busy = busy->FindSubKey(u"Busy");
  ASSERT_NE(busy, nullptr);
  EXPECT_EQ(busy->Values().size(), static_cast<size_t>(kThreads * kValuesEach));
}

// Names and data that need every escape of the format survive formatting and parsing unchanged.
TEST(RegistryText, FormatThenParseGivesTheSameTree) {
  platform::RegistryKey root;
  root.SetValue(u"", REG_SZ, platform::RegistryStringData(u"root default"));
  // The name holds a closing bracket, a percent sign, a letter beyond ASCII and, in the sub-key, a
  // tab. The "%41" must come back as these three characters and not be decoded to "A".
  platform::RegistryKey& odd = root.AddSubKey(u"Odd]name %41 \u00e9").AddSubKey(u"tab\there");
  odd.SetValue(u"quote\"back\\slash", REG_SZ, platform::RegistryStringData(u"line\nbreak\r\x01 \"q\" \\ ünï"));
  odd.SetValue(u"path", REG_EXPAND_SZ, platform::RegistryStringData(u"%ROOT%\\x"));
  // The bytes are in little-endian order, so this is 0x12345678.
  odd.SetValue(u"n", REG_DWORD, {0x78, 0x56, 0x34, 0x12});
  // Two bytes are not a full dword. The value must keep both its type and its odd length.
  odd.SetValue(u"short dword", REG_DWORD, {1, 2});
  odd.SetValue(u"blob", REG_BINARY, {0, 255, 16});
  odd.SetValue(u"empty", REG_BINARY, {});
  odd.SetValue(u"multi", REG_MULTI_SZ, {'a', 0, 0, 0});
  // A key without values or sub-keys must still appear in the text, or it would be lost on reload.
  root.AddSubKey(u"Empty key");

  const std::string text = platform::FormatRegistryText(root);
  platform::RegistryKey parsed;
  EXPECT_EQ(platform::ParseRegistryText(text, parsed), 0u) << text;
  // Comparing the two texts covers the whole tree without walking it. The lookups that follow then
  // check the decoded names and data, which equal texts alone would not prove.
  EXPECT_EQ(platform::FormatRegistryText(parsed), text);
  // The lookup uses the capital letter for the accented one, so ignoring case must work beyond
  // ASCII.
  const platform::RegistryKey* parsed_odd = parsed.FindSubKey(u"odd]NAME %41 \u00c9");
  ASSERT_NE(parsed_odd, nullptr);
  parsed_odd = parsed_odd->FindSubKey(u"TAB\tHERE");
  ASSERT_NE(parsed_odd, nullptr);
  const platform::RegistryValue* value = parsed_odd->FindValue(u"QUOTE\"BACK\\SLASH");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(platform::RegistryStringText(value->data), u"line\nbreak\r\x01 \"q\" \\ ünï");
  EXPECT_NE(parsed.FindSubKey(u"empty KEY"), nullptr);
  EXPECT_EQ(text.find("Dorvane"), std::string::npos);
}

// Parsing a text, formatting the tree and parsing that gives the same tree, for headers whose names need escapes.
TEST(RegistryText, ParseFormatParseGivesTheSameTree) {
  struct Case {
    const char* text;
    std::vector<std::u16string> path;  // the key holding the value "v"
  };
  // A header is split at its plain backslashes before escapes are decoded. In [a%5Cb\%5C%5C] the
  // one plain backslash gives two parts, which become "a\b" and a name of two backslashes. A
  // bracket inside a name is allowed because the last one on the line closes the header, and empty
  // parts from doubled or trailing backslashes are dropped.
  const Case cases[] = {
      // Fuzz finding: a key named '\' was written as "[\]" and read back as the root.
      {"[%5C]\n\"v\"=dword:1\n", {u"\\"}},
      {"[a%5Cb\\%5C%5C]\n\"v\"=dword:1\n", {u"a\\b", u"\\\\"}},
      {"[%25%5c%09\\x]\n\"v\"=dword:1\n", {u"%\\\t", u"x"}},
      {"[[x]\\]]\n\"v\"=dword:1\n", {u"[x]", u"]"}},
      {"[ lead\\trail ]\n\"v\"=dword:1\n", {u" lead", u"trail "}},
      {"[\\\\a\\\\b\\]\n\"v\"=dword:1\n", {u"a", u"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::RegistryKey first;
    ASSERT_EQ(platform::ParseRegistryText(c.text, first), 0u);
    const std::string formatted = platform::FormatRegistryText(first);
    platform::RegistryKey second;
    ASSERT_EQ(platform::ParseRegistryText(formatted, second), 0u) << formatted;
    EXPECT_EQ(platform::FormatRegistryText(second), formatted);
    // The value must sit under its key. If the key's name were lost in formatting, "v" would turn
    // up here at the root.
    EXPECT_TRUE(second.Values().empty()) << formatted;
    const platform::RegistryKey* key = &second;
    for (const std::u16string& name : c.path) {
      // Exactly one child on each level means that no name was split in two or joined with its
      // neighbour.
      ASSERT_EQ(key->SubKeys().size(), 1u) << formatted;
      key = key->SubKeys()[0].get();
      EXPECT_EQ(key->Name(), name) << formatted;
    }
    EXPECT_NE(key->FindValue(u"v"), nullptr) << formatted;
  }
}

// A damaged file is read as far as it is well-formed: each bad line is skipped and counted, good lines around
// it still count.
TEST(RegistryText, DamagedLinesAreSkipped) {
  struct Case {
    const char* line;
    bool good;
  };
  // The two broken headers must stay at the end of the table. A good line placed after one would
  // be dropped with it, and the expected count and names would no longer match.
  const Case cases[] = {
      {"\"ok\"=sz:\"fine\"", true},
      {"\"ok2\"=dword:0000002a", true},
      {"\"ok3\"=hex:01, 02 ,ff", true},
      {"\"ok4\"=hex(7):", true},
      {"\"unterminated=sz:\"x\"", false},
      {"\"bad escape\"=sz:\"\\q\"", false},
      {"\"short hex escape\"=sz:\"\\x4\"", false},
      {"\"no equals\" sz:\"x\"", false},
      {"\"no type\"=\"x\"", false},
      {"\"unknown type\"=qword:1", false},
      {"\"dword too long\"=dword:123456789", false},
      {"\"dword not hex\"=dword:zz", false},
      {"\"dword trailing\"=dword:12 junk", false},
      {"\"hex byte too long\"=hex:123", false},
      {"\"hex trailing comma\"=hex:01,", false},
      {"\"hex type unclosed\"=hex(7:01", false},
      {"\"sz trailing\"=sz:\"x\" junk", false},
      {"name without quotes=sz:\"x\"", false},
      {"[Unclosed header", false},
      {"[Bad %zz escape]", false},
  };
  std::string text = "before any header line\n[Good]\n";
  // Starts at one for the text that stands before the first header and belongs to no key.
  size_t bad = 1;
  for (const Case& c : cases) {
    text += c.line;
    // These lines end in CR LF while the surrounding ones end in LF, so the parser has to take
    // both in one file.
    text += "\r\n";
    if (!c.good) ++bad;
  }
  // The bad header drops the lines under it until the next header.
  text += "\"orphan\"=sz:\"x\"\n[Good\\Sub]\n\"after\"=sz:\"still read\"\n";
  // Counts the orphan line, which is well-formed but has no valid header above it. With the 16 bad
  // table rows and the opening line, the total is 18.
  ++bad;
  platform::RegistryKey root;
  EXPECT_EQ(platform::ParseRegistryText(text, root), bad);
  const platform::RegistryKey* good = root.FindSubKey(u"Good");
  ASSERT_NE(good, nullptr);
  std::vector<std::u16string> names;
  for (const auto& value : good->Values()) names.push_back(value.name);
  // The four good values all arrive, in file order, although bad lines follow them in the same
  // key.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"ok", u"ok2", u"ok3", u"ok4"}));
  ASSERT_NE(good->FindSubKey(u"sub"), nullptr);
  EXPECT_NE(good->FindSubKey(u"sub")->FindValue(u"after"), nullptr);
  // The broken headers must not leave a key behind, not even one with a shortened name.
  EXPECT_EQ(root.SubKeys().size(), 1u);
}

}  // namespace
