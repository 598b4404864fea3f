// The three kinds of network file: paged through page caches, whole in memory, mapped. They share the level's
// values, the record walk, the separated-record arithmetic and the crossing positions; only where the bytes of a
// page come from differs.
#include "routing/network/network_file.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "foundation/byte_order.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/mapping.h"
#include "routing/network/network_element.h"
#include "routing/network/network_index_tree.h"
#include "routing/network/page_cache.h"

namespace {

constexpr GeoPoint kUnknownPosition{FLT_MAX, FLT_MAX};

// A street geometry usable for a position: both ends are needed, so fewer than two points count as none.
bool UsableEnds(EngineLink& link, int32_t id, EngineEnds& ends) { return link.Ends(link.TranslateId(id), ends); }

GeoPoint ToGeoPoint(const std::pair<float, float>& point) { return GeoPoint{point.first, point.second}; }

template <class Char>
std::u16string WidePath(const std::basic_string<Char>& path) {
  if constexpr (std::is_same_v<Char, char>) {
    return platform::Cp1252ToUtf16(path);
  } else {
    return path;
  }
}

// Whether an opened file holds at least `bytes`: its last needed byte can be read. Works for every backend,
// including the archive one, which does not report positions.
bool HoldsAtLeast(NetworkFileBackend& backend, uint64_t bytes) {
  if (bytes == 0) return true;
  if (bytes > 0x7FFFFFFFu) return false;
  uint8_t last = 0;
  backend.Seek(static_cast<long>(bytes - 1), 0);
  const bool present = backend.ReadBlock(&last, 1);
  backend.Seek(0, 0);
  return present;
}

// Bytes of the main part of a level: its pages 0 to the end page.
uint64_t MainPartBytes(ElementId end, uint32_t page_size) {
  return (static_cast<uint64_t>(end.page) + 1) * page_size;
}

}  // namespace

// ---- The paged kind's caches ----------------------------------------------------------------------------------

struct NetworkFile::Caches {
  std::unique_ptr<WritableNetworkPageCache> main;
  std::unique_ptr<WritableNetworkPageCache> separated;

  static void CloseCache(std::unique_ptr<WritableNetworkPageCache>& cache) {
    if (!cache) return;
    cache->FlushAll();
    cache->CloseFile();
    cache.reset();
  }
  void Close() {
    CloseCache(separated);
    CloseCache(main);
  }
};

// ---- NetworkFile ----------------------------------------------------------------------------------------------

NetworkFile::NetworkFile(EngineLinkPtr engine_link) : m_engine_link(std::move(engine_link)) {}

NetworkFile::~NetworkFile() {
  // Closing writes changed pages back; a write failure thrown here would end the program, so it is reported.
  try {
    Close();
  } catch (const KWAException& failure) {
    OutputDebugStringA((std::string("closing a network file: ") + failure.what()).c_str());
  }
}

void NetworkFile::StoreSetup(const NetworkLevelSetup& setup) {
  SetFlat(nullptr);
  Close();
  m_additional_attributes = setup.additional_attributes;
  SetEnd(setup.end);
  m_crossings = setup.crossings;
  m_name = setup.name;
  m_index_name = setup.index_name;
  m_page_size = setup.page_size;
  m_bounds = setup.bounds;
  m_separated = setup.separated;
  m_separated_missing = false;
  m_defragmented = setup.defragmented;
  m_read_only = setup.mode == 0;
  // A reopened level never keeps the tree of the file it had before.
  m_index_tree.Reset();
}

NetworkPath NetworkFile::SeparatedName(const NetworkPath& name) {
  // A dot in a folder name is not the extension's.
  const size_t folder_end = name.find_last_of(NetworkPath{NetworkChar('\\'), NetworkChar('/')});
  size_t dot = name.rfind(NetworkChar('.'));
  if (dot == NetworkPath::npos || (folder_end != NetworkPath::npos && dot < folder_end)) dot = name.size();
  NetworkPath result = name.substr(0, dot);
  for (const char c : std::string_view(".sep")) result.push_back(static_cast<NetworkChar>(c));
  return result;
}

