// Fuzz target of a base map's "exportdata.ini": arbitrary bytes as the file give three finite figures of at least
// 0, each either the line's number or its default.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/shell/map_estimate_figures.h"

// The file the base-map builders write, one with a German decimal comma and one with a line break missing.
size_t FuzzSeedCount() { return 3; }
std::vector<uint8_t> FuzzSeed(size_t index) {
  static const char* const kFiles[] = {"0.000061469866\n0.0022\n0.65\n", "0,5\r\n1e3\r\n-2\r\n", "7 8"};
  const std::string file = kFiles[index % 3];
  return std::vector<uint8_t>(file.begin(), file.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MapEstimateFigures figures =
      ParseMapEstimateFigures(std::string_view(reinterpret_cast<const char*>(data), size));
  for (double figure : {figures.first, figures.second, figures.fixed_mb}) {
    if (!std::isfinite(figure) || figure < 0.0) std::abort();
  }
  return 0;
}
