// Staged folder: a commit replaces the target whole, a failure at any step or a destroyed build leaves it as it was,
// and what a killed run left beside the target is cleaned up by the next build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>
#include <cstdlib>
#include <sys/wait.h>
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

namespace {

namespace fs = std::filesystem;

// The hidden layout, as the viewer's copies and the export use it: a map "Karte" (db, kwa, maps) built in
// "<parent>/.Karte.copy-XXXXXX/Karte", its maps written as "maps.partial" when `partial` is set.
class HiddenStagedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    m_parent = fs::path(m_temp.Path()) / "chosen";
    fs::create_directories(m_parent);
    WriteText(m_parent / "Other" / "keep.txt", "another map");
  }
  void TearDown() override { StagedFolder::SetStepHookForTesting(nullptr); }

  fs::path Target() const { return m_parent / "Karte"; }

  bool Build(const std::string& text, bool replacing, std::string* error) {
    StagedFolder staged(m_parent.string(), "Karte", "copy");
    if (!staged.Begin(error)) return false;
    const fs::path work = staged.Path();
    WriteText(work / "db" / "d.txt", text);
    WriteText(work / "kwa" / "k.txt", text);
    if (!staged.Checkpoint(error)) return false;
    WriteText(work / (replacing ? "maps.partial" : "maps") / "m.txt", text);
    if (!staged.Checkpoint(error)) return false;
    return replacing ? staged.CommitReplacing({"db", "kwa", "maps", "data.ini"}, error) : staged.Commit(error);
  }

  // A map of three files holding `text`, as Build leaves it.
  static std::map<std::string, std::string> Map(const std::string& text) {
    return {{"db", "/"}, {"db/d.txt", text}, {"kwa", "/"}, {"kwa/k.txt", text}, {"maps", "/"}, {"maps/m.txt", text}};
  }

  // Folders below the parent, hidden ones too, that hold all of "db", "kwa" and "maps": what a dataset search
  // would take for a finished map.
  std::vector<std::string> FoldersLookingLikeMaps() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(m_parent)) {
      if (!entry.is_directory() || entry.is_symlink()) continue;
      if (fs::is_directory(entry.path() / "db") && fs::is_directory(entry.path() / "kwa") &&
          fs::is_directory(entry.path() / "maps")) {
        found.push_back(fs::relative(entry.path(), m_parent).string());
      }
    }
    return found;
  }

  platform::testing::TempFolder m_temp{"hidden_staged_folder"};
  fs::path m_parent;
};

TEST_F(HiddenStagedFolderTest, StagesUnderAHiddenNameAndCommitsWithoutReplacing) {
  {
    StagedFolder staged(m_parent.string(), "Karte", "copy");
    std::string error;
    ASSERT_TRUE(staged.Begin(&error)) << error;
    const fs::path work = staged.Path();
    EXPECT_EQ(work.filename(), "Karte");
    const std::string folder = work.parent_path().filename().string();
    EXPECT_EQ(folder.rfind(".Karte.copy-", 0), 0u) << folder;
    EXPECT_EQ(folder.size(), std::string(".Karte.copy-").size() + 6) << folder;
    EXPECT_EQ(work.parent_path().parent_path(), m_parent);
  }
  EXPECT_EQ(Contents(m_parent).size(), 2u) << "a build destroyed without Commit leaves only what was there";

  std::string error;
  ASSERT_TRUE(Build("new", false, &error)) << error;
  std::map<std::string, std::string> expected = {{"Karte", "/"}, {"Other", "/"}, {"Other/keep.txt", "another map"}};
  for (const auto& [name, text] : Map("new")) expected["Karte/" + name] = text;
  EXPECT_EQ(Contents(m_parent), expected);

  // Commit never replaces: a second build under the same name fails and leaves the first as it was, also when the
  // first is there under another spelling of the name. Replacing takes that spelling's place.
  EXPECT_FALSE(Build("second", false, &error));
  EXPECT_EQ(Contents(m_parent), expected);
  fs::rename(Target(), m_parent / "KARTE");
  std::map<std::string, std::string> upper = {{"Other", "/"}, {"Other/keep.txt", "another map"}, {"KARTE", "/"}};
  for (const auto& [name, text] : Map("new")) upper["KARTE/" + name] = text;
  EXPECT_FALSE(Build("second", false, &error));
  EXPECT_EQ(Contents(m_parent), upper);
  ASSERT_TRUE(Build("third", true, &error)) << error;
  std::map<std::string, std::string> replaced = {{"Other", "/"}, {"Other/keep.txt", "another map"}, {"Karte", "/"}};
  for (const auto& [name, text] : Map("third")) replaced["Karte/" + name] = text;
  EXPECT_EQ(Contents(m_parent), replaced);
}

