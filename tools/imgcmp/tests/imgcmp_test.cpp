// imgcmp: PNG and binary PNM read to the same pixels, damaged files refused, the comparison over the whole picture
// or a rectangle, and the program's output and exit status.
#include "tools/imgcmp/image_compare.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/pictures.h"
#include "platform/testing/temp_folder.h"

namespace {

// A 3 x 2 picture with a distinct colour per pixel.
const std::vector<uint32_t> kPixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Encodes kPixels as P6, scaling each channel from 0..255 to 0..max_value. For 65535 the factor is
// exactly 257: 0x12 (18) becomes 4626, which is 0x1212, so a reader that scales back gets the same
// colour without rounding loss.
std::vector<uint8_t> Ppm(int max_value) {
  std::string text = "P6\n# made by the test\n3 2\n" + std::to_string(max_value) + "\n";
  for (uint32_t pixel : kPixels) {
    // PNM stores red, green, blue, which are the high, middle and low bytes of a pixel.
    for (int shift : {16, 8, 0}) {
      const uint32_t value = ((pixel >> shift) & 0xFF) * static_cast<uint32_t>(max_value) / 255;
      // A max value above 255 makes every sample two bytes wide, high byte first.
      if (max_value > 255) text.push_back(static_cast<char>(value >> 8));
      text.push_back(static_cast<char>(value & 0xFF));
    }
  }
  return Bytes(text);
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file can be read by another process straight after.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators pass on every byte, including those that formatted input would skip as
  // white space. A file that does not open gives an empty vector.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ImgcmpRead, PngAndEveryBinaryPnmGiveTheSamePixels) {
  platform::testing::TempFolder folder("imgcmp");
  ASSERT_FALSE(folder.Path().empty());
  ASSERT_TRUE(platform::SavePng(kPixels.data(), 3, 2, 3, folder.Path() + "/a.png"));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> expected;
  };
  // The strings that hold zero bytes are given with their length, since a plain literal would end
  // at the first zero. In the bitmap case a row of 9 pixels takes two bytes: 80 00 blackens only
  // the first pixel of the upper row, 00 80 only the ninth of the lower one, and the last seven
  // bits of each row are padding.
  const Case cases[] = {
      {"png", Read(folder.Path() + "/a.png"), kPixels},
      {"ppm 8-bit", Ppm(255), kPixels},
      {"ppm 16-bit", Ppm(65535), kPixels},
      {"pgm", Bytes(std::string("P5 3 1 255\n\x00\x80\xFF", 14)), {0x000000, 0x808080, 0xFFFFFF}},
      // 1 is black; each row fills whole bytes.
      {"pbm", Bytes(std::string("P4\n#c\n9 2\n\x80\x00\x00\x80", 14)),
       {0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
        0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0}},
  };
  for (const Case& c : cases) {
    imgcmp::Image image;
    std::string error;
    ASSERT_TRUE(imgcmp::DecodeImage(c.bytes.data(), c.bytes.size(), image, error)) << c.name << ": " << error;
    EXPECT_EQ(image.pixels, c.expected) << c.name;
  }
}

