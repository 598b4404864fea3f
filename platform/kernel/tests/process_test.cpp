// Child processes: command-line splitting, programs found in the program folder only, arguments passed
// literally (no shell), waitable handles, exit codes, TerminateProcess and ShellExecuteEx.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/process.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/sync.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

// Generous: only a broken test waits this long, a working one returns as soon as the child ends.
constexpr DWORD kChildTimeoutMs = 60000;
// SW_SHOW, as the desktop programs pass it (the show commands belong to the windowing half).
constexpr WORD kShowWindow = 5;

// What a child program wrote about itself.
struct ChildReport {
  // The folder the child ran in, spelt the host's way: the first test hands Run the backslash form
  // and compares this field with m_folder.Path().
  std::string folder;
  // The child's CHILD_PROBE environment variable as it saw it, or "(unset)" when its environment
  // had none.
  std::string probe;
  // The arguments after the program's own name, so the first entry is what the caller wrote behind
  // the name.
  std::vector<std::string> arguments;
};

TEST(CommandLine, SplitsByTheWindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> arguments;
  };
  // The lines are raw strings, so backslashes count as they appear. In a\\"b c" two backslashes
  // stand before the quote: they yield one, and the quote opens a group that keeps the blank,
  // giving the single argument a\b c.
  const Case kCases[] = {
      {"a b  c", {"a", "b", "c"}},
      {"a\t b", {"a", "b"}},
      {R"("two words" x)", {"two words", "x"}},
      {R"(in"side quo"tes)", {"inside quotes"}},
      {R"(C:\dir\file.txt)", {R"(C:\dir\file.txt)"}},    // Backslashes not before a quote are literal.
      {R"(a\\"b c")", {R"(a\b c)"}},                     // 2n backslashes + quote: n backslashes, quote groups.
      {R"(a\\\"b)", {R"(a\"b)"}},                        // 2n+1 backslashes + quote: n backslashes, literal quote.
      {R"("say \"hi\"")", {R"(say "hi")"}},
      {R"("a""b")", {R"(a"b)"}},                         // "" inside a group is a literal quote.
      {R"("" x)", {"", "x"}},                            // An empty quoted argument counts.
      {R"("unterminated group)", {"unterminated group"}},
      {"   ", {}},
      {"", {}},
  };
  for (const Case& c : kCases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.arguments) << c.line;
}

