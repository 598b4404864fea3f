// The route tree's byte stream and file. The stream is a 10-byte header (the root's first point in route units and
// the expected item count) and one record per item, breadth-first from the root: a full record is the link word, the
// child count, the pair count and the shape's step pairs (the first point comes from the parent's last); a reference
// record is a 4-byte word with bit 3 set naming an item by its number. All values little-endian.
//
// The stream may come from anywhere, so the reader checks every count against the bytes present, refuses a
// reference to item 0 or too far ahead, bounds the placeholders waiting for their records, and never follows a
// reference slot (a reference may name the item itself or an ancestor).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/byte_order.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/files.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/systime.h"
#include "platform/kernel/threads.h"
#include "routing/calculation/route_graph.h"

uint32_t RouteTreeChunkWaitMs(uint32_t bytes, int32_t bits_per_second) {
  if (bits_per_second <= 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(bytes) * 8000u / static_cast<uint64_t>(bits_per_second));
}

// ---- Writer -------------------------------------------------------------------------------------------------------

bool RouteGraph::RestartWriter() {
  m_writer = Writer{};
  m_writer.started = true;
  if (m_root != nullptr) m_writer.current.push_back(WriterEntry{m_root, false});
  return true;
}

int32_t RouteGraph::EncodeRecord(const WriterEntry& entry, uint8_t* out) {
  const RouteLink* item = entry.item;
  if (item == nullptr) return 0;
  if (entry.reference) {
    const int32_t number = item->ItemNumber();
    if (number < 1 || number > 0x07FFFFFF) return -1;
    const uint32_t word = (static_cast<uint32_t>(number) << route_link_word::kMagnitudeShift) |
                          route_link_word::kNegative |
                          (item->LinkWord() & (route_link_word::kLevelMask | route_link_word::kFlag));
    StoreU32(out, word);
    return 4;
  }
  // A full record with bit 3 set would read back as a reference.
  if ((item->LinkWord() & route_link_word::kNegative) != 0) return -1;
  if (item->GetChildren().size() > 255) return -1;
  std::vector<PolylinePair> pairs;
  try {
    pairs = EncodeRoutePolyline(item->GetPoints());
  } catch (const RoutePolylineTooLong&) {
    return -1;
  }
  StoreU32(out, item->LinkWord());
  out[4] = static_cast<uint8_t>(item->GetChildren().size());
  out[5] = static_cast<uint8_t>(pairs.size());
  size_t at = 6;
  for (const PolylinePair& pair : pairs) {
    out[at++] = static_cast<uint8_t>(pair.dx);
    out[at++] = static_cast<uint8_t>(pair.dy);
  }
  return static_cast<int32_t>(at);
}

int64_t RouteGraph::Produce(uint8_t* out, int64_t want) {
  Writer& w = m_writer;
  int64_t done = 0;
  uint8_t record[kRouteTreeLongestRecord];
  while (done < want) {
    if (w.spill_begin < w.spill_end) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(w.spill_end - w.spill_begin),
                                                              want - done));
      if (out != nullptr) std::memcpy(out + done, w.spill + w.spill_begin, n);
      w.spill_begin += n;
      done += static_cast<int64_t>(n);
      continue;
    }
    if (w.index >= w.current.size()) {
      if (w.next.empty()) {
        w.current.clear();
        w.index = 0;
        break;
      }
      w.current.swap(w.next);
      w.next.clear();
      w.index = 0;
      continue;
    }
    const WriterEntry entry = w.current[w.index++];
    const int32_t size = EncodeRecord(entry, record);
    if (size < 0) return -1;
    if (!entry.reference && entry.item != nullptr) {
      const std::vector<RouteLink*>& children = entry.item->GetChildren();
      for (size_t j = 0; j < children.size(); ++j) {
        if (children[j] != nullptr) {
          w.next.push_back(WriterEntry{children[j], entry.item->IsReference(static_cast<uint32_t>(j))});
        }
      }
    }
    const size_t fits = static_cast<size_t>(std::min<int64_t>(size, want - done));
    if (out != nullptr) std::memcpy(out + done, record, fits);
    done += static_cast<int64_t>(fits);
    std::memcpy(w.spill, record + fits, static_cast<size_t>(size) - fits);
    w.spill_begin = 0;
    w.spill_end = static_cast<size_t>(size) - fits;
  }
  w.position += done;
  return done;
}

