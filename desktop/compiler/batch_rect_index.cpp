// The spatial index writer: quadtree sort, page packing and the branch levels.
#include "desktop/compiler/batch_rect_index.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform/kernel/atomic_file.h"

namespace {

constexpr float kUnitsPerDegree = 100000.0f;
constexpr float kDegreesPerUnit = 0.00001f;

// Up to this many entries go onto one page in the order they were added; more are sorted first.
constexpr size_t kUnsortedEntries = 63;

// The temporary arrays' records: rectangle, entry (or child page), quadtree key; 51 entries or 63 branch records
// on a 2048-byte page.
constexpr uint32_t kEntryRecordSize = 16 + rid::kEntrySize + 8;
constexpr uint32_t kEntryKeyOffset = 16 + rid::kEntrySize;
constexpr uint32_t kEntriesPerArrayPage = 51;
constexpr uint32_t kBranchRecordSize = 16 + 4 + 8;
constexpr uint32_t kBranchKeyOffset = 16 + 4;
constexpr uint32_t kBranchesPerArrayPage = 63;

// The writer's page cache: the finalisation's index pages and the lookup tables' temporary files share it.
constexpr uint32_t kPoolBytes = 64u * 1024u * 1024u;

// Degrees to whole map units and back, so the grid sees the bounds at the precision of the map. Values beyond the
// 32-bit range are held at its ends rather than overflowing.
float RoundTripDegrees(float degrees) {
  const double units = std::trunc(static_cast<double>(degrees) * kUnitsPerDegree);
  const double held = std::isnan(units) ? 0.0
                                        : std::clamp(units, double{std::numeric_limits<int32_t>::min()},
                                                     double{std::numeric_limits<int32_t>::max()});
  return static_cast<float>(static_cast<int32_t>(held)) * kDegreesPerUnit;
}

void WriteRect(uint8_t* p, const IntRect& r) {
  StoreU32(p, static_cast<uint32_t>(r.x1));
  StoreU32(p + 4, static_cast<uint32_t>(r.y1));
  StoreU32(p + 8, static_cast<uint32_t>(r.x2));
  StoreU32(p + 12, static_cast<uint32_t>(r.y2));
}
IntRect ReadRect(const uint8_t* p) {
  return IntRect{static_cast<int32_t>(LoadU32(p)), static_cast<int32_t>(LoadU32(p + 4)),
                 static_cast<int32_t>(LoadU32(p + 8)), static_cast<int32_t>(LoadU32(p + 12))};
}
void WriteKey(uint8_t* p, uint64_t key) {
  StoreU32(p, static_cast<uint32_t>(key));
  StoreU32(p + 4, static_cast<uint32_t>(key >> 32));
}

}  // namespace

std::string BatchRectIndex::IndexPath() const { return rid::IndexPath(m_level_name); }

// Appends pages to the temporary output; the header page is written first as a placeholder and again at the end.
class BatchRectIndex::PageSink {
 public:
  explicit PageSink(platform::AtomicOutput& output) : m_output(output) {}
  // The number the page will have.
  uint32_t Append(const uint8_t* page) {
    if (!m_output.Write(page, rid::kPageSize)) throw WriteFailed();
    return m_page_count++;
  }
  // Writes page 0 again, over the placeholder.
  bool RewriteHeader(const uint8_t* page) { return m_output.Rewind() && m_output.Write(page, rid::kPageSize); }
  uint32_t PageCount() const { return m_page_count; }
  struct WriteFailed {};

 private:
  platform::AtomicOutput& m_output;
  uint32_t m_page_count = 0;
};

