// The manifest of a map folder: written for what the folder holds, and every change to a listed file found.
#include "tools/common/folder_manifest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/testing/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ReadFileBytes;
using platform::testing::WriteFileBytes;

// Builds a small map folder in the temp directory, has WriteFolderManifest list it and asks
// CheckFolderManifest whether folder and list still agree. SetUp writes the manifest after the
// other files, so the test starts from a matching state. Each kind of damage is then done to a
// copy, and m_folder stays intact until its manifest is deleted at the end.
class FolderManifest : public ::testing::Test {
 protected:
  // The folder is cleared first because process ids are reused: files left under the same name
  // would be listed too.
  void SetUp() override {
    m_folder = fs::path(::testing::TempDir()) / ("manifest-" + std::to_string(::getpid()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder / "sub");
    ASSERT_TRUE(WriteFileBytes(m_folder / "level0.rid", std::string(70000, 'x') + "tail"));
    ASSERT_TRUE(WriteFileBytes(m_folder / "S2C.fsr", "abc"));
    ASSERT_TRUE(WriteFileBytes(m_folder / "sub" / "empty", ""));
    fs::create_directories(m_folder / ".mapa.rd.staging");
    ASSERT_TRUE(WriteFileBytes(m_folder / ".mapa.rd.staging" / "0.map", "scratch"));
    ASSERT_TRUE(WriteFileBytes(m_folder / ".scratch.tmp", "scratch"));
    std::string error;
    ASSERT_TRUE(tools::WriteFolderManifest(m_folder, &error)) << error;
  }
  void TearDown() override { fs::remove_all(m_folder); }
  fs::path m_folder;
};

TEST_F(FolderManifest, ListsEveryFileWithSizeAndCrcAndMatchesUntilAFileChanges) {
  // CRC-32 of "abc" is 352441c2; the manifest itself, links and a tool's dot-named scratch are never listed.
  std::string text = ReadFileBytes(m_folder / "manifest.txt");
  // Lines stand in byte order, so capital S precedes l. The size is 70000 + 4; that file's
  // checksum is taken from the text itself, the 8 characters after "70004\t", so its value is not
  // pinned here.
  EXPECT_EQ(text, "S2C.fsr\t3\t352441c2\nlevel0.rid\t70004\t" + text.substr(text.find("70004\t") + 6, 8) +
                      "\nsub/empty\t0\t00000000\n");
  EXPECT_EQ(tools::CheckFolderManifest(m_folder).state, tools::ManifestState::kMatches);

  struct Case {
    const char* what;
    void (*damage)(const fs::path&);
    // The start of the one fault expected. "abd" keeps the 3 bytes of "abc", so only the checksum
    // can tell; "ab" already differs in size.
    const char* fault;
  } cases[] = {
      {"bit flipped", [](const fs::path& f) { WriteFileBytes(f / "S2C.fsr", "abd"); }, "S2C.fsr: CRC-32"},
      {"cut", [](const fs::path& f) { WriteFileBytes(f / "S2C.fsr", "ab"); }, "S2C.fsr: 2 bytes, manifest says 3"},
      {"deleted", [](const fs::path& f) { fs::remove(f / "sub" / "empty"); }, "sub/empty: missing"},
      {"added", [](const fs::path& f) { WriteFileBytes(f / "extra", "1"); }, "extra: not listed"},
      {"manifest garbled", [](const fs::path& f) { WriteFileBytes(f / "manifest.txt", "S2C.fsr\t3\n"); },
       "manifest.txt: malformed manifest line 1"},
  };
  std::string original = ReadFileBytes(m_folder / "manifest.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path copy = m_folder.string() + "-copy";
    fs::remove_all(copy);
    fs::copy(m_folder, copy, fs::copy_options::recursive);
    c.damage(copy);
    tools::ManifestCheck check = tools::CheckFolderManifest(copy);
    EXPECT_NE(check.state, tools::ManifestState::kMatches);
    // One damage gives exactly one fault: a garbled manifest must not also report the files as
    // unlisted. ASSERT guards the faults[0] below.
    ASSERT_EQ(check.faults.size(), 1u);
    EXPECT_EQ(check.faults[0].rfind(c.fault, 0), 0u) << check.faults[0];
    fs::remove_all(copy);
  }
  fs::remove(m_folder / "manifest.txt");
  EXPECT_EQ(tools::CheckFolderManifest(m_folder).state, tools::ManifestState::kAbsent);
}

}  // namespace
