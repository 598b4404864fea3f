// The archive tool's command interpreter: command line, switches, archive name, and the commands create, list,
// test and extract.

#include "archive/archive_tool.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "archive/vxa_reader.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/files.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/systime.h"

namespace vxa {

namespace {

// Runs one archive command from a list of arguments or a single command line. Main reads the
// command letter, the switches and the archive name, has BuildRules fill m_rules, and then
// dispatches. Creating collects entries into m_writer for every rule before anything is written.
// Listing, testing and extracting share OpenLibrary and ReadSelection, which uses SelectEntry to
// keep the files the rules match. The commands return 0 for success and 1 for failure, and Run
// turns that into a bool.
constexpr size_t kMaxArguments = 64;

const char* const kUsage[] = {
    "VXA32 archive tool  Version 1.002",
    "",
    "Usage: VXA32 <command> [-<sw>[-<sw>...]] <library[.VXA]> [<filenames>...]",
    "  <command>",
    "    c: Create library                 l: List contents of library",
    "    e: Extract files from library     x: eXtract files with full pathname",
    "    t: Test integrity of library",
    "  <sw>",
    "    y: assume Yes on all quaries      m: with Method 0, 1, 2",
    "    r: Recurse subdirectories         a: with Alignment",
    "    d: Debug messages",
    "  <filenames>",
    "      'String' with an optional drive specifier, path, and file",
    "      name of the file to be found. The file name portion can",
    "      contain wildcard match characters (? and *).",
    "    OR",
    "      @file_name: script file containing rules to add or view etc.",
    "      <;>|<METHOD#>|<RECURSE>|<NORECURSE>|<ALIGN>|<NOALIGN>",
    "      <COMMENT> comment string",
    "      <COPYRIGHT> copyright string",
    "      'String' [AS <path>][METHOD#][RECURSE][NORECURSE][ALIGN][NOALIGN]",
};

// A drive such as "C:X" counts as absolute even without a backslash, so it is never joined to the
// working folder.
bool IsAbsolute(const std::string& path) {
  return (!path.empty() && (path[0] == '\\' || path[0] == '/')) || (path.size() >= 2 && path[1] == ':');
}

// The names are four characters wide to fill the listing's method column.
const char* MethodName(uint16_t method) { return method == 1 ? "LZSS" : method == 2 ? "ZIP " : "NONE"; }

// Splits the packed value back into its halves and converts it to UTC; when the conversion fails,
// the value is used unchanged.
FILETIME ToUtc(uint64_t local) {
  FILETIME l{static_cast<DWORD>(local), static_cast<DWORD>(local >> 32)};
  FILETIME utc{};
  if (!LocalFileTimeToFileTime(&l, &utc)) utc = l;
  return utc;
}

// True when some existing component of the host path below the extraction folder `root_host` is a symbolic link
// (the folder itself may be reached through one: the user chose it).
bool CrossesLink(const std::string& root_host, const std::string& host) {
  std::error_code ec;
  std::filesystem::path walk;
  for (const auto& part : std::filesystem::path(host)) {
    walk /= part;
    // Components up to the length of the extraction folder's path are passed over, which leaves
    // the folder itself out of the test.
    if (walk.string().size() <= root_host.size()) continue;
    // symlink_status looks at the link itself and does not follow it. With the error code, a
    // component that does not exist yet counts as no link instead of throwing.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(walk, ec))) return true;
  }
  return false;
}

}  // namespace

// True for an empty path, a leading separator, a ".." component, a control character or a colon.
// Both slash kinds separate components. In "A\..\B" the second component runs from 2 to 4 and is
// exactly "..", so the path is refused; "A..B" and "A\...\B" pass. CollectRule applies this before
// storing a file and ExtractLibrary before writing one.
bool ArchiveTool::IsHostileStoredPath(const std::string& path) {
  if (path.empty() || path[0] == '\\' || path[0] == '/') return true;
  size_t start = 0;
  // Runs one step past the end so that the last component is checked as well.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (path.compare(start, i - start, "..") == 0 && i - start == 2) return true;
      start = i + 1;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c < 0x20 || c == 0x7F || c == ':') return true;
  }
  return false;
}

// One file chosen for listing, testing or extracting: path and times come from `list`; offset,
// size, attributes and checksum from `record`.
struct ArchiveTool::Selected {
  ListRecord list;
  DirectoryRecord record;
  std::string output;  // from the matching rule, relative to the working folder unless the rule's folder is absolute
};

