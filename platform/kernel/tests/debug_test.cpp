// The message sink: debug texts in the recorder and the log file, message boxes recorded and answered without
// blocking, FormatMessage texts and buffer limits.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/kernel/debug.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::testing::ReadFileBytes;

// Starts each test with an empty recorder, no scripted answers and no handler, and leaves it so.
class Sink : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // The recorder, the recorded boxes and the handler outlive a single test, so whatever one test
  // left would show up in the next one's counts.
  static void Reset() {
    platform::ClearDebugLog();
    platform::ClearRecordedMessageBoxes();
    platform::SetMessageBoxHandler(nullptr);
  }
};

TEST_F(Sink, DebugTextsReachTheRecorderAndTheLogFileInUtf8) {
  platform::testing::TempFolder folder("debug_test");
  ASSERT_FALSE(folder.Path().empty());
  const std::string log = folder.Path() + "/debug.log";
  // Declared after the folder and therefore undone first, so the log setting no longer names a
  // file in a folder that is already gone.
  platform::ScopedSetting debug_log("debug_log", log);

  OutputDebugStringA("Code: caf\xE9\n");  // Windows-1252 e-acute.
  OutputDebugStringW(u"NO_MEMORY_IN_CACHE");
  // A null text is accepted and recorded as an empty one, which also gives an empty line in the
  // log file.
  OutputDebugStringA(nullptr);

  // The recorder holds UTF-8 whatever the caller passed: the Windows-1252 byte E9 becomes C3 A9,
  // and the wide text is converted too.
  const std::vector<std::string> expected = {"Code: caf\xC3\xA9\n", "NO_MEMORY_IN_CACHE", ""};
  EXPECT_EQ(platform::DebugLog(), expected);
  // Every text ends a line in the file, so texts without a line end do not run together.
  EXPECT_EQ(ReadFileBytes(log), "Code: caf\xC3\xA9\nNO_MEMORY_IN_CACHE\n\n");

  platform::ClearDebugLog();
  EXPECT_TRUE(platform::DebugLog().empty());
  EXPECT_FALSE(ReadFileBytes(log).empty()) << "clearing the recorder leaves the log file alone";
}

TEST_F(Sink, UnwritableLogFileDoesNotFailTheCaller) {
  // The folder does not exist, so the log cannot be opened; the text must reach the recorder all
  // the same.
  platform::ScopedSetting debug_log("debug_log", "/nonexistent-folder/debug.log");
  OutputDebugStringA("still recorded");
  EXPECT_EQ(platform::DebugLog(), std::vector<std::string>{"still recorded"});
}

TEST_F(Sink, RecorderKeepsTheLatestTexts) {
  // Five texts more than fit: 0 to 4 are dropped from the front, 5 becomes the oldest and capacity
  // + 4 the newest.
  for (size_t i = 0; i < platform::kDebugLogCapacity + 5; ++i) OutputDebugStringA(std::to_string(i).c_str());
  const auto texts = platform::DebugLog();
  ASSERT_EQ(texts.size(), platform::kDebugLogCapacity);
  EXPECT_EQ(texts.front(), "5");
  EXPECT_EQ(texts.back(), std::to_string(platform::kDebugLogCapacity + 4));
}

TEST_F(Sink, MessageBoxAnswersWithTheDefaultButton) {
  struct Case {
    UINT type;
    int answer;
  };
  // The low bits of the type choose the button set, MB_DEFBUTTON2 or 3 the position within it, and
  // an icon flag must not affect the answer. MB_YESNOCANCEL with the second button gives IDNO,
  // with the third IDCANCEL.
  const Case kCases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},  // No third button: the first is the default.
      {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONWARNING, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_RETRYCANCEL | MB_ICONINFORMATION, IDRETRY},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(platform::DefaultMessageBoxAnswer(c.type), c.answer) << std::hex << c.type;
    // The real call must agree with the pure function, which records nothing itself: the count
    // after the loop is one box for one case.
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.answer) << std::hex << c.type;
  }
  EXPECT_EQ(platform::RecordedMessageBoxes().size(), std::size(kCases));
}

