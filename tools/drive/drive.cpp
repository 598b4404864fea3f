/*
 * Simulates a GPS receiver in a vehicle driving along a map's streets. StreetMap::Load turns the
 * streets into a graph, Plan joins the given points into a path of PathSteps, and Drive moves
 * along that path and yields one sample a second with both the true and the reported position. The
 * samples then become NMEA text, a truth table or single fixes, and the path can also become route
 * items. PathSteps point into the StreetMap's pieces, so the map must stay alive and must not be
 * loaded again while a path is in use. All random numbers come from one seeded generator, so
 * adding or moving a draw changes the drives that existing seeds give.
 */
#include "tools/drive/drive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <queue>
#include <sstream>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/map_types.h"
#include "BasicComp/RetrievalEngine/Code/polyline_geometry.h"
#include "handheld/positioning/sentence_parser.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/systime.h"
#include "tools/common/host_path.h"

namespace drive {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Metres(GeoPoint a, GeoPoint b) { return GreatCircleDistance(a, b); }

// Frames a body that has neither the leading $ nor the *; the checksum covers exactly the body.
std::string Sentence(const std::string& body) {
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", NmeaChecksum(body));
  return "$" + body + tail;
}

// Writes degrees and minutes run together: longitude 11.59591 has 0.59591 * 60 = 35.7546 minutes
// and becomes 01135.7546. Latitude has two degree digits instead of three. The sign is dropped, so
// the caller adds N, S, E or W.
std::string NmeaCoordinate(double degrees, bool latitude) {
  const double a = std::fabs(degrees);
  const double whole = std::floor(a);
  char text[32];
  std::snprintf(text, sizeof text, latitude ? "%02.0f%07.4f" : "%03.0f%07.4f", whole, (a - whole) * 60);
  return text;
}

GeoPoint Offset(GeoPoint p, double east, double north) {
  return p.OffsetMetres(static_cast<float>(east), static_cast<float>(north));
}

}  // namespace

// The piece's points in the direction of travel, as a copy, so the map's own piece is never turned
// round.
std::vector<GeoPoint> PathStep::Shape() const {
  std::vector<GeoPoint> shape = piece->points;
  if (reversed) std::reverse(shape.begin(), shape.end());
  return shape;
}

// Lower type codes are faster roads, and each limit belongs to its own class: 1020 gives 90, 1021
// gives 70. The speed serves both as routing cost in Load and as top speed in Drive.
double StreetMap::CruiseKmh(uint32_t type) {
  if (type <= 1010) return 120;
  if (type <= 1020) return 90;
  if (type <= 1030) return 70;
  if (type <= 1040) return 60;
  if (type <= 1050) return 50;
  if (type <= 1060) return 40;
  return 30;
}

bool StreetMap::Load(LevelEngine& engine) {
  // Starting empty lets Load be called again, but pointers to earlier pieces are invalid from here
  // on.
  m_pieces.clear();
  auto* source = static_cast<ObjectQuerySource*>(&engine);
  ResultSetIteratorPtr it = source->QueryObjects(engine.GetBounds(), kStreetTypes.first, kStreetTypes.end);
  for (; it && it->IsValid(); it->Step()) {
    StreetPiece piece;
    piece.id = static_cast<int32_t>(it->CurrentId());
    piece.type = it->TypeCode();
    // Bits 9 and 10 of the attribute word, a value from 0 to 3. PathRoute shifts it back to the
    // same place.
    piece.one_way = static_cast<int32_t>((it->AttributeWord() >> 9) & 3);
    for (uint32_t i = 0; i < it->PointCount(); ++i) {
      GeoPoint p;
      it->PointDegrees(i, p.x, p.y);
      // Repeated points are dropped so that no segment has length zero. A piece left with fewer
      // than two points is skipped below, since it has no direction and no second end.
      if (piece.points.empty() || !(piece.points.back() == p)) piece.points.push_back(p);
    }
    if (piece.points.size() < 2) continue;
    for (size_t i = 1; i < piece.points.size(); ++i) piece.length += Metres(piece.points[i - 1], piece.points[i]);
    m_pieces.push_back(std::move(piece));
  }
  for (StreetPiece& piece : m_pieces) {
    if (MapObjectHandlePtr object = engine.GetObjectByKey(piece.id)) piece.name = object->Name();
  }
  // Nodes at identical end points.
  std::map<std::pair<float, float>, size_t> index;
  m_nodes.clear();
  m_edges.clear();
  // Returns the node at a point, creating it on first use. Only equal coordinates match, without
  // tolerance, so streets that merely cross or end close to each other are not connected. m_nodes
  // and m_edges grow together, which lets one index serve both.
  const auto node = [&](GeoPoint p) {
    auto [it2, added] = index.emplace(std::make_pair(p.x, p.y), m_nodes.size());
    if (added) {
      m_nodes.push_back(p);
      m_edges.emplace_back();
    }
    return it2->second;
  };
  for (size_t i = 0; i < m_pieces.size(); ++i) {
    const StreetPiece& piece = m_pieces[i];
    const size_t a = node(piece.points.front());
    const size_t b = node(piece.points.back());
    // Travel time in seconds: 1000 m at 90 km/h is 1000 / 25 = 40.
    const double cost = piece.length / (CruiseKmh(piece.type) / 3.6);
    // Value 3 closes the piece in the direction of its points and 1 closes it against them; 0 and
    // 2 leave both open.
    if (piece.one_way != 3) m_edges[a].push_back({b, i, false, cost});
    if (piece.one_way != 1) m_edges[b].push_back({a, i, true, cost});
  }
  return !m_pieces.empty();
}

