// Scripted sessions of bin/loxbridgezed on the headless host: the POI mode on POI sets written by the test and a
// copy of the grid town's device, and the viewer started by the "Ja" after an export on the grid map (and the main
// menu kept when the program folder has no viewer). The debug log, where the sessions look for the messages
// shown, is UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>

#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Each of `lines` in the log, in this order.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n" << log;
    at = found + line.size();
  }
}

class SessionBase : public ::testing::Test {
 protected:
  std::string Work() const { return m_work.Path(); }
  std::string Registry() const { return Work() + "/hkcu.txt"; }
  std::string Log() const { return Work() + "/debug.log"; }
  std::string Output() const { return ReadFile(Work() + "/stderr.txt"); }

  // Runs a script from the work folder; the exit code.
  int Run(const std::string& script, const std::string& environment) {
    std::error_code ignored;
    fs::remove(Log(), ignored);
    fs::create_directories(Work() + "/build/demo");
    const std::string command = "cd " + Quoted(Work()) + " && " + environment + " PLATFORM_HOST=headless" +
                                " PLATFORM_REGISTRY_HKCU=" + Quoted(Registry()) + " PLATFORM_DRIVE_C=" +
                                Quoted(Work()) + " PLATFORM_DEBUG_LOG=" + Quoted(Log()) + " " + Quoted(LOXBRIDGEZED) +
                                " --host headless --fake-clock 1000000 --script " + Quoted(script) + " 2>" +
                                Quoted(Work() + "/stderr.txt");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string WriteScript(const std::string& text) {
    const std::string path = Work() + "/case.txt";
    std::ofstream(path) << text;
    return path;
  }

  platform::testing::TempFolder m_work{"loxbridgezed_poi"};
};

class PoiSession : public SessionBase {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(SERVER_GRID_DEVICE)) << "the server_grid_device fixture is missing";
    fs::copy(SERVER_GRID_DEVICE, Device(), fs::copy_options::recursive);
    fs::create_directories(Device() + "/Windows");
    for (const char* set : {"Gitter", "kaputt", "alt"}) {
      fs::create_directories(Pois() + "/" + set);
      for (const char* file : {"poi.lvl", "poi.dat", "poi.mpl", "poi.nam", "poi.rid"}) {
        std::ofstream(Pois() + "/" + set + "/" + file, std::ios::binary) << std::string(5000, 'p');
      }
    }
    fs::create_directories(Pois() + "/kaputt/zz");
    std::ofstream(Registry()) << "[Software\\Quorvil\\Dorvane]\n\"POIsDir\"=sz:\"" << Pois() << "\"\n";
  }

  std::string Device() const { return Work() + "/device"; }
  std::string Pois() const { return Work() + "/pois"; }
  void WriteDeviceRegistry(const std::string& text) {
    std::ofstream(Device() + "/Windows/registry.hklm.txt") << text;
  }
  int RunOnDevice(const std::string& script, const std::string& environment = {}) {
    return Run(script, "PLATFORM_RAPI_DEVICE=" + Quoted(Device()) + " " + environment);
  }
};

TEST_F(PoiSession, PoiSetsTransferredRefusedAndDeleted) {
  WriteDeviceRegistry("[Software\\Apps\\Kolvo Ostrel]\n\"InstallDir\"=sz:\"\\\\Travonix\"\n");
  ASSERT_EQ(RunOnDevice(POI_SCRIPT), 0) << Output();

  const std::string log = ReadFile(Log());
  ExpectInOrder(log, {
      "loxbridgezed: mode 3",
      "HtmlHelp \\Loxbridge_GER.chm::/Adresboekjes.htm",
      "MessageDialog Fertig: Karte Gitter erfolgreich \xc3\xbc" "bertragen",
      "MessageDialog Frage: \xc3\x9c" "berschreiben | Der Ordner \"\\Travonix\\POI\\Gitter\" | existiert bereits. "
      "\xc3\x9c" "berschreiben?",
      "MessageDialog Problem: Fehler bei \xc3\x9c" "bertragung der Karte \"kaputt\"",
      "MessageDialog Frage: L\xc3\xb6schen | Wollen Sie die Karte \"kaputt\" | wirklich l\xc3\xb6schen?",
      "MessageDialog Problem: L\xc3\xb6schen | Die Karte kaputt konnte nicht gel\xc3\xb6scht werden.",
      "MessageDialog Frage: L\xc3\xb6schen | Wollen Sie die Karte \"alt\"",
      "loxbridgezed: mode 0",
  });
  // Cancel on the overwrite question copied nothing more.
  EXPECT_EQ(Count(log, "erfolgreich"), 1u) << log;

  // The set under the handheld's POI folder, whole, and no hidden temporary anywhere there.
  for (const char* file : {"poi.lvl", "poi.dat", "poi.mpl", "poi.nam", "poi.rid"}) {
    const std::string copied = Device() + "/Travonix/POI/Gitter/" + file;
    ASSERT_TRUE(fs::exists(copied)) << copied;
    EXPECT_EQ(fs::file_size(copied), 5000u) << copied;
  }
  for (const auto& entry : fs::recursive_directory_iterator(Device() + "/Travonix/POI")) {
    EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
  }
  // The refused set is whole; the other is gone.
  EXPECT_TRUE(fs::is_directory(Pois() + "/kaputt/zz"));
  EXPECT_TRUE(fs::exists(Pois() + "/kaputt/poi.rid"));
  EXPECT_FALSE(fs::exists(Pois() + "/alt"));
  EXPECT_TRUE(fs::exists(Pois() + "/Gitter/poi.rid"));

  for (const char* picture : {"lz_poi", "lz_poi_done", "lz_poi_overwrite", "lz_poi_not_deleted"}) {
    EXPECT_TRUE(fs::exists(Work() + "/build/demo/" + picture + ".png")) << picture;
  }
}