ArchiveTool::ArchiveTool()
    : m_output([](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }) {}

ArchiveTool::~ArchiveTool() = default;

namespace {

std::string Format(const char* format, va_list args) {
  // The measuring call uses up its argument list, so it works on a copy and `args` stays fresh for
  // the real formatting.
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A formatting error or an empty result gives an empty string. Otherwise the string has the
  // exact length, and the terminator falls on the string's own.
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

}  // namespace

void ArchiveTool::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  if (m_output) m_output(text);
}

// Errors go to their own output when one is set and otherwise join the normal output.
void ArchiveTool::Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  if (m_error_output) {
    m_error_output(text);
  } else if (m_output) {
    m_output(text);
  }
}

void ArchiveTool::PrintUsage() {
  for (const char* line : kUsage) Print("%s\n", line);
}

// Without a break flag the run cannot be interrupted. The loops over files poll this, and the
// writer receives the same flag.
bool ArchiveTool::Interrupted() { return m_break && m_break->load(); }

// Joins a relative name to the working folder and normalises it: "." in "D:\JOB" becomes "D:\JOB".
// An empty working folder leaves the name to the process's current folder.
std::string ArchiveTool::Absolute(const std::string& name) const {
  const std::string joined = IsAbsolute(name) || m_working_folder.empty() ? name : m_working_folder + "\\" + name;
  char buffer[MAX_PATH + 1] = {};
  const DWORD n = GetFullPathNameA(joined.c_str(), sizeof buffer, buffer, nullptr);
  // The call returns 0 on failure and the needed size when the buffer is too small; in both cases
  // the joined path is returned without normalising.
  if (n == 0 || n >= sizeof buffer) return joined;
  return buffer;
}

// Gives the archive the extension ".VXA", replacing one of up to three characters: "MAPS.ZIP"
// becomes "MAPS.VXA", while "MAPS.BACKUP" becomes "MAPS.BACKUP.VXA". A dot inside a folder name
// does not count, so "D:\V1.2\A" becomes "D:\V1.2\A.VXA".
std::string ArchiveTool::ArchivePath(const std::string& name) const {
  std::string path = Absolute(name);
  const size_t dot = path.rfind('.');
  const size_t separator = path.find_last_of("\\/");
  const bool has_extension =
      dot != std::string::npos && dot + 4 >= path.size() && (separator == std::string::npos || dot > separator);
  if (has_extension && path.compare(dot, std::string::npos, ".VXA") == 0) return path;
  if (has_extension) path.erase(dot);
  return path + ".VXA";
}

