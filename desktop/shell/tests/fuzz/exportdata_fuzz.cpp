// Fuzz target of a base map's "exportdata.ini": arbitrary bytes as the file give three finite figures of at least
// 0, each either the line's number or its default.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "desktop/shell/map_estimate_figures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MapEstimateFigures figures =
      ParseMapEstimateFigures(std::string_view(reinterpret_cast<const char*>(data), size));
  for (double figure : {figures.first, figures.second, figures.fixed_mb}) {
    if (!std::isfinite(figure) || figure < 0.0) std::abort();
  }
  return 0;
}
