// A program killed at any moment leaves its stored lists and its logbook whole: the flow's run shows the script ends
// as it should; here the same script runs again on fresh copies of the device, each killed (SIGKILL from this
// process) at a seeded moment, and the tour file, the personal destinations and the recent ones must then parse and
// hold one of the lists the script passes through (saves, routes filed, deletes and renames), the logbook the rows
// the run wrote up to a whole last one, with no file beside them but a writer's temporary file (which the next write
// of that file removes).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "handheld/frame/ini_functions.h"
#include "handheld/navigation/destination.h"
#include "handheld/navigation/tests/e2e/flow_support.h"
#include "handheld/navigation/tests/e2e/list_dumps.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/test_seed.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using navigation_flows::Flow;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The values of a stored list of a device: [SECTION] "0", "1", ... of `file` up to the first empty key, each
// a descriptor in Bindlach of kind `kind` (any kind when negative); `error` names a key behind that which still holds
// one, or one that does not parse.
std::vector<std::u16string> StoredValues(const fs::path& root, const char16_t* section, const char16_t* file,
                                         int32_t kind, std::string& error) {
  // The script's lists hold at most 20 entries: the keys read reach well behind the end of each.
  constexpr int kKeysRead = 32;
  handheld::testing::DeviceSettings settings(root);
  std::vector<std::u16string> values;
  bool ended = false;
  for (int key = 0; key < kKeysRead; ++key) {
    std::u16string value;
    IniReadString(value, section, platform::Utf8ToUtf16(std::to_string(key)), file, u"");
    if (value.empty()) {
      ended = true;
      continue;
    }
    if (ended) error = "key " + std::to_string(key) + " holds an entry behind the end of the list";
    const navigation_flows::Descriptor entry = navigation_flows::ParseDescriptor(platform::Utf16ToUtf8(value));
    if ((kind >= 0 && entry.kind != kind) || entry.name != "Bindlach") {
      error = "entry " + std::to_string(key) + " does not parse";
    }
    values.push_back(std::move(value));
  }
  return values;
}

std::vector<navigation_flows::Descriptor> StoredList(const fs::path& root, const char16_t* section,
                                                     const char16_t* file, int32_t kind, std::string& error) {
  std::vector<navigation_flows::Descriptor> entries;
  for (const std::u16string& value : StoredValues(root, section, file, kind, error)) {
    entries.push_back(navigation_flows::ParseDescriptor(platform::Utf16ToUtf8(value)));
  }
  return entries;
}

// A text without its blanks and line breaks: a list page breaks long lines after a comma.
std::string Squeezed(const std::string& text) {
  std::string squeezed;
  for (char c : text) {
    if (c != ' ' && c != '\n') squeezed += c;
  }
  return squeezed;
}

// The stored recent destinations, each as the two lines the list page shows for it, squeezed.
std::vector<std::string> StoredRecent(const fs::path& root, std::string& error) {
  std::vector<std::string> entries;
  for (const std::u16string& value : StoredValues(root, u"Recent", u"\\Travonix\\TX.ini", -1, error)) {
    ParsedDestination parsed;
    ParseDestinationString(value, parsed);
    entries.push_back(Squeezed(platform::Utf16ToUtf8(parsed.line1 + parsed.line2)));
  }
  return entries;
}

// Whether the stored recent destinations are the rows of a dump of the list page: each row, squeezed, ends with its
// entry's lines (a country line may come before them).
bool ShowsRecent(const std::vector<std::string>& rows, const std::vector<std::string>& entries) {
  if (rows.size() != entries.size()) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string row = Squeezed(rows[i]);
    if (entries[i].empty() || row.size() < entries[i].size() ||
        row.compare(row.size() - entries[i].size(), entries[i].size(), entries[i]) != 0) {
      return false;
    }
  }
  return true;
}

