// Private-profile (ini) functions: whole-file read per call, line-preserving edits, atomic replacement.

#include "platform/kernel/profile.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/atomic_file.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/settings.h"

namespace platform {

namespace {

using Text = std::u16string;
using TextView = std::u16string_view;

// One line of the file with its own line end, so lines nobody changes are written back exactly as they were.
struct IniLine {
  Text text;
  Text ending;
};

struct IniFile {
  bool utf16 = false;
  Text newline = u"\r\n";
  std::vector<IniLine> lines;
};

enum class LineKind { kBlank, kComment, kSection, kEntry, kOther };

struct ParsedLine {
  LineKind kind = LineKind::kBlank;
  TextView name;   // section name or key, trimmed
  TextView value;  // entry value, trimmed, still quoted
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

TextView Trim(TextView text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == u'\r')) text.remove_suffix(1);
  return text;
}

ParsedLine Parse(const IniLine& line) {
  ParsedLine parsed;
  const TextView text = Trim(line.text);
  if (text.empty()) return parsed;
  if (text.front() == u';') {
    parsed.kind = LineKind::kComment;
  } else if (text.front() == u'[') {
    parsed.kind = LineKind::kSection;
    const size_t close = text.find(u']');
    parsed.name = Trim(text.substr(1, close == TextView::npos ? TextView::npos : close - 1));
  } else if (const size_t equals = text.find(u'='); equals != TextView::npos) {
    parsed.kind = LineKind::kEntry;
    parsed.name = Trim(text.substr(0, equals));
    parsed.value = Trim(text.substr(equals + 1));
  } else {
    parsed.kind = LineKind::kOther;
  }
  return parsed;
}

bool SameName(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Utf16Upper(a[i]) != Utf16Upper(b[i])) return false;
  }
  return true;
}

TextView Unquote(TextView value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Where a section's lines are: its header and the line after its last line.
struct SectionSpan {
  size_t header = 0;
  size_t end = 0;
};

std::optional<SectionSpan> FindSection(const IniFile& file, TextView section) {
  for (size_t i = 0; i < file.lines.size(); ++i) {
    const ParsedLine parsed = Parse(file.lines[i]);
    if (parsed.kind != LineKind::kSection || !SameName(parsed.name, section)) continue;
    size_t end = i + 1;
    while (end < file.lines.size() && Parse(file.lines[end]).kind != LineKind::kSection) ++end;
    return SectionSpan{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const IniFile& file, const SectionSpan& span, TextView key) {
  for (size_t i = span.header + 1; i < span.end; ++i) {
    const ParsedLine parsed = Parse(file.lines[i]);
    if (parsed.kind == LineKind::kEntry && SameName(parsed.name, key)) return i;
  }
  return std::nullopt;
}

IniFile Decode(const std::string& bytes) {
  IniFile file;
  Text text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    file.utf16 = true;
    text.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
  } else {
    text = Cp1252ToUtf16(bytes);
  }
  bool newline_known = false;
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t feed = text.find(u'\n', begin);
    IniLine line;
    if (feed == Text::npos) {
      line.text = text.substr(begin);
      begin = text.size();
    } else {
      const bool crlf = feed > begin && text[feed - 1] == u'\r';
      line.text = text.substr(begin, feed - begin - (crlf ? 1 : 0));
      line.ending = crlf ? u"\r\n" : u"\n";
      begin = feed + 1;
      if (!newline_known) {
        file.newline = line.ending;
        newline_known = true;
      }
    }
    file.lines.push_back(std::move(line));
  }
  return file;
}

std::string Encode(const IniFile& file) {
  Text text;
  for (const IniLine& line : file.lines) {
    text += line.text;
    text += line.ending;
  }
  if (!file.utf16) return Utf16ToCp1252(text);
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + text.size() * 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// Reads the file; a missing file is an empty one. Nullopt (last error set) when it exists but cannot be read.
std::optional<IniFile> ReadIni(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return IniFile{};
    SetLastErrorFromErrno();
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    SetLastError(ERROR_READ_FAULT);
    return std::nullopt;
  }
  return Decode(bytes);
}

// Serialises read-modify-write cycles of this process, so two threads writing one file both keep their change.
std::mutex& WriteMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// Text in the caller's encoding: Windows-1252 for the A functions, UTF-16 for the W functions.
template <typename Char>
using CallerText = std::basic_string<Char>;

Text Internal(const char* text) { return text == nullptr ? Text() : Cp1252ToUtf16(text); }
Text Internal(const char16_t* text) {
  if (text == nullptr) return Text();
  size_t length = 0;
  while (text[length] != 0) ++length;
  return Text(text, length);
}

template <typename Char>
CallerText<Char> ToCaller(TextView text) {
  if constexpr (sizeof(Char) == 1) {
    return Utf16ToCp1252(text);
  } else {
    return Text(text);
  }
}

bool IsEmptyName(const char* name) { return name == nullptr || name[0] == 0; }
bool IsEmptyName(const char16_t* name) { return name == nullptr || name[0] == 0; }
std::string HostPathOf(const char* name) { return HostPathA(name); }
std::string HostPathOf(const char16_t* name) { return HostPathW(name); }

template <typename Char>
DWORD CopyString(const CallerText<Char>& text, Char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  const size_t count = std::min<size_t>(text.size(), size - 1);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count), buffer);
  buffer[count] = 0;
  return static_cast<DWORD>(count);
}

