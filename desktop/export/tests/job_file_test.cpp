// The optimiser's job file as the routing stage writes it.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "desktop/export/export_files.h"
#include "desktop/export/export_job.h"
#include "platform/testing/temp_folder.h"

namespace {

// Only the y edges tell outward rounding from nearest: to four decimals, nearest would give
// 49.9601 for 49.96006 and 49.9999 for 49.99994, while the job must hold 49.9600 and 50.0000 so
// that the printed rectangle still contains the given one.
TEST(JobFile, KeysInOrderAndTheRectangleRoundedOutwards) {
  platform::testing::TempFolder folder("export_job_file");
  const std::string path = ExportJob::WriteJobFile({11.57004f, 49.96006f, 11.63996f, 49.99994f}, "/x/maps/mapa.txt",
                                                   "/base/kwa/a.rd", folder.Path(), "mapa");
  ASSERT_EQ(path, folder.Path() + "/data.swjob");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string expected =
      "[Data]\nDocument=/base/kwa/a.rd\nIdFilter=/x/maps/mapa.txt\n[Rectangle1]\nx1=11.5700\ny1=49.9600\n"
      "x2=11.6400\ny2=50.0000\n[Orders]\n1=Clip\n[Settings]\nSuppress Messages=0\n[Output]\nDocument=" +
      folder.Path() + "/mapa.rd\n";
  std::string actual = text.str();
  // The file may end its lines with or without a carriage return; both compare equal.
  actual.erase(std::remove(actual.begin(), actual.end(), '\r'), actual.end());
  // Blank lines between sections are the writer's business.
  std::string compact;
  std::istringstream lines(actual);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) compact += line + "\n";
  }
  EXPECT_EQ(compact, expected);
}

TEST(JobFile, FirstDescriptionAndLastRoutingConfigurationByName) {
  platform::testing::TempFolder folder("export_job_files");
  // Each file holds its own name, so a copy shows which source it came from; creating them out of
  // order gives the sorted listing below something to prove.
  for (const char* name : {"b.rd", "a.rd", "z.kpm", "m.kpm", "a.kpm", "car.cnf"}) {
    std::ofstream(folder.Path() + "/" + name) << name;
  }
  EXPECT_EQ(MatchingFiles(folder.Path(), "*.rd"), (std::vector<std::string>{"a.rd", "b.rd"}));
  platform::testing::TempFolder target("export_job_copies");
  // All three matches go to the one name mapa.kpm: the count is still 3, and the last by name,
  // z.kpm, is what remains.
  EXPECT_EQ(CopyMatchingFiles({folder.Path(), target.Path(), "mapa.kpm"}, "*.kpm"), 3);
  std::ifstream kpm(target.Path() + "/mapa.kpm");
  std::string content;
  kpm >> content;
  EXPECT_EQ(content, "z.kpm");
  // An empty target name keeps the source's own, hence car.cnf in the listing below.
  EXPECT_EQ(CopyMatchingFiles({folder.Path(), target.Path(), ""}, "*.cnf"), 1);
  EXPECT_EQ(MatchingFiles(target.Path(), "*"), (std::vector<std::string>{"car.cnf", "mapa.kpm"}));
}

}  // namespace