// Every step of Commit and CommitReplacing, failed in turn: the parent holds exactly what it held before (an older
// copy whole under its name). Between the steps, a folder that looks like a map (db, kwa and maps) is one whole map,
// never an unfinished one or a mix of two.
TEST_F(HiddenStagedFolderTest, AFailureAtAnyStepLeavesTheOlderCopyWhole) {
  const struct {
    const char* what;
    bool older_copy;
    bool replacing;
    int steps;  // begin, two checkpoints, the commit's steps
  } cases[] = {
      {"commit into a free name", false, false, 4},
      {"replacing into a free name", false, true, 8},
      {"replacing an older copy", true, true, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Target());
    if (c.older_copy) {
      ASSERT_TRUE(Build("old", false, nullptr));
      WriteText(Target() / "extra.txt", "kept from the older copy");
      WriteText(Target() / "maps" / "planted.txt", "goes with the old maps");
    }
    const auto before = Contents(m_parent);
    int steps = 0;
    StagedFolder::SetStepHookForTesting([&](int step) {
      steps = step;
      for (const std::string& folder : FoldersLookingLikeMaps()) {
        auto map = Contents(m_parent / folder);
        map.erase("extra.txt");
        map.erase("maps/planted.txt");
        EXPECT_TRUE(map == Map("old") || map == Map("new")) << folder << " at step " << step << " mixes two maps";
      }
      return true;
    });
    std::string error;
    ASSERT_TRUE(Build("new", c.replacing, &error)) << error;
    EXPECT_EQ(steps, c.steps);
    auto expected = Map("new");
    if (c.older_copy) expected["extra.txt"] = "kept from the older copy";
    EXPECT_EQ(Contents(Target()), expected) << "the older copy's maps replaced, its other files kept";
    EXPECT_EQ(FoldersLookingLikeMaps(), std::vector<std::string>{"Karte"});
    EXPECT_EQ(Contents(m_parent).size(), 2 + 1 + expected.size()) << "no staging folder left";

    for (int fail_at = 1; fail_at <= c.steps; ++fail_at) {
      SCOPED_TRACE("failing at step " + std::to_string(fail_at));
      fs::remove_all(Target());
      if (c.older_copy) {
        StagedFolder::SetStepHookForTesting(nullptr);
        ASSERT_TRUE(Build("old", false, nullptr));
        WriteText(Target() / "extra.txt", "kept from the older copy");
        WriteText(Target() / "maps" / "planted.txt", "goes with the old maps");
      }
      StagedFolder::SetStepHookForTesting([fail_at](int step) { return step != fail_at; });
      EXPECT_FALSE(Build("new", c.replacing, &error));
      EXPECT_NE(error.find("step " + std::to_string(fail_at)), std::string::npos) << error;
      EXPECT_EQ(Contents(m_parent), before);
    }
    StagedFolder::SetStepHookForTesting(nullptr);
  }
}

TEST_F(HiddenStagedFolderTest, ReplacingRefusesAFileOrALinkAtTheName) {
  platform::testing::TempFolder outside_temp("hidden_staged_outside");
  const fs::path outside = outside_temp.Path();
  WriteText(outside / "keep.txt", "outside");
  for (const char* kind : {"file", "link"}) {
    SCOPED_TRACE(kind);
    fs::remove_all(Target());
    if (std::string(kind) == "file") {
      WriteText(Target(), "a file of the user");
    } else {
      fs::create_directory_symlink(outside, Target());
    }
    const auto before = Contents(m_parent);
    std::string error;
    EXPECT_FALSE(Build("new", true, &error));
    EXPECT_EQ(Contents(m_parent), before);
    EXPECT_EQ(Contents(outside), (std::map<std::string, std::string>{{"keep.txt", "outside"}}));
  }
}

