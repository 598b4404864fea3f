// bin/travonix itself: its command line refused before any device is touched, and headless runs on copies of the
// fixture travonix_device's devices: the tour of handheld/app/scripts/tour.txt on the extract's device, the language
// and start-up variants, a failing script and damaged program data on the grid device. Each run is checked through what it leaves: its exit status, its screenshots, the debug log
// (message boxes and one "dialog:" line per dialog) and the help viewer stand-in's log. A sanitizer report ends a run with another status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "routing/access/routing_module.h"

namespace {

namespace fs = std::filesystem;

// A screenshot's pixels, 0xRRGGBB top-down, read through netpbm's pngtopnm (the harness's package): the program's
// own picture code is what is under test, so it does not read its results.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

struct Rect {
  int x, y, width, height;
};

bool ReadPicture(const std::string& png, Picture& picture) {
  const std::string ppm = png + ".ppm";
  if (std::system(("pngtopnm '" + png + "' >'" + ppm + "' 2>/dev/null").c_str()) != 0) return false;
  const std::string bytes = platform::testing::ReadFileBytes(ppm);
  int max = 0, consumed = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &picture.width, &picture.height, &max, &consumed) != 3 ||
      max != 255 || picture.width <= 0 || picture.height <= 0) {
    return false;
  }
  const size_t start = static_cast<size_t>(consumed) + 1;
  const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  if (bytes.size() < start + 3 * count) return false;
  picture.pixels.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[start + 3 * i + k])); };
    picture.pixels[i] = byte(0) << 16 | byte(1) << 8 | byte(2);
  }
  return true;
}

// The main menu's Quit button, the GPS indicator and the title area of the shipped screen description.
constexpr int kQuitX = 120, kQuitY = 222;
constexpr Rect kIndicator{8, 290, 80, 18};
constexpr Rect kTitle{8, 4, 224, 28};
constexpr Rect kNavigButton{10, 44, 106, 44};
constexpr Rect kHelpButton{124, 148, 106, 44};
constexpr Rect kMovingMapButton{10, 96, 106, 44};
constexpr Rect kDatasetButton{124, 96, 106, 44};
constexpr Rect kPreferencesButton{10, 148, 106, 44};

class TravonixRun : public ::testing::Test {
 protected:
  TravonixRun() : m_folder("travonix_run") {
    m_device = m_folder.Path() + "/device";
    fs::copy(TRAVONIX_DEVICE, m_device, fs::copy_options::recursive);
  }

  // The tour runs on the extract's device when the fixture made it (the shared conversion was there), else on the
  // grid device; returns the device's folder, whose parent holds its drive.
  std::string UseTourDevice() {
    const std::string device = fs::exists(TRAVONIX_EXTRACT_DEVICE) ? TRAVONIX_EXTRACT_DEVICE : TRAVONIX_DEVICE;
    fs::remove_all(m_device);
    fs::copy(device, m_device, fs::copy_options::recursive);
    return device;
  }

  std::string Program(const std::string& name) const { return m_device + "/Travonix/" + name; }

