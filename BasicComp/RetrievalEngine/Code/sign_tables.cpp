// Reading the three sign tables: 8-bit files through the C library, UTF-16 through the wide C library.
#include "BasicComp/RetrievalEngine/Code/sign_tables.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/missing_file_memo.h"
#include "platform/kernel/files.h"
#include "platform/kernel/wcrt.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using CFile = std::unique_ptr<FILE, FileCloser>;

// One buffer of a line read: the line's characters, the line feed and the terminator.
constexpr int kLineBuffer = static_cast<int>(SignTables::kMaxLineLength) + 2;

// What differs between the 8-bit and the UTF-16 reading.
template <class Char>
struct TableIo;

template <>
struct TableIo<char> {
  static std::string Path(const std::string& folder, const char* name) { return folder + "\\" + name; }
  // A table found missing while the levels of a map open is not looked for again (missing_file_memo.h).
  static CFile Open(const std::string& path) {
    if (missing_file_memo::KnownMissing(path.c_str())) return CFile();
    CFile file(platform::OpenCFile(path.c_str(), "r"));
    if (!file && errno == ENOENT) missing_file_memo::NoteMissing(path.c_str());
    return file;
  }
  static char* ReadChunk(char* buffer, int size, FILE* file) { return std::fgets(buffer, size, file); }
  static int32_t ToInt(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
  }
};

template <>
struct TableIo<char16_t> {
  static std::u16string Path(const std::u16string& folder, const char* name) {
    std::u16string path = folder + u"\\";
    for (const char* c = name; *c != 0; ++c) path.push_back(static_cast<char16_t>(*c));
    return path;
  }
  static CFile Open(const std::u16string& path) { return CFile(_wfopen(path.c_str(), u"r")); }
  static char16_t* ReadChunk(char16_t* buffer, int size, FILE* file) { return fgetws(buffer, size, file); }
  static int32_t ToInt(const std::u16string& text) { return static_cast<int32_t>(_wtol(text.c_str())); }
};

// The next line without its line end, cut to kMaxLineLength characters (the rest of a longer line is dropped).
// False at the end of the file.
template <class Char>
bool ReadLine(FILE* file, std::basic_string<Char>& line) {
  Char buffer[kLineBuffer];
  if (TableIo<Char>::ReadChunk(buffer, kLineBuffer, file) == nullptr) return false;
  line.assign(buffer);
  bool complete = !line.empty() && line.back() == Char('\n');
  if (complete) line.pop_back();
  // A text-mode stream on Windows drops the carriage return of "\r\n"; the 8-bit stream here keeps it.
  if (!line.empty() && line.back() == Char('\r')) line.pop_back();
  if (line.size() > SignTables::kMaxLineLength) line.resize(SignTables::kMaxLineLength);
  while (!complete) {
    if (TableIo<Char>::ReadChunk(buffer, kLineBuffer, file) == nullptr) break;
    const std::basic_string<Char> rest(buffer);
    complete = !rest.empty() && rest.back() == Char('\n');
  }
  return true;
}

// Reads every "key TAB rest" line of the file into a new map with `insert`, then replaces `map` with it.
template <class Char, class Map, class Insert>
int ReadTable(const std::basic_string<Char>& folder, const char* name, Map& map, Insert insert) {
  const CFile file = TableIo<Char>::Open(TableIo<Char>::Path(folder, name));
  if (!file) return -1;
  Map read;
  std::basic_string<Char> line;
  while (ReadLine(file.get(), line)) {
    const size_t tab = line.find(Char('\t'));
    if (tab == std::basic_string<Char>::npos) continue;
    insert(read, TableIo<Char>::ToInt(line.substr(0, tab)), line.substr(tab + 1));
  }
  map = std::move(read);
  return 0;
}

}  // namespace

template <class Char>
int BasicSignTables<Char>::ReadCookie2Sign() {
  return ReadTable<Char>(m_folder, "Cookie2Sign.txt", m_cookie_to_sign,
                         [](auto& map, int32_t key, const String& rest) {
                           map.emplace(key, TableIo<Char>::ToInt(rest));
                         });
}

template <class Char>
int BasicSignTables<Char>::ReadSign2Enum() {
  return ReadTable<Char>(m_folder, "Sign2Enum.txt", m_sign_to_enum, [](auto& map, int32_t key, const String& rest) {
    map.emplace(static_cast<uint16_t>(key), static_cast<uint16_t>(TableIo<Char>::ToInt(rest)));
  });
}

template <class Char>
int BasicSignTables<Char>::ReadEnum2Info() {
  return ReadTable<Char>(m_folder, "Enum2Info.txt", m_enum_to_info,
                         [](auto& map, int32_t key, const String& rest) {
                           map.emplace(static_cast<uint16_t>(key), rest);
                         });
}

template <class Char>
bool BasicSignTables<Char>::SetFolder(const String& folder) {
  if (folder.empty()) return false;
  m_folder = folder;
  const bool cookies = ReadCookie2Sign() == 0;
  const bool infos = ReadEnum2Info() == 0;
  return cookies && infos;
}

template <class Char>
typename BasicSignTables<Char>::String BasicSignTables<Char>::GetSignInfo(uint16_t sign_code) {
  ReadSign2Enum();
  const auto value = m_sign_to_enum.find(sign_code);
  if (value == m_sign_to_enum.end()) return {};
  const auto info = m_enum_to_info.find(value->second);
  return info == m_enum_to_info.end() ? String() : info->second;
}

template <class Char>
uint16_t BasicSignTables<Char>::SignCodeForCookie(int32_t cookie) const {
  const auto found = m_cookie_to_sign.find(cookie);
  return found == m_cookie_to_sign.end() ? 0 : static_cast<uint16_t>(found->second);
}

template class BasicSignTables<char>;
template class BasicSignTables<char16_t>;
