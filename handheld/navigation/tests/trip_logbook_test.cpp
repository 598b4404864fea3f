// The trip logbook: rows of a trip with their durations and distances, continuation rows replaced in place, the
// dialogs' outcomes, and existing logbook files of every shape.
#include "handheld/navigation/trip_logbook.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "handheld/frame/file_locations.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/files.h"
#include "platform/kernel/registry.h"

namespace {

// Stands in for what the logbook asks of its surroundings: places, label texts, the clock and the
// dialogs. The answers are plain fields, so a test scripts an outcome by setting one before the
// call and lets time pass by adding seconds to now.
class ScriptedServices : public LogbookServices {
 public:
  LogbookPlace PlaceAt(int32_t element_id) override {
    // Only element 7 has a place. It is also the default of At(), so a test gets a row without a
    // place by passing another id.
    if (element_id == 7) return {u"Bindlach", u"Hauptstraße", u"12"};
    return {};
  }
  // The four row labels get short words that tests can look for; any other id becomes "C" and its
  // number, which makes a caption in the table show which text was asked for.
  std::u16string Text(unsigned id) override {
    switch (id) {
      case 1162: return u"Start";
      case 1163: return u"Check";
      case 1164: return u"Cont";
      case 1165: return u"End";
      default: return u"C" + platform::Utf8ToUtf16(std::to_string(id));
    }
  }
  uint32_t Now() override { return now; }
  std::u16string Date() override { return u"16.12.2026"; }
  std::u16string Time() override { return u"12:00"; }
  std::optional<std::u16string> AskStart(HWND) override { return start_text; }
  bool ConfirmStop(HWND) override { return confirm; }
  // The text is filled in whatever the outcome, so a cancelled check also has text that must not
  // reach the table.
  LogbookCheck AskCheck(HWND, std::u16string& text) override {
    text = u"typed";
    return check;
  }
  bool AddOnInstalled() override { return add_on; }

  uint32_t now = 1000;
  std::optional<std::u16string> start_text = u"Fahrt nach Bindlach";
  bool confirm = true;
  LogbookCheck check = LogbookCheck::kCancelled;
  bool add_on = false;
};

// The ten captions come from Text() and the last two are fixed, which makes the twelve columns
// each row is checked for.
constexpr char kCaptions[] = "C1152\tC1153\tC1154\tC1155\tC1156\tC1157\tC1158\tC1159\tC1160\tC1161\tLon\tLat";

// A fix matched to a road element; x is the longitude and y the latitude, in the order of the last
// two columns.
GpsData At(float x, float y, int32_t element = 7) {
  GpsData data;
  data.matched = {x, y};
  data.segment_id = element;
  return data;
}

// A closing line feed adds no empty line at the end, but the one a new logbook begins with counts.
// A new table therefore has an empty line at 0, the captions at 1 and the first row at 2.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The columns of a row without its trailing padding.
std::vector<std::string> Columns(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  std::vector<std::string> columns;
  size_t start = 0;
  // Empty fields between two tabs are kept, so a column's index stays the same when a row has no
  // place or text.
  for (size_t tab; (tab = row.find('\t', start)) != std::string::npos; start = tab + 1) {
    columns.push_back(row.substr(start, tab - start));
  }
  // What follows the last tab is a column too; text without a tab comes back as one column.
  columns.push_back(row.substr(start));
  return columns;
}

// The label ids of the rows the logbook reported as written since the log was cleared.
std::vector<std::string> LoggedRows() {
  std::vector<std::string> ids;
  for (const std::string& line : platform::DebugLog()) {
    // "logbook: " is nine characters long, so the four-digit label id starts at position 9. Asking
    // for "11" there passes over the logbook's other messages.
    if (line.rfind("logbook: 11", 0) == 0) ids.push_back(line.substr(9, 4));
  }
  return ids;
}

// Gives each test a device folder tree of its own and a logbook driven by scripted answers.
class TripLogbook : public ::testing::Test {
 protected:
  TripLogbook() {
    // The tree is entered before the remembered file locations are dropped, so that the next
    // lookup finds the folders of this tree.
    m_tree.Enter();
    ResetFileLocationsForTesting();
  }
  // Drops the locations again, since they point into a tree that goes with this test.
  ~TripLogbook() override { ResetFileLocationsForTesting(); }

