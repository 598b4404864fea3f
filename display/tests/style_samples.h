// Style sets for the style-set tests and the fuzz target's seeds, built with the records' own fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/style_set.h"
#include "foundation/byte_order.h"

namespace style_samples {

// A BITMAPINFOHEADER of an uncompressed bottom-up bitmap; `colours_used` 0 means the full table of the depth.
inline std::vector<uint8_t> BitmapHeader(int32_t width, int32_t height, uint16_t bit_count, uint32_t colours_used) {
  std::vector<uint8_t> header;
  AppendU32(header, 40);
  AppendU32(header, static_cast<uint32_t>(width));
  AppendU32(header, static_cast<uint32_t>(height));
  AppendU16(header, 1);  // planes
  AppendU16(header, bit_count);
  AppendU32(header, 0);  // BI_RGB
  AppendU32(header, 0);  // image size
  AppendU32(header, 0);
  AppendU32(header, 0);
  AppendU32(header, colours_used);
  AppendU32(header, 0);
  return header;
}

// A packed bitmap: header, `colours` table entries and rows padded to 4 bytes, pixel bytes counting from `seed`.
inline std::vector<uint8_t> PackedBitmap(int32_t width, int32_t height, uint16_t bit_count, uint32_t colours,
                                         uint8_t seed) {
  std::vector<uint8_t> bytes = BitmapHeader(width, height, bit_count, colours);
  for (uint32_t i = 0; i < colours; ++i) AppendU32(bytes, 0x00102030u * (i + 1));
  const size_t stride = (static_cast<size_t>(bit_count) * static_cast<size_t>(width) + 31) / 32 * 4;
  for (size_t i = 0; i < stride * static_cast<size_t>(height); ++i) bytes.push_back(static_cast<uint8_t>(seed + i));
  return bytes;
}

// Every table with records of every shape: two pens and one, icons with and without mask, bold and italic texts
// and an empty face name, solid and patterned areas, and a record that is never written (order -1).
inline void FillSample(StyleSet& set, int records) {
  set.Reset();
  set.backgroundColor = RGB(240, 235, 220);
  set.lineStyles->DefaultStyle().SetDefaults();
  set.textStyles->DefaultStyle().SetDefaults();
  for (int i = 0; i < records; ++i) {
    const uint16_t id = static_cast<uint16_t>(10 + 3 * i);
    LineStyle line;
    line.SetDefaults();
    line.id = id;
    line.order = static_cast<int16_t>(i);
    line.maxScale = 1000.0f * static_cast<float>(i + 1);
    line.labelScale = 250.0f * static_cast<float>(i + 1);
    line.width = static_cast<uint16_t>(1 + i);
    line.color = RGB(static_cast<uint8_t>(i * 20), 0, 128);
    line.overlayWidth = static_cast<uint16_t>(i % 2 == 0 ? 0 : i);
    line.overlayColor = RGB(255, 255, static_cast<uint8_t>(i));
    set.lineStyles->Append(line);

    PointStyle point;
    point.SetDefaults();
    point.id = static_cast<uint16_t>(id + 1);
    point.maxScale = 500.0f;
    point.labelScale = 120.0f;
    if (i % 3 != 0) point.image = PackedBitmap(5 + i, 3, 4, 16, static_cast<uint8_t>(i));
    if (i % 3 == 2) point.mask = PackedBitmap(5 + i, 3, 1, 2, 0x55);
    set.pointStyles->Append(point);

    TextStyle text;
    text.SetDefaults();
    text.id = id;
    text.faceName = i % 4 == 3 ? std::string() : "Face " + std::to_string(i);
    text.size = i % 2 == 0 ? -11.5f : 12.0f;
    text.flags = static_cast<uint8_t>(i % 8);
    text.reservedWord = static_cast<uint16_t>(0xA000 + i);
    text.textColor = RGB(0, static_cast<uint8_t>(i), 0);
    text.haloColor = RGB(255, 255, 255);
    text.reserved3 = static_cast<uint8_t>(i % 8);
    text.reserved5 = static_cast<uint8_t>(i % 32);
    set.textStyles->Append(text);

    AreaStyle area;
    area.SetDefaults();
    area.id = static_cast<uint16_t>(id + 2);
    area.maxScale = 20000.0f;
    area.labelScale = 100.0f;
    area.fillColor = RGB(100, static_cast<uint8_t>(200 - i), 100);
    if (i % 2 == 1) area.pattern = AreaPattern{{0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, static_cast<uint8_t>(i)}};
    set.areaStyles->Append(area);
  }
  LineStyle hidden;
  hidden.id = 9;
  hidden.order = -1;
  set.lineStyles->Append(hidden);
}

}  // namespace style_samples
