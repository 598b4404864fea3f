// PackedDib: reading a bitmap back into one block, copying and borrowing blocks, and drawing them.
#include "display/packed_dib.h"

#include <cstring>
#include <string>

#include "platform/gdi/dib.h"
#include "platform/user/paint.h"

namespace {

// Offset of the pixel bits and the bytes the block needs; false unless `size` bytes hold a header the DIB
// functions accept and every byte of its table and (uncompressed) rows.
bool Measure(const uint8_t* bytes, size_t size, size_t& bits_offset, size_t& block_size) {
  // Only headers with the BITMAPINFOHEADER fields (40 bytes or more): callers read biWidth and biHeight.
  if (bytes == nullptr || size < sizeof(BITMAPINFOHEADER)) return false;
  DWORD header_size = 0;
  // Copied out rather than read through a cast, since the bytes may come from any address, aligned
  // or not.
  std::memcpy(&header_size, bytes, sizeof(header_size));
  if (header_size < sizeof(BITMAPINFOHEADER)) return false;
  platform::gdi::DibFormat format;
  std::string error;
  if (!platform::gdi::ParseDibInfo(bytes, size, format, error)) return false;
  bits_offset = format.info_size;
  // Uncompressed rows have a size that follows from the header, so a truncated block is refused
  // and bytes beyond the last row are left out of the block size.
  if (format.compression == BI_RGB || format.compression == BI_BITFIELDS) {
    block_size = format.info_size + format.ImageSize();
    return block_size <= size;
  }
  // The length of compressed rows can't be worked out from the dimensions, so everything given
  // belongs to the block; at least one byte must follow the header and table.
  block_size = size;
  return size > format.info_size;
}

}  // namespace

PackedDib PackedDib::FromBitmap(HBITMAP bitmap, int bit_count) {
  PackedDib result;
  if (bitmap == nullptr) return result;
  BITMAP record{};
  if (GetObjectA(bitmap, sizeof(record), &record) == 0 || record.bmWidth <= 0 || record.bmHeight <= 0) return result;
  if (bit_count <= 0) bit_count = record.bmBitsPixel;
  // Depths up to 8 bits carry a full palette of 4-byte entries (256 at 8 bits); deeper ones have
  // none.
  const size_t colours = bit_count < 9 ? (size_t{1} << bit_count) : 0;
  // DIB rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, which round up to 8 words,
  // or 32 bytes.
  const size_t stride = (static_cast<size_t>(bit_count) * static_cast<size_t>(record.bmWidth) + 31) / 32 * 4;
  std::vector<uint8_t> block(40 + 4 * colours + stride * static_cast<size_t>(record.bmHeight));
  BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biWidth = record.bmWidth;
  // The positive height asks for bottom-up rows. Compression stays 0 (BI_RGB), so no colour masks
  // come between header and pixels.
  header.biHeight = record.bmHeight;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bit_count);
  std::memcpy(block.data(), &header, sizeof(header));

  // GetDIBits reads through a memory DC holding a 1 x 1 bitmap of the wanted depth, never the bitmap itself.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP one = CreateBitmap(1, 1, 1, static_cast<UINT>(bit_count), nullptr);
  HGDIOBJ old = SelectObject(dc, one);
  // Fills two parts of the block: the pixels at the offset passed, and the colour table behind the
  // header.
  const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(record.bmHeight), block.data() + 40 + 4 * colours,
                              reinterpret_cast<BITMAPINFO*>(block.data()), DIB_RGB_COLORS);
  // The 1 x 1 bitmap must leave the DC first, because GDI doesn't delete a bitmap that is still
  // selected.
  SelectObject(dc, old);
  DeleteObject(one);
  DeleteDC(dc);
  if (lines <= 0) return result;
  // Goes through the same check as outside bytes, which also sets the offset of the pixels.
  return FromBytes(block.data(), block.size());
}

PackedDib PackedDib::FromBytes(const uint8_t* bytes, size_t size) {
  PackedDib result;
  size_t offset = 0;
  size_t block = 0;
  if (!Measure(bytes, size, offset, block)) return result;
  result.m_owned.assign(bytes, bytes + block);
  result.m_size = block;
  result.m_bits_offset = offset;
  return result;
}

PackedDib PackedDib::Borrow(const uint8_t* bytes, size_t size) {
  PackedDib result;
  size_t offset = 0;
  size_t block = 0;
  if (!Measure(bytes, size, offset, block)) return result;
  result.m_borrowed = bytes;
  result.m_size = block;
  result.m_bits_offset = offset;
  return result;
}

void PackedDib::Assign(const PackedDib& other) {
  // Clearing first would wipe the source if an object were assigned to itself, so operator= tests
  // for that before calling.
  Clear();
  m_borrowed = other.m_borrowed;
  m_owned = other.m_owned;
  m_size = other.m_size;
  m_bits_offset = other.m_bits_offset;
}

void PackedDib::Clear() {
  m_owned.clear();
  // clear() alone keeps the capacity; this asks for the memory back.
  m_owned.shrink_to_fit();
  m_borrowed = nullptr;
  m_size = 0;
  m_bits_offset = 0;
}

const uint8_t* PackedDib::Bits() const {
  const uint8_t* data = Data();
  return data != nullptr ? data + m_bits_offset : nullptr;
}

int32_t PackedDib::Width() const { return IsEmpty() ? 0 : Info()->bmiHeader.biWidth; }

int32_t PackedDib::Height() const { return IsEmpty() ? 0 : Info()->bmiHeader.biHeight; }

void PackedDib::StretchTo(HDC dc, int x, int y, int width, int height, DWORD rop) const {
  if (IsEmpty()) return;
  // A negative height marks a top-down bitmap. The source extent needs the plain row count, while
  // the header passed along keeps the sign and so the row order.
  const int32_t rows = Height() < 0 ? -Height() : Height();
  StretchDIBits(dc, x, y, width, height, 0, 0, Width(), rows, Bits(), Info(), DIB_RGB_COLORS, rop);
}

HBITMAP PackedDib::ToBitmap(HDC dc) const {
  if (IsEmpty()) return nullptr;
  // The screen DC is fetched only when the caller gave none, and only that one is released below.
  HDC screen = dc != nullptr ? nullptr : GetDC(nullptr);
  HBITMAP bitmap = CreateDIBitmap(dc != nullptr ? dc : screen, &Info()->bmiHeader, CBM_INIT, Bits(), Info(),
                                  DIB_RGB_COLORS);
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  // The caller owns the bitmap and must delete it; it holds its own pixels and no longer depends
  // on this block.
  return bitmap;
}
