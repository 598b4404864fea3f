// Picture files: BMP round trips at every written depth, the 2-bpp "2bp" pictures, RLE8, corrupt files, GIF
// decoding with transparency, PNG writing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/gdi/tests/gdi_test_support.h"
#include "platform/gdi/tests/picture_files.h"
#include "platform/kernel/module.h"
#include "platform/kernel/settings.h"

using namespace gdi_test;

namespace {

// Feeds small in-memory picture files to the decoders and compares the result as 0x00RRGGBB
// pixels, top row first, whatever row order the file uses. Good files come from the encoder or
// from the builders in picture_files.h; damaged ones are good files with a byte patched or the
// tail cut off. Decoding is asserted before pixels are compared, so a failure shows the decoder's
// error text first. The tests that need a disk work in a fresh temporary folder, and they remove
// its files before the folder itself.
TEST(Bmp, RoundTripsThroughTheWriterAtEveryDepth) {
  const std::vector<uint32_t> pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFF0000,
                                        0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x123456, 0x654321};
  for (int bpp : {1, 2, 4, 8, 24, 32}) {
    std::vector<uint32_t> source = pixels;
    // One bit per pixel holds two colours, so what is not white becomes black before encoding:
    // 0x123456 turns into 0, and the comparison stays exact.
    if (bpp == 1) {
      for (uint32_t& p : source) p = (p == 0xFFFFFF) ? p : 0;
    }
    // Red, blue and black stay; green, white, 0x123456 and 0x654321 all become 0x1E5778. At 4 and
    // 8 bpp the seven distinct colours of the list fit a colour table without any reduction.
    if (bpp == 2) {
      // Four colours fill the table of a "2bp" picture, and two of them are not in the default grey ramp.
      for (uint32_t& p : source) p = (p == 0xFF0000 || p == 0x0000FF || p == 0x000000) ? p : 0x1E5778;
    }
    std::vector<uint8_t> file;
    ASSERT_TRUE(platform::EncodeBmp(source.data(), 4, 3, bpp, file)) << bpp;
    platform::Picture picture;
    std::string error;
    ASSERT_TRUE(platform::DecodeBmp(file.data(), file.size(), picture, error)) << error;
    EXPECT_EQ(picture.width, 4);
    EXPECT_EQ(picture.height, 3);
    EXPECT_EQ(picture.bits_per_pixel, bpp);
    EXPECT_EQ(picture.pixels, source) << bpp << " bpp";
  }
}

TEST(Bmp, TwoBppPicturesOfTheHandheld) {
  std::vector<uint8_t> file = TwoBppFile();
  platform::Picture picture;
  std::string error;
  ASSERT_TRUE(platform::DecodeBmp(file.data(), file.size(), picture, error)) << error;
  // The file stores its bottom row first. The second stored row, 0xE4 0xC0, is 11 10 01 00 | 11,
  // so indices 3 2 1 0 3 become the first five values here.
  const std::vector<uint32_t> expected = {0xFFFFFF, 0xAAAAAA, 0x555555, 0x000000, 0xFFFFFF,
                                          0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF, 0x000000};
  EXPECT_EQ(picture.pixels, expected);
  HBITMAP section = platform::LoadBmpMemory(file.data(), file.size(), true);
  ASSERT_TRUE(section);
  DIBSECTION ds{};
  GetObject(section, sizeof ds, &ds);
  // The section must keep the file's own depth instead of being widened to a screen format.
  EXPECT_EQ(ds.dsBmih.biBitCount, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, section);
  // Pixel (1, 0) is the second of the top row, index 2 of the grey table, which shows the section
  // is not upside down.
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0xAA, 0xAA, 0xAA));
  // The section leaves the DC first, since a selected bitmap cannot be deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(section);
}

TEST(Bmp, Rle8Decodes) {
  std::vector<uint8_t> file = Rle8File();
  platform::Picture picture;
  std::string error;
  ASSERT_TRUE(platform::DecodeBmp(file.data(), file.size(), picture, error)) << error;
  // The top row comes from the second half of the stream: the literals 0 1 2, then a run of one 2.
  // The bottom row is the opening run of four pixels of index 1.
  const std::vector<uint32_t> expected = {0x000000, 0xFF0000, 0x0000FF, 0x0000FF,
                                          0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000};
  EXPECT_EQ(picture.pixels, expected);
}

