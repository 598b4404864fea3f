// The handheld's table opens, layout checks and lookups over the storage layer's FSR reader.

#include "handheld/storage/dataset_table.h"

#include <utility>

#include "foundation/archive_pooled_file.h"
#include "handheld/storage/archive_access.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"

namespace server {

namespace {
// Mode-table indexes: read access, read sharing, OPEN_EXISTING, no flags.
constexpr uint32_t kRead = 0;
constexpr uint32_t kShareRead = 1;
constexpr uint32_t kOpenExisting = 2;
}  // namespace

bool FsrTable::OpenPlain(FsrFile& file, const WCHAR* path) {
  file.Close();
  file.ClearOpenError();
  if (path == nullptr || path[0] == 0) {
    file.NoteOpenFailure("", OpenErrorCode::kMissing, "no file name");
    return false;
  }
  // A device path names a file below the device root for the wide functions, but the host's root for the 8-bit
  // ones this open reads with: such a table is left to the archive layer's open, which takes the device path as it
  // is, and never looked for at the host's root.
  if ((path[0] == u'\\' || path[0] == u'/') && !platform::Setting("device_root", "").empty()) {
    file.NoteOpenFailure(platform::Utf16ToUtf8(path).c_str(), OpenErrorCode::kMissing, "a device path");
    return false;
  }
  // The storage layer's open reads the header through the platform file object; the pages are one mapped view of
  // the whole file (a scrambled table is paged, its pages descrambled as they are read).
  return file.OpenMapped(platform::Utf16ToUtf8(path).c_str());
}

bool FsrTable::OpenArchived(FsrFile& file, const WCHAR* path) {
  file.Close();
  file.ClearOpenError();
  if (path == nullptr || path[0] == 0) {
    file.NoteOpenFailure("", OpenErrorCode::kMissing, "no file name");
    return false;
  }
  const std::string name = platform::Utf16ToUtf8(path);
  if (!ArchivePooledFile::InstallWide()) {
    file.NoteOpenFailure(name.c_str(), OpenErrorCode::kMissing, "the archive library ceVxa is missing");
    return false;
  }
  ArchiveStream header_file;
  if (!header_file.Open(path, kRead, kShareRead, kOpenExisting, 0)) {
    file.NoteOpenFailure(name.c_str(), OpenErrorCode::kMissing, nullptr);
    return false;
  }
  const bool accepted = file.ReadHeader(header_file);
  header_file.Close();
  if (!accepted) {
    file.Close();
    file.NoteOpenFailure(name.c_str(), OpenErrorCode::kBadHeader, nullptr);
    return false;
  }
  PagedFilePtr pages;
  {
    ScopedWideArchivedOpen wide;
    pages = file.Pool()->OpenArchived(name, kOpenExisting, kRead, kShareRead, file.PageSize());
  }
  if (!file.AttachPagedFile(std::move(pages))) {
    file.Close();
    file.NoteOpenFailure(name.c_str(), OpenErrorCode::kUnreadable, "the file pool cannot open it");
    return false;
  }
  return true;
}

bool FsrTable::HasFieldTypes(const FsrFile& file, const int32_t* types, uint32_t count) {
  return file.IsOpen() && (types != nullptr || count == 0) && file.HasKeyFields(types, count);
}

bool FsrTable::HasFieldTypes(const FsrFile& file, const FieldTypes& types) {
  return HasFieldTypes(file, types.data(), static_cast<uint32_t>(types.size()));
}

uint32_t FsrTable::MatchLayout(const FsrFile& file, const std::vector<FieldTypes>& layouts) {
  for (uint32_t i = 0; i < layouts.size(); ++i) {
    if (HasFieldTypes(file, layouts[i])) return i;
  }
  return static_cast<uint32_t>(layouts.size());
}

DatasetRecord FsrTable::FindRecord(const FsrFile& file, const FsrValue& key, bool prefix) {
  if (!key.IsValid()) return DatasetRecord();
  const fsr::ByteRange bytes = key.Bytes();
  return Find(file, bytes.data, static_cast<uint32_t>(bytes.size), prefix);
}

DatasetRecord FsrTable::FindRange(const FsrFile& file, const std::vector<FsrValue>& values, bool prefix) {
  std::vector<uint8_t> key;
  for (const FsrValue& value : values) {
    if (!value.IsValid()) return DatasetRecord();
    const fsr::ByteRange bytes = value.Bytes();
    const auto* begin = static_cast<const uint8_t*>(bytes.data);
    key.insert(key.end(), begin, begin + bytes.size);
  }
  return Find(file, key.data(), static_cast<uint32_t>(key.size()), prefix);
}

DatasetRecord FsrTable::Find(const FsrFile& file, const void* key, uint32_t length, bool prefix) {
  if (!file.IsOpen() || (key == nullptr && length != 0)) return DatasetRecord();
  return file.LowerBound(fsr::ByteRange{key, length}, prefix);
}

DatasetTable::DatasetTable(FilePoolPtr pool, PathSource path, MountedQuery archives_mounted,
                           std::vector<FieldTypes> layouts)
    : m_file(std::move(pool)),
      m_path(std::move(path)),
      m_archives_mounted(std::move(archives_mounted)),
      m_layouts(std::move(layouts)),
      m_variant(static_cast<uint32_t>(m_layouts.size())) {}

bool DatasetTable::Accept() {
  if (m_layouts.empty()) return true;
  m_variant = FsrTable::MatchLayout(m_file, m_layouts);
  if (m_variant < m_layouts.size()) return true;
  m_file.Close();
  return false;
}

DatasetTable& DatasetTable::Open() {
  CountedLockGuard guard(m_lock);
  if (m_tried) return *this;
  m_tried = true;
  m_variant = static_cast<uint32_t>(m_layouts.size());
  const std::u16string plain = m_path ? m_path() : std::u16string();
  if (FsrTable::OpenPlain(m_file, plain.c_str()) && Accept()) return *this;
  if (m_archives_mounted && m_archives_mounted()) {
    const std::u16string archived = m_path ? m_path() : std::u16string();
    if (FsrTable::OpenArchived(m_file, archived.c_str())) Accept();
  }
  return *this;
}

void DatasetTable::Close() {
  CountedLockGuard guard(m_lock);
  m_tried = false;
  m_file.Close();
}

bool DatasetTable::IsAvailable() const {
  CountedLockGuard guard(m_lock);
  return m_file.IsOpen();
}

bool DatasetTable::WasTried() const {
  CountedLockGuard guard(m_lock);
  return m_tried;
}

uint32_t DatasetTable::Variant() const {
  CountedLockGuard guard(m_lock);
  return m_variant;
}

}  // namespace server
