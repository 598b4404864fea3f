// bin/destlist's commands: a built descriptor parses back field for field, lists are shown and filed as the
// handheld files them, and bad arguments are usage errors.
#include "tools/destlist/destlist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"

namespace {

struct Outcome {
  int code;
  std::string out;
};

// Runs a command inside the test process, with a fresh Tool each time. The result holds the exit
// code and what the command wrote to its output stream.
Outcome Destlist(const std::vector<std::string>& args) {
  const tools::Tool tool("destlist", tools::kDestlistUsage, tools::ArgumentText::kUtf8);
  std::ostringstream out;
  const int code = tools::RunDestlist(tool, args, out);
  return {code, out.str()};
}

TEST(Destlist, BuildsADescriptorThatParsesBackFieldForField) {
  const Outcome built = Destlist({"build", "--x", "11.59591", "--y", "50.00551", "--name", "Bindlach", "--street",
                              "Hauptstraße", "--number", "12", "--map-city", "Bindlach", "--label", "Zuhause"});
  ASSERT_EQ(built.code, 0);
  // The label makes it kind 1 and takes the fourth field; street and number share one field. Parts
  // that were not given, such as the map street, are written as a single space and parse back as
  // one.
  EXPECT_EQ(built.out, "1|11.59591|50.00551|Zuhause|Bindlach|Hauptstraße 12|Bindlach| | | |\n");
  // The last character is the line feed added by the command, not part of the descriptor.
  const Outcome parsed = Destlist({"parse", built.out.substr(0, built.out.size() - 1)});
  ASSERT_EQ(parsed.code, 0);
  EXPECT_EQ(parsed.out,
            "kind: 1\nx: 11.59591\ny: 50.00551\nlabel: Zuhause\nname: Bindlach\nsecond: Hauptstraße 12\n"
            "map city: Bindlach\nmap street:  \nqualifier:  \nobject:  \nuser defined: 0\n"
            "line1: Bindlach, Bindlach\nline2: Hauptstraße 12\nplain name: Bindlach\nhouse number: 12\n");
  const Outcome picked = Destlist({"build", "--x", "1", "--y", "2", "--name", "Pick", "--udd"});
  // Without a label the kind is 2 and the name moves up to the fourth field. The missing street
  // leaves an empty field, and `--udd` adds a field of its own at the end.
  EXPECT_EQ(picked.out, "2|1.00000|2.00000|Pick|| | | | |<UDD>|\n");
}

TEST(Destlist, AddsAndShowsAList) {
  platform::testing::RealTempFolder folder("destlist");
  ASSERT_FALSE(folder.Path().empty());
  const std::string ini = folder.Path() + "/TX.ini";
  {
    std::ofstream out(ini, std::ios::binary);
    // The list starts as a, b. The other section has no numbered keys, so showing it must print
    // nothing.
    out << "[Preferences]\r\nLastKnownCountry=17\r\n[Recent]\r\n0=a|\r\n1=b|\r\n";
  }
  // "b|" is already in the list, so it moves to the top instead of appearing twice: b, a.
  EXPECT_EQ(Destlist({"add", ini, "Recent", "b|"}).code, 0);
  // c goes on top and the limit of 2 pushes out a, leaving c, b.
  EXPECT_EQ(Destlist({"add", ini, "Recent", "c|", "--max", "2"}).code, 0);
  EXPECT_EQ(Destlist({"show", ini, "Recent"}).out, "0=c|\n1=b|\n");
  EXPECT_EQ(Destlist({"show", ini, "Preferences"}).out, "");
  EXPECT_EQ(Destlist({"show", folder.Path() + "/missing.ini", "Recent"}).out, "");
  // A folder is a failure at run time (1), not a usage error (2). A missing file above just reads
  // as an empty list.
  EXPECT_EQ(Destlist({"show", folder.Path(), "Recent"}).code, 1);
}

TEST(Destlist, RefusesBadArguments) {
  // The ini name needs no real file, since these calls fail on their arguments. "nan" is listed
  // because a plain comparison with the limits would not catch it.
  const std::vector<std::vector<std::string>> usage_errors = {
      {},
      {"list"},
      {"parse"},
      {"parse", "a", "b"},
      {"build", "--x", "1", "--y", "2"},
      {"build", "--x", "200", "--y", "2", "--name", "n"},
      {"build", "--x", "nan", "--y", "2", "--name", "n"},
      {"build", "--x", "1", "--y", "2", "--name", "n", "extra"},
      {"show", "TX.ini"},
      {"add", "TX.ini", "Recent", "d|", "--max", "0"},
      {"add", "TX.ini", "Recent", ""},
  };
  for (const std::vector<std::string>& args : usage_errors) {
    EXPECT_EQ(Destlist(args).code, 2) << (args.empty() ? "" : args.front()) << " " << args.size();
  }
}

}  // namespace
