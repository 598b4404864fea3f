// The readers of the guidance files: 8-bit ";"-separated text in Windows-1252 with CR LF line ends, looked up as a
// plain file first and then inside a mounted archive, and the keyed tables they fill.
//
// Line rules: TAB bytes vanish wherever they stand; CR LF ends a line (a CR before any other byte is dropped and
// that byte kept, a lone LF is part of the line); empty lines and lines whose first byte is '#' or ';' are comments
// for the table readers. The end of the file is reported apart from the text: a last line without CR LF keeps its
// content unchanged. A line that is exactly "EOF" also ends a table file, so files written with such a closing line
// read as they were meant.
//
// The files come from the device's storage and may be damaged: a line longer than kMaxLineBytes is cut there (the
// rest of it is skipped), a file longer than kMaxFileBytes is read up to that size, and every byte converts (the
// code page maps all 256 byte values).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/raw_file.h"

namespace guidance {

constexpr size_t kMaxLineBytes = 64 * 1024;
constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

// Wide key -> wide value, ordered by UTF-16 code units. The first value inserted for a key stays. The comparison
// is transparent: a look-up by a view makes no string.
using KeyedTable = std::map<std::u16string, std::u16string, std::less<>>;

// Inserts unless the key is present; true when inserted.
bool InsertFirst(KeyedTable& table, std::u16string key, std::u16string value);
// The value of `key`, or the empty text.
std::u16string Lookup(const KeyedTable& table, std::u16string_view key);

// Windows-1252 bytes to UTF-16.
std::u16string WideStringFromNarrow(std::string_view text);

// Opens folder + name (nothing put between them) as a plain file for reading, else as a member of a mounted
// archive under the same path. Null when neither opens.
std::unique_ptr<RawFile> OpenConfigurationFile(std::u16string_view folder, std::u16string_view name);
// Reads an opened file up to kMaxFileBytes.
std::vector<uint8_t> ReadConfigurationBytes(RawFile& file);

// Reads lines of an in-memory file. The reader does not own the bytes.
class LineReader {
 public:
  explicit LineReader(std::string_view bytes) : m_bytes(bytes) {}
  LineReader(const uint8_t* data, size_t size) : m_bytes(reinterpret_cast<const char*>(data), size) {}

  // The next line without its CR LF and without TAB bytes. False at the end of the file, when nothing is left to
  // read (a file ending in CR LF has no further empty line).
  bool ReadRawLine(std::string& line);
  // The next line that is not a comment or empty. False at the end of the file or at a line that is exactly
  // "EOF"; every later call then answers false too.
  bool ReadTableLine(std::string& line);

 private:
  std::string_view m_bytes;
  size_t m_position = 0;
  bool m_ended = false;
};

// Splits a line at ';'. Each call yields the text up to the next ';' or the end of the line; after the last field
// every call yields the empty text. Fields are not trimmed and quotes mean nothing.
class FieldSplitter {
 public:
  explicit FieldSplitter(std::string_view line) : m_line(line) {}
  std::string_view Next();
  // Skips `count` fields.
  void Skip(size_t count);

 private:
  std::string_view m_line;
  size_t m_position = 0;
  bool m_done = false;
};

// Reads every table line into `table`: the key is field 0, the value field column + 1 (empty when missing, and for
// a negative column). Keys already present keep their value.
void ReadKeyedTable(LineReader& reader, KeyedTable& table, int column);

}  // namespace guidance
