// mapinfo --check: the files of a map checked one by one with the readers the engine uses, then walked.
#include "tools/basemap/map_check.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <system_error>
#include <tuple>

#include "BasicComp/RetrievalEngine/Code/area_tree_node.h"
#include "BasicComp/RetrievalEngine/Code/index_table_files.h"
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
#include "routing/network/map_set.h"
#include "routing/network/network_index_tree.h"
#include "tools/common/folder_manifest.h"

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
// Tables every map with index tables has besides them: the postal codes' bounds. The entry points (EntryPoints.fsr)
// are written only for a map with places, so they are checked when present; the manifest finds one deleted.
constexpr const char* kIndexCompanions[] = {"PLZes.fsr"};
// The cookie lookup tables a base map's compiled level carries (an extract has them folded into its cookie tables):
// a missing one leaves areas, postal codes, countries or source ids unanswered for every object.
constexpr const char* kLookupTables[] = {"C2Area.fsr", "C2Country_Code.fsr", "C2PLZ.fsr", "S2C.fsr"};
// The tables of an address database (db/) beside its description DATABASE.TXT.
constexpr const char* kAddressTables[] = {"XO_AN.fsr",    "XO_I.fsr",          "XO_PN.fsr",
                                          "XO_AT.fsr",    "U2S.fsr",           "AllCitiesByName.fsr",
                                          "AllCitiesByCountry.fsr", "PLZes.fsr", "EuroName.fsr",
                                          "EAreaI.fsr",   "ETypeI.fsr",        "SCoords.fsr",
                                          "S2U.fsr",      "HouseNumbers.fsr"};
constexpr char kAddressDescription[] = "DATABASE.TXT";
constexpr char kMapInfoName[] = "MapInfo.txt";
// The folders of a base map, beside each other.
constexpr char kMapsFolder[] = "maps";
constexpr char kNetworkFolder[] = "kwa";
constexpr char kAddressFolder[] = "db";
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

// The objects a level's spatial index holds; none when the index does not open (it is reported by itself).
std::optional<uint64_t> IndexEntries(const std::string& rid_path) {
  RidFile index(FilePool::Create(kCacheKb));
  if (!index.Open(EightBit(rid_path.substr(0, rid_path.size() - 4)), true)) return std::nullopt;
  uint64_t entries = 0;
  for (IndexCursor cursor = index.OpenWalk(); cursor.IsValid(); cursor.Next()) ++entries;
  index.Close();
  return entries;
}

// level<N>.txt, the compiler's object list: the level's source keys as decimal numbers, one a line, one line per
// object of the level's index.
void CheckObjectList(const std::string& path, Problems& problems) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  if (!bytes.empty() && bytes.back() != '\n') {
    problems.Add(OpenErrorCode::kTruncated, "the last line is cut short", bytes.size());
    return;
  }
  uint64_t lines = 0;
  size_t line_start = 0;
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\n') {
      if (at == line_start || at - line_start > 10) {
        problems.Add(OpenErrorCode::kBadRecord, "line " + std::to_string(lines + 1) + " holds no object key",
                     line_start);
        return;
      }
      ++lines;
      line_start = at + 1;
    } else if (bytes[at] < '0' || bytes[at] > '9') {
      problems.Add(OpenErrorCode::kBadRecord, "line " + std::to_string(lines + 1) + " holds no object key",
                   line_start);
      return;
    }
  }
  const std::string index = path.substr(0, path.size() - 4) + ".rid";
  if (FileLength(index) == 0) return;
  if (const std::optional<uint64_t> entries = IndexEntries(index); entries && *entries != lines) {
    problems.Add(OpenErrorCode::kSizeMismatch, "lists " + std::to_string(lines) + " objects, the level holds " +
                                                   std::to_string(*entries));
  }
}

