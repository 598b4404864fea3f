// Reading the three sign tables: 8-bit files through the C library, UTF-16 through the wide C library.
#include "BasicComp/RetrievalEngine/Code/sign_tables.h"

#include <algorithm>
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

// Whether the table file opens (the missing-file memo remembers one that does not).
template <class Char>
bool TableOpens(const std::basic_string<Char>& folder, const char* name) {
  return TableIo<Char>::Open(TableIo<Char>::Path(folder, name)) != nullptr;
}

// Reads every "key TAB rest" line of the file into a new table with `make` (key and rest to a record), sorts it
// by key keeping the first line of each key, then replaces `table` with it.
template <class Char, class Table, class Make>
int ReadTable(const std::basic_string<Char>& folder, const char* name, Table& table, Make make) {
  const CFile file = TableIo<Char>::Open(TableIo<Char>::Path(folder, name));
  if (!file) return -1;
  Table read;
  std::basic_string<Char> line;
  while (ReadLine(file.get(), line)) {
    const size_t tab = line.find(Char('\t'));
    if (tab == std::basic_string<Char>::npos) continue;
    read.push_back(make(TableIo<Char>::ToInt(line.substr(0, tab)), line.substr(tab + 1)));
  }
  // Stable, so the first line of a key stays first among its equals and survives the unique.
  const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::stable_sort(read.begin(), read.end(), by_key);
  const auto same_key = [](const auto& a, const auto& b) { return a.first == b.first; };
  read.erase(std::unique(read.begin(), read.end(), same_key), read.end());
  read.shrink_to_fit();
  table = std::move(read);
  return 0;
}

// The record of `key` in a sorted table, or null.
template <class Table, class Key>
const typename Table::value_type* Find(const Table& table, Key key) {
  const auto found = std::lower_bound(table.begin(), table.end(), key,
                                      [](const auto& record, Key wanted) { return record.first < wanted; });
  return found != table.end() && found->first == key ? &*found : nullptr;
}

}  // namespace

template <class Char>
int BasicSignTables<Char>::ReadCookie2Sign() {
  m_cookie_to_sign_pending = false;
  return ReadTable<Char>(m_folder, "Cookie2Sign.txt", m_cookie_to_sign, [](int32_t key, const String& rest) {
    return std::pair<int32_t, int32_t>(key, TableIo<Char>::ToInt(rest));
  });
}

template <class Char>
int BasicSignTables<Char>::ReadSign2Enum() {
  return ReadTable<Char>(m_folder, "Sign2Enum.txt", m_sign_to_enum, [](int32_t key, const String& rest) {
    return std::pair<uint16_t, uint16_t>(static_cast<uint16_t>(key), static_cast<uint16_t>(TableIo<Char>::ToInt(rest)));
  });
}

template <class Char>
int BasicSignTables<Char>::ReadEnum2Info() {
  m_enum_to_info_pending = false;
  return ReadTable<Char>(m_folder, "Enum2Info.txt", m_enum_to_info, [](int32_t key, const String& rest) {
    return std::pair<uint16_t, String>(static_cast<uint16_t>(key), rest);
  });
}

template <class Char>
bool BasicSignTables<Char>::SetFolder(const String& folder) {
  if (folder.empty()) return false;
  m_folder = folder;
  // A file that opens now replaces its table when first asked for; one that does not keeps the table as it was.
  const bool cookies = TableOpens(m_folder, "Cookie2Sign.txt");
  const bool infos = TableOpens(m_folder, "Enum2Info.txt");
  m_cookie_to_sign_pending = cookies;
  m_enum_to_info_pending = infos;
  return cookies && infos;
}

template <class Char>
typename BasicSignTables<Char>::String BasicSignTables<Char>::GetSignInfo(uint16_t sign_code) {
  ReadSign2Enum();
  const auto* value = Find(m_sign_to_enum, sign_code);
  if (value == nullptr) return {};
  if (m_enum_to_info_pending) ReadEnum2Info();
  const auto* info = Find(m_enum_to_info, value->second);
  return info == nullptr ? String() : info->second;
}

template <class Char>
uint16_t BasicSignTables<Char>::SignCodeForCookie(int32_t cookie) {
  if (m_cookie_to_sign_pending) ReadCookie2Sign();
  const auto* found = Find(m_cookie_to_sign, cookie);
  return found == nullptr ? 0 : static_cast<uint16_t>(found->second);
}

template class BasicSignTables<char>;
template class BasicSignTables<char16_t>;