// A double-zero-terminated list; a list that does not fit is cut at size-2 and still ends in two zeros.
template <typename Char>
DWORD CopyList(const std::vector<Text>& items, Char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  CallerText<Char> list;
  for (const Text& item : items) {
    list += ToCaller<Char>(item);
    list += Char(0);
  }
  if (list.empty()) {
    buffer[0] = 0;
    if (size >= 2) buffer[1] = 0;
    return 0;
  }
  list += Char(0);
  if (list.size() <= size) {
    std::copy(list.begin(), list.end(), buffer);
    return static_cast<DWORD>(list.size() - 1);
  }
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  std::copy(list.begin(), list.begin() + (size - 2), buffer);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

std::vector<Text> SectionNames(const IniFile& file) {
  std::vector<Text> names;
  for (const IniLine& line : file.lines) {
    const ParsedLine parsed = Parse(line);
    if (parsed.kind == LineKind::kSection) names.emplace_back(parsed.name);
  }
  return names;
}

// The keys of a section, or its whole lines (trimmed) when `whole_lines`.
std::vector<Text> SectionItems(const IniFile& file, TextView section, bool whole_lines) {
  std::vector<Text> items;
  const auto span = FindSection(file, section);
  if (!span) return items;
  for (size_t i = span->header + 1; i < span->end; ++i) {
    const ParsedLine parsed = Parse(file.lines[i]);
    if (whole_lines && (parsed.kind == LineKind::kEntry || parsed.kind == LineKind::kOther)) {
      items.emplace_back(Trim(file.lines[i].text));
    } else if (!whole_lines && parsed.kind == LineKind::kEntry) {
      items.emplace_back(parsed.name);
    }
  }
  return items;
}

std::optional<Text> LookUp(const IniFile& file, TextView section, TextView key) {
  const auto span = FindSection(file, section);
  if (!span) return std::nullopt;
  const auto at = FindKey(file, *span, key);
  if (!at) return std::nullopt;
  return Text(Unquote(Parse(file.lines[*at]).value));
}

template <typename Char>
std::optional<IniFile> ReadNamed(const Char* file_name) {
  if (IsEmptyName(file_name)) return std::nullopt;
  const std::string host = HostPathOf(file_name);
  if (host.empty()) return std::nullopt;
  return ReadIni(host);
}

template <typename Char>
DWORD GetString(const Char* section, const Char* key, const Char* default_value, Char* buffer, DWORD size,
                const Char* file_name) {
  const std::optional<IniFile> file = ReadNamed(file_name);
  if (section == nullptr) return CopyList(file ? SectionNames(*file) : std::vector<Text>(), buffer, size);
  if (key == nullptr) {
    return CopyList(file ? SectionItems(*file, Internal(section), false) : std::vector<Text>(), buffer, size);
  }
  if (file) {
    if (auto value = LookUp(*file, Internal(section), Internal(key))) return CopyString(ToCaller<Char>(*value), buffer, size);
  }
  Text fallback = Internal(default_value);
  while (!fallback.empty() && IsBlank(fallback.back())) fallback.pop_back();
  return CopyString(ToCaller<Char>(fallback), buffer, size);
}

template <typename Char>
DWORD GetSection(const Char* section, Char* buffer, DWORD size, const Char* file_name) {
  const std::optional<IniFile> file = ReadNamed(file_name);
  return CopyList(file && section ? SectionItems(*file, Internal(section), true) : std::vector<Text>(), buffer, size);
}

// Leading blanks, an optional sign, then decimal digits or "0x" and hex digits; wraps like 32-bit arithmetic.
UINT ParseProfileInt(TextView text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  uint32_t base = 10;
  if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    uint32_t digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (base == 16 && c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (base == 16 && c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else {
      break;
    }
    value = value * base + digit;
  }
  return negative ? 0u - value : value;
}

template <typename Char>
UINT GetInt(const Char* section, const Char* key, INT default_value, const Char* file_name) {
  if (section == nullptr || key == nullptr) return static_cast<UINT>(default_value);
  const std::optional<IniFile> file = ReadNamed(file_name);
  if (!file) return static_cast<UINT>(default_value);
  const std::optional<Text> value = LookUp(*file, Internal(section), Internal(key));
  if (!value || value->empty()) return static_cast<UINT>(default_value);
  return ParseProfileInt(*value);
}

bool HasLineBreak(TextView text) { return text.find_first_of(u"\r\n") != TextView::npos; }

// Inserts a line before `at`, giving the line before it a line end when it was the file's unterminated last line.
void InsertLine(IniFile& file, size_t at, Text text) {
  if (at > 0 && file.lines[at - 1].ending.empty()) file.lines[at - 1].ending = file.newline;
  file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(at), IniLine{std::move(text), file.newline});
}

// Reads, changes and atomically rewrites a file. `change` returns false when it left the file as it was.
template <typename Char, typename Change>
BOOL EditFile(const Char* file_name, Change change) {
  if (IsEmptyName(file_name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string host = HostPathOf(file_name);
  if (host.empty()) return FALSE;
  std::lock_guard lock(WriteMutex());
  std::optional<IniFile> file = ReadIni(host);
  if (!file) return FALSE;
  if (!change(*file)) return TRUE;
  return ReplaceFileContents(host, Encode(*file)) ? TRUE : FALSE;
}

// The line after the last non-blank line of a section: where a new key goes.
size_t InsertionPoint(const IniFile& file, const SectionSpan& span) {
  size_t at = span.header + 1;
  for (size_t i = span.header + 1; i < span.end; ++i) {
    if (Parse(file.lines[i]).kind != LineKind::kBlank) at = i + 1;
  }
  return at;
}

// Removes a section's header and all its lines; false when there is no such section.
bool EraseSection(IniFile& file, const std::optional<SectionSpan>& span) {
  if (!span) return false;
  file.lines.erase(file.lines.begin() + static_cast<std::ptrdiff_t>(span->header),
                   file.lines.begin() + static_cast<std::ptrdiff_t>(span->end));
  return true;
}

SectionSpan AppendSection(IniFile& file, const Text& section) {
  InsertLine(file, file.lines.size(), u"[" + section + u"]");
  return SectionSpan{file.lines.size() - 1, file.lines.size()};
}

template <typename Char>
BOOL WriteString(const Char* section, const Char* key, const Char* value, const Char* file_name) {
  if (IsEmptyName(file_name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (section == nullptr) {
    // All three null asks to flush a cache; every write is already on disk.
    if (key == nullptr && value == nullptr) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Text section_text(Trim(Internal(section)));
  const Text key_text(Trim(Internal(key)));
  const Text value_text = Internal(value);
  if (HasLineBreak(section_text) || section_text.find(u']') != Text::npos || HasLineBreak(key_text) ||
      key_text.find(u'=') != Text::npos || HasLineBreak(value_text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return EditFile(file_name, [&](IniFile& file) {
    std::optional<SectionSpan> span = FindSection(file, section_text);
    if (key == nullptr) {
      return EraseSection(file, span);
    }
    const std::optional<size_t> at = span ? FindKey(file, *span, key_text) : std::nullopt;
    if (value == nullptr) {
      if (!at) return false;
      file.lines.erase(file.lines.begin() + static_cast<std::ptrdiff_t>(*at));
      return true;
    }
    if (at) {
      // The key keeps the spelling it has in the file; only the value changes.
      file.lines[*at].text = Text(Parse(file.lines[*at]).name) + u"=" + value_text;
      return true;
    }
    if (!span) span = AppendSection(file, section_text);
    InsertLine(file, InsertionPoint(file, *span), key_text + u"=" + value_text);
    return true;
  });
}

template <typename Char>
BOOL WriteSection(const Char* section, const Char* lines, const Char* file_name) {
  if (IsEmptyName(file_name) || section == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Text section_text(Trim(Internal(section)));
  std::vector<Text> entries;
  for (const Char* entry = lines; entry != nullptr && *entry != 0;) {
    Text text = Internal(entry);
    size_t length = 0;
    while (entry[length] != 0) ++length;
    entry += length + 1;
    if (HasLineBreak(text)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    entries.push_back(std::move(text));
  }
  if (HasLineBreak(section_text) || section_text.find(u']') != Text::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return EditFile(file_name, [&](IniFile& file) {
    std::optional<SectionSpan> span = FindSection(file, section_text);
    if (lines == nullptr) {
      return EraseSection(file, span);
    }
    if (!span) span = AppendSection(file, section_text);
    file.lines.erase(file.lines.begin() + static_cast<std::ptrdiff_t>(span->header + 1),
                     file.lines.begin() + static_cast<std::ptrdiff_t>(span->end));
    for (size_t i = 0; i < entries.size(); ++i) InsertLine(file, span->header + 1 + i, entries[i]);
    return true;
  });
}

std::optional<std::string> SystemProfileValue(LPCSTR section, LPCSTR key) {
  if (section == nullptr || key == nullptr) return std::nullopt;
  std::string name = "profile.";
  for (const char* c = section; *c != 0; ++c) name += static_cast<char>(Cp1252Lower(static_cast<unsigned char>(*c)));
  name += '.';
  for (const char* c = key; *c != 0; ++c) name += static_cast<char>(Cp1252Lower(static_cast<unsigned char>(*c)));
  return Setting(Cp1252ToUtf8(name));
}

}  // namespace

}  // namespace platform

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, DWORD size,
                               LPCSTR file_name) {
  return platform::GetString(section, key, default_value, buffer, size, file_name);
}
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR default_value, LPWSTR buffer, DWORD size,
                               LPCWSTR file_name) {
  return platform::GetString(section, key, default_value, buffer, size, file_name);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT default_value, LPCSTR file_name) {
  return platform::GetInt(section, key, default_value, file_name);
}
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT default_value, LPCWSTR file_name) {
  return platform::GetInt(section, key, default_value, file_name);
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file_name) {
  return platform::GetSection(section, buffer, size, file_name);
}
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file_name) {
  return platform::GetSection(section, buffer, size, file_name);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR file_name) {
  return platform::GetString<char>(nullptr, nullptr, nullptr, buffer, size, file_name);
}
DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR file_name) {
  return platform::GetString<char16_t>(nullptr, nullptr, nullptr, buffer, size, file_name);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file_name) {
  return platform::WriteString(section, key, value, file_name);
}
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file_name) {
  return platform::WriteString(section, key, value, file_name);
}

BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR lines, LPCSTR file_name) {
  return platform::WriteSection(section, lines, file_name);
}
BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR file_name) {
  return platform::WriteSection(section, lines, file_name);
}

UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT default_value) {
  const auto value = platform::SystemProfileValue(section, key);
  if (!value || value->empty()) return static_cast<UINT>(default_value);
  return platform::ParseProfileInt(platform::Utf8ToUtf16(*value));
}

DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, DWORD size) {
  if (const auto value = platform::SystemProfileValue(section, key)) {
    return platform::CopyString(platform::Utf8ToCp1252(*value), buffer, size);
  }
  std::string fallback = default_value == nullptr ? std::string() : std::string(default_value);
  while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) fallback.pop_back();
  return platform::CopyString(fallback, buffer, size);
}