// No handheld answering, or one without the program's registry key: the connection message, nothing copied.
TEST_F(PoiSession, HandheldWithoutAPoiFolder) {
  const std::string script = WriteScript("poi-mode\nselect #1000 Gitter\nclick #1003\nwait window Problem 120\n"
                                         "answer 1\nquit\n");
  const struct {
    const char* name;
    const char* registry;
    std::string environment;
    bool connected;
  } cases[] = {
      {"no program key", "[Software\\Apps\\Other]\n\"InstallDir\"=sz:\"\\\\Travonix\"\n", "", true},
      {"the handheld refuses the link", "", "PLATFORM_RAPI_FAULT=refuse", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDeviceRegistry(c.registry);
    ASSERT_EQ(RunOnDevice(script, c.environment), 0) << Output();
    const std::string log = ReadFile(Log());
    EXPECT_NE(log.find("MessageDialog Problem: RAPI-Initialisierung fehlgeschlagen"), std::string::npos) << log;
    EXPECT_EQ(log.find("loxbridgezed: the handheld has no POI folder") != std::string::npos, c.connected) << log;
    EXPECT_FALSE(fs::exists(Device() + "/Travonix/POI/Gitter"));
  }
}

// "Ja" after an export starts the viewer from the program folder and ends the export tool; without a viewer there
// the export tool stays in its main menu and logs why.
class ViewerStart : public SessionBase {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(std::string(GRID_MAP) + "/maps")) << "the grid map fixture is missing";
    fs::copy(GRID_MAP, Work() + "/grid", fs::copy_options::recursive);
    std::ofstream(Work() + "/grid/maps/exportdata.ini") << "0.000061469866\n0.0022\n0.65\n";
    fs::create_directories(Work() + "/custom");
    fs::create_directories(Work() + "/empty");
    // Children the export tool leaves behind when it ends come to this process, which reads their exit codes.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }
};

TEST_F(ViewerStart, JaStartsTheViewerAndAMissingViewerKeepsTheMainMenu) {
  const std::string script = WriteScript("click #1002\nclick #7\ngeo-drag 11.01 49.52 11.02 49.51\nclick #1027\n"
                                         "click #1024\ntype grid4\nanswer 1\nclick #1025\n"
                                         "wait window Wie wollen Sie fortfahren? 120\n");
  const struct {
    const char* name;
    std::string environment;
    bool started;
  } cases[] = {
      {"viewer in the program folder", "", true},
      {"no viewer in the program folder", "PLATFORM_PROGRAM_FOLDER=" + Quoted(Work() + "/empty"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Work() + "/custom/grid4");
    std::ofstream(Registry()) << "[Software\\Quorvil\\Dorvane]\n\"BaseMap\"=sz:\"" << Work() << "/grid\"\n"
                              << "\"CustomMaps\"=sz:\"" << Work() << "/custom\"\n";
    ASSERT_EQ(Run(script, c.environment), 0) << Output();
    const std::string log = ReadFile(Log());
    EXPECT_TRUE(fs::exists(Work() + "/custom/grid4/maps")) << log;
    const std::string started_line = "loxbridgezed: started dorvane.exe (process ";
    const size_t started = log.find(started_line);
    if (!c.started) {
      EXPECT_EQ(started, std::string::npos) << log;
      ExpectInOrder(log, {"loxbridgezed: mode 4", "loxbridgezed: cannot start dorvane.exe", "loxbridgezed: mode 0"});
      continue;
    }
    ASSERT_NE(started, std::string::npos) << log;
    // The settings were saved on the way out.
    EXPECT_NE(ReadFile(Registry()).find("\"Zoomed\"=dword:00000000"), std::string::npos);
    const pid_t pid = static_cast<pid_t>(std::atol(log.c_str() + started + started_line.size()));
    ASSERT_GT(pid, 0);
    int status = 0;
    const pid_t reaped = waitpid(pid, &status, 0);
    if (reaped == pid) {
      ASSERT_TRUE(WIFEXITED(status)) << Output();
      EXPECT_EQ(WEXITSTATUS(status), 0) << Output();
    } else {
      // The viewer ended while the export tool still ran, which took its exit code.
      EXPECT_EQ(errno, ECHILD);
    }
  }
}

}  // namespace
