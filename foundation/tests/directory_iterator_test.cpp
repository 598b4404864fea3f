// Tests of the folder walk: order of a recursive walk, hidden and unwanted entries, roots that are no folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/directory_iterator.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"

namespace {

// Builds small folder trees in a temporary folder, walks them and compares the entries found with
// those expected. The walk helper drains an iterator, checks each entry's full path against its
// parts and returns the entries in the order met. Tests compare that order only where the walk
// itself settles it and use sets where the file system decides. The last test constructs iterators
// directly, since its roots and pattern must give no entry at all.
class DirectoryIteratorTest : public ::testing::Test {
 protected:
  void File(const std::string& relative) {
    const std::filesystem::path path = std::filesystem::path(m_folder.Path()) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  void Folder(const std::string& relative) {
    std::filesystem::create_directories(std::filesystem::path(m_folder.Path()) / relative);
  }
  // (relative folder, name) of every entry, in walk order.
  std::vector<std::pair<std::string, std::string>> Walk(const std::string& root, const std::string& pattern,
                                                        bool recursive, DirectoryIterator::Entries entries) {
    std::vector<std::pair<std::string, std::string>> seen;
    DirectoryIterator it(root, pattern, recursive, entries);
    // The iterator stands on its first entry once constructed, and Next tells whether another
    // follows; calling Next first would lose an entry.
    for (bool more = it.IsValid(); more; more = it.Next()) {
      EXPECT_TRUE(it.IsValid());
      // A slash at the end of the root must not be doubled in the path. The relative folder is
      // empty at the root and otherwise begins with its own slash, as "/a".
      const std::string base = root.back() == '/' ? root.substr(0, root.size() - 1) : root;
      EXPECT_EQ(it.Path(), base + it.RelativeFolder() + "/" + it.Name());
      seen.emplace_back(it.RelativeFolder(), it.Name());
    }
    EXPECT_FALSE(it.IsValid());
    return seen;
  }

  platform::testing::TempFolder m_folder{"foundation_dir"};
};

TEST_F(DirectoryIteratorTest, RecursiveWalkGivesAFoldersFilesBeforeItsSubfolders) {
  File("r1.txt");
  File("a/a1.txt");
  File("a/b/b1.txt");
  File("a/b/b2.txt");
  File(".hidden/h.txt");
  File("a/skip.dat");
  const auto seen = Walk(m_folder.Path(), "*.txt", true, DirectoryIterator::Entries::kAll);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], (std::pair<std::string, std::string>{"", "r1.txt"}));
  EXPECT_EQ(seen[1], (std::pair<std::string, std::string>{"/a", "a1.txt"}));
  // The order of two files in one folder is up to the file system, so only their presence is
  // checked.
  const std::set<std::pair<std::string, std::string>> last(seen.begin() + 2, seen.end());
  EXPECT_EQ(last, (std::set<std::pair<std::string, std::string>>{{"/a/b", "b1.txt"}, {"/a/b", "b2.txt"}}));
}

TEST_F(DirectoryIteratorTest, SiblingFoldersAndFoldersWithoutMatchesAreWalked) {
  File("x/deep/one.vxa");
  Folder("y/empty");
  File("z/two.VXA");
  std::set<std::string> names;
  for (const auto& [folder, name] : Walk(m_folder.Path(), "*.vxa", true, DirectoryIterator::Entries::kAll)) {
    names.insert(folder + "/" + name);
  }
  // The pattern ignores case while the name keeps its own. Folder x holds no match itself, yet the
  // walk must still go down through it.
  EXPECT_EQ(names, (std::set<std::string>{"/x/deep/one.vxa", "/z/two.VXA"}));
}

TEST_F(DirectoryIteratorTest, FlatWalkIgnoresSubfoldersAndCanSkipFolders) {
  File("maps.vxa");
  File("sub/inner.vxa");
  // A folder whose name fits the pattern tells the two entry kinds apart: kAll returns it,
  // kFilesOnly leaves it out.
  Folder("folder.vxa");
  std::set<std::string> all, files;
  for (const auto& entry : Walk(m_folder.Path(), "*.vxa", false, DirectoryIterator::Entries::kAll)) {
    all.insert(entry.second);
  }
  for (const auto& entry : Walk(m_folder.Path() + "/", "*.vxa", false, DirectoryIterator::Entries::kFilesOnly)) {
    files.insert(entry.second);
  }
  EXPECT_EQ(all, (std::set<std::string>{"maps.vxa", "folder.vxa"}));
  EXPECT_EQ(files, (std::set<std::string>{"maps.vxa"}));
}

TEST_F(DirectoryIteratorTest, ARootThatIsNoFolderGivesNothing) {
  File("plain.txt");
  Folder("sub");
  // Fuzz finding: a folder name cut by a NUL ("ROOT\0]=0") named the root again below itself, without end.
  const std::string cut = m_folder.Path() + std::string("\0]=0", 4);
  for (const std::string& root :
       {m_folder.Path() + "/missing", m_folder.Path() + "/plain.txt", std::string(), cut, cut + "/sub"}) {
    SCOPED_TRACE(root);
    DirectoryIterator it(root, "*", true);
    EXPECT_FALSE(it.IsValid());
    // Next on an iterator that never became valid must stay false, or a loop on it could start a
    // walk.
    EXPECT_FALSE(it.Next());
  }
  platform::ScopedSetting device("device_root", m_folder.Path());
  // The folder sub exists, so a root shortened at the NUL would name a real folder instead of
  // failing.
  WideDirectoryIterator wide(std::u16string(u"\\sub\0]=0", 8), u"*", true);
  EXPECT_FALSE(wide.IsValid());
  // Shortened at its NUL this pattern would be "*" and match the files above; it must give nothing
  // instead.
  DirectoryIterator pattern(m_folder.Path(), std::string("*\0", 2), true);
  EXPECT_FALSE(pattern.IsValid());
}

}  // namespace
