// The viewer's scripted session on three extracts (copies of lzexport's grid-town extract, one cut in half) and a
// copy of the grid device: what the session did is checked on disk, in the settings and in the debug log.
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ViewerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string work = m_work.Path();
    const fs::path extract = fs::path(DORVANE_GRID_EXTRACTS) / "Gitter";
    ASSERT_TRUE(fs::is_directory(extract));
    fs::create_directories(work + "/maps");
    for (const char* name : {"bindlach", "bindlach-bayreuth", "kaputt"}) {
      fs::copy(extract, work + "/maps/" + name, fs::copy_options::recursive);
    }
    const fs::path archive = work + "/maps/kaputt/maps/maps.VXA";
    fs::resize_file(archive, fs::file_size(archive) / 2);
    fs::create_directories(work + "/copies");
    fs::create_directories(work + "/build/demo");
    fs::copy(SERVER_GRID_DEVICE, work + "/device", fs::copy_options::recursive);
    std::ofstream(work + "/platform.conf") << "rapi.device = " << work << "/device\n"
                                           << "debug_log = " << work << "/debug.log\n";
    std::ofstream(work + "/hkcu.txt") << "[Software\\Quorvil\\Dorvane]\n\"CustomMaps\"=sz:\"" << work
                                      << "/maps\"\n\"LastMap\"=sz:\"bindlach\"\n";
  }

  int Run(const std::string& script) {
    const std::string work = m_work.Path();
    const std::string command = "cd " + Quoted(work) + " && PLATFORM_SETTINGS=" + Quoted(work + "/platform.conf") +
                                " PLATFORM_REGISTRY_HKCU=" + Quoted(work + "/hkcu.txt") + " " + Quoted(DORVANE) +
                                " --host headless --fake-clock 1000000 --script " + Quoted(script) +
                                " > output.txt 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  platform::testing::TempFolder m_work{"dorvane_session"};
};

TEST_F(ViewerSessionTest, RenamesCopiesTwiceAndDeletesTheCorruptExtract) {
  ASSERT_EQ(Run(BINDLACH_SCRIPT), 0) << ReadAll(m_work.Path() + "/output.txt");
  const std::string work = m_work.Path();

  // The rename moved the folder; the corrupt extract is gone; the other stays.
  EXPECT_TRUE(fs::is_directory(work + "/maps/Bindlach-Ost/maps"));
  EXPECT_FALSE(fs::exists(work + "/maps/bindlach"));
  EXPECT_FALSE(fs::exists(work + "/maps/kaputt"));
  EXPECT_TRUE(fs::is_directory(work + "/maps/bindlach-bayreuth"));

  // Both copies hold the whole map and no staging folder is left beside them.
  const fs::path source = work + "/maps/Bindlach-Ost";
  for (const std::string& target : {work + "/device/Storage Card/Maps", work + "/copies"}) {
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
      if (!entry.is_regular_file()) continue;
      const fs::path copied = fs::path(target) / "Bindlach-Ost" / fs::relative(entry.path(), source);
      ASSERT_TRUE(fs::exists(copied)) << copied;
      EXPECT_EQ(fs::file_size(copied), entry.file_size()) << copied;
    }
    for (const auto& entry : fs::directory_iterator(target)) {
      EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
  }

  // What the user was asked and told, in order.
  const std::string log = ReadAll(work + "/debug.log");
  const std::string expected[] = {
      "Laden fehlgeschlagen",
      "Karte Bindlach-Ost erfolgreich \xc3\xbc" "bertragen",
      "Der Ordner \"\\Storage Card\\Maps\\Bindlach-Ost\" | existiert bereits. \xc3\x9c" "berschreiben?",
      "Karte Bindlach-Ost erfolgreich \xc3\xbc" "bertragen",
      "Karte Bindlach-Ost erfolgreich \xc3\xbc" "bertragen",
      "Wollen Sie die Karte \"kaputt\" | wirklich l\xc3\xb6schen?",
  };
  size_t at = 0;
  for (const std::string& line : expected) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n" << log;
    at = found + line.size();
  }

  // The frame saved its settings on quit.
  const std::string settings = ReadAll(work + "/hkcu.txt");
  EXPECT_NE(settings.find("\"WinPosSize\"=sz:\"20 20 700 900\""), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"LastMap\"=sz:\"Bindlach-Ost\""), std::string::npos) << settings;

  for (const char* picture : {"main", "load_failed", "rename", "device_folder", "transfer_done", "overwrite",
                              "folder_browser", "delete", "main_end"}) {
    EXPECT_TRUE(fs::exists(work + "/build/demo/dv_" + std::string(picture) + ".png")) << picture;
  }
}

