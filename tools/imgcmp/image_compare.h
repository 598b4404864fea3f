// The picture comparison of bin/imgcmp: PNG and binary PNM files read into RGB pixels, and two pictures compared
// over the whole picture or a rectangle. Used to compare a real window system's screen with the headless one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace imgcmp {

// The largest picture read, each way and in all (a header may claim anything).
constexpr int kMaxSide = 16384;
constexpr int64_t kMaxPixels = int64_t{1} << 26;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, top-down
};

// PNG (any colour type; alpha is dropped) or binary PNM: P4 (bitmap), P5 (grey), P6 (colour), max value up to
// 65535. False with the reason in `error` for anything else, a truncated file or one beyond the limits.
bool DecodeImage(const uint8_t* data, size_t size, Image& image, std::string& error);
bool ReadImage(const std::string& path, Image& image, std::string& error);

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// "X,Y,W,H" with W and H above 0; nullopt otherwise.
std::optional<Rect> ParseRect(const std::string& text);

struct Comparison {
  int64_t differing = 0;
  // The first differing pixel in reading order and its colours in A and B.
  int first_x = 0;
  int first_y = 0;
  uint32_t colour_a = 0;
  uint32_t colour_b = 0;
};

// Compares `area` (the whole of A when nullopt) of both pictures. False with `error` when the sizes differ or the
// rectangle does not lie inside both.
bool Compare(const Image& a, const Image& b, const std::optional<Rect>& area, Comparison& result, std::string& error);

// "identical", or "<N> differing pixel(s); first at (X, Y): A #RRGGBB, B #RRGGBB".
std::string Describe(const Comparison& result);

}  // namespace imgcmp
