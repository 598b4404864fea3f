// The area tree writer: area rows and lists read whole, siblings grouped by (level, name), records laid out in
// pages with their references resolved to offsets before a byte is written.
#include "desktop/indexgen/area_tree_writer.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <iostream>
#include <iterator>
#include <set>
#include <utility>

#include "desktop/indexgen/staged_files.h"
#include "foundation/byte_order.h"
#include "foundation/file_pool.h"
#include "foundation/fsr_reader.h"
#include "foundation/id_file.h"

namespace {

using area_tree::kNoArea;

constexpr uint32_t kPoolKb = 16384;
// Offsets are doubled into 32-bit city references, so the file stays below 2 GB.
constexpr uint32_t kMaxPages = 0x80000000u / area_tree::kPageSize;
constexpr size_t kNameFieldSize = area_tree::kMaxNameLength;

constexpr int32_t kPlainLayout[] = {4, 4, 11};
constexpr int32_t kFullLayout[] = {4, 4, 11, 4, 6, 6, 6, 6};
constexpr uint32_t kPlainRecordSize = 72;
constexpr uint32_t kFullRecordSize = 92;

struct Box {
  float v[4];  // Minimum x, minimum y, maximum x, maximum y.

  static Box Empty() { return Box{{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX}}; }
  bool IsAllZero() const { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f; }
  void Unite(const Box& other) {
    v[0] = std::min(v[0], other.v[0]);
    v[1] = std::min(v[1], other.v[1]);
    v[2] = std::max(v[2], other.v[2]);
    v[3] = std::max(v[3], other.v[3]);
  }
};

struct AreaRecord {
  int32_t level = -1;
  std::string name;
  Box box = Box::Empty();
};

struct AreaTreeNode {
  uint32_t id = kNoArea;
  uint32_t parent = kNoArea;
  int32_t level = 0;
  std::string name;
  Box box{};
  std::vector<uint32_t> children;
};

// Grouping key: level (signed), then the name byte by byte as unsigned characters, a prefix first (the order of
// std::string's comparison).
using GroupKey = std::pair<int32_t, std::string>;

struct AreaGroup {
  std::vector<uint32_t> members;
  Box box{};
  std::vector<uint32_t> child_representatives;
  std::vector<AreaTreeNode> subtree;  // The nodes below the group, in file order.
};

void SortUnique(std::vector<uint32_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

std::string FieldText(const uint8_t* field) {
  const void* end = std::memchr(field, 0, kNameFieldSize);
  return std::string(reinterpret_cast<const char*>(field),
                     end != nullptr ? static_cast<const uint8_t*>(end) - field : kNameFieldSize);
}

class AreaTreeBuilder {
 public:
  explicit AreaTreeBuilder(std::ostream& errors) : m_errors(errors) {}

  bool ReadAreas(FsrFile& table);
  bool ReadLists(const std::string& path) { return ReadIdFile(path, m_children); }
  // The nodes of the whole hierarchy in file order, the root first.
  bool BuildNodes(std::vector<AreaTreeNode>& nodes);
  const std::map<uint32_t, uint32_t>& Representatives() const { return m_representative; }

 private:
  // Groups the children of `parent`; appends their nodes in file order to `nodes` and the representatives of the
  // new groups to `representatives`.
  bool GroupChildren(uint32_t parent, const std::vector<uint32_t>& children, int depth,
                     std::vector<AreaTreeNode>& nodes, std::vector<uint32_t>& representatives);

  std::ostream& m_errors;
  std::map<uint32_t, AreaRecord> m_areas;
  IdFileMap m_children;
  std::map<uint32_t, uint32_t> m_representative{{kNoArea, kNoArea}};
  // Areas already placed: a second listing (another parent, or a cycle back to an ancestor) is not placed again.
  std::set<uint32_t> m_visited{kNoArea};
};

bool AreaTreeBuilder::ReadAreas(FsrFile& table) {
  const bool full = table.HasKeyFields(kFullLayout, static_cast<uint32_t>(std::size(kFullLayout)));
  const bool plain = table.HasKeyFields(kPlainLayout, static_cast<uint32_t>(std::size(kPlainLayout)));
  if ((!full && !plain) || table.RecordSize() != (full ? kFullRecordSize : kPlainRecordSize)) return false;
  uint32_t rows = 0;
  for (FsrCursor cursor = table.At(0); cursor.IsValid(); cursor.Next()) {
    const uint8_t* row = cursor.Record();
    const uint32_t id = LoadU32(row);
    AreaRecord record;
    record.name = FieldText(row + 8);
    if (full) {
      record.level = LoadI32(row + 72);
      for (size_t k = 0; k < std::size(record.box.v); ++k) record.box.v[k] = LoadF32(row + 76 + 4 * k);
    }
    m_areas.emplace(id, std::move(record));  // The first row of an id counts.
    ++rows;
  }
  return rows == table.RecordCount();  // Fewer when a page could not be read.
}

bool AreaTreeBuilder::GroupChildren(uint32_t parent, const std::vector<uint32_t>& children, int depth,
                                    std::vector<AreaTreeNode>& nodes, std::vector<uint32_t>& representatives) {
  if (depth > area_tree::kMaxDepth) {
    m_errors << "Id: " << parent << " not processed" << std::endl;
    return false;
  }
  if (parent != kNoArea) {
    const auto record = m_areas.find(parent);
    if (record != m_areas.end() && record->second.level > 2) {
      m_errors << std::string(static_cast<size_t>(depth), '\t') << record->second.name << std::endl;
    }
  }
  std::map<GroupKey, AreaGroup> groups;
  for (const uint32_t child : children) {
    if (!m_visited.insert(child).second) continue;
    const auto record = m_areas.find(child);
    if (record == m_areas.end()) continue;  // Nothing to name it by: it and its subtree stay out.
    AreaGroup& group = groups[GroupKey(record->second.level, record->second.name)];
    if (group.box.IsAllZero()) {
      group.box = record->second.box;
    } else {
      group.box.Unite(record->second.box);
    }
    group.members.push_back(child);
  }
  for (auto& [key, group] : groups) {
    const uint32_t representative = group.members.front();
    std::vector<uint32_t> merged;
    for (const uint32_t member : group.members) {
      m_representative[member] = representative;
      const auto list = m_children.find(member);
      if (list != m_children.end()) merged.insert(merged.end(), list->second.begin(), list->second.end());
    }
    if (merged.empty()) continue;
    SortUnique(merged);
    if (!GroupChildren(representative, merged, depth + 1, group.subtree, group.child_representatives)) return false;
    SortUnique(group.child_representatives);
  }
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
    AreaTreeNode node;
    node.id = it->second.members.front();
    node.parent = parent;
    node.level = it->first.first;
    node.name = it->first.second;
    node.box = it->second.box;
    node.children = std::move(it->second.child_representatives);
    nodes.push_back(std::move(node));
  }
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
    std::move(it->second.subtree.begin(), it->second.subtree.end(), std::back_inserter(nodes));
  }
  for (const auto& [key, group] : groups) representatives.push_back(group.members.front());
  return true;
}

