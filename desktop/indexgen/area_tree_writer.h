// The area tree file EAreaI.tre of an extract: the area hierarchy of EAreaI.fsr and EAreaP.fsr as records of
// 8192-byte pages, sibling areas of one level and name merged into one node, every reference a byte offset into the
// file. The address-index rebuild writes it and fills the AreaOffsetMap that the city indexes and the rewritten
// lookup tables take their area references from; the engine's index-file set reads it.
//
// Record at offset o (page o >> 13, position o & 0x1FFF), little-endian, never crossing a page:
//   u16 length (31 + name length + 4 x children), i32 level (10 for the root), u32 parent offset (0xFFFFFFFF for
//   the root and the top-level nodes), u32 city id (0 here; the city index writer fills it), four floats (minimum
//   x, minimum y, maximum x, maximum y), the NUL-terminated name (empty for the root), u32 child offsets.
// The root is at offset 0; a u16 zero follows the last record; page bytes behind the last record are zero.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

// Area id -> offset of the record of the node that holds the area in EAreaI.tre.
using AreaOffsetMap = std::map<uint32_t, uint32_t>;

namespace area_tree {

constexpr uint32_t kPageSize = 8192;
constexpr uint32_t kPageShift = 13;
constexpr uint32_t kNoArea = 0xFFFFFFFF;
constexpr int32_t kRootLevel = 10;
// Byte offsets inside a record.
constexpr uint32_t kLevelOffset = 2;
constexpr uint32_t kParentOffset = 6;
constexpr uint32_t kCityIdOffset = 10;
constexpr uint32_t kBoundsOffset = 14;
constexpr uint32_t kNameOffset = 30;
constexpr uint32_t kFixedSize = 31;  // The fields before the name and the name's NUL.
// The longest name a record carries (the name field of the area table) and so the most children any record can
// list within its page.
constexpr uint32_t kMaxNameLength = 64;
constexpr uint32_t kMaxChildren = (kPageSize - kFixedSize - kMaxNameLength) / 4;
// A hierarchy deeper than this is taken for corrupt lists (real ones have about ten levels); the grouping recurses
// once per level.
constexpr int kMaxDepth = 256;

constexpr char kTreeFile[] = "EAreaI.tre";
constexpr char kAreaTable[] = "EAreaI.fsr";
constexpr char kAreaLists[] = "EAreaP.fsr";
constexpr char kCityNameTable[] = "AllCitiesByName.fsr";

}  // namespace area_tree

// Builds the bytes of EAreaI.tre (whole pages) from folder\EAreaI.fsr and folder\EAreaP.fsr and fills `map`: every
// area reached from the top-level list (0xFFFFFFFF) -> the offset of its node, and 0xFFFFFFFF -> 0xFFFFFFFF. With
// `city_names`, a node whose name and id match a row of folder\AllCitiesByName.fsr gets an empty name.
// An area listed a second time (under another parent, or as its own descendant) is placed only where it was met
// first; a child without a row in EAreaI.fsr is left out with its subtree. False when an input is missing or
// unusable, a record does not fit a page ("Id: <id> not processed: ..." on `errors`), or the lists nest deeper than
// kMaxDepth; nothing is written.
bool BuildAreaTree(const std::string& folder, bool city_names, AreaOffsetMap& map, std::vector<uint8_t>& tree,
                   std::ostream& errors);

// BuildAreaTree, then folder\EAreaI.tre written (temporary name, renamed at the end). Reports on std::cerr.
bool ReadAreaIndexes(AreaOffsetMap& map, const char* folder, bool city_names);
