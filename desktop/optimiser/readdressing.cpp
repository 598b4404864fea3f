/*
 * Turns the links of a merged level from old record addresses into new ones, then resolves what
 * depends on them. Readdress first moves every target and only then pairs the links, because a
 * back link is recognised by its new target address. ReaddressCompoundRules follows those moved
 * targets from crossing to crossing and so has to run after it. FillTreeLeaves walks the crossings
 * once in file order beside the cell tree and notes the page where each leaf starts. The stages
 * work on the shared LevelRecords, writing link and manoeuvre changes back at once, so a stage
 * that stops early leaves its earlier writes in place.
 */
#include "desktop/optimiser/readdressing.h"

#include <cstdio>
#include <string>

#include "desktop/optimiser/node_sort_array.h"
#include "foundation/progress_consumer.h"
#include "routing/network/network_record.h"

namespace {

constexpr uint32_t kProgressInterval = 200;

// Every 200 crossings: false when the consumer cancels, else the count and the percentage are shown.
bool Progress(IExtendedProgressConsumer* consumer, uint32_t done, uint32_t total) {
  // The consumer is asked only at multiples of 200, so a cancel takes effect at the next one, and
  // a level of fewer than 200 crossings runs through without asking.
  if (consumer == nullptr || done % kProgressInterval != 0) return true;
  if (consumer->ShouldCancel()) return false;
  consumer->SetMicroStepInfo(std::to_string(done));
  // The 64-bit factor keeps the product from overflowing for large counts; 400 of 1600 crossings
  // gives 25.
  consumer->SetPercent(total == 0 ? 100 : static_cast<int>(100ull * done / total));
  return true;
}

// The id 0xFFFFFFFF is excluded explicitly, since it would otherwise pass the comparison with any
// start.
bool IsOptimisedId(uint32_t id, uint32_t optimisation_start) { return id != 0xFFFFFFFFu && id >= optimisation_start; }

// Both conditions count: the candidate must lead back to `from`, and its id must match. Several
// streets may join the same two crossings, so the target alone would not decide.
bool IsBackLinkOf(const LevelLink& candidate, ElementId from, uint32_t id, bool optimised) {
  if (candidate.target != from) return false;
  if (candidate.street_id == id) return true;
  // The two halves of an optimised street carry t and t + 1.
  return optimised && (candidate.street_id == id + 1 || candidate.street_id + 1 == id);
}

void SetRestricted(LevelLink& link) { link.bits = static_cast<uint16_t>(link.bits | level_bits::kRestrictionFlag); }

// Lays each word out with its lowest byte first, whatever the machine's byte order: 0x11223344
// becomes 44 33 22 11. WordAt is the exact inverse.
std::vector<uint8_t> WordsToBytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) {
    for (size_t b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
  }
  return bytes;
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t word) {
  uint32_t value = 0;
  for (size_t b = 0; b < 4; ++b) value |= static_cast<uint32_t>(bytes[word * 4 + b]) << (8 * b);
  return value;
}

// Replaces one half of a byte and keeps the other: writing 3 into 0xA7 gives 0x37 for the high
// half and 0xA3 for the low half.
void SetNibble(std::vector<uint8_t>& bytes, size_t item_offset, uint32_t element, uint32_t value) {
  const NibblePlace place = ManoeuvreElementPlace(element);
  uint8_t& byte = bytes[item_offset + place.byte];
  byte = place.high ? static_cast<uint8_t>((byte & 0x0F) | (value & 0xF) << 4)
                    : static_cast<uint8_t>((byte & 0xF0) | (value & 0xF));
}

// Handles one crossing per call and keeps only references, so the level, the lookup and the
// messages must outlive it.
class CompoundRuleReaddresser {
 public:
  CompoundRuleReaddresser(LevelRecords& level, const ManoeuvreLookup& lookup, OptimiserMessages& messages)
      : m_level(level), m_lookup(lookup), m_messages(messages) {}

