// Private-profile (ini) functions: the file parsed whole and kept while unchanged, edits through IniText, atomic
// replacement.

#include "platform/kernel/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/atomic_file.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/ini_text.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/settings.h"

namespace platform {

namespace {

using Text = std::u16string;
using TextView = std::u16string_view;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

Text TrimBlanks(Text text) {
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
  size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  return text.substr(begin);
}

// Settings files are a few kilobytes; a larger "ini" is not one, and reading it whole would only cost memory.
constexpr off_t kMaxIniBytes = 16 * 1024 * 1024;

// What tells a file on disk apart from the one parsed before: an atomic replacement gives a new inode, an edit in
// place a new size or time.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

FileIdentity IdentityOf(const struct stat& info) {
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// Reads the file; a missing file is an empty one. Nullopt (last error set) when the name is there but holds no
// readable file: a folder, a device, a file without read permission, one too large, a read error. The reading
// functions take that as a missing file (their defaults); the writing ones refuse to replace what they could not
// read. Never throws: plain reads, no stream that turns a failed read into an exception.
std::optional<IniText> ReadIni(const std::string& host_path, FileIdentity* identity = nullptr) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return IniText{};
    SetLastErrorFromErrno();
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxIniBytes) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  if (identity != nullptr) *identity = IdentityOf(info);
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A file that grows while it is read stops at the limit, too.
    if (got < 0 || bytes.size() + static_cast<size_t>(got) > static_cast<size_t>(kMaxIniBytes)) {
      ::close(fd);
      SetLastError(ERROR_READ_FAULT);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return IniText::Decode(bytes);
}

// The files parsed last, kept while they are unchanged on disk: a program reads many keys of one file (a map
// set's description, a settings file) one call at a time, and each call would read and decode the file again.
class ParsedFiles {
 public:
  // The parsed file at `host_path`; null (last error set) when it cannot be read. A missing file is an empty text
  // and is not kept.
  std::shared_ptr<const IniText> Read(const std::string& host_path) {
    struct stat info {};
    if (::stat(host_path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      std::lock_guard lock(m_mutex);
      for (size_t i = 0; i < m_kept.size(); ++i) {
        if (m_kept[i].path == host_path && m_kept[i].identity == IdentityOf(info)) {
          std::rotate(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(i),
                      m_kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
          return m_kept.front().text;
        }
      }
    }
    FileIdentity identity;
    std::optional<IniText> text = ReadIni(host_path, &identity);
    if (!text) return nullptr;
    auto parsed = std::make_shared<const IniText>(std::move(*text));
    if (identity.inode != 0 && SettledBefore(identity)) {
      std::lock_guard lock(m_mutex);
      Forget(host_path);
      m_kept.insert(m_kept.begin(), Kept{host_path, identity, parsed});
      if (m_kept.size() > kKeptFiles) m_kept.pop_back();
    }
    return parsed;
  }

  // A write of this process: the next read reads the file again, whatever its times say.
  void Changed(const std::string& host_path) {
    std::lock_guard lock(m_mutex);
    Forget(host_path);
  }

 private:
  static constexpr size_t kKeptFiles = 4;
  // Only a file last changed this long before it was read is kept. A file's times move in steps (a few
  // milliseconds, two seconds on FAT): an edit in place that keeps the size within the step of the edit before it
  // would leave size and times as they were. An edit of a file this old gives it a later change time.
  static constexpr time_t kSettledSeconds = 3;
  static bool SettledBefore(const FileIdentity& identity) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t limit = now.tv_sec - kSettledSeconds;
    return identity.modified.tv_sec < limit && identity.changed.tv_sec < limit;
  }
  struct Kept {
    std::string path;
    FileIdentity identity;
    std::shared_ptr<const IniText> text;
  };
  void Forget(const std::string& host_path) {
    std::erase_if(m_kept, [&](const Kept& kept) { return kept.path == host_path; });
  }
  std::mutex m_mutex;
  std::vector<Kept> m_kept;
};

ParsedFiles& Parsed() {
  static ParsedFiles* files = new ParsedFiles;  // Outlives static destructors that may still read settings.
  return *files;
}

// Serialises read-modify-write cycles of this process, so two threads writing one file both keep their change.
std::mutex& WriteMutex() {
  static std::mutex* mutex = new std::mutex;  // Outlives static destructors that may still save settings.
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

// The file named by a caller; nullopt for an empty name or a file that cannot be read.
template <typename Char>
std::shared_ptr<const IniText> ReadNamed(const Char* file_name) {
  if (IsEmptyName(file_name)) return nullptr;
  const std::string host = HostPathOf(file_name);
  if (host.empty()) return nullptr;
  return Parsed().Read(host);
}

template <typename Char>
DWORD GetString(const Char* section, const Char* key, const Char* default_value, Char* buffer, DWORD size,
                const Char* file_name) {
  const std::shared_ptr<const IniText> file = ReadNamed(file_name);
  if (section == nullptr) return CopyList(file ? file->SectionNames() : std::vector<Text>(), buffer, size);
  if (key == nullptr) return CopyList(file ? file->Keys(Internal(section)) : std::vector<Text>(), buffer, size);
  if (file) {
    if (auto value = file->Value(Internal(section), Internal(key))) {
      return CopyString(ToCaller<Char>(*value), buffer, size);
    }
  }
  Text fallback = Internal(default_value);
  while (!fallback.empty() && IsBlank(fallback.back())) fallback.pop_back();
  return CopyString(ToCaller<Char>(fallback), buffer, size);
}

template <typename Char>
DWORD GetSection(const Char* section, Char* buffer, DWORD size, const Char* file_name) {
  const std::shared_ptr<const IniText> file = ReadNamed(file_name);
  return CopyList(file && section ? file->SectionLines(Internal(section)) : std::vector<Text>(), buffer, size);
}

template <typename Char>
UINT GetInt(const Char* section, const Char* key, INT default_value, const Char* file_name) {
  if (section == nullptr || key == nullptr) return static_cast<UINT>(default_value);
  const std::shared_ptr<const IniText> file = ReadNamed(file_name);
  if (!file) return static_cast<UINT>(default_value);
  const std::optional<Text> value = file->Value(Internal(section), Internal(key));
  if (!value || value->empty()) return static_cast<UINT>(default_value);
  return ParseProfileInt(*value);
}

bool HasLineBreak(TextView text) { return text.find_first_of(u"\r\n") != TextView::npos; }

// A section name that reads back as itself: no line break and no ']'.
bool IsWritableSection(TextView section) { return !HasLineBreak(section) && section.find(u']') == TextView::npos; }

// Reads, changes and atomically rewrites a file. `change` returns false when it left the text as it was.
template <typename Char, typename Change>
BOOL EditFile(const Char* file_name, Change change) {
  const std::string host = HostPathOf(file_name);
  if (host.empty()) return FALSE;
  std::lock_guard lock(WriteMutex());
  std::optional<IniText> file = ReadIni(host);
  if (!file) return FALSE;
  if (!change(*file)) return TRUE;
  Parsed().Changed(host);
  const bool replaced = ReplaceFileContents(host, file->Encode());
  Parsed().Changed(host);
  return replaced ? TRUE : FALSE;
}

BOOL Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

template <typename Char>
BOOL WriteString(const Char* section, const Char* key, const Char* value, const Char* file_name) {
  if (IsEmptyName(file_name)) return Refuse();
  if (section == nullptr) {
    // All three null asks to flush a cache; every write is already on disk.
    return key == nullptr && value == nullptr ? TRUE : Refuse();
  }
  const Text section_text = TrimBlanks(Internal(section));
  const Text key_text = TrimBlanks(Internal(key));
  const Text value_text = Internal(value);
  if (!IsWritableSection(section_text) || HasLineBreak(key_text) || key_text.find(u'=') != Text::npos ||
      HasLineBreak(value_text)) {
    return Refuse();
  }
  return EditFile(file_name, [&](IniText& file) {
    if (key == nullptr) return file.DeleteSection(section_text);
    if (value == nullptr) return file.DeleteKey(section_text, key_text);
    return file.SetValue(section_text, key_text, value_text);
  });
}

template <typename Char>
BOOL WriteSection(const Char* section, const Char* lines, const Char* file_name) {
  if (IsEmptyName(file_name) || section == nullptr) return Refuse();
  const Text section_text = TrimBlanks(Internal(section));
  if (!IsWritableSection(section_text)) return Refuse();
  std::vector<Text> entries;
  for (const Char* entry = lines; entry != nullptr && *entry != 0;) {
    entries.push_back(Internal(entry));
    entry += entries.back().size() + 1;
    if (HasLineBreak(entries.back())) return Refuse();
  }
  return EditFile(file_name, [&](IniText& file) {
    if (lines == nullptr) return file.DeleteSection(section_text);
    file.ReplaceSection(section_text, entries);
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

std::shared_ptr<const IniText> ReadProfileFile(LPCSTR file_name) { return ReadNamed(file_name); }
std::shared_ptr<const IniText> ReadProfileFile(LPCWSTR file_name) { return ReadNamed(file_name); }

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
