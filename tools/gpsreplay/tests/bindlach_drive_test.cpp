// A real drive through Bindlach on the extract's base map: mkdrive plans and drives it (with a dropout on a
// straight stretch), gpsreplay replays it through the GPS component and the map matcher, and the printed streets
// are checked against the truth file, beside a plain nearest-segment lookup on the same fixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "display/level_engine.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "tools/drive/drive.h"

namespace {

const std::string kBaseMap = NORTH_BAYREUTH_BASE_MAP;
const std::string kBin = TOOL_FOLDER;

using platform::testing::ReadFileBytes;

struct Line {
  uint32_t utc = 0;
  double fix_lon = 0, fix_lat = 0, hdop = 0;
  GeoPoint matched;
  int32_t piece = -1;
  std::string street;
  int on_street = 0;
  int heading = 0;
  int speed = 0;
};

std::vector<Line> ReadReplay(const std::string& text) {
  std::vector<Line> lines;
  std::istringstream in(text);
  std::string row;
  std::getline(in, row);  // header
  while (std::getline(in, row)) {
    std::vector<std::string> f;
    std::string field;
    std::istringstream fields(row);
    while (std::getline(fields, field, '\t')) f.push_back(field);
    if (f.size() < 12) continue;
    Line l;
    l.utc = static_cast<uint32_t>(std::strtoul(f[0].c_str(), nullptr, 10));
    l.fix_lon = std::atof(f[1].c_str());
    l.fix_lat = std::atof(f[2].c_str());
    l.hdop = std::atof(f[3].c_str());
    l.matched = GeoPoint{std::strtof(f[4].c_str(), nullptr), std::strtof(f[5].c_str(), nullptr)};
    l.piece = std::atoi(f[6].c_str());
    l.street = f[7];
    l.heading = std::atoi(f[9].c_str());
    l.speed = std::atoi(f[10].c_str());
    l.on_street = std::atoi(f[11].c_str());
    lines.push_back(l);
  }
  return lines;
}

class BindlachDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kBaseMap + "/maps/basemap.lvl")) GTEST_SKIP() << "no base map of the extract";
    engine = CreateLevelEngine(8 * 1024);
    ASSERT_TRUE(engine->Open(kBaseMap + "/maps/basemap.lvl"));
    ASSERT_TRUE(streets.Load(*engine));
  }

  // Right street: the truth piece, a piece of the same name, or near a junction a piece meeting the truth piece.
  bool RightStreet(int32_t piece, const std::string& street, const drive::TruthRow& truth) const {
    if (piece == truth.piece_id) return true;
    if (!street.empty() && street == truth.street) return true;
    const drive::StreetPiece* a = streets.Find(truth.piece_id);
    const drive::StreetPiece* b = streets.Find(piece);
    if (a == nullptr || b == nullptr) return false;
    for (GeoPoint end : {a->points.front(), a->points.back()}) {
      const bool meets = end == b->points.front() || end == b->points.back();
      if (meets && GreatCircleDistance(end, truth.truth) <= 20) return true;
    }
    return false;
  }

  LevelEnginePtr engine;
  drive::StreetMap streets;
};

