// One node of the area tree file EAreaI.tre, read with every field checked against its page: the city search
// reads the node of a found place, the index-file set's area lookups walk parents and lists.
//
// Node at packed position p (page p >> 13, offset p & 0x1FFF), little-endian, never crossing its page: u16 length
// (0: no node here), i32 level, i32 parent position (-1: none), i32 place id, four floats (min x, min y, max x,
// max y, degrees), the NUL-terminated name, then i32 ids up to the node's end. Position 0 is the root and stands
// for no node.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/paged_file.h"

namespace area_tree_node {
constexpr uint32_t kPageSize = 8192;
constexpr uint32_t kPageShift = 13;
constexpr uint32_t kLevel = 2;
constexpr uint32_t kParent = 6;
constexpr uint32_t kPlace = 10;
constexpr uint32_t kBounds = 14;
constexpr uint32_t kName = 30;
constexpr uint32_t kFixedSize = 31;  // the fields before the name and the name's NUL
}  // namespace area_tree_node

struct AreaTreeNode {
  int32_t level = 0;
  int32_t parent = -1;
  int32_t place = 0;
  float bounds[4] = {0, 0, 0, 0};
  std::string name;
  std::vector<uint32_t> ids;
};

// The node at `offset` of a held tree page; `length` is the node length read (0 at the end of the page's nodes).
// False when there is no whole node there: no page, length 0, shorter than its fixed fields, running past the
// page, or a name without its NUL inside the node.
bool ReadAreaTreeNodeAt(const CachedPagePtr& page, uint32_t offset, AreaTreeNode& node, uint32_t& length);
// The node at a packed position of the tree; false for position 0 or -1, a tree of another page size, a page
// past the tree's end, or no whole node there.
bool ReadAreaTreeNode(const PagedFilePtr& tree, uint32_t position, AreaTreeNode& node);
// ReadAreaTreeNode without the node's ids (left empty), checked alike: the area lookups walk parents and read
// names, and a town's node can list thousands of ids.
bool ReadAreaTreeNodeFields(const PagedFilePtr& tree, uint32_t position, AreaTreeNode& node);
