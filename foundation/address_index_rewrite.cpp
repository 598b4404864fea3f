// Address table rewrite through an area-id map, and the road code conversions.
#include "foundation/address_index_rewrite.h"

#include <cstring>
#include <deque>
#include <iostream>
#include <iterator>
#include <utility>

#include "foundation/fsr_reader.h"
#include "foundation/fsr_writer.h"
#include "platform/kernel/files.h"

namespace {

// Rewrites sorted address tables on disk after their area ids have changed, and converts road
// codes through small fixed mappings. ResortXoTable reads a whole table into memory, passes it
// through TranslateIdsThroughMap, writes the result under a second name and then swaps the files
// with two renames. What differs between the tables comes from XoLayout, so one template body
// serves both. The conversions at the end share no state with the rewrite.
constexpr uint16_t kPageSize = 8192;
constexpr int16_t kCollation = 3;
constexpr uint32_t kPoolKb = 8192;

// Left undefined, so a record type without a specialisation fails to compile.
template <typename Record>
struct XoLayout;

template <>
struct XoLayout<XoAnRecord> {
  static constexpr const char* kName = "XO_AN.fsr";
  // One entry per field of the packed record, in field order; ReadAll checks the file against this
  // list before it copies bytes into the struct.
  static constexpr int32_t kTypes[] = {4, 9, 4};
  static constexpr uint16_t kKeyFields = 2;
};

template <>
struct XoLayout<XoAtRecord> {
  static constexpr const char* kName = "XO_AT.fsr";
  static constexpr int32_t kTypes[] = {4, 4, 9, 4};
  static constexpr uint16_t kKeyFields = 3;
};

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

template <typename Record>
bool ReadAll(const std::string& path, std::deque<Record>& records) {
  using Layout = XoLayout<Record>;
  FsrFile table(FilePool::Create(kPoolKb));
  // A table of another layout would be read past its records.
  if (!table.Open(path.c_str()) ||
      !table.HasKeyFields(Layout::kTypes, static_cast<uint32_t>(std::size(Layout::kTypes)))) {
    return false;
  }
  // A table without records skips the loop and still counts as read.
  for (FsrCursor cursor = table.At(0); cursor.IsValid(); cursor.Next()) {
    Record record;
    // Copied out because the local table is gone on return, and the caller then renames the file.
    std::memcpy(&record, cursor.Record(), sizeof record);
    records.push_back(record);
  }
  return true;
}

}  // namespace

template <typename Record>
bool ResortXoTable(const AreaIdMap& map, const std::string& folder, std::ostream& errors) {
  using Layout = XoLayout<Record>;
  const std::string path = folder + "\\" + Layout::kName;
  const std::string old_path = folder + "\\Old" + Layout::kName;
  const std::string new_path = path + ".new";
  std::deque<Record> records;
  if (!ReadAll(path, records)) {
    errors << "Cannot open " << path << std::endl;
    return false;
  }
  // Must come before the write: the area id is the first key field, so new ids can change the sort
  // order.
  TranslateIdsThroughMap(records.begin(), records.end(), map);
  // The rename never replaces a file: a second run must fail here, before anything is written.
  if (Exists(old_path)) {
    errors << "Cannot move " << path << " to " << old_path << std::endl;
    return false;
  }
  if (!FsrWriter<Record>::Write(new_path.c_str(), "", kPageSize, kCollation, 0, Layout::kTypes,
                                static_cast<uint16_t>(std::size(Layout::kTypes)), Layout::kKeyFields,
                                records.begin(), records.end())) {
    return false;
  }
  // The table has to give up its name first, since MoveFileA fails when the target exists.
  if (!MoveFileA(path.c_str(), old_path.c_str())) {
    DeleteFileA(new_path.c_str());
    errors << "Cannot move " << path << " to " << old_path << std::endl;
    return false;
  }
  // If this rename fails, the first one is undone, which also frees the old name for the next run.
  if (!MoveFileA(new_path.c_str(), path.c_str())) {
    MoveFileA(old_path.c_str(), path.c_str());
    DeleteFileA(new_path.c_str());
    errors << "Cannot move " << new_path << " to " << path << std::endl;
    return false;
  }
  return true;
}

template <typename Record>
bool ResortXoTable(const AreaIdMap& map, const std::string& folder) {
  return ResortXoTable<Record>(map, folder, std::cerr);
}

template bool ResortXoTable<XoAnRecord>(const AreaIdMap&, const std::string&, std::ostream&);
template bool ResortXoTable<XoAtRecord>(const AreaIdMap&, const std::string&, std::ostream&);
template bool ResortXoTable<XoAnRecord>(const AreaIdMap&, const std::string&);
template bool ResortXoTable<XoAtRecord>(const AreaIdMap&, const std::string&);

// One lookup, not a chain: with 5 -> 6 and 6 -> 9 in the map, id 5 becomes 6.
int32_t TranslateAreaId(const AreaIdMap& map, int32_t id) {
  const auto found = map.find(id);
  return found != map.end() ? found->second : id;
}

void TranslateIdsThroughMap(Cookie2AreaIdSlots* first, Cookie2AreaIdSlots* last, const AreaIdMap& map) {
  for (; first != last; ++first) {
    // Starts at 1 to leave the key in values[0] alone, even when the map holds that number.
    for (int i = 1; i < 65; ++i) first->values[i] = TranslateAreaId(map, first->values[i]);
  }
}

int32_t ConvertOneWayCode(int32_t source_code) {
  switch (source_code) {
    case 0: return 2;
    case 1: return 1;
    case 2: return 3;
    default: return 0;
  }
}

// Undoes ConvertOneWayCode for 0, 1 and 2; another source code such as 7 becomes 0 and comes back
// as 3.
int32_t ConvertOneWayCodeBack(int32_t network_code) {
  switch (network_code) {
    case 1: return 1;
    case 2: return 0;
    case 3: return 2;
    default: return 3;
  }
}

namespace {

// Source road type and network road class, one row per listed pair; both directions read this one table.
constexpr std::pair<int32_t, int32_t> kRoadClasses[] = {
    {11, 1}, {12, 2}, {15, 3}, {16, 4}, {17, 5}, {18, 6}, {20, 7}, {22, 8}, {24, 9}, {21, 10}, {13, 11}, {1000, 15},
};

}  // namespace

// Type 20 gives 7 and type 14 gives 0; no row uses 0, so 0 always means unlisted.
int32_t ConvertRoadClass(int32_t source_type) {
  for (const auto& [source, network] : kRoadClasses) {
    if (source == source_type) return network;
  }
  return 0;
}

int32_t ConvertRoadClassBack(int32_t network_class) {
  for (const auto& [source, network] : kRoadClasses) {
    if (network == network_class) return source;
  }
  return 0;
}