TEST(Bmp, CorruptFilesAreRefused) {
  std::vector<uint8_t> good = TwoBppFile();
  // Offsets count from the file's start: 14 bytes of file header, 40 of info header, a 16-byte
  // colour table from 54 and the bits from 70 to 78. Byte 21 is the top byte of the little-endian
  // width, so 0x7F makes it 0x7F000005. A length of 60 cuts the table after six bytes.
  struct Case {
    const char* what;
    size_t offset;  // byte to patch, or SIZE_MAX to truncate to `value`
    uint32_t value;
  } cases[] = {
      {"signature", 0, 'X'},
      {"header size", 14, 7},
      {"zero width", 18, 0},
      {"huge width", 21, 0x7F},
      {"bit depth 3", 28, 3},
      {"planes", 26, 2},
      {"colour count above depth", 46, 9},
      {"unknown compression", 30, 9},
      {"truncated colour table", SIZE_MAX, 60},
      {"truncated bits", SIZE_MAX, static_cast<uint32_t>(good.size() - 1)},
      {"truncated header", SIZE_MAX, 20},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so only one fault is present at a time.
    std::vector<uint8_t> file = good;
    if (c.offset == SIZE_MAX) {
      file.resize(c.value);
    } else {
      file[c.offset] = static_cast<uint8_t>(c.value);
    }
    platform::Picture picture;
    std::string error;
    EXPECT_FALSE(platform::DecodeBmp(file.data(), file.size(), picture, error)) << c.what;
    // A refusal must carry a reason, and the loader below must refuse the same bytes.
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(platform::LoadBmpMemory(file.data(), file.size()), nullptr) << c.what;
  }
}

TEST(Bmp, MonochromeFilesLoadAsMonochromeBitmaps) {
  std::vector<uint8_t> bits = {0x80, 0, 0, 0};  // one row, first pixel 1
  std::vector<uint8_t> file = BmpFile(3, 1, 1, 0, {0x000000, 0xFFFFFF}, bits);
  HBITMAP b = platform::LoadBmpMemory(file.data(), file.size());
  ASSERT_TRUE(b);
  BITMAP bm{};
  GetObject(b, sizeof bm, &bm);
  // No section is asked for here, and the one-bit depth must still survive loading.
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteObject(b);
}

TEST(Gif, FirstFrameWithTransparency) {
  std::vector<uint8_t> file = GifFile(3, 2, {0, 1, 2, 3, 1, 0}, 3);
  platform::Picture picture;
  std::string error;
  ASSERT_TRUE(platform::DecodeGif(file.data(), file.size(), picture, error)) << error;
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.height, 2);
  // Index 3 is blue in the table, but as the transparent index it decodes to white; the mask marks
  // the same pixel with 1.
  const std::vector<uint32_t> expected = {0x000000, 0xFF0000, 0x00FF00, 0xFFFFFF, 0xFF0000, 0x000000};
  EXPECT_EQ(picture.pixels, expected);
  const std::vector<uint8_t> mask = {0, 0, 0, 1, 0, 0};
  EXPECT_EQ(picture.transparent_mask, mask);
}

TEST(Gif, InterlacedRowsLandInPlace) {
  // Five rows of one pixel, sent as rows 0, 4, 2, 1, 3.
  std::vector<uint8_t> file = GifFile(1, 5, {0, 3, 1, 2, 0}, -1, true);
  platform::Picture picture;
  std::string error;
  ASSERT_TRUE(platform::DecodeGif(file.data(), file.size(), picture, error)) << error;
  // The sent indices 0, 3, 1, 2, 0 go to rows 0, 4, 2, 1, 3, so from top to bottom the rows hold
  // 0, 2, 1, 0, 3.
  const std::vector<uint32_t> expected = {0x000000, 0x00FF00, 0xFF0000, 0x000000, 0x0000FF};
  EXPECT_EQ(picture.pixels, expected);
  EXPECT_TRUE(picture.transparent_mask.empty());
}

