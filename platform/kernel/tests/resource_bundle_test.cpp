// Resource bundles: the writer and reader agree, LoadLibrary loads a bundle from the program folder as a module
// of resources, and corrupt bundles are refused.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/errors.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource_bundle.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::BundleResource;

// Exercises the resource bundle writer, the decoder and the module loader together on real files.
// Each fixture test gets its own temporary folder and points the program_folder setting at it, so
// LoadLibrary finds the bundles that the test has just written there. Resources then come back
// through the Win32 calls FindResource, LoadResource and LockResource, as a program would read
// them. The last two tests also call the encoder and decoder directly, to compare bytes and to
// patch single fields of a valid bundle.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Takes the length from SizeofResource, since the data carries no terminator. A failed lookup
// gives the marker "<missing>", and the tests read GetLastError straight after it to see why
// FindResourceW failed.
std::string ResourceText(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return "<missing>";
  const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
  return std::string(data, SizeofResource(module, found));
}

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()); }
  std::string PathOf(const std::string& file) const { return m_folder.Path() + "/" + file; }
  // The assertion ends only this helper, not the calling test, so after a failed write the test
  // goes on and fails at its load.
  void Write(const std::string& file, const std::vector<BundleResource>& resources) {
    ASSERT_TRUE(platform::WriteResourceBundle(PathOf(file), resources));
  }

  // Must stay declared before m_program_folder, whose initializer reads its path. Members are
  // destroyed in reverse order, so the setting also goes before the folder does.
  platform::testing::TempFolder m_folder{"bundle_test"};
  platform::ScopedSetting m_program_folder{"program_folder", m_folder.Path()};
};

TEST_F(BundleTest, LoadLibraryServesTheBundleResourcesUntilFreed) {
  // The file is langengce.RES while the load below asks for LangEngCE.dll, so the match has to
  // ignore case and swap the extension.
  Write("langengce.RES", {{RT_RCDATA, WORD{7}, Bytes("seven")}, {"PICTURES", "Logo", Bytes("logo bytes")}});
  HMODULE module = LoadLibraryW(u"LangEngCE.dll");
  ASSERT_NE(module, nullptr);
  // Another spelling without an extension must reach the same module and only raise its count to
  // 2. The FreeLibrary below brings it back to 1, which is why the lookups that follow still work.
  EXPECT_EQ(LoadLibraryA("LANGENGCE"), module);
  EXPECT_EQ(platform::ModuleReferenceCount(module), 2);
  EXPECT_TRUE(FreeLibrary(module));

  EXPECT_EQ(ResourceText(module, MAKEINTRESOURCE(7), RT_RCDATA), "seven");
  EXPECT_EQ(ResourceText(module, u"logo", u"pictures"), "logo bytes");
  // A name of the form "#7" means the numeric id 7.
  EXPECT_EQ(ResourceText(module, u"#7", RT_RCDATA), "seven");
  // The two failures differ in their error: RT_RCDATA exists but has no id 8, while no resource of
  // type RT_BITMAP exists at all.
  EXPECT_EQ(ResourceText(module, MAKEINTRESOURCE(8), RT_RCDATA), "<missing>");
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(ResourceText(module, MAKEINTRESOURCE(7), RT_BITMAP), "<missing>");
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);

  WCHAR path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  // The module reports the name used in the first load, with .dll, and not the name of the bundle
  // file on disk.
  EXPECT_TRUE(std::u16string(path, length).ends_with(u"\\LangEngCE.dll"));

  // Taken while the module is still loaded. After the last FreeLibrary this old handle must lock
  // to null instead of giving out a pointer to released data.
  HRSRC found = FindResourceW(module, MAKEINTRESOURCE(7), RT_RCDATA);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(LockResource(found), nullptr);
  EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCE(7), RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Both modules stay loaded at once, so a lookup that ignored its module argument would return the
// same text twice.
TEST_F(BundleTest, TheSameIdFromTwoLanguagesGivesTwoTexts) {
  Write("LangEngCE.res", {{RT_RCDATA, WORD{1}, Bytes("Navigation")}});
  Write("LangGerCE.res", {{RT_RCDATA, WORD{1}, Bytes("Navigation (de)")}});
  HMODULE english = LoadLibraryW(u"LangEngCE.dll");
  HMODULE german = LoadLibraryW(u"LangGerCE.dll");
  ASSERT_NE(english, nullptr);
  ASSERT_NE(german, nullptr);
  EXPECT_NE(english, german);
  EXPECT_EQ(ResourceText(english, MAKEINTRESOURCE(1), RT_RCDATA), "Navigation");
  EXPECT_EQ(ResourceText(german, MAKEINTRESOURCE(1), RT_RCDATA), "Navigation (de)");
  FreeLibrary(english);
  FreeLibrary(german);
}

