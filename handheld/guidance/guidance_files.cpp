/*
 * Turns the bytes of a guidance file into a keyed table. OpenConfigurationFile and
 * ReadConfigurationBytes bring the file into memory, LineReader cuts it into lines, FieldSplitter
 * cuts a line into fields, and ReadKeyedTable stores the chosen ones. Reader and splitter hold
 * views, so the bytes and the line must outlive them. Text stays 8-bit until a field is stored.
 */
#include "handheld/guidance/guidance_files.h"

#include <utility>

#include "handheld/storage/archive_access.h"
#include "platform/kernel/codepage.h"

namespace guidance {

bool InsertFirst(KeyedTable& table, std::u16string key, std::u16string value) {
  return table.emplace(std::move(key), std::move(value)).second;
}

std::u16string Lookup(const KeyedTable& table, std::u16string_view key) {
  auto found = table.find(key);
  return found == table.end() ? std::u16string() : found->second;
}

std::u16string WideStringFromNarrow(std::string_view text) { return platform::Cp1252ToUtf16(text); }

std::unique_ptr<RawFile> OpenConfigurationFile(std::u16string_view folder, std::u16string_view name) {
  std::u16string path(folder);
  path += name;
  // Read access, shared reading, must exist, random access (the mode-table indexes of raw_file.h).
  auto plain = std::make_unique<File>();
  // The plain file is tried first, so a loose file overrides the archive member of the same path.
  if (plain->Open(path.c_str(), 0, 1, 2, 2)) return plain;
  auto archived = std::make_unique<server::ArchiveStream>();
  if (archived->Open(path.c_str(), 0, 1, 2, 2)) return archived;
  return nullptr;
}

std::vector<uint8_t> ReadConfigurationBytes(RawFile& file) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  while (bytes.size() < kMaxFileBytes) {
    size_t room = kMaxFileBytes - bytes.size();
    uint32_t want = static_cast<uint32_t>(room < sizeof(chunk) ? room : sizeof(chunk));
    uint32_t got = file.Read(chunk, want);
    // A read of 0 bytes ends the loop, and what was read so far is returned.
    if (got == 0) break;
    // Keeps the insert inside the chunk even if a reader reports more than was asked.
    if (got > want) got = want;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

// Works byte by byte: "A", TAB, "B", CR, LF gives "AB". In CR CR LF the second CR is an ordinary
// byte, so the LF after it does not end the line.
bool LineReader::ReadRawLine(std::string& line) {
  line.clear();
  if (m_position >= m_bytes.size()) return false;
  while (m_position < m_bytes.size()) {
    char byte = m_bytes[m_position++];
    if (byte == '\t') continue;
    if (byte == '\r') {
      if (m_position >= m_bytes.size()) break;  // a CR at the very end is dropped
      byte = m_bytes[m_position++];
      if (byte == '\n') return true;
      // Any other byte after a CR is an ordinary byte of the line, a second CR included.
      if (byte == '\t') continue;
    }
    // Bytes beyond the limit are still consumed, so the next call starts at the next real line.
    if (line.size() < kMaxLineBytes) line.push_back(byte);
  }
  return true;
}

bool LineReader::ReadTableLine(std::string& line) {
  while (!m_ended) {
    if (!ReadRawLine(line)) break;
    if (line == "EOF") break;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    return true;
  }
  // Remembered so that text after an "EOF" line stays unread on later calls.
  m_ended = true;
  line.clear();
  return false;
}

std::string_view FieldSplitter::Next() {
  if (m_done) return {};
  size_t end = m_line.find(';', m_position);
  std::string_view field;
  if (end == std::string_view::npos) {
    field = m_line.substr(m_position);
    m_done = true;
  } else {
    field = m_line.substr(m_position, end - m_position);
    // May equal the line's length after a final ';'; the next call then yields one last empty
    // field.
    m_position = end + 1;
  }
  return field;
}

void FieldSplitter::Skip(size_t count) {
  for (size_t i = 0; i < count && !m_done; ++i) Next();
}

// With column 1 the line "K;a;b" stores "K" -> "b": field 0 is taken, one field is skipped, the
// next is the value.
void ReadKeyedTable(LineReader& reader, KeyedTable& table, int column) {
  std::string line;
  while (reader.ReadTableLine(line)) {
    FieldSplitter fields(line);
    std::string_view key = fields.Next();
    std::string_view value;
    if (column >= 0) {
      fields.Skip(static_cast<size_t>(column));
      value = fields.Next();
    }
    InsertFirst(table, WideStringFromNarrow(key), WideStringFromNarrow(value));
  }
}

}  // namespace guidance