bool NetworkFile::SeparatedUnavailable() {
  if (!m_engine_link || !m_engine_link->IsAvailable()) return false;
  m_separated_missing = true;
  return true;
}

void NetworkFile::LoadIndexTree(const NetworkLevelSetup& setup) {
  if (setup.no_index) return;
  BasicMemoryFileBackend<NetworkChar> backend;
  if (!backend.OpenOnSearchPath(setup.index_name.c_str(), 0)) return;
  six::RefCntPtr<NetworkIndexTree> tree(new (std::nothrow) NetworkIndexTree());
  if (tree) {
    tree->Load(backend);
    if (tree->IsLoaded()) m_index_tree = tree;
  }
  backend.Close();
}

bool NetworkFile::Open(const NetworkLevelSetup& setup) {
  StoreSetup(setup);
  if (!IsValidNetworkPageSize(m_page_size)) return false;
  std::unique_ptr<NetworkFileBackend> main_file =
      NetworkFileBackend::Create(setup.name.c_str(), setup.mode, setup.from_archive);
  if (!main_file || !main_file->IsOpen()) return false;
  if (m_read_only && !HoldsAtLeast(*main_file, MainPartBytes(m_end, m_page_size))) {
    main_file->Close();
    return false;
  }
  auto caches = std::make_unique<Caches>();
  caches->main = std::make_unique<WritableNetworkPageCache>(m_page_size, setup.defragmented);
  caches->main->SetNoWriteBack(m_read_only);
  caches->main->Attach(std::move(main_file));

  if (m_separated) {
    std::unique_ptr<NetworkFileBackend> separated_file =
        NetworkFileBackend::Create(SeparatedName(setup.name).c_str(), setup.mode, setup.from_archive);
    const bool present = separated_file && separated_file->IsOpen() &&
                         (!m_read_only || HoldsAtLeast(*separated_file, SeparatedPartBytes(m_crossings, m_page_size)));
    if (present) {
      caches->separated = std::make_unique<WritableNetworkPageCache>(m_page_size, false);
      caches->separated->SetNoWriteBack(m_read_only);
      caches->separated->Attach(std::move(separated_file));
    } else {
      if (separated_file) separated_file->Close();
      if (!SeparatedUnavailable()) {
        caches->Close();
        return false;
      }
    }
  }
  m_caches = std::move(caches);
  LoadIndexTree(setup);
  PreparePositionSlots();
  m_open = true;
  return true;
}

void NetworkFile::Close() {
  if (m_caches) {
    m_caches->Close();
    m_caches.reset();
  }
  m_position_slots.reset();
  m_position_slot_count = 0;
  m_name.clear();
  m_open = false;
}

void NetworkFile::Flush() {
  if (!m_caches) return;
  if (m_caches->main) m_caches->main->FlushAll();
  if (m_caches->separated) m_caches->separated->FlushAll();
}

void NetworkFile::PreparePositionSlots() {
  m_position_slots.reset();
  m_position_slot_count = 0;
  if (!m_read_only || m_crossings == 0 || m_crossings > MainPartBytes(m_end, m_page_size) / 4) return;
  m_position_slots.reset(new (std::nothrow) std::atomic<uint64_t>[m_crossings]);
  if (!m_position_slots) return;  // positions are then computed every time
  for (uint32_t i = 0; i < m_crossings; ++i) m_position_slots[i].store(kUnknownSlot, std::memory_order_relaxed);
  m_position_slot_count = m_crossings;
}

void NetworkFile::SetLowerLevel(NetworkFile* lower) {
  m_lower = lower;
  for (uint32_t i = 0; i < m_position_slot_count; ++i) {
    m_position_slots[i].store(kUnknownSlot, std::memory_order_relaxed);
  }
}

bool NetworkFile::SeparatedInside(uint32_t node_number) const {
  return !m_read_only || node_number < m_crossings;
}

