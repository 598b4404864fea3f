#include "handheld/frame/ini_functions.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "platform/kernel/atomic_file.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/wcrt.h"

namespace {

constexpr char kUtf16Mark[] = "\xFF\xFE";

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

std::u16string_view TrimSpaces(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  return _wcsicmp(std::u16string(a).c_str(), std::u16string(b).c_str()) == 0;
}

enum class LineKind { kComment, kHeader, kPair, kOther };

struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::u16string_view name;   // header name or key, trimmed
  std::u16string_view value;  // trimmed
};

// `line` without its line feed.
ParsedLine Parse(std::u16string_view line) {
  ParsedLine parsed;
  if (!line.empty() && line.front() == u';') {
    parsed.kind = LineKind::kComment;
    return parsed;
  }
  if (!line.empty() && line.front() == u'[') {
    const size_t close = line.find(u']', 1);
    if (close != std::u16string_view::npos) {
      parsed.kind = LineKind::kHeader;
      parsed.name = TrimSpaces(line.substr(1, close - 1));
      return parsed;
    }
  }
  const size_t equals = line.find(u'=');
  if (equals == std::u16string_view::npos) return parsed;
  parsed.kind = LineKind::kPair;
  parsed.name = TrimSpaces(line.substr(0, equals));
  std::u16string_view value = line.substr(equals + 1);
  if (!value.empty() && value.back() == u'\r') value.remove_suffix(1);
  parsed.value = TrimSpaces(value);
  return parsed;
}

struct Line {
  std::u16string_view text;    // without the line end
  std::u16string_view ending;  // "\n", "\r\n" or "" (last line)
};

// Lines are split at line feeds only and kept whole however long they are.
std::vector<Line> SplitLines(std::u16string_view text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find(u'\n', start);
    if (lf == std::u16string_view::npos) {
      lines.push_back({text.substr(start), std::u16string_view()});
      break;
    }
    size_t end = lf;
    if (end > start && text[end - 1] == u'\r') --end;
    lines.push_back({text.substr(start, end - start), text.substr(end, lf + 1 - end)});
    start = lf + 1;
  }
  return lines;
}

std::u16string NewlineOf(const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    if (!line.ending.empty()) return std::u16string(line.ending);
  }
  return u"\r\n";
}

bool BelowDeviceRoot(const std::string& host_path) {
  const std::string root = platform::Setting("device_root", "");
  if (root.empty()) return false;
  std::string prefix = root;
  if (prefix.back() != '/') prefix += '/';
  return host_path.rfind(prefix, 0) == 0;
}

// Settings files ("*.ini") are made by a read; a screen description or other data file stays missing.
bool IsIniName(std::u16string_view file) {
  return file.size() >= 4 && EqualNoCase(file.substr(file.size() - 4), u".ini");
}

// The file's bytes; nullopt when it cannot be read.
std::optional<std::string> ReadBytes(const std::u16string& file) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      CloseHandle(handle);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  CloseHandle(handle);
  return bytes;
}

// How a file's text is stored: UTF-16 with its byte-order mark (the handheld's own files), or 8-bit
// Windows-1252 (files written before). A file is written back as it was read.
enum class Encoding { kCp1252, kUtf16Le, kUtf16Be };

std::u16string Decode(const std::string& bytes, Encoding* encoding) {
  const bool little = bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE", 2) == 0;
  const bool big = bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF", 2) == 0;
  // An empty file has no encoding of its own yet: it is written as a new one.
  *encoding = little || bytes.empty() ? Encoding::kUtf16Le : big ? Encoding::kUtf16Be : Encoding::kCp1252;
  if (!little && !big) return platform::Cp1252ToUtf16(bytes);
  std::u16string text;
  text.reserve((bytes.size() - 2) / 2);
  // An odd last byte is no character and is dropped.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const unsigned first = static_cast<unsigned char>(bytes[i]);
    const unsigned second = static_cast<unsigned char>(bytes[i + 1]);
    text.push_back(static_cast<char16_t>(little ? first | second << 8 : first << 8 | second));
  }
  return text;
}

std::string Encode(const std::u16string& text, Encoding encoding) {
  if (encoding == Encoding::kCp1252) return platform::Utf16ToCp1252(text);
  const bool little = encoding == Encoding::kUtf16Le;
  std::string bytes = little ? std::string(kUtf16Mark, 2) : std::string("\xFE\xFF", 2);
  bytes.reserve(2 + text.size() * 2);
  for (char16_t c : text) {
    const char low = static_cast<char>(c & 0xFF);
    const char high = static_cast<char>(c >> 8);
    bytes.push_back(little ? low : high);
    bytes.push_back(little ? high : low);
  }
  return bytes;
}

struct FileText {
  std::u16string text;
  Encoding encoding = Encoding::kUtf16Le;
};

