// Fuzz target of the ".tree" reader: any file loads or leaves the tree empty, and the rectangle query over a loaded
// tree stays inside its node table. The first 6 bytes choose the query rectangle and the level's last page; the
// rest is the file.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "routing/network/network_index_tree.h"

namespace {

constexpr size_t kHeaderBytes = 6;
const DegreeRect kBounds{8.0f, 49.0f, 8.5f, 49.5f};

float Along(float low, float high, uint8_t step) { return low + (high - low) * static_cast<float>(step) / 255.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes || size > (1u << 20)) return 0;
  DegreeRect query{Along(kBounds.x1, kBounds.x2, data[0]), Along(kBounds.y1, kBounds.y2, data[1]),
                   Along(kBounds.x1, kBounds.x2, data[2]), Along(kBounds.y1, kBounds.y2, data[3])};
  if (query.x2 < query.x1) std::swap(query.x1, query.x2);
  if (query.y2 < query.y1) std::swap(query.y1, query.y2);
  const uint16_t last_page = static_cast<uint16_t>(data[4] | (data[5] << 8));

  NetworkIndexTree tree;
  const TreeLoadStatus status = tree.Load(data + kHeaderBytes, size - kHeaderBytes);
  if ((status == TreeLoadStatus::kLoaded) == tree.IsEmpty()) __builtin_trap();
  (void)TreeLoadStatusText(status);
  const size_t leaf_count = tree.LeafCount();
  for (uint32_t index = 0; index <= tree.NodeTableSize(); ++index) (void)tree.Node(index);
  // The query can never list more cells than the tree has leaves.
  const IndexLeafList list = CandidateLeaves(&tree, query, kBounds, last_page);
  if (!list.whole_level && list.leaves.size() > leaf_count) __builtin_trap();
  const std::vector<IndexLeaf> all = tree.LeavesInRect(kBounds, kBounds);
  if (all.size() > leaf_count) __builtin_trap();
  return 0;
}

size_t FuzzSeedCount() { return 4; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  std::vector<uint16_t> values;
  if (index == 0) {
    values = {0xFFFF, 5, 9};
  } else if (index == 1) {
    values = {0xFFFF, 0xFFFF, 1, 2, 0xFFFF, 3, 3};
  } else if (index == 2) {
    for (int i = 0; i < 70; ++i) values.push_back(0xFFFF);
    for (int i = 0; i <= 70; ++i) values.push_back(static_cast<uint16_t>(i));
  } else {
    values = {0xFFFF, 0xFFFF, 7};
  }
  std::vector<uint8_t> bytes = {10, 20, 200, 240, 0xFF, 0xFF};
  for (uint16_t value : values) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
  }
  return bytes;
}
