// mapinfo --check: the files of a map checked one by one with the readers the engine uses, then walked.
#include "tools/basemap/map_check.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <system_error>

#include "BasicComp/RetrievalEngine/Code/level_list.h"
#include "BasicComp/RetrievalEngine/Code/name_file.h"
#include "BasicComp/RetrievalEngine/Code/object_query.h"
#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "archive/vxa_reader.h"
#include "display/style_set.h"
#include "foundation/byte_order.h"
#include "foundation/file_pool.h"
#include "foundation/fsr_format.h"
#include "foundation/fsr_reader.h"
#include "foundation/fsx_file.h"
#include "foundation/id_file.h"
#include "platform/kernel/codepage.h"

namespace basemap {
namespace {

namespace fs = std::filesystem;

// Object and name files are written in whole blocks of this size (the writer pads the last one).
constexpr uint64_t kBlockSize = 8192;
// Page cache of the check's pool, in KB: a walk touches each page once.
constexpr uint32_t kCacheKb = 4 * 1024;

// Tables every map with index tables has; a missing one leaves names, postal codes or types blank.
constexpr const char* kIndexTables[] = {"Countries.fsr", "Cookie2AreaId.fsr", "Cookie2Plz.fsr", "Cookie2Country.fsr",
                                        "ETypeI.fsr"};
// Id lists that carry the ".fsr" extension but are no FSR tables.
constexpr const char* kIdFiles[] = {"EAreaP.fsr", "ETypeP.fsr"};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Extension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(name.substr(dot));
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsIdFile(const std::string& name) {
  const std::string base = Lower(BaseName(name));
  return std::any_of(std::begin(kIdFiles), std::end(kIdFiles), [&](const char* id) { return Lower(id) == base; });
}

uint64_t FileLength(const std::string& path) {
  std::error_code code;
  const uintmax_t size = fs::file_size(path, code);
  return code ? 0 : static_cast<uint64_t>(size);
}

// The checker walks the folder on the host (UTF-8 names); the readers take 8-bit names.
std::string EightBit(const std::string& host_path) { return platform::Utf8ToCp1252(host_path); }

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Collects the problems of one file under the name it is reported by, capped per file.
class Problems {
 public:
  explicit Problems(std::vector<OpenError>& all) : m_all(all) {}
  ~Problems() { Flush(); }
  Problems(const Problems&) = delete;
  Problems& operator=(const Problems&) = delete;

  void Begin(const std::string& name) {
    Flush();
    m_name = name;
    m_count = 0;
  }
  void Add(OpenErrorCode code, std::string text, uint64_t offset = OpenError::kNoOffset) {
    if (++m_count <= kMaxProblemsPerFile) m_all.emplace_back(m_name, code, std::move(text), offset);
  }
  // An error from a reader, renamed to the reported name.
  void Add(OpenError error) {
    error.file = m_name;
    if (++m_count <= kMaxProblemsPerFile) m_all.push_back(std::move(error));
  }

 private:
  void Flush() {
    if (m_count > kMaxProblemsPerFile) {
      m_all.emplace_back(m_name, OpenErrorCode::kBadRecord,
                         std::to_string(m_count - kMaxProblemsPerFile) + " more problems not listed");
    }
    m_count = 0;
  }

