// Recordings in every sentence set a common receiver sends (GGA with VTG, GGA with RMC, RMC before GGA, all three;
// GP and GN talkers), written by mkdrive over a small grid town made here, replay through gpsreplay and the file
// replay with the shipped receiver description: one position per recorded second, the same positions whatever the
// set. A set the description lacks gives no position at all, a wrong choice of type loses or shifts seconds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "handheld/testing/nmea_drive.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

const std::string kBin = TOOL_FOLDER;

int RunTool(const std::string& command) {
  return std::system(("ASAN_OPTIONS=detect_leaks=0 " + command + " 2> /dev/null").c_str());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A grid town of six by six streets, 0.004 degrees apart.
int MakeTown(const std::string& town) {
  return RunTool(kBin + "/mkbasemap --grid 6x6 --spacing 0.004 --origin 11.5,49.9 --levels 1 --no-db --out " + town +
                 " > /dev/null");
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : ",") + parts[i];
  return text;
}

// A sentence's fields (the name first) give the bodies written in its place, in order.
using Rewrite = std::function<std::vector<std::string>(std::vector<std::string>)>;

// The recording rewritten sentence by sentence, each body framed again with its own checksum.
std::string RewriteRecording(const std::string& recording, const Rewrite& rewrite) {
  std::string out;
  for (const std::string& line : Lines(recording)) {
    const size_t star = line.find('*');
    if (line.empty() || line[0] != '$' || star == std::string::npos) continue;
    for (const std::string& body : rewrite(Split(line.substr(1, star - 1), ','))) {
      out += handheld::testing::NmeaSentence(body);
    }
  }
  return out;
}

bool Is(const std::vector<std::string>& fields, const char* kind) {
  return !fields.empty() && fields[0].size() == 5 && fields[0].compare(2, 3, kind) == 0;
}

// Fixes the recording holds: GGA sentences with a position and a fix quality other than 0.
size_t FixesHeld(const std::string& recording) {
  size_t fixes = 0;
  for (const std::string& line : Lines(recording)) {
    const std::vector<std::string> fields = Split(line.substr(1, line.find('*') - 1), ',');
    if (Is(fields, "GGA") && fields.size() > 6 && !fields[2].empty() && !fields[4].empty() && !fields[6].empty() &&
        fields[6] != "0") {
      ++fixes;
    }
  }
  return fixes;
}

