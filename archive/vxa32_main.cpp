// The standalone `vxa32` command: the archive tool on the console, with its questions and its break handler.

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_tool.h"
#include "platform/kernel/codepage.h"

namespace {

std::atomic<bool> g_break{false};

extern "C" void OnBreak(int) { g_break.store(true); }

class Console : public vxa::ToolConsole {
 public:
  char Ask(const std::string& question) override {
    for (;;) {
      std::fputs(platform::Cp1252ToUtf8(question).c_str(), stdout);
      std::fflush(stdout);
      const std::string word = ReadLine();
      if (g_break.load()) return 'S';  // the tool stops at its next step with "User break !!!"
      std::fputs("\n", stderr);
      size_t i = 0;
      while (i < word.size() && std::isspace(static_cast<unsigned char>(word[i]))) ++i;
      if (i == word.size()) {
        if (std::feof(stdin)) return 'Q';  // no console left to answer
        continue;
      }
      const char answer = static_cast<char>(std::toupper(static_cast<unsigned char>(word[i])));
      if (answer == 'Y' || answer == 'N' || answer == 'S' || answer == 'Q') return answer;
    }
  }

  std::string AskLine(const std::string& prompt) override {
    std::fputs(prompt.c_str(), stdout);
    std::fflush(stdout);
    std::string line = platform::Utf8ToCp1252(ReadLine());
    size_t end = 0;
    while (end < line.size() && static_cast<unsigned char>(line[end]) >= 0x20) ++end;
    return line.substr(0, end);
  }

 private:
  static std::string ReadLine() {
    char buffer[512];
    return std::fgets(buffer, sizeof buffer, stdin) ? std::string(buffer) : std::string();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The break handler only raises a flag: the tool stops at the next entry or block, removes its temporary file
  // (an archive being created is never in place before it is complete) and fails with "User break !!!".
  std::signal(SIGINT, OnBreak);
  std::signal(SIGTERM, OnBreak);
  Console console;
  vxa::ArchiveTool tool;
  tool.SetConsole(&console);
  tool.SetBreakFlag(&g_break);
  // The console speaks UTF-8; the tool's names and texts are Windows-1252, like every 8-bit path of the system.
  // The listing goes to the standard output, errors to the standard error.
  tool.SetOutput([](std::string_view text) {
    const std::string utf8 = platform::Cp1252ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  });
  tool.SetErrorOutput([](std::string_view text) {
    std::fflush(stdout);
    const std::string utf8 = platform::Cp1252ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  });
  std::vector<std::string> args{"vxa32"};
  for (int i = 1; i < argc; ++i) {
    // A character the code page lacks would become "?", a wildcard that matches other files: refuse it.
    const std::string text = platform::Utf8ToCp1252(argv[i]);
    if (platform::Cp1252ToUtf8(text) != argv[i]) {
      std::fprintf(stderr, "vxa32: the argument '%s' cannot be represented in the 8-bit code page\n", argv[i]);
      return 1;
    }
    args.push_back(text);
  }
  const int result = tool.Main(args);
  std::fflush(stdout);
  if (tool.QuitRequested()) return 0;
  return result;
}