// Gives each test a fresh temporary folder that doubles as the program folder. Copies of one child
// binary are installed there under several names, Run starts them by command line, and Report
// reads back what they saw. The handle count taken in SetUp is compared in TearDown, so a test
// must close its handles before its body ends.
class Processes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    m_program_folder.emplace("program_folder", m_folder.Path());
    // Taken before the test body opens anything, so a later difference comes from a handle the
    // test left open.
    m_handles_before = platform::OpenHandleCount();
    // The names the tests run, spelt differently from how callers write them.
    Install("childprog");
    Install("PegHelp");
    std::filesystem::create_directories(m_folder.Path() + "/tools");
    // Sits one folder below the program folder: a full path reaches it, while the bare name
    // tbn.exe must be refused.
    Install("tools/Tbn");
    // Exists but cannot be run, which separates "no such file" from "not a program": CreateProcess
    // reports access denied for it, and ShellExecuteEx a missing association.
    ASSERT_TRUE(platform::testing::WriteFileBytes(m_folder.Path() + "/readme.txt", "not a program"));
  }
  // googletest runs this even after a failed ASSERT has left the body early, so such a test may
  // report a leaked handle on top of its real failure.
  void TearDown() override { EXPECT_EQ(platform::OpenHandleCount(), m_handles_before) << "a handle leaked"; }

  // copy_file throws when the target exists or its folder is missing, so a name can be installed
  // once per test and "tools" has to be created before tools/Tbn.
  void Install(const std::string& name) {
    std::filesystem::copy_file(PLATFORM_TEST_CHILD, m_folder.Path() + "/" + name);
  }

  // What the child installed as `name` wrote, after it ended.
  ChildReport Report(const std::string& name) {
    // The report is a run of zero-terminated fields: folder, probe, then the arguments. The bytes
    // D\0P\0a\0b c\0 become folder D, probe P and arguments {"a", "b c"}. Zero cannot occur inside
    // an argument, so blanks, quotes and shell characters survive the trip. The name must have the
    // installed spelling, because it is used as a host path here.
    std::vector<std::string> fields;
    std::string field;
    for (char c : platform::testing::ReadFileBytes(m_folder.Path() + "/" + name + ".args")) {
      if (c == '\0') {
        fields.push_back(field);
        field.clear();
      } else {
        field.push_back(c);
      }
    }
    ChildReport report;
    // A report without its two leading fields comes back empty. Its argument list then looks like
    // that of a child started without arguments, so a test that expects none also needs another
    // sign that the child ran.
    if (fields.size() < 2) return report;
    report.folder = fields[0];
    report.probe = fields[1];
    report.arguments.assign(fields.begin() + 2, fields.end());
    return report;
  }

  // Runs an 8-bit command line to its end; returns the exit code, or -1 when it could not start.
  int Run(std::string command_line, LPCSTR application = nullptr, LPCSTR directory = nullptr,
          const char* environment = nullptr) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // wShowWindow counts only when this flag is set.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = kShowWindow;
    PROCESS_INFORMATION information{};
    // The call takes a writable buffer, which is why the command line is a by-value std::string
    // and the environment needs a const_cast.
    if (!CreateProcessA(application, command_line.data(), nullptr, nullptr, TRUE,
                        NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE, const_cast<char*>(environment), directory,
                        &startup, &information)) {
      // No handles exist on this path, and the last error is left for the caller to check. The
      // value cannot be confused with the exit codes used here, which run from 0 to 255.
      return -1;
    }
    // The wait has to come first: a running child would give STILL_ACTIVE as its code, and its
    // report might not be written yet.
    EXPECT_EQ(WaitForSingleObject(information.hProcess, kChildTimeoutMs), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(information.hProcess, &code));
    // The call hands out two handles, and both must be closed or TearDown counts a leak.
    EXPECT_TRUE(CloseHandle(information.hThread));
    EXPECT_TRUE(CloseHandle(information.hProcess));
    return static_cast<int>(code);
  }

  // Only the separators change: /tmp/x becomes \tmp\x, a rooted path without a drive letter.
  std::string Win32Folder() const {
    std::string folder = m_folder.Path();
    std::replace(folder.begin(), folder.end(), '/', '\\');
    return folder;
  }

  platform::testing::TempFolder m_folder{"process_test"};
  // Declared after m_folder and therefore destroyed before it, so the setting does not outlive the
  // folder it names.
  std::optional<platform::ScopedSetting> m_program_folder;
  size_t m_handles_before = 0;
};

TEST_F(Processes, ArgumentsWithShellMetacharactersArePassedLiterally) {
  // To a shell these would chain commands, redirect, pipe, substitute and expand wildcards. Single
  // quotes do not group under the Windows rules either, so 'q' arrives with its quotes on.
  const std::string line =
      R"(ChildProg.exe "two words" plain "say \"hi\"" ; echo pwned > created | $(id) `id` * ? && exit 3 'q')";
  ASSERT_EQ(Run(line, nullptr, Win32Folder().c_str()), 0);
  const std::vector<std::string> expected = {
      "two words", "plain", R"(say "hi")", ";", "echo", "pwned", ">", "created", "|", "$(id)", "`id`", "*", "?",
      "&&", "exit", "3", "'q'"};
  const ChildReport report = Report("childprog");
  EXPECT_EQ(report.arguments, expected);
  // Compared as paths, element by element, so a doubled separator makes no difference.
  EXPECT_EQ(std::filesystem::path(report.folder), std::filesystem::path(m_folder.Path()));
  // The child's working folder is the temporary folder, so a redirection carried out by a shell
  // would have left its file right here.
  EXPECT_FALSE(std::filesystem::exists(m_folder.Path() + "/created")) << "a shell interpreted the line";
}