// The text a write starts from: the file's, or none for a missing file that may be created (below the device
// root only). nullopt refuses the write: a file that exists but cannot be read must not be replaced by the new
// pairs alone, and nothing is created outside the device.
std::optional<FileText> TextForWrite(const std::u16string& file) {
  FileText loaded;
  if (std::optional<std::string> bytes = ReadBytes(file)) {
    loaded.text = Decode(*bytes, &loaded.encoding);
    return loaded;
  }
  if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if (!BelowDeviceRoot(platform::HostPathW(file))) return std::nullopt;
  return loaded;
}

bool StoreText(const std::u16string& file, const FileText& loaded, const char* caller) {
  Encoding encoding = loaded.encoding;
  // An 8-bit file keeps its encoding only while that holds every character: a value it cannot carry would be lost,
  // so the file becomes a UTF-16 one.
  if (encoding == Encoding::kCp1252 && platform::Cp1252ToUtf16(platform::Utf16ToCp1252(loaded.text)) != loaded.text) {
    encoding = Encoding::kUtf16Le;
  }
  if (!platform::ReplaceFileContents(platform::HostPathW(file), Encode(loaded.text, encoding))) {
    OutputDebugStringW((platform::Cp1252ToUtf16(caller) + u": cannot write " + file + u"\n").c_str());
    return false;
  }
  return true;
}

std::u16string EndingOr(const Line& line, const std::u16string& newline) {
  return line.ending.empty() ? newline : std::u16string(line.ending);
}

// The text with the pair set: it replaces the first pair of the key in the first section of that name, or goes
// after the last line of that section, or with the section at the end. Headers passed on the way are written
// trimmed, and the section's pairs before the replaced one come out normalised (no spaces around '=').
std::u16string SetPair(const std::u16string& text, std::u16string_view section, std::u16string_view key,
                       std::u16string_view value) {
  const std::vector<Line> lines = SplitLines(text);
  const std::u16string newline = NewlineOf(lines);

  std::u16string out;
  size_t i = 0;
  bool found = false;
  for (; i < lines.size(); ++i) {
    const ParsedLine parsed = Parse(lines[i].text);
    if (parsed.kind == LineKind::kHeader) {
      if (EqualNoCase(parsed.name, section)) {
        found = true;
        ++i;
        break;
      }
      out += u"[" + std::u16string(parsed.name) + u"]" + EndingOr(lines[i], newline);
      continue;
    }
    out += std::u16string(lines[i].text) + std::u16string(lines[i].ending);
  }
  // A last line without its line end must not run into what is added after it.
  if (!out.empty() && out.back() != u'\n') out += newline;
  out += u"[" + std::u16string(section) + u"]" + newline;
  if (found) {
    for (; i < lines.size(); ++i) {
      const Line& line = lines[i];
      if (!line.text.empty() && line.text.front() == u'[') break;
      const ParsedLine parsed = Parse(line.text);
      if (parsed.kind == LineKind::kPair) {
        if (EqualNoCase(parsed.name, key)) {
          ++i;  // the old pair is replaced
          break;
        }
        out += std::u16string(parsed.name) + u"=" + std::u16string(parsed.value) + newline;
        continue;
      }
      out += std::u16string(line.text) + EndingOr(line, newline);
    }
  }
  out += std::u16string(key) + u"=" + std::u16string(value) + newline;
  for (; i < lines.size(); ++i) out += std::u16string(lines[i].text) + std::u16string(lines[i].ending);
  return out;
}

// The text whose first section of that name holds exactly the pairs.
std::u16string ReplaceSectionText(const std::u16string& text, std::u16string_view section,
                                  const std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
  const std::vector<Line> lines = SplitLines(text);
  const std::u16string newline = NewlineOf(lines);
  std::u16string body;
  for (const auto& [key, value] : pairs) body += key + u"=" + value + newline;

  std::u16string out;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    const ParsedLine parsed = Parse(lines[i].text);
    if (parsed.kind == LineKind::kHeader && EqualNoCase(parsed.name, section)) break;
    out += std::u16string(lines[i].text) + std::u16string(lines[i].ending);
  }
  if (!out.empty() && out.back() != u'\n') out += newline;
  out += u"[" + std::u16string(section) + u"]" + newline + body;
  if (i < lines.size()) {
    // The old lines of the section go, up to the next line that begins with '[' (where a read stops too).
    for (++i; i < lines.size(); ++i) {
      if (!lines[i].text.empty() && lines[i].text.front() == u'[') break;
    }
    for (; i < lines.size(); ++i) out += std::u16string(lines[i].text) + std::u16string(lines[i].ending);
  }
  return out;
}

std::optional<double> LeadingNumber(const std::u16string& value) {
  if (value.empty()) return std::nullopt;
  char16_t* end = nullptr;
  const double number = wcstod(value.c_str(), &end);
  if (end == value.c_str()) return std::nullopt;
  return number;
}