// The lines of a settings file (UTF-16, as the handheld writes it) outside its [Recent] section, sorted: the
// settings a rewrite of the recent list must keep. `error` says why the file is no whole text.
std::vector<std::string> SettingsBesideRecent(const fs::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() % 2 != 0) error = "an odd number of bytes";
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  if (!text.empty() && text.front() == u'\xFEFF') text.erase(0, 1);
  if (!text.empty() && text.back() != u'\n') error = "no line feed at the end";
  std::vector<std::string> lines;
  bool recent = false;
  for (size_t at = 0; at < text.size();) {
    const size_t feed = std::min(text.find(u'\n', at), text.size());
    std::u16string line = text.substr(at, feed - at);
    at = feed + 1;
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    if (!line.empty() && line.front() == u'[') recent = line == u"[Recent]";
    if (!recent && !line.empty()) lines.push_back(platform::Utf16ToUtf8(line));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The stored tour by its streets.
std::vector<std::string> StoredTour(const fs::path& root, std::string& error) {
  std::vector<std::string> streets;
  for (const navigation_flows::Descriptor& point :
       StoredList(root, u"DestList", u"\\Travonix\\Routenpunkte.ini", 2, error)) {
    streets.push_back(Upper(point.second));
  }
  return streets;
}

// The stored personal destinations by their labels.
std::vector<std::string> StoredLabels(const fs::path& root, std::string& error) {
  std::vector<std::string> labels;
  for (const navigation_flows::Descriptor& point :
       StoredList(root, u"Personal", u"\\Travonix\\Personal.ini", 1, error)) {
    labels.push_back(point.label);
  }
  return labels;
}

// A row the logbook wrote ("logbook: " and its label's string id).
bool IsLogbookRow(const std::string& line) {
  return line.rfind("logbook: ", 0) == 0 && line.size() > 9 && std::isdigit(static_cast<unsigned char>(line[9]));
}

// A step of the script has ended when the logbook wrote a row, the script dumped the tour list or a destination
// list page after it, a destination was saved or a route found.
bool EndsAStep(const std::string& line) {
  return IsLogbookRow(line) || line.rfind("control 210 CUSTOMLISTBOX:", 0) == 0 ||
         line.rfind("control 100 CUSTOMLISTBOX:", 0) == 0 || line.rfind("route: kind ", 0) == 0 ||
         line.find("dialog: DestSavedMsgBox") != std::string::npos;
}

// The logbook's lines as they stand in the file (Windows-1252, no line feed kept); `error` says why the file is no
// whole table: it must end with a line feed, hold no zero byte, and every line but the empty one before a trip has
// the twelve fields of a row or of the caption, the last of them a number or "Lat".
std::vector<std::string> LogbookLines(const fs::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  if (text.back() != '\n') error = "the logbook does not end with a line feed";
  if (text.find('\0') != std::string::npos) error = "the logbook holds a zero byte";
  for (size_t at = 0; at < text.size();) {
    const size_t feed = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, feed - at));
    at = feed + 1;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    const size_t last_tab = line.rfind('\t');
    const std::string last = last_tab == std::string::npos ? line : line.substr(last_tab + 1);
    char* end = nullptr;
    std::strtod(last.c_str(), &end);
    const char* rest = end;
    const bool number = rest != last.c_str() && std::all_of(rest, last.c_str() + last.size(), [](char c) {
      return c == ' ';
    });
    if (std::count(line.begin(), line.end(), '\t') != 11 || (!number && last != "Lat")) {
      error = "line " + std::to_string(i + 1) + " is no whole row: " + line;
    }
  }
  return lines;
}

size_t CountSteps(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  size_t count = 0;
  for (std::string line; std::getline(in, line);) count += EndsAStep(line);
  return count;
}

// The files of the device's program folder that were not there before the run and are none of the lists the
// script writes; a writer's temporary file of a list ("<list>.tmp-XXXXXX") may stay behind a kill.
std::vector<std::string> StrayFiles(const fs::path& root, const std::vector<std::string>& before) {
  static const std::vector<std::string> kLists = {"Routenpunkte.ini", "Personal.ini", "TX.ini", "Log.txt"};
  std::vector<std::string> stray;
  for (const fs::directory_entry& entry : fs::directory_iterator(root / "Travonix")) {
    const std::string name = entry.path().filename().string();
    if (std::find(before.begin(), before.end(), name) != before.end()) continue;
    if (std::find(kLists.begin(), kLists.end(), name) != kLists.end()) continue;
    const bool temporary = std::any_of(kLists.begin(), kLists.end(), [&](const std::string& list) {
      return name.size() == list.size() + 11 && name.rfind(list + ".tmp-", 0) == 0;
    });
    if (!temporary) stray.push_back(name);
  }
  return stray;
}

