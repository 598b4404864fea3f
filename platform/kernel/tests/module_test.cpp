// LoadLibrary and friends: registered modules, reference counts, refused names, a real shared object from the
// program folder, GetModuleFileName round trips and linked-in resources.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/module.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"

namespace {

// Tests how a module name becomes a usable handle, and how functions, file names and resources are
// reached through it. A module comes either from a registration made by ScopedModule or from a
// shared object in the folder named by the program_folder setting. Each successful load adds a
// reference and needs its own FreeLibrary; after the last one the handle is stale and lookups
// through it are refused. Add and Twice are the functions that registered modules export, so a
// bound pointer can be proved by calling it.
int Add(int a, int b) { return a + b; }
int Twice(int a) { return 2 * a; }

using AddFunction = int (*)(int, int);
using TwiceFunction = int (*)(int);

// Registers a module for the lifetime of the guard.
class ScopedModule {
 public:
  // The name is moved into m_name before the body runs, so the body registers m_name, not the
  // moved-from parameter, and the destructor unregisters the same spelling.
  ScopedModule(std::string name, platform::ModuleSymbols symbols, const void* resources = nullptr)
      : m_name(std::move(name)) {
    platform::RegisterModule(m_name, std::move(symbols), resources);
  }
  // Ends the registration only: a module that is still loaded keeps working until its last
  // FreeLibrary.
  ~ScopedModule() { platform::UnregisterModule(m_name); }