  // False for a unit that names a missing link or a record that cannot be read.
  bool Crossing(ElementId address) {
    LevelCrossing crossing;
    if (!m_level.Read(address, crossing)) return false;
    if (!crossing.HasManoeuvreBlock() || crossing.manoeuvre.empty()) return true;
    const std::vector<uint8_t> block = WordsToBytes(crossing.manoeuvre);
    const RuleHeader header{crossing.manoeuvre[0]};
    const std::optional<RuleLists> lists = LocateRuleLists(header);
    // A block whose lists cannot be located, or whose header claims more bytes than were read, is
    // left untouched and does not fail the level.
    if (!lists || header.BlockBytes() > block.size()) return true;
    // Edits go into a copy while the lists are walked in `block`; the sizes are equal, so an
    // item's offset is valid in both.
    std::vector<uint8_t> changed = block;
    if (!List(crossing, true, block, lists->a_offset, lists->a_words, changed)) return false;
    if (!List(crossing, false, block, lists->b_offset, lists->b_words, changed)) return false;
    // Writes only the words that differ. When a list fails, no manoeuvre word of this crossing has
    // been written, though restriction flags may have been.
    for (size_t w = 0; w < crossing.manoeuvre.size(); ++w) {
      const uint32_t word = WordAt(changed, w);
      if (word != crossing.manoeuvre[w] && !m_level.WriteManoeuvreWord(address, static_cast<int>(w), word)) {
        return false;
      }
    }
    return true;
  }

 private:
  bool List(const LevelCrossing& crossing, bool forced, const std::vector<uint8_t>& block, uint32_t offset,
            uint32_t words, std::vector<uint8_t>& changed) {
    if (words == 0) return true;
    ElementRecordView view;
    view.Attach(block.data() + offset, words);
    ManoeuvreItem item;
    while (view.Next(item)) {
      const size_t item_offset = static_cast<size_t>(item.data - block.data());
      const uint32_t steps = item.ElementCount();
      const uint32_t step0 = item.ElementNibble(0);
      const uint32_t step1 = item.ElementNibble(1);
      // A nibble can hold up to 15, while the crossing may have fewer links; the check also
      // protects the indexing here and in MarkRestricted.
      if (step0 >= crossing.links.size() || step1 >= crossing.links.size()) {
        m_messages.Show(OptimiserMessage::kCompoundRulesReaddressing);
        return false;
      }
      // Comes before the skip below, because a unit of two steps has nothing to resolve but its
      // links still need the flag.
      if (!MarkRestricted(crossing.address, step0) || !MarkRestricted(crossing.address, step1)) return false;
      if (steps <= 2) continue;
      const uint32_t id0 = crossing.links[step0].street_id;
      const uint32_t id1 = crossing.links[step1].street_id;
      const std::vector<uint32_t>* ids = m_lookup ? m_lookup(forced, id0, id1, item.VehicleSelector(), steps) : nullptr;
      // Without a matching manoeuvre the unit keeps the nibbles it has.
      if (ids == nullptr || ids->size() < steps) continue;
      ElementId at = crossing.links[step1].target;
      // For ids 10, 20, 30, 40, street 30 is sought at the target of the step-1 link. If it is
      // link 2 there, the nibble becomes 2 and street 40 is sought at that link's target.
      for (uint32_t step = 2; step < steps; ++step) {
        LevelCrossing current;
        uint32_t found = 15;
        if (m_level.Read(at, current)) {
          for (size_t j = 0; j < current.links.size(); ++j) {
            if (current.links[j].street_id == (*ids)[step]) {
              found = static_cast<uint32_t>(j);
              at = current.links[j].target;
              break;
            }
          }
        }
        // A step that is not found keeps the search for the next step at the same crossing.
        SetNibble(changed, item_offset, step, found);
      }
    }
    return true;
  }

