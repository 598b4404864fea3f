// Style sets: the records, the four tables and the "MPL1".."MPL6" reader and the version-6 writer.
#include "display/style_set.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "foundation/byte_order.h"
#include "platform/kernel/atomic_file.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dib.h"
#include "platform/kernel/codepage.h"

// Where the bytes of a style-set file come from: the stream of a file or bytes in memory. Every take moves the
// whole count or fails without moving anything, so a cut file never leaves a field half read.
class StyleSource {
 public:
  virtual ~StyleSource() = default;
  virtual bool Take(void* buffer, size_t count) = 0;
  // Bytes left to read; every length and count of the file is checked against it before anything is allocated.
  virtual uint64_t Remaining() const = 0;
};

namespace {

// Reads from bytes it only borrows, so the caller's buffer must outlive the source. A null pointer
// counts as zero bytes, whatever size was passed.
class MemorySource final : public StyleSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : m_data(data), m_left(data == nullptr ? 0 : size) {}
  bool Take(void* buffer, size_t count) override {
    if (count > m_left) return false;
    if (count != 0) std::memcpy(buffer, m_data, count);
    m_data += count;
    m_left -= count;
    return true;
  }
  uint64_t Remaining() const override { return m_left; }

 private:
  const uint8_t* m_data;
  size_t m_left;
};

// Starts where the stream stands: at position 100 of a 250-byte file, 150 bytes remain. That
// amount is worked out once, so nothing else may move the stream while the source is in use.
class RawFileSource final : public StyleSource {
 public:
  explicit RawFileSource(RawFile& stream) : m_stream(stream) {
    const uint32_t position = stream.Seek(0, 1);
    const uint32_t size = stream.Size();
    m_left = position == 0xFFFFFFFFu || size < position ? 0 : size - position;
  }
  bool Take(void* buffer, size_t count) override {
    if (count > m_left) return false;
    if (count == 0) return true;
    const uint32_t moved = m_stream.Read(buffer, static_cast<uint32_t>(count));
    m_left -= std::min<uint64_t>(moved, m_left);
    return moved == count;
  }
  uint64_t Remaining() const override { return m_left; }

 private:
  RawFile& m_stream;
  uint64_t m_left = 0;
};

// Little-endian fields taken from a style source.
bool TakeU16(StyleSource& source, uint16_t& value) {
  uint8_t b[2];
  if (!source.Take(b, 2)) return false;
  value = LoadU16(b);
  return true;
}

bool TakeI16(StyleSource& source, int16_t& value) {
  uint8_t b[2];
  if (!source.Take(b, 2)) return false;
  value = LoadI16(b);
  return true;
}

bool TakeU32(StyleSource& source, uint32_t& value) {
  uint8_t b[4];
  if (!source.Take(b, 4)) return false;
  value = LoadU32(b);
  return true;
}

bool TakeF32(StyleSource& source, float& value) {
  uint8_t b[4];
  if (!source.Take(b, 4)) return false;
  value = LoadF32(b);
  return true;
}

// A packed bitmap the render style can hand to the DIB functions: a header they accept and every byte of the
// colour table and (uncompressed) rows present.
bool ValidPackedBitmap(const std::vector<uint8_t>& bytes) {
  platform::gdi::DibFormat format;
  std::string error;
  if (!platform::gdi::ParseDibInfo(bytes.data(), bytes.size(), format, error)) return false;
  if (format.compression == BI_RGB || format.compression == BI_BITFIELDS) {
    return bytes.size() >= format.info_size + format.ImageSize();
  }
  return bytes.size() > format.info_size;
}

// Bytes of the Style part of a record in version v.
size_t StylePartSize(int version) { return 6 + (version > 2 ? 4 : 0) + (version > 4 ? 4 : 0); }