void BatchRectIndex::Init(CompileSource* source, const std::string& level_name, float x1, float y1, float x2,
                          float y2, uint8_t flag) {
  m_source = source;
  // The temporary arrays, the finalisation's index pages and the lookup tables' temporary files share it.
  m_pool = FilePool::CreateWithBytes(kPoolBytes);
  m_lost_object = false;
  m_cancelled = false;
  m_grid.SetLevels(32);
  float min_x = RoundTripDegrees(x1), min_y = RoundTripDegrees(y1);
  float max_x = RoundTripDegrees(x2), max_y = RoundTripDegrees(y2);
  if (min_x > max_x) std::swap(min_x, max_x);
  if (min_y > max_y) std::swap(min_y, max_y);
  m_grid.SetBounds(min_x, min_y, max_x, max_y);
  m_level_name = level_name;
  m_flag = flag;
  m_entry_count = 0;
  m_apart_from = UINT64_MAX;
  m_entries = std::make_unique<TempRecordArray>(m_pool, kEntryRecordSize, kEntriesPerArrayPage);
  m_array_failed = !m_entries->Create();
  m_initialised = !level_name.empty();
}

BatchRectIndex::Record BatchRectIndex::MakeRecord(const IntRect& rect) const {
  Record record;
  record.rect = rid::Normalised(rect);
  // The centre in 64 bits: the sum of two far corners does not fit 32.
  const int32_t cx = static_cast<int32_t>((int64_t{record.rect.x1} + record.rect.x2) / 2);
  const int32_t cy = static_cast<int32_t>((int64_t{record.rect.y1} + record.rect.y2) / 2);
  record.key = m_grid.KeyOf(static_cast<float>(cx) * kDegreesPerUnit, static_cast<float>(cy) * kDegreesPerUnit);
  return record;
}

bool BatchRectIndex::AddObject(rid::OldInfo info, uint32_t id) {
  SourceObject object;
  if (m_source == nullptr || !m_source->GetObject(id, object)) {
    m_lost_object = true;
    return false;
  }
  return AddObject(object.bounds, info, id);
}

bool BatchRectIndex::AddObject(const IntRect& rect, rid::OldInfo info, uint32_t id) {
  const Record record = MakeRecord(rect);
  info.object_word = id;
  uint8_t bytes[kEntryRecordSize];
  WriteRect(bytes, record.rect);
  info.Write(bytes + 16);
  WriteKey(bytes + kEntryKeyOffset, record.key);
  if (m_entries == nullptr || m_array_failed || !m_entries->Append(bytes)) {
    m_array_failed = true;
    return false;
  }
  ++m_entry_count;
  return true;
}

void BatchRectIndex::StartPass(const std::string& name) {
  if (m_observer == nullptr) return;
  if (m_observer->ShouldCancel()) throw Aborted();
  m_observer->SetPassName(name);
}

std::unique_ptr<TempRecordArray> BatchRectIndex::NewBranchArray() const {
  auto array = std::make_unique<TempRecordArray>(m_pool, kBranchRecordSize, kBranchesPerArrayPage);
  if (!array->Create()) throw ArrayFailed();
  return array;
}

bool BatchRectIndex::BuildLevels() {
  if (!m_initialised || m_lost_object || m_array_failed || m_entries == nullptr) {
    m_entries.reset();
    return false;
  }
  platform::AtomicOutput output;
  bool ok = output.OpenA(IndexPath());
  if (ok) {
    PageSink sink(output);
    try {
      ok = Write(sink);
    } catch (const Aborted&) {
      ok = false;
    } catch (const PageSink::WriteFailed&) {
      ok = false;
    } catch (const ArrayFailed&) {
      ok = false;
    }
  }
  // The collected entries are gone after one build, whatever its result.
  m_entries.reset();
  return ok && output.Commit();
}