TEST_F(Sink, MessageBoxRecordsLogsAndTakesScriptedAnswersFirst) {
  std::vector<std::string> handled;
  platform::SetMessageBoxHandler([&](HWND, const std::string& text, const std::string& caption, UINT) {
    handled.push_back(caption + "|" + text);
    return IDRETRY;
  });
  // Scripted answers are used up in the order given, ahead of the handler. They are returned as
  // they stand: the first box has just an OK button and still answers IDNO.
  platform::ScriptMessageBoxAnswer(IDNO);
  platform::ScriptMessageBoxAnswer(IDCANCEL);

  EXPECT_EQ(MessageBoxA(nullptr, "FSR import error:\r\nbad\r\nin file:\r\nx.fsr", "Fatal error!", MB_OK), IDNO);
  // The wide call draws from the same queue and lands in the same record, converted to UTF-8.
  EXPECT_EQ(MessageBoxW(nullptr, u"Seek error", u"MapManager Error", MB_YESNO), IDCANCEL);
  // Both scripted answers are spent, so this box is the first to reach the handler, which sees the
  // text in UTF-8 and the default caption.
  EXPECT_EQ(MessageBoxA(nullptr, "caf\xE9", nullptr, MB_OK | MB_ICONERROR), IDRETRY);
  EXPECT_EQ(handled, std::vector<std::string>{"Error|caf\xC3\xA9"}) << "scripted answers bypass the handler";

  const auto boxes = platform::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Fatal error!");
  EXPECT_EQ(boxes[0].text, "FSR import error:\r\nbad\r\nin file:\r\nx.fsr");
  EXPECT_EQ(boxes[0].type, MB_OK);
  EXPECT_EQ(boxes[0].answer, IDNO);
  EXPECT_EQ(boxes[1].caption, "MapManager Error");
  EXPECT_EQ(boxes[1].type, MB_YESNO);
  EXPECT_EQ(boxes[2].caption, "Error") << "a box without caption gets the default title";
  EXPECT_EQ(boxes[2].type, MB_OK | MB_ICONERROR);
  EXPECT_EQ(boxes[2].answer, IDRETRY);

  const auto texts = platform::DebugLog();
  // A box also leaves one debug text, made of its caption and its text on a single line.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1], "MessageBox MapManager Error: Seek error\n");

  platform::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_YESNO | MB_DEFBUTTON2), IDNO) << "back to the default answer";
}

TEST_F(Sink, MessageBoxFromAWorkerThreadDoesNotBlock) {
  int answer = 0;
  // The worker writes answer and the test reads it after the join, so no lock is needed. A box
  // that waited for a user would hang the join.
  std::thread worker([&] { answer = MessageBoxA(nullptr, "Error in area hierarchy.", "Error", MB_OK); });
  worker.join();
  EXPECT_EQ(answer, IDOK);
  ASSERT_EQ(platform::RecordedMessageBoxes().size(), 1u);
}

TEST(FormatMessage, SystemTextEndsWithALineBreakAndReturnsItsLength) {
  // The system text is the plain error text plus a line break, and the returned length counts the
  // break but not the terminator.
  const std::string expected = std::string(platform::ErrorText(ERROR_FILE_NOT_FOUND)) + "\r\n";
  char buffer[512];
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer,
                                      sizeof buffer, nullptr);
  EXPECT_EQ(length, expected.size());
  EXPECT_EQ(std::string(buffer), expected);

  WCHAR wide[512];
  // The wide call takes its size in characters, not bytes, hence 512 and not sizeof.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, wide, 512, nullptr),
            expected.size());
  // Widening byte by byte is enough here because this error text is plain ASCII.
  EXPECT_EQ(std::u16string(wide), std::u16string(expected.begin(), expected.end()));
}

