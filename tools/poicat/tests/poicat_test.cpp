// poicat: the category list against the codes of the maps, its refusals, and the program writing the six category
// files and reading them back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/poi_types.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/temp_folder.h"
#include "tools/poicat/poi_categories.h"

namespace poicat {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<CategoryRow> ProjectRows() {
  std::vector<CategoryRow> rows;
  std::string error;
  // EXPECT and not ASSERT, because ASSERT needs a function returning void. After a failure the
  // rows come back empty, and it is up to the caller to check the size before indexing.
  EXPECT_TRUE(ParseCategories(ReadText(POI_CATEGORIES), rows, &error)) << error;
  return rows;
}

TEST(PoiCategories, ListHoldsTheStreetsEveryPointAndTheCategoriesOfTheMaps) {
  const std::vector<CategoryRow> rows = ProjectRows();
  // Two rows, the streets and the row for every point, stand before the categories, hence the
  // offset of 2 below. ASSERT ends the test here when rows are missing, before rows[0] is read.
  ASSERT_EQ(rows.size(), 2 + std::size(poi::kPoiCategories));
  EXPECT_EQ(rows[0].names[0], "Streets");
  EXPECT_EQ(rows[0].first, -1);
  EXPECT_EQ(rows[0].last, -1);
  EXPECT_EQ(rows[1].names[0], "All points of interest");
  EXPECT_EQ(rows[1].first, kPoiTypeFirst);
  EXPECT_EQ(rows[1].last, kPoiTypeEnd);
  for (size_t i = 0; i < std::size(poi::kPoiCategories); ++i) {
    const poi::PoiCategory& category = poi::kPoiCategories[i];
    SCOPED_TRACE(category.name);
    EXPECT_EQ(rows[2 + i].names[0], category.name);
    EXPECT_EQ(rows[2 + i].first, category.first);
    EXPECT_EQ(rows[2 + i].last, category.end);
  }
  // Every code of the range lies in at most one category, and none outside the range in any.
  for (int32_t code = 0; code < 1100; ++code) {
    int32_t holders = 0;
    // Starts at row 2 because row 1 spans the whole range and would add a second holder to every
    // code in it.
    for (size_t i = 2; i < rows.size(); ++i) holders += code >= rows[i].first && code < rows[i].last ? 1 : 0;
    // The limit is 1 inside the range and 0 outside. A code without a category passes, so gaps
    // between the categories are allowed.
    EXPECT_LE(holders, IsPoiTypeCode(code) ? 1 : 0) << code;
  }
}

TEST(PoiCategories, BadListsAreRefusedNamingTheLine) {
  const std::string good = "1,2,a,b,c,d,e,f\n";
  struct Case {
    std::string text;
    const char* reason;  // a part of the message; nullptr: accepted
  };
  const Case cases[] = {
      {"# only a comment\n\n", "no categories"},
      {"", "no categories"},
      {"\xEF\xBB\xBF" "1,2,a,b,c,d,e,f\r\n", nullptr},
      {good + "1,2,a,b,c,d,e\n", "line 2: 7 fields"},
      {good + "1,2,a,b,c,d,e,f,g\n", "line 2: 9 fields"},
      {"x,2,a,b,c,d,e,f\n", "line 1: the codes"},
      {"-2,2,a,b,c,d,e,f\n", "line 1: the codes"},
      {"1,99999999999,a,b,c,d,e,f\n", "line 1: the codes"},
      {"+1,2,a,b,c,d,e,f\n", "line 1: the codes"},
      {"5,4,a,b,c,d,e,f\n", "line 1: the last code lies below the first"},
      {"1,2,a,,c,d,e,f\n", "line 1: name 2 is empty"},
      {"1,2,a,b|x,c,d,e,f\n", "line 1: name 2 holds"},
      {"1,2,a#,b,c,d,e,f\n", "line 1: name 1 holds"},
      {"1,2," + std::string(64, 'n') + ",b,c,d,e,f\n", "line 1: name 1 is longer than 63 bytes"},
      {"1,2," + std::string(63, 'n') + ",b,c,d,e,f\n", nullptr},
      {"1,2,a,b,\xC3,d,e,f\n", "line 1: name 3 is not UTF-8"},
      {"1,2,a,b,c,\xD0\x96,e,f\n", "line 1: name 4 cannot be represented"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    std::vector<CategoryRow> rows;
    std::string error;
    const bool ok = ParseCategories(test.text, rows, &error);
    if (test.reason == nullptr) {
      EXPECT_TRUE(ok) << error;
      // Each accepted text holds exactly one category line.
      EXPECT_EQ(rows.size(), 1u);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(test.reason), std::string::npos) << error;
      // A refused list must also drop the rows read before the bad line, which the cases starting
      // with `good` put to the test.
      EXPECT_TRUE(rows.empty());
    }
  }
}

struct ProgramRun {
  // Stays -1 when the program could not be started, and is -1 as well when it did not exit
  // normally, so neither can pass for an exit code.
  int status = -1;
  std::string output;  // stdout and stderr
};

// Runs the program through the shell, with standard error joined to standard output so that a test
// can search the refusals too. The pipe is read to its end before pclose, since a program still
// writing could otherwise block or be cut off.
ProgramRun Poicat(const std::string& arguments) {
  ProgramRun run;
  FILE* pipe = popen((std::string(POICAT) + " " + arguments + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, read);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Keeps a path with spaces as one shell argument; the text must not contain a single quote itself.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

TEST(Poicat, WritesTheSixFilesAndDumpsThemBack) {
  platform::testing::TempFolder folder("poicat");
  // This folder does not exist yet, so the write has to make it.
  const std::string out = folder.Path() + "/poi";
  const std::string key = std::string(" --key-file ") + Quoted(POI_KEY_FILE);
  ProgramRun run = Poicat("write --categories " + Quoted(POI_CATEGORIES) + key + " --out " + Quoted(out));
  ASSERT_EQ(run.status, 0) << run.output;
  for (uint32_t language = 1; language <= kLanguageCount; ++language) {
    const std::string path = out + "/" + LanguageFileName(language);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    // The cipher works on 8-byte blocks, so a written file must consist of whole ones.
    EXPECT_EQ(std::filesystem::file_size(path) % 8, 0u) << path;
  }
  run = Poicat("dump " + Quoted(out + "/PoiGer.bin") + key);
  ASSERT_EQ(run.status, 0) << run.output;
  // The expected dump is built from the list itself, so an edit to a category needs no change
  // here, apart from the two rows spelled out below.
  const std::vector<CategoryRow> rows = ProjectRows();
  std::string expected;
  for (size_t i = 0; i < rows.size(); ++i) {
    char line[160];
    // names[1] is the German column, matching PoiGer.bin, which is language 2.
    std::snprintf(line, sizeof line, "%zu\t%s\t%d\t%d\n", i, platform::Cp1252ToUtf8(rows[i].names[1]).c_str(),
                  rows[i].first, rows[i].last);
    expected += line;
  }
  EXPECT_EQ(run.output, expected);
  // rfind with position 0 tests for a prefix. These two literal lines do not pass through the
  // parser, so a mistake that the parser brings into both the file and `expected` can still be
  // noticed.
  EXPECT_EQ(run.output.rfind("0\tStraßen\t-1\t-1\n1\tAlle Sonderziele\t100\t930\n", 0), 0u);

  // Another key reads noise: no record of the list comes back.
  const std::string other_key = folder.Path() + "/OtherKey.ini";
  // The temporary stream closes at the end of this statement, so the key is on the disk before the
  // program starts.
  std::ofstream(other_key) << "[Poi]\nKey=12345678\n";
  run = Poicat("dump " + Quoted(out + "/PoiGer.bin") + " --key-file " + Quoted(other_key));
  // A wrong key is not an error for dump: it parses whatever the deciphering yields and exits with
  // 0.
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("Straßen"), std::string::npos) << run.output;

  // One language alone.
  const std::string french = folder.Path() + "/fr";
  run = Poicat("write --categories " + Quoted(POI_CATEGORIES) + key + " --out " + Quoted(french) + " --language 3");
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(french)) names.push_back(entry.path().filename());
  // Comparing the whole folder listing proves that the other five files were not written, nor any
  // leftover beside this one.
  EXPECT_EQ(names, std::vector<std::string>{"PoiFre.bin"});
}

TEST(Poicat, RefusesBadInputNamingTheFile) {
  platform::testing::TempFolder folder("poicat_bad");
  const std::string dir = folder.Path();
  // Seven digits, one short of a key.
  std::ofstream(dir + "/short.ini") << "[Poi]\nKey=1234567\n";
  std::ofstream(dir + "/bad.csv") << "1,2,a,b,c\n";
  std::ofstream(dir + "/empty.bin");
  std::ofstream(dir + "/one.bin") << "x";
  // Neither this file nor one.bin fills a block; both are padded to 8 bytes before deciphering.
  std::ofstream(dir + "/seven.bin") << "1234567";
  // The explicit length of 16, two whole blocks, keeps the zero byte in the middle from ending the
  // string early.
  std::ofstream(dir + "/noise.bin") << std::string("\x01\xFF#|\x00\x7F|#abc|-5|#", 16);
  const std::string key = std::string(" --key-file ") + Quoted(POI_KEY_FILE);
  const std::string csv = std::string(" --categories ") + Quoted(POI_CATEGORIES);
  struct Case {
    std::string arguments;
    int status;
    std::string says;  // part of the output
  };
  // Status 2 stands for a wrong command line and 1 for input that cannot be used. The last four
  // cases expect 0, because dump accepts any bytes, even an empty file. The files missing.ini,
  // none.csv and none.bin are deliberately never created.
  const Case cases[] = {
      {"", 2, "write or dump"},
      {"list" + key, 2, "unknown command 'list'"},
      {"write" + csv + " --out " + dir + "/o", 2, "needs --key-file"},
      {"write" + key + " --out " + dir + "/o", 2, "needs --categories"},
      {"write" + csv + key, 2, "needs --out"},
      {"write" + csv + key + " --out " + dir + "/o --language 7", 2, "--language"},
      {"write" + csv + key + " --out " + dir + "/o --language 1x", 2, "--language"},
      {"dump" + key, 2, "dump needs one FILE"},
      {"write" + csv + " --key-file " + dir + "/short.ini --out " + dir + "/o", 1, dir + "/short.ini"},
      {"write" + csv + " --key-file " + dir + "/missing.ini --out " + dir + "/o", 1, dir + "/missing.ini"},
      {"write --categories " + dir + "/bad.csv" + key + " --out " + dir + "/o", 1, dir + "/bad.csv: line 1"},
      {"write --categories " + dir + "/none.csv" + key + " --out " + dir + "/o", 1, dir + "/none.csv"},
      {"dump " + dir + "/none.bin" + key, 1, dir + "/none.bin"},
      {"dump " + dir + "/empty.bin" + key, 0, ""},
      {"dump " + dir + "/one.bin" + key, 0, ""},
      {"dump " + dir + "/seven.bin" + key, 0, ""},
      {"dump " + dir + "/noise.bin" + key, 0, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.arguments);
    const ProgramRun run = Poicat(test.arguments);
    EXPECT_EQ(run.status, test.status) << run.output;
    // A failure over a file must name that file, which is why those cases look for its path in the
    // output.
    EXPECT_NE(run.output.find(test.says), std::string::npos) << run.output;
  }
  // All the refused writes above share this folder, so one look at the end covers them together.
  EXPECT_FALSE(std::filesystem::exists(dir + "/o/PoiEng.bin"));
}

}  // namespace
}  // namespace poicat
