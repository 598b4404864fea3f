// GIF decoding: the first frame's LZW data, interlacing, local and global colour tables and the transparent
// index of the graphic control extension. Every count and length is checked against the bytes present.
#include <cstring>

#include "platform/gdi/dib.h"
#include "platform/gdi/pictures.h"
#include "platform/kernel/byte_order.h"

namespace platform {
namespace {

// A forward-only cursor over bytes it doesn't own. U8, U16, Here and Skip check nothing, so the
// caller must first ask Has for the whole run it is about to consume.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  // Subtracting from the size, rather than adding n to the position, can't overflow for a huge n;
  // the first test keeps the unsigned difference from wrapping.
  bool Has(size_t n) const { return m_pos <= m_size && m_size - m_pos >= n; }
  uint8_t U8() { return m_data[m_pos++]; }
  uint16_t U16() {
    const uint16_t v = LoadU16(m_data + m_pos);
    m_pos += 2;
    return v;
  }
  const uint8_t* Here() const { return m_data + m_pos; }
  void Skip(size_t n) { m_pos += n; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

bool ReadTable(Reader& r, int size_bits, std::vector<uint32_t>& table, std::string& error) {
  // Callers pass a three-bit field, so a table has 2 to 256 entries: size_bits 7 gives 256 entries
  // and needs 768 bytes.
  size_t count = size_t{1} << (size_bits + 1);
  if (!r.Has(3 * count)) {
    error = "colour table truncated";
    return false;
  }
  table.clear();
  for (size_t i = 0; i < count; ++i) {
    uint32_t red = r.U8(), green = r.U8(), blue = r.U8();
    table.push_back(red << 16 | green << 8 | blue);
  }
  return true;
}

// Concatenates data sub-blocks up to the zero-length terminator.
bool ReadSubBlocks(Reader& r, std::vector<uint8_t>* out, std::string& error) {
  while (true) {
    if (!r.Has(1)) {
      error = "data sub-blocks truncated";
      return false;
    }
    uint8_t n = r.U8();
    if (n == 0) return true;
    if (!r.Has(n)) {
      error = "data sub-block truncated";
      return false;
    }
    // With a null `out` the blocks are only walked over, which is how unwanted extensions are
    // skipped.
    if (out) out->insert(out->end(), r.Here(), r.Here() + n);
    r.Skip(n);
  }
}

// LZW with variable code width up to 12 bits. Stops at the end code, at the end of the data or when `count`
// indices are out; a code that refers to nothing known is an error.
bool Lzw(const std::vector<uint8_t>& data, int min_code_size, size_t count, std::vector<uint8_t>& out,
         std::string& error) {
  // Codes below `clear` are literal indices. For min_code_size 2, clear is 4, end is 5, the first
  // table entry is 6 and codes start 3 bits wide.
  const int clear = 1 << min_code_size;
  const int end = clear + 1;
  std::vector<uint16_t> prefix(4096);
  std::vector<uint8_t> suffix(4096), first(4096);
  std::vector<uint8_t> stack;
  for (int i = 0; i < clear; ++i) {
    suffix[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    first[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  }
  int width = min_code_size + 1;
  int next = end + 1;
  int previous = -1;
  uint32_t bits = 0;
  int bit_count = 0;
  size_t pos = 0;
  out.clear();
  out.reserve(count);
  while (out.size() < count) {
    // Codes are packed lowest bit first. At most 11 bits are waiting when a byte is added, so
    // `bits` never holds more than 19.
    while (bit_count < width && pos < data.size()) {
      bits |= static_cast<uint32_t>(data[pos++]) << bit_count;
      bit_count += 8;
    }
    if (bit_count < width) break;
    int code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    bit_count -= width;
    if (code == clear) {
      // Old table entries needn't be wiped: a code above `next` is rejected, and each slot is
      // rewritten before `next` passes it.
      width = min_code_size + 1;
      next = end + 1;
      previous = -1;
      continue;
    }
    if (code == end) break;
    // The first code after a reset has no predecessor, so it must be a literal and adds no table
    // entry.
    if (previous < 0) {
      if (code >= clear) {
        error = "LZW stream starts with an unknown code";
        return false;
      }
      out.push_back(static_cast<uint8_t>(code));
      previous = code;
      continue;
    }
    int in_code = code;
    stack.clear();
    // A code equal to `next` names the entry this very step will define: the previous string plus
    // its own first index. With min_code_size 2, codes 4, 1, 6 give 1, then 1 1.
    if (code >= next) {
      if (code > next) {
        error = "LZW code out of sequence";
        return false;
      }
      stack.push_back(first[static_cast<size_t>(previous)]);
      code = previous;
    }
    // Walks the string from its last index to its first. Each prefix is smaller than the code that
    // holds it, so the walk ends at a literal.
    while (code >= clear) {
      stack.push_back(suffix[static_cast<size_t>(code)]);
      code = prefix[static_cast<size_t>(code)];
    }
    stack.push_back(static_cast<uint8_t>(code));
    // A full table takes no more entries, and the width stays at 12 until a clear code.
    if (next < 4096) {
      prefix[static_cast<size_t>(next)] = static_cast<uint16_t>(previous);
      suffix[static_cast<size_t>(next)] = static_cast<uint8_t>(code);
      first[static_cast<size_t>(next)] = first[static_cast<size_t>(previous)];
      ++next;
      // Adding entry 7 makes `next` 8, so the following code is read with 4 bits instead of 3.
      if (next == (1 << width) && width < 12) ++width;
    }
    for (auto it = stack.rbegin(); it != stack.rend() && out.size() < count; ++it) out.push_back(*it);
    // `code` was walked down to a literal, so the code as read is what the next entry must extend.
    previous = in_code;
  }
  // A short stream leaves the rest of the frame at index 0, as decoders commonly do.
  out.resize(count, 0);
  return true;
}

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, Picture& picture, std::string& error) {
  Reader r(data, size);
  // 13 bytes cover the signature and all the screen fields read below.
  if (!data || !r.Has(13) || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0)) {
    error = "not a GIF file";
    return false;
  }
  r.Skip(6);
  int screen_w = r.U16(), screen_h = r.U16();
  uint8_t flags = r.U8();
  r.Skip(2);  // background index, aspect ratio
  if (screen_w == 0 || screen_h == 0 || static_cast<size_t>(screen_w) * static_cast<size_t>(screen_h) > gdi::kMaxDibPixels) {
    error = "GIF screen size out of range";
    return false;
  }
  std::vector<uint32_t> global;
  if ((flags & 0x80) && !ReadTable(r, flags & 7, global, error)) return false;
  int transparent = -1;
  while (true) {
    if (!r.Has(1)) {
      error = "GIF ends before an image";
      return false;
    }
    uint8_t block = r.U8();
    if (block == 0x3B) {
      error = "GIF holds no image";
      return false;
    }
    if (block == 0x21) {
      if (!r.Has(1)) {
        error = "extension truncated";
        return false;
      }
      uint8_t label = r.U8();
      if (label == 0xF9) {
        std::vector<uint8_t> gce;
        if (!ReadSubBlocks(r, &gce, error)) return false;
        // An extension without the transparency flag cancels an earlier one; -1 matches no index.
        if (gce.size() >= 4) transparent = (gce[0] & 1) ? gce[3] : -1;
      } else if (!ReadSubBlocks(r, nullptr, error)) {
        return false;
      }
      continue;
    }
    if (block != 0x2C) {
      error = "unknown GIF block";
      return false;
    }
    if (!r.Has(9)) {
      error = "image descriptor truncated";
      return false;
    }
    int left = r.U16(), top = r.U16(), w = r.U16(), h = r.U16();
    uint8_t image_flags = r.U8();
    std::vector<uint32_t> local;
    if ((image_flags & 0x80) && !ReadTable(r, image_flags & 7, local, error)) return false;
    const std::vector<uint32_t>& table = local.empty() ? global : local;
    if (!r.Has(1)) {
      error = "image data truncated";
      return false;
    }
    int min_code_size = r.U8();
    // The upper limit of 11 keeps the starting width within 12 bits, and so every code within the
    // 4096-entry tables.
    if (min_code_size < 1 || min_code_size > 11) {
      error = "bad LZW code size";
      return false;
    }
    std::vector<uint8_t> lzw;
    if (!ReadSubBlocks(r, &lzw, error)) return false;
    size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (count > gdi::kMaxDibPixels) {
      error = "GIF frame too large";
      return false;
    }
    std::vector<uint8_t> indices;
    if (!Lzw(lzw, min_code_size, count, indices, error)) return false;

    // Everything that can fail is behind us, so a failed decode leaves the caller's picture
    // untouched.
    picture = Picture{};
    picture.width = screen_w;
    picture.height = screen_h;
    picture.bits_per_pixel = 8;
    picture.pixels.assign(static_cast<size_t>(screen_w) * static_cast<size_t>(screen_h), 0xFFFFFF);
    // Pixels the frame does not cover count as transparent when the picture has transparency at all.
    picture.transparent_mask.assign(picture.pixels.size(), transparent >= 0 ? 1 : 0);
    bool interlaced = image_flags & 0x40;
    // rows[i] is the frame row where the i-th stored row belongs. An interlaced frame 10 high is
    // stored as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    std::vector<int> rows;
    if (interlaced) {
      for (int pass = 0; pass < 4; ++pass) {
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int y = kStart[pass]; y < h; y += kStep[pass]) rows.push_back(y);
      }
    } else {
      for (int y = 0; y < h; ++y) rows.push_back(y);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      int y = top + rows[i];
      // Interlaced rows don't ascend, so a later one may still be visible; columns do ascend, so
      // the loop below can stop at the edge.
      if (y >= screen_h) continue;
      for (int x = 0; x < w; ++x) {
        int sx = left + x;
        if (sx >= screen_w) break;
        uint8_t index = indices[i * static_cast<size_t>(w) + static_cast<size_t>(x)];
        size_t at = static_cast<size_t>(y) * static_cast<size_t>(screen_w) + static_cast<size_t>(sx);
        if (index == transparent) continue;
        // An index beyond the table, or any index when there is no table, paints black.
        picture.pixels[at] = index < table.size() ? table[index] : 0;
        picture.transparent_mask[at] = 0;
      }
    }
    if (transparent < 0) picture.transparent_mask.clear();
    return true;
  }
}

}  // namespace platform