  // Sets the restriction flag on link `index` of the crossing and on its back link at the far crossing.
  bool MarkRestricted(ElementId address, uint32_t index) {
    LevelCrossing crossing;
    if (!m_level.Read(address, crossing)) return false;
    LevelLink link = crossing.links[index];
    SetRestricted(link);
    if (!m_level.WriteLink(address, static_cast<int>(index), link)) return false;
    // Read after the first write, so that a link leading back to its own crossing sees the flag
    // just set.
    LevelCrossing target;
    if (!m_level.Read(link.target, target)) return true;  // readdressing already reported the missing target
    const size_t back = static_cast<size_t>(link.BackLink());
    if (back >= target.links.size()) return true;
    LevelLink back_link = target.links[back];
    SetRestricted(back_link);
    return m_level.WriteLink(link.target, static_cast<int>(back), back_link);
  }

  LevelRecords& m_level;
  const ManoeuvreLookup& m_lookup;
  OptimiserMessages& m_messages;
};

}  // namespace

ReaddressResult Readdress(LevelRecords& level, const ReorderLookup& reorder, IExtendedProgressConsumer* consumer,
                          OptimiserMessages& messages) {
  ReaddressResult result;
  if (consumer != nullptr) consumer->NextStep("Readdressing");
  const ElementId end = level.EndAddress();
  const uint32_t total = level.CrossingCount();

  uint32_t done = 0;
  for (ElementId address = level.First(); address != kNoLevelAddress; address = level.Next(address)) {
    LevelCrossing crossing;
    if (!level.Read(address, crossing)) return result;
    for (size_t i = 0; i < crossing.links.size(); ++i) {
      LevelLink link = crossing.links[i];
      const std::optional<ElementId> moved = reorder(link.target);
      if (!moved || moved->IsNone()) {
        messages.Show(OptimiserMessage::kOrderAddressNotFound);
        ++result.order_not_found;
        // The link keeps its old target, and the loop goes on so that every unmapped link is
        // counted.
        continue;
      }
      // An address at or past the end is counted as a fault but still written; the count alone
      // makes Succeeded false.
      if (!(*moved < end)) {
        messages.Show(OptimiserMessage::kImportAddressOverflow);
        ++result.address_overflow;
      }
      link.target = *moved;
      if (!level.WriteLink(address, static_cast<int>(i), link)) return result;
    }
    if (!Progress(consumer, ++done, total)) return result;
  }

  const uint32_t optimisation_start = level.OptimisationStart();
  done = 0;
  for (ElementId address = level.First(); address != kNoLevelAddress; address = level.Next(address)) {
    LevelCrossing crossing;
    if (!level.Read(address, crossing)) return result;
    for (size_t i = 0; i < crossing.links.size(); ++i) {
      // Re-read: a loop link may have changed this crossing as the target of an earlier link.
      if (!level.Read(address, crossing)) return result;
      LevelLink link = crossing.links[i];
      LevelCrossing target;
      bool found = false;
      if (level.Read(link.target, target)) {
        const bool optimised = IsOptimisedId(link.street_id, optimisation_start);
        for (size_t j = 0; j < target.links.size(); ++j) {
          LevelLink back = target.links[j];
          if (!IsBackLinkOf(back, address, link.street_id, optimised)) continue;
          found = true;
          link.SetBackLink(static_cast<int>(j));
          // The flag passes both ways: if either half is restricted, both are afterwards.
          if (link.Restricted()) SetRestricted(back);
          if (back.Restricted()) SetRestricted(link);
          if (!level.WriteLink(link.target, static_cast<int>(j), back)) return result;
          break;
        }
      }
      if (!found) {
        messages.Show(OptimiserMessage::kCannotFindBackStreet);
        ++result.back_street_missing;
        continue;
      }
      if (!level.WriteLink(address, static_cast<int>(i), link)) return result;
    }
    if (!Progress(consumer, ++done, total)) return result;
  }
  // Reached only after both passes, so every early return reports an incomplete run.
  result.completed = true;
  return result;
}

