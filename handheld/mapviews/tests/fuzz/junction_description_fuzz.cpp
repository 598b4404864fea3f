// Fuzz target of the junction pictures' description files: the input split into two files (Bitmap1.txt and
// Bitmap2.txt, the first byte choosing where), read, joined and projected by the picture object and painted into a
// 240 x 200 memory DC. Any bytes give lines or none, never a crash, an overread or a stall.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "handheld/mapviews/junction_image_view.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/kernel/codepage.h"

size_t FuzzSeedCount() { return 3; }
std::vector<uint8_t> FuzzSeed(size_t index) {
  static const char* const kTexts[] = {
      "\x20" "50,95,50,50,1\r\n50,50,90,50,1\r\n50,50,50,10,0\r\n" "50,95,50,50,1\r\n50,50,10,50,1\r\n",
      "\x05" "1,2,3\n4,5,6,7,8,9,1\ninf,1,2,3,1\n",
      "\x01" "12.5,80,12.5,40,1",
  };
  const std::string text = kTexts[index % 3];
  return std::vector<uint8_t>(text.begin(), text.end());
}

namespace {

const std::filesystem::path& Base() {
  static const std::filesystem::path base = [] {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("junction_description_fuzz_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder / "ConfigFiles" / "HiWayImages");
    return folder;
  }();
  return base;
}

void Write(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream(Base() / "ConfigFiles" / "HiWayImages" / name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  // The reader's limits on long files are the unit tests' (junction_description_test.cpp); here a few hundred
  // lines at most, so that the painting of each stays quick.
  if (size < 1 || size > 8192) return 0;
  const size_t split = std::min<size_t>(size - 1, static_cast<size_t>(input[0]) * 32);
  Write("Bitmap1.txt", input + 1, split);
  Write("Bitmap2.txt", input + 1 + split, size - 1 - split);

  static HDC dc = [] {
    HDC made = CreateCompatibleDC(nullptr);
    std::vector<uint32_t> pixels(240 * 200, 0);
    SelectObject(made, platform::CreateBitmapFromPixels(240, 200, pixels.data()));
    return made;
  }();
  RouteResult route;
  route.kind = RouteResultKind::kFound;
  JunctionImageView view(platform::Utf8ToUtf16(Base().string()), route, EngineInterfacePtr());
  view.SetAttributes(0xFF00, 0x7B5218, 0xB4FF, 0xB28A12, 0x3535FF, 0x7B5218, 0.05, 16, 40, 10, 10, u"");
  view.SetPictureKinds(1, (input[0] & 1) != 0 ? 2 : -1);
  const RECT rect{20, 20, 220, 180};
  if (view.LoadDescriptionPictures(rect)) {
    view.ProjectLayout(rect.left, rect.top, rect.right, rect.bottom);
    view.FinishComposition(rect);
    view.Paint(dc);
  }
  return 0;
}
