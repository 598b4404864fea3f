// The standard maps of the installation medium: the description files as the list shows them, and where a map is
// found (remembered folder, installation folder, medium, a folder the user picks).
#include "desktop/dorvane/standard_maps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void MakeMap(const fs::path& folder) {
  for (const char* sub : {"db", "kwa", "maps"}) WriteText(folder / sub / "f", sub);
}

std::vector<std::string> Texts(const std::vector<std::unique_ptr<StandardMapEntry>>& entries) {
  std::vector<std::string> texts;
  for (const auto& entry : entries) texts.push_back(StandardMapItemText(*entry));
  return texts;
}

TEST(StandardMaps, ReadsTheDescriptionsInNameOrderUpToAFileWithoutSections) {
  platform::testing::TempFolder temp("standard_maps");
  const fs::path install = temp.Path();
  const fs::path std_maps = install / "StdMaps";
  WriteText(std_maps / "b.ini", "[Bayern]\r\nCDPath=\\Karten\r\nCDName=Karten 1\r\nSize=850 MB\r\n");
  WriteText(std_maps / "a.ini",
            "[Bayern]\nSize=12 MB\n"
            "[..\\x]\nSize=1\n[a/b]\nSize=1\n[" + std::string(300, 'n') + "]\nSize=1\n[CON]\nSize=1\n"
            "[Langer Pfad]\nCDPath=" + std::string(600, 'p') + "\n"
            "[Lange Werte]\nCDName=" + std::string(600, 'c') + "\nSize=" + std::string(600, 's') + "\n");
  WriteText(std_maps / "c.ini", "");  // no sections: the reading ends here
  WriteText(std_maps / "d.ini", "[Danach]\nSize=1\n");
  WriteText(std_maps / "readme.txt", "[Kein]\n");

  const auto entries = ReadStandardMaps(install.string());
  EXPECT_EQ(Texts(entries), (std::vector<std::string>{"Bayern - [12 MB]", "Lange Werte - [" + std::string(511, 's') + "]",
                                                       "Bayern - [850 MB]"}));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1]->cdName, std::string(511, 'c'));
  EXPECT_EQ(entries[2]->cdPath, "\\Karten");
  EXPECT_EQ(entries[2]->cdName, "Karten 1");

  // A binary file, and no folder at all.
  WriteText(std_maps / "a.ini", std::string("\x00\xFF[\x01\x02]\n\x7F", 8));
  EXPECT_TRUE(ReadStandardMaps(install.string()).empty());
  EXPECT_TRUE(ReadStandardMaps((install / "missing").string()).empty());
}

TEST(StandardMaps, LocatesTheMapAndRemembersOnlyAPickedFolder) {
  platform::testing::TempFolder temp("standard_maps_locate");
  const fs::path root = temp.Path();
  const std::string install = (root / "install").string();
  const std::string source = (root / "cd").string();
  const fs::path medium = root / "cd" / "Karten";
  const fs::path picked = root / "picked";
  StandardMapEntry entry{"850 MB", "Bayern", "\\Karten", "Karten 1", ""};

  struct Answer {
    bool ok;
    std::string folder;  // empty: OK (the medium inserted), else the folder picked with the third button
  };
  std::vector<Answer> answers;
  int asked = 0;
  const AskForMedium ask = [&](const StandardMapEntry&, std::string& folder) {
    const Answer answer = answers.at(asked++);
    if (!answer.folder.empty()) folder = answer.folder;
    return answer.ok;
  };
  const auto locate = [&](std::string& folder) {
    asked = 0;
    return LocateStandardMap(entry, install, source, ask, folder);
  };
  std::string folder;

  // Nowhere: asked until cancelled; the medium checked again after an OK.
  answers = {{true, ""}, {true, (picked / "empty").string()}, {false, ""}};
  EXPECT_FALSE(locate(folder));
  EXPECT_EQ(asked, 3);

  // The user picks the map's own folder: the name is cut off, the folder remembered and found there at once.
  MakeMap(picked / "Bayern");
  answers = {{true, (picked / "Bayern").string()}};
  ASSERT_TRUE(locate(folder));
  EXPECT_EQ(folder, picked.string());
  EXPECT_EQ(entry.foundPath, picked.string());
  answers = {};
  ASSERT_TRUE(locate(folder));
  EXPECT_EQ(folder, picked.string());

  // The medium inserted after the question (OK): found there, nothing remembered; the next time the medium is
  // searched again before asking.
  fs::remove_all(picked);
  answers = {{true, ""}};
  const AskForMedium insert = [&](const StandardMapEntry&, std::string&) {
    ++asked;
    MakeMap(medium / "Bayern");
    return true;
  };
  asked = 0;
  ASSERT_TRUE(LocateStandardMap(entry, install, source, insert, folder));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(folder, source + "\\Karten");
  EXPECT_EQ(entry.foundPath, "");
  asked = 0;
  ASSERT_TRUE(LocateStandardMap(entry, install, source, insert, folder));
  EXPECT_EQ(asked, 0);

  // The installation folder comes before the medium; with "InstallSource" empty the medium is CDPath alone.
  MakeMap(fs::path(install) / "StdMaps" / "Bayern");
  asked = 0;
  ASSERT_TRUE(LocateStandardMap(entry, install, "", nullptr, folder));
  EXPECT_EQ(folder, install + "\\StdMaps");
}

}  // namespace