// The program beside this test program (both in the build's bin folder).
std::string ProgramPath() { return (fs::read_symlink("/proc/self/exe").parent_path() / "travonix").string(); }

int KillMoments() {
  const char* value = std::getenv("KILL_MOMENTS");
  return value ? std::max(1, std::atoi(value)) : 10;
}

// The tours of the unbroken run, by their streets, as the list showed them after each step; the empty tour first.
std::vector<std::vector<std::string>> RunTours(const Flow& flow) {
  std::vector<std::vector<std::string>> tours(1);
  for (const std::vector<std::string>& rows : navigation_flows::ListDumps(navigation_flows::DebugLines(flow), 210)) {
    std::vector<std::string> streets;
    // A row's last line names the street, then the map's name of it in brackets.
    for (const std::string& row : rows) {
      const std::string last = row.substr(row.rfind('\n') + 1);
      streets.push_back(Upper(last.substr(0, last.find("  ("))));
    }
    tours.push_back(streets);
  }
  return tours;
}

// The dumps of the destination list pages, one group per opening of a page (the entry page comes back between two):
// the rows after each step, the first dump the list as the page opened.
std::vector<std::vector<std::vector<std::string>>> RunListPages(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::vector<std::string>>> pages;
  size_t from = 0;
  for (const navigation_flows::ListDump& dump : navigation_flows::ListDumpsAt(lines, 100, "CUSTOMLISTBOX")) {
    const bool entry_page_between = std::any_of(
        lines.begin() + static_cast<std::ptrdiff_t>(from), lines.begin() + static_cast<std::ptrdiff_t>(dump.line),
        [](const std::string& line) { return line.rfind("page: NavigMainPage shown", 0) == 0; });
    if (pages.empty() || entry_page_between) pages.emplace_back();
    pages.back().push_back(dump.rows);
    from = dump.line;
  }
  return pages;
}

// The lists a list passes through: from empty up to `full` by one entry at a time in front (the newest first), then
// each list after one of the later steps.
template <typename Entry>
std::vector<std::vector<Entry>> Passes(const std::vector<Entry>& full, const std::vector<std::vector<Entry>>& later) {
  std::vector<std::vector<Entry>> lists;
  for (size_t kept = 0; kept <= full.size(); ++kept) {
    lists.emplace_back(full.end() - static_cast<std::ptrdiff_t>(kept), full.end());
  }
  lists.insert(lists.end(), later.begin(), later.end());
  return lists;
}