// MapInfo.txt: the data version ("v4.0"), "|" and the map's date; the handheld lists a map set by it.
void CheckMapInfo(const std::string& path, Problems& problems) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  std::string text(bytes.begin(), bytes.end());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const size_t bar = text.find('|');
  const std::string version = text.substr(0, bar);
  const bool version_ok = version.size() >= 4 && version[0] == 'v' && version.find('.') != std::string::npos &&
                          std::all_of(version.begin() + 1, version.end(),
                                      [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
  if (bytes.empty()) {
    problems.Add(OpenErrorCode::kEmpty, "empty file", 0);
    return;
  }
  if (bar == std::string::npos || !version_ok) {
    problems.Add(OpenErrorCode::kBadHeader, "no data version \"vN.N|\" at its start", 0);
    return;
  }
  // The date YYYY-MM-DD, checked whole: a cut one is another date.
  const std::string date = text.substr(bar + 1);
  const auto digits = [&](size_t from, size_t count) {
    return std::all_of(date.begin() + from, date.begin() + from + count, [](char c) { return c >= '0' && c <= '9'; });
  };
  const bool date_ok =
      date.size() == 10 && date[4] == '-' && date[7] == '-' && digits(0, 4) && digits(5, 2) && digits(8, 2);
  if (!date_ok) problems.Add(OpenErrorCode::kBadRecord, "the map's date is not YYYY-MM-DD", bar + 1);
}

// AllCitiesByName.idx and AllCitiesByCountry.idx: the byte 0x80, rows of a name key (bytes 1 to 127), a number,
// '@' and a number, (the country file: '|' and a number before a country's first row), and the end byte 0x00. A
// number is bytes with bit 7 set, at least one.
void CheckCityIndex(const std::string& path, bool by_country, Problems& problems) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  if (bytes.empty()) {
    problems.Add(OpenErrorCode::kEmpty, "empty file", 0);
    return;
  }
  if (bytes[0] != 0x80) {
    problems.Add(OpenErrorCode::kBadHeader, "no start byte 0x80", 0);
    return;
  }
  size_t at = 1;
  // One number at `at`; false when none starts there.
  const auto number = [&] {
    const size_t start = at;
    while (at < bytes.size() && (bytes[at] & 0x80) != 0 && at - start < 5) ++at;
    return at > start;
  };
  while (true) {
    if (at >= bytes.size()) {
      problems.Add(OpenErrorCode::kTruncated, "ends without its end byte", bytes.size());
      return;
    }
    if (bytes[at] == 0x00) break;
    const size_t row = at;
    if (by_country && bytes[at] == '|' && at + 1 < bytes.size() && (bytes[at + 1] & 0x80) != 0) {
      ++at;
      number();
      continue;
    }
    const size_t key = at;
    while (at < bytes.size() && bytes[at] >= 0x01 && bytes[at] <= 0x7F) ++at;
    if (at == key || !number() || at >= bytes.size() || bytes[at] != '@') {
      problems.Add(at >= bytes.size() ? OpenErrorCode::kTruncated : OpenErrorCode::kBadRecord,
                   "city row outside the format", row);
      return;
    }
    ++at;
    if (!number()) {
      problems.Add(at >= bytes.size() ? OpenErrorCode::kTruncated : OpenErrorCode::kBadRecord,
                   "city row without its class", row);
      return;
    }
  }
  if (at + 1 != bytes.size()) problems.Add(OpenErrorCode::kBadRecord, "bytes after the end byte", at + 1);
}

// EAreaI.tre: whole pages of nodes, each inside its page, its name ended inside it and whole ids after it, its
// parent -1, 0 or the position of a node.
void CheckAreaTree(const std::string& path, Problems& problems) {
  namespace node = area_tree_node;
  const std::vector<uint8_t> bytes = ReadAll(path);
  if (bytes.empty() || bytes.size() % node::kPageSize != 0) {
    problems.Add(bytes.empty() ? OpenErrorCode::kEmpty : OpenErrorCode::kTruncated,
                 "length " + std::to_string(bytes.size()) + " is not a whole number of tree pages", bytes.size());
    return;
  }
  std::set<uint32_t> positions;
  std::vector<std::pair<uint64_t, int32_t>> parents;  // node offset, parent position
  for (uint64_t page = 0; page < bytes.size(); page += node::kPageSize) {
    uint32_t offset = 0;
    while (offset + 2 <= node::kPageSize) {
      const uint8_t* at = bytes.data() + page + offset;
      const uint32_t length = LoadU16(at);
      if (length == 0) break;
      const bool inside = length >= node::kFixedSize && offset + length <= node::kPageSize;
      const uint8_t* name_end = inside ? std::find(at + node::kName, at + length, 0) : nullptr;
      if (!inside || name_end == at + length || (at + length - (name_end + 1)) % 4 != 0) {
        problems.Add(OpenErrorCode::kBadRecord, "area node outside the format", page + offset);
        return;
      }
      positions.insert(static_cast<uint32_t>((page / node::kPageSize) << node::kPageShift | offset));
      parents.emplace_back(page + offset, static_cast<int32_t>(LoadU32(at + node::kParent)));
      offset += length;
    }
  }
  for (const auto& [offset, parent] : parents) {
    if (parent != -1 && parent != 0 && positions.count(static_cast<uint32_t>(parent)) == 0) {
      problems.Add(OpenErrorCode::kBadRecord, "an area's parent is no node of the tree", offset);
    }
  }
}