std::u16string FormatDouble(double value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return platform::Cp1252ToUtf16(buffer);
}

}  // namespace

std::u16string MakeProgramPath(std::u16string_view name) {
  for (char16_t c : name) {
    if (IsSeparator(c)) return std::u16string(name);
  }
  std::u16string folder = platform::HostTextW(platform::Win32PathFromHost(platform::ProgramFolder(), true));
  if (folder.empty() || !IsSeparator(folder.back())) folder += u'\\';
  return folder + std::u16string(name);
}

namespace frame {

IniFile::IniFile(std::u16string_view file, std::u16string_view section) : m_file(file), m_section(section) {}

void IniFile::SetFile(std::u16string_view file) {
  Close();
  m_file = std::u16string(file);
}

void IniFile::SetSection(std::u16string_view section) { m_section = std::u16string(section); }

bool IniFile::Open() {
  if (m_open) return true;
  if (m_file.empty()) return false;
  std::optional<std::string> bytes = ReadBytes(m_file);
  if (!bytes) {
    const std::string host = platform::HostPathW(m_file);
    if (GetFileAttributesW(m_file.c_str()) != INVALID_FILE_ATTRIBUTES || !BelowDeviceRoot(host) ||
        !IsIniName(m_file)) {
      return false;
    }
    // A missing settings file of the device is made, empty, on first read; the mark makes it a UTF-16 file.
    HANDLE created = CreateFileW(m_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (created == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(created, kUtf16Mark, 2, &written, nullptr);
    CloseHandle(created);
    bytes = std::string();
  }
  Encoding encoding = Encoding::kUtf16Le;
  m_text = Decode(*bytes, &encoding);
  m_open = true;
  return true;
}

void IniFile::Close() {
  m_open = false;
  m_text.clear();
}

std::optional<std::u16string> IniFile::Find(std::u16string_view key) {
  // A cached file answers alone, a missing key included.
  if (std::optional<std::u16string> cached = IniCacheLookup(m_file, m_section, key)) return cached;
  if (key.empty()) return std::nullopt;
  for (auto& [name, value] : Pairs()) {
    if (EqualNoCase(name, key)) return std::move(value);
  }
  return std::nullopt;
}

std::vector<std::pair<std::u16string, std::u16string>> IniFile::Pairs() {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  if (m_section.empty() || !Open()) return pairs;
  bool in_section = false;
  for (const Line& line : SplitLines(m_text)) {
    const ParsedLine parsed = Parse(line.text);
    if (!in_section) {
      in_section = parsed.kind == LineKind::kHeader && EqualNoCase(parsed.name, m_section);
      continue;
    }
    // The section ends where Find and ReplaceSectionText end it.
    if (!line.text.empty() && line.text.front() == u'[') break;
    if (parsed.kind == LineKind::kPair) pairs.emplace_back(parsed.name, parsed.value);
  }
  return pairs;
}

std::u16string IniFile::ReadString(std::u16string_view key, const char16_t* default_value) {
  if (std::optional<std::u16string> value = Find(key)) return *value;
  return default_value != nullptr ? std::u16string(default_value) : std::u16string();
}

int IniFile::ReadInt(std::u16string_view key, int default_value) {
  if (std::optional<std::u16string> value = Find(key)) return static_cast<int>(_wtol(value->c_str()));
  return default_value;
}

bool IniFile::WriteString(std::u16string_view key, std::u16string_view value) {
  // An empty section would write a pair no read can find.
  if (key.empty() || m_section.empty() || m_file.empty()) return false;
  std::optional<FileText> loaded = TextForWrite(m_file);
  if (!loaded) return false;
  loaded->text = SetPair(loaded->text, m_section, key, value);
  if (!StoreText(m_file, *loaded, "IniWriteString")) return false;
  Close();
  return true;
}

bool IniFile::WriteInt(std::u16string_view key, int value) {
  return WriteString(key, platform::Cp1252ToUtf16(std::to_string(value)));
}

bool IniFile::WriteDouble(std::u16string_view key, double value) { return WriteString(key, FormatDouble(value)); }

}  // namespace frame

void IniReadString(std::u16string& out, std::u16string_view section, std::u16string_view key, std::u16string_view file,
                   const char16_t* default_value) {
  frame::IniFile ini(file, section);
  out = ini.ReadString(key, default_value);
}

std::vector<std::pair<std::u16string, std::u16string>> IniReadSection(std::u16string_view file,
                                                                      std::u16string_view section) {
  frame::IniFile ini(file, section);
  return ini.Pairs();
}

int IniReadInt(std::u16string_view section, std::u16string_view key, std::u16string_view file, int default_value) {
  frame::IniFile ini(file, section);
  return ini.ReadInt(key, default_value);
}

double IniReadDouble(std::u16string_view section, std::u16string_view key, std::u16string_view file,
                     double default_value) {
  frame::IniFile ini(file, section);
  std::optional<std::u16string> value = ini.Find(key);
  if (!value) return default_value;
  return LeadingNumber(*value).value_or(default_value);
}

float IniReadFloat(std::u16string_view section, std::u16string_view key, std::u16string_view file,
                   float default_value) {
  const double value = IniReadDouble(section, key, file, static_cast<double>(default_value));
  // Beyond float's range the conversion would be undefined; it saturates to infinity, as "%f" scanning does.
  if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
    return value > 0 ? HUGE_VALF : -HUGE_VALF;
  }
  return static_cast<float>(value);
}

int IniWriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                   std::u16string_view file) {
  frame::IniFile ini(file, section);
  return ini.WriteString(key, value) ? 1 : 0;
}