bool AreaTreeBuilder::BuildNodes(std::vector<AreaTreeNode>& nodes) {
  nodes.assign(1, AreaTreeNode{});
  std::vector<uint32_t> top;
  const auto top_list = m_children.find(kNoArea);
  if (top_list != m_children.end()) top = top_list->second;
  SortUnique(top);
  std::vector<uint32_t> top_representatives;
  if (!GroupChildren(kNoArea, top, 0, nodes, top_representatives)) return false;
  AreaTreeNode& root = nodes.front();
  root.level = area_tree::kRootLevel;
  root.box = Box::Empty();
  for (size_t i = 1; i <= top_representatives.size(); ++i) {
    root.box.Unite(nodes[i].box);
    root.children.push_back(nodes[i].id);
  }
  return true;
}

// True when a row of the city name table has this name and the node's id as its area id.
bool IsCityName(FsrFile& cities, const AreaTreeNode& node) {
  uint8_t key[kNameFieldSize] = {};
  std::memcpy(key, node.name.data(), std::min(node.name.size(), kNameFieldSize));
  // The prefix lookup may also deliver longer names under the table's collation; only the same bytes count.
  for (FsrRecordSet rows = cities.LowerBound({key, sizeof key}, true); rows.IsValid(); rows.Next()) {
    const uint32_t area = LoadU32(rows.Record() + kNameFieldSize);
    if (area == node.id && std::memcmp(rows.Record(), key, sizeof key) == 0) return true;
  }
  return false;
}

}  // namespace

