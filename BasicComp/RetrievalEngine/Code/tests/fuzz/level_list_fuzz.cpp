// Fuzz target of the level-list reader: every line of the input is classified and parsed; parsed names never
// exceed the name limit and the alternate style is never empty when a style is given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/level_list.h"

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  const std::string text = index == 0 ? "\n\r\nworld.iso s 1\nlevel0.dat s0.sty 100 n0.sty\nlevel1.dat s1.sty 400\n"
                                      : "  level0.dat\ts0.sty -12x\r\n" + std::string(70, 'x') +
                                            std::string(" s 1\n\0a b 3\n", 12);
  return std::vector<uint8_t>(text.begin(), text.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const std::string& line : level_list::SplitLines(text)) {
    (void)level_list::IsSkippedLine(line);
    LevelListEntry entry;
    if (!level_list::ParseLine(line, entry)) continue;
    if (entry.map.empty() || entry.map.size() > level_list::kMaxNameLength ||
        entry.style.size() > level_list::kMaxNameLength || entry.alt_style.size() > level_list::kMaxNameLength ||
        (!entry.style.empty() && entry.alt_style.empty())) {
      std::abort();
    }
  }
  return 0;
}