// The smallest a record of each type can be in version v; record counts are checked against it.
size_t MinimumPartSize(const LineStyle*, int) { return 12; }
// The first parameter only picks the overload by its type. A point record is smallest without an
// image: just a zero length in version 6, just the 40-byte bitmap header before.
size_t MinimumPartSize(const PointStyle*, int version) { return version >= 6 ? 4 : 40; }
// An empty face name leaves only its 2-byte length. Version 1 gives 2 + 4 + 4 + 2 + 4 = 16 bytes,
// version 6 gives 2 + 4 + 2 + 2 + 4 + 4 = 18.
size_t MinimumPartSize(const TextStyle*, int version) { return 2 + 4 + (version == 1 ? 4 : 2) + 2 + 4 + (version >= 2 ? 4 : 0); }
size_t MinimumPartSize(const AreaStyle*, int version) { return 4 + (version > 3 ? 4 : 0); }

// Takes 6 bytes up to version 2, 10 in versions 3 and 4, and 14 from 5 on. A scale the version
// lacks leaves the record's field alone. StylePartSize and WriteStylePart must keep the same
// thresholds.
bool ReadStylePart(StyleSource& source, Style& style, int version) {
  if (!TakeU16(source, style.id) || !TakeI16(source, style.order) || !TakeU16(source, style.reservedValue)) {
    return false;
  }
  if (version > 2 && !TakeF32(source, style.maxScale)) return false;
  if (version > 4 && !TakeF32(source, style.labelScale)) return false;
  return true;
}

void WriteStylePart(std::vector<uint8_t>& out, const Style& style, int version) {
  AppendU16(out, style.id);
  AppendU16(out, static_cast<uint16_t>(style.order));
  AppendU16(out, style.reservedValue);
  if (version > 2) AppendF32(out, style.maxScale);
  if (version > 4) AppendF32(out, style.labelScale);
}

bool ReadPart(StyleSource& source, LineStyle& style, int) {
  return TakeU16(source, style.width) && TakeU32(source, style.color) && TakeU16(source, style.overlayWidth) &&
         TakeU32(source, style.overlayColor);
}

bool WritePart(std::vector<uint8_t>& out, const LineStyle& style, int) {
  AppendU16(out, style.width);
  AppendU32(out, style.color);
  AppendU16(out, style.overlayWidth);
  AppendU32(out, style.overlayColor);
  return true;
}

// Version 6: a 32-bit length and that many bytes of packed bitmap (0: none).
bool ReadBitmap(StyleSource& source, std::vector<uint8_t>& bitmap) {
  uint32_t length = 0;
  if (!TakeU32(source, length) || length > source.Remaining()) return false;
  std::vector<uint8_t> bytes(length);
  if (!source.Take(bytes.data(), length)) return false;
  if (length != 0 && !ValidPackedBitmap(bytes)) return false;
  bitmap = std::move(bytes);
  return true;
}

// Versions 1 to 5: a BITMAPINFOHEADER (bit count 0: no bitmap, nothing follows), a 16-entry colour-table area, a
// signed 16-bit pixel-data size and the rows. The packed bitmap takes from the colour area the entries its header
// asks for; more than the area's 16 cannot be there and are refused, as are negative sizes.
bool ReadOldBitmap(StyleSource& source, std::vector<uint8_t>& bitmap) {
  constexpr size_t kHeaderSize = 40;
  constexpr size_t kColourArea = 64;
  uint8_t header[kHeaderSize];
  if (!source.Take(header, kHeaderSize)) return false;
  const uint16_t bit_count = LoadU16(header + 14);
  if (bit_count == 0) {
    bitmap.clear();
    return true;
  }
  uint8_t colours[kColourArea];
  int16_t pixel_bytes = 0;
  if (!source.Take(colours, kColourArea) || !TakeI16(source, pixel_bytes) || pixel_bytes < 0 ||
      static_cast<uint64_t>(pixel_bytes) > source.Remaining()) {
    return false;
  }
  uint32_t entries = 0;
  if (bit_count <= 8) {
    const uint32_t used = LoadU32(header + 32);
    // A used count of 0 means the full palette: 4 bits give 16 entries, which just fit, while 8
    // bits give 256 and are refused. The test for 8 bits or fewer also keeps the shift in range.
    entries = used != 0 ? used : (1u << bit_count);
  }
  if (entries > kColourArea / 4) return false;
  std::vector<uint8_t> bytes(header, header + kHeaderSize);
  bytes.insert(bytes.end(), colours, colours + entries * 4);
  const size_t rows_at = bytes.size();
  bytes.resize(rows_at + static_cast<size_t>(pixel_bytes));
  if (!source.Take(bytes.data() + rows_at, static_cast<size_t>(pixel_bytes)) || !ValidPackedBitmap(bytes)) {
    return false;
  }
  bitmap = std::move(bytes);
  return true;
}