const uint8_t* NetworkFile::RecordAddress(ElementId id) {
  if (!m_caches || !m_caches->main || !InsideLevel(id)) return nullptr;
  CountedLockGuard guard(m_lock);
  PageNode* page = m_caches->main->GetPage(id.page);
  return page != nullptr ? page->ReadAddress(id.offset) : nullptr;
}

uint8_t* NetworkFile::WritableRecordAddress(ElementId id) {
  if (m_read_only || !m_caches || !m_caches->main || !InsideLevel(id)) return nullptr;
  CountedLockGuard guard(m_lock);
  PageNode* page = m_caches->main->GetPage(id.page);
  return page != nullptr ? page->WriteAddress(id.offset) : nullptr;
}

void NetworkFile::SetCacheSize(uint32_t kilobytes) {
  if (!m_caches || !m_caches->main) return;
  const bool separated = m_caches->separated != nullptr;
  const uint32_t main_kilobytes = separated ? static_cast<uint32_t>(2ull * kilobytes / 3) : kilobytes;
  const auto pages = [this](uint32_t share) -> uint16_t {
    const uint64_t count = static_cast<uint64_t>(share) * 1024 / m_page_size;
    // 16-bit budgets suffice: a level has at most 65536 pages, and a budget that large holds them all.
    return static_cast<uint16_t>(count == 0 ? 1 : (count > 0xFFFF ? 0xFFFF : count));
  };
  const uint16_t main_budget = kilobytes == 0 ? 0 : pages(main_kilobytes);
  const uint16_t separated_budget = kilobytes == 0 ? 0 : pages(kilobytes - main_kilobytes);
  CountedLockGuard guard(m_lock);
  if (separated) m_caches->separated->TrimToBudget(separated_budget);
  m_caches->main->TrimToBudget(main_budget);
}

uint32_t NetworkFile::MainPageBudget() const {
  return m_caches && m_caches->main ? m_caches->main->PageBudget() : 0;
}

uint32_t NetworkFile::SeparatedPageBudget() const {
  return m_caches && m_caches->separated ? m_caches->separated->PageBudget() : 0;
}

uint32_t NetworkFile::MainPageCount() const {
  return m_caches && m_caches->main ? m_caches->main->PageCount() : 0;
}

uint32_t NetworkFile::SeparatedPageCount() const {
  return m_caches && m_caches->separated ? m_caches->separated->PageCount() : 0;
}

const uint8_t* NetworkFile::SeparatedRecord(uint32_t reference) {
  if (!m_separated || m_separated_missing || !m_caches || !m_caches->separated) return nullptr;
  const uint32_t node_number = reference & kMaxNodeNumber;
  if (!SeparatedInside(node_number)) return nullptr;
  const uint32_t per_page = SeparatedRecordsPerPage(m_page_size);
  CountedLockGuard guard(m_lock);
  PageNode* page = m_caches->separated->GetPage(node_number / per_page);
  return page != nullptr ? page->ReadAddress((node_number % per_page) * kSeparatedRecordBytes) : nullptr;
}

uint8_t* NetworkFile::RecordAt(uint32_t node_number) {
  if (m_read_only || !m_caches || !m_caches->separated) return nullptr;
  const uint32_t per_page = SeparatedRecordsPerPage(m_page_size);
  const uint64_t page_number = node_number / per_page;
  if (page_number > 0xFFFF) return nullptr;
  CountedLockGuard guard(m_lock);
  PageNode* page = m_caches->separated->GetPage(static_cast<uint16_t>(page_number));
  return page != nullptr ? page->WriteAddress((node_number % per_page) * kSeparatedRecordBytes) : nullptr;
}

int32_t NetworkFile::SeparatedValue(uint32_t reference) {
  const uint8_t* record = SeparatedRecord(reference);
  return record != nullptr ? static_cast<int32_t>(LoadU32(record + 8)) : -1;
}