// What a killed run leaves: staging folders of this map and tag (half-written, or holding the older copy as
// ".old" with the target gone), an older copy whose maps were renamed. Begin puts the older copy back and removes
// only names of exactly this map and tag.
TEST_F(HiddenStagedFolderTest, BeginCleansUpWhatAKilledRunOfThisMapLeft) {
  const fs::path half = m_parent / ".Karte.copy-abc123";
  WriteText(half / "Karte" / "maps.partial" / "m.txt", "half");
  const fs::path holding_old = m_parent / ".Karte.copy-xyz789";
  for (const auto& [name, text] : Map("old")) {
    if (text != "/") WriteText(holding_old / ".old" / name, text);
  }
  fs::rename(holding_old / ".old" / "maps", holding_old / ".old" / "maps.old");
  // Not ours: another map's, another tag's, a suffix of another length.
  for (const char* name : {".Other.copy-abc123", ".Karte.export-abc123", ".Karte.copy-abc", "Karte.copy-abc123"}) {
    WriteText(m_parent / name / "keep.txt", name);
  }
  const auto others = Contents(m_parent);
  std::string error;
  {
    StagedFolder staged(m_parent.string(), "Karte", "copy");
    ASSERT_TRUE(staged.Begin(&error)) << error;
  }
  EXPECT_EQ(Contents(Target()), Map("old"));
  auto expected = others;
  for (auto it = expected.begin(); it != expected.end();) {
    it = it->first.rfind(".Karte.copy-abc123", 0) == 0 || it->first.rfind(".Karte.copy-xyz789", 0) == 0
             ? expected.erase(it)
             : std::next(it);
  }
  for (const auto& [name, text] : Map("old")) expected["Karte/" + name] = text;
  expected["Karte"] = "/";
  EXPECT_EQ(Contents(m_parent), expected);
}

// A run killed after it moved the older copy's other entries into the new copy, before the new copy went into
// place (the older copy still under its name, or already moved aside): Begin gives the entries back.
TEST_F(HiddenStagedFolderTest, BeginGivesBackWhatAKilledReplacingRunCarried) {
  for (const bool aside : {false, true}) {
    SCOPED_TRACE(aside ? "older copy moved aside" : "older copy under its name");
    fs::remove_all(m_parent);
    const fs::path left = m_parent / ".Karte.copy-qqq111";
    for (const auto& [name, text] : Map("new")) {
      if (text != "/") WriteText(left / "Karte" / name, text);
    }
    WriteText(left / "Karte" / "notes.txt", "kept");
    WriteText(left / ".carried", "notes.txt\n../escape\n");
    const fs::path older = aside ? left / ".old" : Target();
    for (const auto& [name, text] : Map("old")) {
      if (text != "/") WriteText(older / name, text);
    }
    {
      StagedFolder staged(m_parent.string(), "Karte", "copy");
      std::string error;
      ASSERT_TRUE(staged.Begin(&error)) << error;
    }
    auto expected = Map("old");
    expected["notes.txt"] = "kept";
    EXPECT_EQ(Contents(Target()), expected);
    EXPECT_FALSE(fs::exists(left));
  }
}

// Ctrl-C at each step of a replacing build (the process interrupts itself there and ends): the older copy is whole
// under its name and no staging folder is left.
TEST_F(HiddenStagedFolderTest, InterruptAtAnyStepLeavesTheOlderCopyWhole) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(Build("old", false, nullptr));
  const auto before = Contents(m_parent);
  for (int step = 1; step <= 8; ++step) {
    SCOPED_TRACE("interrupted at step " + std::to_string(step));
    EXPECT_EXIT(
        {
          setenv("TRAVONIX_TEST_INTERRUPT_AT_STEP", std::to_string(step).c_str(), 1);
          StagedFolder::RemoveOnInterrupt();
          Build("new", true, nullptr);
          std::_Exit(0);
        },
        [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, "");
    EXPECT_EQ(Contents(m_parent), before);
  }
}

}  // namespace