bool BatchRectIndex::Write(PageSink& sink) {
  uint8_t page[rid::kPageSize];
  rid::RidHeader::InitNew(page);
  sink.Append(page);
  uint32_t root = 0;

  const auto start_page = [&page](uint8_t tag) {
    std::fill(page, page + rid::kPageSize, uint8_t{0});
    page[0] = tag;
  };
  const auto set_count = [&page](uint32_t count) {
    StoreU16(page + rid::kCountOffset, static_cast<uint16_t>(count));
  };
  const auto read = [](const TempRecordArray& array, uint64_t index, uint8_t* bytes) {
    if (!array.Read(index, bytes)) throw ArrayFailed();
  };
  // A branch record for a finished page: its rectangle, its number and the key of the rectangle's centre.
  const auto emit = [this](TempRecordArray& array, const IntRect& bounds, uint32_t child) {
    const Record branch = MakeRecord(bounds);
    uint8_t bytes[kBranchRecordSize];
    WriteRect(bytes, branch.rect);
    StoreU32(bytes + 16, child);
    WriteKey(bytes + kBranchKeyOffset, branch.key);
    if (!array.Append(bytes)) throw ArrayFailed();
  };

  const uint64_t entry_count = m_entries->Count();
  if (entry_count > 0) {
    // Each part is ordered as it would be alone: the earlier entries end where they would without the later ones.
    const uint64_t split = std::min<uint64_t>(m_apart_from, entry_count);
    bool sorted = false;
    for (const auto& [first, end] : {std::pair<uint64_t, uint64_t>{0, split}, {split, entry_count}}) {
      if (end - first <= kUnsortedEntries) continue;
      if (!sorted) StartPass("Sorting entries");
      sorted = true;
      if (!m_entries->SortByKey(kEntryKeyOffset, first, end)) return false;
    }
    StartPass(sorted ? "Transferring entries" : "Transferring final entries");
    // Entry pages of up to 127 entries; one branch record per page with the union of its entries' rectangles.
    std::unique_ptr<TempRecordArray> branches = NewBranchArray();
    uint8_t bytes[kEntryRecordSize];
    for (uint64_t first = 0; first < entry_count; first += rid::kMaxEntries) {
      const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(rid::kMaxEntries, entry_count - first));
      start_page(rid::kEntryTag);
      set_count(count);
      IntRect bounds{};
      for (uint32_t i = 0; i < count; ++i) {
        read(*m_entries, first + i, bytes);
        const IntRect rect = ReadRect(bytes);
        if (i == 0) bounds = rect;
        rid::Widen(bounds, rect);
        std::copy(bytes + 16, bytes + 16 + rid::kEntrySize, page + rid::kRecordsOffset + rid::kEntrySize * i);
      }
      emit(*branches, bounds, sink.Append(page));
    }
    m_entries.reset();
    // Branch levels bottom-up until one page holds them all; that page is the root.
    uint8_t record[kBranchRecordSize];
    for (int level = 1;; ++level) {
      char suffix[32];
      std::snprintf(suffix, sizeof(suffix), " (level %d)", level);
      const uint64_t branch_count = branches->Count();
      if (branch_count <= rid::kMaxBranchRecords) {
        StartPass(std::string("Transferring final branches") + suffix);
        start_page(rid::kBranchTag);
        set_count(static_cast<uint32_t>(branch_count));
        for (uint32_t i = 0; i < branch_count; ++i) {
          read(*branches, i, record);
          rid::BranchRecord{ReadRect(record), LoadU32(record + 16)}.Write(
              page + rid::kRecordsOffset + rid::kBranchRecordSize * i);
        }
        root = sink.Append(page);
        break;
      }
      StartPass(std::string("Sorting branches") + suffix);
      if (!branches->SortByKey(kBranchKeyOffset)) return false;
      StartPass(std::string("Transferring branches") + suffix);
      std::unique_ptr<TempRecordArray> parents = NewBranchArray();
      for (uint64_t first = 0; first < branch_count; first += rid::kMaxBranchRecords) {
        const uint32_t count =
            static_cast<uint32_t>(std::min<uint64_t>(rid::kMaxBranchRecords, branch_count - first));
        start_page(rid::kBranchTag);
        set_count(count);
        IntRect bounds{};
        for (uint32_t i = 0; i < count; ++i) {
          read(*branches, first + i, record);
          const IntRect rect = ReadRect(record);
          if (i == 0) bounds = rect;
          rid::Widen(bounds, rect);
          rid::BranchRecord{rect, LoadU32(record + 16)}.Write(page + rid::kRecordsOffset +
                                                                    rid::kBranchRecordSize * i);
        }
        emit(*parents, bounds, sink.Append(page));
      }
      branches = std::move(parents);
    }
  }

  // The finished header: root and page count.
  rid::RidHeader::InitNew(page);
  rid::RidHeader::SetRootPage(page, root);
  rid::RidHeader::SetPageCount(page, sink.PageCount());
  return sink.RewriteHeader(page);
}