// Real receivers' recordings, each a mkdrive recording with one trait of a receiver: every fix they hold comes
// through as a position (hdop not negative, the recorded second, in order).
TEST(SentenceSets, ReceiverTraitsLoseNoFix) {
  platform::testing::TempFolder folder("receiver_traits");
  ASSERT_FALSE(folder.Path().empty());
  const std::string town = folder.Path() + "/town";
  ASSERT_EQ(MakeTown(town), 0);
  const auto set_field = [](const char* kind, size_t at, const char* value) -> Rewrite {
    return [=](std::vector<std::string> f) {
      if (Is(f, kind) && f.size() > at) f[at] = value;
      return std::vector<std::string>{Join(f)};
    };
  };
  const Rewrite whole_seconds = [](std::vector<std::string> f) {
    if ((Is(f, "GGA") || Is(f, "RMC")) && f.size() > 1) f[1] = f[1].substr(0, f[1].find('.'));
    return std::vector<std::string>{Join(f)};
  };
  // After the GGA of a second: GSA, the GSV of a second satellite system and GLL.
  const Rewrite between = [](std::vector<std::string> f) {
    std::vector<std::string> out{Join(f)};
    if (Is(f, "GGA") && f.size() > 8) {
      const std::string talker = f[0].substr(0, 2);
      out.push_back(talker + "GSA,A,3,04,05,06,07,08,09,10,11,,,,,1.9," + f[8] + ",1.2");
      out.push_back("GLGSV,1,1,02,65,45,030,40,66,30,040,35");
      out.push_back(talker + "GLL," + f[2] + "," + f[3] + "," + f[4] + "," + f[5] + "," + f[1] + ",A,A");
    }
    return out;
  };
  // Standing still, a receiver leaves course and speed empty.
  const Rewrite empty_course = [](std::vector<std::string> f) {
    if (Is(f, "RMC") && f.size() > 8 && f[7] == "0.00") f[7] = f[8] = "";
    if (Is(f, "VTG") && f.size() > 7 && f[5] == "0.00") f[1] = f[5] = f[7] = "";
    return std::vector<std::string>{Join(f)};
  };
  const Rewrite as_recorded = [](std::vector<std::string> f) { return std::vector<std::string>{Join(f)}; };
  const struct {
    const char* name;
    const char* options;
    Rewrite rewrite;
  } rows[] = {
      {"fractional-seconds", "--sentences gga+rmc", as_recorded},
      {"whole-seconds", "--sentences gga+rmc", whole_seconds},
      {"whole-seconds-rmc-first", "--sentences rmc+gga --talker GN", whole_seconds},
      {"rmc-date-of-another-year", "--sentences gga+rmc", set_field("RMC", 9, "241011")},
      {"rmc-void-beside-quality-1", "--sentences gga+rmc", set_field("RMC", 2, "V")},
      {"rmc-void-rmc-first", "--sentences rmc+gga", set_field("RMC", 2, "V")},
      {"gsa-gsv-gll-between-gp", "--sentences rmc+gga --talker GP", between},
      {"gsa-gsv-gll-between-gn", "--sentences gga+rmc+vtg --talker GN", between},
      {"standing-still-empty-course", "--sentences gga+rmc+vtg --hold-start 8", empty_course},
      {"standing-still-empty-course-rmc", "--sentences gga+rmc --hold-start 8 --talker GN", empty_course},
      {"gn-gga-beside-gp-rmc", "--sentences gga+rmc --talker GP", set_field("GGA", 0, "GNGGA")},
      {"quality-2", "--sentences gga+rmc", set_field("GGA", 6, "2")},
      {"quality-6", "--sentences gga+vtg --talker GN", set_field("GGA", 6, "6")},
      {"quality-8", "--sentences rmc+gga", set_field("GGA", 6, "8")},
      {"hdop-above-20", "--sentences gga+rmc", set_field("GGA", 8, "24.6")},
  };
  for (const auto& row : rows) {
    const std::string name = folder.Path() + "/" + row.name;
    SCOPED_TRACE(row.name);
    ASSERT_EQ(RunTool(kBin + "/mkdrive " + town + " --from 11.5081,49.9005 --to 11.5081,49.912 --seed 5 " +
                      row.options + " --out " + name + ".made > /dev/null"),
              0);
    const std::string recording = RewriteRecording(platform::testing::ReadFileBytes(name + ".made"), row.rewrite);
    std::ofstream(name + ".nmea", std::ios::binary) << recording;
    ASSERT_EQ(RunTool(kBin + "/gpsreplay " + town + " " + name + ".nmea > " + name + ".tsv"), 0);
    const std::vector<std::string> replay = Lines(platform::testing::ReadFileBytes(name + ".tsv"));
    const size_t held = FixesHeld(recording);
    ASSERT_GT(held, 10u);
    ASSERT_FALSE(replay.empty());
    EXPECT_EQ(replay.size() - 1, held);
    for (size_t i = 1; i < replay.size(); ++i) {
      const std::vector<std::string> columns = Split(replay[i], '\t');
      ASSERT_GT(columns.size(), 3u) << replay[i];
      EXPECT_GE(std::stod(columns[3]), 0.0) << replay[i];
      if (i > 1) {
        EXPECT_EQ(std::stoul(columns[0]), std::stoul(replay[i - 1]) + 1) << replay[i];
      }
    }
  }
}

TEST(SentenceSets, EveryRecordedSetReplaysOnePositionPerFix) {
  platform::testing::TempFolder folder("sentence_sets");
  ASSERT_FALSE(folder.Path().empty());
  const std::string town = folder.Path() + "/town";
  ASSERT_EQ(MakeTown(town), 0);
  // Up the grid's middle column, with seconds without a fix (quality 0, RMC status V) on the way.
  const std::string drive = " --from 11.5081,49.9005 --to 11.5081,49.918 --dropout 8+3 --seed 3";
  std::vector<std::string> reference;
  for (const char* talker : {"GP", "GN"}) {
    for (const char* set : {"gga+rmc+vtg", "gga+vtg", "gga+rmc", "rmc+gga"}) {
      const std::string name = folder.Path() + "/" + talker + "-" + set;
      SCOPED_TRACE(name);
      ASSERT_EQ(RunTool(kBin + "/mkdrive " + town + drive + " --talker " + talker + " --sentences " + set + " --out " +
                    name + ".nmea --truth " + name + ".csv > /dev/null"),
                0);
      ASSERT_EQ(RunTool(kBin + "/gpsreplay " + town + " " + name + ".nmea > " + name + ".tsv"), 0);
      const std::vector<std::string> truth = Lines(platform::testing::ReadFileBytes(name + ".csv"));
      const std::vector<std::string> replay = Lines(platform::testing::ReadFileBytes(name + ".tsv"));
      ASSERT_GT(truth.size(), 20u);
      // Below the header lines: one position per second of the drive, each second once and in order.
      ASSERT_EQ(replay.size(), truth.size());
      for (size_t i = 2; i < replay.size(); ++i) {
        EXPECT_EQ(std::stoul(replay[i]), std::stoul(replay[i - 1]) + 1) << replay[i];
      }
      if (reference.empty()) reference = replay;
      EXPECT_EQ(replay, reference);
    }
  }
}

}  // namespace