TEST_F(Processes, ExitCodesAndEnvironmentBlock) {
  // One installed file answers to three spellings: the bare name, the name with .EXE, and the name
  // in capitals. 255 is the largest code a host process can return by exiting.
  EXPECT_EQ(Run("childprog --exit=0"), 0);
  EXPECT_EQ(Run("childprog.EXE --exit=7"), 7);
  EXPECT_EQ(Run("CHILDPROG --exit=255"), 255);

  // A block is a row of zero-terminated strings closed by an empty one. The literal writes the
  // zero after OTHER=1, and its implicit terminator supplies the closing one.
  EXPECT_EQ(Run("childprog", nullptr, nullptr, "CHILD_PROBE=from block\0OTHER=1\0"), 0);
  EXPECT_EQ(Report("childprog").probe, "from block");
  // This run writes childprog.args again, so the first report had to be read before it started.
  EXPECT_EQ(Run("childprog", nullptr, nullptr, "OTHER=1\0"), 0);
  EXPECT_EQ(Report("childprog").probe, "(unset)") << "an environment block replaces ours";
}

TEST_F(Processes, ApplicationNameWithAndWithoutItselfOnTheCommandLine) {
  // With the application named separately, the first word of the line is dropped only if it names
  // that program. Here it does not, so it reaches the child as an argument; in the next call
  // PEGHELP.exe matches apart from case and is removed.
  ASSERT_EQ(Run("file:CE_Navigation.htm#Presettings", "peghelp.exe"), 0);
  EXPECT_EQ(Report("PegHelp").arguments, std::vector<std::string>{"file:CE_Navigation.htm#Presettings"});
  ASSERT_EQ(Run("PEGHELP.exe file:x", "peghelp.exe"), 0);
  EXPECT_EQ(Report("PegHelp").arguments, std::vector<std::string>{"file:x"});

  // The wide form, as the handheld calls it.
  std::u16string line = u"file:Help.htm#Topic";
  PROCESS_INFORMATION information{};
  // The startup record may be null, as it is here and in the TerminateProcess test.
  ASSERT_TRUE(CreateProcessW(u"PegHelp.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                             &information));
  EXPECT_EQ(GetProcessId(information.hProcess), information.dwProcessId);
  EXPECT_EQ(WaitForSingleObject(information.hProcess, kChildTimeoutMs), WAIT_OBJECT_0);
  // A timeout of zero only polls, so the thread handle must already be signalled at the moment the
  // process handle is.
  EXPECT_EQ(WaitForSingleObject(information.hThread, 0), WAIT_OBJECT_0) << "the thread handle ends with the process";
  EXPECT_TRUE(CloseHandle(information.hThread));
  EXPECT_TRUE(CloseHandle(information.hProcess));
  EXPECT_EQ(Report("PegHelp").arguments, std::vector<std::string>{"file:Help.htm#Topic"});
}

TEST_F(Processes, FullWin32PathMapsThroughThePathLayer) {
  // The path is rooted, which lets it reach below the program folder. \TOOLS\tbn.exe has to find
  // tools/Tbn although case and extension differ, and the quotes keep the path one word should the
  // folder contain a blank.
  ASSERT_EQ(Run("\"" + Win32Folder() + "\\TOOLS\\tbn.exe\" --exit=4"), 4);
  EXPECT_EQ(Report("tools/Tbn").arguments, std::vector<std::string>{"--exit=4"});
}

TEST_F(Processes, OnlyProgramsOfTheProgramFolderRun) {
  const char* const kRefused[] = {
      "missing.exe",     // Nowhere.
      "sh -c true",      // On the host's PATH, not in the program folder.
      "ls.exe",
      "tbn.exe",         // Below the program folder, not in it.
      "",
  };
  for (const char* line : kRefused) {
    // Cleared for each row, so the code left by the previous refusal cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(Run(line), -1) << line;
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << line;
  }
  EXPECT_EQ(Run("readme.txt"), -1);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << "a file that is no program";
  EXPECT_EQ(Run("childprog", nullptr, "no-such-folder"), -1);
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);

  PROCESS_INFORMATION information{};
  // With neither an application nor a line there is nothing to look up, so this is a bad
  // parameter, whereas the empty line above counts as a program not found.
  EXPECT_FALSE(CreateProcessA(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &information));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Processes, TerminateProcessSetsTheExitCodeAndSignalsBothHandles) {
  // With --wait the child stays alive, which gives the checks below a running process to look at
  // and to end.
  std::string line = "childprog --wait";
  PROCESS_INFORMATION information{};
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                             &information));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(information.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(information.hProcess, 0), WAIT_TIMEOUT);

  EXPECT_TRUE(TerminateProcess(information.hProcess, 42));
  // The wait asks for all handles, so it succeeds only once both the process and the thread handle
  // are signalled.
  HANDLE both[2] = {information.hProcess, information.hThread};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, kChildTimeoutMs), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(information.hProcess, &code));
  EXPECT_EQ(code, 42u);
  // Ending it twice is refused, and the code of the first call stays: 42 is read again below, not
  // 1.
  EXPECT_FALSE(TerminateProcess(information.hProcess, 1)) << "the process has already ended";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(GetExitCodeProcess(information.hProcess, &code));
  EXPECT_EQ(code, 42u);

  EXPECT_TRUE(CloseHandle(information.hThread));
  EXPECT_TRUE(CloseHandle(information.hProcess));
  EXPECT_FALSE(TerminateProcess(information.hProcess, 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Processes, StandardHandlesFromStartupInfo) {
  const std::string output = m_folder.Path() + "/output.txt";
  // The security attributes are null, yet the child can write to this file: naming the handle in
  // the startup record is enough here.
  HANDLE file = CreateFileA(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;  // No input: the null device.
  startup.hStdOutput = file;
  startup.hStdError = file;
  std::string line = "childprog --stdout first \"second line\"";
  PROCESS_INFORMATION information{};
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                             &information));
  EXPECT_EQ(WaitForSingleObject(information.hProcess, kChildTimeoutMs), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(information.hThread));
  EXPECT_TRUE(CloseHandle(information.hProcess));
  EXPECT_TRUE(CloseHandle(file));
  // The child prints each argument after --stdout on its own line. The quoted pair arrives as one
  // argument and therefore takes one line.
  EXPECT_EQ(platform::testing::ReadFileBytes(output), "first\nsecond line\n");

  // A handle that is no stream cannot stand for one.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  startup.hStdOutput = event;
  EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                              &information));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(CloseHandle(event));
}

