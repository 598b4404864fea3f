#include "routing/network/network_index_tree.h"

#include <array>

namespace {

constexpr std::array<const char*, static_cast<size_t>(TreeLoadStatus::kCount)> kTreeLoadStatusTexts = {
    "tree loaded",
    "tree file too short",
    "tree file does not start with an inner node",
    "tree file ends inside the tree",
    "tree nested too deeply",
    "tree file too large",
    "tree file could not be read",
};
static_assert(kTreeLoadStatusTexts.size() == static_cast<size_t>(TreeLoadStatus::kCount));

// Fills a child word, keeping its reserved top byte.
void SetChildWord(uint32_t& word, uint32_t value) { word = (word & 0xFF000000u) | (value & 0x00FFFFFFu); }

}  // namespace

const char* TreeLoadStatusText(TreeLoadStatus status) {
  const size_t index = static_cast<size_t>(status);
  return index < kTreeLoadStatusTexts.size() ? kTreeLoadStatusTexts[index] : "unknown tree status";
}

void NetworkIndexTree::Clear() {
  m_root = IndexChildPair{};
  m_nodes.clear();
  m_loaded = false;
}

TreeLoadStatus NetworkIndexTree::Load(const uint8_t* bytes, size_t size) {
  Clear();
  if (size <= 3) return TreeLoadStatus::kTooShort;
  if (size > kMaxFileBytes) return TreeLoadStatus::kTooLarge;
  const size_t value_count = size / 2;
  auto value_at = [bytes](size_t index) {
    return static_cast<uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
  };
  if (value_at(0) != kInnerValue) return TreeLoadStatus::kLeafRoot;

  // A complete tree of n inner nodes takes 4n + 2 bytes, so size / 4 + 1 pairs always suffice; an inner node that
  // finds no free pair means the file ends inside the tree.
  m_nodes.assign(size / 4 + 1, IndexChildPair{});
  // Pre-order without recursion: the inner nodes whose second child is still to come, each with its depth (the
  // root is depth 1). A node leaves the stack as its second child is read, so a long chain of upper children does
  // not pile up.
  struct Open {
    IndexChildPair* pair;
    bool first_filled;
    int depth;
  };
  std::vector<Open> open;
  open.reserve(kMaxTreeDepth);
  open.push_back(Open{&m_root, false, 1});
  size_t next_value = 1;
  uint32_t next_free = 0;
  TreeLoadStatus status = TreeLoadStatus::kLoaded;
  while (!open.empty()) {
    Open& top = open.back();
    const int parent_depth = top.depth;
    uint32_t* word = nullptr;
    if (!top.first_filled) {
      top.first_filled = true;
      word = &top.pair->first;
    } else {
      word = &top.pair->second;
      open.pop_back();
    }
    if (next_value >= value_count) {
      status = TreeLoadStatus::kTruncated;
      break;
    }
    const uint16_t value = value_at(next_value++);
    if (value != kInnerValue) {
      SetChildWord(*word, (static_cast<uint32_t>(value) << 1) | 1u);
      continue;
    }
    if (parent_depth >= kMaxTreeDepth) {
      status = TreeLoadStatus::kTooDeep;
      break;
    }
    if (next_free >= m_nodes.size()) {
      status = TreeLoadStatus::kTruncated;
      break;
    }
    const uint32_t index = next_free++;
    SetChildWord(*word, index << 1);
    open.push_back(Open{&m_nodes[index], false, parent_depth + 1});
  }
  if (status != TreeLoadStatus::kLoaded) {
    Clear();
    return status;
  }
  m_loaded = true;
  return status;
}

const IndexChildPair* NetworkIndexTree::Node(uint32_t index) const {
  return index < m_nodes.size() ? &m_nodes[index] : nullptr;
}

size_t NetworkIndexTree::LeafCount() const {
  if (IsEmpty()) return 0;
  size_t leaves = 0;
  std::vector<uint32_t> words{m_root.second, m_root.first};
  while (!words.empty()) {
    const uint32_t word = words.back();
    words.pop_back();
    if (IsLeafWord(word)) {
      ++leaves;
    } else if (const IndexChildPair* pair = Node(InnerIndex(word))) {
      words.push_back(pair->second);
      words.push_back(pair->first);
    }
  }
  return leaves;
}

std::vector<IndexLeaf> NetworkIndexTree::LeavesInRect(const DegreeRect& query, const DegreeRect& bounds,
                                                      uint16_t last_page) const {
  std::vector<IndexLeaf> leaves;
  if (IsEmpty()) return leaves;
  const IntRect query_units = query.ToMapUnits();
  // A child still to visit: its word, its cell and the axis its own children split.
  struct Pending {
    uint32_t word;
    DegreeRect cell;
    bool split_x;
  };
  std::vector<Pending> pending;
  auto push_children = [&pending](const IndexChildPair& pair, const DegreeRect& cell, bool split_x) {
    DegreeRect lower = cell;
    DegreeRect upper = cell;
    if (split_x) {
      const float middle = (cell.x1 + cell.x2) * 0.5f;
      lower.x2 = middle;
      upper.x1 = middle;
    } else {
      const float middle = (cell.y1 + cell.y2) * 0.5f;
      lower.y2 = middle;
      upper.y1 = middle;
    }
    // Last in, first out: the lower half is visited first.
    pending.push_back(Pending{pair.second, upper, !split_x});
    pending.push_back(Pending{pair.first, lower, !split_x});
  };
  push_children(m_root, bounds, true);
  while (!pending.empty()) {
    const Pending child = pending.back();
    pending.pop_back();
    if (!child.cell.ToMapUnits().IntersectsHalfOpen(query_units)) continue;
    if (!IsLeafWord(child.word)) {
      // Loading gives every inner node a later pair than its parent, so this walk cannot cycle; an index past the
      // table ends the branch.
      if (const IndexChildPair* pair = Node(InnerIndex(child.word))) push_children(*pair, child.cell, child.split_x);
      continue;
    }
    const uint16_t page = LeafPage(child.word);
    if (last_page != kNoLastPage && page > last_page) continue;
    // Cells in a row that start on one page share the scan from that page; the later cell is the one scanned.
    if (!leaves.empty() && leaves.back().page == page) {
      leaves.back().cell = child.cell;
    } else {
      leaves.push_back(IndexLeaf{page, child.cell});
    }
  }
  return leaves;
}

IndexLeafList CandidateLeaves(const NetworkIndexTree* tree, const DegreeRect& query, const DegreeRect& bounds,
                              uint16_t last_page) {
  IndexLeafList list;
  if (tree == nullptr || tree->IsEmpty()) {
    list.whole_level = true;
    list.leaves.push_back(IndexLeaf{0, bounds});
    return list;
  }
  list.leaves = tree->LeavesInRect(query, bounds, last_page);
  return list;
}
