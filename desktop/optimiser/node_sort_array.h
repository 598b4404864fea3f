// The optimiser's two scratch arrays, record page files too large to hold in memory. NodeSortArray holds one 16-byte
// record per crossing (position and two words of the optimiser's) and sorts a range of them into a two-dimensional
// tree of cells by halving the covered rectangle, x and y in turn; the tree (SplitNode) becomes the level's ".tree"
// file, which NetworkIndexTree reads. NodeOrderArray holds 6-byte records in fixed groups, sorted by a 16-bit key in
// each group, and finds a record by group and key. Desktop only: the handheld never builds a network.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/file_backend.h"
#include "foundation/progress_consumer.h"
#include "routing/network/kwa_record_file.h"

// One node of the cell tree that NodeSortArray::SplitRange builds. An inner node has both children, a leaf neither.
// The value is 0xFFFF for an inner node; in a leaf the optimiser stores the page its cell's records start on.
class SplitNode {
 public:
  static constexpr uint16_t kInnerValue = 0xFFFF;

  SplitNode() = default;
  SplitNode(const SplitNode&) = delete;
  SplitNode& operator=(const SplitNode&) = delete;

  uint16_t value = kInnerValue;
  std::unique_ptr<SplitNode> first;   // lower half
  std::unique_ptr<SplitNode> second;  // upper half

  bool IsLeaf() const { return first == nullptr; }
  // Gives the node two new children, dropping any subtrees it had.
  void MakeChildren();

  // Writes this node and everything below it in pre-order, each node as its 16-bit value, little-endian: the form
  // NetworkIndexTree loads. A root without children gives a 2-byte file, which loads as no tree. Stops and answers
  // false at the first write that fails, at a node with a first child and no second one (the file would end inside
  // the tree), and at a leaf still holding 0xFFFF (it would read as an inner node), so that a cut-short or garbled
  // index is never taken for a written one.
  bool WriteSubtree(FileBackend& sink) const;
};

// Thrown when a record of a sort array cannot be had (the file did not open, or the index lies beyond the pages a
// file can address): sorting on would work on records that are not there.
class NodeArrayError : public std::runtime_error {
 public:
  explicit NodeArrayError(const std::string& what) : std::runtime_error(what) {}
};

// Thrown out of NodeSortArray::SplitRange when the progress consumer asks to cancel. The records are then partly
// sorted and the tree partly built.
class SortCancelled : public std::runtime_error {
 public:
  SortCancelled() : std::runtime_error("node sort cancelled") {}
};

// Record of NodeSortArray, 16 bytes: x and y in degrees, two words of the optimiser's; the second word is the last
// sort key, compared signed.
struct NodeSortRecord {
  float x = 0.0f;
  float y = 0.0f;
  uint32_t word1 = 0;
  uint32_t word2 = 0;
};
static_assert(sizeof(NodeSortRecord) == 16);

class NodeSortArray : public KwaRecordFile16 {
 public:
  static constexpr uint32_t kPageSize = 32768;
  // A range of fewer than 16 records is sorted, not split.
  static constexpr int32_t kSmallRangeLimit = 15;
  // Progress is reported (and cancel asked) by calls this deep: often enough, and rarely enough not to cost.
  static constexpr int kProgressDepth = 7;
  // Deeper calls only sort their range. Records on one position never separate, and halving further would only go
  // on until the cell degenerates; 64 halvings already lie below the float resolution of any level's bounds, and
  // keep the tree within what NetworkIndexTree loads.
  static constexpr int kMaxSplitDepth = 64;

  // `leaf_size`: a range of more records gets child nodes (the optimiser gives 128). The file is a scratch file
  // made under a unique name starting with `path`.
  NodeSortArray(uint16_t leaf_size, uint16_t page_budget, const std::string& path, bool temporary);
  ~NodeSortArray() override;

  // Sorts and splits records first..last (inclusive) of the cell [x_low, x_high) x [y_low, y_high), splitting
  // across x first when `split_x`. `node` receives the cell tree. Progress goes to `consumer` when there is one
  // (and, when it is an extended consumer, the micro-step text); a cancel throws SortCancelled.
  void SplitRange(uint32_t first, uint32_t last, bool split_x, float x_low, float x_high, float y_low, float y_high,
                  SplitNode& node, IPercentConsumer* consumer);

  // Record `index`, copied; NodeArrayError when it cannot be had.
  NodeSortRecord Get(uint32_t index);
  void Put(uint32_t index, const NodeSortRecord& record);

  uint16_t LeafSize() const { return m_leaf_size; }
  // Current recursion depth of SplitRange, 0 between calls.
  uint16_t Depth() const { return m_depth; }

 private:
  // The first index of [first, last] whose coordinate is at or above `half` after moving the records below it in
  // front.
  uint32_t Partition(uint32_t first, uint32_t last, bool by_x, float half);
  // Ascending by x, then y, then the second word (signed).
  void SortSmallRange(uint32_t first, uint32_t last);
  void SortLargeRange(uint32_t first, uint32_t last);
  void SwapRecords(uint32_t a, uint32_t b);
  bool AnyInCell(uint32_t first, uint32_t last, bool by_x, float low, float high);
  void ReportProgress(uint32_t last, IPercentConsumer* consumer);
  std::string MissingRecord(uint32_t index) const;

  uint16_t m_depth = 0;
  uint16_t m_leaf_size;
};

// Record of NodeOrderArray, 6 bytes: the key, then four bytes of the optimiser's.
struct NodeOrderRecord {
  uint16_t key = 0;
  uint16_t value1 = 0;
  uint16_t value2 = 0;
};
static_assert(sizeof(NodeOrderRecord) == 6);

class NodeOrderArray : public KwaRecordFile6 {
 public:
  static constexpr uint32_t kPageSize = 32768;

  // Groups of 32768 / n + 1 records (the optimiser gives n = 16: 2049, one record per 16 bytes of an old page and one
  // spare). An n of 0 counts as 1.
  NodeOrderArray(uint16_t n, uint16_t page_budget, const std::string& path, bool temporary);
  ~NodeOrderArray() override;

  // The record of group (low 16 bits of `key_word`) whose key is the high 16 bits, or none. The records of a group
  // must be sorted by key. A record that cannot be had counts as not holding the key.
  const uint8_t* Find(uint32_t key_word);
  uint8_t* FindForWrite(uint32_t key_word);

  uint16_t GroupSize() const { return m_group_size; }

 private:
  // Index of the record found, or -1.
  int64_t FindIndex(uint32_t key_word);
  // False when record `index` cannot be had.
  bool KeyAt(uint32_t index, uint16_t& key);

  uint16_t m_group_size;
};