TEST_F(Processes, CurrentProcessPseudoHandle) {
  DWORD code = 0;
  // The pseudo handle is not an opened one: it is not closed here, and the handle count still has
  // to match in TearDown.
  EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(GetProcessId(GetCurrentProcess()), GetCurrentProcessId());
}

TEST_F(Processes, TimesAndPeakMemoryOfAChildThatEnded) {
  // FILETIME counts units of 100 ns in two 32-bit halves. The high half is widened before the
  // shift, since shifting a 32-bit value by 32 is undefined.
  const auto units = [](const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION information{};
  std::string line = "childprog --burn=48";
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &information));
  // Waiting first makes the totals final. They are read through the process handle after the child
  // has ended, so that handle must stay open until both queries are done.
  ASSERT_EQ(WaitForSingleObject(information.hProcess, kChildTimeoutMs), WAIT_OBJECT_0);
  FILETIME created{}, ended{}, kernel{}, user{};
  ASSERT_TRUE(GetProcessTimes(information.hProcess, &created, &ended, &kernel, &user));
  // 200000 units of 100 ns are 20 ms, for kernel and user time together, because the split between
  // them is up to the host.
  EXPECT_GE(units(kernel) + units(user), 200000u) << "the child used 20 ms of CPU";
  EXPECT_GE(units(ended), units(created));
  EXPECT_GT(units(created), 0u);
  PROCESS_MEMORY_COUNTERS counters{};
  ASSERT_TRUE(GetProcessMemoryInfo(information.hProcess, &counters, sizeof counters));
  // 48 << 20 is 50331648 bytes, the 48 MB that --burn=48 asked for.
  EXPECT_GE(counters.PeakWorkingSetSize, SIZE_T{48} << 20);
  EXPECT_TRUE(CloseHandle(information.hThread));
  EXPECT_TRUE(CloseHandle(information.hProcess));

  // The calling process has running totals; a handle that is no process has none.
  ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user));
  EXPECT_GT(units(kernel) + units(user), 0u);
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters));
  EXPECT_GT(counters.PeakWorkingSetSize, 0u);
  EXPECT_FALSE(GetProcessTimes(nullptr, &created, &ended, &kernel, &user));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A size one byte short of the record is refused, and so is an affinity mask that leaves no
  // processor.
  EXPECT_FALSE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters - 1));
  EXPECT_FALSE(SetProcessAffinityMask(GetCurrentProcess(), 0));
}

