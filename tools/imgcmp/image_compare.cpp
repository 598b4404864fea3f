// PNG through libpng's simplified reader, binary PNM by hand, and the pixel comparison.
#include "tools/imgcmp/image_compare.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace imgcmp {
namespace {

// Turns PNG or binary PNM bytes into rows of 0xRRGGBB pixels and compares two such pictures pixel
// by pixel. The leading bytes select the decoder, and both decoders pass the header's size through
// one limit check before they allocate pixels. That check tests each side before the product, so
// the multiplication cannot overflow. Failures return false with a reason in the error string. A
// comparison keeps a count and the first difference, which can then be put into words.
bool SizeAllowed(int64_t width, int64_t height, std::string& error) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) {
    error = "picture size " + std::to_string(width) + " x " + std::to_string(height) + " is not accepted";
    return false;
  }
  return true;
}

bool DecodePng(const uint8_t* data, size_t size, Image& image, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Reads only the header, so the size can be checked before memory is allocated for the pixels.
  if (!png_image_begin_read_from_memory(&png, data, size)) {
    error = std::string("not a readable PNG: ") + png.message;
    return false;
  }
  if (!SizeAllowed(png.width, png.height, error)) {
    png_image_free(&png);
    return false;
  }
  // Must be set before PNG_IMAGE_SIZE, which derives the buffer size from it; libpng converts
  // every colour type to these three bytes per pixel.
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  const png_color black{0, 0, 0};
  // The output has no alpha, so libpng blends transparent pixels onto black: a fully transparent
  // red pixel reads as 0x000000. Row stride 0 means rows without padding, which the 3 * i indexing
  // below relies on.
  if (!png_image_finish_read(&png, &black, rgb.data(), 0, nullptr)) {
    error = std::string("damaged PNG: ") + png.message;
    png_image_free(&png);
    return false;
  }
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
  }
  return true;
}

// The PNM header: magic, width, height and (except P4) the max value, separated by blanks and comments, then one
// blank before the samples.
class PnmHeader {
 public:
  PnmHeader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  // Reads an unsigned decimal after optional blanks and comments. False when no digit follows or
  // the value passes 1000000, a cap that stops long digit runs from overflowing; value may then
  // hold a partial number.
  bool Number(int64_t& value) {
    SkipBlanks();
    if (m_at >= m_size || !std::isdigit(m_data[m_at])) return false;
    value = 0;
    while (m_at < m_size && std::isdigit(m_data[m_at])) {
      value = value * 10 + (m_data[m_at++] - '0');
      if (value > 1000000) return false;
    }
    return true;
  }
  // The single blank that ends the header.
  bool EndOfHeader() {
    // Exactly one blank is taken, because the first sample byte may itself have the value of a
    // blank, such as 0x20; skipping more would shift the picture.
    if (m_at >= m_size || !std::isspace(m_data[m_at])) return false;
    ++m_at;
    return true;
  }
  size_t Offset() const { return m_at; }
  // Does not check the bound: the two magic bytes skipped by DecodePnm exist because DecodeImage
  // requires at least three.
  void Skip(size_t count) { m_at += count; }

 private:
  void SkipBlanks() {
    while (m_at < m_size) {
      // A comment runs up to its newline, which the next turn of the loop takes as a blank.
      if (m_data[m_at] == '#') {
        while (m_at < m_size && m_data[m_at] != '\n') ++m_at;
      } else if (std::isspace(m_data[m_at])) {
        ++m_at;
      } else {
        return;
      }
    }
  }
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// Expects DecodeImage to have checked the length and the magic, since the second byte is read at
// once and any kind other than 4 or 5 is treated as colour.
bool DecodePnm(const uint8_t* data, size_t size, Image& image, std::string& error) {
  const char kind = static_cast<char>(data[1]);
  PnmHeader header(data, size);
  header.Skip(2);
  int64_t width = 0;
  int64_t height = 0;
  // P4 has no max value in its header; 1 passes the range check below and keeps samples one byte
  // wide.
  int64_t max_value = 1;
  if (!header.Number(width) || !header.Number(height) || (kind != '4' && !header.Number(max_value)) ||
      !header.EndOfHeader()) {
    error = "damaged PNM header";
    return false;
  }
  if (!SizeAllowed(width, height, error)) return false;
  if (max_value < 1 || max_value > 65535) {
    error = "PNM max value " + std::to_string(max_value) + " is not accepted";
    return false;
  }
  const size_t channels = kind == '6' ? 3 : 1;
  const size_t sample_bytes = max_value > 255 ? 2 : 1;
  // P4 packs eight pixels into a byte and pads each row to a whole byte: width 10 gives (10 + 7) /
  // 8 = 2 bytes.
  const size_t row_bytes = kind == '4' ? (static_cast<size_t>(width) + 7) / 8
                                       : static_cast<size_t>(width) * channels * sample_bytes;
  const size_t start = header.Offset();
  // The offset never exceeds size, as the header reader only steps over bytes it has seen, so the
  // subtraction cannot wrap. Extra bytes after the last row are ignored.
  if (size - start < row_bytes * static_cast<size_t>(height)) {
    error = "truncated PNM";
    return false;
  }
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  auto sample = [&](const uint8_t* at) -> uint32_t {
    const uint32_t raw = sample_bytes == 2 ? (uint32_t{at[0]} << 8) | at[1] : at[0];
    // Scales to 0..255 with rounding: raw 50 of max 100 gives (12750 + 50) / 100 = 128. Clamping
    // raw to the max keeps the result within eight bits, so it cannot spill into the neighbouring
    // channel.
    return static_cast<uint32_t>((std::min<int64_t>(raw, max_value) * 255 + max_value / 2) / max_value);
  };
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* row = data + start + row_bytes * static_cast<size_t>(y);
    for (int64_t x = 0; x < width; ++x) {
      uint32_t pixel = 0;
      if (kind == '4') {
        // The highest bit is the leftmost pixel: x = 10 reads bit 5 of byte 1. A set bit is black,
        // while in the other kinds larger samples are lighter.
        const bool black = (row[x / 8] >> (7 - x % 8)) & 1;
        pixel = black ? 0x000000 : 0xFFFFFF;
      } else if (kind == '5') {
        const uint32_t grey = sample(row + x * sample_bytes);
        pixel = (grey << 16) | (grey << 8) | grey;
      } else {
        const uint8_t* at = row + x * 3 * sample_bytes;
        pixel = (sample(at) << 16) | (sample(at + sample_bytes) << 8) | sample(at + 2 * sample_bytes);
      }
      image.pixels[static_cast<size_t>(y * width + x)] = pixel;
    }
  }
  return true;
}