const StreetPiece* StreetMap::Find(int32_t id) const {
  for (const StreetPiece& piece : m_pieces) {
    if (piece.id == id) return &piece;
  }
  return nullptr;
}

// Needs at least one piece, which Plan checks before calling. Going by piece first means that a
// point beside a long street gets one of that street's ends, even if the end of another street is
// closer.
size_t StreetMap::NearestNode(GeoPoint p) const {
  // The nearest piece, then its nearer end.
  size_t best_piece = 0;
  float best = 1e30f;
  for (size_t i = 0; i < m_pieces.size(); ++i) {
    const float d = SquaredDistanceToShape(p, m_pieces[i].points);
    if (d < best) {
      best = d;
      best_piece = i;
    }
  }
  const StreetPiece& piece = m_pieces[best_piece];
  const GeoPoint end = SquaredDistance(piece.points.front(), p) <= SquaredDistance(piece.points.back(), p)
                           ? piece.points.front()
                           : piece.points.back();
  for (size_t n = 0; n < m_nodes.size(); ++n) {
    // Exact comparison works here because Load made the nodes from these same end points.
    if (m_nodes[n] == end) return n;
  }
  return 0;
}

// Dijkstra's search by travel time. The result is empty both when `to` cannot be reached and when
// it equals `from`; Plan tells the two apart.
std::vector<PathStep> StreetMap::Between(size_t from, size_t to) const {
  std::vector<double> cost(m_nodes.size(), 1e300);
  std::vector<const Edge*> via(m_nodes.size(), nullptr);
  std::vector<size_t> previous(m_nodes.size(), SIZE_MAX);
  using Entry = std::pair<double, size_t>;
  // std::greater puts the cheapest entry on top; by default the queue would give the dearest.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  cost[from] = 0;
  open.push({0, from});
  while (!open.empty()) {
    const auto [c, n] = open.top();
    open.pop();
    // A node is pushed again whenever a cheaper way to it turns up. This skips the older, dearer
    // entries.
    if (c > cost[n]) continue;
    // Once the target is taken from the queue its cost is final, so the rest of the map need not
    // be searched.
    if (n == to) break;
    for (const Edge& e : m_edges[n]) {
      if (c + e.cost < cost[e.to]) {
        cost[e.to] = c + e.cost;
        via[e.to] = &e;
        previous[e.to] = n;
        open.push({cost[e.to], e.to});
      }
    }
  }
  std::vector<PathStep> steps;
  if (from != to && via[to] == nullptr) return steps;
  // Walks back from the target along the edges that reached each node, so the steps come out last
  // first and are reversed afterwards.
  for (size_t n = to; n != from; n = previous[n]) steps.push_back({&m_pieces[via[n]->piece], via[n]->reversed});
  std::reverse(steps.begin(), steps.end());
  return steps;
}