// Hn1Byte.dcr and Hn2Byte.dcr: whole records, as many in one as in the other.
void CheckHouseNumberColumns(const std::string& folder, Problems& problems) {
  const std::string narrow = folder + "/Hn1Byte.dcr";
  const std::string wide = folder + "/Hn2Byte.dcr";
  const bool has_narrow = fs::exists(narrow), has_wide = fs::exists(wide);
  if (!has_narrow && !has_wide) return;
  const uint64_t narrow_length = FileLength(narrow), wide_length = FileLength(wide);
  if (!has_narrow || !has_wide) {
    const std::string missing = has_narrow ? wide : narrow;
    problems.Begin(missing);
    problems.Add(MissingFile(missing));
    return;
  }
  for (const auto& [path, length, size] : {std::tuple{narrow, narrow_length, index_files::kHn1RecordSize},
                                           std::tuple{wide, wide_length, index_files::kHn2RecordSize}}) {
    if (length == 0 || length % size != 0) {
      problems.Begin(path);
      problems.Add(length == 0 ? OpenErrorCode::kEmpty : OpenErrorCode::kTruncated,
                   "length " + std::to_string(length) + " is not a whole number of records", length);
      return;
    }
  }
  if (narrow_length / index_files::kHn1RecordSize != wide_length / index_files::kHn2RecordSize) {
    const bool narrow_short = narrow_length / index_files::kHn1RecordSize < wide_length / index_files::kHn2RecordSize;
    problems.Begin(narrow_short ? narrow : wide);
    problems.Add(OpenErrorCode::kSizeMismatch, "holds fewer records than " + (narrow_short ? wide : narrow));
  }
}

// A network level's ".tree": a pre-order tree of 16-bit values, an inner node 0xFFFF followed by its two halves,
// exactly as long as the tree it holds (a lone leaf is one value).
void CheckNetworkTree(const std::string& path, Problems& problems) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  if (bytes.size() == 2 && LoadU16(bytes.data()) != NetworkIndexTree::kInnerValue) return;
  NetworkIndexTree tree;
  const TreeLoadStatus status = tree.Load(bytes.data(), bytes.size());
  if (status != TreeLoadStatus::kLoaded) {
    problems.Add(bytes.empty() ? OpenErrorCode::kEmpty : OpenErrorCode::kBadRecord, TreeLoadStatusText(status));
  } else if (bytes.size() != (2 * tree.LeafCount() - 1) * 2) {
    problems.Add(OpenErrorCode::kSizeMismatch, "the tree takes " + std::to_string((2 * tree.LeafCount() - 1) * 2) +
                                                   " of its " + std::to_string(bytes.size()) + " bytes");
  }
}

// DATABASE.TXT: the address database's description, an ini file with its [Database] section.
void CheckAddressDescription(const std::string& path, Problems& problems) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  const std::string text(bytes.begin(), bytes.end());
  if (bytes.empty()) {
    problems.Add(OpenErrorCode::kEmpty, "empty file", 0);
  } else if (text.find("[Database]") == std::string::npos) {
    problems.Add(OpenErrorCode::kBadHeader, "no [Database] section", 0);
  } else {
    // Every line a section, a key with its value, or blank: a cut line has lost its '=' or its ']'.
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const bool section = !line.empty() && line.front() == '[' && line.back() == ']';
      if (!line.empty() && !section && line.find('=') == std::string::npos) {
        problems.Add(OpenErrorCode::kBadRecord, "a line is neither a section nor a key", start);
        return;
      }
      start = end + 1;
    }
  }
}