// Splits at white space. A quote groups words only at the start of an argument and has no escape;
// elsewhere it is an ordinary character. The first element stands for the program name, as Main
// expects.
std::vector<std::string> ArchiveTool::SplitCommandLine(const std::string& text) {
  std::vector<std::string> args{"vxa32"};
  size_t i = 0;
  // The limit includes the program name, so at most 63 arguments come from the text and the rest
  // is dropped.
  while (args.size() < kMaxArguments) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    if (text[i] == '"') {
      const size_t close = text.find('"', i + 1);
      if (close == std::string::npos) break;  // an unterminated quote ends the list
      args.push_back(text.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    args.push_back(text.substr(start, i - start));
  }
  return args;
}

bool ArchiveTool::RunCommandLine(const std::string& text, const std::string& working_folder) {
  std::vector<std::string> args = SplitCommandLine(text);
  // Run puts the program name in front again, so it must be removed here or the command would move
  // to the wrong position.
  args.erase(args.begin());
  return Run(args, working_folder);
}

bool ArchiveTool::Run(const std::vector<std::string>& args, const std::string& working_folder) {
  m_working_folder = working_folder;
  m_writer = ArchiveWriter{};
  m_rules.clear();
  m_quit = false;
  std::vector<std::string> full{"vxa32"};
  full.insert(full.end(), args.begin(), args.end());
  return Main(full) == 0;
}

// Expects the program name at index 0, the command at 1, then switches, the archive and finally
// the names. Returns the exit code.
int ArchiveTool::Main(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[1] == "--help") {
    PrintUsage();
    return 0;
  }
  if (args.size() < 2 || args[1].empty()) {
    PrintUsage();
    return 1;
  }
  // Only the first letter counts, in either case: "List" works as "l", but "extract" means "e",
  // the command that drops folders.
  m_command = static_cast<char>(std::tolower(static_cast<unsigned char>(args[1][0])));
  if (std::string_view("cltex").find(m_command) == std::string_view::npos) {
    PrintUsage();
    return 1;
  }
  size_t i = 2;
  // Switches end at the first argument without a dash, and that argument is the archive name.
  for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i) {
    const char sw = args[i].size() > 1 ? static_cast<char>(std::tolower(static_cast<unsigned char>(args[i][1]))) : 0;
    switch (sw) {
      case 'a': m_switches |= kFlagAlign; break;
      case 'd': m_switches |= kFlagDebug; break;
      case 'r': m_switches |= kFlagRecurse; break;
      case 'y': m_switches |= kFlagYesToAll; break;
      case 'm':
        if (args[i].size() > 2 && args[i][2] >= '0' && args[i][2] <= '2') {
          // The old method bits are cleared first, so with "-m1 -m2" the last one wins. "-m"
          // without a digit from 0 to 2 leaves the method alone.
          m_switches = static_cast<uint16_t>((m_switches & ~kFlagMethodMask) | (args[i][2] - '0'));
        }
        break;
      default: PrintUsage(); return 1;
    }
  }
  if (i >= args.size()) {
    PrintUsage();
    return 1;
  }
  m_archive = ArchivePath(args[i]);
  if (m_switches & kFlagDebug) Print("Library name: %s\n", m_archive.c_str());
  const int rules = BuildRules(std::vector<std::string>(args.begin() + static_cast<long>(i) + 1, args.end()));
  if (rules != 0) {
    // Completes the message begun where the error was found; a bad name "X:" reads "X: ---
    // Pattern_ERR_Name".
    Error("%s", rules == kRuleNoMemory         ? "Pattern_ERR_SmalMem\n"
                : rules == kRuleBadName        ? "Pattern_ERR_Name\n"
                : rules == kRuleScriptNotFound ? "Pattern_ERR_FileNotFound\n"
                                               : "Pattern_ERR_Unknown\n");
    return 1;
  }
  if (m_switches & kFlagDebug) {
    Print("COMMENT: %s\n", m_writer.Comment().c_str());
    Print("COPYRIGHT: %s\n", m_writer.Copyright().c_str());
  }
  switch (m_command) {
    case 'c': return CreateLibrary();
    case 'l': return ListLibrary();
    case 't': return TestLibrary();
    case 'e': return ExtractLibrary(false);
    // Only "x" can arrive here, since other letters were turned away above.
    default: return ExtractLibrary(true);
  }
}

// Collects the entries of all rules and only then writes, so an error or break during collection
// ends the command before the archive is touched.
int ArchiveTool::CreateLibrary() {
  Print("Creating library :  %s\n", m_archive.c_str());
  if (m_switches & kFlagDebug) Print("Create list files\n");
  for (const ArchiveRule& rule : m_rules) {
    std::string folder = Absolute(rule.source.empty() ? "." : rule.source);
    // ListFolder and CollectRule append names directly to the folder, so it must end in a
    // separator.
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
    // Remembers the entry count so that the folder entries of a rule without new files can be
    // taken back, while entries of earlier rules stay.
    const size_t mark = m_writer.Count();
    const int files = CollectRule(rule, folder, "", 0);
    if (files < 0) {
      if (Interrupted()) Error("User break !!!\n");
      return 1;
    }
    // A rule that adds no file adds nothing at all.
    if (files == 0) m_writer.Truncate(mark);
  }
  // An empty archive is almost always a mistyped pattern or folder: nothing is written.
  if (m_writer.Count() == 0) {
    Error("No files matched: %s was not written\n", m_archive.c_str());
    return 1;
  }
  long files = 0;
  std::string error;
  const bool written = m_writer.Write(
      m_archive, &error,
      [&](const ArchiveWriter::Entry& e) {
        Print("Adding %s\t", e.source.empty() ? e.stored_path.c_str() : e.source.c_str());
        Print("AS  %s\t", e.stored_path.c_str());
        if (e.directory) {
          Print(" DIR\n");
          return;
        }
        Print("%s", e.method == Method::kLzss ? " LZSS\n" : e.method == Method::kDeflate ? " ZIP\n" : " NOCOMPRESS\n");
        // Folder entries return before this, so the closing total counts files only.
        ++files;
      },
      m_break);
  if (!written) {
    // The comparison depends on the writer's exact text "User break"; if that wording changes,
    // this must change with it.
    Error("%s\n", error == "User break" ? "User break !!!" : error.c_str());
    return 1;
  }
  Print("  %ld file(s)\n", files);
  return 0;
}