TEST_F(BindlachDrive, MatchedStreetsFollowTheTruth) {
  platform::testing::TempFolder folder("bindlach_drive");
  const std::string nmea = folder.Path() + "/drive.nmea";
  const std::string truth_file = folder.Path() + "/drive.csv";
  const std::string out = folder.Path() + "/replay.tsv";
  const std::string routed = folder.Path() + "/routed.tsv";
  const std::string env = "ASAN_OPTIONS=detect_leaks=0 ";
  ASSERT_EQ(std::system((env + kBin + "/mkdrive " + kBaseMap + " " + BINDLACH_POINTS + " --out " + nmea + " --truth " +
                         truth_file + " --seed 5 --dropout " + BINDLACH_DROPOUT + " > /dev/null")
                            .c_str()),
            0);
  // The two replays (without and with the route) run side by side: each paces itself.
  int replayed = -1;
  std::thread alone([&] {
    replayed = std::system((env + kBin + "/gpsreplay " + kBaseMap + " " + nmea + " --speed 20 > " + out).c_str());
  });
  const int routed_replayed = std::system(
      (env + kBin + "/gpsreplay " + kBaseMap + " " + nmea + " --speed 20 --route " + truth_file + " > " + routed)
          .c_str());
  alone.join();
  ASSERT_EQ(replayed, 0);
  ASSERT_EQ(routed_replayed, 0);
  std::vector<drive::TruthRow> truth;
  ASSERT_TRUE(drive::ReadTruth(ReadFileBytes(truth_file), &truth));
  const std::vector<Line> lines = ReadReplay(ReadFileBytes(out));
  const std::vector<Line> routed_lines = ReadReplay(ReadFileBytes(routed));
  // One line per fix, in the order of the fixes: the line's UTC time of day is its fix's (the date comes from the
  // handheld's clock). A count alone would let a dropped line and a repeated one pass together.
  ASSERT_EQ(lines.size(), truth.size()) << "one line per fix";
  ASSERT_EQ(routed_lines.size(), truth.size()) << "one line per fix with the route";
  for (size_t i = 0; i < truth.size(); ++i) {
    const uint32_t second = static_cast<uint32_t>(truth[i].utc % 86400);
    ASSERT_EQ(lines[i].utc % 86400, second) << "line " << i;
    ASSERT_EQ(routed_lines[i].utc % 86400, second) << "line " << i << " with the route";
  }

  // The drive: at least 4 km over at least 8 named streets.
  std::set<std::string> names;
  double length = 0;
  int32_t last = -1;
  for (const drive::TruthRow& row : truth) {
    if (!row.street.empty()) names.insert(row.street);
    if (row.piece_id != last) {
      if (const drive::StreetPiece* p = streets.Find(row.piece_id)) length += p->length;
      last = row.piece_id;
    }
  }
  EXPECT_GE(length, 4000.0);
  EXPECT_GE(names.size(), 8u);
  // One-way streets. The town is the drive's bounds and 500 m around them. Where it has a named one-way piece below
  // the motorways, the drive must take one, so that a matcher ignoring one-way codes would show; where it has none,
  // the data say so and the test reports it. Every one-way piece the drive passes (named or not) is driven in its
  // allowed sense, and every position matched onto a one-way piece heads that way.
  DegreeRect drive_box{1e9f, 1e9f, -1e9f, -1e9f};
  std::set<int32_t> driven;
  for (const drive::TruthRow& row : truth) {
    drive_box = DegreeRect{std::min(drive_box.x1, row.truth.x), std::min(drive_box.y1, row.truth.y),
                           std::max(drive_box.x2, row.truth.x), std::max(drive_box.y2, row.truth.y)};
    driven.insert(row.piece_id);
  }
  const DegreeRect low = MetricBox(GeoPoint{drive_box.x1, drive_box.y1}, 500);
  const DegreeRect high = MetricBox(GeoPoint{drive_box.x2, drive_box.y2}, 500);
  const DegreeRect town{low.x1, low.y1, high.x2, high.y2};
  std::vector<std::string> named_one_way;
  size_t unnamed_one_way = 0;
  bool drive_takes_named = false;
  std::vector<const drive::StreetPiece*> one_way_driven;
  for (const drive::StreetPiece& p : streets.Pieces()) {
    if (p.one_way != 1 && p.one_way != 3) continue;
    if (driven.count(p.id) != 0) one_way_driven.push_back(&p);
    if (p.type <= 1010) continue;
    const bool inside = std::all_of(p.points.begin(), p.points.end(), [&](GeoPoint q) {
      return q.x >= town.x1 && q.x <= town.x2 && q.y >= town.y1 && q.y <= town.y2;
    });
    if (!inside) continue;
    if (p.name.empty()) {
      ++unnamed_one_way;
      continue;
    }
    named_one_way.push_back(p.name);
    drive_takes_named = drive_takes_named || driven.count(p.id) != 0;
  }
  RecordProperty("named_one_way_pieces_in_town", static_cast<int>(named_one_way.size()));
  if (named_one_way.empty()) {
    std::printf("one-way streets: the town has none with a name (%zu unnamed one-way pieces, such as car-park "
                "aisles); the drive passes %zu one-way pieces\n",
                unnamed_one_way, one_way_driven.size());
  } else {
    std::printf("one-way streets: %zu named pieces in the town (%s, ...); the drive passes %zu one-way pieces\n",
                named_one_way.size(), named_one_way.front().c_str(), one_way_driven.size());
    EXPECT_TRUE(drive_takes_named) << "the town has a named one-way street and the drive takes none";
  }
  // Along a one-way piece the truth's offsets grow where it is open from its first point to its last, and fall the
  // other way.
  for (size_t i = 1; i < truth.size(); ++i) {
    const drive::StreetPiece* p = streets.Find(truth[i].piece_id);
    if (p == nullptr || (p->one_way != 1 && p->one_way != 3) || truth[i - 1].piece_id != p->id) continue;
    EXPECT_TRUE(p->one_way == 1 ? truth[i].offset >= truth[i - 1].offset : truth[i].offset <= truth[i - 1].offset)
        << "the drive goes against the one-way piece " << p->id << " " << p->name << " at second " << i;
  }
  // Whatever one-way piece a position is matched onto (driven or not), it heads the way the piece is open.
  size_t on_one_way = 0;
  for (const std::vector<Line>* replay : {&lines, &routed_lines}) {
    for (const Line& line : *replay) {
      const drive::StreetPiece* p = line.on_street == 1 ? streets.Find(line.piece) : nullptr;
      if (p == nullptr || (p->one_way != 1 && p->one_way != 3)) continue;
      ++on_one_way;
      size_t segment = 1;
      float best = 1e30f;
      for (size_t k = 1; k < p->points.size(); ++k) {
        const float d =
            SquaredDistance(NearestPointOnSegment(line.matched, p->points[k - 1], p->points[k]), line.matched);
        if (d < best) {
          best = d;
          segment = k;
        }
      }
      const GeoPoint a = p->points[segment - 1];
      const GeoPoint b = p->points[segment];
      const double allowed = p->one_way == 1 ? FlatBearing(a, b) : FlatBearing(b, a);
      const double turn = std::fabs(std::remainder(line.heading - allowed, 360.0));
      EXPECT_LT(turn, 90.0) << "a position on the one-way piece " << p->id << " heads " << line.heading
                            << " against its sense " << allowed;
    }
  }
  std::printf("positions matched onto one-way pieces: %zu\n", on_one_way);

  size_t counted = 0;
  size_t right = 0;
  size_t routed_right = 0;
  size_t peer_right = 0;
  size_t after_dropout = 0;
  bool in_dropout = false;
  GeoPoint held;
  for (size_t i = 0; i < truth.size(); ++i) {
    const drive::TruthRow& row = truth[i];
    const Line& line = lines[i];
    if (row.dropout) {
      if (!in_dropout) held = lines[i - 1].matched;
      in_dropout = true;
      EXPECT_EQ(line.on_street, 1) << "second " << i;
      EXPECT_EQ(line.matched, held) << "the dropout holds the last matched point, second " << i;
      continue;
    }
    if (in_dropout) {
      in_dropout = false;
      after_dropout = 3;
    }
    const bool ok = RightStreet(line.piece, line.street, row);
    if (after_dropout > 0) {
      EXPECT_TRUE(ok) << "fix " << i << " after the dropout";
      --after_dropout;
    }
    ++counted;
    right += ok;
    if (i < routed_lines.size()) routed_right += RightStreet(routed_lines[i].piece, routed_lines[i].street, row);
    // The peer: the nearest street segment to the fix.
    const GeoPoint fix{static_cast<float>(line.fix_lon), static_cast<float>(line.fix_lat)};
    double best = 1e30;
    const drive::StreetPiece* nearest = nullptr;
    for (const drive::StreetPiece& p : streets.Pieces()) {
      for (size_t k = 1; k < p.points.size(); ++k) {
        const GeoPoint q = NearestPointOnSegment(fix, p.points[k - 1], p.points[k]);
        const double d = FlatDistanceSingleCosine(fix, q.x, q.y);
        if (d < best) {
          best = d;
          nearest = &p;
        }
      }
    }
    peer_right += nearest != nullptr && RightStreet(nearest->id, nearest->name, row);
  }
  ASSERT_GT(counted, 0u);
  const double rate = static_cast<double>(right) / counted;
  const double routed_rate = static_cast<double>(routed_right) / counted;
  const double peer_rate = static_cast<double>(peer_right) / counted;
  std::printf("right street: matcher %.3f, with route %.3f, nearest segment %.3f over %zu fixes\n", rate, routed_rate,
              peer_rate, counted);
  EXPECT_GE(rate, 0.95);
  EXPECT_GE(routed_rate, 0.95);
  EXPECT_GE(rate, peer_rate);
}

}  // namespace
