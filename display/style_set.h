// Style sets: how each kind of map object is drawn (pens for lines, icons for points, fonts for texts, brushes for
// areas) and the map background, read from and written to the "MPL" style-set file. The render style of every zoom
// level loads one; the base-map builder writes them.
//
// File layout (little-endian, no padding): the tag "MPL1" to "MPL6" (the digit is the format version), then the
// line-, point- and text-style tables, the background colour and the area-style table. A table is its default
// record, a 16-bit record count and the records. Version 6 is written; versions 1 to 5 are read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/open_error.h"
#include "foundation/raw_file.h"
#include "foundation/refcnt.h"
#include "platform/gdi/gdi_types.h"

constexpr int kStyleSetVersion = 6;
// Face names up to this length are kept; a longer length field is refused, so the writer refuses such names too.
constexpr size_t kMaxFaceNameLength = 1023;
// COLORREF of the pixels a point style's derived mask leaves transparent.
constexpr COLORREF kTransparentSymbolColor = RGB(128, 128, 0);

class StyleSource;

// The fields every style record has. `id` is the object type code the record styles; line, point and area tables
// share one id space (the scale table is indexed by it across all three).
struct Style {
  virtual ~Style() = default;
  // Copies every field when `from` is a record of the same type, else the fields of Style only.
  virtual void Assign(const Style& from);
  // reservedValue 100 and the record type's own defaults.
  virtual void SetDefaults();

  uint16_t id = 0xFFFF;
  int16_t order = 0;  // Records with a negative order are not written.
  uint16_t reservedValue = 0xFFFF;
  float maxScale = 0;    // Drawn while the scale is below it; 0 means no limit.
  float labelScale = 0;  // Full detail and labels below it; a record read with 0 gets maxScale / 2.
};

struct LineStyle : Style {
  void Assign(const Style& from) override;
  void SetDefaults() override;

  uint16_t width = 0;
  COLORREF color = 0;
  uint16_t overlayWidth = 0;  // 0: no second pen.
  COLORREF overlayColor = 0;
};

struct PointStyle : Style {
  void Assign(const Style& from) override;
  void SetDefaults() override;

  // Packed device-independent bitmaps (BITMAPINFOHEADER, colour table, rows); empty when absent. The mask is only
  // stored with an image.
  std::vector<uint8_t> image;
  std::vector<uint8_t> mask;
};

// Bits of TextStyle::flags.
constexpr uint8_t kTextBold = 1;
constexpr uint8_t kTextItalic = 2;
constexpr uint8_t kTextReservedFlag = 4;

struct TextStyle : Style {
  void Assign(const Style& from) override;
  void SetDefaults() override;

  std::string faceName;
  float size = 0;  // 0 or below: the font height; above 0: the font mapper chooses.
  uint8_t flags = 0;
  uint16_t reservedWord = 0;
  COLORREF textColor = 0;
  COLORREF haloColor = 0xFFFFFF;
  uint8_t reserved3 = 1;  // 3 bits
  uint8_t reserved5 = 0;  // 5 bits
};

// An 8 x 8 monochrome fill pattern: byte i is row i, bit j column j; a set bit is a white pixel, a clear one black.
struct AreaPattern {
  std::array<uint8_t, 8> rows{};

  COLORREF Pixel(int row, int column) const;
  // A new 8 x 8 monochrome bitmap of the pattern, for a pattern brush; the caller deletes it.
  HBITMAP CreateBitmap() const;
  friend bool operator==(const AreaPattern&, const AreaPattern&) = default;
};

struct AreaStyle : Style {
  void Assign(const Style& from) override;
  void SetDefaults() override;

  COLORREF fillColor = 0;
  std::optional<AreaPattern> pattern;  // Filled with the pattern when present, else with fillColor.
};

// What the four tables have in common: records in file order, an index from id to position, a default record
// returned for ids without a record.
//
// Invariant: the index has maxId - minId + 1 entries (none when there are no records, minId then 0xFFFFFFFF) and
// index[id(p) - minId] is the last position p with that id; every other entry is -1.
class StyleTable {
 public:
  virtual ~StyleTable() = default;
  virtual uint32_t Count() const = 0;
  virtual const Style& StyleAt(uint32_t position) const = 0;
  virtual bool Read(StyleSource& source, int version) = 0;
  virtual bool Write(std::vector<uint8_t>& out, int version) const = 0;
  // The largest order of all records, at least 0.
  virtual int16_t MaxOrder() const = 0;
  // Sets a record's id; a position at or beyond the end first grows the table with fresh records.
  virtual void SetId(uint32_t position, uint16_t id) = 0;
  virtual void Remove(uint32_t position) = 0;

