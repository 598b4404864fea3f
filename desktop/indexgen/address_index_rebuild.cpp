// The address-index rebuild: tree and city indexes built in memory, Cookie2AreaId rewritten, all staged and put in
// place together; then the XO tables through the shared address-table rewrite.
#include "desktop/indexgen/address_index_rebuild.h"

#include <cstring>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "desktop/indexgen/city_index_writer.h"
#include "desktop/indexgen/gib_generator.h"
#include "desktop/indexgen/staged_files.h"
#include "foundation/address_index_rewrite.h"
#include "foundation/file_pool.h"
#include "foundation/fsr_reader.h"
#include "foundation/fsr_writer.h"

namespace {

using area_tree::kNoArea;

constexpr uint32_t kPoolKb = 8192;
constexpr uint16_t kPageSize = 8192;
constexpr int16_t kCollation = 3;
constexpr uint8_t kNoScrambling = 0;
constexpr uint16_t kSlotFields = 65;
constexpr uint16_t kKeyFields = 1;

constexpr auto& kCookie2AreaIdTypes = gib::kCookie2AreaIdTypes;
static_assert(kCookie2AreaIdTypes.size() == kSlotFields && sizeof(Cookie2AreaIdSlots) == 4 * kSlotFields);

std::string InFolder(const std::string& folder, const char* name) { return folder + "\\" + name; }

// The offsets as the shared address-table rewrite takes them, completed so that every id of `ids` that is not an
// area of the tree goes to kNoArea instead of keeping a value that would read as an offset.
AreaIdMap TranslationFor(const AreaOffsetMap& offsets, const std::set<int32_t>& ids, std::ostream& errors) {
  AreaIdMap map;
  for (const auto& [id, offset] : offsets) map[static_cast<int32_t>(id)] = static_cast<int32_t>(offset);
  for (const int32_t id : ids) {
    if (map.count(id) != 0) continue;
    errors << "Id: " << static_cast<uint32_t>(id) << " not processed" << std::endl;
    map[id] = static_cast<int32_t>(kNoArea);
  }
  return map;
}

// The first fields of an XO table's rows; empty when it cannot be read (its rewrite then reports that).
std::set<int32_t> FirstFields(const std::string& path) {
  std::set<int32_t> ids;
  FsrFile table(FilePool::Create(kPoolKb));
  if (!table.Open(path.c_str()) || table.RecordSize() < sizeof(int32_t)) return ids;
  for (FsrCursor cursor = table.At(0); cursor.IsValid(); cursor.Next()) {
    int32_t id = 0;
    std::memcpy(&id, cursor.Record(), sizeof id);
    ids.insert(id);
  }
  return ids;
}

// Reads folder\Cookie2AreaId.fsr, translates its slots and writes the result as `staged`.
bool StageCookie2AreaId(const AreaOffsetMap& offsets, const std::string& folder, const std::string& staged,
                        std::ostream& errors) {
  const std::string path = InFolder(folder, address_index::kCookie2AreaId);
  std::vector<Cookie2AreaIdSlots> rows;
  {
    FsrFile table(FilePool::Create(kPoolKb));
    if (!table.Open(path.c_str()) || !table.HasKeyFields(kCookie2AreaIdTypes.data(), kSlotFields) ||
        table.RecordSize() != sizeof(Cookie2AreaIdSlots)) {
      errors << "Cannot open " << path << std::endl;
      return false;
    }
    rows.reserve(table.RecordCount());
    for (FsrCursor cursor = table.At(0); cursor.IsValid(); cursor.Next()) {
      Cookie2AreaIdSlots row;
      std::memcpy(&row, cursor.Record(), sizeof row);
      rows.push_back(row);
    }
    // A page that could not be read ends the walk early; the rewrite would then lose rows.
    if (rows.size() != table.RecordCount()) {
      errors << "Cannot open " << path << std::endl;
      return false;
    }
  }
  std::set<int32_t> ids;
  for (const Cookie2AreaIdSlots& row : rows) ids.insert(std::begin(row.values) + 1, std::end(row.values));
  AreaOffsetMap with_none = offsets;
  with_none[0] = kNoArea;
  TranslateIdsThroughMap(rows.data(), rows.data() + rows.size(), TranslationFor(with_none, ids, errors));
  // The cookies are untouched, so the rows are still in key order; the writer's stable sort keeps them.
  if (!FsrWriter<Cookie2AreaIdSlots>::Write(staged.c_str(), "", kPageSize, kCollation, kNoScrambling,
                                            kCookie2AreaIdTypes.data(), kSlotFields, kKeyFields, rows.begin(),
                                            rows.end())) {
    errors << "Cannot write " << staged << std::endl;
    return false;
  }
  return true;
}

// The last line of a failed step's messages, the trace of area names (lines that begin with a tab) aside; `silent`
// when the step said nothing else.
std::string LastMessage(const std::string& messages, const std::string& silent) {
  std::istringstream lines(messages);
  std::string last = silent;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.front() != '\t') last = line;
  }
  return last;
}

