// The sign tables of a map's "adas" folder: Cookie2Sign.txt (object cookie to sign code), Sign2Enum.txt (sign code
// to enumeration value) and Enum2Info.txt (enumeration value to text). The index-file set points them at the
// folder; the driver-assistance lookups take an object's sign text from them.
//
// Files: TAB-separated text, one record per line; numbers read as atoi reads them (leading blanks, optional
// sign, digits, stop at the first other character; values beyond 32 bits saturate). Lines longer than
// kMaxLineLength characters are cut there and the rest of the line is dropped; a line without TAB is skipped; when
// a key occurs twice, its first line counts. The desktop reads 8-bit files with the C library; the handheld form
// (WideSignTables) reads the same files with the wide-character C library and keeps folder and texts in UTF-16.
//
// Cookie2Sign.txt holds a line for every object that carries a sign, so a large map's table is read only when a
// sign is first asked for: SetFolder only checks that the files open, and the tables are held as arrays sorted by
// key, the first line of a key kept (a map of one node per line cost most of a program's start on a large map).
//
// Not locked: the index-file set serialises its users.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

template <class Char>
class BasicSignTables {
 public:
  using String = std::basic_string<Char>;
  static constexpr size_t kMaxLineLength = 255;

  // Each reader answers 0 after replacing its map with the file's records, or -1 when the file cannot be opened;
  // the map then stays as it was.
  int ReadCookie2Sign();
  int ReadSign2Enum();
  int ReadEnum2Info();

  // An empty folder answers false and changes nothing. Otherwise stores the folder and answers whether
  // Cookie2Sign.txt and Enum2Info.txt can both be opened; each that can is read when it is first needed (one that
  // cannot keeps its table as it was). Sign2Enum.txt is read by each GetSignInfo.
  bool SetFolder(const String& folder);
  const String& Folder() const { return m_folder; }

  // Reads Sign2Enum.txt again (when it is missing the previous map stays in use), then maps the sign code to its
  // enumeration value and that to its text. Empty when either is unknown.
  String GetSignInfo(uint16_t sign_code);
  // The sign code of an object: the low 16 bits of its Cookie2Sign value, 0 when the cookie is not listed.
  uint16_t SignCodeForCookie(int32_t cookie);

  // A table's records sorted by key, one record a key (the file's first line of it).
  template <class Key, class Value>
  using Table = std::vector<std::pair<Key, Value>>;

 private:
  Table<int32_t, int32_t> m_cookie_to_sign;
  Table<uint16_t, uint16_t> m_sign_to_enum;
  Table<uint16_t, String> m_enum_to_info;
  String m_folder;
  // The tables SetFolder found openable and nobody has asked for since.
  bool m_cookie_to_sign_pending = false;
  bool m_enum_to_info_pending = false;
};

extern template class BasicSignTables<char>;
extern template class BasicSignTables<char16_t>;

using SignTables = BasicSignTables<char>;
using WideSignTables = BasicSignTables<char16_t>;
