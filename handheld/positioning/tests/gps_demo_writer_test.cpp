// The demonstration file: samples along a route, the sentences' formats and clock, and a write that fails
// leaving an earlier file whole.
#include "handheld/positioning/gps_demo_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "handheld/positioning/sentence_parser.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/atomic_file.h"
#include "platform/testing/file_bytes.h"

namespace {

using ItemRoute = RouteItemIterator;

// Runs GpsDemoWriter over small hand-built routes and checks the file it leaves in the device
// tree, both as text and by replaying it through a SentenceSet. Item builds the route pieces,
// Lines splits what Written reads back, and the DemoFile fixture gives each test its own tree
// object. The clock is checked apart from any file, through NextTime alone.
RouteItem Item(std::vector<GeoPoint> shape, int32_t length) {
  RouteItem item;
  item.link_id = 7;
  item.length = length;
  item.shape = std::move(shape);
  return item;
}

// Text ending in a line end adds no empty last line, and an unterminated rest counts as a line.
// The number of lines therefore does not show whether the last one is terminated; a test must
// check that itself.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class DemoFile : public ::testing::Test {
 protected:
  // The device root only: the program folder stays where the settings have it.
  DemoFile() { m_tree.Enter(std::nullopt); }
  std::string Written() const { return platform::testing::ReadFileBytes(m_tree.Host("GPSDemoFile.txt")); }
  handheld::testing::DeviceTree m_tree{"demo_file"};
};

TEST_F(DemoFile, OneItemOfThreePointsAtThirteenMetresGivesSevenPairs) {
  // The second and third point a little over 50 m apart as the great-circle distance measures them.
  const GeoPoint p0{11.6f, 49.98f};
  const GeoPoint p1{11.6f, 49.981f};
  const GeoPoint p2{11.6f, 49.981f + 0.00045f};
  // 0.00045 degrees is less than 0.1 m over 50 m, while neighbouring float latitudes here lie
  // about 0.4 m apart. The rounded difference is checked first, since the expected number of
  // samples rests on it.
  ASSERT_GT(GreatCircleDistance(0.0, 0.0, 0.0, std::fabs(p2.y - p1.y)), 50.0);
  ItemRoute route({Item({p0, p1, p2}, 130)});
  GpsDemoWriter writer(&route, u"GPSDemoFile.txt");
  ASSERT_EQ(writer.WriteGpsDemoFile(), 0);
  const std::string text = Written();
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  for (size_t i = 0; i < 7; ++i) {
    char time[8];
    // The precision pads with zeros to six digits, so the first pair has 000001. GGA sentences
    // stand at the even indexes and VTG at the odd ones.
    std::snprintf(time, sizeof time, "%.6zu", i + 1);
    EXPECT_EQ(lines[2 * i].substr(0, 14), std::string("$GPGGA,") + time + ",") << i;
    EXPECT_NE(lines[2 * i + 1].find(",0019.5,N,0036.0,K*"), std::string::npos) << lines[2 * i + 1];
  }
  EXPECT_TRUE(platform::testing::TemporaryFilesOf(m_tree.Root() + "/GPSDemoFile.txt").empty());
  // What is written replays: every sentence's checksum holds and each pair completes a cycle.
  SentenceSet set;
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is read.
  std::ofstream(m_tree.Root() + "/SPGPS.ini") << "[NMEA]\nInput1=GPGGA,utctime,latitude,ns,longitude,ew\n"
                                                 "Input2=GPVTG,course,,,,speed\nspeedMultiplier=1.852\n";
  set.ReadSentenceDescription(u"\\SPGPS.ini", u"NMEA");
  set.Feed(text.data(), text.size());
  // The count alone does not prove the checksums, as a sentence dropped for its checksum is
  // counted too; completion and the values of the fix need accepted sentences.
  EXPECT_EQ(set.SentencesSeen(), 14u);
  ASSERT_TRUE(set.IsComplete());
  GpsFix fix;
  set.ExtractGpsFields(&fix);
  EXPECT_NEAR(fix.latitude, p2.y, 1e-5);
  // The description takes the field in knots: 19.5 x 1.852 = 36.1, stored as 36.
  EXPECT_EQ(fix.speed, 36);
}

TEST_F(DemoFile, FormatsPacesAndTheClock) {
  // South and west, and a slow link: one sample per point.
  ItemRoute route({Item({{-8.0f, -33.0f}, {-8.25f, -33.5f}, {-8.3f, -33.6f}}, 15)});
  GpsDemoWriter writer(&route, u"GPSDemoFile.txt");
  ASSERT_EQ(writer.WriteGpsDemoFile(), 0);
  ASSERT_EQ(writer.Samples().size(), 2u);
  const std::vector<std::string> lines = Lines(Written());
  ASSERT_EQ(lines.size(), 4u);
  // The first sample is the second point of the shape. Its -33.5 degrees become 33 degrees 30
  // minutes S and its -8.25 degrees 8 degrees 15 minutes W.
  EXPECT_EQ(lines[0].substr(0, 43), "$GPGGA,000001,3330.000000,S,00815.0000,W,1,");
  // 0x41 XOR 0x46 is 0x07.
  EXPECT_EQ(NmeaChecksum("AF"), 0x07);

  GpsDemoWriter clock(&route, u"x");
  int32_t t = 0;
  // The time is a number read as hhmmss: the first call gives 1, the 60th 100 (00:01:00) and the
  // 3600th 10000. After 86399 calls it is 235959, and the next call wraps to 0.
  for (int i = 0; i < 60; ++i) t = clock.NextTime();
  EXPECT_EQ(t, 100);
  for (int i = 0; i < 3540; ++i) t = clock.NextTime();
  EXPECT_EQ(t, 10000);
  for (int i = 0; i < 86400 - 3600 - 1; ++i) t = clock.NextTime();
  EXPECT_EQ(t, 235959);
  EXPECT_EQ(clock.NextTime(), 0);
  EXPECT_EQ(clock.NextTime(), 1);
}

TEST_F(DemoFile, FailuresWriteNothingAndKeepTheOldFile) {
  std::ofstream(m_tree.Root() + "/GPSDemoFile.txt") << "old";
  GpsDemoWriter no_route(RouteResult{}, u"GPSDemoFile.txt");
  EXPECT_EQ(no_route.WriteGpsDemoFile(), 1);
  ItemRoute empty;
  EXPECT_EQ(GpsDemoWriter(&empty, u"GPSDemoFile.txt").WriteGpsDemoFile(), 1);
  ItemRoute route({Item({{11, 49}, {11, 49.001f}}, 130)});
  EXPECT_EQ(GpsDemoWriter(&route, u"").WriteGpsDemoFile(), 1);
  platform::SetReplaceFaultForTesting(platform::ReplaceStep::kWrite);
  ItemRoute again({Item({{11, 49}, {11, 49.001f}}, 130)});
  // Route and file name are both given here, so the injected write fault is what makes the result
  // 1.
  EXPECT_EQ(GpsDemoWriter(&again, u"GPSDemoFile.txt").WriteGpsDemoFile(), 1);
  // Cleared before the checks so that the fault does not outlast this test.
  platform::SetReplaceFaultForTesting(std::nullopt);
  EXPECT_EQ(Written(), "old");
  EXPECT_TRUE(platform::testing::TemporaryFilesOf(m_tree.Root() + "/GPSDemoFile.txt").empty());
}

}  // namespace