// Image and mask share one encoding, chosen by version. The mask is read only after a non-empty
// image, because the writer stops after a zero image length; reading on would swallow the next
// record.
bool ReadPart(StyleSource& source, PointStyle& style, int version) {
  auto read = version >= 6 ? ReadBitmap : ReadOldBitmap;
  if (!read(source, style.image)) return false;
  style.mask.clear();
  return style.image.empty() || read(source, style.mask);
}

// Only version 6 can hold the packed bitmaps as they are. A bitmap the reader would refuse is not written.
bool WritePart(std::vector<uint8_t>& out, const PointStyle& style, int version) {
  if (version < 6) return false;
  AppendU32(out, static_cast<uint32_t>(style.image.size()));
  if (style.image.empty()) return true;
  if (!ValidPackedBitmap(style.image) || (!style.mask.empty() && !ValidPackedBitmap(style.mask))) return false;
  out.insert(out.end(), style.image.begin(), style.image.end());
  AppendU32(out, static_cast<uint32_t>(style.mask.size()));
  out.insert(out.end(), style.mask.begin(), style.mask.end());
  return true;
}

// A face name is stored as its length without the terminator, the bytes and a terminator: "Arial"
// is 5 and then 6 bytes. A length of 0 has no terminator and leaves faceName unchanged.
bool ReadPart(StyleSource& source, TextStyle& style, int version) {
  int16_t length = 0;
  if (!TakeI16(source, length) || length < 0 || static_cast<size_t>(length) > kMaxFaceNameLength) return false;
  if (length != 0) {
    char name[kMaxFaceNameLength + 1];
    if (!source.Take(name, static_cast<size_t>(length) + 1)) return false;
    style.faceName.assign(name, std::find(name, name + length, '\0'));
  }
  if (!TakeF32(source, style.size)) return false;
  if (version == 1) {
    uint16_t bold = 0;
    uint16_t italic = 0;
    if (!TakeU16(source, bold) || !TakeU16(source, italic)) return false;
    // Version 1 keeps bold and italic in words of their own, and only the lowest bit of each
    // counts; both set give flags 3.
    style.flags = static_cast<uint8_t>((bold & 1) | ((italic & 1) << 1));
    style.reserved5 = 0;
    style.reserved3 = 1;
  } else {
    uint16_t options = 0;
    if (!TakeU16(source, options)) return false;
    // From version 2 on, one word packs three fields: bits 0 to 2 flags, 3 to 7 reserved5, 8 to 10
    // reserved3. 0x010B gives flags 3, reserved5 1 and reserved3 1.
    style.flags = static_cast<uint8_t>(options & 7);
    style.reserved5 = static_cast<uint8_t>((options >> 3) & 31);
    style.reserved3 = static_cast<uint8_t>((options >> 8) & 7);
  }
  if (!TakeU16(source, style.reservedWord) || !TakeU32(source, style.textColor)) return false;
  if (version == 1) {
    style.haloColor = 0xFFFFFF;
    return true;
  }
  return TakeU32(source, style.haloColor);
}