TEST(FormatMessage, TooSmallBufferFailsAndHoldsTheCutText) {
  const std::string full = std::string(platform::ErrorText(ERROR_ACCESS_DENIED)) + "\r\n";
  const DWORD length = static_cast<DWORD>(full.size());
  struct Case {
    DWORD size;
    DWORD result;
  };
  // The size includes the terminator: a buffer of exactly length characters is one short and
  // fails, length + 1 fits. Size 1 has room for the terminator alone.
  const Case kCases[] = {{1, 0}, {10, 0}, {length, 0}, {length + 1, length}};
  for (const Case& c : kCases) {
    char buffer[512];
    // Filled with x so that a cut text without its terminator would run on and fail the
    // comparison.
    std::memset(buffer, 'x', sizeof buffer);
    SetLastError(0);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buffer, c.size, nullptr),
              c.result)
        << c.size;
    // What is kept is the size less one for the terminator: size 10 keeps 9 characters, and length
    // + 1 keeps the whole text.
    const size_t kept = std::min<size_t>(length, c.size - 1);
    EXPECT_EQ(std::string(buffer), full.substr(0, kept)) << c.size;
    EXPECT_EQ(GetLastError(), c.result == 0 ? ERROR_INSUFFICIENT_BUFFER : 0u) << c.size;
  }
}

TEST(FormatMessage, AllocatedBufferIsFreedWithLocalFree) {
  const std::string expected = std::string(platform::ErrorText(ERROR_MOD_NOT_FOUND)) + "\r\n";
  char* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer that
  // receives the new block, hence the cast; the size is then a minimum, and 0 asks for no more
  // than the text needs.
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                                      ERROR_MOD_NOT_FOUND, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(length, expected.size());
  EXPECT_EQ(std::string(text), expected);
  // LocalFree returns null on success. The caller owns the block, so both texts of this test must
  // be freed.
  EXPECT_EQ(LocalFree(text), nullptr);

  WCHAR* wide = nullptr;
  ASSERT_GT(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_MOD_NOT_FOUND,
                           0, reinterpret_cast<LPWSTR>(&wide), 0, nullptr),
            0u);
  EXPECT_EQ(LocalFree(wide), nullptr);
}

TEST(FormatMessage, StringSourceEscapesAndInserts) {
  struct Case {
    const char* pattern;
    DWORD flags;
    const char* expected;  // nullptr: the call fails with ERROR_INVALID_PARAMETER.
  };
  const Case kCases[] = {
      {"plain", 0, "plain"},
      {"a%nb%rc%td%%e%.f%!", 0, "a\r\nb\rc\td%e.f!"},
      {"cut here%0 never", 0, "cut here"},
      // "%!" after an insert: a bare "!" would open an insert format.
      {"Cannot find %1 in %2%!", FORMAT_MESSAGE_ARGUMENT_ARRAY, "Cannot find VXA_Mount in Vxa32.dll!"},
      {"keep %1 and %12", FORMAT_MESSAGE_IGNORE_INSERTS, "keep %1 and %12"},
      {"needs %1", 0, nullptr},                                    // Inserts without arguments.
      {"format %1!d!", FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr},     // Insert formats are not supported.
  };
  // Passed in every case, also where the flags do not announce an argument array. There an insert
  // must be refused rather than read from this array.
  const char* inserts[] = {"VXA_Mount", "Vxa32.dll"};
  for (const Case& c : kCases) {
    char buffer[256];
    SetLastError(0);
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | c.flags, c.pattern, 0, 0, buffer, sizeof buffer,
                                        reinterpret_cast<va_list*>(const_cast<char**>(inserts)));
    if (c.expected == nullptr) {
      EXPECT_EQ(length, 0u) << c.pattern;
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.pattern;
      continue;
    }
    // Built from the returned length, so a wrong length fails as surely as wrong text. For the %0
    // case it also shows that nothing after the mark was counted.
    EXPECT_EQ(std::string(buffer, length), c.expected) << c.pattern;
  }

  WCHAR wide[64];
  const WCHAR* wide_inserts[] = {u"x"};
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, u"[%1]%n", 0, 0, wide, 64,
                           reinterpret_cast<va_list*>(const_cast<WCHAR**>(wide_inserts))),
            5u);
  // One insert of one character between the brackets plus the line break: five characters, as the
  // call returned.
  EXPECT_EQ(std::u16string(wide), u"[x]\r\n");
}

TEST(FormatMessage, RefusesUnsupportedSources) {
  char buffer[64];
  // No source flag at all; the calls below name a module source, which is not supported, and a
  // string source without a string.
  EXPECT_EQ(FormatMessageA(0, nullptr, 2, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE, nullptr, 2, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, nullptr, 0, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
