/*
 * Sorts records held in a file by halving a coordinate cell, alternately in x and y, and builds a
 * tree of split nodes alongside. Each range is partitioned at the cell's midpoint and its sides
 * recurse with the halved cells, while small or too deeply nested ranges are sorted directly.
 * Records are copied in and out by index; an unreadable record or a cancel leaves the sort by
 * exception. The tree can be written out in pre-order, and a second array finds records by binary
 * search within a group.
 */
#include "desktop/optimiser/node_sort_array.h"

#include <cstring>
#include <vector>

void SplitNode::MakeChildren() {
  first = std::make_unique<SplitNode>();
  second = std::make_unique<SplitNode>();
}

bool SplitNode::WriteSubtree(FileBackend& sink) const {
  // Pre-order without recursion: a cell tree can be as deep as its writer let it grow.
  std::vector<const SplitNode*> pending{this};
  while (!pending.empty()) {
    const SplitNode* node = pending.back();
    pending.pop_back();
    // A leaf still holding the inner value would read back as an inner node and garble the rest of the file.
    if (node->IsLeaf() && node->value == kInnerValue) return false;
    // Low byte first whatever the host's byte order: 0x0102 goes out as 02 01.
    const uint8_t bytes[2] = {static_cast<uint8_t>(node->value & 0xFF), static_cast<uint8_t>(node->value >> 8)};
    if (!sink.WriteBlock(bytes, sizeof bytes)) return false;
    if (node->IsLeaf()) continue;
    if (node->second == nullptr) return false;
    // The second child goes on the stack first so that the first child and its whole subtree come
    // off before it.
    pending.push_back(node->second.get());
    pending.push_back(node->first.get());
  }
  return true;
}