bool WritePart(std::vector<uint8_t>& out, const TextStyle& style, int version) {
  const size_t length = std::min(style.faceName.find('\0'), style.faceName.size());
  if (length > kMaxFaceNameLength) return false;
  AppendU16(out, static_cast<uint16_t>(length));
  if (length != 0) {
    out.insert(out.end(), style.faceName.begin(), style.faceName.begin() + static_cast<std::ptrdiff_t>(length));
    out.push_back(0);
  }
  AppendF32(out, style.size);
  if (version == 1) {
    AppendU16(out, style.flags & kTextBold);
    AppendU16(out, (style.flags & kTextItalic) >> 1);
  } else {
    AppendU16(out, static_cast<uint16_t>((style.flags & 7) | ((style.reserved5 & 31) << 3) |
                                      ((style.reserved3 & 7) << 8)));
  }
  AppendU16(out, style.reservedWord);
  AppendU32(out, style.textColor);
  if (version >= 2) AppendU32(out, style.haloColor);
  return true;
}

// Up to version 3 the record's own part is the colour alone. Later a 32-bit flag follows, and any
// non-zero value means 8 pattern bytes come next. The reset makes a record without a pattern fall
// back to fillColor.
bool ReadPart(StyleSource& source, AreaStyle& style, int version) {
  if (!TakeU32(source, style.fillColor)) return false;
  style.pattern.reset();
  if (version <= 3) return true;
  uint32_t has_pattern = 0;
  if (!TakeU32(source, has_pattern)) return false;
  if (has_pattern == 0) return true;
  AreaPattern pattern;
  if (!source.Take(pattern.rows.data(), pattern.rows.size())) return false;
  style.pattern = pattern;
  return true;
}

bool WritePart(std::vector<uint8_t>& out, const AreaStyle& style, int version) {
  AppendU32(out, style.fillColor);
  if (version <= 3) return true;
  AppendU32(out, style.pattern ? 1 : 0);
  if (style.pattern) out.insert(out.end(), style.pattern->rows.begin(), style.pattern->rows.end());
  return true;
}

template <class Record>
bool ReadRecord(StyleSource& source, Record& record, int version) {
  if (!ReadStylePart(source, record, version) || !ReadPart(source, record, version)) return false;
  // A label scale stored as 0, or absent before version 5, becomes half of maxScale: 16 gives 8,
  // and 0 stays 0. The derived value lives in the record, so writing the set stores it.
  if (record.labelScale == 0) record.labelScale = record.maxScale * 0.5f;
  return true;
}

template <class Record>
bool WriteRecord(std::vector<uint8_t>& out, const Record& record, int version) {
  WriteStylePart(out, record, version);
  return WritePart(out, record, version);
}

template <class Record>
void AssignSame(Record& to, const Style& from) {
  if (const auto* same = dynamic_cast<const Record*>(&from)) {
    to = *same;
  } else {
    // The qualified name calls the base version directly. A plain Assign would dispatch to the
    // record's override, which calls this function again without end.
    to.Style::Assign(from);
  }
}

}  // namespace

void Style::Assign(const Style& from) {
  id = from.id;
  order = from.order;
  reservedValue = from.reservedValue;
  maxScale = from.maxScale;
  labelScale = from.labelScale;
}

void Style::SetDefaults() { reservedValue = 100; }

void LineStyle::Assign(const Style& from) { AssignSame(*this, from); }
void LineStyle::SetDefaults() {
  Style::SetDefaults();
  width = 1;
}

void PointStyle::Assign(const Style& from) { AssignSame(*this, from); }
void PointStyle::SetDefaults() { Style::SetDefaults(); }

void TextStyle::Assign(const Style& from) { AssignSame(*this, from); }
void TextStyle::SetDefaults() {
  Style::SetDefaults();
  faceName = "Arial";
  size = 1.0f;
}

void AreaStyle::Assign(const Style& from) { AssignSame(*this, from); }
void AreaStyle::SetDefaults() { Style::SetDefaults(); }

COLORREF AreaPattern::Pixel(int row, int column) const {
  if (row < 0 || row > 7 || column < 0 || column > 7) return CLR_INVALID;
  return (rows[static_cast<size_t>(row)] >> column) & 1 ? 0xFFFFFF : 0;
}