// One step of the rebuild with its messages collected: they go on to `errors`; on failure `cause` gets the last of
// them, or `silent` (see LastMessage). A step whose messages never name its failure passes `use_messages` false.
template <typename Step>
bool RunStep(std::ostream& errors, std::string* cause, bool use_messages, const std::string& silent, Step step) {
  std::ostringstream messages;
  const bool done = step(static_cast<std::ostream&>(messages));
  errors << messages.str();
  if (!done && cause != nullptr) *cause = use_messages ? LastMessage(messages.str(), silent) : silent;
  return done;
}

void StageCookie2AreaIdSwap(FileSwap& swap, const std::string& folder, const std::string& staged) {
  swap.Stage(staged, InFolder(folder, address_index::kCookie2AreaId),
             InFolder(folder, address_index::kOldCookie2AreaId), true);
}

template <typename Record>
void RewriteXoTable(const AreaOffsetMap& offsets, const std::string& db_folder, const char* name,
                    std::ostream& errors) {
  const AreaIdMap map = TranslationFor(offsets, FirstFields(InFolder(db_folder, name)), errors);
  ResortXoTable<Record>(map, db_folder, errors);
}

}  // namespace

std::string DbFolderOf(const std::string& maps_folder) {
  const size_t separator = maps_folder.find_last_of("/\\");
  return (separator == std::string::npos ? maps_folder : maps_folder.substr(0, separator)) + "/db";
}

bool RebuildAddressIndexes(const char* maps_folder, std::ostream& errors, std::string* cause) {
  if (maps_folder == nullptr) {
    if (cause != nullptr) *cause = "no maps folder";
    return false;
  }
  const std::string folder(maps_folder);
  AreaOffsetMap offsets;
  std::vector<uint8_t> tree;
  CityIndexFiles cities;
  const auto unreadable = [&folder](const char* first, const char* second) {
    return InFolder(folder, first) + " or " + second + " is missing or unreadable";
  };
  if (!RunStep(errors, cause, true, unreadable(area_tree::kAreaTable, area_tree::kAreaLists),
               [&](std::ostream& messages) { return BuildAreaTree(folder, false, offsets, tree, messages); })) {
    return false;
  }
  // The city step reports only cities it leaves without an area; it fails on its tables alone.
  if (!RunStep(errors, cause, false, unreadable(city_index::kByNameTable, city_index::kByCountryTable),
               [&](std::ostream& messages) { return BuildCityIndexes(offsets, folder, tree, cities, messages); })) {
    return false;
  }
  offsets[0] = kNoArea;

  const std::string tree_path = InFolder(folder, area_tree::kTreeFile);
  const std::string by_name = InFolder(folder, city_index::kByNameIndex);
  const std::string by_country = InFolder(folder, city_index::kByCountryIndex);
  const std::string cookies = InFolder(folder, address_index::kCookie2AreaId) + address_index::kStagedSuffix;
  FileSwap swap;
  StageCookie2AreaIdSwap(swap, folder, cookies);
  swap.Stage(tree_path + address_index::kStagedSuffix, tree_path, tree_path + ".old", false);
  swap.Stage(by_name + address_index::kStagedSuffix, by_name, by_name + ".old", false);
  swap.Stage(by_country + address_index::kStagedSuffix, by_country, by_country + ".old", false);
  const bool placed = RunStep(errors, cause, true, "cannot write the address indexes in " + folder,
                              [&](std::ostream& messages) {
                                return StageCookie2AreaId(offsets, folder, cookies, messages) &&
                                       WriteWholeFile(tree_path + address_index::kStagedSuffix, tree, messages) &&
                                       WriteWholeFile(by_name + address_index::kStagedSuffix, cities.by_name,
                                                      messages) &&
                                       WriteWholeFile(by_country + address_index::kStagedSuffix, cities.by_country,
                                                      messages) &&
                                       swap.Commit(messages);
                              });
  if (!placed) return false;

  // Each XO table is rewritten on its own and stays as it was when that fails; the extract is consistent either
  // way, since the handheld reads them apart from the tree.
  const std::string db_folder = DbFolderOf(folder);
  RewriteXoTable<XoAnRecord>(offsets, db_folder, "XO_AN.fsr", errors);
  RewriteXoTable<XoAtRecord>(offsets, db_folder, "XO_AT.fsr", errors);
  return true;
}

bool RebuildAddressIndexes(const char* maps_folder) { return RebuildAddressIndexes(maps_folder, std::cerr); }

bool ResortCookie2AreaId(AreaOffsetMap& map, const char* maps_folder) {
  if (maps_folder == nullptr) return false;
  const std::string folder(maps_folder);
  const std::string staged = InFolder(folder, address_index::kCookie2AreaId) + address_index::kStagedSuffix;
  FileSwap swap;
  StageCookie2AreaIdSwap(swap, folder, staged);
  return StageCookie2AreaId(map, folder, staged, std::cerr) && swap.Commit(std::cerr);
}
