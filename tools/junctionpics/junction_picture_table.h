// The junction pictures the program ships with, made from a table of schematic junction geometry: one description
// file ("Bitmap<n>.txt") for every picture kind the picture object can ask for, and the two destination bitmaps
// (DestFlag.bmp, DestAppr.bmp). bin/junctionpics writes them at build time and checks a folder of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace junctionpics {

// Every picture kind with a description file, in the order they are written.
const std::vector<int32_t>& DescriptionKinds();

// The text of description file `kind`: "x1,y1,x2,y2,type" lines ended by CR LF, numbers in the C locale, the
// route's lines (type 1) in driving order from the entry at the bottom to the exit; empty for an unknown kind.
std::string DescriptionText(int32_t kind);

// Side of the destination bitmaps in pixels.
constexpr int kDestinationSize = 64;

// Writes every description file and both destination bitmaps into `folder` (made when missing); false with the
// file at fault in `error`.
bool WriteJunctionPictures(const std::string& folder, std::string& error);

// One picture of a checked folder.
struct PictureCheck {
  int32_t kind = 0;
  bool present = false;
  size_t route_lines = 0;
  size_t side_lines = 0;
  float width = 0.0f;   // extent after the smallest coordinates are moved to 0
  float height = 0.0f;
  bool one_chain = false;  // every route line starts where the one before ends
};

// Reads every description file of `folder` with the program's reader and checks the destination bitmaps;
// `problems` names every missing or unreadable file and every picture without a route line.
std::vector<PictureCheck> CheckJunctionPictures(const std::string& folder, std::vector<std::string>& problems);

}  // namespace junctionpics
