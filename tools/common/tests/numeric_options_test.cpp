// Every numeric option of every tool has a stated range: a value outside it, infinite or not a number is a usage
// error (exit 2) naming the option, before the tool opens or writes anything. Values that were once converted out
// of range (undefined behaviour) or made a tool run for ever are among the cases. The option parser itself is tested
// in process; the table runs the built programs, whose parsing sits in their mains.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "tools/common/command_line.h"
#include "tools/common/tests/tool_runs.h"

namespace {

using tool_runs::RunTool;
using tool_runs::ToolRun;

// Checks number options at two levels. The NumberOption tests call ParseNumberOption and
// ParseWholeOption directly and compare result, value and message. The NumericOptions tests look
// up each program in the map made from TOOL_COMMANDS, run it through RunTool in a fresh temporary
// folder and judge its exit code, its stderr and the files it leaves. Exit 2 stands for a bad
// value, exit 1 for a well-formed argument whose target cannot be used. In the table-driven runs a
// program missing from the map is passed over.
std::map<std::string, std::string> Tools() { return tool_runs::Tools(TOOL_COMMANDS); }

TEST(NumberOption, AcceptsFiniteValuesWithinTheRangeOnly) {
  // Lowest value, highest value and unit. Both ends belong to the range: "0.5" and "100" are
  // accepted, "0.49" and "100.01" are not.
  const tools::NumberRange range{0.5, 100, "seconds"};
  struct Case {
    const char* text;
    bool accepted;
    double value;
  };
  // The value in a refused row is a filler and is not compared. "1e2" passes because an exponent
  // is allowed and gives 100, while "1e999" is too large for a double. A blank, a plus sign, a
  // trailing unit, hexadecimal or a decimal comma refuses the whole text; no leading part such as
  // the 5 of "5s" is used.
  const Case cases[] = {
      {"0.5", true, 0.5},  {"100", true, 100}, {"1e2", true, 100},  {"12.25", true, 12.25},
      {"0.49", false, 0},  {"100.01", false, 0}, {"-1", false, 0},  {"1e300", false, 0},
      {"-1e300", false, 0}, {"1e999", false, 0}, {"inf", false, 0}, {"-inf", false, 0},
      {"nan", false, 0},   {"", false, 0},     {" 5", false, 0},    {"5 ", false, 0},
      {"+5", false, 0},    {"5s", false, 0},   {"0x10", false, 0},  {"1,5", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // -7 lies outside the range, so no accepted value can be mistaken for a variable left
    // untouched.
    double value = -7;
    std::string error;
    EXPECT_EQ(tools::ParseNumberOption("--timeout", c.text, range, value, &error), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(value, c.value);
    } else {
      EXPECT_EQ(value, -7);  // left as it was
      // The whole message is compared, so option name, range, unit and the quoted text as typed
      // are all fixed, even for the empty text, which shows as ''.
      EXPECT_EQ(error, std::string("--timeout takes 0.5 to 100 seconds, not '") + c.text + "'");
    }
  }
}

TEST(NumberOption, WholeValuesHaveNoFractionAndStayWithinTheRange) {
  // The upper end is 2^32 - 1, the largest 32-bit unsigned value; 4294967296 is the first one
  // refused. No unit is given, so the message goes straight from the number to the comma.
  const tools::NumberRange range{0, 4294967295.0};
  struct Case {
    const char* text;
    bool accepted;
    int64_t value;
  };
  // Only plain digits count as whole: "1.0" and "1e3" are refused although both are whole numbers
  // within the range. Twenty nines exceed even int64_t, whose largest value is
  // 9223372036854775807, and must be refused rather than wrapped or clamped.
  const Case cases[] = {
      {"0", true, 0},          {"4294967295", true, 4294967295LL}, {"4294967296", false, 0},
      {"-1", false, 0},        {"1.0", false, 0},                  {"1e3", false, 0},
      {"99999999999999999999", false, 0}, {"", false, 0},          {"+1", false, 0},
      {"nan", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int64_t value = -7;
    std::string error;
    EXPECT_EQ(tools::ParseWholeOption("--seed", c.text, range, value, &error), c.accepted);
    EXPECT_EQ(value, c.accepted ? c.value : -7);
    if (!c.accepted) {
      EXPECT_EQ(error, std::string("--seed takes 0 to 4294967295, not '") + c.text + "'");
    }
  }
  // With a unit, the range text ends in a blank and the unit.
  EXPECT_EQ(tools::RangeText({0.01, 10000, "messages per second"}), "0.01 to 10000 messages per second");
}

// One run that must fail with exit 2. The tool is the key looked up in Tools(), and the arguments
// are pasted into a shell command, so quotes inside them group words, as in -e 'wait 1e300'.
struct Refusal {
  const char* tool;
  const char* arguments;
  const char* named;  // the option (or command) the error names
};

// The arguments before each bad value are good ones, so the bad value is what is refused. No map, device or file
// named here exists (beyond an empty device tree for navserver-cli): a tool that got past its options would fail
// with 1 instead.
constexpr Refusal kRefusals[] = {
    {"navserver-cli", "--device device --timeout 1e300", "--timeout"},
    {"navserver-cli", "--device device --timeout inf", "--timeout"},
    {"navserver-cli", "--device device --timeout nan", "--timeout"},
    {"navserver-cli", "--device device --timeout 0", "--timeout"},
    {"navserver-cli", "--device device --cache-kb 99999999999999999999", "--cache-kb"},
    {"navserver-cli", "--device device --fake-clock 1e3", "--fake-clock"},
    {"navserver-cli", "--device device -e 'wait-for position --timeout 1e12'", "--timeout"},
    {"navserver-cli", "--device device -e 'wait-for position --timeout inf'", "--timeout"},
    {"navserver-cli", "--device device -e 'wait-for matched 1e300'", "COUNT"},
    {"navserver-cli", "--device device -e 'wait 1e300'", "wait SECONDS"},
    {"navserver-cli", "--device device -e 'gps-file x.nmea --rate 1e-9'", "--rate"},
    {"navserver-cli", "--device device -e 'options fastest --vehicle 1e300'", "--vehicle"},
    {"navserver-cli", "--device device -e 'guidance 1e300 0 0'", "guidance"},
    {"navserver-cli", "--device device -e 'route --vias 1e300 v.txt'", "--vias"},
    {"tmcreplay", "B g.groups --program-tmc P --lang 99", "--lang"},
    {"tmcreplay", "B g.groups --program-tmc P --lang 0", "--lang"},
    {"tmcreplay", "B g.groups --program-tmc P --rate 1e-7", "--rate"},
    {"tmcreplay", "B g.groups --program-tmc P --rate inf", "--rate"},
    {"tmcreplay", "B g.groups --program-tmc P --rate -1", "--rate"},
    {"tmcreplay", "B --driver S --program-tmc P --seconds 1e9", "--seconds"},
    {"tmcreplay", "B --driver S --program-tmc P --seconds 0", "--seconds"},
    {"tmcenc", "m.txt --out o.groups --ltn 64", "--ltn"},
    {"tmcenc", "m.txt --out o.groups --pi 1FFFF", "--pi"},
    {"tmcenc", "m.txt --out o.groups --pi -1", "--pi"},
    {"tmcenc", "m.txt --out o.groups --seed 4294967296", "--seed"},
    {"gpsreplay", "B f.nmea --speed 1e-9", "--speed"},
    {"gpsreplay", "B f.nmea --speed inf", "--speed"},
    {"gpsreplay", "B f.nmea --speed 0", "--speed"},
    {"gpsreplay", "B --serial /dev/null --seconds 1e300", "--seconds"},
    {"mkdrive", "B --from 11.5,50 --to 11.6,50 --out d.nmea --noise 1e300", "--noise"},
    {"mkdrive", "B --from 11.5,50 --to 11.6,50 --out d.nmea --outliers nan", "--outliers"},
    {"mkdrive", "B --from 11.5,50 --to 11.6,50 --out d.nmea --seed 4294967296", "--seed"},
    {"mkdrive", "B --from 11.5,50 --to 11.6,50 --out d.nmea --dropout 1+99999999999", "--dropout"},
    {"mkdrive", "B --from nan,49.9 --to 11.6,50 --out d.nmea", "--from"},
    {"mkdrive", "B --from 11.5,50 --to 11.6,50 --out d.nmea --start 99999999999-01-01T00:00:00", "--start"},
    {"guidecli", "junctions B --from 11.5,50 --to 11.6,50 --heading 1e300", "--heading"},
    {"guidecli", "drive B --from 11.5,50 --to 11.6,50 --language german --heading nan", "--heading"},
    {"guidedata", "words --config C --column 99", "--column"},
    {"maprender", "m.lvl --centre 8.4,49 --scale 1e300 --size 64x64 -o v.png", "--scale"},
    {"maprender", "m.lvl --centre 8.4,49 --scale 0 --size 64x64 -o v.png", "--scale"},
    {"maprender", "m.lvl --centre 8.4,49 --scale 5 --size 64x64 --rotation inf -o v.png", "--rotation"},
    {"maprender", "m.lvl --centre 8.4,49 --scale 5 --size 1e300x64 -o v.png", "--size"},
    {"mapview", "m.lvl --size 64x1e300 --headless", "--size"},
    {"mapsearch", "m.lvl around 8.4,49 --radius 1e300", "--radius"},
    {"netinfo", "snap m.rd 8.4 49 --radius 1e300", "--radius"},
    {"netinfo", "snap m.rd 1e300 49", "snap"},
    {"netinfo", "links m.rd --node 1:2 --vehicle 99", "--vehicle"},
    {"routecli", "tree B --from 11.5,50 --to 11.6,50 --limit 1e300", "--limit"},
    {"routecli", "route B --from 11.5,50 --to 11.6,50 --vehicle 1e300", "--vehicle"},
    {"routecli", "pairs B --count 1e300 --seed 1", "--count"},
    {"lzexport", "--base b --target t --name n --rect 1e300 49 9 50", "--rect"},
    {"mkdevice", "--out r --dataset a=b --language 100", "--language"},
    {"mkbasemap", "--grid 4x4 --spacing 1e300 --origin 8.4,49 --out town", "--spacing"},
    {"mkbasemap", "--grid 4x4 --spacing 0.002 --origin 8.4,49 --levels 99 --out town", "--levels"},
    {"mkbasemap", "--grid 99999x4 --spacing 0.002 --origin 8.4,49 --out town", "--grid"},
    {"mkbasemap", "--grid 4x4 --spacing 0.002 --origin 8.4,49 --seed 4294967296 --out town", "--seed"},
    {"osm2base", "x.osm --out o --levels 99", "--levels"},
    {"fsrtool", "dump t.fsr --count 99999999999999999999", "--count"},
    {"mapinfo", "m.lvl --object 99999999999", "--object"},
};

TEST(NumericOptions, EveryOutOfRangeValueIsAUsageErrorNamingTheOption) {
  const std::map<std::string, std::string> tools = Tools();
  platform::testing::TempFolder folder("numeric_options");
  ASSERT_FALSE(folder.Path().empty());
  // The rows for navserver-cli pass --device device, relative to the folder the tools run in. The
  // tree has to exist so that the bad value is what stops the tool.
  std::filesystem::create_directories(folder.Path() + "/device/Travonix");
  size_t tested = 0;
  for (const Refusal& c : kRefusals) {
    const auto found = tools.find(c.tool);
    if (found == tools.end()) continue;  // not built here (osm2base needs libosmium)
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
    ++tested;
    const ToolRun run = RunTool(found->second, c.arguments, folder.Path());
    EXPECT_EQ(run.code, 2) << run.err;
    // rfind with position 0 only matches at the very start, so the error must open with the tool's
    // name and a colon.
    EXPECT_EQ(run.err.rfind(std::string(c.tool) + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
  }
  // Keeps the test from passing because programs were not found. The table has 59 rows, one of
  // them for osm2base, so a build without it still tests 58; losing the 14 rows of navserver-cli
  // leaves 45 and fails.
  EXPECT_GE(tested, 50u);
  // Nothing was written.
  for (const char* name : {"town", "o", "d.nmea", "o.groups", "v.png", "r", "t"}) {
    // The names are the outputs the rows ask for. The folder itself is not empty, since RunTool
    // puts out.txt and err.txt there.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/" + name)) << name;
  }
}

// Arguments that name something that cannot be used are refused with a failure (exit 1) naming it, where they
// were once taken silently: a WAV file in a folder that is not there, a serial port that does not exist.
TEST(NumericOptions, UnusableTargetsAreRefused) {
  const std::map<std::string, std::string> tools = Tools();
  platform::testing::TempFolder folder("unusable_targets");
  ASSERT_FALSE(folder.Path().empty());
  const struct {
    const char* tool;
    const char* arguments;
    const char* named;
  } cases[] = {
      {"guidecli", "drive B --from 11.5,50 --to 11.6,50 --language german --wav NOFOLDER/x.wav", "NOFOLDER/x.wav"},
      {"guidecli", "speak 'Beep' --language german --wav NOFOLDER/x.wav", "NOFOLDER/x.wav"},
      {"gpsreplay", "B --serial /dev/nonexistent --seconds 1", "/dev/nonexistent"},
      {"gpsreplay", "B --serial err.txt --seconds 1", "err.txt"},  // a plain file is no serial port
  };
  // The err.txt row relies on RunTool: the shell creates that file for stderr before the tool
  // starts, so the name given to --serial exists but is a plain file.
  for (const auto& c : cases) {
    const auto found = tools.find(c.tool);
    if (found == tools.end()) continue;
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
    const ToolRun run = RunTool(found->second, c.arguments, folder.Path());
    // Exit 1 and not 2: the options are well formed, and only the target they name fails.
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_EQ(run.err.rfind(std::string(c.tool) + ": ", 0), 0u) << run.err;
    // The target must be named even though this test makes no map B either.
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
  }
  // A missing folder must not be created on the way to refusing the WAV file.
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/NOFOLDER"));
}

// mkdrive leaves a read-only output as it is and says so, as tmcenc does.
TEST(NumericOptions, MkdriveRefusesAReadOnlyOutput) {
  const std::map<std::string, std::string> tools = Tools();
  // The test needs both programs: mkbasemap makes the map that mkdrive drives on.
  if (tools.count("mkdrive") == 0 || tools.count("mkbasemap") == 0) GTEST_SKIP() << "mkdrive or mkbasemap not built";
  platform::testing::TempFolder folder("mkdrive_read_only");
  ASSERT_FALSE(folder.Path().empty());
  // ASSERT, because without the map mkdrive could fail for a reason that has nothing to do with
  // the output. The grid step is 0.002 degrees, so the drive below, from 8.4,49 to 8.404,49.004,
  // ends two steps from the origin in each direction.
  ASSERT_EQ(RunTool(tools.at("mkbasemap"), "--grid 4x4 --spacing 0.002 --origin 8.4,49 --no-db --out town",
                    folder.Path())
                .code,
            0);
  const std::string out = folder.Path() + "/d.nmea";
  ASSERT_TRUE(platform::testing::WriteFileBytes(out, "kept\n"));
  // permissions() replaces the whole mode by default, so owner_read alone takes the write
  // permission away.
  std::filesystem::permissions(out, std::filesystem::perms::owner_read);
  const ToolRun run = RunTool(tools.at("mkdrive"), "town --from 8.4,49 --to 8.404,49.004 --out d.nmea", folder.Path());
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_NE(run.err.find("cannot write d.nmea"), std::string::npos) << run.err;
  // The old content must survive: a tool that emptied the output before noticing the failure would
  // be caught here.
  EXPECT_EQ(platform::testing::ReadFileBytes(out), "kept\n");
  // Once writable, the same drive is written.
  std::filesystem::permissions(out, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The arguments are the same as in the refused run, so success now shows that the map and the
  // route were good and the file mode alone made the difference.
  EXPECT_EQ(RunTool(tools.at("mkdrive"), "town --from 8.4,49 --to 8.404,49.004 --out d.nmea", folder.Path()).code, 0);
  // Exit 0 is not enough: a GGA position sentence shows that the drive has replaced "kept".
  EXPECT_NE(platform::testing::ReadFileBytes(out).find("$GPGGA"), std::string::npos);
}

}  // namespace
