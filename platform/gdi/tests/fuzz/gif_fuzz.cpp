// Fuzz target of the GIF reader: any bytes decode or fail cleanly; a decoded picture has exactly
// width x height pixels and, when it has transparency, a mask of the same size.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/pictures.h"
#include "platform/gdi/tests/picture_files.h"

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  if (index == 0) return gdi_test::GifFile(3, 2, {0, 1, 2, 3, 1, 0}, 3);
  return gdi_test::GifFile(4, 4, {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1, 2, 2, 3, 3}, -1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::Picture picture;
  std::string error;
  if (!platform::DecodeGif(data, size, picture, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  if (picture.pixels.size() != count) std::abort();
  if (!picture.transparent_mask.empty() && picture.transparent_mask.size() != count) std::abort();
  return 0;
}