const uint8_t* NetworkFile::NextRecord(ElementId& id) {
  const uint8_t* record = RecordAddress(id);
  std::optional<uint32_t> following;
  if (record != nullptr) {
    const std::optional<RecordLayout> layout = ComputeRecordLayout(record, m_page_size - id.offset);
    // A record that is not whole inside its page ends the page's walk: nothing after it can be trusted.
    if (layout) following = FollowingRecordOffset(record - id.offset, m_page_size, id.offset, layout->size);
  }
  id = following ? ElementId{id.page, static_cast<uint16_t>(*following)} : NextPage(id);
  return RecordAddress(id);
}

const uint8_t* NetworkFile::NextRecord(ElementId& id, const uint8_t* record, uint32_t size) {
  if (!m_read_only || record == nullptr || id.offset >= m_page_size) return NextRecord(id);
  const std::optional<uint32_t> following = FollowingRecordOffset(record - id.offset, m_page_size, id.offset, size);
  id = following ? ElementId{id.page, static_cast<uint16_t>(*following)} : NextPage(id);
  return Address(id);
}

bool NetworkFile::HasClass0Or8Link(const uint8_t* record, uint32_t available) {
  if (record == nullptr) return false;
  const std::optional<RecordLayout> layout = ComputeRecordLayout(record, available);
  if (!layout) return false;
  const NetworkRecord view(record, *layout);
  for (uint32_t i = 0; i < layout->link_count; ++i) {
    const uint16_t class_bits = view.LinkAt(i).class_word & 0x0F80u;
    if (class_bits == 0 || class_bits == 0x0400u) return true;
  }
  return false;
}

bool NetworkFile::CopyRecord(ElementId id, std::vector<uint8_t>& bytes) {
  const uint8_t* record = RecordAddress(id);
  if (record == nullptr) return false;
  const std::optional<RecordLayout> layout = ComputeRecordLayout(record, m_page_size - id.offset);
  if (!layout) return false;
  bytes.assign(record, record + layout->size);
  return true;
}

