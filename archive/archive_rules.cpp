// The archive tool's rules: file-name arguments and "@" scripts, name patterns, and the collection of the files a
// rule selects for a new archive.

#include <cstring>

#include "archive/archive_tool.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/files.h"
#include "platform/kernel/systime.h"

namespace vxa {

namespace {

// Turns command-line names and "@" script lines into rules, and rules into archive entries by
// walking folders. BuildRules takes the names in order, sending a plain one through ParseName and
// each script line through ParseScriptLine, and the results are appended to m_rules in that order.
// CollectRule then lists a folder, filters it with MatchName and adds the files to m_writer,
// calling itself for subfolders when the rule recurses. Patterns are upper-cased while parsing,
// and MatchName relies on that. Failures travel up as nonzero codes from the parsers and as -1
// from CollectRule.
bool IsDriveAt(const std::string& text, size_t at) {
  return text.size() >= at + 2 && text[at + 1] == ':' &&
         ((text[at] >= 'A' && text[at] <= 'Z') || (text[at] >= 'a' && text[at] <= 'z'));
}

// Keyword tokens that change flags: true when `token` is one.
bool ApplyKeyword(const std::string& token, uint16_t* flags) {
  // Tokens must arrive in upper case, since the comparisons are exact. Each keyword touches only
  // its own bits, so ALIGN followed by METHOD2 leaves both settings in force.
  if (token == "RECURSE") {
    *flags |= kFlagRecurse;
  } else if (token == "NORECURSE") {
    *flags &= static_cast<uint16_t>(~kFlagRecurse);
  } else if (token == "ALIGN") {
    *flags |= kFlagAlign;
  } else if (token == "NOALIGN") {
    *flags &= static_cast<uint16_t>(~kFlagAlign);
  } else if (token.size() == 7 && token.compare(0, 6, "METHOD") == 0 && token[6] >= '0' && token[6] <= '2') {
    *flags = static_cast<uint16_t>((*flags & ~kFlagMethodMask) | (token[6] - '0'));
  } else {
    return false;
  }
  return true;
}

// Packs the local time into 64 bits with the high half on top; if the conversion fails, the UTC
// value is kept. ToUtc reverses this on extraction.
uint64_t LocalTime(const FILETIME& utc) {
  FILETIME local{};
  if (!FileTimeToLocalFileTime(&utc, &local)) local = utc;
  return (static_cast<uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime;
}

// The names of a folder's listing, read once (the folder may change while it is collected).
std::vector<WIN32_FIND_DATAA> ListFolder(const std::string& folder) {
  std::vector<WIN32_FIND_DATAA> names;
  WIN32_FIND_DATAA data{};
  // The "*" is joined directly to the folder, so the folder must end in a separator. A search that
  // cannot start gives an empty list, which adds no files.
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(data);
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return names;
}

}  // namespace

// Matches with "*" and "?" by remembering only the last star. Only the name is upper-cased here,
// so a lower-case pattern letter would never match. For "*.FSR" against "a.b.fsr", the first dot
// matches, "B" fails against "F", and the star takes more characters until the second dot fits. A
// dot is an ordinary character: "*.*" does not match "README".
bool ArchiveTool::MatchName(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    const char c = static_cast<char>(platform::Cp1252Upper(static_cast<unsigned char>(name[n])));
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == c)) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star swallows one more character, and matching restarts just behind
      // it.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern text left over after trailing stars means the name was too short: "A?" does not match
  // "A".
  return p == pattern.size();
}