// A network description (kwa/mapa.rd) opened as the routing module opens it: its values, its levels' files and its
// id tables. A refusal is reported against the file it names, which may be a level or a table.
// Returns the file refused when it is another than the description.
std::string CheckNetworkDescription(const std::string& path, Problems& problems) {
  OpenError error;
  NetworkStorePtr store = MapSet::Current().Open(EightBit(path), EngineLinkPtr(), &error);
  if (store) return {};
  if (!error.IsSet()) error = OpenError(path, OpenErrorCode::kBadRecord, "the network does not open");
  const std::string file = error.file.empty() ? path : platform::Cp1252ToUtf8(error.file);
  if (file != path) problems.Begin(file);
  problems.Add(error);
  return file != path ? file : std::string();
}

// The files a map folder holds, by lower-case name relative to the folder (archived files by their stored path).
using Inventory = std::set<std::string>;

// The files the level lists of a folder name, by lower-case name.
using NamedFiles = std::set<std::string>;

void CheckLevelList(const std::string& path, const Inventory& inventory, NamedFiles& named, Problems& problems) {
  std::vector<LevelListEntry> levels;
  OpenError error;
  if (!level_list::ReadLevels(EightBit(path), levels, &error)) {
    problems.Add(error);
    return;
  }
  if (levels.empty()) problems.Add(OpenErrorCode::kEmpty, "names no level", 0);
  const std::string list_name = BaseName(path);
  const std::string folder = path.substr(0, path.size() - list_name.size());
  std::vector<std::string> missing;
  for (const LevelListEntry& level : levels) {
    std::string base = level.map;
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos) base.erase(dot);
    for (const std::string& needed :
         {base + ".rid", base + ".dat", base + ".nam", level.style, level.alt_style}) {
      if (needed.empty()) continue;
      named.insert(Lower(needed));
      if (inventory.count(Lower(needed)) == 0) missing.push_back(needed);
    }
  }
  // A missing file is reported against itself: it is the file at fault, not the list that names it.
  for (const std::string& needed : missing) {
    problems.Begin(folder + needed);
    problems.Add(OpenErrorCode::kMissing, list_name + " names " + needed + ", which the map does not have");
  }
}

