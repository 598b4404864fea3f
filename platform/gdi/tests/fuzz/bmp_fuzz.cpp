// Fuzz target of the BMP and 2bp reader: any bytes decode or fail cleanly, a decoded picture has exactly
// width x height pixels, and loading as a bitmap and as a DIB section agrees with decoding.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/tests/picture_files.h"

size_t FuzzSeedCount() { return 4; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  switch (index) {
    case 0: return gdi_test::TwoBppFile();
    case 1: return gdi_test::Rle8File();
    case 2: {
      std::vector<uint8_t> bits(16, 0x5A);
      return gdi_test::BmpFile(5, 2, 24, 0, {}, bits);
    }
    default: {
      std::vector<uint8_t> bits = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
      return gdi_test::BmpFile(3, -2, 1, 0, {0x000000, 0xFFFFFF}, bits);
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::Picture picture;
  std::string error;
  bool decoded = platform::DecodeBmp(data, size, picture, error);
  if (decoded && picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
    std::abort();
  }
  if (!decoded && error.empty()) std::abort();
  for (bool section : {false, true}) {
    HBITMAP bitmap = platform::LoadBmpMemory(data, size, section);
    if (bitmap) {
      BITMAP bm{};
      if (!decoded || GetObject(bitmap, sizeof bm, &bm) == 0 || bm.bmWidth != picture.width ||
          bm.bmHeight != picture.height) {
        std::abort();
      }
      DeleteObject(bitmap);
    }
  }
  return 0;
}
