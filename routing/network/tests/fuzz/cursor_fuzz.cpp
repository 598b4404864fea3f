// Fuzz target of the network cursor and the rule iterators: the input is page 0 of a level. Every record of the
// page's walk is expanded by cursors forward and backward for several vehicle types and entry links (with a path
// tracker, so longer manoeuvres follow link targets inside the page), and its rule lists are walked. A walk visits
// each link at most once, in search order, and never reads outside the record's page.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "routing/network/network_cursor.h"
#include "routing/network/network_record.h"
#include "routing/network/rule_block.h"
#include "routing/network/tests/support/cursor_sources.h"

namespace {

constexpr size_t kMaxPage = 1u << 16;
constexpr int kVehicleTypes[] = {0, 1, 3, 9, 15};
constexpr int kEntryLinks[] = {1, 15, NetworkCursor::kNoEntryLink};

class FuzzTracker : public PathTracker {
 public:
  void StepBack() override { ++m_position; }
  bool HasCurrent() const override { return m_position < 3; }
  void Rewind() override { m_position = 0; }
  int32_t CurrentLink() const override { return static_cast<int32_t>(m_position * 5 % 16); }
  ManoeuvreMap& Manoeuvres() override { return m_manoeuvres; }

 private:
  uint32_t m_position = 0;
  ManoeuvreMap m_manoeuvres;
};

void WalkRules(const CursorRecord& record) {
  const RuleBlock rules(record.View());
  int items = 0;
  for (ManoeuvreIterator a = rules.Mandatory(); a.IsValid(); a.Next()) {
    for (int e = 0; e < a.GetSequenceLength(); ++e) (void)a.GetSequenceElement(e);
    ++items;
  }
  for (ProhibitedIterator b = rules.Prohibited(); b.IsValid(); b.Next()) (void)b.IsExcluded(1), ++items;
  // A manoeuvre list of w words holds at most w items, and a block at most 255 words.
  if (items > 2 * 255) __builtin_trap();
  for (LinkRuleIterator c = rules.Kinds(); c.IsValid(); c.Next()) (void)c.GetVehicleType();
  for (LinkRuleIterator d = rules.Directions(); d.IsValid(); d.Next()) (void)d.GetValue();
}

void WalkCursors(cursor_test::PageSource& source, const CursorRecord& record) {
  const auto links = static_cast<int32_t>(record.layout.link_count);
  for (const int vehicle : kVehicleTypes) {
    for (const bool forward : {true, false}) {
      for (const int entry : kEntryLinks) {
        FuzzTracker tracker;
        NetworkCursor cursor;
        cursor.Reset(source, 0, forward, entry, vehicle, &tracker);
        int32_t last = forward ? -1 : links;
        for (; cursor.IsValid(); cursor.Next()) {
          const int32_t index = cursor.GetIndex();
          if (index < 0 || index >= links || (forward ? index <= last : index >= last)) __builtin_trap();
          last = index;
          (void)cursor.GetLength();
          (void)cursor.GetRoadClass();
          (void)cursor.GetAttributes();
          (void)cursor.GetDirection();
          (void)cursor.LinkKind();
          (void)cursor.TargetNode();
          (void)cursor.IsOptimised();
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > kMaxPage) return 0;
  cursor_test::PageSource source(size);
  source.Put(0, std::vector<uint8_t>(data, data + size));
  source.m_additional = (data[0] & 1) != 0;
  source.m_optimisation_start = 1000;
  uint32_t offset = 0;
  for (int records = 0; records < 4096; ++records) {
    const ElementId id{0, static_cast<uint16_t>(offset)};
    const CursorRecord record = source.At(id);
    if (!record.IsPresent()) break;
    source.AimAt(id);
    WalkRules(record);
    WalkCursors(source, record);
    const auto next = FollowingRecordOffset(data, static_cast<uint32_t>(size), offset, record.layout.size);
    if (!next) break;
    offset = *next;
  }
  return 0;
}

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  // Two records on a 256-byte page, each the other's link target, with turn bytes and all four rule lists.
  std::vector<uint8_t> page(256, 0);
  RecordParts parts;
  for (uint32_t i = 0; i < 4; ++i) {
    PackedNetworkRecord link;
    link.target = ElementId{0, static_cast<uint16_t>(i % 2 == 0 ? 128 : 0)};
    link.length_word = static_cast<uint16_t>(10 + i);
    link.class_word = static_cast<uint16_t>((i % 4) | ((i + 1) % 4) << 3 | (index == 0 ? 3u : 24u) << 7);
    parts.links.push_back(link);
    parts.link_ids.push_back(static_cast<int32_t>(990 + 10 * i));
  }
  parts.turns = {MakeTurnByte(1, 2), MakeTurnByte(3, 0)};
  parts.list_a = {{0, {2, 1}}};
  parts.list_b = {{0, {0, 1, 3}}, {15, {3, 1}}, {0, {1, 2, 3, 1, 2, 3}}};
  parts.list_c = {LinkRuleEntry::Make(1, 1, 4, 9)};
  parts.list_d = {LinkRuleEntry::Make(2, 2, 2, 0), LinkRuleEntry::Make(3, 1, 3, 5)};
  const auto first = BuildRecord(parts);
  parts.node_number = 1;
  parts.list_b.clear();
  const auto second = BuildRecord(parts);
  if (first && first->size() <= 128) std::copy(first->begin(), first->end(), page.begin());
  if (second && second->size() <= 128) std::copy(second->begin(), second->end(), page.begin() + 128);
  return page;
}
