// Reading the level list of a map set.
#include "BasicComp/RetrievalEngine/Code/level_list.h"

#include <cctype>
#include <charconv>

#include "foundation/raw_file.h"

namespace level_list {

namespace {

// Mode-table indexes (raw_file.h): read access, shared reading, existing file, no flags.
constexpr uint32_t kAccessRead = 0;
constexpr uint32_t kShareRead = 1;
constexpr uint32_t kOpenExisting = 2;
constexpr uint32_t kNoFlags = 0;

// Returns false in every case, so a caller can record the reason and leave in one return
// statement.
bool Fail(OpenError* error, OpenError reason) {
  if (error != nullptr) *error = std::move(reason);
  return false;
}

OpenError RefusedLine(const std::string& list_path, uint64_t offset) {
  return OpenError(list_path, OpenErrorCode::kBadRecord, "line refused: no map field or a name above 63 characters",
                   offset);
}

// CR counts as a blank, so the CR that SplitLines leaves at the end of a CRLF line never becomes
// part of the last field.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The next blank-separated field from `at` on; empty at the end of the line.
std::string NextField(const std::string& line, size_t& at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  const size_t start = at;
  while (at < line.size() && !IsBlank(line[at])) ++at;
  // `at` is left just behind the field, which lets ParseLine take the fields by calling this
  // repeatedly with the same variable.
  return line.substr(start, at - start);
}

}  // namespace

bool IsLevelListPath(const std::string& path) {
  if (path.size() <= 4) return false;
  const std::string tail = path.substr(path.size() - 4);
  // The casts matter because `tolower` is undefined for negative values, which a plain char above
  // 127 can have.
  return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'l' &&
         std::tolower(static_cast<unsigned char>(tail[2])) == 'v' &&
         std::tolower(static_cast<unsigned char>(tail[3])) == 'l';
}

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  // The separator is kept so that a name can be appended directly: `maps\eu.lvl` gives `maps\`.
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines, OpenError* error) {
  lines.clear();
  Win32RawFile file;
  if (!file.Open(path.c_str(), kAccessRead, kShareRead, kOpenExisting, kNoFlags)) {
    return Fail(error, MissingFile(path));
  }
  const uint32_t size = file.SizeAtOpen();
  // Checked before the buffer is allocated, so an oversized file costs no memory; exactly 1 MB is
  // still accepted.
  if (size > kMaxFileSize) {
    return Fail(error, OpenError(path, OpenErrorCode::kBadRecord, "larger than 1 MB: not a level list"));
  }
  std::string text(size, '\0');
  // An empty file skips the read and succeeds with no lines. FirstMapPath then reports kEmpty,
  // while ReadLevels returns true with no levels.
  if (size != 0 && file.Read(text.data(), size) != size) {
    return Fail(error, OpenError(path, OpenErrorCode::kUnreadable, "cannot read"));
  }
  lines = SplitLines(text);
  return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Steps over the LF, so a final LF adds no empty line: "a\nb\n" gives two lines, "a\n\nb"
    // gives three.
    start = end + 1;
  }
  return lines;
}

bool IsSkippedLine(const std::string& line) {
  if (line.empty() || line[0] == '\0' || line[0] == '\r' || line[0] == '\n') return true;
  return line.find(".iso") != std::string::npos;
}

bool ParseLine(const std::string& line, LevelListEntry& entry) {
  // Filled apart from `entry`, which therefore stays untouched when the line is refused.
  LevelListEntry parsed;
  size_t at = 0;
  parsed.map = NextField(line, at);
  parsed.style = NextField(line, at);
  const std::string scale = NextField(line, at);
  parsed.alt_style = NextField(line, at);
  if (parsed.map.empty()) return false;
  if (parsed.map.size() > kMaxNameLength || parsed.style.size() > kMaxNameLength ||
      parsed.alt_style.size() > kMaxNameLength) {
    return false;
  }
  // A decimal integer with an optional sign, as far as it goes; anything else reads as 0.
  const char* first = scale.data();
  // `from_chars` accepts a minus sign but no plus sign, so a leading '+' is stepped over here.
  if (!scale.empty() && scale[0] == '+') ++first;
  int32_t value = 0;
  // Trailing characters are no error: "12abc" reads as 12. A missing, non-numeric or out-of-range
  // scale lands in this branch, so "a b x c" ends with scale 0 and alternate style "b".
  if (std::from_chars(first, scale.data() + scale.size(), value).ec != std::errc()) {
    // The line's reading ends at a scale that is no number: its fourth field is not taken.
    value = 0;
    parsed.alt_style.clear();
  }
  parsed.scale = value;
  if (parsed.alt_style.empty()) parsed.alt_style = parsed.style;
  entry = parsed;
  return true;
}

bool FirstMapPath(const std::string& list_path, std::string& map_path, OpenError* error) {
  std::vector<std::string> lines;
  if (!ReadLines(list_path, lines, error)) return false;
  uint64_t offset = 0;
  for (const std::string& line : lines) {
    size_t at = 0;
    const uint64_t line_offset = offset;
    // Advanced before any line is skipped, with one byte added for the LF, so `line_offset` is the
    // line's true position in the file for the error report.
    offset += line.size() + 1;
    // A line of blanks alone passes IsSkippedLine, yet ParseLine would refuse it for lack of a map
    // field; the second test passes over it instead.
    if (IsSkippedLine(line) || NextField(line, at).empty()) continue;
    LevelListEntry entry;
    // A refused line ends the search; later lines are not tried.
    if (!ParseLine(line, entry)) return Fail(error, RefusedLine(list_path, line_offset));
    map_path = FolderOf(list_path) + entry.map;
    return true;
  }
  return Fail(error, OpenError(list_path, OpenErrorCode::kEmpty, "names no map"));
}

bool ReadLevels(const std::string& list_path, std::vector<LevelListEntry>& levels, OpenError* error) {
  levels.clear();
  std::vector<std::string> lines;
  if (!ReadLines(list_path, lines, error)) return false;
  uint64_t offset = 0;
  for (const std::string& line : lines) {
    // These lines end the list here, whereas FirstMapPath skips them and goes on. A line of spaces
    // is not among them: it reaches ParseLine and is refused.
    if (line.empty() || line[0] == '\0' || line[0] == '\r' || line.find(".iso") != std::string::npos) break;
    LevelListEntry entry;
    if (!ParseLine(line, entry)) {
      // Drops the levels already read, so a failed call never leaves a partial list.
      levels.clear();
      return Fail(error, RefusedLine(list_path, offset));
    }
    offset += line.size() + 1;
    levels.push_back(entry);
  }
  return true;
}

}  // namespace level_list