int32_t RouteGraph::Serialise(uint8_t* buffer, int32_t offset, int32_t size) {
  if (buffer == nullptr || size < -1 || offset < 0) return 0;
  if (offset > 0 && offset < kRouteTreeHeaderBytes) return 0;
  if (offset == 0 && size != -1 && size < kRouteTreeHeaderBytes) return 0;
  CountedLockGuard guard(m_lock);
  if (LastComplete() < 1 || m_root == nullptr) return 0;
  const int64_t limit = size == -1 ? INT32_MAX : size;
  int32_t header = 0;
  if (offset == 0) {
    const RouteUnitPoint point =
        m_root->GetPoints().empty() ? RouteUnitPoint{} : DegreesToRouteUnits(m_root->GetPoints().front());
    StoreI32(buffer, point.x);
    StoreI32(buffer + 4, point.y);
    StoreU16(buffer + 8, static_cast<uint16_t>(ExpectedItems() & 0xFFFF));
    header = kRouteTreeHeaderBytes;
  }
  const int64_t target = static_cast<int64_t>(offset) + header;
  if (!m_writer.started || target < m_writer.position ||
      (target == m_writer.position && target == kRouteTreeHeaderBytes)) {
    RestartWriter();
  }
  while (m_writer.position < target) {
    const int64_t skipped = Produce(nullptr, target - m_writer.position);
    if (skipped < 0) {
      m_writer.started = false;
      return -1;
    }
    if (skipped == 0) return header;  // the stream ends before the offset
  }
  const int64_t produced = Produce(buffer + header, limit - header);
  if (produced < 0) {
    m_writer.started = false;
    return -1;
  }
  return static_cast<int32_t>(header + produced);
}

// ---- Reader -------------------------------------------------------------------------------------------------------

void RouteGraph::FinishParentLocked(const ParentEntry& entry) {
  const int32_t number = entry.item->ItemNumber();
  if (number > LastComplete()) m_last_complete.store(number, std::memory_order_release);
}

bool RouteGraph::SeekOpenSlot() {
  CountedLockGuard guard(m_lock);
  Reader& r = m_reader;
  for (;;) {
    if (r.parent >= r.current.size()) {
      if (r.next.empty()) return false;
      r.current.swap(r.next);
      r.next.clear();
      r.parent = 0;
      r.slot = 0;
      continue;
    }
    const ParentEntry& entry = r.current[r.parent];
    if (r.slot < entry.item->GetChildren().size()) return true;
    // Every slot filled, or none to fill: the parent's record and all its slots are final.
    FinishParentLocked(entry);
    ++r.parent;
    r.slot = 0;
  }
}

namespace {

RouteUnitPoint AddStep(RouteUnitPoint point, int8_t dx, int8_t dy) {
  // Wrapping sums: a hostile stream may walk the running point anywhere, but never into undefined arithmetic.
  point.x = static_cast<int32_t>(static_cast<uint32_t>(point.x) + static_cast<uint32_t>(static_cast<int32_t>(dx)));
  point.y = static_cast<int32_t>(static_cast<uint32_t>(point.y) + static_cast<uint32_t>(static_cast<int32_t>(dy)));
  return point;
}

// The degrees of a point in route units, nudged by a float step or two where narrowing to float landed below the
// unit, so that converting back gives the same units: a tree read and written again gives the same bytes.
float ExactCoordinate(int32_t unit, float value) {
  const auto units_of = [](float v) { return DegreesToRouteUnits(GeoPoint{v, 0.0f}).x; };
  for (int step = 0; step < 4; ++step) {
    const int32_t got = units_of(value);
    if (got == unit) break;
    value = std::nextafter(value, got < unit ? HUGE_VALF : -HUGE_VALF);
  }
  return units_of(value) == unit ? value : RouteUnitsToDegrees(RouteUnitPoint{unit, 0}).x;
}

GeoPoint ExactDegrees(RouteUnitPoint units) {
  const GeoPoint p = RouteUnitsToDegrees(units);
  return GeoPoint{ExactCoordinate(units.x, p.x), ExactCoordinate(units.y, p.y)};
}

}  // namespace

