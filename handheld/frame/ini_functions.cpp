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

std::u16string Decode(const std::string& bytes, bool* utf16) {
  *utf16 = bytes.size() >= 2 && bytes.compare(0, 2, kUtf16Mark, 2) == 0;
  if (!*utf16) return platform::Cp1252ToUtf16(bytes);
  std::u16string text;
  text.reserve((bytes.size() - 2) / 2);
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return text;
}

std::string Encode(const std::u16string& text, bool utf16) {
  if (!utf16) return platform::Utf16ToCp1252(text);
  std::string bytes(kUtf16Mark, 2);
  bytes.reserve(2 + text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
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
    if (GetFileAttributesW(m_file.c_str()) != INVALID_FILE_ATTRIBUTES || !BelowDeviceRoot(host)) return false;
    // A missing settings file of the device is made, empty, on first read.
    HANDLE created = CreateFileW(m_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (created == INVALID_HANDLE_VALUE) return false;
    CloseHandle(created);
    bytes = std::string();
  }
  m_text = Decode(*bytes, &m_utf16);
  m_open = true;
  return true;
}

void IniFile::Close() {
  m_open = false;
  m_text.clear();
}

std::optional<std::u16string> IniFile::Find(std::u16string_view key) {
  if (m_section.empty() || key.empty() || !Open()) return std::nullopt;
  bool in_section = false;
  for (const Line& line : SplitLines(m_text)) {
    const ParsedLine parsed = Parse(line.text);
    if (!in_section) {
      in_section = parsed.kind == LineKind::kHeader && EqualNoCase(parsed.name, m_section);
      continue;
    }
    if (!line.text.empty() && line.text.front() == u'[') return std::nullopt;
    if (parsed.kind == LineKind::kPair && EqualNoCase(parsed.name, key)) return std::u16string(parsed.value);
  }
  return std::nullopt;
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
  // An empty section would write a pair no read can find; a file that exists but cannot be read must not be
  // replaced by one holding this pair alone.
  if (key.empty() || m_section.empty() || m_file.empty()) return false;
  std::optional<std::string> bytes = ReadBytes(m_file);
  if (!bytes && GetFileAttributesW(m_file.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  bool utf16 = false;
  const std::u16string text = bytes ? Decode(*bytes, &utf16) : std::u16string();
  const std::vector<Line> lines = SplitLines(text);
  const std::u16string newline = NewlineOf(lines);

  std::u16string out;
  size_t i = 0;
  bool found = false;
  for (; i < lines.size(); ++i) {
    const ParsedLine parsed = Parse(lines[i].text);
    if (parsed.kind == LineKind::kHeader) {
      if (EqualNoCase(parsed.name, m_section)) {
        found = true;
        ++i;
        break;
      }
      out += u"[" + std::u16string(parsed.name) + u"]" + (lines[i].ending.empty() ? newline : std::u16string(lines[i].ending));
      continue;
    }
    out += std::u16string(lines[i].text) + std::u16string(lines[i].ending);
  }
  // A last line without its line end must not run into what is added after it.
  if (!out.empty() && out.back() != u'\n') out += newline;
  out += u"[" + m_section + u"]" + newline;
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
        // Pairs walked past come out normalised: trimmed, no spaces around '='.
        out += std::u16string(parsed.name) + u"=" + std::u16string(parsed.value) + newline;
        continue;
      }
      out += std::u16string(line.text) + (line.ending.empty() ? newline : std::u16string(line.ending));
    }
  }
  out += std::u16string(key) + u"=" + std::u16string(value) + newline;
  for (; i < lines.size(); ++i) out += std::u16string(lines[i].text) + std::u16string(lines[i].ending);

  const std::string host = platform::HostPathW(m_file);
  if (!platform::ReplaceFileContents(host, Encode(out, utf16))) {
    OutputDebugStringW((u"IniWriteString: cannot write " + m_file + u"\n").c_str());
    return false;
  }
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
