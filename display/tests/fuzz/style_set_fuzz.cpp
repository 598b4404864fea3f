// Fuzz target of the style-set reader: any bytes read or are refused without overreads; a set that was read
// writes again, and what it writes reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "display/style_scale_table.h"
#include "display/style_set.h"
#include "display/tests/style_samples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StyleSet set;
  if (!set.Decode(data, size)) return 0;
  for (uint32_t id : {0u, 1u, 10u, 0xFFFEu, 0xFFFFu, 0x10000u}) {
    (void)set.lineStyles->Find(id).width;
    (void)set.pointStyles->Find(id).image.size();
    (void)set.textStyles->Find(id).faceName.size();
    (void)set.areaStyles->Find(id).fillColor;
  }
  StyleScaleTable scales;
  scales.Build(set);
  std::vector<uint8_t> first;
  if (!set.Encode(first)) abort();
  StyleSet again;
  std::vector<uint8_t> second;
  if (!again.Decode(first.data(), first.size()) || !again.Encode(second) || second != first) abort();
  return 0;
}

size_t FuzzSeedCount() { return 3; }

// Style sets of 0, 1 and 6 records per table from the writer.
std::vector<uint8_t> FuzzSeed(size_t index) {
  StyleSet set;
  style_samples::FillSample(set, index == 0 ? 0 : index == 1 ? 1 : 6);
  std::vector<uint8_t> bytes;
  set.Encode(bytes);
  return bytes;
}