TEST_F(Processes, ShellExecuteRunsAProgramWithItsParametersAsOneArgument) {
  // Makes the temporary folder the root of device paths, so \Tools\Tbn.exe in the second row leads
  // to tools/Tbn below it.
  platform::ScopedSetting device_root("device_root", m_folder.Path());
  struct Case {
    const char16_t* verb;
    const char16_t* file;
    const char16_t* parameters;
    const char* installed;  // The program that runs.
    std::vector<std::string> arguments;
  };
  // Unlike a command line, the parameters are not split: blanks, quotes and semicolons stay in one
  // argument, and null gives no argument at all. The verb matches without regard to case, and a
  // null verb means open.
  const Case kCases[] = {
      {u"Open", u"peghelp.exe", u"file:CE Navigation.htm#Select Destination", "PegHelp",
       {"file:CE Navigation.htm#Select Destination"}},
      {u"open", u"\\Tools\\Tbn.exe", nullptr, "tools/Tbn", {}},
      {nullptr, u"ChildProg.exe", u"a \"b\" ; rm -rf x", "childprog", {"a \"b\" ; rm -rf x"}},
  };
  for (const Case& c : kCases) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // SEE_MASK_NOCLOSEPROCESS is what makes the call return hProcess, and it leaves the closing to
    // the caller.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = c.verb;
    info.lpFile = c.file;
    info.lpParameters = c.parameters;
    info.nShow = kShowWindow;
    ASSERT_TRUE(ShellExecuteExW(&info)) << c.installed;
    // By the shell's convention values above 32 mean success and smaller ones are error codes.
    EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
    ASSERT_NE(info.hProcess, nullptr);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, kChildTimeoutMs), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_EQ(Report(c.installed).arguments, c.arguments) << c.installed;
  }
}

TEST_F(Processes, ShellExecuteFailsCleanlyOnWhatItCannotRun) {
  struct Case {
    const char16_t* verb;
    const char16_t* file;
    DWORD error;
    INT_PTR code;
  };
  // Each failure is reported twice: as the last error and as an SE_ERR code in hInstApp. The print
  // row names a program that exists, so there the verb alone causes the refusal.
  const Case kCases[] = {
      {u"open", u"nothere.exe", ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
      {u"open", u"readme.txt", ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},  // Documents are not opened.
      {u"print", u"peghelp.exe", ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
      {u"open", nullptr, ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
  };
  for (const Case& c : kCases) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = c.verb;
    info.lpFile = c.file;
    // A non-null value put in beforehand, so the null check below shows that a failed call clears
    // the field.
    info.hProcess = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(info.hInstApp), c.code);
    EXPECT_EQ(info.hProcess, nullptr);
  }
  SHELLEXECUTEINFOW device_sized{};
  // The size does not match the record of this build, so the call is refused although the program
  // named next is installed.
  device_sized.cbSize = 60;  // the record as a 32-bit device lays it out
  device_sized.lpFile = u"peghelp.exe";
  EXPECT_FALSE(ShellExecuteExW(&device_sized));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(ShellExecuteExW(nullptr));
}

}  // namespace