bool RouteGraph::CompleteRecord() {
  CountedLockGuard guard(m_lock);
  Reader& r = m_reader;
  const int32_t number = r.full_records + 1;
  if (r.record.GetLevel() == 0) m_available.fetch_add(1, std::memory_order_acq_rel);
  RouteLink* entry = nullptr;
  const auto found = m_number_index.find(number);
  if (found != m_number_index.end()) {
    entry = found->second;  // a placeholder made by an earlier reference
  } else {
    entry = NewItem(false);
    m_number_index[number] = entry;
  }
  *entry = r.record;
  entry->SetItemNumber(number);
  r.full_records = number;
  r.field = Field::kWord;
  if (number == 1) {
    m_root = entry;
    r.current.assign(1, ParentEntry{entry, r.running});
    r.parent = 0;
    r.slot = 0;
    return true;
  }
  ParentEntry& parent = r.current[r.parent];
  parent.item->Children()[r.slot] = entry;
  r.next.push_back(ParentEntry{entry, r.running});
  ++r.slot;
  return true;
}

int32_t RouteGraph::ParseRecords(const uint8_t* data, int32_t size) {
  Reader& r = m_reader;
  int32_t pos = 0;
  for (;;) {
    if (r.field == Field::kWord && r.pending_count == 0 && r.full_records > 0 && !SeekOpenSlot()) {
      r.complete = true;
      m_available.store(ExpectedItems(), std::memory_order_release);
      break;
    }
    if (pos >= size) break;
    switch (r.field) {
      case Field::kWord: {
        while (r.pending_count < 4 && pos < size) r.pending[r.pending_count++] = data[pos++];
        if (r.pending_count < 4) break;
        r.pending_count = 0;
        r.word = LoadU32(r.pending);
        if ((r.word & route_link_word::kNegative) == 0) {
          r.field = Field::kChildCount;
          break;
        }
        // A reference record: it fills the current slot with the item it names.
        if (r.full_records == 0) return -1;  // the root cannot be a reference
        const uint32_t named = r.word >> route_link_word::kMagnitudeShift;
        CountedLockGuard guard(m_lock);
        const int64_t known = static_cast<int64_t>(m_number_index.size());
        if (named == 0 || static_cast<int64_t>(named) > known + kRouteTreeMaxPlaceholders) return -1;
        const int64_t waiting = std::max<int64_t>(known, named) - r.full_records;
        if (waiting > kRouteTreeMaxPlaceholders) return -1;
        ParentEntry& parent = r.current[r.parent];
        // Only the first 16 slots can be marked as references; an unmarked one would be followed as a child.
        if (r.slot >= RouteLink::kReferenceBits) return -1;
        for (int64_t number = known + 1; number <= static_cast<int64_t>(named); ++number) {
          RouteLink* placeholder = NewItem(false);
          placeholder->SetItemNumber(static_cast<int32_t>(number));
          m_number_index[static_cast<int32_t>(number)] = placeholder;
        }
        parent.item->Children()[r.slot] = m_number_index[static_cast<int32_t>(named)];
        parent.item->SetReferenceMask(static_cast<uint16_t>(parent.item->ReferenceMask() | (1u << r.slot)));
        ++r.slot;
        break;
      }
      case Field::kChildCount:
        r.child_count = data[pos++];
        r.field = Field::kPairCount;
        break;
      case Field::kPairCount: {
        r.pair_count = data[pos++];
        r.pairs_read = 0;
        r.running = r.full_records == 0 ? r.header_point : r.current[r.parent].end;
        r.record = RouteLink();
        r.record.SetLinkWord(r.word);
        r.record.Children().assign(r.child_count, nullptr);
        const GeoPoint first = ExactDegrees(r.running);
        r.record.Points().reserve(r.pair_count + 1);
        r.record.Points().push_back(first);
        {
          CountedLockGuard guard(m_lock);
          WidenBoundsLocked(first);
        }
        r.field = Field::kPairs;
        if (r.pair_count == 0) CompleteRecord();
        break;
      }
      case Field::kPairs: {
        CountedLockGuard guard(m_lock);
        while (r.pairs_read < r.pair_count && pos < size) {
          r.pending[r.pending_count++] = data[pos++];
          if (r.pending_count < 2) continue;
          r.pending_count = 0;
          r.running = AddStep(r.running, static_cast<int8_t>(r.pending[0]), static_cast<int8_t>(r.pending[1]));
          const GeoPoint point = ExactDegrees(r.running);
          r.record.Points().push_back(point);
          WidenBoundsLocked(point);
          ++r.pairs_read;
        }
        if (r.pairs_read == r.pair_count) CompleteRecord();
        break;
      }
    }
  }
  return pos;
}