 private:
  std::string m_name;
};

TEST(Modules, RegisteredModuleBindsBy8BitAndUtf16NamesAndIsReferenceCounted) {
  ScopedModule registered("Calc.dll", {{"Add", reinterpret_cast<void*>(&Add)},
                                       {"Twice", reinterpret_cast<void*>(&Twice)}});
  // Registration alone holds no reference, so this load makes the count 1 and the next one 2.
  HMODULE first = LoadLibraryA("calc.DLL");
  ASSERT_NE(first, nullptr);
  // Any spelling of the name, with or without the extension, is the same module.
  HMODULE second = LoadLibraryW(u"CALC");
  EXPECT_EQ(second, first);
  EXPECT_EQ(platform::ModuleReferenceCount(first), 2);
  // Looking a module up adds no reference, which is why two FreeLibrary calls are enough below.
  EXPECT_EQ(GetModuleHandleA("Calc.dll"), first);

  auto add = reinterpret_cast<AddFunction>(GetProcAddress(first, "Add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  auto twice = reinterpret_cast<TwiceFunction>(GetProcAddressW(first, u"Twice"));
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice(21), 42);
  // Symbol names are exact, as the binding's error message relies on.
  EXPECT_EQ(GetProcAddress(first, "add"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddressW(first, u"Missing"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleA("calc.dll"), first) << "one reference is still held";
  EXPECT_TRUE(FreeLibrary(second));
  // The registration is still in force here, so the name is not found because the module was
  // unloaded.
  EXPECT_EQ(GetModuleHandleA("calc.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetProcAddress(first, "Add"), nullptr) << "a freed module's handle is stale";
}

TEST(Modules, UnregisteringKeepsALoadedModuleUntilItIsFreed) {
  // Declared outside the block so the handle outlives the registration.
  HMODULE module = nullptr;
  {
    ScopedModule registered("Transient.dll", {{"Add", reinterpret_cast<void*>(&Add)}});
    module = LoadLibraryA("Transient.dll");
    ASSERT_NE(module, nullptr);
  }
  EXPECT_NE(GetProcAddress(module, "Add"), nullptr);
  // Still loaded, so the name finds it and adds a reference.
  EXPECT_EQ(LoadLibraryA("Transient.dll"), module);
  // One free for the load inside the block and one for the load by name just above. With the
  // registration gone, nothing is left to load afterwards.
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(LoadLibraryA("Transient.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Modules, RefusesNamesThatCouldReachOutsideTheProgramFolder) {
  platform::testing::TempFolder folder("module_test");
  ASSERT_FALSE(folder.Path().empty());
  // A loadable library right beside and below the program folder: none of the names below may reach it.
  const std::string program = folder.Path() + "/program";
  std::filesystem::create_directories(program + "/sub");
  // A request for x.dll looks for libx.so, so "../x.dll" and "sub/x.dll" would find these copies
  // if the separators were followed.
  std::filesystem::copy_file(PLATFORM_TEST_MODULE, folder.Path() + "/libx.so");
  std::filesystem::copy_file(PLATFORM_TEST_MODULE, program + "/sub/libx.so");
  platform::ScopedSetting program_folder("program_folder", program);

  const char* const kRefused[] = {
      "../x.dll", "..\\x.dll", "/tmp/x.dll", "sub\\x.dll", "sub/x.dll", "C:x.dll", "C:\\x.dll", "..", "",
      "Missing.dll",
      // On the host's library path, but not in the program folder.
      "c.dll", "m.dll", "dl.dll", "pthread.dll",
  };
  for (const char* name : kRefused) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << name;
    // The 8-bit names are widened so both entry points face the same list.
    EXPECT_EQ(LoadLibraryW(platform::Cp1252ToUtf16(name).c_str()), nullptr) << name;
  }
}

TEST(Modules, LoadsSharedObjectFromProgramFolderWithoutRegardToCase) {
  platform::testing::TempFolder folder("module_test");
  ASSERT_FALSE(folder.Path().empty());
  // The handheld's layout: the program folder lies below the device root.
  const std::string program = folder.Path() + "/Navigator";
  std::filesystem::create_directories(program);
  // The file differs from the requested TestModule.dll in three ways at once: the lib prefix, the
  // .so ending and the letter case.
  std::filesystem::copy_file(PLATFORM_TEST_MODULE, program + "/libtestMODULE.so");
  platform::ScopedSetting device_root("device_root", folder.Path());
  platform::ScopedSetting program_folder("program_folder", program);

  HMODULE module = LoadLibraryA("TestModule.dll");
  ASSERT_NE(module, nullptr) << GetLastError();
  // Same handle, but a second reference, so the test ends with two frees.
  HMODULE again = LoadLibraryExW(u"TESTMODULE.DLL", nullptr, 0);
  EXPECT_EQ(again, module);
  auto add = reinterpret_cast<AddFunction>(GetProcAddress(module, "TestModuleAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(40, 2), 42);
  auto loads = reinterpret_cast<int (*)()>(GetProcAddressW(module, u"TestModuleLoads"));
  ASSERT_NE(loads, nullptr);
  EXPECT_EQ(loads(), 1) << "the library is opened once however often it is loaded";

  // The file name reads "<program folder>\<name as first loaded>", and its folder maps back to the program folder.
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_EQ(std::strlen(path), length);
  const std::string text(path);
  const size_t separator = text.rfind('\\');
  ASSERT_NE(separator, std::string::npos);
  EXPECT_EQ(text.substr(separator + 1), "TestModule.dll");
  EXPECT_EQ(text.find('/'), std::string::npos) << text;
  EXPECT_EQ(std::filesystem::path(platform::HostPathA(text.substr(0, separator))), std::filesystem::path(program));

  // The handheld binds by wide names and sees its device paths.
  WCHAR wide[MAX_PATH];
  const DWORD wide_length = GetModuleFileNameW(module, wide, MAX_PATH);
  ASSERT_GT(wide_length, 0u);
  const std::u16string wide_text(wide, wide_length);
  // The device root is the temporary folder, so the program folder directly below it becomes
  // \Navigator; the wide form starts at that root and carries no drive.
  EXPECT_EQ(wide_text, u"\\Navigator\\TestModule.dll");
  EXPECT_EQ(std::filesystem::path(platform::HostPathW(wide_text.substr(0, wide_text.rfind(u'\\')))),
            std::filesystem::path(program));

  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetModuleHandleW(u"TestModule.dll"), nullptr);
}

TEST(Modules, ProgramFileNameNamesTheExecutableInTheProgramFolder) {
  platform::testing::TempFolder folder("module_test");
  ASSERT_FALSE(folder.Path().empty());
  platform::ScopedSetting program_folder("program_folder", folder.Path());

  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::string text(path, length);
  const size_t separator = text.rfind('\\');
  ASSERT_NE(separator, std::string::npos);
  // The file name comes from the running executable, read through the /proc/self/exe link, while
  // the folder comes from the setting, whatever folder the executable really runs from.
  EXPECT_EQ(text.substr(separator + 1), std::filesystem::read_symlink("/proc/self/exe").filename().string());
  EXPECT_EQ(std::filesystem::path(platform::HostPathA(text.substr(0, separator))),
            std::filesystem::path(folder.Path()));
  EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleW(nullptr));
  EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), path, MAX_PATH), length);
}

TEST(Modules, ModuleFileNameIsCutToTheBuffer) {
  ScopedModule registered("Calc.dll", {});
  HMODULE module = LoadLibraryA("Calc.dll");
  ASSERT_NE(module, nullptr);
  char full[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, full, MAX_PATH);
  ASSERT_GT(length, 5u);

  struct Case {
    DWORD size;
    DWORD result;
    DWORD error;  // 0: no error expected.
  };
  // With a 13-character name: size 5 keeps 4 characters and returns 5, size 13 keeps 12 and
  // returns 13, size 14 keeps all 13 and also returns 13. The last two return the same number, so
  // only the last error tells a cut name from a whole one.
  const Case kCases[] = {
      {5, 5, ERROR_INSUFFICIENT_BUFFER},
      {length, length, ERROR_INSUFFICIENT_BUFFER},  // No room for the NUL.
      {length + 1, length, 0},
  };
  for (const Case& c : kCases) {
    char buffer[MAX_PATH];
    // Filled with non-zero bytes so the NUL checked below must have been written by the call.
    std::memset(buffer, 'x', sizeof buffer);
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(module, buffer, c.size), c.result) << c.size;
    EXPECT_EQ(GetLastError(), c.error) << c.size;
    // One byte goes to the NUL. A size of 0 would wrap in c.size - 1, so it is tried separately
    // after the loop.
    const size_t kept = std::min<size_t>(length, c.size - 1);
    EXPECT_EQ(std::string(buffer, kept), std::string(full, kept)) << c.size;
    EXPECT_EQ(buffer[kept], '\0') << c.size;
  }
  EXPECT_EQ(GetModuleFileNameA(module, full, 0), 0u);
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x12340000), full, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(Modules, LoadLibraryExRefusesAFileHandleAndUnknownFlags) {
  ScopedModule registered("Calc.dll", {});
  EXPECT_EQ(LoadLibraryExA("Calc.dll", reinterpret_cast<HANDLE>(1), 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(LoadLibraryExA("Calc.dll", nullptr, 0x100), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A datafile load returns a handle that has to be freed like that of an ordinary load.
  HMODULE module = LoadLibraryExA("Calc.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

// LockResource has to return these very addresses, so the resource data is used in place and must
// outlive its use; namespace scope gives it that.
const unsigned char kProgramBlob[] = {1, 2, 3, 4, 5};
const unsigned char kPackBlob[] = {9, 8, 7};

TEST(Resources, FindLoadLockByIdAndNameWithoutRegardToCase) {
  platform::RegisterResource("", 4101, RT_RCDATA, kProgramBlob, sizeof kProgramBlob);
  platform::RegisterResource("", "Archive", "VXA", kPackBlob, sizeof kPackBlob);

  struct Case {
    HRSRC found;
    const unsigned char* bytes;
    DWORD size;
  };
  // The lookups run while this array is being built, so both registrations have to come first.
  // "#4101" and "#10" are the text forms of numeric identifiers, 10 being RT_RCDATA, and named
  // ones match in any letter case.
  const Case kCases[] = {
      {FindResourceA(nullptr, MAKEINTRESOURCE(4101), RT_RCDATA), kProgramBlob, sizeof kProgramBlob},
      {FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(4101), RT_RCDATA), kProgramBlob, sizeof kProgramBlob},
      {FindResourceA(nullptr, "#4101", "#10"), kProgramBlob, sizeof kProgramBlob},
      {FindResourceA(nullptr, "ARCHIVE", "vxa"), kPackBlob, sizeof kPackBlob},
      {FindResourceW(nullptr, u"archive", u"Vxa"), kPackBlob, sizeof kPackBlob},
  };
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    ASSERT_NE(c.found, nullptr) << i;
    HGLOBAL loaded = LoadResource(nullptr, c.found);
    ASSERT_NE(loaded, nullptr) << i;
    EXPECT_EQ(LockResource(loaded), c.bytes) << i;
    EXPECT_EQ(SizeofResource(nullptr, c.found), c.size) << i;
  }

  // A known type with an unknown id and an unknown type give different codes, so a caller can tell
  // them apart.
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(4102), RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(4101), "NOTYPE"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_EQ(LoadResource(nullptr, reinterpret_cast<HRSRC>(0x1234)), nullptr);
  EXPECT_EQ(LockResource(nullptr), nullptr);
}

TEST(Resources, BelongToTheirModule) {
  // Only the address matters: the table is handed back as given and its value is never read here.
  static const int kTable = 0;
  ScopedModule registered("Pack.dll", {}, &kTable);
  // Registered under another spelling of the name, before the module is loaded.
  platform::RegisterResource("pack.DLL", "Blob", RT_RCDATA, kPackBlob, sizeof kPackBlob);
  HMODULE pack = LoadLibraryA("Pack.dll");
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(platform::ModuleResourceTable(pack), &kTable);

  HRSRC found = FindResourceA(pack, "blob", RT_RCDATA);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(LockResource(LoadResource(pack, found)), kPackBlob);
  EXPECT_EQ(FindResourceA(nullptr, "blob", RT_RCDATA), nullptr) << "the program has no such resource";
  EXPECT_TRUE(FreeLibrary(pack));
  EXPECT_EQ(FindResourceA(pack, "blob", RT_RCDATA), nullptr) << "a freed module's handle is stale";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
