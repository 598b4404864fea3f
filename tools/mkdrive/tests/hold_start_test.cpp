// A drive that stands at its start: the same motion as without the hold, later by the hold's seconds, and a parked
// vehicle meanwhile (at the start, speed 0 in the truth and in what the receiver reports).
#include <gtest/gtest.h>

#include <vector>

#include "tools/drive/drive.h"

namespace drive {
namespace {

TEST(HoldStart, TheDriveStandsAtItsStartThenMovesAsWithoutTheHold) {
  // One straight street of about 700 m with a bend, driven from its first point.
  StreetPiece piece;
  piece.id = 7;
  piece.type = 1050;
  piece.points = {GeoPoint{11.60f, 49.98f}, GeoPoint{11.605f, 49.98f}, GeoPoint{11.605f, 49.983f}};
  piece.length = 700;
  piece.name = "Hauptstraße";
  const std::vector<PathStep> path = {PathStep{&piece, false}};

  DriveOptions options;
  const std::vector<DriveSample> moving = Drive(path, options);
  ASSERT_GT(moving.size(), 20u);
  for (const int hold : {1, 120}) {
    SCOPED_TRACE(hold);
    options.hold_start_seconds = hold;
    const std::vector<DriveSample> held = Drive(path, options);
    ASSERT_EQ(held.size(), moving.size() + hold);
    for (int second = 0; second <= hold; ++second) {
      EXPECT_EQ(held[second].truth, piece.points.front()) << second;
      EXPECT_EQ(held[second].speed_kmh, 0.0) << second;
      EXPECT_EQ(held[second].offset, 0.0) << second;
      if (second < hold) {
        EXPECT_EQ(held[second].reported_speed, 0.0) << second;
      }
    }
    EXPECT_NE(held[hold + 1].truth, piece.points.front());
    for (size_t i = 0; i < moving.size(); ++i) {
      EXPECT_EQ(held[i + hold].truth, moving[i].truth) << i;
      EXPECT_EQ(held[i + hold].speed_kmh, moving[i].speed_kmh) << i;
      EXPECT_EQ(held[i + hold].utc, moving[i].utc + hold) << i;
    }
  }
}

}  // namespace
}  // namespace drive