GeoPoint NetworkFile::NodePosition(ElementId id) {
  m_node_position_calls.fetch_add(1, std::memory_order_relaxed);
  if (!m_engine_link || !m_engine_link->IsAvailable()) return kUnknownPosition;
  EngineLink& link = *m_engine_link;
  // Records are copied out: the page of a link's target may replace this one in a small cache.
  std::vector<uint8_t> own_bytes;
  if (!CopyRecord(id, own_bytes)) return kUnknownPosition;
  const RecordLayout own_layout = *ComputeRecordLayout(own_bytes.data(), own_bytes.size());
  const NetworkRecord own(own_bytes.data(), own_layout);
  const uint32_t link_count = own_layout.link_count;

  EngineEnds p;
  if (!UsableEnds(link, own.ItemAt(0), p)) return kUnknownPosition;
  const ElementId first_target = own.LinkAt(0).target;
  if (link_count == 1) {
    if (const std::optional<GeoPoint> end = ChainEnd(link, own.ItemAt(0))) return *end;
  }

  // The second link: one of this crossing's own links that leads elsewhere than link 0, else a link of the
  // neighbour at link 0's far end that leads to a third crossing.
  std::optional<int32_t> second_id;
  uint32_t second_index = 0;
  bool own_link = false;
  for (uint32_t i = 1; i < link_count && !second_id; ++i) {
    if (own.LinkAt(i).target != first_target) {
      second_id = own.ItemAt(i);
      second_index = i;
      own_link = true;
    }
  }
  if (!second_id) {
    std::vector<uint8_t> neighbour_bytes;
    if (CopyRecord(first_target, neighbour_bytes)) {
      const RecordLayout neighbour_layout = *ComputeRecordLayout(neighbour_bytes.data(), neighbour_bytes.size());
      const NetworkRecord neighbour(neighbour_bytes.data(), neighbour_layout);
      const uint32_t back = own.LinkAt(0).ReverseLinkIndex();
      if (back < neighbour_layout.link_count) {
        const ElementId back_target = neighbour.LinkAt(back).target;
        for (uint32_t j = 0; j < neighbour_layout.link_count && !second_id; ++j) {
          if (j != back && neighbour.LinkAt(j).target != back_target) second_id = neighbour.ItemAt(j);
        }
      }
    }
  }
  GeoPoint fallback = link_count == 1 ? ToGeoPoint(p.front) : kUnknownPosition;
  if (link_count == 1 && !second_id) {
    // A crossing whose neighbour leads nowhere else (a piece alone in its level): no other geometry tells the
    // ends apart. On an upper level the crossings below at the piece's ends do: the one at this crossing's end
    // names it in its upper-level word. Without a level below, the index cell the writer filed the record under
    // tells when only one end lies in it; else the pair shares the ends by node number, the lower taking P's
    // first point. Node numbers follow the writer's spatial order, so that last rule is a guess.
    const bool first_named = NamedFromBelow(id, p.front).value_or(false);
    const bool last_named = NamedFromBelow(id, p.back).value_or(false);
    const bool first_in_cell = FiledUnderOwnPage(id, p.front);
    if (first_named != last_named) {
      fallback = ToGeoPoint(first_named ? p.front : p.back);
    } else if (first_in_cell != FiledUnderOwnPage(id, p.back)) {
      fallback = ToGeoPoint(first_in_cell ? p.front : p.back);
    } else if (const std::optional<bool> lower = LowerOfPair(own_bytes, first_target)) {
      fallback = ToGeoPoint(*lower ? p.front : p.back);
    }
  }
  EngineEnds q;
  if (!second_id || !UsableEnds(link, *second_id, q)) return fallback;

  // Two links over one road (both ends shared) cannot tell the ends apart: try another own link.
  const bool same_ends = (p.front == q.front && p.back == q.back) || (p.front == q.back && p.back == q.front);
  if (same_ends) {
    std::optional<int32_t> other_id;
    if (own_link) {
      for (uint32_t i = second_index + 1; i < link_count && !other_id; ++i) {
        if (own.LinkAt(i).target != first_target) other_id = own.ItemAt(i);
      }
    }
    if (other_id) {
      if (!UsableEnds(link, *other_id, q)) return fallback;
      own_link = true;
    } else {
      own_link = false;
    }
  }

  // With an own second link the crossing is the end both links share; with a link of the neighbour, the shared
  // end is the neighbour and the crossing is P's other end.
  const bool shared = p.front == q.front || p.front == q.back;
  return ToGeoPoint(shared == own_link ? p.front : p.back);
}

std::optional<GeoPoint> NetworkFile::ChainEnd(EngineLink& link, int32_t link_id) {
  const std::vector<int32_t> chain = link.Chain(link_id);
  if (chain.size() < 2) return std::nullopt;
  EngineEnds near_piece, next_piece;
  if (!UsableEnds(link, chain[0], near_piece) || !UsableEnds(link, chain[1], next_piece)) return std::nullopt;
  const auto joins = [&next_piece](const std::pair<float, float>& end) {
    return end == next_piece.front || end == next_piece.back;
  };
  const bool front_joins = joins(near_piece.front);
  const bool back_joins = joins(near_piece.back);
  if (front_joins == back_joins) return std::nullopt;
  return ToGeoPoint(front_joins ? near_piece.back : near_piece.front);
}

bool NetworkFile::FiledUnderOwnPage(ElementId id, const std::pair<float, float>& point) const {
  if (m_index_tree == nullptr || m_index_tree->IsEmpty()) return false;
  constexpr float kMargin = 1e-5f;  // the query only has to meet the cells around the point
  const DegreeRect around{point.first - kMargin, point.second - kMargin, point.first + kMargin,
                          point.second + kMargin};
  for (const IndexLeaf& leaf : m_index_tree->LeavesInRect(around, m_bounds, m_end.page)) {
    const DegreeRect& cell = leaf.cell;
    if (leaf.page == id.page && point.first >= cell.x1 && point.first <= cell.x2 && point.second >= cell.y1 &&
        point.second <= cell.y2) {
      return true;
    }
  }
  return false;
}

