// Test drives over a base map's streets: path planning on the street pieces the engine answers, the planned path
// as a route the position chain reads like a calculated one (PathRoute), a 1 Hz drive with realistic motion and
// receiver noise, its NMEA sentences and a truth file. mkdrive writes drives with it; gpsreplay and the tests read
// the truth back. Test tooling: the path is a plain fastest path by road class, not a route calculation.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "display/level_engine.h"
#include "handheld/positioning/gps_data.h"
#include "routing/access/route_cursor.h"

namespace drive {

// One street piece of the map (base maps split streets at junctions, so pieces meet at identical end points).
struct StreetPiece {
  int32_t id = 0;
  uint32_t type = 0;
  int32_t one_way = 0;  // 1 first to last point only, 3 last to first only
  std::vector<GeoPoint> points;
  std::string name;
  double length = 0;  // metres
};

// A piece in driving order.
struct PathStep {
  const StreetPiece* piece = nullptr;
  bool reversed = false;
  std::vector<GeoPoint> Shape() const;
};

class StreetMap {
 public:
  // The street pieces (types 1001 to 1099) of the engine's whole map, with their names.
  bool Load(LevelEngine& engine);
  const std::vector<StreetPiece>& Pieces() const { return m_pieces; }
  const StreetPiece* Find(int32_t id) const;
  // The fastest path through the points in order (ends snapped to the nearest piece); empty when there is none.
  std::vector<PathStep> Plan(const std::vector<GeoPoint>& through) const;
  // Cruise speed of a road class in km/h.
  static double CruiseKmh(uint32_t type);

 private:
  size_t NearestNode(GeoPoint p) const;
  std::vector<PathStep> Between(size_t from, size_t to) const;

  std::vector<StreetPiece> m_pieces;
  std::vector<GeoPoint> m_nodes;
  struct Edge {
    size_t to;
    size_t piece;
    bool reversed;
    double cost;
  };
  std::vector<std::vector<Edge>> m_edges;
};

// The planned path walked as a route: one item per piece (link id = object id, length in metres, attribute word
// with the one-way code in bits 9-10, shape in driving order).
class PathRoute : public RouteItemIterator {
 public:
  explicit PathRoute(const std::vector<PathStep>& path);
};

// The sentences of one fix and their order, as the common receivers send them (GSV comes every fifth second in each).
enum class NmeaSentences {
  kGgaRmcVtg,  // GGA, RMC, VTG
  kGgaVtg,     // GGA, VTG
  kGgaRmc,     // GGA, RMC (no VTG)
  kRmcGga,     // RMC, then GGA
};

// The set by its name on the command line ("gga+rmc+vtg", "gga+vtg", "gga+rmc", "rmc+gga"); false for another.
bool ParseNmeaSentences(const std::string& name, NmeaSentences* sentences);

struct DriveOptions {
  uint32_t seed = 1;
  double noise_metres = 4.0;
  double outliers_per_mille = 3.3;
  std::vector<std::pair<int, int>> dropouts;  // (first second, seconds)
  std::string talker = "GP";
  NmeaSentences sentences = NmeaSentences::kGgaRmcVtg;
  int64_t start_utc = 1104537600;  // 2005-01-01T00:00:00
  // Seconds the vehicle stands at its start (speed 0) before it moves, as a driver enters the destination while
  // parked: the first hold_start_seconds + 1 samples lie at the start.
  int hold_start_seconds = 0;
};

// One second of the drive: the truth and what the receiver reports.
struct DriveSample {
  int64_t utc = 0;
  GeoPoint truth;
  int32_t piece_id = 0;
  std::string street;
  double offset = 0;  // metres along the piece from its first point
  double speed_kmh = 0;
  double course = 0;
  bool dropout = false;
  GeoPoint reported;
  double reported_speed = 0;
  double reported_course = 0;
  double hdop = 1.0;
  int satellites = 8;
};

std::vector<DriveSample> Drive(const std::vector<PathStep>& path, const DriveOptions& options);
// The fix a receiver reports for a sample (position, course, speed and hdop valid), as the matcher takes it.
GpsFix ReportedFix(const DriveSample& sample);
// The sentences of the options' set each second (GGA, RMC, VTG by default) and three GSV every fifth, CR LF,
// checksummed.
std::string WriteNmea(const std::vector<DriveSample>& samples, const DriveOptions& options);
// utc,lon,lat,piece,street,offset,speed,course,dropout
std::string WriteTruth(const std::vector<DriveSample>& samples);
struct TruthRow {
  int64_t utc = 0;
  GeoPoint truth;
  int32_t piece_id = 0;
  std::string street;
  double offset = 0;
  bool dropout = false;
};
bool ReadTruth(const std::string& text, std::vector<TruthRow>* rows);

// The base map's level list (host paths): B itself when it names a ".lvl" file, else the level list of the map folder
// B by the tools' one rule (tools/common/host_path.h); B/maps/basemap.lvl when there is none, for the refusal.
std::string LevelListOf(const std::string& base_map);

}  // namespace drive