// Splits an upper-cased name into pattern, source folder and target folder, leaving the rule's
// flags alone. "C:\MAPS\*.FSR" gives pattern "*.FSR", source "C:\MAPS\" and target "MAPS\". With
// `report` the offending text is printed without a line end, because Main appends the reason;
// script lines pass false and print the whole line themselves.
int ArchiveTool::ParseName(const std::string& text, ArchiveRule* rule, bool report) {
  const std::string upper = platform::Cp1252UpperString(text);
  auto refuse = [&] {
    if (report) Error("%s --- ", text.c_str());
    return kRuleBadName;
  };
  // A name ending in ":" or "\" has no pattern part, so it is refused before the rule is changed.
  if (upper.size() >= kMaxRuleText || (!upper.empty() && (upper.back() == ':' || upper.back() == '\\'))) {
    return refuse();
  }
  // A network path's server and share belong to the folder: "\\SERVER\SHARE\" is like a drive.
  size_t root = 0;
  if (upper.compare(0, 2, "\\\\") == 0) {
    const size_t server_end = upper.find('\\', 2);
    const size_t share_end = server_end == std::string::npos ? std::string::npos : upper.find('\\', server_end + 1);
    if (share_end == std::string::npos) return refuse();
    root = share_end + 1;
  }
  const size_t cut = upper.find_last_of(":\\");
  rule->source.clear();
  rule->target.clear();
  if (cut == std::string::npos) {
    rule->pattern = upper;
    return 0;
  }
  rule->pattern = upper.substr(cut + 1);
  rule->source = upper.substr(0, cut + 1);
  if (upper.find('\\') == std::string::npos) return 0;  // "C:*.FSR": a drive, no target folder
  // The target is the source without its root, so stored paths are relative: "\\SRV\SHARE\DIR\"
  // has root 12 and leaves "DIR\".
  std::string target = rule->source;
  if (root > 0) {
    target.erase(0, root);
  } else {
    if (IsDriveAt(target, 0)) target.erase(0, 2);
    if (!target.empty() && target[0] == '\\') target.erase(0, 1);
  }
  rule->target = target;
  return 0;
}

void ArchiveTool::AddRule(const ArchiveRule& rule) { m_rules.push_back(rule); }

int ArchiveTool::ParseScriptLine(const std::string& line, uint16_t* default_flags) {
  size_t length = 0;
  while (length < line.size() && (static_cast<unsigned char>(line[length]) >= 0x20 || line[length] == '\t')) ++length;
  const std::string text = line.substr(0, length);
  struct Token {
    std::string upper;
    size_t end;  // where the token ends in `text`
  };
  std::vector<Token> tokens;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) <= 0x20) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && static_cast<unsigned char>(text[j]) > 0x20) ++j;
    std::string token = platform::Cp1252UpperString(std::string_view(text).substr(i, j - i));
    // A semicolon starts a comment only at the start of a token, so "A;B" remains one name.
    if (token[0] == ';') break;
    tokens.push_back({std::move(token), j});
    i = j;
  }
  if (tokens.empty()) return 0;
  auto fail = [&](int error) {
    Error("%s ---", text.c_str());
    return error;
  };
  const std::string& first = tokens[0].upper;
  if (first == "COMMENT" || first == "COPYRIGHT") {
    // The string is taken from `text` and not from the tokens, which keeps its letter case and
    // inner spaces.
    size_t from = tokens[0].end;
    while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
    const std::string rest = text.substr(from);
    if (first == "COMMENT") {
      m_writer.SetComment(rest.substr(0, kCommentSize - 1));
    } else {
      m_writer.SetCopyright(rest.substr(0, kCopyrightSize - 1));
    }
    return 0;
  }
  // A leading keyword changes the defaults for the following lines of the script, and the rest of
  // its line is not read.
  if (ApplyKeyword(first, default_flags)) return 0;
  if (first == "AS") return fail(kRuleBadName);

  ArchiveRule rule;
  bool have_rule = false;
  for (size_t t = 0; t < tokens.size(); ++t) {
    const std::string& token = tokens[t].upper;
    if (token == "COMMENT" || token == "COPYRIGHT") return fail(kRuleBadName);
    // Keywords after a name change that rule alone. They must be tried before the token is taken
    // as a further name.
    if (have_rule && ApplyKeyword(token, &rule.flags)) continue;
    if (have_rule && token == "AS") {
      if (++t >= tokens.size()) return fail(kRuleBadName);
      std::string target = tokens[t].upper;
      if (IsDriveAt(target, 0)) target.erase(0, 2);
      if (!target.empty() && target[0] == '\\') target.erase(0, 1);
      // The closing backslash lets CollectRule append file names directly. "AS \" leaves an empty
      // target, which is the archive's top level.
      if (!target.empty() && target.back() != '\\') target += '\\';
      if (target.size() > kMaxRuleText) return fail(kRuleBadName);
      rule.target = target;
      continue;
    }
    // A further name replaces the rule: only the last one on a line counts.
    rule = ArchiveRule{};
    rule.flags = *default_flags;
    if (ParseName(token, &rule, false) != 0) return fail(kRuleBadName);
    have_rule = true;
  }
  if (have_rule) AddRule(rule);
  return 0;
}