int IniWriteInt(std::u16string_view section, std::u16string_view key, int value, std::u16string_view file) {
  frame::IniFile ini(file, section);
  return ini.WriteInt(key, value) ? 1 : 0;
}

int IniWriteFloat(std::u16string_view section, std::u16string_view key, float value, std::u16string_view file) {
  return IniWriteDouble(section, key, static_cast<double>(value), file);
}

int IniWriteDouble(std::u16string_view section, std::u16string_view key, double value, std::u16string_view file) {
  frame::IniFile ini(file, section);
  return ini.WriteDouble(key, value) ? 1 : 0;
}

int IniWriteKeys(std::u16string_view file, const std::vector<IniEntry>& entries) {
  if (file.empty()) return 0;
  for (const IniEntry& entry : entries) {
    if (entry.section.empty() || entry.key.empty()) return 0;
  }
  const std::u16string path(file);
  std::optional<FileText> loaded = TextForWrite(path);
  if (!loaded) return 0;
  for (const IniEntry& entry : entries) loaded->text = SetPair(loaded->text, entry.section, entry.key, entry.value);
  return StoreText(path, *loaded, "IniWriteKeys") ? 1 : 0;
}

int IniReplaceSection(std::u16string_view file, std::u16string_view section,
                      const std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
  if (file.empty() || section.empty()) return 0;
  for (const auto& pair : pairs) {
    if (pair.first.empty()) return 0;
  }
  const std::u16string path(file);
  std::optional<FileText> loaded = TextForWrite(path);
  if (!loaded) return 0;
  loaded->text = ReplaceSectionText(loaded->text, section, pairs);
  return StoreText(path, *loaded, "IniReplaceSection") ? 1 : 0;
}

int LoadIniCache(std::u16string_view path) { return frame::IniCache::Instance().Load(path) ? 1 : 0; }

std::optional<std::u16string> IniCacheLookup(std::u16string_view file, std::u16string_view section,
                                             std::u16string_view key) {
  return frame::IniCache::Instance().Lookup(file, section, key);
}

namespace frame {

IniCache& IniCache::Instance() {
  static IniCache cache;
  return cache;
}

bool IniCache::Load(std::u16string_view path) {
  const std::u16string file(path);
  if (file.empty()) return false;
  const std::optional<std::string> bytes = ReadBytes(file);
  if (!bytes) return false;
  Encoding encoding = Encoding::kUtf16Le;
  const std::u16string text = Decode(*bytes, &encoding);
  Sections sections;
  Keys* current = nullptr;
  for (const Line& line : SplitLines(text)) {
    const ParsedLine parsed = Parse(line.text);
    if (parsed.kind == LineKind::kHeader) {
      // An empty name is no section: its pairs are dropped like those before the first header.
      current = parsed.name.empty() ? nullptr : &sections[platform::Utf16UpperString(parsed.name)];
    } else if (parsed.kind == LineKind::kPair && current != nullptr) {
      (*current)[platform::Utf16UpperString(parsed.name)] = std::u16string(parsed.value);
    }
  }
  std::unique_lock lock(m_lock);
  m_files[platform::Utf16UpperString(file)] = std::move(sections);
  return true;
}

std::optional<std::u16string> IniCache::Lookup(std::u16string_view file, std::u16string_view section,
                                               std::u16string_view key) const {
  std::shared_lock lock(m_lock);
  if (m_files.empty()) return std::nullopt;
  const auto found_file = m_files.find(platform::Utf16UpperString(file));
  if (found_file == m_files.end()) return std::nullopt;
  const auto found_section = found_file->second.find(platform::Utf16UpperString(section));
  if (found_section == found_file->second.end()) return std::u16string();
  const auto found_key = found_section->second.find(platform::Utf16UpperString(key));
  if (found_key == found_section->second.end()) return std::u16string();
  return found_key->second;
}

void IniCache::ResetForTesting() {
  std::unique_lock lock(m_lock);
  m_files.clear();
}

}  // namespace frame