std::vector<PathStep> StreetMap::Plan(const std::vector<GeoPoint>& through) const {
  std::vector<PathStep> path;
  if (through.size() < 2 || m_pieces.empty()) return path;
  size_t here = NearestNode(through.front());
  for (size_t i = 1; i < through.size(); ++i) {
    const size_t next = NearestNode(through[i]);
    std::vector<PathStep> leg = Between(here, next);
    // One leg that cannot be driven makes the whole plan empty. Two neighbouring points that fall
    // on the same node merely add nothing.
    if (leg.empty() && here != next) return {};
    path.insert(path.end(), leg.begin(), leg.end());
    here = next;
  }
  return path;
}

PathRoute::PathRoute(const std::vector<PathStep>& path) {
  for (const PathStep& step : path) {
    RouteItem item;
    item.link_id = step.piece->id;
    item.length = static_cast<int32_t>(std::lround(step.piece->length));
    // Only the one-way bits are restored, for example 3 becomes 1536; the other attribute bits
    // stay zero.
    item.attributes = static_cast<uint32_t>(step.piece->one_way) << 9;
    item.shape = step.Shape();
    // The start in travel direction. front() needs a point, and Load keeps only pieces with two or
    // more.
    item.start = item.shape.front();
    m_items.push_back(std::move(item));
  }
}

// Course and speed are cut to whole numbers, not rounded: 359.9 becomes 359. The sample's dropout
// mark is not passed on, so a caller has to look at it separately.
GpsFix ReportedFix(const DriveSample& sample) {
  GpsFix fix;
  fix.longitude = sample.reported.x;
  fix.latitude = sample.reported.y;
  fix.position_flag = 0;
  fix.course = static_cast<int16_t>(sample.reported_course);
  fix.course_flag = 0;
  fix.speed = static_cast<int16_t>(sample.reported_speed);
  fix.speed_flag = 0;
  fix.hdop = static_cast<float>(sample.hdop);
  return fix;
}