  void WriteFile(const std::string& path, const std::string& bytes) const {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // A settings file as the device keeps it: UTF-16LE with its mark.
  void WriteIni(const std::string& name, const std::string& text) const {
    std::string bytes("\xFF\xFE", 2);
    for (char c : text) {
      bytes.push_back(c);
      bytes.push_back('\0');
    }
    WriteFile(Program(name), bytes);
  }

  // Replaces `from` by `to` in a settings file of the program folder, in its own encoding (8-bit or UTF-16LE).
  void Replace(const std::string& name, std::string from, std::string to) const {
    std::string bytes = platform::testing::ReadFileBytes(Program(name));
    if (bytes.compare(0, 2, "\xFF\xFE", 2) == 0) {
      auto widen = [](const std::string& text) {
        std::string wide;
        for (char c : text) wide += std::string(1, c) + '\0';
        return wide;
      };
      from = widen(from);
      to = widen(to);
    }
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << name;
    bytes.replace(at, from.size(), to);
    WriteFile(Program(name), bytes);
  }

  // Runs the program with the script text in the run's folder; its exit status.
  int Run(const std::string& script) {
    WriteFile(m_folder.Path() + "/script.txt", script);
    const std::string command = "cd '" + m_folder.Path() + "' && timeout 120 '" + TRAVONIX + "' --device '" +
                                m_device + "' --host headless --fake-clock 1000000 --script script.txt" +
                                " >out.txt 2>err.txt </dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Log() const { return platform::testing::ReadFileBytes(m_device + "/Windows/debug.log"); }
  std::string Err() const { return platform::testing::ReadFileBytes(m_folder.Path() + "/err.txt"); }

  Picture Shot(const std::string& name) const {
    Picture picture;
    EXPECT_TRUE(ReadPicture(m_folder.Path() + "/" + name, picture)) << name;
    return picture;
  }

  // Pixels of `rect` for which `match` holds.
  static int Count(const Picture& image, const Rect& rect, const std::function<bool(uint32_t)>& match) {
    int count = 0;
    for (int y = rect.y; y < rect.y + rect.height && y < image.height; ++y) {
      for (int x = rect.x; x < rect.x + rect.width && x < image.width; ++x) {
        if (match(image.pixels[static_cast<size_t>(y) * image.width + x])) ++count;
      }
    }
    return count;
  }

  // The lines must appear in the log in this order.
  static void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
      const size_t found = log.find(line, at);
      ASSERT_NE(found, std::string::npos) << "'" << line << "' not found (in order) in\n" << log;
      at = found + line.size();
    }
  }