HBITMAP AreaPattern::CreateBitmap() const {
  // Monochrome bitmap rows are padded to 2 bytes and hold the leftmost pixel in the top bit; the pattern holds
  // column 0 in bit 0.
  uint8_t bits[16] = {};
  for (size_t row = 0; row < 8; ++row) {
    uint8_t reversed = 0;
    for (int column = 0; column < 8; ++column) {
      // Mirrors the row: 0x01, column 0 only, becomes 0x80, and 0x03 becomes 0xC0.
      if ((rows[row] >> column) & 1) reversed = static_cast<uint8_t>(reversed | (0x80 >> column));
    }
    bits[row * 2] = reversed;
  }
  return ::CreateBitmap(8, 8, 1, 1, bits);
}

int32_t StyleTable::PositionOf(uint32_t id) const {
  // An id below m_min_id wraps to a huge slot and fails the one bounds test: id 5 with minimum 10
  // gives 0xFFFFFFFB. An empty index fails it for every id.
  const uint32_t slot = id - m_min_id;
  return slot < m_index.size() ? m_index[slot] : -1;
}

// Finds the id range first, then enters the positions, later records overwriting earlier ones.
// Must run after every change to ids or positions, or lookups return stale ones. Ids 12, 10, 12
// give minimum 10 and index 1, -1, 2.
void StyleTable::RebuildIndex() {
  m_index.clear();
  m_min_id = 0xFFFFFFFF;
  const uint32_t count = Count();
  if (count == 0) return;
  uint32_t max_id = 0;
  for (uint32_t p = 0; p < count; ++p) {
    m_min_id = std::min<uint32_t>(m_min_id, StyleAt(p).id);
    max_id = std::max<uint32_t>(max_id, StyleAt(p).id);
  }
  m_index.assign(max_id - m_min_id + 1, -1);
  for (uint32_t p = 0; p < count; ++p) m_index[StyleAt(p).id - m_min_id] = static_cast<int32_t>(p);
  assert(InvariantsHold());
}

// Checks that every record's id leads to a record with that id at the same or a later position. It
// does not look at the -1 entries between ids.
bool StyleTable::InvariantsHold() const {
  if (Count() == 0) return m_index.empty() && m_min_id == 0xFFFFFFFF;
  for (uint32_t p = 0; p < Count(); ++p) {
    const int32_t found = PositionOf(StyleAt(p).id);
    if (found < static_cast<int32_t>(p) || StyleAt(static_cast<uint32_t>(found)).id != StyleAt(p).id) return false;
  }
  return true;
}

template <class Record>
bool BasicStyleTable<Record>::Read(StyleSource& source, int version) {
  if (!ReadRecord(source, m_default, version)) return false;
  uint16_t count = 0;
  if (!TakeU16(source, count)) return false;
  // The null pointer serves only to choose the overload for this record type. In version 6 a line
  // record needs 14 + 12 = 26 bytes, so a count of 1000 with fewer than 26000 bytes left is
  // refused before the table is resized.
  const size_t minimum = StylePartSize(version) + MinimumPartSize(static_cast<const Record*>(nullptr), version);
  if (count * minimum > source.Remaining()) return false;
  m_records.resize(count);
  for (RecordPtr& record : m_records) {
    // All records are created before any is filled, so a read that stops halfway leaves fresh
    // records behind it and no null entries for RebuildIndex to follow.
    record = RecordPtr(new Record());
    if (!record) return false;
  }
  bool ok = true;
  for (RecordPtr& record : m_records) {
    if (!ReadRecord(source, *record, version)) {
      // Leaves the loop instead of returning, because the index must match the records even after
      // a failed read.
      ok = false;
      break;
    }
  }
  RebuildIndex();
  return ok;
}

template <class Record>
bool BasicStyleTable<Record>::Write(std::vector<uint8_t>& out, int version) const {
  if (!WriteRecord(out, m_default, version)) return false;
  // The count must cover exactly the records the loop below writes, so both use the same test on
  // order: five records, two with a negative order, give 3. The default record is written whatever
  // its order.
  const auto written = std::count_if(m_records.begin(), m_records.end(),
                                     [](const RecordPtr& record) { return record->order >= 0; });
  if (written > 0xFFFF) return false;
  AppendU16(out, static_cast<uint16_t>(written));
  for (const RecordPtr& record : m_records) {
    if (record->order >= 0 && !WriteRecord(out, *record, version)) return false;
  }
  return true;
}

