// The spatial index writer: quadtree sort, page packing and the branch levels.
#include "desktop/compiler/batch_rect_index.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "foundation/fsr_temporary_output.h"

namespace {

constexpr float kUnitsPerDegree = 100000.0f;
constexpr float kDegreesPerUnit = 0.00001f;

// Up to this many entries go onto one page in the order they were added; more are sorted first.
constexpr size_t kUnsortedEntries = 63;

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

}  // namespace

std::string BatchRectIndex::IndexPath() const {
  // A level named after its index file keeps that name; any other gets the extension.
  const size_t dot = m_level_name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : m_level_name.substr(dot + 1);
  return extension == "rid" || extension == "RID" ? m_level_name : m_level_name + ".rid";
}

// Appends pages to the temporary output; the header page is written first as a placeholder and again at the end.
class BatchRectIndex::PageSink {
 public:
  explicit PageSink(fsr::TemporaryOutput& output) : m_output(output) {}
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
  fsr::TemporaryOutput& m_output;
  uint32_t m_page_count = 0;
};

void BatchRectIndex::Init(CompileSource* source, const std::string& level_name, float x1, float y1, float x2,
                          float y2, uint8_t flag) {
  m_source = source;
  // The finalisation reopens the index and the lookup tables collect their records through it.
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
  m_entries.clear();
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
  Record record = MakeRecord(rect);
  info.object_word = id;
  record.info = info;
  m_entries.push_back(record);
  ++m_entry_count;
  return true;
}

void BatchRectIndex::StartPass(const std::string& name) {
  if (m_observer == nullptr) return;
  if (m_observer->ShouldCancel()) throw Aborted();
  m_observer->SetPassName(name);
}

bool BatchRectIndex::BuildLevels() {
  if (!m_initialised || m_lost_object) return false;
  fsr::TemporaryOutput output(IndexPath());
  if (!output.Create()) return false;
  PageSink sink(output);
  try {
    if (!Write(sink)) return false;
  } catch (const Aborted&) {
    return false;
  } catch (const PageSink::WriteFailed&) {
    return false;
  }
  return output.Commit();
}

bool BatchRectIndex::Write(PageSink& sink) {
  uint8_t page[rid::kPageSize];
  rid::RidHeader::InitNew(page);
  sink.Append(page);
  uint32_t root = 0;

  const auto by_key = [](const Record& a, const Record& b) { return a.key < b.key; };
  const auto start_page = [&page](uint8_t tag) {
    std::fill(page, page + rid::kPageSize, uint8_t{0});
    page[0] = tag;
  };
  const auto set_count = [&page](uint32_t count) {
    rid::WriteU16(page + rid::kCountOffset, static_cast<uint16_t>(count));
  };

  if (!m_entries.empty()) {
    if (m_entries.size() > kUnsortedEntries) {
      StartPass("Sorting entries");
      std::sort(m_entries.begin(), m_entries.end(), by_key);
      StartPass("Transferring entries");
    } else {
      StartPass("Transferring final entries");
    }
    // Entry pages of up to 127 entries; one branch record per page with the union of its entries' rectangles.
    std::vector<Record> branches;
    for (size_t first = 0; first < m_entries.size(); first += rid::kMaxEntries) {
      const size_t count = std::min<size_t>(rid::kMaxEntries, m_entries.size() - first);
      start_page(rid::kEntryTag);
      set_count(static_cast<uint32_t>(count));
      IntRect bounds = m_entries[first].rect;
      for (size_t i = 0; i < count; ++i) {
        rid::Widen(bounds, m_entries[first + i].rect);
        m_entries[first + i].info.Write(page + rid::kRecordsOffset + rid::kEntrySize * i);
      }
      Record branch = MakeRecord(bounds);
      branch.child = sink.Append(page);
      branches.push_back(branch);
    }
    // Branch levels bottom-up until one page holds them all; that page is the root.
    for (int level = 1;; ++level) {
      char suffix[32];
      std::snprintf(suffix, sizeof(suffix), " (level %d)", level);
      if (branches.size() <= rid::kMaxBranchRecords) {
        StartPass(std::string("Transferring final branches") + suffix);
        start_page(rid::kBranchTag);
        set_count(static_cast<uint32_t>(branches.size()));
        for (size_t i = 0; i < branches.size(); ++i) {
          rid::BranchRecord{branches[i].rect, branches[i].child}.Write(page + rid::kRecordsOffset +
                                                                         rid::kBranchRecordSize * i);
        }
        root = sink.Append(page);
        break;
      }
      StartPass(std::string("Sorting branches") + suffix);
      std::sort(branches.begin(), branches.end(), by_key);
      StartPass(std::string("Transferring branches") + suffix);
      std::vector<Record> parents;
      for (size_t first = 0; first < branches.size(); first += rid::kMaxBranchRecords) {
        const size_t count = std::min<size_t>(rid::kMaxBranchRecords, branches.size() - first);
        start_page(rid::kBranchTag);
        set_count(static_cast<uint32_t>(count));
        IntRect bounds = branches[first].rect;
        for (size_t i = 0; i < count; ++i) {
          rid::Widen(bounds, branches[first + i].rect);
          rid::BranchRecord{branches[first + i].rect, branches[first + i].child}.Write(
              page + rid::kRecordsOffset + rid::kBranchRecordSize * i);
        }
        Record parent = MakeRecord(bounds);
        parent.child = sink.Append(page);
        parents.push_back(parent);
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
