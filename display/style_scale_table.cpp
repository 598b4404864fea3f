// StyleScaleTable::Build over the point, line and area tables of a style set.
#include "display/style_scale_table.h"

#include <algorithm>
#include <cfloat>

#include "display/style_set.h"

// Merges the point, line and area tables into one array indexed directly by object type code, in
// two passes: the first finds the size, the second writes the scales.
void StyleScaleTable::Build(const StyleSet& style_set) {
  const StyleTable* tables[] = {style_set.pointStyles.get(), style_set.lineStyles.get(), style_set.areaStyles.get()};
  size_t needed = 0;
  for (const StyleTable* table : tables) {
    if (table != nullptr && table->IndexSize() != 0) {
      // Ids 10 to 14 give 10 + 5 = 15 entries, so that id 14 is a valid subscript.
      needed = std::max<size_t>(needed, size_t{table->MinId()} + table->IndexSize());
    }
  }
  if (m_entries.size() < needed) m_entries.assign(needed, StyleScale{FLT_MAX, 0, 0});
  for (const StyleTable* table : tables) {
    if (table == nullptr) continue;
    for (uint32_t p = 0; p < table->Count(); ++p) {
      const Style& style = table->StyleAt(p);
      m_entries[style.id] = {style.maxScale == 0 ? FLT_MAX : style.maxScale, style.labelScale, 2 * style.labelScale};
    }
  }
}