int ArchiveTool::OpenLibrary(ArchiveReader& reader) {
  Print("Library :  %s\n", m_archive.c_str());
  switch (reader.Open(m_archive)) {
    case ArchiveReader::Status::kOk: break;
    case ArchiveReader::Status::kNotFound: Error("Lib file not found\n"); return 1;
    case ArchiveReader::Status::kBadHeader: Error("Bad header lib file\n"); return 1;
    case ArchiveReader::Status::kBadVersion: Error("Unknown version lib file\n"); return 1;
    case ArchiveReader::Status::kBadSum: Error("Lib file header corrupted\n"); return 1;
    default: Error("Read error lib file\n"); return 1;
  }
  if (!reader.Info().copyright.empty()) Print("%s\n", reader.Info().copyright.c_str());
  if (!reader.Info().comment.empty()) Print("%s\n", reader.Info().comment.c_str());
  return 0;
}

// Applies a rule in the reverse direction of CollectRule: `target` is the folder inside the
// archive and `source` the folder to write to. The first matching rule wins, so rule order
// matters. With source "OUT\" and target "MAPS\", a recursing rule turns "MAPS\EU\A.FSR" into
// "OUT\EU\A.FSR".
bool ArchiveTool::SelectEntry(const std::string& stored_path, std::string* output_path) const {
  const size_t cut = stored_path.rfind('\\');
  const std::string folder = cut == std::string::npos ? "" : stored_path.substr(0, cut + 1);
  const std::string name = stored_path.substr(folder.size());
  for (const ArchiveRule& rule : m_rules) {
    if (!MatchName(rule.pattern, name)) continue;
    if (rule.flags & kFlagRecurse) {
      if (folder.compare(0, rule.target.size(), rule.target) != 0) continue;
      *output_path = rule.source + folder.substr(rule.target.size()) + name;
    } else {
      // Without recursion the folder must equal the target. The default "*" rule has an empty
      // target and so selects only files at the archive's top level.
      if (folder != rule.target) continue;
      *output_path = rule.source + name;
    }
    return true;
  }
  return false;
}

// Gathers the files matched by the rules; one unreadable entry fails the whole command, even if no
// rule would have chosen it.
int ArchiveTool::ReadSelection(ArchiveReader& reader, std::vector<Selected>* selected) {
  for (uint32_t k = 0; k < reader.EntryCount(); ++k) {
    Selected s;
    const ArchiveReader::Status status = reader.ReadEntry(k, &s.list, &s.record);
    if (status == ArchiveReader::Status::kInvalidData) {
      Error("Unzip - invalid data\n");
      return 1;
    }
    if (status != ArchiveReader::Status::kOk) {
      Error("Read error lib file\n");
      return 1;
    }
    // Folder entries are left out; extraction makes folders from the file paths instead.
    if (s.record.attributes & 0x10) continue;
    if (SelectEntry(s.list.path, &s.output)) selected->push_back(std::move(s));
  }
  // Ordering by data offset lets the commands read forward through the archive. Files with equal
  // offsets keep their directory order, and the listing shows this order too.
  std::stable_sort(selected->begin(), selected->end(),
                   [](const Selected& a, const Selected& b) { return a.record.offset < b.record.offset; });
  return 0;
}

int ArchiveTool::ListLibrary() {
  ArchiveReader reader;
  std::vector<Selected> selected;
  if (OpenLibrary(reader) != 0 || ReadSelection(reader, &selected) != 0) return 1;
  const char* const dashes = "---- -------- ---- ------------------------------------------\n";
  Print("  N   Size         Name\n");
  Print("%s", dashes);
  unsigned long total = 0;
  long number = 0;
  for (const Selected& s : selected) {
    Print("%4ld %8lu ", ++number, static_cast<unsigned long>(s.record.size));
    // Only the low byte selects the method name.
    Print("%s", MethodName(s.record.method & 0xFF));
    Print(" %s\n", s.list.path.c_str());
    total += s.record.size;
  }
  Print("%s", dashes);
  Print("  %4lu file(s)        %9lu\n", static_cast<unsigned long>(selected.size()), total);
  return 0;
}