// A name the map-name rule refuses and a rename onto another extract (asked, Ja) both end in the rename notice and
// leave both folders as they were.
TEST_F(ViewerSessionTest, RefusedRenamesChangeNothing) {
  const std::string work = m_work.Path();
  std::ofstream(work + "/rename.txt") << "select #1000 bindlach-bayreuth\n"
                                         "click #1007\ntype x.\nkey RETURN\nwait window Problem\nanswer 1\n"
                                         "click #1007\ntype bindlach\nkey RETURN\nwait window Frage\nanswer 1\n"
                                         "wait window Problem\nanswer 1\nquit\n";
  ASSERT_EQ(Run(work + "/rename.txt"), 0) << ReadAll(work + "/output.txt");
  for (const char* name : {"bindlach", "bindlach-bayreuth", "kaputt"}) {
    EXPECT_TRUE(fs::is_directory(work + "/maps/" + name + "/maps")) << name;
  }
  EXPECT_FALSE(fs::exists(work + "/maps/x."));
  const std::string log = ReadAll(work + "/debug.log");
  const std::string notice = "MessageDialog Problem: Karte bindlach-bayreuth konnte nicht umbenannt werden";
  const size_t first = log.find(notice);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(notice, first + notice.size()), std::string::npos) << log;
}

// The window rectangle "WinPosSize" (top, left, bottom, right) is taken only when it is whole, positive in size and
// reaches the screen; quitting at once writes back the rectangle the frame used. A missing key stays missing.
TEST_F(ViewerSessionTest, WindowRectangleSettingIsUsedOnlyWhenSound) {
  const std::string work = m_work.Path();
  std::ofstream(work + "/quit.txt") << "quit\n";
  const struct {
    const char* stored;
    const char* saved;
  } kCases[] = {
      {"40 30 540 730", "40 30 540 730"},
      {"40 30 540", "20 20 700 900"},           // three numbers
      {"40 30 540 730 9", "20 20 700 900"},     // five
      {"40 30 20 730", "20 20 700 900"},        // bottom above top
      {"40 730 540 30", "20 20 700 900"},       // right left of left
      {"4000 30 4540 730", "20 20 700 900"},    // below the screen
      {"-900 -900 -10 -10", "20 20 700 900"},   // above and left of it
      {"a b c d", "20 20 700 900"},
  };
  for (const auto& test : kCases) {
    std::ofstream(work + "/hkcu.txt") << "[Software\\Quorvil\\Dorvane]\n\"CustomMaps\"=sz:\"" << work
                                      << "/maps\"\n\"WinPosSize\"=sz:\"" << test.stored << "\"\n";
    ASSERT_EQ(Run(work + "/quit.txt"), 0) << test.stored << "\n" << ReadAll(work + "/output.txt");
    const std::string settings = ReadAll(work + "/hkcu.txt");
    EXPECT_NE(settings.find(std::string("\"WinPosSize\"=sz:\"") + test.saved + "\""), std::string::npos)
        << test.stored << "\n" << settings;
  }

  // Without the key nothing is read and nothing is written.
  std::ofstream(work + "/hkcu.txt") << "[Software\\Quorvil]\n";
  ASSERT_EQ(Run(work + "/quit.txt"), 0) << ReadAll(work + "/output.txt");
  EXPECT_EQ(ReadAll(work + "/hkcu.txt").find("Dorvane"), std::string::npos);
}

}  // namespace