std::vector<DriveSample> Drive(const std::vector<PathStep>& path, const DriveOptions& options) {
  std::vector<DriveSample> samples;
  if (path.empty()) return samples;
  // The whole path as one polyline with, per vertex, the piece, the offset along it and speed limits.
  struct Vertex {
    GeoPoint p;
    double at = 0;  // metres from the start
    size_t step = 0;
    double limit = 0;  // m/s at this vertex (turns, stops, the end)
  };
  std::mt19937 random(options.seed);
  std::vector<Vertex> line;
  std::vector<double> step_start;
  double total = 0;
  for (size_t s = 0; s < path.size(); ++s) {
    step_start.push_back(total);
    const std::vector<GeoPoint> shape = path[s].Shape();
    for (size_t i = 0; i < shape.size(); ++i) {
      // Neighbouring steps share a point, which is kept once and belongs to the step that ends
      // there. A vertex's step is thus the piece of the segment leading up to it, and the lookups
      // through line[n].step below rely on that.
      if (!line.empty() && line.back().p == shape[i]) continue;
      if (!line.empty()) total += Metres(line.back().p, shape[i]);
      line.push_back({shape[i], total, s, StreetMap::CruiseKmh(path[s].piece->type) / 3.6});
    }
  }
  // Turns sharper than 45 degrees are taken below 20 km/h.
  for (size_t i = 1; i + 1 < line.size(); ++i) {
    const double in = FlatBearing(line[i - 1].p, line[i].p);
    const double out = FlatBearing(line[i].p, line[i + 1].p);
    double turn = std::fabs(in - out);
    // Takes the shorter way round: bearings of 350 and 10 differ by 340, which is a turn of 20.
    if (turn > 180) turn = 360 - turn;
    // The limit is 18 km/h, or 5 m/s, unless the street's own speed is lower.
    if (turn > 45) line[i].limit = std::min(line[i].limit, 18 / 3.6);
  }
  // Seeded stops of 3 to 10 s at some junctions.
  std::map<size_t, int> stops;  // vertex -> seconds
  for (size_t i = 1; i + 1 < line.size(); ++i) {
    // A vertex whose successor belongs to another step is a junction. The && draws a number only
    // there, and a second one only for the one in six that becomes a stop.
    if (line[i].step != line[i + 1].step && random() % 6 == 0) stops[i] = 3 + static_cast<int>(random() % 8);
  }
  line.back().limit = 0;
  const auto allowed = [&](double at) {
    // The fastest speed from which every limit ahead can still be met braking at 2 m/s^2.
    size_t k = 0;
    while (k + 1 < line.size() && line[k + 1].at <= at) ++k;
    double v = StreetMap::CruiseKmh(path[line[std::min(k + 1, line.size() - 1)].step].piece->type) / 3.6;
    // 400 m ahead is enough: braking from 120 km/h, 33.3 m/s, at 2 m/s^2 takes about 278 m.
    for (size_t j = k + 1; j < line.size() && line[j].at - at < 400; ++j) {
      double limit = line[j].limit;
      if (stops.count(j)) limit = 0;
      // From v^2 = limit^2 + 2 * a * distance: a stop 100 m ahead allows sqrt(400) = 20 m/s now.
      v = std::min(v, std::sqrt(limit * limit + 2 * 2.0 * std::max(0.0, line[j].at - at)));
    }
    return v;
  };
  std::normal_distribution<double> gauss(0, 1);
  std::uniform_real_distribution<double> uniform(0, 1);
  // The position error drifts slowly, with a time constant of 60 s. Scaling the new noise by
  // sqrt(1 - decay^2) keeps its spread at noise_metres however long the drive lasts, and the first
  // values are drawn with that same spread.
  const double decay = std::exp(-1.0 / 60);
  const double drive = options.noise_metres * std::sqrt(1 - decay * decay);
  double ex = options.noise_metres * gauss(random);
  double ey = options.noise_metres * gauss(random);
  double at = 0;
  double v = 0;
  int waiting = options.hold_start_seconds;
  std::map<size_t, int> done_stops;
  for (int64_t second = 0;; ++second) {
    // Position at this second.
    size_t k = 0;
    while (k + 1 < line.size() && line[k + 1].at <= at) ++k;
    const size_t n = std::min(k + 1, line.size() - 1);
    const double seg = line[n].at - line[k].at;
    // At the last vertex k and n are the same and the segment has no length, so the fraction is
    // set to 0 instead of dividing by zero.
    const double f = seg > 0 ? (at - line[k].at) / seg : 0;
    DriveSample s;
    s.utc = options.start_utc + second;
    s.truth = GeoPoint{static_cast<float>(line[k].p.x + f * (line[n].p.x - line[k].p.x)),
                       static_cast<float>(line[k].p.y + f * (line[n].p.y - line[k].p.y))};
    const PathStep& step = path[line[n].step];
    s.piece_id = step.piece->id;
    s.street = step.piece->name;
    const double along = at - step_start[line[n].step];
    // The offset counts from the piece's own first point, whichever way it is driven: 50 m into a
    // 200 m piece taken in reverse is 150. The max absorbs a small negative rounding remainder.
    s.offset = step.reversed ? std::max(0.0, step.piece->length - along) : along;
    s.speed_kmh = v * 3.6;
    s.course = FlatBearing(line[k].p, line[n].p);
    // A dropout of {10, 3} covers the seconds 10, 11 and 12.
    for (const auto& [first, count] : options.dropouts) s.dropout |= second >= first && second < first + count;
    ex = ex * decay + drive * gauss(random);
    ey = ey * decay + drive * gauss(random);
    double east = ex + gauss(random);
    double north = ey + gauss(random);
    // An outlier throws this one sample 30 to 80 m off in a random direction. The drift in ex and
    // ey is left alone, so the next second is back to normal.
    if (uniform(random) * 1000 < options.outliers_per_mille) {
      const double d = 30 + 50 * uniform(random);
      const double a = 2 * kPi * uniform(random);
      east += d * std::cos(a);
      north += d * std::sin(a);
    }
    s.reported = Offset(s.truth, east, north);
    const double error = std::sqrt(east * east + north * north);
    // The reported quality follows the real error: 5 m gives 1.3, and from 17 m on it stays at
    // 2.5.
    s.hdop = std::min(2.5, 0.8 + error / 10);
    s.satellites = 7 + static_cast<int>(random() % 5);
    s.reported_speed = std::max(0.0, s.speed_kmh + (uniform(random) * 2 - 1));
    // Adding 360 first keeps fmod from seeing a negative number: course 1 with an error of -3
    // becomes 358.
    s.reported_course = std::fmod(s.course + (uniform(random) * 6 - 3) + 360, 360);
    // A parked vehicle's receiver reports no speed.
    if (second < options.hold_start_seconds) s.reported_speed = 0;
    samples.push_back(s);
    // Tested after the sample is stored, so the arrival itself is in the result. This is the
    // loop's only way out.
    if (at >= total && v <= 0.01) break;
    // Motion over the next second.
    if (waiting > 0) {
      --waiting;
      continue;
    }
    const double target = allowed(at);
    // Speed changes by at most 2 m/s each second, the same rate `allowed` assumes for braking.
    v = v < target ? std::min(target, v + 2.0) : std::max(target, v - 2.0);
    // Lifts the vehicle out of near standstill, so it does not creep along before the end of the
    // path.
    if (v < 0.5 && at < total && target > 0.5) v = std::min(target, 2.0);
    double next = std::min(total, at + v);
    for (const auto& [vertex, secs] : stops) {
      // A stop takes hold once the next move would come within 1 m of its vertex; the vehicle is
      // then put exactly on it. done_stops makes each stop count once, as otherwise the vehicle
      // might be held there again.
      if (!done_stops.count(vertex) && at < line[vertex].at && next >= line[vertex].at - 1) {
        next = line[vertex].at;
        v = 0;
        waiting = secs;
        done_stops[vertex] = 1;
        break;
      }
    }
    if (next >= total) v = std::max(0.0, v - 2.0);
    at = next;
    if (at >= total) v = 0;
  }
  return samples;
}

