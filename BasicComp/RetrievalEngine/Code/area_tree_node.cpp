// Reading the nodes of the area tree file with every field checked against its page.
#include "BasicComp/RetrievalEngine/Code/area_tree_node.h"

#include <cstring>
#include <iterator>

#include "foundation/byte_order.h"

using namespace area_tree_node;

bool ReadAreaTreeNodeAt(const CachedPagePtr& page, uint32_t offset, AreaTreeNode& node, uint32_t& length) {
  length = 0;
  if (!page || offset + 2 > kPageSize) return false;
  const uint8_t* data = page->Data() + offset;
  length = LoadU16(data);
  if (length < kFixedSize || offset + length > kPageSize) return false;
  const char* name = reinterpret_cast<const char*>(data + kName);
  const size_t name_length = strnlen(name, length - kName);
  if (kName + name_length >= length) return false;
  node.level = LoadI32(data + kLevel);
  node.parent = LoadI32(data + kParent);
  node.place = LoadI32(data + kPlace);
  for (size_t i = 0; i < std::size(node.bounds); ++i) node.bounds[i] = LoadF32(data + kBounds + 4 * i);
  node.name.assign(name, name_length);
  node.ids.clear();
  for (uint32_t at = kName + static_cast<uint32_t>(name_length) + 1; at + 4 <= length; at += 4)
    node.ids.push_back(LoadU32(data + at));
  return true;
}

bool ReadAreaTreeNode(const PagedFilePtr& tree, uint32_t position, AreaTreeNode& node) {
  if (!tree || tree->UnitSize() != kPageSize || position == 0 || position == 0xFFFFFFFFu) return false;
  const uint32_t page = position >> kPageShift;
  if (page >= tree->PageCount()) return false;
  uint32_t length = 0;
  return ReadAreaTreeNodeAt(tree->GetUnit(page), position & (kPageSize - 1), node, length);
}