  uint32_t MinId() const { return m_min_id; }
  uint32_t IndexSize() const { return static_cast<uint32_t>(m_index.size()); }
  // Position of the last record with this id, or -1.
  int32_t PositionOf(uint32_t id) const;
  bool InvariantsHold() const;

 protected:
  void RebuildIndex();

  std::vector<int32_t> m_index;
  uint32_t m_min_id = 0xFFFFFFFF;
};

template <class Record>
class BasicStyleTable final : public StyleTable {
 public:
  using RecordPtr = six::RefCntPtr<Record, six::PlainModel>;

  uint32_t Count() const override { return static_cast<uint32_t>(m_records.size()); }
  const Style& StyleAt(uint32_t position) const override { return At(position); }
  bool Read(StyleSource& source, int version) override;
  bool Write(std::vector<uint8_t>& out, int version) const override;
  int16_t MaxOrder() const override;
  void SetId(uint32_t position, uint16_t id) override;
  void Remove(uint32_t position) override;

  // Position below Count(). Ids change only through SetId, which keeps the index in step.
  const Record& At(uint32_t position) const { return *m_records[position]; }
  Record& At(uint32_t position) { return *m_records[position]; }
  // The record with this id (the later one when two share it), else the default record.
  const Record& Find(uint32_t id) const;
  Record& DefaultStyle() { return m_default; }
  const Record& DefaultStyle() const { return m_default; }
  // Appends a copy of `record` and returns its position.
  uint32_t Append(const Record& record);

 private:
  std::vector<RecordPtr> m_records;
  Record m_default;
};

using LineStyleTable = BasicStyleTable<LineStyle>;
using PointStyleTable = BasicStyleTable<PointStyle>;
using TextStyleTable = BasicStyleTable<TextStyle>;
using AreaStyleTable = BasicStyleTable<AreaStyle>;

extern template class BasicStyleTable<LineStyle>;
extern template class BasicStyleTable<PointStyle>;
extern template class BasicStyleTable<TextStyle>;
extern template class BasicStyleTable<AreaStyle>;

// The style set of one zoom level. A new set has no tables; Reset (which Read runs first) creates them empty.
class StyleSet {
 public:
  StyleSet() = default;
  virtual ~StyleSet() = default;
  StyleSet(const StyleSet&) = delete;
  StyleSet& operator=(const StyleSet&) = delete;

  // Empty tables with fresh default records, white background.
  virtual void Reset();
  // Reads a style-set file from the stream's current position and leaves the stream after it. False on an unknown
  // tag, a short read or a refused length in the line, point or text table; the tables then hold what was read so
  // far. The background and the area table are optional: a file that ends before them reads with the white
  // background and an empty area table; one cut inside them is refused. LastOpenError says why a read failed.
  virtual bool Read(RawFile& stream);
  // Writes version `version` (0 means 6). Only version 6 can be written: older versions fail.
  virtual bool Write(RawFile& stream, int version = 0) const;

  // Read and Write over bytes in memory.
  bool Decode(const uint8_t* data, size_t size);
  bool Encode(std::vector<uint8_t>& out, int version = 0) const;

  // Opens the file read-only without sharing and reads it; false when it cannot be opened or read. The handheld
  // names its files in UTF-16; the file is the same.
  bool Load(const char* path);
  bool Load(const WCHAR* path);
  // Writes the file under "<path>.tmp" and renames it over `path`; on failure the old file is untouched.
  bool Save(const char* path, int version = 0) const;
  // Why the last Load, Read or Decode failed (the file named only by Load); cleared by each of them.
  const OpenError& LastOpenError() const { return m_open_error; }

  std::unique_ptr<LineStyleTable> lineStyles;
  std::unique_ptr<PointStyleTable> pointStyles;
  std::unique_ptr<TextStyleTable> textStyles;
  std::unique_ptr<AreaStyleTable> areaStyles;
  COLORREF backgroundColor = 0xFFFFFF;

 private:
  bool ReadFrom(StyleSource& source);

  OpenError m_open_error;
};