  // Processes running the device's stand-in `name`. One that was just terminated may take a moment to go: the count
  // is taken again for up to five seconds of real time until it is 0 (a watchdog; a forgotten one runs 120 s).
  int RunningStandIns(const std::string& name) const {
    std::error_code failed;
    const fs::path program = fs::canonical(Program(name), failed);
    int count = 0;
    for (int tries = 0; tries < 100; ++tries) {
      count = 0;
      for (const auto& entry : fs::directory_iterator("/proc", failed)) {
        std::error_code unreadable;
        if (fs::read_symlink(entry.path() / "exe", unreadable) == program && !unreadable) ++count;
      }
      if (count == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return count;
  }

  platform::testing::TempFolder m_folder;
  std::string m_device;
};

const std::string kQuit = "click " + std::to_string(kQuitX) + " " + std::to_string(kQuitY) + "\n";

// The command line is refused before any device is touched: 2 with the reason and the usage; --help alone is 0.
TEST(TravonixCommandLine, UsageErrorsEndWithTwoAndHelpWithZero) {
  platform::testing::TempFolder folder("travonix_usage");
  struct Case {
    std::string arguments;
    int code;
    std::string out;  // the start of standard output
    std::string err;  // the start of standard error
  };
  const std::string device = " --device '" + folder.Path() + "'";
  const std::vector<Case> cases = {
      {"--help", 0, "usage: travonix --device ROOT", ""},
      {"", 2, "", "travonix: --device is required\nusage: travonix"},
      {"--device", 2, "", "travonix: missing value after --device\n"},
      {"--device '" + folder.Path() + "/none'", 2, "", "travonix: no device root " + folder.Path() + "/none\n"},
      {device + device, 2, "", "travonix: repeated option --device\n"},
      {device + " --verbose", 2, "", "travonix: unknown argument --verbose\n"},
      {device + " --host vga", 2, "", "travonix: --host takes headless or sdl, not vga\n"},
      {device + " --script '" + folder.Path() + "/none.txt'", 2, "", "travonix: no script file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string out = folder.Path() + "/out.txt", err = folder.Path() + "/err.txt";
    const int status = std::system(("timeout 60 '" + std::string(TRAVONIX) + "' " + c.arguments + " >'" + out +
                                    "' 2>'" + err + "' </dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.code);
    const std::string printed = platform::testing::ReadFileBytes(out);
    const std::string complaint = platform::testing::ReadFileBytes(err);
    EXPECT_EQ(printed.rfind(c.out, 0), 0u) << printed;
    EXPECT_EQ(complaint.rfind(c.err, 0), 0u) << complaint;
    if (c.code != 0) {
      EXPECT_EQ(printed, "");
    }
  }
}

TEST_F(TravonixRun, TourShowsEveryStartUpScreenAndEndsInOrder) {
  UseTourDevice();
  const std::string tx_before = platform::testing::ReadFileBytes(Program("TX.ini"));
  const std::string spgps_before = platform::testing::ReadFileBytes(Program("SPGPS.ini"));
  ASSERT_EQ(Run(platform::testing::ReadFileBytes(TOUR_SCRIPT)), 0) << Err();
  const std::string log = Log();
  ExpectInOrder(log, {"dialog: MsgBox items 1 1101", "dialog: MsgBox items 1 1181", "dialog: LogoBox items 1 1182",
                      "dialog: VersionDlg items 1 201 202 203", "dialog: GpsSimulationDlg items 1 2 558",
                      "dialog: GpsSimulationDlg items 1 2 559", "page: NavigPage shown", "travonix: ended"});
  EXPECT_EQ(log.find("MessageBox"), std::string::npos) << log;
  // The preferences were cancelled: neither settings file was written.
  EXPECT_EQ(platform::testing::ReadFileBytes(Program("TX.ini")), tx_before);
  EXPECT_EQ(platform::testing::ReadFileBytes(Program("SPGPS.ini")), spgps_before);

  // The menu without a fix: "GPS!" in red on black, the title in the light colour in its area, the moving-map
  // button disabled (it needs a fix) with the grey label of a disabled one, the navigation, dataset, preferences
  // and Help buttons without.
  const Picture menu = Shot("tour-menu.png");
  const auto red = [](uint32_t p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 80 && (p & 0xFF) < 80; };
  EXPECT_GT(Count(menu, kIndicator, red), 20);
  EXPECT_GT(Count(menu, kTitle, [](uint32_t p) { return p == 0x8BB0C3; }), 50);
  const auto disabled_text = [](uint32_t p) { return p == 0x8C8C8C; };
  EXPECT_GT(Count(menu, kMovingMapButton, disabled_text), 20);
  for (const Rect& enabled : {kNavigButton, kDatasetButton, kPreferencesButton, kHelpButton}) {
    EXPECT_EQ(Count(menu, enabled, disabled_text), 0) << enabled.x << "," << enabled.y;
  }

  // Help twice: the viewer stand-in got the help file as its one argument each time. The second press ended the
  // first viewer and Quit the second, so none outlives the program (a stand-in left alone runs for 120 s).
  const std::string help = platform::testing::ReadFileBytes(Program("peghelp.log"));
  EXPECT_EQ(help, "file:\\Travonix\\CE_Navigation.htm\nfile:\\Travonix\\CE_Navigation.htm\n");
  EXPECT_EQ(RunningStandIns("peghelp"), 0);

  // Quit: the task bar shown again, the speech output released, no thread of the program left.
  const size_t ended = log.find("travonix: ended; task bar shown 1 after ");
  ASSERT_NE(ended, std::string::npos) << log;
  EXPECT_NE(log.find(" full-screen calls; speech output released; other threads 0\n", ended), std::string::npos)
      << log;
}

TEST_F(TravonixRun, TourFollowsTheReceiverFromTheDropoutToTheFix) {
  const std::string device = UseTourDevice();
  ASSERT_EQ(Run(platform::testing::ReadFileBytes(TOUR_SCRIPT)), 0) << Err();
  const std::string log = Log();
  // Before any reading the tap names the missing receiver (1181), in the dropout the missing fix (1180); with the
  // fix the GPS dialog opens with the drive's position, satellites and HDOP.
  ExpectInOrder(log, {"dialog: MsgBox items 1 1181", "dialog: MsgBox items 1 1180", "gps dialog: ",
                      "dialog: GpsDlg items", "dialog: LogoBox items 1 1182"});

  const auto red = [](uint32_t p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 80 && (p & 0xFF) < 80; };
  const auto green = [](uint32_t p) { return p == 0x84EA39; };
  const Picture nofix = Shot("tour-nofix.png");
  EXPECT_GT(Count(nofix, kIndicator, red), 20);
  EXPECT_EQ(Count(nofix, kIndicator, green), 0);
  const Picture fix = Shot("tour-fix.png");
  EXPECT_GT(Count(fix, kIndicator, green), 20);
  EXPECT_EQ(Count(fix, kIndicator, red), 0);

  // The first fix of the drive: GGA's satellites and HDOP.
  std::string satellites, hdop;
  std::ifstream drive(fs::path(device).parent_path() / "drive.nmea");
  for (std::string line; std::getline(drive, line);) {
    if (line.rfind("$GPGGA,", 0) != 0) continue;
    std::vector<std::string> fields;
    for (size_t at = 0, comma; at <= line.size(); at = comma + 1) {
      comma = std::min(line.find(',', at), line.size());
      fields.push_back(line.substr(at, comma - at));
    }
    if (fields.size() > 8 && !fields[6].empty() && fields[6] != "0") {
      satellites = std::to_string(std::stoi(fields[7]));
      char text[16];
      std::snprintf(text, sizeof text, "%0.1f", std::stod(fields[8]));
      hdop = text;
      break;
    }
  }
  ASSERT_FALSE(satellites.empty()) << "no fix in the drive";
  const size_t at = log.find("gps dialog: ");
  ASSERT_NE(at, std::string::npos);
  const std::string shown = log.substr(at + 12, log.find('\n', at) - at - 12);
  std::vector<std::string> texts;
  for (size_t from = 0, bar; from <= shown.size(); from = bar + 3) {
    bar = std::min(shown.find(" | ", from), shown.size());
    texts.push_back(shown.substr(from, bar - from));
  }
  ASSERT_EQ(texts.size(), 6u) << shown;
  EXPECT_EQ(texts[1].rfind("11\u00b0", 0), 0u) << shown;
  EXPECT_NE(texts[1].find("East"), std::string::npos) << shown;
  EXPECT_EQ(texts[2].rfind("49\u00b0", 0), 0u) << shown;
  EXPECT_NE(texts[2].find("North"), std::string::npos) << shown;
  EXPECT_EQ(texts[3], satellites) << shown;
  EXPECT_EQ(texts[4], hdop) << shown;
  EXPECT_EQ(texts[5], "1") << shown;
}

TEST_F(TravonixRun, StartUpVariants) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string script;
    std::vector<std::string> in_order;  // debug log lines, in order
    std::vector<std::string> absent;
  };
  const std::string menu = "answer 1\nidle\nscreenshot menu.png\n" + kQuit;
  const std::vector<Case> cases = {
      {"German", [&] { Replace("NavServer.ini", "Language=1", "Language=2"); }, menu,
       {"dialog: MsgBox items 1 1101"}, {"MessageBox"}},
      // A language outside the six is German, bundle and screen description alike.
      {"Language -5", [&] { Replace("NavServer.ini", "Language=1", "Language=-5"); }, menu,
       {"dialog: MsgBox items 1 1101"}, {"MessageBox"}},
      {"no warning", [&] { Replace("TX.ini", "NoWarning=0", "NoWarning=1"); }, "idle\n" + kQuit, {}, {"dialog: MsgBox items 1 1101", "MessageBox"}},
      // Values that make no sense are no damage: the defaults take them, no box.
      {"nonsense values",
       [&] {
         Replace("NavServer.ini", "Language=1", "Language=99999999999");
         Replace("TX.ini", "NoticeForUpdate=1", "NoticeForUpdate=1\r\nLong=" + std::string(100000, 'x'));
       },
       menu, {"dialog: MsgBox items 1 1101"}, {"MessageBox"}},
      {"no datasets", [&] { fs::remove_all(m_device + "/Storage Card"); }, "answer 1\n",
       {"dialog: NoDatasetsMsgBox"}, {"dialog: MsgBox items 1 1101"}},
      {"English bundle missing", [&] { fs::remove(Program("LangEngCE.res")); }, "answer 1\n" + menu,
       {"MessageBox Error: The DLL: LangEngCE.dll could not be loaded!", "dialog: MsgBox items 1 1101"}, {}},
      {"both bundles missing",
       [&] {
         fs::remove(Program("LangEngCE.res"));
         fs::remove(Program("LangGerCE.res"));
       },
       "answer 1\nanswer 1\n",
       {"MessageBox Error: The DLL: LangEngCE.dll could not be loaded!",
        "MessageBox Error: The DLL: LangGerCE.dll could not be loaded!"},
       {"dialog:"}},
  };
  std::string english_menu;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_device);
    fs::copy(TRAVONIX_DEVICE, m_device, fs::copy_options::recursive);
    fs::remove(m_folder.Path() + "/menu.png");
    c.change();
    EXPECT_EQ(Run(c.script), 0) << Err();
    const std::string log = Log();
    ExpectInOrder(log, c.in_order);
    for (const std::string& line : c.absent) EXPECT_EQ(log.find(line), std::string::npos) << line << " in\n" << log;
    const std::string name = c.name;
    if (name == "German" || name == "Language -5" || name == "English bundle missing") {
      // Each shows the German menu: the same pictures, labels differing from the English device's.
      const Picture shot = Shot("menu.png");
      if (english_menu.empty()) {
        english_menu = platform::testing::ReadFileBytes(m_folder.Path() + "/menu.png");
      } else {
        EXPECT_EQ(platform::testing::ReadFileBytes(m_folder.Path() + "/menu.png"), english_menu)
            << "the fallback menu differs from the German one";
      }
      EXPECT_GT(shot.width, 0);
    }
  }
}

TEST_F(TravonixRun, AFailingScriptCommandEndsInOrderWithOne) {
  EXPECT_EQ(Run("answer 1\nidle\nclick #9999\nidle\n"), 1);
  const std::string err = Err();
  EXPECT_EQ(err.rfind("travonix: script: line 3: ", 0), 0u) << err;
  // The orderly end all the same: the task bar back and no thread left.
  EXPECT_NE(Log().find("travonix: ended; task bar shown 1 after "), std::string::npos) << Log();
}

TEST_F(TravonixRun, SecondStartOnOneDeviceEndsAtOnce) {
  // The first start waits in its warning (a log line that never comes, 10 s of real time) while the second starts.
  WriteFile(m_folder.Path() + "/first.txt", "wait log never written 10\n");
  const std::string first = "cd '" + m_folder.Path() + "' && (timeout 60 '" + TRAVONIX + "' --device '" + m_device +
                            "' --host headless --fake-clock 1000000 --script first.txt >first.out 2>&1;" +
                            " echo $? >first.rc.part && mv first.rc.part first.rc) &";
  ASSERT_EQ(std::system(first.c_str()), 0);
  // The first run's warning shows once it holds the mutex (up to 30 s of real time on a loaded machine).
  for (int i = 0; i < 600 && Log().find("dialog: MsgBox items 1 1101") == std::string::npos; ++i) {
    std::system("sleep 0.05");
  }
  ASSERT_NE(Log().find("dialog: MsgBox items 1 1101"), std::string::npos);
  EXPECT_EQ(Run(""), 0) << Err();
  const std::string log = Log();
  EXPECT_EQ(log.find("dialog: MsgBox items 1 1101"), log.rfind("dialog: MsgBox items 1 1101"))
      << "the second start showed a warning:\n" << log;
  // The first ran on until its script failed by its watchdog: exit 1, not a crash. Its exit code is moved into place
  // whole, so the file is never seen empty between its creation and the write.
  const std::string rc = m_folder.Path() + "/first.rc";
  for (int i = 0; i < 600 && !fs::exists(rc); ++i) std::system("sleep 0.1");
  EXPECT_EQ(platform::testing::ReadFileBytes(rc), "1\n");
}

TEST_F(TravonixRun, DamagedDataIsNamedInOneBox) {
  struct Case {
    const char* name;
    std::function<void()> damage;
    bool ends;  // the program ends after the box
    std::string line;  // a line of the box
  };
  const std::string screen = Program("ScreenDescEngCE.dat");
  const std::string pristine = platform::testing::ReadFileBytes(screen);
  auto edit = [&](const std::string& from, const std::string& to) {
    std::string text;
    for (size_t i = 2; i + 1 < pristine.size(); i += 2) text.push_back(pristine[i]);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    WriteIni("ScreenDescEngCE.dat", text);
  };
  std::string noise(4000, '\0');
  unsigned seed = 7;
  for (char& c : noise) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>((seed >> 16) % 5 == 0 ? 0 : seed >> 8);
  }
  const std::vector<Case> cases = {
      {"cut to half", [&] { WriteFile(screen, pristine.substr(0, pristine.size() / 2 | 1)); }, false,
       "\\Travonix\\ScreenDescEngCE.dat: odd byte count"},
      {"a section removed", [&] { edit("[MsgBox]", "[MsgBoks]"); }, false, "[MsgBox] Size missing or zero"},
      {"Size 0,0", [&] { edit("Size=240,320", "Size=0,0"); }, true, "[Screen] Size missing or zero"},
      {"RealQuit removed", [&] { edit("RealQuit=", "RealQuiet="); }, true, "[Screen] RealQuit missing or empty"},
      {"random bytes", [&] { WriteFile(screen, noise); }, true, "[Screen] Size missing or zero"},
      {"both deleted",
       [&] {
         fs::remove(screen);
         fs::remove(Program("ScreenDescGerCE.dat"));
       },
       true, "\\Travonix\\ScreenDescGerCE.dat: missing or unreadable"},
      {"a picture deleted", [&] { fs::remove(Program("Bitmaps/MainBack.2bp")); }, false,
       "\\Travonix\\Bitmaps\\MainBack.2bp"},
      {"a picture cut", [&] { WriteFile(Program("Bitmaps/Splash.bmp"), "BM" + std::string(18, 'x')); }, false,
       "\\Travonix\\Bitmaps\\Splash.bmp"},
      {"a metafile without signature", [&] { WriteFile(Program("Bitmaps/Version.emf"), std::string(200, 'x')); },
       false, "\\Travonix\\Bitmaps\\Version.emf"},
      {"bundle cut to half",
       [&] {
         const std::string bundle = platform::testing::ReadFileBytes(Program("LangEngCE.res"));
         WriteFile(Program("LangEngCE.res"), bundle.substr(0, bundle.size() / 2));
       },
       false, "MessageBox Error: The DLL: LangEngCE.dll could not be loaded!"},
      {"TX.ini random bytes", [&] { WriteFile(Program("TX.ini"), noise); }, false, "\\Travonix\\TX.ini: NUL bytes"},
      {"SPGPS.ini random bytes", [&] { WriteFile(Program("SPGPS.ini"), noise.substr(0, 999)); }, false,
       "\\Travonix\\SPGPS.ini: NUL bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_device);
    fs::copy(TRAVONIX_DEVICE, m_device, fs::copy_options::recursive);
    c.damage();
    // The box, then either the end or the warning and the menu, left by Quit.
    EXPECT_EQ(Run(c.ends ? "answer 1\n" : "answer 1\nanswer 1\nidle\n" + kQuit), 0) << Err();
    const std::string log = Log();
    EXPECT_NE(log.find(c.line), std::string::npos) << c.line << " not in\n" << log;
    EXPECT_EQ(log.find("dialog: MsgBox items 1 1101") == std::string::npos, c.ends) << log;
  }
}

}  // namespace