std::optional<bool> NetworkFile::NamedFromBelow(ElementId id, const std::pair<float, float>& point) {
  if (m_lower == nullptr || !m_lower->IsOpen()) return std::nullopt;
  constexpr float kMargin = 1e-5f;  // about a metre: the walk only has to reach the cells around the point
  const DegreeRect around{point.first - kMargin, point.second - kMargin, point.first + kMargin,
                          point.second + kMargin};
  // The optimiser merges the crossings of a level that share a position, so at most one crossing below lies on
  // the point. Only the crossings below that name this one can be it: their upper words are read, and a position
  // is computed for those alone, not for every crossing of the cells (a position may cost shape decodes).
  const ElementId end = m_lower->EndId();
  if (end == ElementId{0, 0}) return false;
  const std::vector<IndexLeaf> leaves =
      CandidateLeaves(m_lower->IndexTree(), around, m_lower->Bounds(), end.page).leaves;
  ElementHandle walk;
  for (size_t i = 0; i < leaves.size(); ++i) {
    const ElementId limit = i + 1 < leaves.size() ? ElementId{leaves[i + 1].page, 0} : end;
    for (walk.Attach(m_lower, ElementId{leaves[i].page, 0}); walk.HasRecord() && walk.Position() < limit;) {
      const NetworkRecord record = walk.Record();
      const ElementId before = walk.Position();
      if (record.Layout().HasUpperWord() && record.UpperElement() == id) {
        const GeoPoint position = m_lower->Position(before);
        if (position.x == point.first && position.y == point.second) return true;
        // Computing it may have fetched other pages of the level below in place of this one.
        walk.Attach(m_lower, before);
        if (!walk.HasRecord()) break;
      }
      walk.NextInFile();
      // A walk that does not move forward (a corrupt record) ends the cell instead of looping.
      if (!(before < walk.Position())) break;
    }
  }
  return false;
}

std::optional<bool> NetworkFile::LowerOfPair(const std::vector<uint8_t>& own_bytes, ElementId partner) {
  std::vector<uint8_t> partner_bytes;
  if (!CopyRecord(partner, partner_bytes)) return std::nullopt;
  const RecordLayout partner_layout = *ComputeRecordLayout(partner_bytes.data(), partner_bytes.size());
  if (partner_layout.link_count != 1) return std::nullopt;
  const uint32_t own_number = RecordHeader{LoadU32(own_bytes.data())}.NodeNumber();
  const uint32_t partner_number = RecordHeader{LoadU32(partner_bytes.data())}.NodeNumber();
  if (own_number == partner_number) return std::nullopt;
  return own_number < partner_number;
}

GeoPoint NetworkFile::Position(ElementId id) {
  if (m_positions == nullptr) {
    if (m_position_slot_count == 0) return NodePosition(id);
    const uint8_t* record = Address(id);
    if (record == nullptr) return kUnknownPosition;
    if (id.offset + 4u > m_page_size) return NodePosition(id);  // no whole header: NodePosition refuses it
    // A corrupt level may give two records one node number; they then share one kept position.
    const uint32_t node_number = RecordHeader{LoadU32(record)}.NodeNumber();
    if (node_number >= m_position_slot_count) return NodePosition(id);
    std::atomic<uint64_t>& slot = m_position_slots[node_number];
    const uint64_t kept = slot.load(std::memory_order_relaxed);
    if (kept != kUnknownSlot) {
      return GeoPoint{std::bit_cast<float>(static_cast<uint32_t>(kept >> 32)),
                      std::bit_cast<float>(static_cast<uint32_t>(kept))};
    }
    const GeoPoint position = NodePosition(id);
    const uint64_t bits = uint64_t{std::bit_cast<uint32_t>(position.x)} << 32 | std::bit_cast<uint32_t>(position.y);
    const bool unknown = position.x == kUnknownPosition.x && position.y == kUnknownPosition.y;
    if (!unknown && bits != kUnknownSlot) slot.store(bits, std::memory_order_relaxed);
    return position;
  }
  const uint8_t* record = RecordAddress(id);
  if (record == nullptr) return kUnknownPosition;
  const uint32_t node_number = RecordHeader{LoadU32(record)}.NodeNumber();
  uint8_t bytes[8];
  m_positions->Seek(static_cast<long>(node_number) * 8, 0);
  if (!m_positions->ReadBlock(bytes, sizeof(bytes))) return kUnknownPosition;
  return GeoPoint{LoadF32(bytes), LoadF32(bytes + 4)};
}