std::string Hex(uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(colour & 0xFFFFFF));
  return text;
}

}  // namespace

// Clears the picture first, and the decoders fill it only after their last check, so it is empty
// after a failure.
bool DecodeImage(const uint8_t* data, size_t size, Image& image, std::string& error) {
  image = Image{};
  static const uint8_t kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(data, kPngMagic, 8) == 0) return DecodePng(data, size, image, error);
  if (size >= 3 && data[0] == 'P' && (data[1] == '4' || data[1] == '5' || data[1] == '6')) {
    return DecodePnm(data, size, image, error);
  }
  error = "neither PNG nor binary PNM (P4, P5, P6)";
  return false;
}

bool ReadImage(const std::string& path, Image& image, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!DecodeImage(data.data(), data.size(), image, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

std::optional<Rect> ParseRect(const std::string& text) {
  long values[4];
  const char* at = text.c_str();
  for (int i = 0; i < 4; ++i) {
    // strtol would also accept leading blanks and a plus sign; this test refuses both.
    if (!std::isdigit(static_cast<unsigned char>(*at)) && *at != '-') return std::nullopt;
    char* end = nullptr;
    values[i] = std::strtol(at, &end, 10);
    // A lone minus sign leaves end at the start, and a number too long for long is clamped by
    // strtol to a value outside the limit, so both are refused. Negative x and y pass here and are
    // refused by Compare.
    if (end == at || values[i] < -kMaxSide || values[i] > kMaxSide) return std::nullopt;
    at = end;
    if (i < 3 && *at++ != ',') return std::nullopt;
  }
  if (*at != '\0' || values[2] <= 0 || values[3] <= 0) return std::nullopt;
  return Rect{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
              static_cast<int>(values[3])};
}

bool Compare(const Image& a, const Image& b, const std::optional<Rect>& area, Comparison& result, std::string& error) {
  result = Comparison{};
  const Rect r = area.value_or(Rect{0, 0, a.width, a.height});
  // Without a rectangle the sizes must match; with one they may differ, and the same coordinates
  // are read in both pictures.
  if (!area && (a.width != b.width || a.height != b.height)) {
    error = "sizes differ: " + std::to_string(a.width) + " x " + std::to_string(a.height) + " and " +
            std::to_string(b.width) + " x " + std::to_string(b.height);
    return false;
  }
  for (const Image* image : {&a, &b}) {
    // Must precede the pixel loop, which indexes without further checks.
    if (r.x < 0 || r.y < 0 || r.x + r.width > image->width || r.y + r.height > image->height) {
      error = "the rectangle does not lie inside a " + std::to_string(image->width) + " x " +
              std::to_string(image->height) + " picture";
      return false;
    }
  }
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
      // Each picture uses its own width as row stride, and the top byte takes no part in the
      // comparison.
      const uint32_t pa = a.pixels[static_cast<size_t>(y) * a.width + x] & 0xFFFFFF;
      const uint32_t pb = b.pixels[static_cast<size_t>(y) * b.width + x] & 0xFFFFFF;
      if (pa == pb) continue;
      // Rows are scanned from the top and each from the left, so only the first difference in
      // reading order is recorded while the count goes on.
      if (result.differing++ == 0) {
        result.first_x = x;
        result.first_y = y;
        result.colour_a = pa;
        result.colour_b = pb;
      }
    }
  }
  return true;
}

// Meaningful only after Compare returned true: a failed comparison also leaves the count at 0,
// which would read as identical.
std::string Describe(const Comparison& result) {
  if (result.differing == 0) return "identical";
  return std::to_string(result.differing) + (result.differing == 1 ? " differing pixel" : " differing pixels") +
         "; first at (" + std::to_string(result.first_x) + ", " + std::to_string(result.first_y) +
         "): A " + Hex(result.colour_a) + ", B " + Hex(result.colour_b);
}

}  // namespace imgcmp