TEST_F(TravonixRun, MenuControllersOpenTheirPagesAndAStoredTourIsCalculated) {
  // Two points picked on the map before, stored as the tour.
  WriteIni("Routenpunkte.ini", "[DestList]\r\n0=2|11.50100|49.90100|Start|Picked A| | | | |<UDD>|\r\n"
                               "1=2|11.50700|49.90700|End|Picked B| | | | |<UDD>|\r\n");
  // With the fix: Navigation and back to the menu with its Main menu button; then Tour: the stored tour's list,
  // Calculate to the tour's options page, ShowInMap.
  const std::string script =
      "answer 1\nidle\nadvance-until gps 2 60000\nclick 63 66\nidle\nclick 60 267\nidle\nclick 177 66\nidle\n"
      "click 178 228\nidle\nclick 120 223\nidle\n";
  ASSERT_EQ(Run(script), 0) << Err();
  const std::string log = Log();
  ExpectInOrder(log, {"page: NavigMainPage shown", "page: TourList shown", "tour: leg 0 kind " + std::to_string(RouteKindNumber(RouteResultKind::kFound))});
  // Both stops were filed in the Recent list.
  std::string recent = platform::testing::ReadFileBytes(Program("TX.ini"));
  recent.erase(std::remove(recent.begin(), recent.end(), '\0'), recent.end());
  EXPECT_NE(recent.find("Picked A"), std::string::npos);
  EXPECT_NE(recent.find("Picked B"), std::string::npos);
}