namespace {

// Ascending by x, then y, then the second word compared signed.
bool OrdersBefore(const NodeSortRecord& a, const NodeSortRecord& b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  // Compared signed, 0xFFFFFFFF counts as -1 and comes before 0.
  return static_cast<int32_t>(a.word2) < static_cast<int32_t>(b.word2);
}

float Coordinate(const NodeSortRecord& record, bool by_x) { return by_x ? record.x : record.y; }

// Keeps the recursion depth right when a cancel unwinds through the calls.
class DepthGuard {
 public:
  explicit DepthGuard(uint16_t& depth) : m_depth(depth) { ++m_depth; }
  ~DepthGuard() { --m_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  uint16_t& m_depth;
};

}  // namespace

NodeSortArray::NodeSortArray(uint16_t leaf_size, uint16_t page_budget, const std::string& path, bool temporary)
    : KwaRecordFile16(kPageSize, page_budget, path, temporary), m_leaf_size(leaf_size) {}

NodeSortArray::~NodeSortArray() = default;

NodeSortRecord NodeSortArray::Get(uint32_t index) {
  // A record pointer holds only until the next access to the file, so the record is copied out at once.
  const uint8_t* bytes = Record(index);
  if (bytes == nullptr) throw NodeArrayError(MissingRecord(index));
  NodeSortRecord record;
  std::memcpy(&record, bytes, sizeof record);
  return record;
}

void NodeSortArray::Put(uint32_t index, const NodeSortRecord& record) {
  uint8_t* bytes = RecordForWrite(index);
  if (bytes == nullptr) throw NodeArrayError(MissingRecord(index));
  std::memcpy(bytes, &record, sizeof record);
}

std::string NodeSortArray::MissingRecord(uint32_t index) const {
  return "record " + std::to_string(index) + " of sort array " + Path() + " cannot be read";
}

// Both records are copied out before either is written; otherwise the first Put would destroy the
// record the second one needs.
void NodeSortArray::SwapRecords(uint32_t a, uint32_t b) {
  const NodeSortRecord record_a = Get(a);
  const NodeSortRecord record_b = Get(b);
  Put(a, record_b);
  Put(b, record_a);
}

void NodeSortArray::SortSmallRange(uint32_t first, uint32_t last) {
  for (uint32_t i = first; i < last; ++i) {
    NodeSortRecord at_i = Get(i);
    for (uint32_t j = i + 1; j <= last; ++j) {
      const NodeSortRecord at_j = Get(j);
      if (OrdersBefore(at_j, at_i)) {
        Put(i, at_j);
        Put(j, at_i);
        // Keeps the copy equal to what now stands at i, so the rest of the pass compares against
        // the smallest so far.
        at_i = at_j;
      }
    }
  }
}

void NodeSortArray::SortLargeRange(uint32_t first, uint32_t last) {
  // Heap sort in place, the same order as SortSmallRange: the ranges left unsplit at the depth limit can hold every
  // record of a level, where the small-range sort would take quadratic time.
  const uint32_t count = last - first + 1;
  auto sift_down = [&](uint32_t root, uint32_t size) {
    while (true) {
      uint32_t largest = root;
      const uint32_t left = 2 * root + 1;
      const uint32_t right = left + 1;
      // Heap positions count from first: with first 10, root 1 has children 3 and 4, which are
      // records 13 and 14.
      if (left < size && OrdersBefore(Get(first + largest), Get(first + left))) largest = left;
      if (right < size && OrdersBefore(Get(first + largest), Get(first + right))) largest = right;
      if (largest == root) return;
      SwapRecords(first + root, first + largest);
      root = largest;
    }
  };
  // Builds the heap from the last parent back to the root; the loop after it moves the largest
  // record behind the shrinking heap each round.
  for (uint32_t i = count / 2; i-- > 0;) sift_down(i, count);
  for (uint32_t size = count; size > 1; --size) {
    SwapRecords(first, first + size - 1);
    sift_down(0, size - 1);
  }
}

// Moves records below half to the front and returns the index of the first one not below it.
// Coordinates 1, 6, 2, 7 at indices 0 to 3 with half 5 become 1, 2, 6, 7 and give 2. The result is
// last + 1 when all are below and first when none is.
uint32_t NodeSortArray::Partition(uint32_t first, uint32_t last, bool by_x, float half) {
  uint32_t low = first;
  uint32_t high = last;
  while (low < high) {
    while (low < high && Coordinate(Get(low), by_x) < half) ++low;
    while (low < high && !(Coordinate(Get(high), by_x) < half)) --high;
    if (low < high) SwapRecords(low, high);
  }
  return Coordinate(Get(low), by_x) < half ? low + 1 : low;
}

// The upper bound is excluded, so a value equal to half counts for the upper cell alone.
bool NodeSortArray::AnyInCell(uint32_t first, uint32_t last, bool by_x, float low, float high) {
  for (uint32_t i = first; i <= last; ++i) {
    const float value = Coordinate(Get(i), by_x);
    if (low <= value && value < high) return true;
  }
  return false;
}

void NodeSortArray::ReportProgress(uint32_t last, IPercentConsumer* consumer) {
  if (consumer == nullptr) return;
  if (consumer->ShouldCancel()) throw SortCancelled();
  const uint32_t count = RecordCount();
  // Widened to 64 bits because last * 100 no longer fits 32 bits once last exceeds 42,949,672.
  if (count > 0) consumer->SetPercent(static_cast<int>(static_cast<uint64_t>(last) * 100 / count));
  if (auto* extended = dynamic_cast<IExtendedProgressConsumer*>(consumer)) {
    extended->SetMicroStepInfo(std::to_string(last));
  }
}

void NodeSortArray::SplitRange(uint32_t first, uint32_t last, bool split_x, float x_low, float x_high, float y_low,
                               float y_high, SplitNode& node, IPercentConsumer* consumer) {
  if (last < first) return;
  const DepthGuard depth(m_depth);
  if (last - first < static_cast<uint32_t>(kSmallRangeLimit)) {
    SortSmallRange(first, last);
    return;
  }
  if (m_depth > kMaxSplitDepth) {
    SortLargeRange(first, last);
    return;
  }
  if (m_depth == kProgressDepth) ReportProgress(last, consumer);

  SplitNode* lower_node = &node;
  SplitNode* upper_node = &node;
  // A range of up to m_leaf_size + 1 records gets no children. Both halves then share this node
  // and, being no larger, cannot split it either.
  if (last - first > m_leaf_size) {
    node.MakeChildren();
    lower_node = node.first.get();
    upper_node = node.second.get();
  }
  const float low = split_x ? x_low : y_low;
  const float high = split_x ? x_high : y_high;
  const float half = (low + high) * 0.5f;
  const uint32_t upper_start = Partition(first, last, split_x, half);
  // The first test keeps upper_start - 1 from wrapping below zero when the lower side is empty. A
  // side with no record inside its cell is left as partitioned, since further halving of that cell
  // would not separate records lying outside it.
  if (upper_start > first && AnyInCell(first, upper_start - 1, split_x, low, half)) {
    if (split_x) {
      SplitRange(first, upper_start - 1, false, x_low, half, y_low, y_high, *lower_node, consumer);
    } else {
      SplitRange(first, upper_start - 1, true, x_low, x_high, y_low, half, *lower_node, consumer);
    }
  }
  if (upper_start <= last && AnyInCell(upper_start, last, split_x, half, high)) {
    if (split_x) {
      SplitRange(upper_start, last, false, half, x_high, y_low, y_high, *upper_node, consumer);
    } else {
      SplitRange(upper_start, last, true, x_low, x_high, half, y_high, *upper_node, consumer);
    }
  }
}

NodeOrderArray::NodeOrderArray(uint16_t n, uint16_t page_budget, const std::string& path, bool temporary)
    : KwaRecordFile6(kPageSize, page_budget, path, temporary),
      m_group_size(static_cast<uint16_t>(kPageSize / (n == 0 ? 1u : n) + 1)) {}

NodeOrderArray::~NodeOrderArray() = default;

bool NodeOrderArray::KeyAt(uint32_t index, uint16_t& key) {
  const uint8_t* bytes = Record(index);
  if (bytes == nullptr) return false;
  std::memcpy(&key, bytes, sizeof key);
  return true;
}

// The low 16 bits choose a group of m_group_size consecutive records, the high 16 the key, which
// must ascend within the group. With a group size of 11, 0x00050002 searches records 22 to 32 for
// key 5. The result is 64 bits wide so that -1 cannot be a record index.
int64_t NodeOrderArray::FindIndex(uint32_t key_word) {
  const uint16_t group = static_cast<uint16_t>(key_word & 0xFFFF);
  const uint16_t key = static_cast<uint16_t>(key_word >> 16);
  uint32_t low = static_cast<uint32_t>(group) * m_group_size;
  uint32_t high = low + m_group_size - 1;
  while (high - low > 1) {
    const uint32_t middle = (low + high) / 2;
    uint16_t middle_key = 0;
    if (!KeyAt(middle, middle_key)) return -1;
    if (middle_key < key) {
      low = middle;
    } else if (middle_key > key) {
      high = middle;
    } else {
      return middle;
    }
  }
  // The loop stops with low and high adjacent or equal, and either may hold a key not compared
  // yet, so both are tested.
  uint16_t found = 0;
  if (KeyAt(low, found) && found == key) return low;
  if (KeyAt(high, found) && found == key) return high;
  return -1;
}

// Null stands for an absent key as well as for a record that could not be read during the search.
const uint8_t* NodeOrderArray::Find(uint32_t key_word) {
  const int64_t index = FindIndex(key_word);
  return index < 0 ? nullptr : Record(static_cast<uint32_t>(index));
}

uint8_t* NodeOrderArray::FindForWrite(uint32_t key_word) {
  const int64_t index = FindIndex(key_word);
  return index < 0 ? nullptr : RecordForWrite(static_cast<uint32_t>(index));
}
