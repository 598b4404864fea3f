// The map-specific figures of a base map's size estimate, read from "exportdata.ini" in its "maps" folder: three
// lines of one number each. Only the third enters the estimate (the fixed part in MB); the first two are kept.
// The map view reads the file when it opens a base map; the base-map builders write it with the defaults.
#pragma once

#include <string>
#include <string_view>

struct MapEstimateFigures {
  static constexpr double kDefaultFirst = 0.000061469866;
  static constexpr double kDefaultSecond = 0.0022;
  static constexpr double kDefaultFixedMb = 0.65;
  // Characters of a line that are looked at; the rest of a longer line is skipped.
  static constexpr size_t kMaxLineLength = 253;

  double first = kDefaultFirst;
  double second = kDefaultSecond;
  double fixed_mb = kDefaultFixedMb;
};

// The figures of the file's bytes. A line that is not one finite number of at least 0 (in the C locale, blanks
// around it allowed), or a line that is missing, gives that line's default: any bytes give three finite figures.
MapEstimateFigures ParseMapEstimateFigures(std::string_view bytes);

// The figures of `path`; false, and the defaults, when the file cannot be opened.
bool ReadMapEstimateFigures(const std::string& path, MapEstimateFigures& figures);
