// The archive tool: creates, lists, tests and extracts ".vxa" archives from a command line ("vxa32 c maps.vxa
// *.fsr"). The export tool runs it in-process after packing an extract; the standalone `vxa32` command runs it on
// the console. Creation goes through vxa::ArchiveWriter, the other commands through vxa::ArchiveReader.
//
// In-process use never ends the process, installs no signal handler and asks nothing: without a console the
// questions are answered "yes" when the y switch is on and "no" otherwise (a folder is not made, an existing file
// is not overwritten; the entry is skipped). Relative names resolve against the tool's working folder, never by
// changing the process's current directory.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/vxa_writer.h"

namespace vxa {

class ArchiveReader;

// Switch and rule flag bits.
constexpr uint16_t kFlagMethodMask = 3;
constexpr uint16_t kFlagAlign = 4;
constexpr uint16_t kFlagRecurse = 8;
constexpr uint16_t kFlagDebug = 0x10;
constexpr uint16_t kFlagYesToAll = 0x20;

// Errors of rule building.
constexpr int kRuleNoMemory = -1;
constexpr int kRuleBadName = -2;
constexpr int kRuleScriptNotFound = -3;

// Longest pattern, source and target folder of a rule.
constexpr size_t kMaxRuleText = 260;

// Which files go into an archive, under which stored path and with which method; and, for the other commands,
// which entries are selected and where they are written.
struct ArchiveRule {
  uint16_t flags = 0;   // method in the two low bits, kFlagAlign, kFlagRecurse
  std::string pattern;  // upper case
  std::string source;   // empty, or ending in "\" or ":"
  std::string target;   // empty, or ending in "\"
};

// Questions of the console (the standalone command only).
class ToolConsole {
 public:
  virtual ~ToolConsole() = default;
  // Prints the question and returns the upper-cased first character of the answer: 'Y', 'N', 'S' or 'Q'.
  virtual char Ask(const std::string& question) = 0;
  // Prints the prompt and returns the line typed, cut at its first control character.
  virtual std::string AskLine(const std::string& prompt) = 0;
};

class ArchiveTool {
 public:
  ArchiveTool();
  ~ArchiveTool();
  ArchiveTool(const ArchiveTool&) = delete;
  ArchiveTool& operator=(const ArchiveTool&) = delete;

  // Splits `text` into arguments (white space; a leading double quote runs to the next one; at most 64 arguments
  // with the tool name) and runs them. True when the tool ended with result 0.
  bool RunCommandLine(const std::string& text, const std::string& working_folder = "");
  // `args` without the tool name. Relative names resolve against `working_folder` (empty: the current folder).
  bool Run(const std::vector<std::string>& args, const std::string& working_folder = "");
  // `args` begins with the tool name; 0 on success (and after "--help", which prints the usage), 1 on any error or
  // usage problem: a file that fails its check, a creation whose rules match no file.
  int Main(const std::vector<std::string>& args);

  // Rules (the names after the archive name); 0 or a negative kRule error.
  int BuildRules(const std::vector<std::string>& names);
  // One script line with the script's default flags, which keyword lines change.
  int ParseScriptLine(const std::string& line, uint16_t* default_flags);
  // Fills the rule's pattern and folders from a file-name text; 0 or kRuleBadName.
  int ParseName(const std::string& text, ArchiveRule* rule, bool report);
  static bool MatchName(std::string_view pattern, std::string_view name);
  // Adds the files of `folder` (absolute, ending in "\") that the rule selects; the number added or -1.
  int CollectRule(const ArchiveRule& rule, const std::string& folder, const std::string& relative, int depth);

  static std::vector<std::string> SplitCommandLine(const std::string& text);
  // A stored path that could lead a file outside the extraction folder: absolute ("\", "/", "\\server", a drive),
  // a ".." segment, a colon, or control characters. Extraction refuses such entries and creation never stores one.
  static bool IsHostileStoredPath(const std::string& path);
  // The archive file for a name: absolute, with the extension ".VXA".
  std::string ArchivePath(const std::string& name) const;

  // Messages go here (default: the standard output).
  void SetOutput(std::function<void(std::string_view)> output) { m_output = std::move(output); }
  // Error messages go here; unset (the default), they go with the other messages.
  void SetErrorOutput(std::function<void(std::string_view)> output) { m_error_output = std::move(output); }
  // The console that answers questions; null (the default) answers them as described above.
  void SetConsole(ToolConsole* console) { m_console = console; }
  // A flag that a break handler raises; the running command stops, cleans up and fails with "User break !!!".
  void SetBreakFlag(const std::atomic<bool>* flag) { m_break = flag; }
  // True after a console answer 'Q' ended the last run (the standalone command then ends with exit code 0).
  bool QuitRequested() const { return m_quit; }

  uint16_t Switches() const { return m_switches; }
  const std::vector<ArchiveRule>& Rules() const { return m_rules; }
  const std::string& Comment() const { return m_writer.Comment(); }
  const std::string& Copyright() const { return m_writer.Copyright(); }

 private:
  struct Selected;

  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void PrintUsage();
  bool Interrupted();
  std::string Absolute(const std::string& name) const;
  int CreateLibrary();
  int OpenLibrary(ArchiveReader& reader);
  int ReadSelection(ArchiveReader& reader, std::vector<Selected>* selected);
  int ListLibrary();
  int TestLibrary();
  int ExtractLibrary(bool with_paths);
  bool SelectEntry(const std::string& stored_path, std::string* output_path) const;
  char Ask(const std::string& question);
  bool MakeFolders(const std::string& path, bool* skipped);
  void AddRule(const ArchiveRule& rule);

  uint16_t m_switches = 2;  // keep their values from one run to the next
  char m_command = 0;
  std::string m_working_folder;
  std::string m_archive;
  std::vector<ArchiveRule> m_rules;
  ArchiveWriter m_writer;
  std::function<void(std::string_view)> m_output;
  std::function<void(std::string_view)> m_error_output;
  ToolConsole* m_console = nullptr;
  const std::atomic<bool>* m_break = nullptr;
  bool m_quit = false;
};

}  // namespace vxa
