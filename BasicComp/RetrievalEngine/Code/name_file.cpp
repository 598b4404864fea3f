// The ".nam" reader: record walks bounded by the page, the text operations and their UTF-16 forms.
#include "BasicComp/RetrievalEngine/Code/name_file.h"

#include <utility>

#include "foundation/archive_binding.h"
#include "foundation/archive_pooled_file.h"
#include "platform/kernel/strings.h"

namespace {

// Mode-table indexes of the pool's open (raw_file.h): an existing file, read access, others may read.
constexpr uint32_t kOpenExisting = 2;
constexpr uint32_t kAccessRead = 0;
constexpr uint32_t kShareRead = 1;

constexpr uint32_t kOffsetMask = NameFile::kPageSize - 1;
constexpr uint32_t kPageShift = 13;
static_assert((1u << kPageShift) == NameFile::kPageSize);

constexpr uint16_t kPrimaryCodeBias = 100;

// One entry of a record: its text and code, and where the next byte after the code lies.
struct Entry {
  const uint8_t* text = nullptr;
  uint32_t length = 0;
  uint8_t code = 0;
  uint32_t next = 0;  // offset after the code byte, relative to the record start
};

// The entry starting at `at`; false when its length byte, text or code lies past `size`.
bool ReadEntry(const uint8_t* data, uint32_t size, uint32_t at, Entry& entry) {
  if (at >= size) return false;
  const uint32_t length = data[at];
  if (size - at - 1 < length + 1) return false;
  entry.text = data + at + 1;
  entry.length = length;
  entry.code = data[at + 1 + length];
  entry.next = at + length + 2;
  return true;
}

// The record's end: true with the '|' position when the entries reach it inside `size`.
bool FindRecordEnd(const uint8_t* data, uint32_t size, uint32_t& end) {
  Entry entry;
  uint32_t at = 0;
  do {
    if (!ReadEntry(data, size, at, entry)) return false;
    at = entry.next;
    if (at >= size) return false;
  } while (data[at] != NameFile::kRecordEnd);
  end = at;
  return true;
}

std::string TextOf(const Entry& entry) { return std::string(reinterpret_cast<const char*>(entry.text), entry.length); }

// The first text as the name operations see it: one leading '/' dropped.
std::string FirstTextOf(const Entry& entry) {
  if (entry.length > 0 && entry.text[0] == '/') {
    return std::string(reinterpret_cast<const char*>(entry.text) + 1, entry.length - 1);
  }
  return TextOf(entry);
}

std::u16string AnsiToWide(const std::string& text) {
  if (text.empty()) return {};
  const int chars = MultiByteToWideChar(GetACP(), 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (chars <= 0) return {};
  std::u16string wide(static_cast<size_t>(chars), u'\0');
  MultiByteToWideChar(GetACP(), 0, text.data(), static_cast<int>(text.size()), wide.data(), chars);
  return wide;
}

}  // namespace

NameFile::NameFile(FilePoolPtr pool) : m_pool(std::move(pool)) {}

NameFile::~NameFile() { Close(); }

bool NameFile::Open(const std::string& base) {
  Close();
  const std::string path = base + ".nam";
  m_open_error.Clear();
  if (!m_pool) {
    m_open_error = OpenError(path, OpenErrorCode::kUnreadable, "no file pool");
    return false;
  }
  m_archive_session = GetArchiveBinding();
  PagedFilePtr file = m_pool->OpenReadOnly(path, kShareRead, kPageSize);
  // Only a bound library with mounted archives is asked; its maker must be installed for OpenArchived to reach
  // the archives rather than the disk.
  const bool archives = m_archive_session && m_archive_session->HasMountPoints() && ArchiveDllBinding::Get() != nullptr;
  if (!file && archives && ArchivePooledFile::Install()) {
    file = m_pool->OpenArchived(path, kOpenExisting, kAccessRead, kShareRead, kPageSize);
  }
  if (!file) {
    m_open_error = MissingFile(path);
    return false;
  }
  // Its writer pads every name file to whole pages, so an empty one has lost all names. (A cut last page still
  // reads: its records end at the zeros, and mapinfo --check reports the cut.)
  const auto* pooled = dynamic_cast<const PooledFile*>(file.Get());
  if (pooled != nullptr && pooled->Length() == 0) {
    m_open_error = OpenError(path, OpenErrorCode::kEmpty, "empty file", 0);
    m_pool->CloseFile(file);
    return false;
  }
  m_file = std::move(file);
  return true;
}

void NameFile::Close() {
  if (!m_file) return;
  PagedFilePtr file = std::move(m_file);
  m_file = nullptr;
  if (m_pool) m_pool->CloseFile(file);
}

bool NameFile::Fetch(uint32_t offset, RecordBytes& record) const {
  if (offset == kNoName || !m_file) return false;
  CachedPagePtr page = m_file->GetUnit(offset >> kPageShift);
  if (!page) return false;
  const uint32_t start = offset & kOffsetMask;
  record.data = page->Data() + start;
  record.size = kPageSize - start;
  record.page = std::move(page);
  return true;
}

bool NameFile::GetText(uint32_t offset, std::string& text, bool split, bool raw) const {
  RecordBytes record;
  Entry first;
  if (!Fetch(offset, record) || !ReadEntry(record.data, record.size, 0, first)) return false;
  if (raw) {
    text = TextOf(first);
    return true;
  }
  if (split) {
    for (uint32_t i = 0; i < first.length; ++i) {
      if (first.text[i] == '/') {
        text.assign(reinterpret_cast<const char*>(first.text) + i + 1, first.length - i - 1);
        return true;
      }
    }
    return false;
  }
  text = FirstTextOf(first);
  return true;
}

bool NameFile::GetName(uint32_t offset, std::string& text) const { return GetText(offset, text, false, false); }

bool NameFile::GetNameAfterSlash(uint32_t offset, std::string& text) const {
  return GetText(offset, text, true, false);
}

bool NameFile::GetRawName(uint32_t offset, std::string& text) const { return GetText(offset, text, false, true); }

bool NameFile::GetNameForCode(uint32_t offset, std::string& selected, std::string& first, uint16_t& code) const {
  return SelectText(offset, selected, first, code);
}

bool NameFile::GetRecord(uint32_t offset, std::string& bytes, bool whole) const {
  RecordBytes record;
  Entry first;
  if (!Fetch(offset, record) || !ReadEntry(record.data, record.size, 0, first)) return false;
  uint32_t length = first.next;
  if (whole) {
    uint32_t end = 0;
    if (!FindRecordEnd(record.data, record.size, end)) return false;
    length = end + 1;
  }
  bytes.assign(reinterpret_cast<const char*>(record.data), length);
  return true;
}

bool NameFile::SelectText(uint32_t offset, std::string& selected, std::string& first, uint16_t& code) const {
  RecordBytes record;
  Entry first_entry;
  if (!Fetch(offset, record) || !ReadEntry(record.data, record.size, 0, first_entry)) return false;
  if (first_entry.length > 0 && first_entry.text[0] == '/') {
    ++first_entry.text;
    --first_entry.length;
  }
  const uint16_t first_primary = static_cast<uint16_t>(first_entry.code + kPrimaryCodeBias);
  Entry choice = first_entry;
  uint16_t new_code = first_primary;
  if (code != 0) {
    // Codes are compared as the unsigned bytes they are stored as, so codes from 128 up can be selected too.
    Entry entry = first_entry;
    for (bool is_first = true;; is_first = false) {
      if (entry.code == code) {
        choice = entry;
        new_code = is_first ? first_primary : code;
        break;
      }
      if (entry.next >= record.size) return false;
      if (record.data[entry.next] == kRecordEnd) break;
      if (!ReadEntry(record.data, record.size, entry.next, entry)) return false;
    }
  }
  selected = TextOf(choice);
  first = TextOf(first_entry);
  code = new_code;
  return true;
}

std::vector<uint16_t> NameFile::CollectCodes(uint32_t offset) const {
  RecordBytes record;
  Entry entry;
  if (!Fetch(offset, record) || !ReadEntry(record.data, record.size, 0, entry)) return {};
  std::vector<uint16_t> codes;
  while (true) {
    if (entry.next >= record.size) return {};
    if (record.data[entry.next] == kRecordEnd) return codes;
    if (!ReadEntry(record.data, record.size, entry.next, entry)) return {};
    codes.push_back(entry.code);
  }
}

std::vector<uint16_t> NameFile::GetCodes(uint32_t offset) const { return CollectCodes(offset); }

bool NameFile::GetText(uint32_t offset, std::u16string& text, bool split, bool raw) const {
  std::string narrow;
  if (!GetText(offset, narrow, split, raw)) return false;
  text = AnsiToWide(narrow);
  return true;
}

bool NameFile::GetName(uint32_t offset, std::u16string& text) const { return GetText(offset, text, false, false); }

bool NameFile::GetNameAfterSlash(uint32_t offset, std::u16string& text) const {
  return GetText(offset, text, true, false);
}

bool NameFile::GetRawName(uint32_t offset, std::u16string& text) const { return GetText(offset, text, false, true); }

bool NameFile::SelectText(uint32_t offset, std::u16string& selected, std::u16string& first, uint16_t& code) const {
  std::string narrow_selected, narrow_first;
  if (!SelectText(offset, narrow_selected, narrow_first, code)) return false;
  selected = AnsiToWide(narrow_selected);
  first = AnsiToWide(narrow_first);
  return true;
}

bool NameFile::GetNameForCode(uint32_t offset, std::u16string& selected, std::u16string& first, uint16_t& code) const {
  return SelectText(offset, selected, first, code);
}
