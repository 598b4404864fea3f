// Fuzz target of the render style over any style-set bytes: a set that reads builds pens, symbol bitmaps (with
// derived masks and packed copies), fonts and brushes in both flavours without overreads, and every lookup lands
// on an entry or the default.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "display/render_style.h"
#include "display/style_set.h"
#include "display/tests/style_samples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StyleSet set;
  if (!set.Decode(data, size)) return 0;
  for (DisplayFlavour flavour : {DisplayFlavour::kDesktop, DisplayFlavour::kHandheld}) {
    RenderStyle style(flavour);
    style.Build(set);
    if (!style.lineTable->InvariantsHold() || !style.pointTable->InvariantsHold() ||
        !style.textTable->InvariantsHold() || !style.areaTable->InvariantsHold()) {
      abort();
    }
    for (uint32_t id : {0u, 1u, 10u, 0xFFFEu, 0xFFFFu, 0x10000u}) {
      (void)style.lineTable->Lookup(id).hasOverlay;
      const PointSymbol& symbol = style.pointTable->Lookup(id);
      if (symbol.imageBitmap && (symbol.width <= 0 || symbol.height <= 0)) abort();
      (void)style.textTable->FindById(id);
      (void)style.areaTable->Lookup(id).fillColor;
    }
  }
  return 0;
}

size_t FuzzSeedCount() { return 2; }

// Style sets of 1 and 6 records per table from the writer: icons with and without masks, patterned areas.
std::vector<uint8_t> FuzzSeed(size_t index) {
  StyleSet set;
  style_samples::FillSample(set, index == 0 ? 1 : 6);
  std::vector<uint8_t> bytes;
  set.Encode(bytes);
  return bytes;
}