TEST(KillPoints, AKilledProgramLeavesTheTourBeforeOrAfterAStep) {
  const Flow flow("kill_points");
  // The run's logbook: one trip of 20 rows after its empty line and the caption.
  std::vector<std::string> logbook;
  {
    std::string error;
    logbook = LogbookLines(flow.Device() / "Travonix" / "Log.txt", error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(logbook.size(), 22u) << "the run's logbook does not hold the script's trip of 20 rows";
  }
  // The flow's own run went through every step; its stored tour is the last one its list showed.
  const std::vector<std::vector<std::string>> tours = RunTours(flow);
  ASSERT_GE(tours.size(), 30u) << "the run's list was dumped after fewer steps than the script has";
  // 20 points added, and rows moved and deleted between: each step one point more, one fewer, or the same points
  // in another order.
  size_t added = 0;
  size_t moved = 0;
  size_t deleted = 0;
  for (size_t i = 1; i < tours.size(); ++i) {
    added += tours[i].size() == tours[i - 1].size() + 1;
    deleted += tours[i].size() + 1 == tours[i - 1].size();
    moved += tours[i].size() == tours[i - 1].size() && tours[i] != tours[i - 1];
  }
  EXPECT_EQ(added, 20u);
  EXPECT_GE(moved, 5u);
  EXPECT_GE(deleted, 4u);
  {
    std::string error;
    EXPECT_EQ(StoredTour(flow.Device(), error), tours.back());
    EXPECT_EQ(error, "");
  }
  // The list pages of the unbroken run: Recent opened on the three routes filed, then two deletes; Personal opened
  // on the twenty saves, then deletes and renames.
  const std::vector<std::string> run_lines = navigation_flows::DebugLines(flow);
  const std::vector<std::vector<std::vector<std::string>>> pages = RunListPages(run_lines);
  ASSERT_EQ(pages.size(), 2u) << "the run did not open the recent and the personal list once each";
  const std::vector<std::vector<std::string>>& recent_dumps = pages[0];
  ASSERT_EQ(recent_dumps.size(), 3u);
  ASSERT_EQ(recent_dumps.front().size(), 3u) << "the run filed fewer routes than the script has";
  EXPECT_EQ(recent_dumps.back().size(), 1u);
  // The recent lists as their rows; a list before the page opened is a suffix of the one it showed first.
  const std::vector<std::vector<std::string>> recent_lists =
      Passes(recent_dumps.front(), std::vector<std::vector<std::string>>(recent_dumps.begin() + 1, recent_dumps.end()));
  // The personal lists as their labels: a row's first line.
  std::vector<std::vector<std::string>> personal_dumps;
  for (const std::vector<std::string>& rows : pages[1]) {
    std::vector<std::string> labels;
    for (const std::string& row : rows) labels.push_back(row.substr(0, row.find('\n')));
    personal_dumps.push_back(labels);
  }
  ASSERT_EQ(personal_dumps.size(), 5u);
  ASSERT_EQ(personal_dumps.front().size(), 20u) << "the run saved fewer destinations than the script has";
  // Two renames: labels the saves never gave, each in a list of its own.
  EXPECT_NE(std::find(personal_dumps[2].begin(), personal_dumps[2].end(), "Neu 1"), personal_dumps[2].end());
  EXPECT_EQ(personal_dumps[3].front(), "Neu 2");
  EXPECT_EQ(personal_dumps.back().size(), 18u);
  const std::vector<std::vector<std::string>> personal_lists =
      Passes(personal_dumps.front(), std::vector<std::vector<std::string>>(personal_dumps.begin() + 1,
                                                                             personal_dumps.end()));
  {
    std::string error;
    EXPECT_EQ(StoredLabels(flow.Device(), error), personal_dumps.back());
    EXPECT_EQ(error, "");
    std::string recent_error;
    EXPECT_TRUE(ShowsRecent(recent_dumps.back(), StoredRecent(flow.Device(), recent_error)));
    EXPECT_EQ(recent_error, "");
  }
  size_t run_steps = 0;
  size_t logbook_steps = 0;
  // The last step of the recent and personal lists, which the tour's steps follow: the last dump of a list page.
  size_t lists_end = 0;
  for (const std::string& line : run_lines) {
    run_steps += EndsAStep(line);
    logbook_steps += IsLogbookRow(line);
    if (line.rfind("control 100 CUSTOMLISTBOX:", 0) == 0) lists_end = run_steps;
  }
  ASSERT_GE(run_steps, tours.size() - 1 + 20 + logbook_steps + 3 + recent_dumps.size() + personal_dumps.size());
  ASSERT_GE(logbook_steps, 20u);
  ASSERT_GT(lists_end, logbook_steps);
  ASSERT_GE(run_steps, lists_end + tours.size() - 1);
  // The device as it was before that run: the run's lists and debug log removed.
  const fs::path pristine = flow.Work() / "pristine";
  fs::remove_all(pristine);
  fs::copy(flow.Device(), pristine, fs::copy_options::recursive);
  fs::remove(pristine / "Travonix" / "Routenpunkte.ini");
  fs::remove(pristine / "Travonix" / "Personal.ini");
  fs::remove(pristine / "Travonix" / "Log.txt");
  fs::remove(pristine / "Windows" / "debug.log");
  {
    handheld::testing::DeviceSettings settings(pristine);
    ASSERT_EQ(IniReplaceSection(u"\\Travonix\\TX.ini", u"Recent", {}), 1);
  }
  std::string settings_error;
  const std::vector<std::string> settings = SettingsBesideRecent(pristine / "Travonix" / "TX.ini", settings_error);
  ASSERT_EQ(settings_error, "");
  ASSERT_FALSE(settings.empty());
  std::vector<std::string> before;
  for (const fs::directory_entry& entry : fs::directory_iterator(pristine / "Travonix")) {
    before.push_back(entry.path().filename().string());
  }
  const fs::path script = fs::path(__FILE__).parent_path().parent_path().parent_path() / "scenarios" / "kill_points.txt";
  ASSERT_TRUE(fs::exists(script)) << script;
  std::mt19937 random(platform::testing::TestSeed("navigation kill points"));
  // The moment: after the n-th step ended, a further few milliseconds. The moments take turns among the logbook's
  // rows, which come first and are many quick steps, the saves, routes filed, deletes and renames of the recent and
  // personal lists, and the tour's steps that come last.
  std::uniform_int_distribution<int> logbook_step(1, static_cast<int>(logbook_steps));
  std::uniform_int_distribution<int> list_step(static_cast<int>(logbook_steps) + 1, static_cast<int>(lists_end));
  std::uniform_int_distribution<int> tour_step(static_cast<int>(lists_end) + 1, static_cast<int>(run_steps));
  std::uniform_int_distribution<int> delay_ms(0, 400);
  const int moments = KillMoments();
  for (int moment = 0; moment < moments; ++moment) {
    const int step = moment % 3 == 0 ? logbook_step(random) : moment % 3 == 1 ? list_step(random) : tour_step(random);
    const int delay = delay_ms(random);
    const fs::path root = flow.Work() / ("killed-" + std::to_string(moment));
    fs::remove_all(root);
    fs::copy(pristine, root, fs::copy_options::recursive);
    const std::string device = root.string();
    const std::string script_path = script.string();
    std::vector<std::string> words = {ProgramPath(), "--device",  device, "--host", "headless", "--script", script_path,
                                      "--fake-clock", "1000000"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const fs::path log = root / "Windows" / "debug.log";
    bool ended = false;
    int status = 0;
    // A watchdog against a hang, not a measure: the program ends by itself after the script.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (CountSteps(log) < static_cast<size_t>(step)) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      if (std::chrono::steady_clock::now() > give_up) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    std::string error;
    const std::vector<std::string> tour = StoredTour(root, error);
    EXPECT_EQ(error, "") << "moment " << moment << " (step " << step << ", " << delay << " ms)";
    EXPECT_NE(std::find(tours.begin(), tours.end(), tour), tours.end())
        << "moment " << moment << " (step " << step << ", " << delay << " ms): a tour of " << tour.size()
        << " points the script never stores";
    std::string list_error;
    const std::vector<std::string> labels = StoredLabels(root, list_error);
    EXPECT_EQ(list_error, "") << "moment " << moment;
    EXPECT_NE(std::find(personal_lists.begin(), personal_lists.end(), labels), personal_lists.end())
        << "moment " << moment << " (step " << step << ", " << delay << " ms): " << labels.size()
        << " personal destinations in an order or with labels the script never stores";
    std::string recent_error;
    const std::vector<std::string> recent = StoredRecent(root, recent_error);
    EXPECT_EQ(recent_error, "") << "moment " << moment;
    EXPECT_TRUE(std::any_of(recent_lists.begin(), recent_lists.end(),
                            [&](const std::vector<std::string>& rows) { return ShowsRecent(rows, recent); }))
        << "moment " << moment << " (step " << step << ", " << delay << " ms): " << recent.size()
        << " recent destinations the script never stores";
    // The rest of the settings file came through the rewrites of the recent list whole.
    EXPECT_EQ(SettingsBesideRecent(root / "Travonix" / "TX.ini", settings_error), settings) << "moment " << moment;
    EXPECT_EQ(settings_error, "") << "moment " << moment;
    // The logbook: the run's lines up to the last one, which is the run's or a continuation row the run replaced
    // later, whole either way.
    std::string logbook_error;
    const std::vector<std::string> lines = LogbookLines(root / "Travonix" / "Log.txt", logbook_error);
    EXPECT_EQ(logbook_error, "") << "moment " << moment << " (step " << step << ", " << delay << " ms)";
    EXPECT_LE(lines.size(), logbook.size()) << "moment " << moment;
    for (size_t i = 0; i + 1 < lines.size() && i < logbook.size(); ++i) {
      EXPECT_EQ(lines[i], logbook[i]) << "moment " << moment << " (step " << step << ", " << delay << " ms), line "
                                      << i + 1;
    }
    EXPECT_EQ(StrayFiles(root, before), std::vector<std::string>()) << "moment " << moment;
    fs::remove_all(root);
  }
}

}  // namespace