template <class Record>
int16_t BasicStyleTable<Record>::MaxOrder() const {
  int16_t largest = 0;
  for (const RecordPtr& record : m_records) largest = std::max(largest, record->order);
  return largest;
}

// Position 5 in a table of 2 adds four records. The new ones below that position carry id 0xFFFF,
// which stretches the index up to that id until they are given ids of their own.
template <class Record>
void BasicStyleTable<Record>::SetId(uint32_t position, uint16_t id) {
  while (m_records.size() <= position) {
    RecordPtr fresh(new Record());
    if (!fresh) return;
    m_records.push_back(std::move(fresh));
  }
  m_records[position]->id = id;
  RebuildIndex();
}

// Positions behind the removed record drop by one, so a caller must look up again any it holds.
// When the later of two records with one id goes, lookups fall back to the earlier. A position
// past the end is ignored.
template <class Record>
void BasicStyleTable<Record>::Remove(uint32_t position) {
  if (position >= m_records.size()) return;
  m_records.erase(m_records.begin() + position);
  RebuildIndex();
}

template <class Record>
const Record& BasicStyleTable<Record>::Find(uint32_t id) const {
  const int32_t position = PositionOf(id);
  return position >= 0 && static_cast<uint32_t>(position) < Count() ? At(static_cast<uint32_t>(position)) : m_default;
}

// A record whose id is already in the table does not replace the old one but hides it from Find.
// Each call rebuilds the whole index.
template <class Record>
uint32_t BasicStyleTable<Record>::Append(const Record& record) {
  RecordPtr copy(new Record());
  copy->Assign(record);
  m_records.push_back(std::move(copy));
  RebuildIndex();
  return Count() - 1;
}

// The member templates are defined in this source file, so other sources link against these
// instantiations. A new record type needs a line here, an extern declaration in the header and its
// own ReadPart, WritePart and MinimumPartSize.
template class BasicStyleTable<LineStyle>;
template class BasicStyleTable<PointStyle>;
template class BasicStyleTable<TextStyle>;
template class BasicStyleTable<AreaStyle>;

// Creates new table objects instead of emptying the old ones, so pointers to the previous tables
// must not be used afterwards.
void StyleSet::Reset() {
  lineStyles = std::make_unique<LineStyleTable>();
  pointStyles = std::make_unique<PointStyleTable>();
  textStyles = std::make_unique<TextStyleTable>();
  areaStyles = std::make_unique<AreaStyleTable>();
  backgroundColor = 0xFFFFFF;
}

bool StyleSet::ReadFrom(StyleSource& source) {
  Reset();
  m_open_error.Clear();
  const uint64_t size = source.Remaining();
  const auto refuse = [&](OpenErrorCode code, const char* what) {
    // The error's offset counts from where the set began, not from the start of the stream: 500
    // bytes at first and 120 left give 380. No file name is known here; LoadFrom adds it.
    m_open_error = OpenError(std::string(), code, what, size - source.Remaining());
    return false;
  };
  char tag[4];
  if (!source.Take(tag, 4) || std::memcmp(tag, "MPL", 3) != 0 || tag[3] < '1' || tag[3] > '6') {
    return refuse(OpenErrorCode::kBadHeader, "not a style set (no tag MPL1 to MPL6)");
  }
  const int version = tag[3] - '0';
  if (!lineStyles->Read(source, version)) return refuse(OpenErrorCode::kTruncated, "line style table cut or refused");
  if (!pointStyles->Read(source, version)) {
    return refuse(OpenErrorCode::kTruncated, "point style table cut or refused");
  }
  if (!textStyles->Read(source, version)) return refuse(OpenErrorCode::kTruncated, "text style table cut or refused");
  // The background and the area table are optional: a file may end before either. One that has begun must be
  // whole, or a cut file would draw without its areas and nobody would know.
  if (source.Remaining() == 0) return true;
  uint32_t background = 0;
  if (!TakeU32(source, background)) return refuse(OpenErrorCode::kTruncated, "background colour cut short");
  backgroundColor = background;
  if (source.Remaining() == 0) return true;
  if (!areaStyles->Read(source, version)) {
    // Drops a half-read area table, unlike the three before it, which keep what was read. The
    // background colour read above also stays.
    areaStyles = std::make_unique<AreaStyleTable>();
    return refuse(OpenErrorCode::kTruncated, "area style table cut or refused");
  }
  return true;
}

