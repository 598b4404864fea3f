// The position file: when TX.ini [Position] "WriteInFile" is set, the map window keeps "TXPosition.txt" in the
// device's "My Documents" folder up to date with the current GPS position and the corners of the visible map, so
// another program on the device can read where the vehicle is and what the map shows. The file is rewritten whole
// each time and holds only the latest state. Written on the GPS dispatch thread and on the UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "display/map_canvas.h"
#include "foundation/counted_lock.h"
#include "handheld/positioning/gps_data.h"

// The map's corners in degrees, as the canvas maps the corners of its map rectangle.
struct MapCorners {
  GeoPoint top_left;
  GeoPoint top_right;
  GeoPoint bottom_right;
};

// The corners (left, top), (right, top) and (right, bottom) of the map rectangle (canvas pixels) as the canvas maps
// them.
MapCorners MapCornersOf(const MapCanvas& canvas, const RECT& map_rect);

// Whether a point can be a position on the earth: finite, within 180 degrees of longitude and 90 of latitude.
bool IsPlausiblePosition(const GeoPoint& point);

// The file's text (UTF-8, numbers in the C locale, lines ended by "\n"): the "[GPSPosition]" section of `fix`
// unless it is null, then the "[MapCoordinates]" section.
std::string PositionFileText(const GpsData* fix, const MapCorners& corners);

class PositionFile {
 public:
  // TX.ini [Position] "WriteInFile": whether the file is kept at all (default 0).
  static bool WriteInFileSetting();

  // Takes the path and the switch; the map window calls it each time it builds its canvas. An empty path or the
  // switch off stops writing.
  void Configure(std::u16string device_path, bool enabled);
  bool IsEnabled();

  // Writes the whole file (both sections with a fix, the map section alone without one) when enabled. A fix or a
  // corner that is no position writes nothing. The file replaces the old one in one rename, created readable by
  // its owner alone (it is a movement history); a missing or read-only folder writes nothing, leaves no temporary
  // file and writes one debug line (again only after a write that succeeded). True when the file was written.
  bool Write(const GpsData* fix, const MapCorners& corners);

 private:
  CountedLock m_lock;
  std::u16string m_path;
  bool m_enabled = false;
  bool m_failure_reported = false;
};
