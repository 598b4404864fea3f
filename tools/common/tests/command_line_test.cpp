// The tools' shared command line: the option splitter, --help, the exit codes and the conversion of UTF-8
// arguments to the 8-bit code page.
#include "tools/common/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// The option table of a typical tool: values, a flag, and a short alias.
bool SplitLikeATool(const Args& args, tools::SplitArguments& split, std::string* error) {
  return split.Split(args, {{"--scale"}, {"--size"}, {"--headless", false}, {"--out", true, "-o"}}, error);
}

TEST(SplitArguments, AcceptsOptionsInAnyOrderAroundPositionals) {
  struct Case {
    Args args;
    Args positional;
    std::string scale;  // "" when absent
    bool headless;
    std::string out;
  } cases[] = {
      {{"m.lvl"}, {"m.lvl"}, "", false, ""},
      {{"--scale", "2", "m.lvl", "--headless"}, {"m.lvl"}, "2", true, ""},
      {{"-o", "a.png", "m.lvl", "n.lvl"}, {"m.lvl", "n.lvl"}, "", false, "a.png"},
      {{"--out", "a.png", "m.lvl"}, {"m.lvl"}, "", false, "a.png"},
      // A value may begin with a dash; a negative number is positional, not an option.
      {{"--scale", "-3", "-11.5,50.1"}, {"-11.5,50.1"}, "-3", false, ""},
      // After "--" everything is positional, even what looks like an option.
      {{"--", "--headless", "-o"}, {"--headless", "-o"}, "", false, ""},
      {{"--scale", ""}, {}, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    tools::SplitArguments split;
    std::string error;
    ASSERT_TRUE(SplitLikeATool(c.args, split, &error)) << error;
    EXPECT_EQ(split.Positional(), c.positional);
    EXPECT_EQ(split.Value("--scale") ? *split.Value("--scale") : "", c.scale);
    EXPECT_EQ(split.Has("--headless"), c.headless);
    EXPECT_EQ(split.Value("--out") ? *split.Value("--out") : "", c.out);
    EXPECT_FALSE(split.Has("-o"));  // an alias is stored under the option's name
  }
}

TEST(SplitArguments, RefusesUnknownRepeatedAndValuelessOptionsNamingThem) {
  struct Case {
    Args args;
    std::string error;
  } cases[] = {
      {{"m.lvl", "--zoom", "2"}, "unknown option --zoom"},
      {{"-x", "m.lvl"}, "unknown option -x"},
      {{"--Scale", "2"}, "unknown option --Scale"},
      {{"--scale"}, "option --scale needs a value"},
      {{"m.lvl", "-o"}, "option -o needs a value"},
      {{"--scale", "1", "--scale", "2"}, "option --scale given twice"},
      {{"--out", "a", "-o", "b"}, "option -o given twice"},
      {{"--headless", "--headless"}, "option --headless given twice"},
  };
  for (const Case& c : cases) {
    tools::SplitArguments split;
    std::string error;
    EXPECT_FALSE(SplitLikeATool(c.args, split, &error)) << ::testing::PrintToString(c.args);
    EXPECT_EQ(error, c.error);
  }
}

// A script runner's table: repeated options interleave and keep their order; an optional value is taken only when
// the next argument is not an option.
TEST(SplitArguments, KeepsRepeatedOptionsInOrderAndTakesOptionalValuesWhenGiven) {
  const auto split_runner = [](const Args& args, tools::SplitArguments& split, std::string* error) {
    return split.Split(args,
                       {{.name = "--script", .repeats = true},
                        {.name = "-e", .repeats = true},
                        {.name = "--fake-clock", .value_optional = true},
                        {.name = "--keep-going", .takes_value = false}},
                       error);
  };
  struct Case {
    Args args;
    std::vector<std::pair<std::string, std::string>> in_order;
  } cases[] = {
      {{"--script", "a", "-e", "x", "--script", "b"}, {{"--script", "a"}, {"-e", "x"}, {"--script", "b"}}},
      {{"--fake-clock", "-e", "open"}, {{"--fake-clock", ""}, {"-e", "open"}}},
      {{"--fake-clock", "500", "--keep-going"}, {{"--fake-clock", "500"}, {"--keep-going", ""}}},
      {{"-e", "x", "--fake-clock"}, {{"-e", "x"}, {"--fake-clock", ""}}},
      {{"--fake-clock", "--", "x"}, {{"--fake-clock", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    tools::SplitArguments split;
    std::string error;
    ASSERT_TRUE(split_runner(c.args, split, &error)) << error;
    EXPECT_EQ(split.InOrder(), c.in_order);
  }
  tools::SplitArguments split;
  std::string error;
  ASSERT_TRUE(split_runner({"-e", "x", "--script", "s", "-e", "y"}, split, &error));
  EXPECT_EQ(split.All("-e"), (Args{"x", "y"}));
  EXPECT_EQ(*split.Value("-e"), "x");
  EXPECT_TRUE(split.All("--fake-clock").empty());
  // Repeating stays an error for the options that do not repeat.
  EXPECT_FALSE(split_runner({"--fake-clock", "--fake-clock"}, split, &error));
  EXPECT_EQ(error, "option --fake-clock given twice");
  EXPECT_FALSE(split_runner({"--script"}, split, &error));
  EXPECT_EQ(error, "option --script needs a value");
}

TEST(ToolArguments, HelpIsAskedBeforeTheEndOfOptionsOnly) {
  EXPECT_TRUE(tools::AsksForHelp({"--help"}));
  EXPECT_TRUE(tools::AsksForHelp({"m.lvl", "--scale", "2", "--help"}));
  EXPECT_FALSE(tools::AsksForHelp({}));
  EXPECT_FALSE(tools::AsksForHelp({"-h", "help", "--helpful"}));
  EXPECT_FALSE(tools::AsksForHelp({"--", "--help"}));
}

TEST(ToolArguments, ConvertsUtf8ToTheCodePageOrNamesWhatItCannotCarry) {
  struct Case {
    std::string utf8;
    bool ok;
    std::string text;
  } cases[] = {
      {"out/maps/basemap.lvl", true, "out/maps/basemap.lvl"},
      {"", true, ""},
      {"out/K\xC3\xA4rten/basemap.lvl", true, "out/K\xE4rten/basemap.lvl"},   // a-umlaut: one byte
      {"Stra\xC3\x9F" "e \xE2\x82\xAC", true, "Stra\xDF" "e \x80"},            // sharp s, euro sign at 0x80
      {"\xE2\x80\x9Equoted\xE2\x80\x9C", true, "\x84quoted\x93"},              // low and high double quotes
      {"\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD1\x8B", false, ""},                // Cyrillic
      {"map\xF0\x9F\x97\xBA", false, ""},                                       // outside the BMP
      {"K\xE4rten", false, ""},                                                 // not UTF-8 at all
      {"\xC3", false, ""},                                                      // truncated sequence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string text = "stale";
    std::string error;
    EXPECT_EQ(tools::ToCodePage(c.utf8, text, &error), c.ok);
    if (c.ok) {
      EXPECT_EQ(text, c.text);
    } else {
      EXPECT_NE(error.find("'" + c.utf8 + "'"), std::string::npos) << error;
    }
  }
  std::string error;
  std::string text;
  ASSERT_FALSE(tools::ToCodePage("\xD0\x9A\xD0\xB0", text, &error));
  EXPECT_EQ(error, "the argument '\xD0\x9A\xD0\xB0' cannot be represented in the 8-bit code page");
}

TEST(ToolArguments, StartConvertsOrStopsWithTheExitCode) {
  const tools::Tool eight_bit("demo", "usage: demo FILE\n");
  const tools::Tool utf8("demo", "usage: demo FILE\n", tools::ArgumentText::kUtf8);
  Args args;
  EXPECT_EQ(eight_bit.Start(Args{"K\xC3\xA4rten"}, args), std::nullopt);
  EXPECT_EQ(args, Args{"K\xE4rten"});
  EXPECT_EQ(utf8.Start(Args{"K\xC3\xA4rten"}, args), std::nullopt);
  EXPECT_EQ(args, Args{"K\xC3\xA4rten"});

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(eight_bit.Start(Args{"ok", "\xD0\x9A"}, args), tools::kExitFailure);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "demo: the argument '\xD0\x9A' cannot be represented in the 8-bit code page\n");
  // A tool whose interfaces take UTF-8 passes the same argument on.
  EXPECT_EQ(utf8.Start(Args{"ok", "\xD0\x9A"}, args), std::nullopt);

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(eight_bit.Start(Args{"x", "--help", "\xD0\x9A"}, args), tools::kExitSuccess);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "usage: demo FILE\n");
}

TEST(ToolArguments, UsageErrorsAndFailuresNameTheToolOnStandardError) {
  const tools::Tool tool("demo", "usage: demo FILE\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(tool.UsageError("unknown option --x"), tools::kExitUsage);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "demo: unknown option --x\nusage: demo FILE\n");
  // Texts of an 8-bit tool are printed in UTF-8.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(tool.Failure("cannot open the map K\xE4rten.lvl"), tools::kExitFailure);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "demo: cannot open the map K\xC3\xA4rten.lvl\n");
}

}  // namespace