// ---- WholeNetworkFile -----------------------------------------------------------------------------------------

WholeNetworkFile::~WholeNetworkFile() { UnmapWholeFile(m_main_view); }

bool WholeNetworkFile::Open(const NetworkLevelSetup& setup) {
  StoreSetup(setup);
  m_main.clear();
  UnmapWholeFile(m_main_view);
  m_main_data = nullptr;
  m_separated_data.clear();
  // The whole kind serves reading only.
  if (!m_read_only || !IsValidNetworkPageSize(m_page_size)) return false;
  const uint64_t main_bytes = MainPartBytes(m_end, m_page_size);
  // Pages used as stored are mapped; a file that cannot be mapped, or is shorter than its pages, is read instead,
  // which then gives the answer for it.
  if (!setup.from_archive && !m_defragmented && MapWholeFile(setup.name, m_main_view)) {
    if (m_main_view.size >= main_bytes) {
      m_main_data = m_main_view.data;
    } else {
      UnmapWholeFile(m_main_view);
    }
  }
  if (m_main_data == nullptr) {
    std::unique_ptr<NetworkFileBackend> main_file =
        NetworkFileBackend::Create(setup.name.c_str(), 0, setup.from_archive);
    if (!main_file || !main_file->IsOpen()) return false;
    // The length is checked before the buffer is made: a description cannot make the reader allocate what the
    // file does not hold.
    bool read = main_bytes <= 0x7FFFFFFFu && HoldsAtLeast(*main_file, main_bytes);
    if (read) {
      m_main.assign(main_bytes, 0);
      read = main_file->ReadBlock(m_main.data(), static_cast<uint32_t>(main_bytes));
    }
    main_file->Close();
    if (!read) {
      m_main.clear();
      return false;
    }
    if (m_defragmented) {
      std::vector<uint8_t> expanded(m_page_size);
      for (uint32_t page = 0; page <= m_end.page; ++page) {
        uint8_t* stored = m_main.data() + static_cast<size_t>(page) * m_page_size;
        // A page that does not fit after expansion reads as empty, as the paged kind reads it.
        ExpandCompactPage(stored, expanded.data(), m_page_size, static_cast<uint16_t>(page));
        std::copy(expanded.begin(), expanded.end(), stored);
      }
    }
    m_main_data = m_main.empty() ? nullptr : m_main.data();
  }
  if (m_separated) {
    const uint64_t separated_bytes = SeparatedPartBytes(m_crossings, m_page_size);
    std::unique_ptr<NetworkFileBackend> separated_file =
        NetworkFileBackend::Create(SeparatedName(setup.name).c_str(), 0, setup.from_archive);
    bool present = separated_file && separated_file->IsOpen() && separated_bytes <= 0x7FFFFFFFu &&
                   HoldsAtLeast(*separated_file, separated_bytes);
    if (present) {
      m_separated_data.assign(separated_bytes, 0);
      present = separated_bytes == 0 ||
                separated_file->ReadBlock(m_separated_data.data(), static_cast<uint32_t>(separated_bytes));
    }
    if (separated_file) separated_file->Close();
    if (!present) {
      m_separated_data.clear();
      if (!SeparatedUnavailable()) return false;
    }
  }
  LoadIndexTree(setup);
  SetFlat(m_main_data);
  PreparePositionSlots();
  m_open = true;
  return true;
}

