// The style sets of a base map: for every level a day set and a night set (the level list's alternate style), with
// pens for the road classes, fills for countries, districts, water and forest, a symbol for towns and text styles
// for the names, at the level's scales. The base-map builder writes them beside the level files; mapinfo and the
// renderer read them back.
#pragma once

#include <cstdint>
#include <string>

#include "display/style_set.h"

namespace basemap {

enum class StylePalette { kDay, kNight };

// The scale (metres per pixel) up to which level `level` serves: 20 for level 0, ten times more for each further
// level, so a street map switches to the next coarser level when a pixel covers more than a house front.
int32_t LevelScale(uint32_t level);

// Fills `set` (reset first) with the styles of level `level`.
void MakeStyleSet(uint32_t level, StylePalette palette, StyleSet& set);

// Writes the day and the night style set of each of `levels` levels into `maps_folder`, under the names the level
// list gives them. False with the file named in `error` when one cannot be written.
bool WriteStyleSets(const std::string& maps_folder, uint32_t levels, std::string* error);

// The file names of a level's style sets.
std::string LevelStyleName(uint32_t level);
std::string LevelNightStyleName(uint32_t level);

}  // namespace basemap
