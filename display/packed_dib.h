// A packed device-independent bitmap (BITMAPINFOHEADER, colour table, pixel rows in one block), owned or borrowed.
// The render style keeps packed copies of its symbols for targets whose colour depth differs from the screen's;
// the symbol drawing stretches them onto such targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

class PackedDib {
 public:
  PackedDib() = default;
  PackedDib(const PackedDib& other) { Assign(other); }
  PackedDib& operator=(const PackedDib& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  // The bitmap's pixels at `bit_count` bits per pixel (0 or below: the bitmap's own depth), read back with
  // GetDIBits; empty without a bitmap or when it cannot be read.
  static PackedDib FromBitmap(HBITMAP bitmap, int bit_count);
  // A copy of `size` bytes; empty unless they hold a header and every byte of its colour table and rows.
  static PackedDib FromBytes(const uint8_t* bytes, size_t size);
  // Refers to a block that stays its owner's; it must outlive this object (and its copies). Empty unless the
  // block is a valid packed bitmap.
  static PackedDib Borrow(const uint8_t* bytes, size_t size);

  // Clears, then borrows the other's borrowed block again or copies its owned block whole.
  void Assign(const PackedDib& other);
  void Clear();
  bool IsEmpty() const { return Data() == nullptr; }
  // The block's size: 40 + 4 x colour count + row bytes x height (0 when empty).
  size_t Size() const { return m_size; }
  const uint8_t* Data() const { return m_borrowed != nullptr ? m_borrowed : (m_owned.empty() ? nullptr : m_owned.data()); }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(Data()); }
  // The pixel bits: 52 bytes in for 16- and 32-bit BI_BITFIELDS, else after the header and colour table.
  const uint8_t* Bits() const;
  int32_t Width() const;
  int32_t Height() const;

  // StretchDIBits from (0, 0, width, height) of the bitmap to (x, y, width, height) with `rop`.
  void StretchTo(HDC dc, int x, int y, int width, int height, DWORD rop) const;
  // CreateDIBitmap (CBM_INIT, DIB_RGB_COLORS) on `dc`, or on the screen's DC when null; null when empty.
  HBITMAP ToBitmap(HDC dc) const;

 private:
  std::vector<uint8_t> m_owned;
  const uint8_t* m_borrowed = nullptr;
  size_t m_size = 0;
  size_t m_bits_offset = 0;
};
