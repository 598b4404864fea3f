// The crossing merge over level files and the optimiser's scratch arrays, apart from the merge logic so that the
// logic links without the level files.
#include <cstring>
#include <string>

#include "desktop/optimiser/crossing_merge.h"
#include "desktop/optimiser/node_sort_array.h"
#include "foundation/progress_consumer.h"
#include "routing/network/network_file.h"

namespace {

constexpr uint32_t kSortProgressInterval = 200;
constexpr uint16_t kUnusedSlotKey = 0xFFFF;

// The word is the address in its stored byte form, not a number computed from page and offset, so
// only UnpackId may read it back.
uint32_t PackId(ElementId id) {
  uint8_t bytes[4];
  StoreElementId(bytes, id);
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

ElementId UnpackId(uint32_t word) {
  uint8_t bytes[4];
  std::memcpy(bytes, &word, 4);
  return LoadElementId(bytes);
}

// Slot layout: two bytes of key (the record's offset in its page), then the address from byte 2,
// where StoreNewAddressIn and NewAddressIn expect it.
void StoreSlot(uint8_t* slot, uint16_t key, ElementId address) {
  std::memcpy(slot, &key, 2);
  StoreElementId(slot + 2, address);
}

// Marks the unused slots of a page's group, so that the search within the group stays ordered.
bool CloseGroup(NodeOrderArray& order, uint16_t page, uint32_t used) {
  // With a group size of 1000, page 3 and 40 used slots, this fills slots 3040 to 3999.
  for (uint32_t i = used; i < order.GroupSize(); ++i) {
    uint8_t* slot = order.RecordForWrite(static_cast<uint32_t>(page) * order.GroupSize() + i);
    if (slot == nullptr) return false;
    StoreSlot(slot, kUnusedSlotKey, ElementId::None());
  }
  return true;
}

}  // namespace

std::optional<uint32_t> SortLevel(NetworkFile& level, NodeSortArray& sort, NodeOrderArray& order, int criterion,
                                  int level_index, const RecordPositionSource& position_of,
                                  IExtendedProgressConsumer* consumer) {
  if (consumer != nullptr) consumer->NextStep("Sorting");
  const ElementId end = level.EndId();
  const uint32_t page_size = level.PageSize();
  const bool optimised = level.FirstId() != -1;
  uint32_t kept = 0;
  uint32_t index = 0;
  uint16_t group = 0;
  uint32_t used = 0;
  NetworkFileLevel view(level);
  for (ElementId id = view.First(); id != kNoLevelAddress; id = view.Next(id), ++index) {
    uint8_t* data = level.WritableRecordAddress(id);
    // The offset test has to come before the layout call, since the unsigned subtraction of the
    // remaining bytes would otherwise wrap to a huge length.
    if (data == nullptr || id.offset >= page_size) return std::nullopt;
    const std::optional<RecordLayout> layout = ComputeRecordLayout(data, page_size - id.offset);
    if (!layout) return std::nullopt;
    const uint32_t header = layout->header.word;
    // The removed mark counts only in an optimised level; elsewhere the same number is an ordinary
    // node number. A skipped record still advances the index, which keeps later records in step
    // with their positions.
    if (!(optimised && level_bits::NodeNumber(header) == level_bits::kRemovedNode)) {
      float x = 0, y = 0;
      if (!position_of(index, x, y) || index > level_bits::kNodeNumberMask) return std::nullopt;
      const uint32_t value = criterion == level_index ? (header >> 28) & 1u : level_bits::NodeNumber(header);
      // The flag bits stay and the index takes the place of the node number, in the level's own
      // data. MergeSortedRecords finds the position through it, so a second sort of the same level
      // would take indexes for node numbers.
      const uint32_t renumbered = (header & ~level_bits::kNodeNumberMask) | index;
      std::memcpy(data, &renumbered, 4);
      sort.Put(kept, NodeSortRecord{x, y, PackId(id), value});
      // Relies on pages ascending in file order. Going from page 2 to page 5 closes group 2 after
      // its used slots, then groups 3 and 4 as wholly unused.
      while (group < id.page) {
        if (!CloseGroup(order, group, used)) return std::nullopt;
        ++group;
        used = 0;
      }
      // One more record would land in the next page's group, so a full group fails the sort.
      if (used >= order.GroupSize()) return std::nullopt;
      uint8_t* slot = order.RecordForWrite(static_cast<uint32_t>(group) * order.GroupSize() + used);
      if (slot == nullptr) return std::nullopt;
      // Offsets rise within a page, so the keys are stored already sorted. The address stays none
      // until the crossing writer supplies it.
      StoreSlot(slot, id.offset, ElementId::None());
      ++used;
      ++kept;
      if (consumer != nullptr && kept % kSortProgressInterval == 0) {
        consumer->SetMicroStepInfo(std::to_string(kept));
        consumer->SetPercent(level.CrossingCount() == 0 ? 100
                                                        : static_cast<int>(100ull * kept / level.CrossingCount()));
      }
    }
  }
  // Closes the group of the last kept record and those of the remaining pages through the end
  // page. If the last record is on page 5 and the end on page 7, groups 6 and 7 become wholly
  // unused. An empty level still gets its first group closed.
  for (;; ++group) {
    if (!CloseGroup(order, group, used)) return std::nullopt;
    used = 0;
    if (group >= end.page) break;
  }
  return kept;
}

bool MergeSortedRecords(NetworkFile& old_level, NodeSortArray& sort, uint32_t count, CrossingAssembler& assembler,
                        const RecordPositionSource& position_of, IExtendedProgressConsumer* consumer) {
  if (consumer != nullptr) consumer->NextStep("New ordering");
  const uint32_t page_size = old_level.PageSize();
  for (uint32_t i = 0; i < count; ++i) {
    const NodeSortRecord sorted = sort.Get(i);
    const ElementId address = UnpackId(sorted.word1);
    if (address.page == 0xFFFF) break;
    const uint8_t* data = old_level.RecordAddress(address);
    if (data == nullptr || address.offset >= page_size) return false;
    const std::optional<RecordLayout> layout = ComputeRecordLayout(data, page_size - address.offset);
    if (!layout) return false;
    const NetworkRecord record(data, *layout);
    MergeRecord merge;
    merge.address = address;
    // The position by the record's index, which the sort wrote into its node number.
    merge.index = layout->header.NodeNumber();
    if (!position_of(merge.index, merge.x, merge.y)) return false;
    // Puts the sort value back where the index stood, so the assembler sees the import flag or old
    // node number in the header's node number.
    merge.header = (layout->header.word & ~level_bits::kNodeNumberMask) | (sorted.word2 & level_bits::kNodeNumberMask);
    for (uint32_t l = 0; l < layout->link_count; ++l) {
      const PackedNetworkRecord entry = record.LinkAt(l);
      merge.links.push_back(LevelLink{entry.target, entry.length_word, entry.class_word,
                                      static_cast<uint32_t>(record.ItemAt(l))});
    }
    if (!assembler.Add(merge)) return false;
    if (consumer != nullptr && i % kSortProgressInterval == 0) {
      if (consumer->ShouldCancel()) return false;
      consumer->SetMicroStepInfo(std::to_string(i));
      // The 64-bit factor keeps the product from overflowing at large counts.
      consumer->SetPercent(count == 0 ? 100 : static_cast<int>(100ull * i / count));
    }
  }
  // The assembler still holds the last crossing here, also after the early stop above; without
  // this call it would not be written.
  return assembler.Finish();
}

// The returned function refers to the array without owning it, so the array must outlive it.
std::function<bool(ElementId, ElementId)> StoreNewAddressIn(NodeOrderArray& order) {
  return [&order](ElementId old_address, ElementId new_address) {
    // The search key has the offset in the high half and the page in the low half: page 3, offset
    // 0x0120 gives 0x01200003. NewAddressIn must build it the same way.
    uint8_t* slot = order.FindForWrite(static_cast<uint32_t>(old_address.offset) << 16 | old_address.page);
    if (slot == nullptr) return false;
    StoreElementId(slot + 2, new_address);
    return true;
  };
}

ReorderLookup NewAddressIn(NodeOrderArray& order) {
  return [&order](ElementId old_address) -> std::optional<ElementId> {
    const uint8_t* slot = order.Find(static_cast<uint32_t>(old_address.offset) << 16 | old_address.page);
    if (slot == nullptr) return std::nullopt;
    const ElementId found = LoadElementId(slot + 2);
    // A slot whose address was never stored answers like a missing one, so a caller cannot take
    // none for a real address.
    if (found.IsNone()) return std::nullopt;
    return found;
  };
}
