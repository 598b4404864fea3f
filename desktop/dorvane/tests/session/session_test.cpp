// The viewer's scripted session on three extracts (copies of lzexport's grid-town extract, one cut in half) and a
// copy of the grid device: what the session did is checked on disk, in the settings and in the debug log.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/dorvane/tests/program_test_support.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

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

  // The settings key with the custom-maps folder and these further value lines.
  void WriteSettings(const std::string& values) {
    std::ofstream(m_work.Path() + "/hkcu.txt") << "[Software\\Quorvil\\Dorvane]\n\"CustomMaps\"=sz:\"" << m_work.Path()
                                               << "/maps\"\n" << values;
  }

  int RunLines(const std::string& lines) {
    std::ofstream(m_work.Path() + "/lines.txt") << lines;
    return Run(m_work.Path() + "/lines.txt");
  }

  // A program folder of links to the build's programs without the export tool, so starting it fails.
  void UseProgramFolderWithoutTheExportTool() {
    const std::string work = m_work.Path();
    fs::create_directories(work + "/programs");
    for (const auto& entry : fs::directory_iterator(fs::path(DORVANE).parent_path())) {
      if (entry.path().filename() == "loxbridgezed") continue;
      fs::create_symlink(entry.path(), work + "/programs/" + entry.path().filename().string());
    }
    std::ofstream(work + "/platform.conf", std::ios::app) << "program_folder = " << work << "/programs\n";
  }

  // The debug lines holding `text`.
  std::vector<std::string> LogLines(const std::string& text) {
    std::ifstream in(m_work.Path() + "/debug.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (line.find(text) != std::string::npos) lines.push_back(line);
    }
    return lines;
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

  // Both copies hold the whole map, every file equal to the extract's, and no staging folder is left beside them.
  const fs::path source = work + "/maps/Bindlach-Ost";
  for (const std::string& target : {work + "/device/Storage Card/Maps", work + "/copies"}) {
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
      if (!entry.is_regular_file()) continue;
      const fs::path copied = fs::path(target) / "Bindlach-Ost" / fs::relative(entry.path(), source);
      ASSERT_TRUE(fs::exists(copied)) << copied;
      EXPECT_TRUE(ReadAll(copied) == ReadAll(entry.path())) << copied;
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
      "Laden fehlgeschlagen",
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
// reaches the screen; quitting at once writes back the rectangle the frame used, which is never smaller than
// 800 x 600. A missing key stays missing.
TEST_F(ViewerSessionTest, WindowRectangleSettingIsUsedOnlyWhenSound) {
  const std::string work = m_work.Path();
  std::ofstream(work + "/quit.txt") << "quit\n";
  const struct {
    const char* stored;
    const char* saved;
  } kCases[] = {
      {"40 30 740 930", "40 30 740 930"},
      {"40 30 540 730", "40 30 640 830"},       // 700 x 500: the minimum at the stored place
      {"40 30 540 1030", "40 30 640 1030"},     // only too low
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

// Leaving the program while the map view's load message is up destroys the view and the panel under the message,
// after a selection and at the start (the last map refused); the program ends normally and saves its settings.
TEST_F(ViewerSessionTest, QuitWhileTheLoadMessageIsUpEndsCleanly) {
  const struct {
    const char* last_map;
    const char* script;
  } kCases[] = {
      {"bindlach", "select #1000 kaputt\nwait window Problem\nquit\n"},
      {"kaputt", "wait window Problem\nquit\n"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.script);
    WriteSettings(std::string("\"LastMap\"=sz:\"") + test.last_map + "\"\n");
    ASSERT_EQ(RunLines(test.script), 0) << ReadAll(m_work.Path() + "/output.txt");
    EXPECT_NE(ReadAll(m_work.Path() + "/hkcu.txt").find("\"LastMap\"=sz:\"kaputt\""), std::string::npos);
  }
}

// "Language" picks the texts and the help file; F1 and the help button open the one topic, once each.
TEST_F(ViewerSessionTest, LanguageGivesTheTextsAndTheHelpFile) {
  const struct {
    const char* values;
    const char* button;  // the start of the copy button's text
    const char* help;    // the help file and topic asked for
  } kCases[] = {
      {"", "KARTE", "\\Loxbridge_GER.chm::/Verwaltung_eigener_Karten.htm"},
      {"\"Language\"=dword:00000000\n", "KARTE", "\\Loxbridge_GER.chm::/"},
      {"\"Language\"=dword:00000007\n", "KARTE", "\\Loxbridge_GER.chm::/"},
      {"\"Language\"=dword:fffffffe\n", "KARTE", "\\Loxbridge_GER.chm::/"},
      {"\"Language\"=dword:00000001\n", "TRANSFER MAP", "\\Loxbridge_ENG.chm::/"},
      // No "Language.dll" in the program folder: the program's own texts.
      {"\"Language\"=dword:ffffffff\n", "KARTE", "\\Loxbridge.chm::/"},
      {"\"Language\"=dword:00000002\n\"InstallDir\"=sz:\"C:\\\\Loxbridge\"\n", "KARTE",
       "C:\\Loxbridge\\Loxbridge_GER.chm::/Verwaltung_eigener_Karten.htm"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.values);
    WriteSettings(test.values);
    std::filesystem::remove(m_work.Path() + "/debug.log");
    ASSERT_EQ(RunLines(std::string("expect #1003 ") + test.button + "\nkey F1\nclick #1004\nquit\n"), 0)
        << ReadAll(m_work.Path() + "/output.txt");
    const std::vector<std::string> help = LogLines("HtmlHelp ");
    ASSERT_EQ(help.size(), 2u) << ReadAll(m_work.Path() + "/debug.log");
    for (const std::string& line : help) {
      const std::string file = line.substr(line.find("HtmlHelp ") + 9);
      EXPECT_EQ(file.rfind(test.help, 0), 0u) << line;
    }
  }
}

// The window's state at the close: maximised writes "Zoomed" 1 and keeps the stored normal rectangle, as does a
// minimised one with "Zoomed" 0; the first restore after a maximised start goes to the stored rectangle, which the
// next close writes back.
TEST_F(ViewerSessionTest, WindowStateAtTheCloseKeepsTheNormalRectangle) {
  const struct {
    const char* zoomed;  // stored before the start
    const char* script;
    const char* written;
  } kCases[] = {
      {"00000001", "quit\n", "00000001"},
      {"00000000", "window minimize\nquit\n", "00000000"},
      {"00000001", "window restore\nquit\n", "00000000"},
      {"00000000", "window maximize\nquit\n", "00000001"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.script);
    WriteSettings(std::string("\"WinPosSize\"=sz:\"10 30 700 900\"\n\"Zoomed\"=dword:") + test.zoomed + "\n");
    ASSERT_EQ(RunLines(test.script), 0) << ReadAll(m_work.Path() + "/output.txt");
    const std::string settings = ReadAll(m_work.Path() + "/hkcu.txt");
    EXPECT_NE(settings.find("\"WinPosSize\"=sz:\"10 30 700 900\""), std::string::npos) << settings;
    EXPECT_NE(settings.find(std::string("\"Zoomed\"=dword:") + test.written), std::string::npos) << settings;
  }
}

// The main-menu button saves the settings, starts the export tool from the program folder in the viewer's own
// working folder and closes the viewer; when the start fails the viewer stays open.
TEST_F(ViewerSessionTest, MainMenuButtonStartsTheExportTool) {
  const std::string work = m_work.Path();
  UseProgramFolderWithoutTheExportTool();
  WriteSettings("\"LastMap\"=sz:\"bindlach\"\n");

  // No export tool: the failure in the debug log, and the viewer goes on.
  ASSERT_EQ(RunLines("click #1002\nexpect #1000 bindlach\nquit\n"), 0) << ReadAll(work + "/output.txt");
  EXPECT_EQ(LogLines("dorvane: cannot start LoxbridgeZed.exe").size(), 1u) << ReadAll(work + "/debug.log");

  // A stand-in records where it ran; the viewer ends right after the click with its settings saved.
  const std::string stand_in = work + "/programs/loxbridgezed";
  std::ofstream(stand_in) << "#!/bin/sh\npwd > \"" << work << "/started.txt\"\n";
  fs::permissions(stand_in, fs::perms::owner_all);
  WriteSettings("\"LastMap\"=sz:\"bindlach-bayreuth\"\n");
  ASSERT_EQ(RunLines("click #1002\n"), 0) << ReadAll(work + "/output.txt");
  for (int i = 0; i < 100 && !fs::exists(work + "/started.txt"); ++i) ::usleep(50000);
  EXPECT_EQ(ReadAll(work + "/started.txt"), work + "\n");
  const std::string settings = ReadAll(work + "/hkcu.txt");
  EXPECT_NE(settings.find("\"WinPosSize\"=sz:\"20 20 700 900\""), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"LastMap\"=sz:\"bindlach-bayreuth\""), std::string::npos) << settings;
}

// A handheld that refuses the connection, or none there at all: the notice, nothing copied, and the panel takes the
// next command (a rename). (A handheld that never answers fails the same way after the wait on the layer clock,
// which a scripted session's fake clock does not move while the wait runs: RapiSessionTest covers it.)
TEST_F(ViewerSessionTest, NoConnectionGivesItsNoticeAndCopiesNothing) {
  const struct {
    const char* fault;
    const char* device;
    const char* map;
  } cases[] = {{"refuse", "/device", "bindlach-bayreuth"}, {"none", "/no-device", "bindlach"}};
  const std::string work = m_work.Path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    std::ofstream(work + "/platform.conf") << "rapi.device = " << work << c.device << "\n"
                                           << "debug_log = " << work << "/debug.log\n"
                                           << "rapi.fault = " << c.fault << "\n";
    fs::remove(work + "/debug.log");
    const std::string renamed = std::string("Karte ") + c.map;
    ASSERT_EQ(RunLines(std::string("select #1000 ") + c.map + "\nclick #1003\nwait window Problem\nanswer 1\n" +
                       "click #1007\ntype " + renamed + "\nkey RETURN\nexpect #1000 " + renamed + "\nquit\n"),
              0)
        << ReadAll(work + "/output.txt");
    EXPECT_NE(ReadAll(work + "/debug.log").find("MessageDialog Problem: RAPI-Initialisierung fehlgeschlagen"),
              std::string::npos)
        << ReadAll(work + "/debug.log");
    EXPECT_FALSE(fs::exists(work + "/device/Storage Card/Maps/" + std::string(c.map)));
    EXPECT_TRUE(fs::is_directory(work + "/maps/" + renamed + "/maps"));
  }
}

// Deleting a middle extract selects the one above it, the first the new first (here the corrupt one: its load
// message), and the only one leaves an empty list; Nein on the question deletes nothing.
TEST_F(ViewerSessionTest, DeleteSelectsTheNeighbourAndEmptiesTheList) {
  const std::string work = m_work.Path();
  ASSERT_EQ(RunLines("select #1000 bindlach-bayreuth\nclick #1006\nwait window Frage\nanswer 2\n"
                     "expect #1000 bindlach-bayreuth\n"
                     "click #1006\nwait window Frage\nanswer 1\nexpect #1000 bindlach\n"
                     "click #1006\nwait window Frage\nanswer 1\nwait window Problem\nanswer 1\nexpect #1000 kaputt\n"
                     "click #1006\nwait window Frage\nanswer 1\nquit\n"),
            0)
      << ReadAll(work + "/output.txt");
  for (const char* name : {"bindlach", "bindlach-bayreuth", "kaputt"}) {
    EXPECT_FALSE(fs::exists(work + "/maps/" + name)) << name;
  }
  EXPECT_TRUE(fs::is_empty(work + "/maps"));
}

// A close while the panel is busy (here: the rename dialog is up) is ignored: the rename goes on.
TEST_F(ViewerSessionTest, CloseIsIgnoredWhileThePanelIsBusy) {
  ASSERT_EQ(RunLines("select #1000 bindlach-bayreuth\nclick #1007\nquit\ntype Karte 2\nkey RETURN\n"
                     "expect #1000 Karte 2\nquit\n"),
            0)
      << ReadAll(m_work.Path() + "/output.txt");
  EXPECT_TRUE(fs::is_directory(m_work.Path() + "/maps/Karte 2/maps"));
}

// Cancelling the rename dialog (its cancel button or Esc) and answering Nein to the delete question change nothing
// and give the controls back: the next rename goes through.
TEST_F(ViewerSessionTest, CancelledDialogsGiveTheControlsBack) {
  const std::string work = m_work.Path();
  ASSERT_EQ(RunLines("select #1000 bindlach-bayreuth\n"
                     "click #1007\ntype weg\nanswer 2\nexpect #1000 bindlach-bayreuth\n"
                     "click #1007\ntype weg\nkey ESCAPE\nexpect #1000 bindlach-bayreuth\n"
                     "click #1006\nwait window Frage\nanswer 2\nexpect #1000 bindlach-bayreuth\n"
                     "click #1007\ntype Karte 2\nkey RETURN\nexpect #1000 Karte 2\nquit\n"),
            0)
      << ReadAll(work + "/output.txt");
  EXPECT_TRUE(fs::is_directory(work + "/maps/Karte 2/maps"));
  EXPECT_FALSE(fs::exists(work + "/maps/bindlach-bayreuth"));
  EXPECT_FALSE(fs::exists(work + "/maps/weg"));
  EXPECT_TRUE(fs::is_directory(work + "/maps/bindlach/maps"));
}

// Damaged extracts besides a cut archive: each is listed, refused with the load message and its reason in the debug
// log (the engine's for the drawing part, the missing network for a broken road network), and the program goes on
// to show a sound extract.
TEST_F(ViewerSessionTest, CorruptExtractsLeaveTheProgramGoingOn) {
  const std::string work = m_work.Path();
  const fs::path broken = work + "/maps/kaputt";
  const struct {
    const char* damage;
    std::function<void()> apply;
    const char* reason;  // the start of the debug line
  } kCases[] = {
      {"a level list naming a missing file",
       [&] {
         std::ofstream(broken / "maps/mapa.lvl", std::ios::trunc) << "fehlt.rid level0.sty 20 level0_night.sty\n";
       },
       "map view: cannot open "},
      {"an empty maps folder",
       [&] {
         fs::remove_all(broken / "maps");
         fs::create_directory(broken / "maps");
       },
       "map view: cannot open "},
      {"kwa.VXA with flipped bytes",
       [&] {
         const fs::path archive = broken / "kwa/kwa.VXA";
         std::string bytes = ReadAll(archive);
         for (char& byte : bytes) byte = static_cast<char>(~byte);
         std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
       },
       "map view: no road network for "},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.damage);
    fs::remove_all(broken);
    fs::copy(fs::path(DORVANE_GRID_EXTRACTS) / "Gitter", broken, fs::copy_options::recursive);
    test.apply();
    fs::remove(work + "/debug.log");
    ASSERT_EQ(RunLines(std::string("select #1000 kaputt\n") +
                       "wait window Problem\nanswer 1\n" +
                       "select #1000 bindlach-bayreuth\nexpect #1000 bindlach-bayreuth\nquit\n"),
              0)
        << ReadAll(work + "/output.txt");
    const std::string log = ReadAll(work + "/debug.log");
    EXPECT_EQ(LogLines("Laden fehlgeschlagen | Die Karte " + broken.string() + " konnte nicht geladen werden.").size(),
              1u)
        << log;
    EXPECT_EQ(LogLines(test.reason + broken.string()).size(), 1u) << log;
    EXPECT_EQ(LogLines("Laden fehlgeschlagen").size(), 1u) << log;  // none for the sound one
    EXPECT_NE(ReadAll(work + "/hkcu.txt").find("\"LastMap\"=sz:\"bindlach-bayreuth\""), std::string::npos);
  }
}

// While the panel is busy (the rename dialog up, or a copy asking whether to replace an older copy under its
// progress window) clicks on the lists and the buttons do nothing. The same clicks afterwards do reach them: the
// places are those of the default window rectangle.
TEST_F(ViewerSessionTest, ClicksOnThePanelDoNothingWhileItIsBusy) {
  const std::string work = m_work.Path();
  UseProgramFolderWithoutTheExportTool();
  fs::copy(fs::path(DORVANE_GRID_EXTRACTS) / "Gitter", work + "/copies/bindlach", fs::copy_options::recursive);
  // Screen points of the second custom item, the help button, the four command buttons and the main-menu button.
  const std::string clicks =
      "click 620 101\nclick 880 40\nclick 669 441\nclick 669 476\nclick 669 511\nclick 669 546\nclick 847 679\n";
  const struct {
    const char* busy;
    const char* begin;
    const char* end;
  } kCases[] = {
      {"the rename dialog", "click #1007\n", "answer 2\n"},
      {"a copy's question", "click #1008\nselect #1120 [copies]\nanswer 1\nwait window Frage\n", "answer 2\n"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.busy);
    WriteSettings("\"LastMap\"=sz:\"bindlach\"\n");
    fs::remove(work + "/debug.log");
    ASSERT_EQ(RunLines(std::string(test.begin) + clicks + test.end +
                       "expect #1000 bindlach - \n"
                       // The same places once the panel is free again.
                       "click 880 40\nclick 847 679\nclick 620 101\nexpect #1000 bindlach-bayreuth\n"
                       "click 669 441\nanswer 2\nclick 669 476\nanswer 2\nclick 669 546\nanswer 2\n"
                       "click 669 511\nwait window Frage\nanswer 2\nquit\n"),
              0)
        << ReadAll(work + "/output.txt");
    const std::string log = ReadAll(work + "/debug.log");
    EXPECT_EQ(LogLines("HtmlHelp ").size(), 1u) << log;
    EXPECT_EQ(LogLines("dorvane: cannot start").size(), 1u) << log;
    EXPECT_EQ(LogLines("Wollen Sie die Karte").size(), 1u) << log;
    EXPECT_EQ(LogLines("erfolgreich").size(), 0u) << log;
    for (const char* name : {"bindlach", "bindlach-bayreuth", "kaputt"}) {
      EXPECT_TRUE(fs::is_directory(work + "/maps/" + name + "/maps")) << name;
    }
    EXPECT_FALSE(fs::exists(work + "/device/Storage Card/Maps/bindlach"));
  }
}

// The standard maps of the installation folder's descriptions: one on the medium (a drive letter mapped to a
// folder), one nowhere until the user picks a folder. A cancelled question brings the custom selection back; a
// picked folder is used at once the next time; a standard map is copied like an extract, but neither deleted nor
// renamed.
TEST_F(ViewerSessionTest, StandardMapsOnTheMediumAndInAPickedFolder) {
  const std::string work = m_work.Path();
  const fs::path extract = fs::path(DORVANE_GRID_EXTRACTS) / "Gitter";
  fs::create_directories(work + "/install/StdMaps");
  fs::create_directories(work + "/cd/karten");
  fs::create_directories(work + "/other");
  fs::copy(extract, work + "/cd/karten/Nord", fs::copy_options::recursive);
  fs::copy(extract, work + "/other/Sued", fs::copy_options::recursive);
  std::ofstream(work + "/install/StdMaps/a.ini") << "[Nord]\nCDPath=\\karten\nCDName=Karten-CD\nSize=850 MB\n";
  std::ofstream(work + "/install/StdMaps/b.ini") << "[Sued]\nCDPath=\\fehlt\nCDName=Karten-CD 2\nSize=12 MB\n";
  std::ofstream(work + "/platform.conf", std::ios::app) << "drive.e = " << work << "/cd\ndrive.e.type = cdrom\n";
  WriteSettings("\"LastMap\"=sz:\"bindlach\"\n\"InstallDir\"=sz:\"" + work + "/install\"\n\"InstallSource\"=sz:\"E:\"\n");
  ASSERT_EQ(RunLines("select #1001 Sued - [12 MB]\n"
                     "wait window Installations-CD einlegen\n"
                     "snapshot active build/demo/dv_medium.png\n"
                     "answer 2\n"
                     "expect #1000 bindlach\n"
                     "advance 1000\n"  // two clicks on one item in no time would be a double click
                     "select #1001 Sued - [12 MB]\n"
                     "wait window Installations-CD einlegen\n"
                     "click #3\n"
                     "snapshot active build/demo/dv_source_folder.png\n"
                     "select #1120 [other]\n"
                     "answer 1\n"
                     "expect #1001 Sued\n"
                     "select #1000 bindlach\n"
                     "advance 1000\n"
                     "select #1001 Sued - [12 MB]\n"
                     "expect #1001 Sued\n"
                     "select #1001 Nord - [850 MB]\n"
                     // A standard map can be neither deleted nor renamed: both buttons do nothing.
                     "click #1006\n"
                     "click #1007\n"
                     "click #1008\n"
                     "select #1120 [copies]\n"
                     "answer 1\n"
                     "wait window Fertig 60\n"
                     "answer 1\n"
                     "quit\n"),
            0)
      << ReadAll(work + "/output.txt");
  // Asked twice for "Sued" (cancelled, then the folder picked), never for "Nord".
  EXPECT_EQ(LogLines("MessageDialog Installations-CD einlegen").size(), 2u) << ReadAll(work + "/debug.log");
  EXPECT_EQ(LogLines("Karte Nord erfolgreich").size(), 1u) << ReadAll(work + "/debug.log");
  EXPECT_TRUE(fs::is_directory(work + "/copies/Nord/maps"));
  EXPECT_NE(ReadAll(work + "/hkcu.txt").find("\"LastMap\"=sz:\"Nord\""), std::string::npos);
  for (const char* picture : {"medium", "source_folder"}) {
    EXPECT_TRUE(fs::exists(work + "/build/demo/dv_" + std::string(picture) + ".png")) << picture;
  }
}

// A standard map found on the medium at its selection is searched again at the copy: with the medium gone by then
// the copy to the handheld asks for it first, and a cancel there ends the command before any connection is made
// (the handheld here refuses one, whose notice would show).
TEST_F(ViewerSessionTest, CopyOfAStandardMapWhoseMediumIsGoneAsksBeforeConnecting) {
  const std::string work = m_work.Path();
  fs::create_directories(work + "/install/StdMaps");
  fs::create_directories(work + "/cd/karten");
  fs::copy(fs::path(DORVANE_GRID_EXTRACTS) / "Gitter", work + "/cd/karten/Nord", fs::copy_options::recursive);
  std::ofstream(work + "/install/StdMaps/a.ini") << "[Nord]\nCDPath=\\karten\nCDName=Karten-CD\nSize=850 MB\n";
  std::ofstream(work + "/platform.conf", std::ios::app) << "drive.e = " << work << "/cd\ndrive.e.type = cdrom\n"
                                                        << "rapi.fault = refuse\nscript.handshake = on\n";
  WriteSettings("\"LastMap\"=sz:\"bindlach\"\n\"InstallDir\"=sz:\"" + work +
                "/install\"\n\"InstallSource\"=sz:\"E:\"\n");
  // The medium goes while the program waits at the handshake.
  std::atomic<bool> ended{false};
  std::thread medium([&work, &ended] {
    while (!ended && !fs::exists(work + "/gone.ready")) ::usleep(20000);
    std::error_code ignored;
    fs::rename(work + "/cd/karten", work + "/cd/weg", ignored);
    std::ofstream(work + "/gone.done");
  });
  const int status = RunLines("select #1001 Nord - [850 MB]\nexpect #1001 Nord\nhandshake gone\n"
                              "click #1003\nwait window Installations-CD einlegen\nanswer 2\n"
                              "expect #1001 Nord\nselect #1000 bindlach-bayreuth\nexpect #1000 bindlach-bayreuth\n"
                              "quit\n");
  ended = true;
  medium.join();
  ASSERT_EQ(status, 0) << ReadAll(work + "/output.txt");
  const std::string log = ReadAll(work + "/debug.log");
  EXPECT_EQ(LogLines("MessageDialog Installations-CD einlegen").size(), 1u) << log;
  EXPECT_TRUE(LogLines("RAPI-Initialisierung").empty()) << log;
  EXPECT_FALSE(fs::exists(work + "/device/Storage Card/Maps/Nord"));
}

}  // namespace
