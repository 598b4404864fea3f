// AfxWinMain's options and exit codes, through a sample program run as a child process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/temp_folder.h"

namespace {

// The code is the child's own exit status, or -1 when it did not end by a normal exit, so a crash
// cannot pass for one of the expected codes 0, 1 and 2.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

class ProgramTest : public ::testing::Test {
 protected:
  // Runs the program through the shell and waits for its end, so both output files are complete
  // when they are read. Arguments are not quoted: the shell splits them at blanks. A non-empty
  // `environment` must end in a blank, as "PLATFORM_SCREEN_WIDTH=800 " does, or it would run into
  // PLATFORM_HOST.
  Outcome Start(const std::string& arguments, const std::string& environment = "") {
    const std::string out = m_folder.Path() + "/stdout.txt";
    const std::string err = m_folder.Path() + "/stderr.txt";
    const std::string command = environment + "PLATFORM_HOST=headless " + MFC_SAMPLE_PROGRAM + " " + arguments +
                                " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(out), Read(err)};
  }
  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // path is returned. A second call in the same test overwrites the first script.
  std::string Script(const std::string& text) {
    const std::string path = m_folder.Path() + "/script.txt";
    std::ofstream(path) << text;
    return path;
  }
  // A file that cannot be opened gives an empty string.
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  platform::testing::TempFolder m_folder{"mfc_program"};
};

TEST_F(ProgramTest, UsageErrorsExitWithTwo) {
  // In order: an unknown option, a repeated one, an unknown host, an unreadable script, a clock
  // that is no number, a missing value and a stray argument.
  const char* bad[] = {"--bogus", "--host headless --host headless", "--host x11", "--script /no/such/script",
                       "--fake-clock soon", "--out", "extra"};
  for (const char* arguments : bad) {
    SCOPED_TRACE(arguments);
    const Outcome outcome = Start(arguments);
    EXPECT_EQ(outcome.code, 2);
    EXPECT_NE(outcome.err.find("usage: mfc_sample [--host headless|sdl]"), std::string::npos) << outcome.err;
  }
  const Outcome help = Start("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("usage: mfc_sample", 0), 0u) << help.out;
}

TEST_F(ProgramTest, FakeClockMovesOnlyWithTheScript) {
  const Outcome still = Start("--host headless --fake-clock 1000000");
  EXPECT_EQ(still.code, 0) << still.err;
  EXPECT_NE(still.out.find("time 1000\n"), std::string::npos) << still.out;

  // The clock option and "advance" count in thousandths of the printed unit: 1000000 + 5000 prints
  // as 1005.
  const Outcome advanced = Start("--host headless --fake-clock 1000000 --script " + Script("advance 5000\n"));
  EXPECT_EQ(advanced.code, 0) << advanced.err;
  EXPECT_NE(advanced.out.find("time 1005\n"), std::string::npos) << advanced.out;
}

TEST_F(ProgramTest, FailingScriptLineExitsWithOneAfterTheOrderlyEnd) {
  // "idle" passes and the click fails because no control 4711 exists. A script failure gives 1,
  // distinct from the 2 of a usage error.
  const Outcome outcome = Start("--host headless --fake-clock 1000000 --script " + Script("idle\nclick #4711\n"));
  EXPECT_EQ(outcome.code, 1);
  EXPECT_NE(outcome.err.find("mfc_sample: script:"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("4711"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.out.find("time 1000"), std::string::npos);  // ExitInstance ran
}

TEST_F(ProgramTest, HeadlessRunSavesADesktopScreen) {
  const std::string png = m_folder.Path() + "/screen.png";
  const Outcome outcome = Start("--host headless --out " + png);
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  // The width and height of the PNG header: a desktop screen unless a setting gives another.
  const std::string bytes = Read(png);
  // Signature (8), chunk length (4) and chunk type (4) put the width at byte 16 and the height at
  // 20, so be32 reads up to byte 23.
  ASSERT_GE(bytes.size(), 24u);
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
  };
  EXPECT_EQ(be32(16), 1280u);
  EXPECT_EQ(be32(20), 1024u);
  const Outcome small = Start("--host headless --out " + png, "PLATFORM_SCREEN_WIDTH=800 ");
  EXPECT_EQ(small.code, 0) << small.err;
  // 0x0320 is 800. The explicit length 4 is needed because the literal begins with null bytes.
  EXPECT_EQ(Read(png).substr(16, 4), std::string("\0\0\x03\x20", 4));
}

TEST_F(ProgramTest, AttachedScriptPassesThePreTranslationAndQuits) {
  const Outcome outcome = Start("--host headless --script " + Script("wait window Sample\nkey F5\nkey F5\nquit\n"));
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("F5 2\n"), std::string::npos) << outcome.out;
  const Outcome failed = Start("--host headless --script " + Script("expect #59648 Nothing\n"));
  EXPECT_EQ(failed.code, 1);
  EXPECT_NE(failed.err.find("line 1"), std::string::npos) << failed.err;
}

}  // namespace