  // A file that does not exist reads as an empty string. The row counts below rely on this when a
  // cancelled start has made no logbook.
  std::string Read(const char* device_path) const {
    std::ifstream in(m_tree.Host(device_path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string Table() const { return Read("Travonix/Log.txt"); }

  handheld::testing::DeviceTree m_tree{"trip_logbook"};
  ScriptedServices m_services;
};

TEST_F(TripLogbook, ATripStartedAndStoppedAtOnceWritesItsHeaderAndTwoRows) {
  Logbook logbook(m_services);
  // The three flags are stop, with dialog and intermediate, in that order, here and in the calls
  // below.
  EXPECT_TRUE(logbook.StartStopTrip(nullptr, At(11.5f, 49.9f), false, true, false));
  EXPECT_TRUE(logbook.Recording());
  EXPECT_FALSE(logbook.StartStopTrip(nullptr, At(11.5f, 49.9f), true, false, false));
  EXPECT_FALSE(logbook.Recording());
  // The file holds one byte per character, with \xDF for the sharp s. The literal is split after
  // it because the following "e" would otherwise be read as part of the hex escape. Distances have
  // a decimal comma, coordinates a decimal point.
  EXPECT_EQ(Table(), std::string("\n") + kCaptions +
                         "\nStart\tFahrt nach Bindlach\tBindlach\tHauptstra\xDF" "e  12\t16.12.2026\t12:00\t00:00:00\t"
                         "00:00:00\t0,0\t0,0\t11.50000\t49.90000\n"
                         "End\t\tBindlach\tHauptstra\xDF" "e  12\t16.12.2026\t12:00\t00:00:00\t00:00:00\t0,0\t0,0\t"
                         "11.50000\t49.90000\n");
}

TEST_F(TripLogbook, CountsStepsBetweenFixesAndTheTripsDuration) {
  Logbook logbook(m_services);
  // Element -1 has no place in the scripted services, so the place columns stay empty.
  ASSERT_TRUE(logbook.StartStopTrip(nullptr, At(11.5f, 49.9f, -1), false, true, false));
  // The first fix only stores its position; an equal fix changes nothing; steps of 1.5 m or less add nothing.
  EXPECT_FALSE(logbook.OnPosition(11.5f, 49.9f));
  // The result tells whether there was an earlier position to compare with, not whether distance
  // was added: it is true here although nothing moved.
  EXPECT_TRUE(logbook.OnPosition(11.5f, 49.9f));
  EXPECT_TRUE(logbook.OnPosition(11.5f, 49.90001f));  // about 1.1 m
  EXPECT_EQ(logbook.TripDistance(), 0);
  EXPECT_TRUE(logbook.OnPosition(11.5f, 49.91f));     // about 1.1 km
  // 0.01 degrees of latitude is about 1.11 km; the tolerance of 5 m covers the rounding of float
  // coordinates.
  EXPECT_NEAR(logbook.TripDistance(), 1110, 5);
  EXPECT_FALSE(logbook.OnPosition(std::nanf(""), 49.9f));
  // A hundred hours make the hour field three digits wide in both duration columns.
  m_services.now += 100 * 3600;
  logbook.StartStopTrip(nullptr, At(11.5f, 49.91f, -1), true, false, false);
  const std::vector<std::string> end = Columns(Lines(Table()).back());
  ASSERT_EQ(end.size(), 12u);
  EXPECT_EQ(end[0], "End");
  EXPECT_EQ(end[2], "");  // no matched element: no place
  EXPECT_EQ(end[6], "100:00:00");
  EXPECT_EQ(end[7], "100:00:00");
  EXPECT_EQ(end[8], "1,1");
  EXPECT_EQ(end[9], "1,1");
  EXPECT_EQ(end[11], "49.91000");
}

TEST_F(TripLogbook, ContinuationRowsAreReplacedByTheNextRowOfTheLeg) {
  platform::ClearDebugLog();
  Logbook logbook(m_services);
  ASSERT_TRUE(logbook.StartStopTrip(nullptr, At(11.5f, 49.9f), false, true, false));
  // The position has to be stored before the clock moves on, so that the next fix yields a step.
  logbook.OnPosition(11.5f, 49.9f);
  m_services.now += 60;
  logbook.OnPosition(11.5f, 49.91f);
  // An intermediate check writes its row and a provisional continuation row.
  EXPECT_TRUE(logbook.StartStopTrip(nullptr, At(11.5f, 49.91f), false, false, true));
  std::vector<std::string> lines = Lines(Table());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(Columns(lines[3])[0], "Check");
  EXPECT_EQ(Columns(lines[4])[0], "Cont");
  // Two more continuations leave one continuation line, its leg counted from the first one.
  m_services.now += 30;
  logbook.OnPosition(11.5f, 49.92f);
  // The timer writes a continuation row by itself, without a dialog.
  logbook.OnTimer(nullptr, At(11.5f, 49.92f));
  m_services.now += 30;
  logbook.OnPosition(11.5f, 49.93f);
  logbook.OnTimer(nullptr, At(11.5f, 49.93f));
  lines = Lines(Table());
  ASSERT_EQ(lines.size(), 5u);
  std::vector<std::string> row = Columns(lines[4]);
  EXPECT_EQ(row[0], "Cont");
  // The leg runs from the check: 30 + 30 seconds, and two steps of 0.01 degrees make 2.2 km.
  EXPECT_EQ(row[6], "00:01:00");
  EXPECT_EQ(row[8], "2,2");
  EXPECT_EQ(row[11], "49.93000");
  // The end row takes that line too.
  m_services.now += 15;
  logbook.StartStopTrip(nullptr, At(11.5f, 49.93f), true, false, false);
  lines = Lines(Table());
  ASSERT_EQ(lines.size(), 5u);
  row = Columns(lines[4]);
  EXPECT_EQ(row[0], "End");
  // The leg is now 60 + 15 seconds, while the whole trip adds the minute before the check: 60 + 75
  // = 135 seconds, or 00:02:15. No fix came after the last row, so the leg stays at 2.2 km and the
  // trip at 3.3 km.
  EXPECT_EQ(row[6], "00:01:15");
  EXPECT_EQ(row[7], "00:02:15");
  EXPECT_EQ(row[8], "2,2");
  EXPECT_EQ(row[9], "3,3");
  // Each row written is reported by its label, the replacing ones as well.
  EXPECT_EQ(LoggedRows(), (std::vector<std::string>{"1162", "1163", "1164", "1164", "1164", "1165"}));
}

TEST_F(TripLogbook, TheDialogsDecideWhatIsWritten) {
  struct Case {
    const char* what;
    bool start_first;
    bool stop, with_dialog, intermediate;
    bool confirm;
    LogbookCheck check;
    bool result;
    bool recording_after;
    size_t rows_added;  // lines added by the request
  };
  // After the name come start_first, the three request flags, the two dialog answers, then the
  // result, the recording state and the added lines. The result is not the recording state: a
  // cancelled check returns false while the trip goes on. An entered check adds two lines, its own
  // and the provisional row, and a quiet stop ends the trip without a row.
  const std::vector<Case> cases = {
      {"start cancelled", false, false, true, false, true, LogbookCheck::kCancelled, false, false, 0},
      {"stop without a trip", false, true, false, false, true, LogbookCheck::kCancelled, false, false, 0},
      {"confirmed stop, OK", true, true, true, false, true, LogbookCheck::kCancelled, false, false, 1},
      {"confirmed stop, Cancel", true, true, true, false, false, LogbookCheck::kCancelled, true, true, 0},
      {"quiet stop", true, false, false, false, true, LogbookCheck::kCancelled, false, false, 0},
      {"check, StopLog", true, false, true, false, true, LogbookCheck::kStopLog, false, false, 1},
      {"check, EnterCheck", true, false, true, false, true, LogbookCheck::kEnterCheck, true, true, 2},
      {"check cancelled", true, false, true, false, true, LogbookCheck::kCancelled, false, true, 0},
  };
  for (const Case& c : cases) {
    // Each case starts without a logbook, so its counts do not depend on the case before.
    std::filesystem::remove(m_tree.Host("Travonix/Log.txt"));
    ScriptedServices services;
    // An empty optional is the start dialog being cancelled.
    services.start_text = c.start_first ? std::optional<std::u16string>(u"go") : std::nullopt;
    services.confirm = c.confirm;
    services.check = c.check;
    Logbook logbook(services);
    if (c.start_first) {
      ASSERT_TRUE(logbook.StartStopTrip(nullptr, At(1, 2), false, true, false)) << c.what;
    }
    // Counted after the start, so that the header and the start row are not taken for rows of the
    // request.
    const size_t before = Lines(Table()).size();
    EXPECT_EQ(logbook.StartStopTrip(nullptr, At(1, 2), c.stop, c.with_dialog, c.intermediate), c.result) << c.what;
    EXPECT_EQ(logbook.Recording(), c.recording_after) << c.what;
    EXPECT_EQ(Lines(Table()).size() - before, c.rows_added) << c.what;
  }
}

TEST_F(TripLogbook, AnExistingLogbookOfAnyShapeEndsWithTheWholeNewRow) {
  // The binary case gives its length explicitly; without it the string would end at its first zero
  // byte and be empty.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"binary", std::string("\x00\x01\xFE\xFF\x00", 5)},
      {"no line feed", "just text"},
      {"ends without a line feed", "a\nb"},
      {"one line of 1 MB", std::string(1 << 20, 'x')},
      {"shorter than 41 bytes", "x\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(m_tree.WriteFile("Travonix/Log.txt", c.bytes));
    Logbook logbook(m_services);
    ASSERT_TRUE(logbook.StartStopTrip(nullptr, At(1, 2), false, true, false));
    // Replacing a provisional row means cutting or overwriting the end of the file, the step that
    // could damage text which was there before.
    logbook.StartStopTrip(nullptr, At(1, 2), false, false, true);  // a provisional row
    logbook.StartStopTrip(nullptr, At(1, 2), true, false, false);  // replaces it
    const std::string table = Table();
    // Searching backwards from position 0 can match only at the front, so this tests that the
    // table begins with the old bytes.
    ASSERT_EQ(table.rfind(c.bytes, 0), 0u) << c.what;  // the old text stays in front
    ASSERT_EQ(table.back(), '\n') << c.what;
    // The last line starting with the label shows that the row got a line of its own, even when
    // the old text had no line feed at its end.
    EXPECT_EQ(Columns(Lines(table).back())[0], "End") << c.what;
    EXPECT_EQ(Columns(Lines(table).back()).size(), 12u) << c.what;
  }
}

TEST_F(TripLogbook, AReadOnlyLogbookDropsTheRowAndTheTripGoesOn) {
  ASSERT_TRUE(m_tree.WriteFile("Travonix/Log.txt", "old\n"));
  // The file was made through the test tree, but the attribute is set through the device path,
  // which is how the logbook sees the file.
  ASSERT_TRUE(SetFileAttributesW(u"\\Travonix\\Log.txt", FILE_ATTRIBUTE_READONLY));
  platform::ClearDebugLog();
  Logbook logbook(m_services);
  EXPECT_TRUE(logbook.StartStopTrip(nullptr, At(1, 2), false, true, false));
  EXPECT_TRUE(logbook.Recording());
  EXPECT_EQ(Table(), "old\n");
  // Clearing the attribute in the middle of the trip lets the end row through: a lost start row
  // does not stop later ones.
  SetFileAttributesW(u"\\Travonix\\Log.txt", 0);
  EXPECT_FALSE(logbook.StartStopTrip(nullptr, At(1, 2), true, false, false));
  EXPECT_EQ(Columns(Lines(Table()).back())[0], "End");
  // The dropped row is not reported as written.
  EXPECT_EQ(LoggedRows(), std::vector<std::string>{"1165"});
}

TEST_F(TripLogbook, ALogbookPathThatNamesNoWritableFileDropsRows) {
  m_tree.MakeFolder("Travonix/Trips");
  const struct {
    const char* what;
    const char* path;
    // The case that is not dropped creates the default logbook and must stay last, or the file
    // would already exist when a dropped case is checked.
    bool dropped;  // else written to the program folder's logbook
  } cases[] = {
      {"a folder", "\\Travonix\\Trips", true},
      {"in a missing folder", "\\Nowhere\\Log.txt", true},
      // A drive path names no file of the device: the setting counts as not set.
      {"on a drive", "Q:\\Log.txt", false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(m_tree.WriteFile("Travonix/TX.ini", std::string("[Logbook]\r\nPath=") + c.path + "\r\n"));
    // The path comes from the remembered file locations, so they are dropped after each rewrite of
    // TX.ini.
    ResetFileLocationsForTesting();
    Logbook logbook(m_services);
    EXPECT_TRUE(logbook.StartStopTrip(nullptr, At(1, 2), false, true, false)) << c.what;
    EXPECT_TRUE(logbook.Recording()) << c.what;
    // The trip runs on whether or not rows can be written; only the result of WriteRecord tells
    // the difference.
    EXPECT_EQ(logbook.WriteRecord(At(1, 2), false, u"", u"Check", true), !c.dropped) << c.what;
    EXPECT_FALSE(logbook.StartStopTrip(nullptr, At(1, 2), true, false, false)) << c.what;
    EXPECT_EQ(std::filesystem::exists(m_tree.Host("Travonix/Log.txt")), !c.dropped) << c.what;
  }
  // The folder must neither be replaced by a file nor receive one, and the missing folder must not
  // be created.
  EXPECT_TRUE(std::filesystem::is_directory(m_tree.Host("Travonix/Trips")));
  EXPECT_TRUE(std::filesystem::is_empty(m_tree.Host("Travonix/Trips")));
  EXPECT_FALSE(std::filesystem::exists(m_tree.Host("Nowhere")));
}

TEST_F(TripLogbook, TheAddOnCopyGetsTheSameRowsUnlessItIsNoText) {
  m_services.add_on = true;
  {
    Logbook logbook(m_services);
    logbook.StartStopTrip(nullptr, At(1, 2), false, true, false);
    logbook.StartStopTrip(nullptr, At(1, 2), true, false, false);
  }
  EXPECT_EQ(Read("Travonix/Qeldra.dll"), Table());
  // Both are location histories: made for the owner alone.
  for (const char* file : {"Travonix/Log.txt", "Travonix/Qeldra.dll"}) {
    // The permissions are read from the host file behind the device path; the mask 0777 leaves out
    // the file type bits.
    struct stat status {};
    ASSERT_EQ(stat(m_tree.Host(file).c_str(), &status), 0) << file;
    EXPECT_EQ(status.st_mode & 0777, 0600u) << file;
  }

  // The samples are two program headers and a text with a zero byte inside. Their lengths are
  // given because a plain literal would end at the first zero byte. Such a file must stay as it
  // is, byte for byte, although the add-on is reported as installed.
  for (const std::string& program : {std::string("MZ\x90\x00", 4), std::string("\x7F" "ELF\x02", 5),
                                    std::string("text\0more", 9)}) {
    ASSERT_TRUE(m_tree.WriteFile("Travonix/Qeldra.dll", program));
    Logbook logbook(m_services);
    logbook.StartStopTrip(nullptr, At(1, 2), false, true, false);
    EXPECT_EQ(Read("Travonix/Qeldra.dll"), program);
  }
}

TEST_F(TripLogbook, TheAddOnIsInstalledWhenItsRegistryValueExists) {
  m_tree.MakeFolder("Windows");
  EXPECT_FALSE(IsLogbookAddOnInstalled());
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Apps\\Ardwyn Pellaton", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_FALSE(IsLogbookAddOnInstalled());  // the key alone is not enough
  // The value is 0 on purpose: its existence counts, not what it holds.
  const DWORD any = 0;
  ASSERT_EQ(RegSetValueExW(key, u"Instl", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&any), sizeof any),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(IsLogbookAddOnInstalled());
}

// 307 seconds are 5 * 60 + 7, and 360059 are 100 * 3600 + 59. Hours are padded to two digits but
// never cut or carried into days.
TEST(LogbookDuration, HoursTakeAsManyDigitsAsNeeded) {
  EXPECT_EQ(FormatLogbookDuration(0), u"00:00:00");
  EXPECT_EQ(FormatLogbookDuration(307), u"00:05:07");
  EXPECT_EQ(FormatLogbookDuration(36000), u"10:00:00");
  EXPECT_EQ(FormatLogbookDuration(360000 + 59), u"100:00:59");
}

}  // namespace
