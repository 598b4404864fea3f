// Reading the nodes of the area tree file with every field checked against its page.
#include "BasicComp/RetrievalEngine/Code/area_tree_node.h"

#include <cstring>

using namespace area_tree_node;

namespace {

template <class T>
T Read(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

bool ReadAreaTreeNodeAt(const CachedPagePtr& page, uint32_t offset, AreaTreeNode& node, uint32_t& length) {
  length = 0;
  if (!page || offset + 2 > kPageSize) return false;
  const uint8_t* data = page->Data() + offset;
  length = Read<uint16_t>(data);
  if (length < kFixedSize || offset + length > kPageSize) return false;
  const char* name = reinterpret_cast<const char*>(data + kName);
  const size_t name_length = strnlen(name, length - kName);
  if (kName + name_length >= length) return false;
  node.level = Read<int32_t>(data + kLevel);
  node.parent = Read<int32_t>(data + kParent);
  node.place = Read<int32_t>(data + kPlace);
  std::memcpy(node.bounds, data + kBounds, sizeof node.bounds);
  node.name.assign(name, name_length);
  node.ids.clear();
  for (uint32_t at = kName + static_cast<uint32_t>(name_length) + 1; at + 4 <= length; at += 4)
    node.ids.push_back(Read<uint32_t>(data + at));
  return true;
}

bool ReadAreaTreeNode(const PagedFilePtr& tree, uint32_t position, AreaTreeNode& node) {
  if (!tree || tree->PageSize() != kPageSize || position == 0 || position == 0xFFFFFFFFu) return false;
  const uint32_t page = position >> kPageShift;
  if (page >= tree->PageCount()) return false;
  uint32_t length = 0;
  return ReadAreaTreeNodeAt(tree->GetPage(page), position & (kPageSize - 1), node, length);
}
