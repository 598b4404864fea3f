// The spatial index of one network level (its ".tree" file) and the rectangle query over it. The file is a binary
// space-partition tree over the level's bounds in pre-order, little-endian 16-bit values: 0xFFFF is an inner node
// followed by its lower and then its upper child; any other value is a leaf, the page of the level's network file
// at which the records of that cell begin. Inner nodes split their cell in the middle, across x at even depths and
// across y at odd depths. The network file loads the tree when it opens a level; the rectangle iterator of the store
// asks it for the pages to visit; the optimiser writes the file (SplitNode::WriteSubtree) and loads it back.
//
// A file that holds no usable tree (too short, a leaf at the root, cut short inside the tree, nested too deeply,
// unreadable) leaves the tree unloaded: IsEmpty answers true and the level is scanned whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "foundation/file_backend.h"

// Why a load left the tree empty, or kLoaded.
enum class TreeLoadStatus : uint8_t {
  kLoaded,
  kTooShort,      // 3 bytes or less: no tree (a lone leaf is written as 2 bytes)
  kLeafRoot,      // the first value is not 0xFFFF
  kTruncated,     // the file ends inside the tree
  kTooDeep,       // inner nodes nested deeper than kMaxTreeDepth
  kTooLarge,      // more inner nodes than a child word can number
  kReadFailed,    // the backend could not tell its size or read the bytes
  kCount
};

// "tree loaded", "tree file too short", ... for messages and tools.
const char* TreeLoadStatusText(TreeLoadStatus status);

// The two child words of an inner node. A child word with bit 0 set is a leaf with its page in bits 1-16; with bit 0
// clear it is an inner node whose pair is entry bits 1-23 of the node table. Bits 24-31 are reserved: loading never
// changes them.
struct IndexChildPair {
  uint32_t first = 0;   // lower half
  uint32_t second = 0;  // upper half
};

// One candidate cell of a rectangle query: the page its records start on and the cell in degrees.
struct IndexLeaf {
  uint16_t page = 0;
  DegreeRect cell;
  friend bool operator==(const IndexLeaf&, const IndexLeaf&) = default;
};

// The pages a rectangle search visits, in the order to visit them. `whole_level` is set when the level has no
// usable index: `leaves` then holds the one cell {page 0, the level's bounds} and the caller scans every record
// from {0, 0} to the level's end.
struct IndexLeafList {
  bool whole_level = false;
  std::vector<IndexLeaf> leaves;
};

class NetworkIndexTree {
 public:
  // The value of an inner node in the file.
  static constexpr uint16_t kInnerValue = 0xFFFF;
  // Deeper nesting is refused when loading. The writer halves a cell at most 64 times along one path, which already
  // takes a level's bounds below the float resolution of a degree.
  static constexpr int kMaxTreeDepth = 64;
  // Inner-node indices have 23 bits in a child word.
  static constexpr uint32_t kMaxNodes = 1u << 23;
  // A larger file could only number more inner nodes than kMaxNodes (4 bytes per inner node).
  static constexpr uint32_t kMaxFileBytes = 4u * kMaxNodes;
  // "Last page" meaning: no leaf is skipped for lying beyond the level.
  static constexpr uint16_t kNoLastPage = 0xFFFF;

  NetworkIndexTree() = default;

  // Builds the tree from the whole file. On any failure the tree is left unloaded and empty (IsEmpty), which
  // tells the caller to scan the level whole.
  TreeLoadStatus Load(const uint8_t* bytes, size_t size);
  // Reads the whole file from an open backend (from its start) and loads it.
  template <class Char>
  TreeLoadStatus Load(BasicFileBackend<Char>& backend);

  // No tree was loaded, or the last load failed.
  bool IsEmpty() const { return !m_loaded; }
  bool IsLoaded() const { return m_loaded; }
  const IndexChildPair& Root() const { return m_root; }
  // The pair of inner node `index`, or none when the index lies past the table.
  const IndexChildPair* Node(uint32_t index) const;
  size_t NodeTableSize() const { return m_nodes.size(); }
  // Number of leaves reachable from the root (0 when empty).
  size_t LeafCount() const;

  static bool IsLeafWord(uint32_t word) { return (word & 1u) != 0; }
  static uint16_t LeafPage(uint32_t word) { return static_cast<uint16_t>((word >> 1) & 0xFFFFu); }
  static uint32_t InnerIndex(uint32_t word) { return (word >> 1) & (kMaxNodes - 1); }

  // The leaves whose cells meet `query` (cells and query compared in map units, half open: a cell that only
  // touches the query at its upper edge is not a candidate), lower half before upper half at every split. A leaf
  // naming the same page as the one before it is listed once, with the later cell. Leaves whose page lies beyond
  // `last_page` are skipped: they name no page of the level. `bounds` are the level's bounds, the root's cell.
  std::vector<IndexLeaf> LeavesInRect(const DegreeRect& query, const DegreeRect& bounds,
                                      uint16_t last_page = kNoLastPage) const;

 private:
  void Clear();

  IndexChildPair m_root;
  std::vector<IndexChildPair> m_nodes;
  bool m_loaded = false;
};

// The pages a rectangle search of a level visits: the tree's candidate leaves, or the whole level when `tree` is
// none or empty. An empty `leaves` with `whole_level` clear means no record of the level can lie in `query`.
IndexLeafList CandidateLeaves(const NetworkIndexTree* tree, const DegreeRect& query, const DegreeRect& bounds,
                              uint16_t last_page = NetworkIndexTree::kNoLastPage);

template <class Char>
TreeLoadStatus NetworkIndexTree::Load(BasicFileBackend<Char>& backend) {
  // Seek's answer differs between backends, so only the size Tell reports afterwards is trusted.
  std::vector<uint8_t> bytes;
  bool read = backend.IsOpen();
  long size = -1;
  if (read) {
    backend.Seek(0, 2);
    size = backend.Tell();
    backend.Seek(0, 0);
  }
  read = read && size >= 0;
  if (read && static_cast<unsigned long>(size) > kMaxFileBytes) {
    Clear();
    return TreeLoadStatus::kTooLarge;
  }
  if (read && size > 0) {
    bytes.resize(static_cast<size_t>(size));
    read = backend.ReadBlock(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  if (!read) {
    Clear();
    return TreeLoadStatus::kReadFailed;
  }
  return Load(bytes.data(), bytes.size());
}