bool ReaddressCompoundRules(LevelRecords& level, const ManoeuvreLookup& lookup, IExtendedProgressConsumer* consumer,
                            OptimiserMessages& messages) {
  if (consumer != nullptr) consumer->NextStep("Readdressing");
  CompoundRuleReaddresser readdresser(level, lookup, messages);
  const uint32_t total = level.CrossingCount();
  uint32_t done = 0;
  for (ElementId address = level.First(); address != kNoLevelAddress; address = level.Next(address)) {
    if (!readdresser.Crossing(address)) return false;
    if (!Progress(consumer, ++done, total)) return false;
  }
  return true;
}

TreeLeafPages::TreeLeafPages(LevelRecords& level, IExtendedProgressConsumer* consumer)
    : m_level(level), m_consumer(consumer) {
  // In an empty level the walk starts at its end, so no leaf tries to read a record.
  if (level.First() == kNoLevelAddress) m_current = level.EndAddress();
}

uint16_t TreeLeafPages::Leaf(const TreeCell& cell) {
  if (AtEnd() || m_read_failed) return m_current.page;
  const ElementId start = m_current;
  for (;;) {
    LevelCrossing crossing;
    float x = 0, y = 0;
    // The failure is remembered: later leaves return the current page without reading again, and
    // FillTreeLeaves reports it once.
    if (!m_level.Read(m_current, crossing) || !m_level.Position(crossing, x, y)) {
      m_read_failed = true;
      break;
    }
    // The crossing stays current for the next leaf. A cell without crossings therefore gets the
    // page where the following leaf begins.
    if (!cell.Contains(x, y)) break;
    const ElementId next = m_level.Next(m_current);
    m_current = next == kNoLevelAddress ? m_level.EndAddress() : next;
    if (AtEnd()) break;
  }
  if (start.offset == 0 && m_consumer != nullptr) {
    const uint16_t end_page = m_level.EndAddress().page;
    m_consumer->SetMicroStepInfo(std::to_string(start.page));
    m_consumer->SetPercent(end_page == 0 ? 100 : static_cast<int>(100u * start.page / end_page));
  }
  return start.page;
}

bool TreeLeafPages::CoversLevel() const {
  // With the end on page 10, a walk that stopped on page 8 passes and one on page 7 does not.
  return static_cast<int>(m_level.EndAddress().page) - static_cast<int>(m_current.page) <= 2;
}

namespace {

// The first child must be filled before the second, since each leaf moves the shared walk on. A
// root cell of x 0 to 8 and y 0 to 4 splits at x = 4, its children at y = 2. A crossing at x = 4
// belongs to the upper half only, because cells exclude their upper edge.
void FillNode(TreeLeafPages& pages, SplitNode& node, const TreeCell& cell, int depth) {
  if (node.IsLeaf()) {
    node.value = pages.Leaf(cell);
    return;
  }
  TreeCell low = cell, high = cell;
  if (depth % 2 == 0) {
    const float mid = (cell.x1 + cell.x2) / 2;
    low.x2 = mid;
    high.x1 = mid;
  } else {
    const float mid = (cell.y1 + cell.y2) / 2;
    low.y2 = mid;
    high.y1 = mid;
  }
  FillNode(pages, *node.first, low, depth + 1);
  if (node.second) FillNode(pages, *node.second, high, depth + 1);
}

}  // namespace

bool FillTreeLeaves(LevelRecords& level, SplitNode& root, const TreeCell& root_cell, IExtendedProgressConsumer* consumer,
                    OptimiserMessages& messages) {
  if (consumer != nullptr) consumer->NextStep("Generating tree tables");
  TreeLeafPages pages(level, consumer);
  FillNode(pages, root, root_cell, 0);
  if (pages.ReadFailed() || !pages.CoversLevel()) {
    messages.Show(OptimiserMessage::kTreeMakingFailure);
    return false;
  }
  return true;
}