// Reads every selected file's data and compares its checksum. A read error ends the test at once,
// while a bad checksum is counted and the remaining files are still tested.
int ArchiveTool::TestLibrary() {
  ArchiveReader reader;
  std::vector<Selected> selected;
  if (OpenLibrary(reader) != 0 || ReadSelection(reader, &selected) != 0) return 1;
  unsigned long failed = 0;
  for (const Selected& s : selected) {
    if (Interrupted()) {
      Error("User break !!!\n");
      return 1;
    }
    Print("Test  %s\t ", s.list.path.c_str());
    uint32_t sum = 0;
    const auto status = reader.ReadData(s.record.offset, s.record.size, [&](const uint8_t* bytes, size_t n) {
      // The checksum is the plain sum of all bytes in 32 bits: 1, 2 and 255 give 258.
      for (size_t i = 0; i < n; ++i) sum += bytes[i];
      return true;
    });
    if (status != ArchiveReader::Status::kOk) {
      Print("\n");
      Error("%s", status == ArchiveReader::Status::kInvalidData ? "Unzip - invalid data\n" : "Read error lib file\n");
      return 1;
    }
    // A stored sum of 0 means there is nothing to compare with, so such a file passes once its
    // data can be read.
    const bool bad = s.record.data_sum != 0 && s.record.data_sum != sum;
    Print("%s", bad ? "BAD CRC\n" : "OK\n");
    if (bad) ++failed;
  }
  Print("  %4lu file(s)\n", static_cast<unsigned long>(selected.size()));
  if (failed > 0) {
    Error("%lu file(s) failed the check in %s\n", failed, m_archive.c_str());
    return 1;
  }
  return 0;
}

// The yes switch answers without asking, and without a console the answer is no. "Q" is also
// recorded in m_quit, because MakeFolders does not hand the answer back.
char ArchiveTool::Ask(const std::string& question) {
  if (m_switches & kFlagYesToAll) return 'Y';
  if (!m_console) return 'N';
  const char answer = m_console->Ask(question);
  if (answer == 'Q') m_quit = true;
  return answer;
}

// Makes every missing folder of `path` (a file path); false when one cannot be made. A folder the console
// declines sets `skipped`.
bool ArchiveTool::MakeFolders(const std::string& path, bool* skipped) {
  // Each separator ends one folder to check, so the file name itself is never made. For
  // "D:\OUT\EU\A.FSR" these are "D:\OUT" and "D:\OUT\EU"; the bare "D:" is passed over.
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '\\' && path[i] != '/') continue;
    if (i == 0 || (i == 2 && path[1] == ':')) continue;
    const std::string prefix = path.substr(0, i);
    const DWORD attributes = GetFileAttributesA(prefix.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & 0x10)) continue;
    const char answer = Ask(prefix + " \tCreate this directory ? ");
    // Declining a folder is not an error: the result is true and only this file is skipped. On "Q"
    // no skip line is printed, and the caller then finds m_quit set.
    if (answer != 'Y') {
      if (answer != 'Q') Print("Skiped \t%s\n", path.c_str());
      *skipped = true;
      return true;
    }
    if (!CreateDirectoryA(prefix.c_str(), nullptr)) {
      Error("Can't create directory %s\n", prefix.c_str());
      return false;
    }
  }
  return true;
}

