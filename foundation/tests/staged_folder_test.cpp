// Staged folder: a commit replaces the target whole, a failure at any step or a destroyed build leaves it as it was,
// and what a killed run left beside the target is cleaned up by the next build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "foundation/staged_folder.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Every entry under `folder`: relative path -> contents ("/" for a folder).
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  if (!fs::exists(folder)) return contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string text = "/";
    if (entry.is_symlink()) {
      text = "-> " + fs::read_symlink(entry.path()).string();
    } else if (!entry.is_directory()) {
      text = platform::testing::ReadFileBytes(entry.path());
    }
    contents[fs::relative(entry.path(), folder).string()] = text;
  }
  return contents;
}

class StagedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    m_target = fs::path(m_temp.Path()) / "maps";
  }
  void TearDown() override { StagedFolder::SetStepHookForTesting(nullptr); }

  // Stages a.txt and sub/b.txt with `text`; the result of Commit.
  bool Rebuild(const std::string& text, std::string* error) {
    StagedFolder staged(m_target.string());
    if (!staged.Begin(error)) return false;
    WriteText(fs::path(staged.Path()) / "a.txt", text);
    if (!staged.Checkpoint(error)) return false;
    WriteText(fs::path(staged.Path()) / "sub" / "b.txt", text);
    return staged.Checkpoint(error) && staged.Commit(error);
  }

  platform::testing::TempFolder m_temp{"staged_folder"};
  fs::path m_target;
};

TEST_F(StagedFolderTest, CommitReplacesTheWholeFolderAndLeavesNothingBeside) {
  WriteText(m_target / "stale.txt", "from an earlier build");
  std::string error;
  ASSERT_TRUE(Rebuild("new", &error)) << error;
  EXPECT_EQ(Contents(m_target), (std::map<std::string, std::string>{{"a.txt", "new"}, {"sub", "/"}, {"sub/b.txt", "new"}}));
  EXPECT_EQ(Contents(m_temp.Path()).size(), 4u) << "only maps and its contents";
}

TEST_F(StagedFolderTest, AFailureAtAnyStepLeavesTheTargetAsItWas) {
  for (const bool target_exists : {true, false}) {
    fs::remove_all(m_target);
    if (target_exists) {
      ASSERT_TRUE(Rebuild("old", nullptr));
    }
    const auto before = Contents(m_temp.Path());
    int steps = 0;
    {
      platform::testing::TempFolder scratch("staged_folder_count");
      const fs::path saved = m_target;
      m_target = fs::path(scratch.Path()) / "maps";
      StagedFolder::SetStepHookForTesting([&steps](int step) {
        steps = step;
        return true;
      });
      ASSERT_TRUE(Rebuild("new", nullptr));
      m_target = saved;
    }
    ASSERT_EQ(steps, 5) << "begin, two checkpoints, two moves";
    for (int fail_at = 1; fail_at <= steps; ++fail_at) {
      SCOPED_TRACE("target " + std::string(target_exists ? "present" : "absent") + ", failing at step " +
                   std::to_string(fail_at));
      StagedFolder::SetStepHookForTesting([fail_at](int step) { return step != fail_at; });
      std::string error;
      EXPECT_FALSE(Rebuild("new", &error));
      EXPECT_NE(error.find("step " + std::to_string(fail_at)), std::string::npos) << error;
      EXPECT_EQ(Contents(m_temp.Path()), before);
    }
    StagedFolder::SetStepHookForTesting(nullptr);
  }
}