TEST(ImgcmpRead, DamagedFilesAreRefusedWithAReason) {
  std::vector<uint8_t> truncated_png;
  {
    platform::testing::TempFolder folder("imgcmp");
    ASSERT_TRUE(platform::SavePng(kPixels.data(), 3, 2, 3, folder.Path() + "/a.png"));
    truncated_png = Read(folder.Path() + "/a.png");
    // Half of the file still holds the 8-byte PNG signature, so the damage lies behind it.
    truncated_png.resize(truncated_png.size() / 2);
  }
  std::vector<uint8_t> truncated_ppm = Ppm(255);
  // Leaves 17 of the 18 sample bytes, the smallest possible shortage.
  truncated_ppm.pop_back();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  // Each entry has the one fault it is named for: "max value 0" carries its three sample bytes,
  // and 99999999999 does not fit in 32 bits. The two oversized pictures carry no samples at all,
  // yet the expected reason is their size, so the reader has to judge the size before it looks at
  // the amount of data.
  const Case cases[] = {
      {"empty", {}, "neither PNG nor binary PNM"},
      {"text pnm", Bytes("P3 1 1 255 0 0 0"), "neither PNG nor binary PNM"},
      {"truncated ppm", truncated_ppm, "truncated PNM"},
      {"no max value", Bytes("P6 1 1\n"), "damaged PNM header"},
      {"max value 0", Bytes("P6 1 1 0\nabc"), "max value 0"},
      {"huge", Bytes("P5 100000 100000 255\n"), "100000 x 100000 is not accepted"},
      {"endless number", Bytes("P5 99999999999 1 255\n"), "damaged PNM header"},
      {"too many pixels", Bytes("P5 16384 16384 255\n"), "is not accepted"},
      {"truncated png", truncated_png, "PNG"},
  };
  for (const Case& c : cases) {
    imgcmp::Image image;
    std::string error;
    EXPECT_FALSE(imgcmp::DecodeImage(c.bytes.data(), c.bytes.size(), image, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(ImgcmpCompare, CountsDifferencesInsideTheRectangleAndNamesTheFirst) {
  const imgcmp::Image a{3, 2, kPixels};
  // Pixels lie row by row, index = y * width + x, so index 3 is 1 * 3 + 0, the start of the second
  // row.
  imgcmp::Image b = a;
  b.pixels[2] = 0x0000FE;  // (2, 0)
  b.pixels[3] = 0x000000;  // (0, 1)
  imgcmp::Comparison result;
  std::string error;
  ASSERT_TRUE(imgcmp::Compare(a, b, std::nullopt, result, error)) << error;
  EXPECT_EQ(imgcmp::Describe(result), "2 differing pixels; first at (2, 0): A #0000FF, B #0000FE");
  // The rectangle holds only the second change. The reported position stays in picture
  // coordinates: (0, 1), not (0, 0) within the rectangle.
  ASSERT_TRUE(imgcmp::Compare(a, b, imgcmp::ParseRect("0,1,1,1"), result, error)) << error;
  EXPECT_EQ(imgcmp::Describe(result), "1 differing pixel; first at (0, 1): A #123456, B #000000");
  // Column 1 of both rows is indices 1 and 4, which were left alone.
  ASSERT_TRUE(imgcmp::Compare(a, b, imgcmp::ParseRect("1,0,1,2"), result, error)) << error;
  EXPECT_EQ(imgcmp::Describe(result), "identical");
  // A rectangle compares pictures of different sizes where both have it; the whole pictures do not.
  imgcmp::Image wide{4, 2, std::vector<uint32_t>(8, 0xFF0000)};
  EXPECT_FALSE(imgcmp::Compare(a, wide, std::nullopt, result, error));
  EXPECT_NE(error.find("sizes differ: 3 x 2 and 4 x 2"), std::string::npos) << error;
  ASSERT_TRUE(imgcmp::Compare(a, wide, imgcmp::ParseRect("0,0,1,1"), result, error)) << error;
  EXPECT_EQ(result.differing, 0);
  // Columns 2 and 3 exist in the wide picture but not in the one 3 pixels wide, so the rectangle
  // has to fit both.
  EXPECT_FALSE(imgcmp::Compare(a, wide, imgcmp::ParseRect("2,0,2,1"), result, error));
  EXPECT_NE(error.find("does not lie inside a 3 x 2 picture"), std::string::npos) << error;
  // In turn: too few numbers, a width of 0, letters, too many numbers, a negative height, no text
  // and an empty field.
  for (const char* bad : {"1,2,3", "1,2,0,4", "a,b,c,d", "1,2,3,4,5", "1,2,3,-4", "", "1,,2,3"}) {
    EXPECT_FALSE(imgcmp::ParseRect(bad)) << bad;
  }
}

// Runs the program through the shell and collects stdout and stderr together in `output`. The
// arguments are not quoted, so a space in a path would split it. Returns the exit status, or -1
// when the pipe cannot be opened or the process did not exit normally.
int RunImgcmp(const std::string& arguments, std::string& output) {
  FILE* pipe = popen((std::string(IMGCMP) + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[256];
  output.clear();
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // pclose returns a wait status, not the exit code itself, hence the macros below.
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ImgcmpProgram, ExitStatusSaysIdenticalDifferentOrUnreadable) {
  platform::testing::TempFolder folder("imgcmp");
  ASSERT_FALSE(folder.Path().empty());
  const std::string png = folder.Path() + "/a.png";
  const std::string ppm = folder.Path() + "/a.ppm";
  const std::string other = folder.Path() + "/b.ppm";
  ASSERT_TRUE(platform::SavePng(kPixels.data(), 3, 2, 3, png));
  Write(ppm, Ppm(255));
  std::vector<uint8_t> changed = Ppm(255);
  // That channel is 0 in kPixels, so the flip gives 1 and the expected colour #000001.
  changed.back() ^= 1;  // the last pixel's blue
  Write(other, changed);
  struct Case {
    std::string arguments;
    int status;
    const char* output;
  };
  // The rectangle 0,0,2,2 covers columns 0 and 1 only and so leaves out the changed pixel at (2,
  // 1), which turns the same pair of files identical.
  const Case cases[] = {
      {png + " " + ppm, 0, "identical\n"},
      {png + " " + other, 1, "1 differing pixel; first at (2, 1): A #000000, B #000001\n"},
      {png + " " + other + " --rect 0,0,2,2", 0, "identical\n"},
      {png + " " + folder.Path() + "/none.png", 2, "imgcmp: cannot read"},
      {png, 2, "imgcmp: two pictures are needed"},
      {png + " " + ppm + " --rect 0,0", 2, "imgcmp: bad rectangle"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(RunImgcmp(c.arguments, output), c.status) << c.arguments << "\n" << output;
    // rfind at position 0 tests for a prefix, so the path, reason or usage text that follows an
    // error message may vary.
    EXPECT_EQ(output.rfind(c.output, 0), 0u) << output;
  }
}

}  // namespace
