// The helpers the table groups of one map's index files share: field readers, search keys and the opening of a
// table on disk or out of the mounted archives.
#include "BasicComp/RetrievalEngine/Code/index_table_files.h"

#include <cfloat>
#include <cstring>

#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "foundation/byte_order.h"
#include "foundation/archive_binding.h"
#include "foundation/archive_pooled_file.h"
#include "foundation/raw_file.h"

namespace {

using namespace index_files;

// The whole of a file read through a raw file (disk or archive); false when it cannot be opened or read fully.
bool ReadWhole(RawFile& file, const std::string& name, std::vector<uint8_t>& bytes) {
  uint32_t length = 0;
  return ReadWholeRawFile(file, name, bytes, &length) && bytes.size() == length;
}

}  // namespace

namespace index_files {

// Reads four consecutive floats, so 16 bytes must be readable at `p`; the length is not checked
// here.
DegreeRect ReadBounds(const uint8_t* p) {
  return DegreeRect{LoadF32(p), LoadF32(p + 4), LoadF32(p + 8), LoadF32(p + 12)};
}

// The first two sides start at the largest float and the last two at the lowest, so widening the
// box with min and max takes over the first rectangle's values unchanged.
DegreeRect EmptyBounds() { return DegreeRect{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX}; }

DegreeRect NodeBounds(const AreaTreeNode& node) {
  return DegreeRect{node.bounds[0], node.bounds[1], node.bounds[2], node.bounds[3]};
}

// The value 258 becomes the bytes 02 01 00 00.
std::array<uint8_t, 4> KeyBytes(int32_t value) {
  std::array<uint8_t, 4> bytes;
  StoreI32(bytes.data(), value);
  return bytes;
}

std::array<uint8_t, 2> KeyBytes16(uint16_t value) {
  std::array<uint8_t, 2> bytes;
  StoreU16(bytes.data(), value);
  return bytes;
}

std::string FieldText(const uint8_t* p, size_t size) {
  const char* text = reinterpret_cast<const char*>(p);
  // `strnlen` stops at `size`, so a field filled to its last byte, with no NUL, is taken whole and
  // nothing past it is read.
  return std::string(text, strnlen(text, size));
}

std::string Capitalised(const std::string& text) { return NameString(std::string_view(text)).Str(); }

int64_t ParseDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // The increment sits inside the comparison, so a '+' is consumed just like a '-' but leaves
  // `negative` false.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping after each digit keeps the next multiplication by ten well within 64 bits.
    // "3000000000" goes from 300000000 to 3000000000 and is cut to 2147483647; further digits hit
    // the limit again.
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return negative ? -value : value;
}

void SplitFolder(const std::string& path, std::string& folder, char& separator) {
  // Either separator counts: `maps\eu/x.fsr` gives the folder `maps\eu` and the separator '/'.
  const size_t last = path.find_last_of("\\/");
  folder = last == std::string::npos ? std::string() : path.substr(0, last);
  separator = last == std::string::npos ? '\\' : path[last];
}

bool ArchiveReadIdFile(const std::string& name, IdFileMap& ids) {
  ids.clear();
  ArchiveFile file;
  std::vector<uint8_t> bytes;
  if (!ReadWhole(file, name, bytes)) return false;
  return ParseIdFile(bytes.data(), bytes.size(), ids);
}

bool OpenArchivedFsxTable(FsxFile& table, const std::string& name) {
  table.Close();
  table.ClearOpenError();
  ArchiveFile header_file;
  if (!header_file.Open(name.c_str(), kAccessRead, kShareRead, kOpenExisting, 0)) {
    // The callers that try the disk first test for kMissing to tell a file the archives lack from
    // one they hold but cannot use.
    table.NoteOpenFailure(name.c_str(), OpenErrorCode::kMissing, nullptr);
    return false;
  }
  // The header is read through a file of its own first, because the pool's open below needs the
  // page size found in it.
  const bool accepted = table.ReadHeader(header_file);
  header_file.Close();
  if (!accepted ||
      !table.AttachPagedFile(
          table.Pool()->OpenArchived(name, kOpenExisting, kAccessRead, kShareRead, table.Header().page_size))) {
    table.Close();
    table.NoteOpenFailure(name.c_str(), OpenErrorCode::kUnreadable, "the file pool cannot open it");
    return false;
  }
  return true;
}

void CloseFile(const FilePoolPtr& pool, PagedFilePtr& file) {
  if (!file) return;
  // The caller's handle is emptied before the pool is called, so it no longer refers to the file
  // even if closing throws.
  PagedFilePtr closing = std::move(file);
  file.Reset();
  if (pool) pool->CloseFile(closing);
}

void OpenTable(FsrFile& table, const std::string& name, const int32_t* types, uint32_t count, bool archives,
               std::vector<OpenError>* problems) {
  const auto accepted = [&]() { return types == nullptr || table.HasKeyFields(types, count); };
  if ((table.Open(name.c_str()) && accepted()) || !archives) {
    NoteClosedTable(table, problems);
    return;
  }
  // The disk's answer is kept when the archives have no such file: a corrupt file on disk is what is at fault.
  const OpenError on_disk = table.LastOpenError();
  // Only a file absent from the archives brings back the disk's error. If the archives hold the
  // file but it cannot be used, the call below reports the archive attempt instead.
  if (!OpenArchivedFsrTable(table, name.c_str()) && table.LastOpenError().Code() == OpenErrorCode::kMissing &&
      on_disk.IsSet() && problems != nullptr) {
    problems->push_back(on_disk);
    return;
  }
  NoteClosedTable(table, problems);
}

void NoteClosedTable(const fsr::PagedTableFile& table, std::vector<OpenError>* problems) {
  if (problems != nullptr && !table.IsOpen() && table.LastOpenError().IsSet()) {
    problems->push_back(table.LastOpenError());
  }
}

}  // namespace index_files
