// Reading the nodes of the area tree file with every field checked against its page.
#include "BasicComp/RetrievalEngine/Code/area_tree_node.h"

#include <cstring>
#include <iterator>

#include "foundation/byte_order.h"

using namespace area_tree_node;

namespace {

// The node's fields before its ids, checked as ReadAreaTreeNodeAt documents; `ids_at` is the offset of its first id
// within the node.
bool ReadFieldsAt(const CachedPagePtr& page, uint32_t offset, AreaTreeNode& node, uint32_t& length,
                  uint32_t& ids_at) {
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
  ids_at = kName + static_cast<uint32_t>(name_length) + 1;
  return true;
}

// The page holding the node at a packed position and the node's offset in it; no page when the position cannot
// name a node of the tree.
CachedPagePtr NodePage(const PagedFilePtr& tree, uint32_t position, uint32_t& offset) {
  if (!tree || tree->UnitSize() != kPageSize || position == 0 || position == 0xFFFFFFFFu) return {};
  const uint32_t page = position >> kPageShift;
  if (page >= tree->PageCount()) return {};
  offset = position & (kPageSize - 1);
  return tree->GetUnit(page);
}

}  // namespace

bool ReadAreaTreeNodeAt(const CachedPagePtr& page, uint32_t offset, AreaTreeNode& node, uint32_t& length) {
  uint32_t at = 0;
  if (!ReadFieldsAt(page, offset, node, length, at)) return false;
  const uint8_t* data = page->Data() + offset;
  for (; at + 4 <= length; at += 4) node.ids.push_back(LoadU32(data + at));
  return true;
}

bool ReadAreaTreeNode(const PagedFilePtr& tree, uint32_t position, AreaTreeNode& node) {
  uint32_t offset = 0;
  const CachedPagePtr page = NodePage(tree, position, offset);
  uint32_t length = 0;
  return page && ReadAreaTreeNodeAt(page, offset, node, length);
}

bool ReadAreaTreeNodeFields(const PagedFilePtr& tree, uint32_t position, AreaTreeNode& node) {
  uint32_t offset = 0;
  const CachedPagePtr page = NodePage(tree, position, offset);
  uint32_t length = 0;
  uint32_t ids_at = 0;
  return page && ReadFieldsAt(page, offset, node, length, ids_at);
}