TEST(Gif, CorruptFilesAreRefused) {
  std::vector<uint8_t> good = GifFile(3, 2, {0, 1, 2, 3, 1, 0}, -1);
  platform::Picture picture;
  std::string error;
  // The intact file has to decode, or the refusals below would prove nothing.
  ASSERT_TRUE(platform::DecodeGif(good.data(), good.size(), picture, error)) << error;
  // The cuts fall inside the signature, one byte before the end of the 13-byte screen header,
  // inside the colour table, and on the last byte of LZW data, which holds the final bit of the
  // end code.
  for (size_t cut : {size_t{5}, size_t{12}, size_t{20}, good.size() - 3}) {
    std::vector<uint8_t> file(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
    EXPECT_FALSE(platform::DecodeGif(file.data(), file.size(), picture, error)) << "cut at " << cut;
  }
  std::vector<uint8_t> bad_code = good;
  // 13 header bytes, 12 table bytes and the 10-byte image descriptor come first. The sum holds
  // only because this file has no transparency block.
  bad_code[13 + 12 + 10] = 12;  // LZW minimum code size beyond 11
  EXPECT_FALSE(platform::DecodeGif(bad_code.data(), bad_code.size(), picture, error));
}

TEST(Png, SavesABitmapUnderTheFinalNameOnly) {
  std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  Canvas c(3, 2, false, kRed);
  std::string path = dir + "/shot.png";
  ASSERT_TRUE(platform::SavePng(c.bitmap, path));
  std::ifstream in(path, std::ios::binary);
  char signature[8] = {};
  in.read(signature, 8);
  // The first signature byte is not a letter, so the text starts at index 1.
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  size_t entries = 0;
  // Counted before the second picture is written, so one entry means just shot.png.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file left beside the picture";
  EXPECT_TRUE(platform::SavePngOfDC(c.dc, dir + "/dc.png"));
  EXPECT_FALSE(platform::SavePng(c.bitmap, dir + "/missing/folder.png"));
  std::remove(path.c_str());
  std::remove((dir + "/dc.png").c_str());
  std::remove(dir.c_str());
}

}  // namespace

namespace {

TEST(LoadImage, BitmapResourcesAndFilesThroughWin32Paths) {
  // A resource is a DIB without the file header.
  static const std::vector<uint8_t> file = TwoBppFile();
  // Static, because the registration is not undone here and the bytes must outlive the test.
  static const std::vector<uint8_t> resource(file.begin() + 14, file.end());
  platform::RegisterResource("", 4711, 2, resource.data(), resource.size());
  HBITMAP b = LoadBitmapW(nullptr, MAKEINTRESOURCE(4711));
  ASSERT_TRUE(b);
  BITMAP bm{};
  GetObject(b, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(bm.bmHeight, 2);
  DeleteObject(b);
  EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCE(4712)), nullptr);

  std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  std::vector<uint32_t> pixels = {0xFF0000, 0x0000FF};
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(platform::EncodeBmp(pixels.data(), 2, 1, 24, bmp));
  {
    // The inner block closes the stream, so the whole file is on disk before it is loaded.
    std::ofstream out(dir + "/pic.bmp", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  }
  platform::ScopedSetting drive("drive.q", dir);
  // The file is pic.bmp on disk, so the upper-case name also tests a lookup that ignores case.
  // Asking for 4 x 2 stretches the 2 x 1 picture: red fills columns 0 and 1, blue 2 and 3.
  auto loaded = static_cast<HBITMAP>(LoadImageW(nullptr, u"Q:\\PIC.BMP", IMAGE_BITMAP, 4, 2, LR_LOADFROMFILE));
  ASSERT_TRUE(loaded);
  int w, h;
  std::vector<uint32_t> out;
  ASSERT_TRUE(platform::BitmapPixels(loaded, w, h, out));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(out[1], 0xFF0000u);
  EXPECT_EQ(out[2], 0x0000FFu);
  DeleteObject(loaded);
  EXPECT_EQ(LoadImageW(nullptr, u"Q:\\none.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  // The file exists, but a bitmap file requested as an icon must fail.
  EXPECT_EQ(LoadImageW(nullptr, u"Q:\\PIC.BMP", IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  HBITMAP dib = platform::LoadDibPictureW(u"Q:\\pic.bmp");
  ASSERT_TRUE(dib);
  DIBSECTION ds{};
  // GetObject fills a whole DIBSECTION only for a DIB section; a plain bitmap would return the
  // smaller BITMAP size.
  EXPECT_EQ(GetObject(dib, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBmih.biBitCount, 24);
  DeleteObject(dib);
  std::remove((dir + "/pic.bmp").c_str());
  std::remove(dir.c_str());
}

}  // namespace