int ArchiveTool::BuildRules(const std::vector<std::string>& names) {
  m_rules.clear();
  const uint16_t rule_flags = m_switches & (kFlagMethodMask | kFlagAlign | kFlagRecurse);
  for (const std::string& name : names) {
    if (!name.empty() && name[0] == '@') {
      const std::string script = name.substr(1);
      FILE* file = platform::OpenCFile(Absolute(script).c_str(), "rt");
      if (!file) {
        Error("%s --- ", script.c_str());
        return kRuleScriptNotFound;
      }
      // Each script starts from the command-line switches, so a keyword in one script does not
      // reach the next name or script.
      uint16_t defaults = rule_flags;
      char line[256];
      int result = 0;
      while (result == 0 && std::fgets(line, sizeof line, file)) result = ParseScriptLine(line, &defaults);
      std::fclose(file);
      if (result != 0) return result;
      continue;
    }
    ArchiveRule rule;
    rule.flags = rule_flags;
    if (ParseName(name, &rule, true) != 0) return kRuleBadName;
    AddRule(rule);
  }
  // The rule for everything applies only when no names were given. A script without rules leaves
  // m_rules empty, and then nothing is selected.
  if (names.empty()) AddRule(ArchiveRule{rule_flags, "*", "", ""});
  if (m_switches & kFlagDebug) {
    Print("Pattern List:\n");
    for (const ArchiveRule& rule : m_rules) {
      Print("\n  %s  ", rule.pattern.c_str());
      if (rule.flags & kFlagAlign) Print("ALIGN  ");
      Print("%s", (rule.flags & kFlagRecurse) ? "RECURSE  " : "NORECURSE  ");
      const int method = rule.flags & kFlagMethodMask;
      Print("%s", method == 1 ? "LZSS\n" : method == 2 ? "ZIP\n" : "NOCOMPRESS\n");
      if (!rule.target.empty()) {
        Print("  %s AS %s\n", rule.source.c_str(), rule.target.c_str());
      } else if (!rule.source.empty()) {
        Print("  %s\n", rule.source.c_str());
      }
    }
  }
  return 0;
}