int32_t RouteGraph::Parse(const uint8_t* buffer, int32_t size, bool first) {
  if (size < 0 || (buffer == nullptr && size > 0)) return -1;
  int32_t consumed = 0;
  if (first) {
    if (size < kRouteTreeHeaderBytes) return -1;
    CountedLockGuard guard(m_lock);
    ResetLocked();
    m_reader = Reader{};
    m_reader.header_read = true;
    m_reader.header_point = RouteUnitPoint{LoadI32(buffer), LoadI32(buffer + 4)};
    m_reader.running = m_reader.header_point;
    const GeoPoint point = ExactDegrees(m_reader.header_point);
    m_bounds = RouteGraphBounds{point.x, point.y, point.x, point.y};
    m_expected.store(LoadU16(buffer + 8), std::memory_order_release);
    m_stream_length.store(kRouteTreeHeaderBytes, std::memory_order_release);
    consumed = kRouteTreeHeaderBytes;
  } else if (!m_reader.header_read || m_reader.failed) {
    return -1;
  }
  if (m_reader.complete) return consumed;
  const int32_t records = ParseRecords(buffer + consumed, size - consumed);
  if (records < 0) {
    m_reader.failed = true;
    return -1;
  }
  m_stream_length.fetch_add(records, std::memory_order_acq_rel);
  return consumed + records;
}

// ---- Files --------------------------------------------------------------------------------------------------------

bool RouteGraph::WriteFile(const WCHAR* name) {
  if (name == nullptr || name[0] == 0) return false;
  const std::string host = platform::HostPath(name);
  if (host.empty()) return false;
  platform::AtomicOutput output;
  if (!output.Open(host)) return false;
  uint8_t buffer[kRouteTreeFileChunk];
  int64_t offset = 0;
  for (;;) {
    if (offset > INT32_MAX - kRouteTreeFileChunk) return false;
    const int32_t produced = Serialise(buffer, static_cast<int32_t>(offset), kRouteTreeFileChunk);
    if (produced <= 0) {
      // Nothing at offset 0 means there is no tree to write; a refusal means a record could not be encoded.
      if (produced < 0 || offset == 0) return false;
      break;
    }
    if (!output.Write(buffer, static_cast<size_t>(produced))) return false;
    offset += produced;
    if (produced < kRouteTreeFileChunk) break;
  }
  // An uncommitted output removes its temporary file, so every early return above leaves the target as it was.
  return output.Commit();
}

bool RouteGraph::ReadFile(const WCHAR* name, int32_t bits_per_second) {
  if (name == nullptr) return false;
  FILE* file = _wfopen(name, u"rb");
  if (file == nullptr) return false;
  uint8_t buffer[kRouteTreeFileChunk];
  bool first = true;
  bool ok = true;
  for (;;) {
    const size_t read = std::fread(buffer, 1, sizeof buffer, file);
    if (read < sizeof buffer && std::ferror(file) != 0) {
      ok = false;
      break;
    }
    if (read == 0 && !first) break;
    const DWORD began = GetTickCount();
    const int32_t consumed = Parse(buffer, static_cast<int32_t>(read), first);
    first = false;
    // Pacing as if the chunk had come over a link of that rate: sleep the rest of the wait, never spin.
    const uint32_t wait = RouteTreeChunkWaitMs(static_cast<uint32_t>(read), bits_per_second);
    for (;;) {
      const DWORD elapsed = GetTickCount() - began;
      if (elapsed >= wait) break;
      Sleep(wait - elapsed);
    }
    if (consumed < 0) {
      ok = false;
      break;
    }
    if (read < sizeof buffer || consumed != static_cast<int32_t>(read)) break;
  }
  if (std::fclose(file) != 0) ok = false;
  return ok && m_reader.complete;
}