bool BuildAreaTree(const std::string& folder, bool city_names, AreaOffsetMap& map, std::vector<uint8_t>& tree,
                   std::ostream& errors) {
  FilePoolPtr pool = FilePool::Create(kPoolKb);
  AreaTreeBuilder builder(errors);
  {
    FsrFile areas(pool);
    if (!areas.Open((folder + "\\" + area_tree::kAreaTable).c_str()) || !builder.ReadAreas(areas)) return false;
  }
  if (!builder.ReadLists(folder + "\\" + area_tree::kAreaLists)) return false;
  std::vector<AreaTreeNode> nodes;
  if (!builder.BuildNodes(nodes)) return false;

  if (city_names) {
    FsrFile cities(pool);
    if (cities.OpenCityNameTable((folder + "\\" + area_tree::kCityNameTable).c_str())) {
      for (AreaTreeNode& node : nodes) {
        if (!node.name.empty() && IsCityName(cities, node)) node.name.clear();
      }
    }
  }

  // Layout: every node's offset is known before any record is written, so references go out as offsets.
  map.clear();
  std::vector<uint32_t> offsets(nodes.size());
  uint32_t page = 0;
  uint32_t position = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const uint64_t length = area_tree::kFixedSize + nodes[i].name.size() + 4 * uint64_t{nodes[i].children.size()};
    if (length > area_tree::kPageSize) {
      // Sibling areas of one name and level share one node, so their sub-areas together can outgrow a record even
      // where every list of EAreaP.fsr fits.
      errors << "Id: " << nodes[i].id << " not processed: \"" << nodes[i].name << "\" holds "
             << nodes[i].children.size() << " sub-areas, more than one record of " << area_tree::kTreeFile
             << " can list" << std::endl;
      return false;
    }
    if (position + length > area_tree::kPageSize) {
      ++page;
      position = 0;
    }
    offsets[i] = page * area_tree::kPageSize + position;
    map[nodes[i].id] = offsets[i];
    position += static_cast<uint32_t>(length);
  }
  if (position + 2 > area_tree::kPageSize) ++page;
  if (page >= kMaxPages) {
    errors << "Cannot open " << folder << "\\" << area_tree::kTreeFile << std::endl;
    return false;
  }
  map[kNoArea] = kNoArea;
  const auto offset_of = [&map](uint32_t id) {
    const auto found = map.find(id);
    return found != map.end() ? found->second : kNoArea;
  };

  tree.assign(static_cast<size_t>(page + 1) * area_tree::kPageSize, 0);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const AreaTreeNode& node = nodes[i];
    uint8_t* record = tree.data() + offsets[i];
    StoreU16(record, static_cast<uint16_t>(area_tree::kFixedSize + node.name.size() + 4 * node.children.size()));
    StoreU32(record + area_tree::kLevelOffset, static_cast<uint32_t>(node.level));
    StoreU32(record + area_tree::kParentOffset, offset_of(node.parent));
    for (size_t k = 0; k < std::size(node.box.v); ++k) {
      StoreF32(record + area_tree::kBoundsOffset + 4 * k, node.box.v[k]);
    }
    std::memcpy(record + area_tree::kNameOffset, node.name.data(), node.name.size());
    uint8_t* child = record + area_tree::kFixedSize + node.name.size();
    for (const uint32_t id : node.children) {
      StoreU32(child, offset_of(id));
      child += 4;
    }
  }

  for (const auto& [member, representative] : builder.Representatives()) {
    const auto found = map.find(representative);
    if (found == map.end()) {
      errors << "Id: " << representative << " not processed" << std::endl;
      return false;
    }
    map[member] = found->second;
  }
  return true;
}

bool ReadAreaIndexes(AreaOffsetMap& map, const char* folder, bool city_names) {
  std::vector<uint8_t> tree;
  if (folder == nullptr || !BuildAreaTree(folder, city_names, map, tree, std::cerr)) return false;
  return WriteWholeFile(std::string(folder) + "\\" + area_tree::kTreeFile, tree, std::cerr);
}