// What a run killed outright leaves: the old folder moved aside with the target gone (killed between the moves),
// the old folder beside the new target (killed while removing it), a half-written staging folder.
TEST_F(StagedFolderTest, BeginCleansUpAfterAKilledRun) {
  const fs::path old = m_target.string() + ".old";
  const fs::path staging = m_target.string() + ".staging";
  struct Case {
    const char* what;
    bool target;
    bool old;
    bool staging;
    const char* kept;  // the a.txt found in the target after Begin
  };
  const Case cases[] = {
      {"old aside, target gone", false, true, true, "old"},
      {"old beside the new target", true, true, false, "target"},
      {"half-written staging", true, false, true, "target"},
      {"nothing left", false, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_target);
    fs::remove_all(old);
    fs::remove_all(staging);
    if (c.target) WriteText(m_target / "a.txt", "target");
    if (c.old) WriteText(old / "a.txt", "old");
    if (c.staging) WriteText(staging / "deep" / "half.tmp", "half");
    {
      StagedFolder staged(m_target.string());
      std::string error;
      ASSERT_TRUE(staged.Begin(&error)) << error;
      EXPECT_FALSE(fs::exists(old));
      EXPECT_TRUE(fs::is_empty(staged.Path()));
      if (c.kept) {
        std::ifstream in(m_target / "a.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), c.kept);
      } else {
        EXPECT_FALSE(fs::exists(m_target));
      }
    }
    EXPECT_FALSE(fs::exists(staging)) << "a build destroyed without Commit removes its staging folder";
  }
}

// A link planted at any name the build touches points at a folder or a file outside; whether the rebuild succeeds
// or fails half-way, what lies outside stays byte for byte as it was, and no link is left at a staging or old name.
TEST_F(StagedFolderTest, LinksAtItsNamesNeverLeadOutside) {
  platform::testing::TempFolder outside_temp("staged_folder_outside");
  const fs::path outside = outside_temp.Path();
  WriteText(outside / "keep.txt", "outside");
  WriteText(outside / "deep" / "keep.bin", "deep outside");
  const auto outside_before = Contents(outside);
  const std::string link_names[] = {"maps.staging", "maps.old", "maps", "maps/linked", "maps/sub/linked"};
  for (const std::string& name : link_names) {
    for (const bool to_folder : {true, false}) {
      for (const int fail_at : {0, 2, 4, 5}) {
        SCOPED_TRACE(name + (to_folder ? " -> folder" : " -> file") + ", failing at step " + std::to_string(fail_at));
        fs::remove_all(m_target);
        fs::remove_all(m_target.string() + ".old");
        fs::remove_all(m_target.string() + ".staging");
        if (name != "maps") WriteText(m_target / "a.txt", "old");
        const fs::path link = fs::path(m_temp.Path()) / name;
        fs::create_directories(link.parent_path());
        const fs::path pointee = to_folder ? outside : outside / "keep.txt";
        if (to_folder) {
          fs::create_directory_symlink(pointee, link);
        } else {
          fs::create_symlink(pointee, link);
        }
        StagedFolder::SetStepHookForTesting([fail_at](int step) { return step != fail_at; });
        std::string error;
        EXPECT_EQ(Rebuild("new", &error), fail_at == 0) << error;
        StagedFolder::SetStepHookForTesting(nullptr);
        EXPECT_EQ(Contents(outside), outside_before);
        for (const char* ours : {".staging", ".old"}) {
          EXPECT_FALSE(fs::exists(fs::symlink_status(m_target.string() + ours))) << ours;
        }
        if (fail_at == 0) {
          EXPECT_FALSE(fs::is_symlink(m_target));
          EXPECT_EQ(Contents(m_target),
                    (std::map<std::string, std::string>{{"a.txt", "new"}, {"sub", "/"}, {"sub/b.txt", "new"}}));
        }
      }
    }
  }
}

TEST_F(StagedFolderTest, RemoveTreeUnlinksLinksAndNeverDescends) {
  platform::testing::TempFolder outside_temp("staged_folder_outside");
  const fs::path outside = outside_temp.Path();
  WriteText(outside / "keep.txt", "outside");
  const auto outside_before = Contents(outside);
  const fs::path tree = fs::path(m_temp.Path()) / "tree";
  WriteText(tree / "own.txt", "own");
  fs::create_directories(tree / "sub");
  fs::create_directory_symlink(outside, tree / "sub" / "folder_link");
  fs::create_symlink(outside / "keep.txt", tree / "file_link");
  fs::create_symlink(outside / "missing", tree / "dangling");
  EXPECT_TRUE(StagedFolder::RemoveTree(tree.string()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  // The path itself a link, to a folder or dangling: the link goes.
  for (const fs::path& pointee : {outside, outside / "missing"}) {
    fs::create_directory_symlink(pointee, tree);
    EXPECT_TRUE(StagedFolder::RemoveTree(tree.string()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  }
  // A folder written in place by its name: a link there is replaced by a real folder.
  for (const fs::path& pointee : {outside, outside / "keep.txt", outside / "missing"}) {
    fs::create_symlink(pointee, tree);
    EXPECT_TRUE(StagedFolder::CreateOwnFolder(tree.string()));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(tree)));
    WriteText(tree / "written.txt", "inside");
    EXPECT_TRUE(StagedFolder::CreateOwnFolder(tree.string()));
    EXPECT_TRUE(fs::exists(tree / "written.txt")) << "a real folder is kept";
    fs::remove_all(tree);
  }
  EXPECT_EQ(Contents(outside), outside_before);
}

}  // namespace