const uint8_t* WholeNetworkFile::RecordAddress(ElementId id) {
  if (m_main_data == nullptr || !InsideLevel(id)) return nullptr;
  return m_main_data + static_cast<size_t>(id.page) * m_page_size + id.offset;
}

uint8_t* WholeNetworkFile::WritableRecordAddress(ElementId) { return nullptr; }

void WholeNetworkFile::SetCacheSize(uint32_t) {}

const uint8_t* WholeNetworkFile::SeparatedRecord(uint32_t reference) {
  if (!m_separated || m_separated_missing || m_separated_data.empty()) return nullptr;
  const uint32_t node_number = reference & kMaxNodeNumber;
  if (node_number >= m_crossings) return nullptr;
  return m_separated_data.data() + SeparatedRecordPosition(node_number, m_page_size);
}

// ---- MappedNetworkFile ----------------------------------------------------------------------------------------

MappedNetworkFile::~MappedNetworkFile() {
  UnmapWholeFile(m_main_view);
  UnmapWholeFile(m_separated_view);
}

bool MapWholeFile(const NetworkPath& path, MappedFileView& view) {
  const std::u16string wide = WidePath(path);
  HANDLE file = CreateFileForMappingW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_RANDOM_ACCESS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The length the open found: the mapping below covers at least that much of the file.
  uint64_t size = 0;
  if (platform::GetFileSizeAtOpen(file, &size) == FALSE) {
    CloseHandle(file);
    return false;
  }
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) {
    CloseHandle(file);
    return false;
  }
  // The mapping took the file over: closing the mapping handle closes the file, and the view outlives both.
  const void* data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  CloseHandle(mapping);
  if (data == nullptr) return false;
  view.data = static_cast<const uint8_t*>(data);
  view.size = size;
  return true;
}

void UnmapWholeFile(MappedFileView& view) {
  if (view.data != nullptr) UnmapViewOfFile(view.data);
  view = MappedFileView{};
}

bool MappedNetworkFile::Open(const NetworkLevelSetup& setup) {
  StoreSetup(setup);
  UnmapWholeFile(m_main_view);
  UnmapWholeFile(m_separated_view);
  // Pages are used as stored: compact pages would be read as expanded ones.
  if (!m_read_only || m_defragmented || !IsValidNetworkPageSize(m_page_size)) return false;
  if (m_separated) {
    const bool present = MapWholeFile(SeparatedName(setup.name), m_separated_view) &&
                         m_separated_view.size >= SeparatedPartBytes(m_crossings, m_page_size);
    if (!present) {
      UnmapWholeFile(m_separated_view);
      if (!SeparatedUnavailable()) return false;
    }
  }
  LoadIndexTree(setup);
  if (!MapWholeFile(setup.name, m_main_view) || m_main_view.size < MainPartBytes(m_end, m_page_size)) {
    UnmapWholeFile(m_main_view);
    return false;
  }
  SetFlat(m_main_view.data);
  PreparePositionSlots();
  m_open = true;
  return true;
}

const uint8_t* MappedNetworkFile::RecordAddress(ElementId id) {
  if (m_main_view.data == nullptr || !InsideLevel(id)) return nullptr;
  return m_main_view.data + static_cast<size_t>(id.page) * m_page_size + id.offset;
}

uint8_t* MappedNetworkFile::WritableRecordAddress(ElementId) { return nullptr; }

void MappedNetworkFile::SetCacheSize(uint32_t) {}

const uint8_t* MappedNetworkFile::SeparatedRecord(uint32_t reference) {
  if (!m_separated || m_separated_missing || m_separated_view.data == nullptr) return nullptr;
  const uint32_t node_number = reference & kMaxNodeNumber;
  if (node_number >= m_crossings) return nullptr;
  return m_separated_view.data + SeparatedRecordPosition(node_number, m_page_size);
}