  std::vector<OpenError>& m_all;
  std::string m_name;
  size_t m_count = 0;
};

// Whether a ".dat" or ".nam" is whole blocks, as its writer leaves it.
bool IsWholeBlocks(uint64_t length) { return length > 0 && length % kBlockSize == 0; }

void CheckBlockFile(const std::string& path, Problems& problems) {
  const uint64_t length = FileLength(path);
  if (length == 0) {
    problems.Add(OpenErrorCode::kEmpty, "empty file", 0);
  } else if (length % kBlockSize != 0) {
    problems.Add(OpenErrorCode::kTruncated, "truncated: the last block is cut short", length);
  }
}

// The spatial index, and every entry's object and name against the level's ".dat" and ".nam".
void CheckIndex(const std::string& path, Problems& problems) {
  FilePoolPtr pool = FilePool::Create(kCacheKb);
  RidFile index(pool);
  const std::string base = path.substr(0, path.size() - 4);
  if (!index.Open(EightBit(base), true)) {
    problems.Add(index.LastOpenError());
    return;
  }
  // The entries are checked against object and name files that are whole; a damaged one is reported by itself
  // rather than once for every entry pointing into it.
  const uint64_t object_length = FileLength(base + ".dat");
  const uint64_t name_length = FileLength(base + ".nam");
  const bool check_objects = IsWholeBlocks(object_length);
  const bool check_names = IsWholeBlocks(name_length);
  PagedFilePtr objects = pool->Open(EightBit(base + ".dat"), 2, 0, 1, static_cast<uint32_t>(kBlockSize));
  CachedPagePtr object_page;
  uint64_t entries = 0;
  for (IndexCursor cursor = index.OpenWalk(); cursor.IsValid(); cursor.Next()) {
    ++entries;
    const rid::OldInfo info = cursor.Info();
    const uint64_t at = uint64_t{cursor.EntryPage()->PageNumber()} * rid::kPageSize +
                        static_cast<uint64_t>(cursor.Entry() - cursor.EntryPage()->Data());
    const uint64_t object_at = (uint64_t{info.object_ref} >> object_file::kBlockShift) * kBlockSize +
                               (info.object_ref & object_file::kOffsetMask);
    if (check_objects && object_at >= object_length) {
      problems.Add(OpenErrorCode::kBadRecord,
                   "object " + std::to_string(cursor.CurrentId()) + " lies past the end of the object file", at);
    } else if (check_objects && (!objects || !LoadMapObject(objects, cursor.Entry(), object_page))) {
      problems.Add(OpenErrorCode::kBadRecord, "object " + std::to_string(cursor.CurrentId()) + " is refused", at);
    }
    if (check_names && info.name_ref != NameFile::kNoName) {
      const uint64_t name_at = (uint64_t{info.name_ref} >> 13) * NameFile::kPageSize + (info.name_ref & 0x1FFF);
      if (name_at >= name_length) {
        problems.Add(OpenErrorCode::kBadRecord,
                     "name of object " + std::to_string(cursor.CurrentId()) + " lies past the end of the name file",
                     at);
      }
    }
  }
  object_page.Reset();
  if (objects) pool->CloseFile(objects);
  if (entries == 0 && object_length > 0) problems.Add(OpenErrorCode::kEmpty, "the index holds no object", 0);
  index.Close();
}

void CheckFsrTable(const std::string& path, Problems& problems) {
  if (IsIdFile(path)) {
    IdFileMap ids;
    if (!ReadIdFile(EightBit(path), ids)) problems.Add(OpenErrorCode::kTruncated, "id list cut short or refused");
    return;
  }
  FsrFile table(FilePool::Create(kCacheKb));
  if (!table.Open(EightBit(path).c_str())) {
    problems.Add(table.LastOpenError());
    return;
  }
  uint32_t walked = 0;
  for (FsrCursor cursor = table.At(0); cursor.IsValid() && walked <= table.RecordCount(); cursor.Next()) ++walked;
  if (walked != table.RecordCount()) {
    problems.Add(OpenErrorCode::kBadRecord,
                 "header counts " + std::to_string(table.RecordCount()) + " records, the pages give " +
                     std::to_string(walked));
  }
}

// Every data page's records: lengths inside the page, and as many records as the header counts.
void CheckFsxTable(const std::string& path, Problems& problems) {
  FsxFile table(FilePool::Create(kCacheKb));
  if (!table.Open(EightBit(path).c_str())) {
    problems.Add(table.LastOpenError());
    return;
  }
  const fsx::FsxHeader header = table.Header();
  table.Close();
  const std::vector<uint8_t> bytes = ReadAll(path);
  uint64_t records = 0;
  for (uint32_t page = 1; page <= header.page_count; ++page) {
    const uint64_t start = uint64_t{page} * header.page_size;
    if (start + header.page_size > bytes.size()) break;
    uint64_t offset = 0;
    while (offset + 2 <= header.page_size) {
      const uint32_t length = LoadU16(bytes.data() + start + offset);
      if (length == 0) break;
      if (offset + 2 + length > header.page_size - 2 || length < header.key_size) {
        problems.Add(OpenErrorCode::kBadRecord, "record length runs past its page", start + offset);
        break;
      }
      ++records;
      offset += 2 + length;
    }
  }
  if (records != header.record_count) {
    problems.Add(OpenErrorCode::kBadRecord, "header counts " + std::to_string(header.record_count) +
                                                " records, the pages hold " + std::to_string(records));
  }
}

void CheckStyleSet(const std::string& path, Problems& problems) {
  StyleSet set;
  if (!set.Load(EightBit(path).c_str())) problems.Add(set.LastOpenError());
}

// The files a map folder holds, by lower-case name relative to the folder (archived files by their stored path).
using Inventory = std::set<std::string>;

void CheckLevelList(const std::string& path, const Inventory& inventory, Problems& problems) {
  std::vector<LevelListEntry> levels;
  OpenError error;
  if (!level_list::ReadLevels(EightBit(path), levels, &error)) {
    problems.Add(error);
    return;
  }
  if (levels.empty()) problems.Add(OpenErrorCode::kEmpty, "names no level", 0);
  for (const LevelListEntry& level : levels) {
    std::string base = level.map;
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos) base.erase(dot);
    for (const std::string& needed :
         {base + ".rid", base + ".dat", base + ".nam", level.style, level.alt_style}) {
      if (!needed.empty() && inventory.count(Lower(needed)) == 0) {
        problems.Add(OpenErrorCode::kMissing, "names " + needed + ", which the map does not have");
      }
    }
  }
}

void CheckFile(const std::string& path, const std::string& name, const Inventory& inventory, Problems& problems) {
  problems.Begin(name);
  const std::string extension = Extension(path);
  if (extension == ".lvl") {
    CheckLevelList(path, inventory, problems);
  } else if (extension == ".rid") {
    CheckIndex(path, problems);
  } else if (extension == ".dat" || extension == ".nam") {
    CheckBlockFile(path, problems);
  } else if (extension == ".sty") {
    CheckStyleSet(path, problems);
  } else if (extension == ".fsr") {
    CheckFsrTable(path, problems);
  } else if (extension == ".fsx") {
    CheckFsxTable(path, problems);
  }
}

// A scratch folder for the files of an archive, removed with its object.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code code;
    const fs::path base = fs::temp_directory_path(code);
    for (uint32_t n = 0; n < 1000 && m_path.empty(); ++n) {
      const fs::path candidate = base / ("mapcheck-" + std::to_string(std::random_device()() % 1000000) + "-" +
                                         std::to_string(n));
      if (fs::create_directory(candidate, code)) m_path = candidate;
    }
  }
  ~ScratchFolder() {
    std::error_code code;
    if (!m_path.empty()) fs::remove_all(m_path, code);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

struct ArchivedFile {
  std::string archive;  // the archive's path as given
  std::string stored;   // the stored path, '/' separators, no leading '/'
  std::string scratch;  // where its bytes were put
};

// Reads every entry of the archive into the scratch folder; a read that fails or a sum that differs is a problem.
void ExtractArchive(const std::string& archive, const fs::path& scratch, Problems& problems,
                    std::vector<ArchivedFile>& files) {
  problems.Begin(archive);
  vxa::ArchiveReader reader;
  if (const auto status = reader.Open(EightBit(archive)); status != vxa::ArchiveReader::Status::kOk) {
    problems.Add(status == vxa::ArchiveReader::Status::kNotFound ? OpenErrorCode::kMissing
                                                                 : OpenErrorCode::kBadHeader,
                 "archive refused");
    return;
  }
  for (uint32_t k = 0; k < reader.EntryCount(); ++k) {
    vxa::ListRecord list;
    vxa::DirectoryRecord record;
    if (reader.ReadEntry(k, &list, &record) != vxa::ArchiveReader::Status::kOk) {
      problems.Add(OpenErrorCode::kBadRecord, "entry " + std::to_string(k) + " of the listing is refused");
      continue;
    }
    std::string stored = list.path;
    std::replace(stored.begin(), stored.end(), '\\', '/');
    while (!stored.empty() && stored.front() == '/') stored.erase(stored.begin());
    std::vector<uint8_t> bytes;
    uint32_t sum = 0;
    const auto status = reader.ReadData(record.offset, record.size, [&](const uint8_t* data, size_t n) {
      bytes.insert(bytes.end(), data, data + n);
      for (size_t i = 0; i < n; ++i) sum += data[i];
      return true;
    });
    if (status != vxa::ArchiveReader::Status::kOk) {
      problems.Add(OpenErrorCode::kBadRecord,
                   stored + ": " + (status == vxa::ArchiveReader::Status::kInvalidData ? "corrupt archive block"
                                                                                       : "archive read error"),
                   record.offset);
      continue;
    }
    if (record.data_sum != 0 && record.data_sum != sum) {
      problems.Add(OpenErrorCode::kBadRecord, stored + ": data sum differs", record.offset);
      continue;
    }
    const fs::path target = scratch / fs::path(stored).relative_path();
    std::error_code code;
    fs::create_directories(target.parent_path(), code);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      problems.Add(OpenErrorCode::kUnreadable, stored + ": cannot be unpacked for the check");
      continue;
    }
    files.push_back({archive, stored, target.string()});
  }
}

}  // namespace

