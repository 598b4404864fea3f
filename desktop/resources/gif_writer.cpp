// GIF89a writer with a small LZW coder (gif_writer.h).
#include "desktop/resources/gif_writer.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace desktop_resources {
namespace {

// Turns a picture into the bytes of a one-frame GIF. EncodeGif collects the colours into a table,
// writes the header and hands the picture to Compress as table indices. Compress replaces repeated
// runs of indices with LZW codes, and a BitWriter packs these codes, whose width changes, into
// bytes. EncodeGif then stores the packed bytes in length-prefixed blocks.
constexpr int kMaxCodeBits = 12;
constexpr uint32_t kMaxCodes = 1u << kMaxCodeBits;

class BitWriter {
 public:
  // Codes fill each byte from its lowest bit. Codes 4, 0 and 6 at width 3 add up to 0x184 in nine
  // bits, so byte 0x84 leaves and one bit waits for the next code. At most 7 bits wait between
  // calls, so a 12-bit code stays far inside the 64 bits.
  void Put(uint32_t code, int width) {
    m_bits |= static_cast<uint64_t>(code) << m_count;
    m_count += width;
    while (m_count >= 8) {
      m_bytes.push_back(static_cast<uint8_t>(m_bits & 0xFF));
      m_bits >>= 8;
      m_count -= 8;
    }
  }
  std::vector<uint8_t> Finish() {
    if (m_count > 0) m_bytes.push_back(static_cast<uint8_t>(m_bits & 0xFF));
    m_bits = 0;
    m_count = 0;
    return std::move(m_bytes);
  }

 private:
  uint64_t m_bits = 0;
  int m_count = 0;
  std::vector<uint8_t> m_bytes;
};

// Codes of `indices` with code size `min_bits`: a clear code first, new entries until the 4096 codes are used (then
// a clear code and a fresh table), the end code last. The code width grows as soon as the newest entry needs it,
// which is when the decoder, one entry behind, reads the next code at the new width.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& indices, int min_bits) {
  const uint32_t clear = 1u << min_bits;
  const uint32_t end = clear + 1;
  BitWriter out;
  std::unordered_map<uint32_t, uint32_t> table;
  int width = min_bits + 1;
  uint32_t newest = end;
  out.Put(clear, width);
  if (indices.empty()) {
    out.Put(end, width);
    return out.Finish();
  }
  uint32_t current = indices[0];
  for (size_t i = 1; i < indices.size(); ++i) {
    // `current` is the code of the run matched so far; it is below 4096, so the key holds it and
    // the next index without overlap. Indices 0, 0, 0 with min_bits 2 give the codes 4, 0, 6, 5:
    // the second 0 creates entry 6, the third completes a match with it.
    const uint32_t key = (current << 8) | indices[i];
    const auto found = table.find(key);
    if (found != table.end()) {
      current = found->second;
      continue;
    }
    out.Put(current, width);
    table.emplace(key, ++newest);
    if (newest >= (1u << width) && width < kMaxCodeBits) ++width;
    if (newest == kMaxCodes - 1) {
      // The clear code still goes out at the old width, since the decoder narrows its codes only
      // after reading it.
      out.Put(clear, width);
      table.clear();
      width = min_bits + 1;
      newest = end;
    }
    current = indices[i];
  }
  out.Put(current, width);
  out.Put(end, width);
  return out.Finish();
}

void Word(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

std::vector<uint8_t> EncodeGif(int width, int height, const std::vector<uint32_t>& pixels,
                               std::optional<uint32_t> transparent) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return {};
  }
  std::map<uint32_t, uint8_t> palette;
  std::vector<uint32_t> colours;
  // The transparent colour takes index 0 even if no pixel has it, because the extension block
  // below names index 0.
  if (transparent) colours.push_back(*transparent & 0xFFFFFF);
  for (uint32_t& c : colours) palette.emplace(c, 0);
  std::vector<uint8_t> indices(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t colour = pixels[i] & 0xFFFFFF;
    auto it = palette.find(colour);
    if (it == palette.end()) {
      // Tested before the cast, so an index is at most 255.
      if (colours.size() == 256) return {};
      it = palette.emplace(colour, static_cast<uint8_t>(colours.size())).first;
      colours.push_back(colour);
    }
    indices[i] = it->second;
  }
  // The file stores the table size as an exponent: 5 colours give 3 bits, a table padded to 8
  // entries and the flag byte 0xA2. Two colours need 1 bit, yet LZW in a GIF starts at 2.
  int bits = 1;
  while ((1u << bits) < colours.size()) ++bits;
  const int min_bits = std::max(2, bits);
  colours.resize(size_t{1} << bits, 0);

  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  Word(gif, width);
  Word(gif, height);
  gif.push_back(static_cast<uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)));
  gif.push_back(0);  // background colour index
  gif.push_back(0);  // aspect ratio
  for (uint32_t c : colours) {
    gif.push_back(static_cast<uint8_t>(c >> 16));
    gif.push_back(static_cast<uint8_t>(c >> 8));
    gif.push_back(static_cast<uint8_t>(c));
  }
  if (transparent) gif.insert(gif.end(), {0x21, 0xF9, 4, 1, 0, 0, 0, 0});  // index 0 is transparent
  gif.push_back(0x2C);
  Word(gif, 0);
  Word(gif, 0);
  Word(gif, width);
  Word(gif, height);
  gif.push_back(0);
  gif.push_back(static_cast<uint8_t>(min_bits));
  const std::vector<uint8_t> data = Compress(indices, min_bits);
  // A block's length is one byte, so 600 bytes go out as 255, 255 and 90; the zero after the loop
  // ends the chain.
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    gif.push_back(static_cast<uint8_t>(n));
    gif.insert(gif.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  gif.push_back(0);
  gif.push_back(0x3B);
  return gif;
}

}  // namespace desktop_resources