bool StyleSet::Read(RawFile& stream) {
  RawFileSource source(stream);
  return ReadFrom(source);
}

bool StyleSet::Decode(const uint8_t* data, size_t size) {
  MemorySource source(data, size);
  return ReadFrom(source);
}

bool StyleSet::Encode(std::vector<uint8_t>& out, int version) const {
  if (version == 0) version = kStyleSetVersion;
  if (version != kStyleSetVersion || !lineStyles || !pointStyles || !textStyles || !areaStyles) return false;
  std::vector<uint8_t> bytes = {'M', 'P', 'L', static_cast<uint8_t>('0' + version)};
  if (!lineStyles->Write(bytes, version) || !pointStyles->Write(bytes, version) ||
      !textStyles->Write(bytes, version)) {
    return false;
  }
  AppendU32(bytes, backgroundColor);
  if (!areaStyles->Write(bytes, version)) return false;
  // The caller's vector changes only once every table has been encoded, so a failure leaves it as
  // it was.
  out = std::move(bytes);
  return true;
}

bool StyleSet::Write(RawFile& stream, int version) const {
  std::vector<uint8_t> bytes;
  if (!Encode(bytes, version) || bytes.size() > 0xFFFFFFFFu) return false;
  return stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
}

namespace {

// Mode indexes of the open: read access, no sharing, open existing, no flags.
template <class Char>
bool LoadFrom(StyleSet& set, const Char* path, const std::string& name, OpenError& error) {
  Win32RawFile file;
  // A failed open returns before any reading, so the set keeps the tables it had; a failed read
  // does not, because ReadFrom resets first.
  if (path == nullptr || !file.Open(path, 0, 0, 2, 0)) {
    error = MissingFile(name);
    return false;
  }
  // Read whole into memory: the records are a few bytes each, and reading them from the file one field at a time
  // costs a system call per field. A set too large for that (none is) is read from the file.
  constexpr uint32_t kReadWholeLimit = 16u << 20;
  bool read = false;
  const uint32_t size = file.Size();
  if (size <= kReadWholeLimit) {
    std::vector<uint8_t> bytes(size);
    const uint32_t got = size == 0 ? 0 : file.Read(bytes.data(), size);
    // Passes the count actually read, not the file size, so that after a short read the zeros at
    // the end of the buffer are not taken for records.
    read = set.Decode(bytes.data(), got);
  } else {
    read = set.Read(file);
  }
  file.Close();
  // Here error is the set's own open error, which ReadFrom has already filled with code and
  // offset; only the name is missing.
  if (!read) error.file = name;
  return read;
}

}  // namespace

bool StyleSet::Load(const char* path) {
  m_open_error.Clear();
  return LoadFrom(*this, path, path != nullptr ? path : "", m_open_error);
}

bool StyleSet::Load(const WCHAR* path) {
  m_open_error.Clear();
  return LoadFrom(*this, path, path != nullptr ? platform::Utf16ToUtf8(path) : std::string(), m_open_error);
}

bool StyleSet::Save(const char* path, int version) const {
  std::vector<uint8_t> bytes;
  if (path == nullptr || !Encode(bytes, version)) return false;
  platform::AtomicOutput output;
  // Encoding has finished by now, so a set that cannot be encoded never gets as far as opening the
  // output. Commit runs only when the open and the write have both succeeded.
  return output.OpenA(path) && output.Write(bytes.data(), bytes.size()) && output.Commit();
}