void CheckFile(const std::string& path, const std::string& name, const Inventory& inventory, NamedFiles& named,
               Problems& problems) {
  problems.Begin(name);
  const std::string extension = Extension(path);
  if (extension == ".lvl") {
    CheckLevelList(path, inventory, named, problems);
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
  } else if (extension == ".idx") {
    CheckCityIndex(path, Lower(BaseName(path)).find("country") != std::string::npos, problems);
  } else if (extension == ".tre") {
    CheckAreaTree(path, problems);
  } else if (extension == ".tree") {
    CheckNetworkTree(path, problems);
  } else if (extension == ".rd") {
    CheckNetworkDescription(path, problems);  // a network folder checks its descriptions first (CheckNetworkFolder)
  } else if (extension == ".txt") {
    const std::string base = Lower(BaseName(path));
    if (base == Lower(kMapInfoName)) {
      CheckMapInfo(path, problems);
    } else if (base == Lower(kAddressDescription)) {
      CheckAddressDescription(path, problems);
    } else if (base.rfind("level", 0) == 0) {
      CheckObjectList(path, problems);
    }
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
    // A folder's own entry holds no file to check.
    if (stored.empty() || stored == "." || stored.back() == '/') continue;
    // The entry is unpacked below the scratch folder by its name: a ".." would put it elsewhere.
    const fs::path stored_path(stored);
    if (std::any_of(stored_path.begin(), stored_path.end(), [](const fs::path& part) { return part == ".."; })) {
      problems.Add(OpenErrorCode::kBadRecord, stored + ": entry name leads outside the archive's folder");
      continue;
    }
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
    const fs::path target = scratch / stored_path.relative_path();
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

bool IsFolder(const fs::path& path) {
  std::error_code code;
  return fs::is_directory(path, code);
}

// The regular files of a folder but its manifest, sorted.
std::vector<fs::path> ListFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code code;
  for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
    if (it->is_regular_file(code) && it->path().filename() != tools::kManifestName) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool HasFile(const Inventory& inventory, const char* name) { return inventory.count(Lower(name)) != 0; }

void RequireFiles(const fs::path& root, const Inventory& inventory, const char* const* begin, const char* const* end,
                  Problems& problems) {
  for (const char* const* name = begin; name != end; ++name) {
    if (HasFile(inventory, *name)) continue;
    problems.Begin((root / *name).string());
    problems.Add(MissingFile((root / *name).string()));
  }
}

// The map's own folder: level lists, levels, style sets, index and lookup tables, on disk and in archives.
void CheckMapsFolder(const fs::path& root, bool base_map, Problems& problems) {
  const std::vector<fs::path> files = ListFiles(root);
  NamedFiles named;
  // Made only for a folder with archives.
  std::unique_ptr<ScratchFolder> scratch;
  std::vector<ArchivedFile> archived;
  Inventory inventory;
  for (const fs::path& file : files) inventory.insert(Lower(file.filename().string()));
  for (const fs::path& file : files) {
    if (Extension(file.string()) != ".vxa") continue;
    if (!scratch) scratch = std::make_unique<ScratchFolder>();
    if (scratch->Path().empty()) {
      problems.Begin(file.string());
      problems.Add(OpenErrorCode::kUnreadable, "no scratch folder to unpack the archive into");
      continue;
    }
    const fs::path where = scratch->Path() / std::to_string(archived.size());
    ExtractArchive(file.string(), where, problems, archived);
  }
  // Level lists name files relative to their folder: an archived file counts by its stored path and its name.
  for (const ArchivedFile& file : archived) {
    inventory.insert(Lower(file.stored));
    inventory.insert(Lower(BaseName(file.stored)));
  }

  for (const fs::path& file : files) CheckFile(file.string(), file.string(), inventory, named, problems);
  for (const ArchivedFile& file : archived) {
    CheckFile(file.scratch, file.archive + ":" + file.stored, inventory, named, problems);
  }
  CheckHouseNumberColumns(root.string(), problems);
  // Tables come in groups: a map with one of a group has all of it, else lookups answer blank without a word.
  bool any_index_table = false;
  for (const char* table : kIndexTables) any_index_table = any_index_table || HasFile(inventory, table);
  if (any_index_table) {
    RequireFiles(root, inventory, std::begin(kIndexTables), std::end(kIndexTables), problems);
    RequireFiles(root, inventory, std::begin(kIndexCompanions), std::end(kIndexCompanions), problems);
  }
  bool any_lookup_table = false;
  for (const char* table : kLookupTables) any_lookup_table = any_lookup_table || HasFile(inventory, table);
  if (any_lookup_table) RequireFiles(root, inventory, std::begin(kLookupTables), std::end(kLookupTables), problems);
  if (any_index_table) {
    for (const char* index : {"AllCitiesByName.idx", "AllCitiesByCountry.idx"}) {
      if (HasFile(inventory, "AllCitiesByName.idx") != HasFile(inventory, "AllCitiesByCountry.idx") &&
          !HasFile(inventory, index)) {
        problems.Begin((root / index).string());
        problems.Add(MissingFile((root / index).string()));
      }
    }
  }
  // A level or style set no level list names is one a cut list lost.
  bool any_list = false;
  std::string list_name;
  for (const fs::path& file : files) {
    if (Extension(file.string()) != ".lvl") continue;
    any_list = true;
    list_name = file.filename().string();
  }
  if (any_list) {
    problems.Begin((root / list_name).string());
    for (const fs::path& file : files) {
      const std::string extension = Extension(file.string());
      if ((extension == ".rid" || extension == ".sty") && named.count(Lower(file.filename().string())) == 0) {
        problems.Add(OpenErrorCode::kBadRecord,
                     "does not name " + file.filename().string() + ", which the map has (cut short?)");
      }
    }
  }
  // The city indexes point into the area tree; the sign tables of adas/ belong to the driver-assistance table,
  // which comes with the signposts (a map may have signposts without driver assistance).
  if (HasFile(inventory, "AllCitiesByName.idx") || HasFile(inventory, "AllCitiesByCountry.idx")) {
    const char* tree[] = {"EAreaI.tre"};
    RequireFiles(root, inventory, std::begin(tree), std::end(tree), problems);
  }
  const char* guidance_tables[] = {"SignpostInfo.fsx", "ADAS.fsx"};
  if (IsFolder(root / "adas") || HasFile(inventory, "ADAS.fsx")) {
    RequireFiles(root, inventory, std::begin(guidance_tables), std::end(guidance_tables), problems);
  }
  // The handheld lists a base map by its MapInfo.txt.
  if (base_map && !HasFile(inventory, kMapInfoName)) {
    problems.Begin((root / kMapInfoName).string());
    problems.Add(MissingFile((root / kMapInfoName).string()));
  }
}

// The routing network (kwa/): each description with its levels and id tables, the levels' trees and every table.
void CheckNetworkFolder(const fs::path& root, Problems& problems) {
  const std::vector<fs::path> files = ListFiles(root);
  NamedFiles named;
  Inventory inventory;
  bool any_description = false;
  for (const fs::path& file : files) {
    inventory.insert(Lower(file.filename().string()));
    any_description = any_description || Extension(file.string()) == ".rd";
  }
  if (!any_description) {
    problems.Begin((root / "mapa.rd").string());
    problems.Add(MissingFile((root / "mapa.rd").string()));
  }
  // A level or table a description refused is reported once, with the description's reason.
  std::set<std::string> refused;
  for (const fs::path& file : files) {
    if (Extension(file.string()) != ".rd") continue;
    problems.Begin(file.string());
    if (const std::string other = CheckNetworkDescription(file.string(), problems); !other.empty()) {
      refused.insert(fs::path(other).lexically_normal().string());
    }
  }
  for (const fs::path& file : files) {
    if (Extension(file.string()) == ".rd" || refused.count(file.lexically_normal().string()) != 0) continue;
    CheckFile(file.string(), file.string(), inventory, named, problems);
  }
}

// The address database (db/): its description and its fourteen tables.
void CheckAddressFolder(const fs::path& root, Problems& problems) {
  const std::vector<fs::path> files = ListFiles(root);
  NamedFiles named;
  Inventory inventory;
  for (const fs::path& file : files) inventory.insert(Lower(file.filename().string()));
  for (const fs::path& file : files) CheckFile(file.string(), file.string(), inventory, named, problems);
  const char* description[] = {kAddressDescription};
  RequireFiles(root, inventory, std::begin(description), std::end(description), problems);
  // An extract's db holds the description alone; a base map's the tables too, all of them.
  bool any_table = false;
  for (const char* table : kAddressTables) any_table = any_table || HasFile(inventory, table);
  if (any_table) RequireFiles(root, inventory, std::begin(kAddressTables), std::end(kAddressTables), problems);
}

// A folder against its manifest.txt, when it has one: each fault is reported against the file it names.
void CheckManifest(const fs::path& root, Problems& problems) {
  const tools::ManifestCheck check = tools::CheckFolderManifest(root);
  for (const std::string& fault : check.faults) {
    const size_t colon = fault.find(": ");
    const std::string name = colon == std::string::npos ? std::string(tools::kManifestName) : fault.substr(0, colon);
    problems.Begin((root / name).string());
    const bool unreadable = check.state == tools::ManifestState::kUnreadable;
    problems.Add(unreadable ? OpenErrorCode::kUnreadable : OpenErrorCode::kSizeMismatch,
                 colon == std::string::npos ? fault : "differs from " + std::string(tools::kManifestName) + ": " +
                                                          fault.substr(colon + 2));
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
  // A base map folder (maps/, kwa/, db/) is checked whole, whether named itself or by its maps folder or level list.
  fs::path maps = IsFolder(given) ? given : given.parent_path();
  if (maps.empty()) maps = ".";
  fs::path base;
  if (IsFolder(maps / kMapsFolder)) {
    base = maps;
    maps = maps / kMapsFolder;
  } else {
    fs::path absolute = fs::absolute(maps, code).lexically_normal();
    if (absolute.filename().empty()) absolute = absolute.parent_path();
    const fs::path parent = absolute.parent_path();
    if (Lower(absolute.filename().string()) == kMapsFolder &&
        (IsFolder(parent / kNetworkFolder) || IsFolder(parent / kAddressFolder))) {
      base = (maps / "..").lexically_normal();
    }
  }

  Problems problems(all);
  CheckMapsFolder(maps, !base.empty(), problems);
  CheckManifest(maps, problems);
  if (!base.empty()) {
    for (const auto& [name, check] : {std::pair{kNetworkFolder, &CheckNetworkFolder},
                                     std::pair{kAddressFolder, &CheckAddressFolder}}) {
      if (!IsFolder(base / name)) continue;
      check(base / name, problems);
      CheckManifest(base / name, problems);
    }
  }
  return all;
}

}  // namespace basemap