// Writes each selected file and then sets its times and attributes. A refused path or bad checksum
// makes the final result 1 but lets the next file go on; a read, write or folder error ends the
// command. Quitting at a question returns 0.
int ArchiveTool::ExtractLibrary(bool with_paths) {
  ArchiveReader reader;
  std::vector<Selected> selected;
  if (OpenLibrary(reader) != 0 || ReadSelection(reader, &selected) != 0) return 1;
  const std::string base = Absolute(".");
  const std::string base_host = platform::HostPathA(base);
  int result = 0;
  for (const Selected& s : selected) {
    if (Interrupted()) {
      Error("User break !!!\n");
      return 1;
    }
    if (IsHostileStoredPath(s.list.path)) {
      Error("Refused %s: the stored path leads outside the target folder\n", s.list.path.c_str());
      result = 1;
      continue;
    }
    std::string relative = s.output;
    if (!with_paths) {
      // The "e" command keeps only the file name, so "OUT\EU\A.FSR" becomes "A.FSR" in the working
      // folder. Files of the same name from different folders then meet at the overwrite question.
      const size_t cut = relative.find_last_of(":\\");
      if (cut != std::string::npos) relative.erase(0, cut + 1);
    }
    std::string output = Absolute(relative);
    // Nothing of the way down may be a symbolic link: a link planted in the folder must not redirect a file.
    const std::string host = platform::HostPathA(output, platform::LastComponent::kAsNamed);
    if (host.empty() || CrossesLink(base_host, host)) {
      Error("Refused %s: %s is reached through a symbolic link\n", s.list.path.c_str(), output.c_str());
      result = 1;
      continue;
    }
    bool skipped = false;
    if (with_paths && !MakeFolders(output, &skipped)) return 1;
    // Must follow MakeFolders, which reports a quit only through m_quit.
    if (m_quit) return 0;
    // Repeats until the name is free, overwriting is accepted or the file is skipped. A new name
    // is therefore checked for an existing file too, and an unknown answer asks again.
    while (!skipped && GetFileAttributesA(output.c_str()) != INVALID_FILE_ATTRIBUTES) {
      if (m_switches & kFlagYesToAll) break;
      // Without a console an existing file is skipped. Ask is not used because its default "N"
      // means here that a new name is wanted, which needs a console.
      const char answer = m_console ? m_console->Ask(output + " \tOverwrite ? ") : 'S';
      if (answer == 'Q') {
        m_quit = true;
        return 0;
      }
      if (answer == 'Y') break;
      if (answer == 'S') {
        Print("Skiped \t%s\n", output.c_str());
        skipped = true;
      } else if (answer == 'N') {
        // The typed name is taken relative to the working folder, not to the folder the entry was
        // meant for.
        output = Absolute(m_console->AskLine("New file name -> "));
      }
    }
    if (skipped) continue;
    Print("Write  %s\t ", s.list.path.c_str());
    Print("to %s\t ", output.c_str());
    // The entry is written under a temporary name beside its target and takes the name only when complete and
    // checked: a corrupt block, a full disk or a bad checksum never leaves a partial file under the final name.
    platform::AtomicOutput file;
    if (!file.OpenA(output, platform::TemporaryName::kUnique)) {
      Print("\n");
      Error("Can't create file %s\n", output.c_str());
      return 1;
    }
    uint32_t sum = 0;
    bool write_failed = false;
    const auto status = reader.ReadData(s.record.offset, s.record.size, [&](const uint8_t* bytes, size_t n) {
      for (size_t i = 0; i < n; ++i) sum += bytes[i];
      // A failed write is remembered and false is returned, so that the message below can tell a
      // disk problem from a damaged archive.
      write_failed = !file.Write(bytes, n);
      return !write_failed;
    });
    if (status != ArchiveReader::Status::kOk || write_failed) {
      file.Discard();
      Print("\n");
      if (write_failed) {
        Error("Write error file %s\n", output.c_str());
      } else {
        Error("%s", status == ArchiveReader::Status::kInvalidData ? "Unzip - invalid data\n" : "Read error lib file\n");
      }
      Error("%s was not written\n", output.c_str());
      return 1;
    }
    // This can be judged only after the last block, and it must come before Commit so that a file
    // with a wrong sum never takes its final name.
    if (s.record.data_sum != 0 && s.record.data_sum != sum) {
      file.Discard();
      Print("BAD CRC\n");
      Error("BAD CRC: %s fails its check and was not written to %s\n", s.list.path.c_str(), output.c_str());
      result = 1;
      continue;
    }
    // The times and attributes below are set through the final name, so the file must have taken
    // it first.
    if (!file.Commit()) {
      Print("\n");
      Error("Write error file %s\n", output.c_str());
      return 1;
    }
    Print("OK\n");
    const FILETIME creation = ToUtc(s.list.creation_time);
    const FILETIME access = ToUtc(s.list.access_time);
    const FILETIME write = ToUtc(s.list.write_time);
    HANDLE written = CreateFileA(output.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    // If the file cannot be reopened it keeps its new times; the extraction still counts as
    // successful.
    if (written != INVALID_HANDLE_VALUE) {
      SetFileTime(written, &creation, &access, &write);
      ::CloseHandle(written);
    }
    // Set last, because a read-only attribute would make the opening for writing above fail and
    // the times would be lost.
    SetFileAttributesA(output.c_str(), s.record.attributes);
  }
  Print("  %4lu file(s)\n", static_cast<unsigned long>(selected.size()));
  return result;
}

}  // namespace vxa