// Returns the number of files newly added, or -1 after an error or a break. `folder` is the place
// on disk and must end in a separator; `relative` is the path below the rule's starting folder.
// With target "MAPS\" and relative "EU\", the file A.FSR is stored as "MAPS\EU\A.FSR".
int ArchiveTool::CollectRule(const ArchiveRule& rule, const std::string& folder, const std::string& relative,
                             int depth) {
  const std::string prefix = rule.target + relative;
  const Method method = static_cast<Method>(std::min(rule.flags & kFlagMethodMask, 2));
  auto add = [&](ArchiveWriter::Entry entry, int parent, int* id) {
    std::string earlier;
    // Copied before the entry is moved into the writer, because the messages below still need the
    // path.
    const std::string stored = entry.stored_path;
    // What extraction would refuse is never stored: a file whose path climbs out of the target folder.
    if (!entry.directory && IsHostileStoredPath(stored)) {
      Error("Refused %s: the stored path leads outside the target folder\n", stored.c_str());
      return -1;
    }
    switch (m_writer.Add(std::move(entry), parent, id, &earlier)) {
      case ArchiveWriter::AddResult::kAdded: return 1;
      case ArchiveWriter::AddResult::kSamePath: return 0;  // matched by an earlier rule: added once
      case ArchiveWriter::AddResult::kHashConflict:
        Error("Name conflict: %s and %s have the same hash; the archive cannot hold both\n", earlier.c_str(),
              stored.c_str());
        return -1;
      case ArchiveWriter::AddResult::kPathTooLong:
        Error("Big size path name %s\n", stored.c_str());
        return -1;
    }
    return -1;
  };
  auto folder_entry = [&](const std::string& path, const WIN32_FIND_DATAA& data) {
    ArchiveWriter::Entry e;
    e.stored_path = path;
    e.directory = true;
    e.attributes = data.dwFileAttributes | 0x10;
    e.creation_time = LocalTime(data.ftCreationTime);
    e.access_time = LocalTime(data.ftLastAccessTime);
    e.write_time = LocalTime(data.ftLastWriteTime);
    return e;
  };

  const std::vector<WIN32_FIND_DATAA> listing = ListFolder(folder);
  // An earlier rule may already have stored this folder; its "." entry is then reused as the
  // parent of the new files.
  int dot = m_writer.Find(prefix + ".");
  if (dot < 0) {
    if (listing.empty()) return 0;
    if (add(folder_entry(prefix + ".", listing[0]), -1, &dot) < 0) return -1;
    // Depth 0 gets "..." and deeper folders get "..". That second name is why `add` exempts folder
    // entries from the stored-path check.
    if (add(folder_entry(prefix + (depth > 0 ? ".." : "..."), listing[0]), -1, nullptr) < 0) return -1;
  }
  int files = 0;
  for (const WIN32_FIND_DATAA& data : listing) {
    if (Interrupted()) return -1;
    if ((data.dwFileAttributes & 0x10) || !MatchName(rule.pattern, data.cFileName)) continue;
    ArchiveWriter::Entry e;
    e.stored_path = prefix + data.cFileName;
    e.source = folder + data.cFileName;
    e.size = data.nFileSizeLow;
    e.attributes = data.dwFileAttributes;
    e.creation_time = LocalTime(data.ftCreationTime);
    e.access_time = LocalTime(data.ftLastAccessTime);
    e.write_time = LocalTime(data.ftLastWriteTime);
    e.method = method;
    e.align = (rule.flags & kFlagAlign) != 0;
    std::string short_name = data.cAlternateFileName;
    // The listing may carry no alternate name, so the short path is asked for and cut to its last
    // component. If that fails too, the short name stays empty.
    if (short_name.empty()) {
      char buffer[MAX_PATH + 1] = {};
      if (GetShortPathNameA(e.source.c_str(), buffer, sizeof buffer) > 0 && std::strlen(buffer) < sizeof buffer) {
        short_name = buffer;
        const size_t cut = short_name.find_last_of(":\\");
        if (cut != std::string::npos) short_name.erase(0, cut + 1);
      }
    }
    e.short_name = short_name.substr(0, kShortNameSize - 1);
    // Only the low 32 bits of the size are stored, so a file of 4 GiB or more ends the collection
    // before it is added.
    if (data.nFileSizeHigh != 0) {
      Error("File too large %s\n", e.source.c_str());
      return -1;
    }
    const int added = add(std::move(e), dot, nullptr);
    if (added < 0) return -1;
    // A file already added by an earlier rule counts 0, so a rule that only repeats others returns
    // 0.
    files += added;
  }
  if (rule.flags & kFlagRecurse) {
    for (const WIN32_FIND_DATAA& data : listing) {
      // Skips "." and "..", without which the recursion would not end, and also any other folder
      // whose name begins with a dot.
      if (!(data.dwFileAttributes & 0x10) || data.cFileName[0] == '.') continue;
      // Taken before the subfolder's own entry is added, so that Truncate removes that entry too.
      const size_t mark = m_writer.Count();
      if (add(folder_entry(prefix + data.cFileName, data), dot, nullptr) < 0) return -1;
      const int below = CollectRule(rule, folder + data.cFileName + "\\", relative + data.cFileName + "\\", depth + 1);
      if (below < 0) return -1;
      // A subfolder that adds no file is taken back with everything added inside it.
      if (below == 0) m_writer.Truncate(mark);
      files += below;
    }
  }
  return files;
}

}  // namespace vxa
