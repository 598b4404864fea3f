// The stand-ins started as the handheld starts them: each start appends its arguments to <name>.log beside the
// program and runs until it is terminated.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/kernel/handles.h"
#include "platform/kernel/process.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Starts the program folder's `name` with `command_line`; its handle, null when it did not start.
HANDLE Start(const char16_t* name, std::u16string command_line) {
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(name, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process)) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

// The log once it holds `lines` lines (a 10 s watchdog against a stand-in that never writes).
std::string LogWithLines(const fs::path& log, size_t lines) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string text;
  while (std::chrono::steady_clock::now() < give_up) {
    text = fs::exists(log) ? platform::testing::ReadFileBytes(log.string()) : std::string();
    if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return text;
}

TEST(DevStubs, RecordTheirArgumentsAndRunUntilTerminated) {
  for (const char* name : {"peghelp", "Tbn"}) {
    SCOPED_TRACE(name);
    platform::testing::TempFolder folder("devstubs");
    ASSERT_FALSE(folder.Path().empty());
    const fs::path program = fs::path(folder.Path()) / name;
    fs::copy_file(fs::path(DEVSTUB_FOLDER) / name, program);
    platform::ScopedSetting program_folder("program_folder", folder.Path());
    const std::u16string exe = std::u16string(name, name + std::char_traits<char>::length(name)) + u".exe";

    const HANDLE first = Start(exe.c_str(), u"file:\\Travonix\\CE_Navigation.htm");
    ASSERT_NE(first, nullptr);
    const HANDLE second = Start(exe.c_str(), u"x \"two words\" \"tab\there\" back\\slash");
    ASSERT_NE(second, nullptr);
    const std::string log = LogWithLines(program.string() + ".log", 2);
    // The two starts may write in either order; each line is whole.
    const std::string one = "file:\\Travonix\\CE_Navigation.htm\n";
    const std::string two = "x\ttwo words\ttab here\tback\\slash\n";
    EXPECT_TRUE(log == one + two || log == two + one) << log;

    EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "it runs until terminated";
    for (HANDLE process : {first, second}) {
      EXPECT_TRUE(TerminateProcess(process, 7));
      EXPECT_EQ(WaitForSingleObject(process, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
      CloseHandle(process);
    }
  }
}

}  // namespace