// The name has to match exactly, including case. If none does, `sentences` keeps its value.
bool ParseNmeaSentences(const std::string& name, NmeaSentences* sentences) {
  static const std::pair<const char*, NmeaSentences> kNames[] = {{"gga+rmc+vtg", NmeaSentences::kGgaRmcVtg},
                                                                 {"gga+vtg", NmeaSentences::kGgaVtg},
                                                                 {"gga+rmc", NmeaSentences::kGgaRmc},
                                                                 {"rmc+gga", NmeaSentences::kRmcGga}};
  for (const auto& [text, value] : kNames) {
    if (name == text) {
      *sentences = value;
      return true;
    }
  }
  return false;
}

std::string WriteNmea(const std::vector<DriveSample>& samples, const DriveOptions& options) {
  std::string out;
  const std::string& t = options.talker;
  const bool rmc_first = options.sentences == NmeaSentences::kRmcGga;
  const bool with_rmc = options.sentences != NmeaSentences::kGgaVtg;
  const bool with_vtg = options.sentences == NmeaSentences::kGgaRmcVtg || options.sentences == NmeaSentences::kGgaVtg;
  for (size_t i = 0; i < samples.size(); ++i) {
    const DriveSample& s = samples[i];
    // FILETIME counts 100 ns ticks from 1601, and 11644473600 is the number of seconds from then
    // to the Unix epoch.
    const uint64_t ticks = static_cast<uint64_t>(s.utc + 11644473600LL) * 10000000ULL;
    const FILETIME ft{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME tm{};
    FileTimeToSystemTime(&ft, &tm);
    char time[32];
    char date[32];
    std::snprintf(time, sizeof time, "%02d%02d%02d.00", tm.wHour, tm.wMinute, tm.wSecond);
    std::snprintf(date, sizeof date, "%02d%02d%02d", tm.wDay, tm.wMonth, tm.wYear % 100);
    char body[200];
    std::string gga, rmc, vtg;
    if (s.dropout) {
      // A receiver without a fix: quality 0, empty position and hdop, status V, empty VTG fields.
      std::snprintf(body, sizeof body, "%sGGA,%s,,,,,0,00,,,M,,M,,", t.c_str(), time);
      gga = Sentence(body);
      std::snprintf(body, sizeof body, "%sRMC,%s,V,,,,,,,%s,,,N", t.c_str(), time, date);
      rmc = Sentence(body);
      vtg = Sentence(t + "VTG,,T,,M,,N,,K,N");
    } else {
      const std::string lat = NmeaCoordinate(s.reported.y, true);
      const std::string lon = NmeaCoordinate(s.reported.x, false);
      const char* ns = s.reported.y >= 0 ? "N" : "S";
      const char* ew = s.reported.x >= 0 ? "E" : "W";
      std::snprintf(body, sizeof body, "%sGGA,%s,%s,%s,%s,%s,1,%02d,%.1f,400.0,M,47.0,M,,", t.c_str(), time,
                    lat.c_str(), ns, lon.c_str(), ew, s.satellites, s.hdop);
      gga = Sentence(body);
      // A knot is 1.852 km/h, so 50 km/h is written as 27.00 knots.
      const double knots = s.reported_speed / 1.852;
      std::snprintf(body, sizeof body, "%sRMC,%s,A,%s,%s,%s,%s,%.2f,%.1f,%s,,,A", t.c_str(), time, lat.c_str(), ns,
                    lon.c_str(), ew, knots, s.reported_course, date);
      rmc = Sentence(body);
      std::snprintf(body, sizeof body, "%sVTG,%.1f,T,,M,%.2f,N,%.2f,K,A", t.c_str(), s.reported_course, knots,
                    s.reported_speed);
      vtg = Sentence(body);
    }
    // RMC comes either before or after GGA, never twice. The RMC-first form has no VTG.
    if (rmc_first) out += rmc;
    out += gga;
    if (with_rmc && !rmc_first) out += rmc;
    if (with_vtg) out += vtg;
    // Every fifth sample is followed by three satellite sentences with fixed contents. They always
    // begin with GP, whatever talker the options name.
    if (i % 5 == 0) {
      for (int g = 1; g <= 3; ++g) {
        std::snprintf(body, sizeof body, "GPGSV,3,%d,11,%02d,45,%03d,40,%02d,30,%03d,35,%02d,20,%03d,30,%02d,10,%03d,25",
                      g, g * 4, g * 30, g * 4 + 1, g * 40, g * 4 + 2, g * 50, g * 4 + 3, g * 60);
        out += Sentence(body);
      }
    }
  }
  return out;
}

std::string WriteTruth(const std::vector<DriveSample>& samples) {
  std::string out = "utc,lon,lat,piece,street,offset,speed,course,dropout\n";
  char line[512];
  for (const DriveSample& s : samples) {
    std::string street = platform::Cp1252ToUtf8(s.street);
    // ReadTruth splits at each comma and knows no quoting, so a comma in a street name would shift
    // the columns after it.
    std::replace(street.begin(), street.end(), ',', ';');
    std::snprintf(line, sizeof line, "%lld,%.7f,%.7f,%d,%s,%.1f,%.1f,%.1f,%d\n", static_cast<long long>(s.utc),
                  s.truth.x, s.truth.y, s.piece_id, street.c_str(), s.offset, s.speed_kmh, s.course,
                  s.dropout ? 1 : 0);
    out += line;
  }
  return out;
}

bool ReadTruth(const std::string& text, std::vector<TruthRow>* rows) {
  std::istringstream in(text);
  std::string line;
  // The first line is the header and is skipped unread; a text without one is refused.
  if (!std::getline(in, line)) return false;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::string field;
    std::istringstream fields(line);
    while (std::getline(fields, field, ',')) f.push_back(field);
    // A short row ends the reading with false, but the rows before it stay in `rows`.
    if (f.size() < 9) return false;
    TruthRow row;
    row.utc = std::atoll(f[0].c_str());
    row.truth = GeoPoint{std::strtof(f[1].c_str(), nullptr), std::strtof(f[2].c_str(), nullptr)};
    row.piece_id = std::atoi(f[3].c_str());
    // The name remains as WriteTruth wrote it, in UTF-8 and with semicolons for commas, so it can
    // differ from the street in the original sample.
    row.street = f[4];
    row.offset = std::atof(f[5].c_str());
    row.dropout = f[8] == "1";
    rows->push_back(row);
  }
  return true;
}

std::string LevelListOf(const std::string& base_map) {
  // A path that already ends in .lvl is taken as it is. Otherwise the list is searched for, and if
  // that finds nothing, "data" becomes data/maps/basemap.lvl without a check that the file exists.
  if (base_map.size() > 4 && base_map.compare(base_map.size() - 4, 4, ".lvl") == 0) return base_map;
  const std::string found = tools::FindLevelList(base_map);
  return found.empty() ? base_map + "/maps/basemap.lvl" : found;
}

}  // namespace drive