std::vector<OpenError> CheckMap(const std::string& map) {
  std::vector<OpenError> all;
  std::error_code code;
  const fs::path given(map);
  if (!fs::exists(given, code)) {
    all.push_back(MissingFile(map));
    return all;
  }
  const fs::path folder = fs::is_directory(given, code) ? given : given.parent_path();
  const fs::path root = folder.empty() ? fs::path(".") : folder;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(root, code), end; !code && it != end; it.increment(code)) {
    if (it->is_regular_file(code)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());

  Problems problems(all);
  ScratchFolder scratch;
  std::vector<ArchivedFile> archived;
  Inventory inventory;
  for (const fs::path& file : files) inventory.insert(Lower(file.filename().string()));
  for (const fs::path& file : files) {
    if (Extension(file.string()) != ".vxa") continue;
    if (scratch.Path().empty()) {
      problems.Begin(file.string());
      problems.Add(OpenErrorCode::kUnreadable, "no scratch folder to unpack the archive into");
      continue;
    }
    const fs::path where = scratch.Path() / std::to_string(archived.size());
    ExtractArchive(file.string(), where, problems, archived);
  }
  // Level lists name files relative to their folder: an archived file counts by its stored path and its name.
  for (const ArchivedFile& file : archived) {
    inventory.insert(Lower(file.stored));
    inventory.insert(Lower(BaseName(file.stored)));
  }

  bool any_table = false;
  for (const char* table : kIndexTables) any_table = any_table || inventory.count(Lower(table)) != 0;
  for (const fs::path& file : files) CheckFile(file.string(), file.string(), inventory, problems);
  for (const ArchivedFile& file : archived) {
    CheckFile(file.scratch, file.archive + ":" + file.stored, inventory, problems);
  }
  if (any_table) {
    for (const char* table : kIndexTables) {
      if (inventory.count(Lower(table)) != 0) continue;
      problems.Begin((root / table).string());
      problems.Add(MissingFile((root / table).string()));
    }
  }
  return all;
}

}  // namespace basemap
