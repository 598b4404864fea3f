// The renderer's per-type scale table: for every object type code, up to which scale it is drawn and up to which
// it is drawn in full detail and labelled, taken from a style set's line, point and area styles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class StyleSet;

struct StyleScale {
  float maxScale;
  float labelScale;
  float doubleLabelScale;
};

class StyleScaleTable {
 public:
  // Grows the table to the highest styled id + 1 (new entries: no scale limit, no labels), then writes the entry of
  // every point, line and area record, in that order, so a type styled twice keeps the scales written last.
  // Text styles take no part.
  void Build(const StyleSet& style_set);

  size_t Count() const { return m_entries.size(); }
  const StyleScale& operator[](size_t type) const { return m_entries[type]; }

 private:
  std::vector<StyleScale> m_entries;
};