TEST_F(BundleTest, ADeletedBundleMakesLoadLibraryFail) {
  Write("LangEngCE.res", {{RT_RCDATA, WORD{1}, Bytes("x")}});
  HMODULE module = LoadLibraryW(u"LangEngCE.dll");
  ASSERT_NE(module, nullptr);
  // Drops the only reference, so the next load has to go back to the file, which is gone by then.
  FreeLibrary(module);
  ASSERT_TRUE(std::filesystem::remove(PathOf("LangEngCE.res")));
  EXPECT_EQ(LoadLibraryW(u"LangEngCE.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(BundleTest, WriterAndReaderAgreeAndTheWriterRefusesWhatCannotBeRead) {
  // Strings are grouped in blocks of 16 with the block id being id / 16 + 1, so ids 1 and 17 land
  // in blocks 1 and 2.
  std::vector<BundleResource> resources = platform::StringTableResources({{1, u"A"}, {17, u"Bc"}});
  resources.push_back({"TYPE", "name", {}});
  const auto encoded = platform::EncodeResourceBundle(resources);
  ASSERT_TRUE(encoded);
  std::string error;
  const auto decoded = platform::DecodeResourceBundle(encoded->data(), encoded->size(), error);
  ASSERT_TRUE(decoded) << error;
  ASSERT_EQ(decoded->size(), 3u);
  EXPECT_EQ((*decoded)[0].name.id, 1);  // Block of ids 0..15.
  EXPECT_EQ((*decoded)[1].name.id, 2);  // Block of ids 16..31.
  // A block holds 16 entries, each a 16-bit length followed by that many UTF-16 units. Here id 0
  // takes 2 bytes, id 1 takes 4 and the 14 unused ids take 28, together 34.
  EXPECT_EQ((*decoded)[0].bytes, (std::vector<uint8_t>{0, 0, 1, 0, 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ((*decoded)[2].name.name, "name");

  // Two entries must not share a key: "#5" equals id 5, and names that differ only in case, as in
  // the WriteResourceBundle call below, are equal too.
  EXPECT_FALSE(platform::EncodeResourceBundle({{RT_RCDATA, WORD{5}, {}}, {RT_RCDATA, "#5", {}}}));
  EXPECT_FALSE(platform::EncodeResourceBundle({{RT_RCDATA, std::string(256, 'n').c_str(), {}}}));
  EXPECT_FALSE(platform::WriteResourceBundle(PathOf("bad.res"), {{"T", "a", {}}, {"t", "A", {}}}));
  EXPECT_FALSE(std::filesystem::exists(PathOf("bad.res")));
}

TEST_F(BundleTest, CorruptBundlesAreRefused) {
  const std::vector<uint8_t> good = *platform::EncodeResourceBundle({{RT_RCDATA, "Name", Bytes("data")}});
  // Header 12, type key 3, name key 3 + 4, offset at 22, size at 26, data at 30.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> copy = good;
    std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
    return copy;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  // With 34 bytes in all, data at 30 and size 4 fit exactly, so size 5 would end at 35. Offset
  // 0xFFFFFFFF plus 4 wraps to 3 in 32 bits and would pass a plain end check. Cutting at 26
  // removes the size field.
  const Case cases[] = {
      {"empty", {}, "not a resource bundle"},
      {"wrong magic", with(0, {'X'}), "not a resource bundle"},
      {"version 2", with(6, {2}), "unsupported version 2"},
      {"count beyond the file", with(8, {0xFF, 0xFF, 0xFF, 0x0F}), "exceeds the file"},
      {"truncated directory", std::vector<uint8_t>(good.begin(), good.begin() + 26), "truncated"},
      {"unknown key kind", with(12, {7}), "unknown key kind 7"},
      {"empty name", with(16, {0, 0}), "name length 0 out of range"},
      {"name past the end", with(16, {200, 0}), "truncated"},
      {"data inside the directory", with(22, {4, 0, 0, 0}), "outside the data"},
      {"data past the end", with(26, {5, 0, 0, 0}), "outside the data"},
      {"offset wraps", with(22, {0xFF, 0xFF, 0xFF, 0xFF}), "outside the data"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::DecodeResourceBundle(c.bytes.data(), c.bytes.size(), error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
  std::string error;
  // The unpatched bundle decodes, which shows that each refusal above comes from its patch.
  ASSERT_TRUE(platform::DecodeResourceBundle(good.data(), good.size(), error)) << error;

  // Written by hand because WriteResourceBundle encodes its input itself and takes no raw bytes.
  // The file exists, so the load reports ERROR_BAD_FORMAT and not ERROR_MOD_NOT_FOUND.
  FILE* file = std::fopen(PathOf("Broken.res").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const std::vector<uint8_t> broken = with(26, {5, 0, 0, 0});
  std::fwrite(broken.data(), 1, broken.size(), file);
  std::fclose(file);
  EXPECT_EQ(LoadLibraryA("Broken.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
}

}  // namespace
