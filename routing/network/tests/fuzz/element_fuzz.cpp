// Fuzz target of the record readers behind elements: any level file, read whole, is walked record by record through
// a store's elements; each record's turns, rule lists, upper element and link targets are read, and its links are
// walked by cursors forward and backward for several vehicle types and entry links. Byte 0 chooses the page size,
// byte 1 the end offset on the last page; the rest is the file, padded to whole pages.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/network_file.h"
#include "routing/network/road_network_store.h"
#include "routing/network/tests/support/files_engine_link.h"

namespace {

constexpr size_t kHeaderBytes = 2;
constexpr uint32_t kPageSizes[] = {64, 128, 256, 512};
constexpr size_t kMaxPages = 64;
// Records per page are bounded by the page (4 bytes each at least), so this only stops a walk that loops.
constexpr int kMaxRecords = 64 * 512 / 4 + 1;

// Reads the values so that none of the calls is dropped; they are summed as unsigned, which wraps, since the values
// of a damaged file are anything (a link id near the top of its range plus a length overflows a signed sum).
template <typename... Values>
void Touch(Values... values) {
  volatile uint32_t sink = (0u + ... + static_cast<uint32_t>(values));
  (void)sink;
}

void WalkRules(const NetworkElement& element) {
  const RuleBlockHandle rules = element.GetRuleBlock();
  if (!rules) return;
  for (auto a = rules->CreateMandatoryIterator(); a->IsValid(); a->Next()) {
    for (int i = 0; i < a->GetSequenceLength() + 2; ++i) Touch(a->GetSequenceElement(i));
  }
  for (auto b = rules->CreateProhibitedIterator(); b->IsValid(); b->Next()) {
    Touch(b->IsExcluded(1), b->GetSelector());
    for (int i = 0; i < b->GetSequenceLength() + 2; ++i) Touch(b->GetSequenceElement(i));
  }
  for (auto list : {rules->CreateKindIterator(), rules->CreateDirectionIterator()}) {
    for (; list->IsValid(); list->Next()) Touch(list->GetVehicleType(), list->GetValue(), list->GetLinkIndex());
  }
}

void WalkLinks(const RoadNetworkStore& store, const ElementPtr& element) {
  for (CursorPtr all = store.CreateNodeCursor(element, 0, 0); all && all->IsValid(); all->Next()) {
    Touch(all->GetLength(), all->GetRoadClass(), all->GetLinkId(), all->ReverseLink(), all->TargetNode());
    const ElementPtr target = store.GetElement(all->GetTargetRef());
    if (target) Touch(target->GetNodeNumber());
  }
  for (const bool forward : {true, false}) {
    for (const int32_t vehicle : {0, 1, 9, 12}) {
      for (const int32_t entry : {NetworkCursor::kNoEntryLink, 0, 1, 14}) {
        int steps = 0;
        for (CursorPtr cursor = store.CreateCursor(element, forward, entry, vehicle, nullptr);
             cursor && cursor->IsValid() && steps < 32; cursor->Next(), ++steps) {
          Touch(cursor->GetDirection(), cursor->LinkKind(), cursor->GetAttributes());
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes + 4) return 0;
  const uint32_t page_size = kPageSizes[data[0] & 3];
  const size_t body = size - kHeaderBytes;
  const size_t pages = std::min(kMaxPages, (body + page_size - 1) / page_size);
  std::vector<uint8_t> file(pages * page_size, 0);
  std::copy_n(data + kHeaderBytes, std::min(body, file.size()), file.begin());
  const ElementId end{static_cast<uint16_t>(pages - 1), static_cast<uint16_t>(data[1] % (page_size + 1))};

  static platform::testing::TempFolder folder("element_fuzz");
  const std::string path = folder.Path() + "/level.kwa";
  if (!platform::testing::WriteFileBytes(path, file)) return 0;

  network_test::TableLinkHandle link;
  auto level = std::make_unique<WholeNetworkFile>(link.ptr);
  NetworkLevelSetup setup;
  setup.name = NetworkPath(path.begin(), path.end());
  setup.end = end;
  setup.bounds = DegreeRect{8.0f, 49.0f, 8.5f, 49.5f};
  setup.page_size = page_size;
  setup.no_index = true;
  if (!level->Open(setup)) return 0;
  level->SetFirstId(1000);
  RoadNetworkStore store;
  // The level twice, so that upper-level words can name a crossing of a part that exists.
  auto upper = std::make_unique<WholeNetworkFile>(link.ptr);
  if (!upper->Open(setup)) return 0;
  store.AddPart(std::move(level));
  store.AddPart(std::move(upper));

  const ElementPtr element = store.GetElement(ElementRef{ElementId{0, 0}, -1, 0});
  for (int records = 0; element && element->IsValid() && records < kMaxRecords; ++records) {
    const uint32_t links = element->GetLinkCount();
    Touch(element->GetNodeNumber(), element->HasTurnProhibitions());
    for (uint32_t from = 0; from < links; ++from) {
      for (uint32_t to = 0; to < links; ++to) Touch(element->IsTurnProhibited(from, to));
    }
    WalkRules(*element);
    WalkLinks(store, element);
    const ElementPtr up = store.GetUpperElement(store.GetElement(element->GetRef()));
    if (up) Touch(up->GetNodeNumber());
    element->Next();
  }
  return 0;
}

size_t FuzzSeedCount() { return 3; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  // A page of 128 bytes with two crossings joined by a road, the first with a turn byte and an upper word. Seed 2
  // gives the links identifiers at the top of their range, whose sum with a length overflows a signed int.
  const int32_t first_id = index == 2 ? 0x7FFFFFF0 : 11;
  RecordParts first;
  first.node_number = 0;
  PackedNetworkRecord link;
  link.target = ElementId{0, 40};
  link.length_word = 20;
  first.links = {link, link};
  first.link_ids = {first_id, first_id + 1};
  first.turns = {MakeTurnByte(0, 1)};
  first.upper = ElementId{0, 40};
  RecordParts second;
  second.node_number = 1;
  link.target = ElementId{0, 0};
  second.links = {link};
  second.link_ids = {first_id};
  second.list_c = {LinkRuleEntry::Make(0, 1, 4, 9)};
  std::vector<uint8_t> page(128, 0);
  const auto a = BuildRecord(first);
  const auto b = BuildRecord(second);
  if (a && b && a->size() <= 40 && 40 + b->size() <= page.size()) {
    std::copy(a->begin(), a->end(), page.begin());
    std::copy(b->begin(), b->end(), page.begin() + 40);
  }
  std::vector<uint8_t> input = {1, static_cast<uint8_t>(index == 0 ? 128 : 60)};
  input.insert(input.end(), page.begin(), page.end());
  return input;
}
