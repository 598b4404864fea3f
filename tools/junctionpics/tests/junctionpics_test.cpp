// The shipped junction pictures and bin/junctionpics: every picture kind the picture object asks for exists and
// holds a route from the bottom to its exit, two pictures join where the first one's route ends, the commands
// write, check and draw, and a damaged folder fails the check.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "handheld/mapviews/junction_description.h"
#include "handheld/mapviews/junction_image_view.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/temp_folder.h"
#include "tools/junctionpics/junction_picture_table.h"

namespace {

namespace fs = std::filesystem;

// The arguments go into a shell command as they stand, so a caller has to quote its paths. Both
// output streams land in one log inside a folder made for this run, which is read once the process
// has ended. The result is the tool's exit code, or -1 if it did not exit normally, such as after
// a signal.
int RunTool(const std::string& arguments, std::string& output) {
  platform::testing::TempFolder scratch("junctionpics_run");
  const std::string log = scratch.Path() + "/out.txt";
  const int status = std::system((std::string(JUNCTIONPICS) + " " + arguments + " > \"" + log + "\" 2>&1").c_str());
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  output = text.str();
  // std::system returns a wait status and not the exit code itself: on Linux an exit code of 2
  // arrives as 0x200.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Lines {
  JunctionSegmentList route;
  JunctionSegmentList side;
};

// The reader fills the two lists it was built on, so they are declared before it and outlive it.
// The text comes straight from the table, without a file on disk.
Lines Parse(int32_t kind) {
  Lines lines;
  DescriptionReader reader(lines.route, lines.side);
  reader.BeginFile();
  reader.Feed(junctionpics::DescriptionText(kind));
  return lines;
}

TEST(JunctionPictureTable, EveryKindHoldsOneRouteChainFromTheBottom) {
  std::vector<int32_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 29, 30, 34, 35};
  // The two loops add 8 kinds each to the 16 listed, so 32 kinds are looked up. The lookup goes
  // one way: a further kind in the table does not fail the test.
  for (int32_t kind = 21; kind <= 28; ++kind) expected.push_back(kind);
  for (int32_t kind = 221; kind <= 228; ++kind) expected.push_back(kind);
  for (const int32_t kind : expected) {
    SCOPED_TRACE(kind);
    EXPECT_NE(std::find(junctionpics::DescriptionKinds().begin(), junctionpics::DescriptionKinds().end(), kind),
              junctionpics::DescriptionKinds().end());
    const std::string text = junctionpics::DescriptionText(kind);
    // An assertion that ends the test, because for an empty text the start position size() - 2
    // below would wrap round and substr would throw.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const Lines lines = Parse(kind);
    ASSERT_GE(lines.route.size(), 2u);
    EXPECT_GE(lines.route.front().from.y, 90.0f) << "the route comes in from the bottom";
    // The points are compared exactly, with no tolerance, so two neighbouring lines of the route
    // must be written with the same coordinates.
    for (size_t k = 1; k < lines.route.size(); ++k) {
      EXPECT_EQ(lines.route[k].from, lines.route[k - 1].to) << "route line " << k;
    }
  }
}

TEST(JunctionPictureTable, RoundaboutsTurnTheirWayAndTakeTheirExit) {
  // In the picture's coordinates (y down) the first exit of a counter-clockwise roundabout lies to the right of
  // the entry, that of a clockwise one to the left; the eighth lies on the other side.
  struct Case {
    int32_t kind;
    bool exit_right;
  };
  for (const Case& c : {Case{21, true}, Case{221, false}, Case{28, false}, Case{228, true}}) {
    SCOPED_TRACE(c.kind);
    const Lines lines = Parse(c.kind);
    const JunctionSegment& exit = lines.route.back();
    // The middle is x = 50, and a point exactly on it counts as left. Kind 21 has to end beyond
    // 50, kind 221 at 50 or less.
    EXPECT_EQ(exit.to.x > 50.0f, c.exit_right);
  }
}

// SetUp writes a fresh set of pictures for each test, so a test may damage its folder without
// touching another. The views are given m_base and find the pictures below it; the tool is given
// m_folder, the picture folder itself.
class JunctionPicturesFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty path m_base would become "/base" at the root of the file system. A fatal
    // failure in SetUp also keeps the test body from running.
    ASSERT_FALSE(m_temp.Path().empty());
    m_base = m_temp.Path() + "/base";
    m_folder = m_base + "/CONFIGFILES/HiWayImages";
    std::string error;
    ASSERT_TRUE(junctionpics::WriteJunctionPictures(m_folder, error)) << error;
  }

  platform::testing::TempFolder m_temp{"junctionpics_test"};
  std::string m_base;
  std::string m_folder;
};

TEST_F(JunctionPicturesFolder, TwoPicturesJoinWhereTheFirstRouteEnds) {
  RouteResult route;
  route.kind = RouteResultKind::kFound;
  JunctionImageView view(platform::Utf8ToUtf16(m_base), route, EngineInterfacePtr());
  // Parsed on its own to learn how many lines the first picture has. That count is the index at
  // which the second picture's route starts in the joined list.
  const Lines first = Parse(29);
  view.SetPictureKinds(29, 16);
  ASSERT_TRUE(view.LoadDescriptionPictures(RECT{0, 0, 240, 200}));
  const JunctionSegmentList& arms = view.RouteArms();
  const size_t first_route = first.route.size();
  ASSERT_GT(arms.size(), first_route);
  EXPECT_EQ(arms[first_route].from, arms[first_route - 1].to) << "the second picture starts at the first's exit";
  // Ids count route and side lines together: after a first file with 3 route and 4 side lines, the
  // second would start at id 7.
  EXPECT_EQ(arms[first_route].id, static_cast<int32_t>(first.route.size() + first.side.size()))
      << "line ids run on through the second file";
  float min_x = 1e9f, min_y = 1e9f;
  // Both lists are searched, since a side road may reach further left or higher up than the route.
  for (const JunctionSegmentList* list : {&view.RouteArms(), &view.SideArms()}) {
    for (const JunctionSegment& s : *list) {
      min_x = std::min({min_x, s.from.x, s.to.x});
      min_y = std::min({min_y, s.from.y, s.to.y});
    }
  }
  EXPECT_EQ(min_x, 0.0f);
  EXPECT_EQ(min_y, 0.0f);
  EXPECT_EQ(view.PictureArea()[0], 0.0f);
  EXPECT_GT(view.PictureArea()[2], 0.0f);
}

TEST_F(JunctionPicturesFolder, AMissingSecondFileLeavesTheFirstUnprojected) {
  RouteResult route;
  route.kind = RouteResultKind::kFound;
  JunctionImageView view(platform::Utf8ToUtf16(m_base), route, EngineInterfacePtr());
  // The load fails on the second kind, yet the first picture's lines stay in RouteArms. The return
  // value therefore tells whether a load worked, not whether the list holds something. Main, which
  // receives the projected lines, stays empty.
  view.SetPictureKinds(29, 99);
  EXPECT_FALSE(view.LoadDescriptionPictures(RECT{0, 0, 240, 200}));
  EXPECT_FALSE(view.RouteArms().empty());
  EXPECT_TRUE(view.Main().empty());
}

TEST_F(JunctionPicturesFolder, ProjectionKeepsTheAspectAndCentresThePicture) {
  RouteResult route;
  route.kind = RouteResultKind::kFound;
  struct Case {
    const char* what;
    RECT rect;
  };
  // Picture 0 is a square crossing: 80 units wide and 95 high.
  for (const Case& c : {Case{"wide", {0, 0, 240, 100}}, Case{"narrow", {0, 0, 100, 240}}}) {
    SCOPED_TRACE(c.what);
    JunctionImageView view(platform::Utf8ToUtf16(m_base), route, EngineInterfacePtr());
    view.SetPictureKinds(0, -1);
    ASSERT_TRUE(view.LoadDescriptionPictures(c.rect));
    // The bounds measured below are those of the projected lines in Main and Second, so the
    // projection has to follow the load.
    view.ProjectLayout(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
    float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
    for (const JunctionSegmentList* list : {&view.Main(), &view.Second()}) {
      for (const JunctionSegment& s : *list) {
        min_x = std::min({min_x, s.from.x, s.to.x});
        max_x = std::max({max_x, s.from.x, s.to.x});
        min_y = std::min({min_y, s.from.y, s.to.y});
        max_y = std::max({max_y, s.from.y, s.to.y});
      }
    }
    const float w = view.PictureArea()[2];
    const float h = view.PictureArea()[3];
    // For picture 0 the ratio is 80 / 95, about 0.84. Kept in proportion, it can grow to at most
    // about 84 by 100 in the wide rectangle, where the height is the limit, and to 100 by about
    // 119 in the narrow one, where the width is.
    EXPECT_NEAR((max_x - min_x) / (max_y - min_y), w / h, 0.03f);
    EXPECT_NEAR((min_x + max_x) / 2.0f, (c.rect.left + c.rect.right) / 2.0f, 1.0f);
    EXPECT_NEAR((min_y + max_y) / 2.0f, (c.rect.top + c.rect.bottom) / 2.0f, 1.0f);
    EXPECT_LE(max_x - min_x, static_cast<float>(c.rect.right - c.rect.left) + 1.0f);
    EXPECT_LE(max_y - min_y, static_cast<float>(c.rect.bottom - c.rect.top) + 1.0f);
  }
}

TEST_F(JunctionPicturesFolder, CheckPassesAndFailsOnADamagedFolder) {
  std::string output;
  // The untouched folder is checked first, so that the exit code 1 further down can be put down to
  // the damage.
  EXPECT_EQ(RunTool("check \"" + m_folder + "\"", output), 0) << output;
  EXPECT_NE(output.find("Bitmap221.txt:"), std::string::npos) << output;
  EXPECT_EQ(output.find("not one chain"), std::string::npos) << output;

  // The temporary stream closes at the end of the statement, so the file is complete before the
  // tool reads it. Picture 4 then exists without a route line and picture 30 is gone; both reports
  // are expected from a single run, so the check must not stop at its first finding.
  std::ofstream(m_folder + "/Bitmap4.txt", std::ios::binary) << "0,0,10,10,0\r\n";
  fs::remove(m_folder + "/Bitmap30.txt");
  EXPECT_EQ(RunTool("check \"" + m_folder + "\"", output), 1) << output;
  EXPECT_NE(output.find("no route line in"), std::string::npos) << output;
  EXPECT_NE(output.find("Bitmap30.txt: missing"), std::string::npos) << output;
}

TEST_F(JunctionPicturesFolder, DrawWritesAPictureAndRefusesBadArguments) {
  std::string output;
  const std::string png = m_temp.Path() + "/four.png";
  EXPECT_EQ(RunTool("draw \"" + m_folder + "\" 4 --rect 0,0,120,100 -o \"" + png + "\"", output), 0) << output;
  EXPECT_TRUE(fs::is_regular_file(png));
  // A folder of any name is drawn from as well.
  const std::string other = m_temp.Path() + "/loose";
  fs::copy(m_folder, other);
  EXPECT_EQ(RunTool("draw \"" + other + "\" 29 16 -o \"" + m_temp.Path() + "/joined.png\"", output), 0) << output;
  // Exit code 1 stands for a well-formed request that cannot be met, here a picture that does not
  // exist. Code 2 is for a command line that is refused: a rectangle whose right and bottom lie
  // before its left and top, a kind that is no number, an unknown command.
  EXPECT_EQ(RunTool("draw \"" + m_folder + "\" 99 -o \"" + m_temp.Path() + "/none.png\"", output), 1) << output;
  EXPECT_EQ(RunTool("draw \"" + m_folder + "\" 4 --rect 5,5,1,1 -o x.png", output), 2) << output;
  EXPECT_EQ(RunTool("draw \"" + m_folder + "\" four -o x.png", output), 2) << output;
  EXPECT_EQ(RunTool("paint", output), 2) << output;
}

TEST_F(JunctionPicturesFolder, APaintedPictureShowsTheRouteOnTheBackground) {
  RouteResult route;
  route.kind = RouteResultKind::kFound;
  JunctionImageView view(platform::Utf8ToUtf16(m_base), route, EngineInterfacePtr());
  view.SetAttributes(0xFF00, 0x7B5218, 0xB4FF, 0xB28A12, 0x3535FF, 0x7B5218, 0.05, 16, 40, 10, 10, u"");
  view.SetPictureKinds(4, -1);
  const RECT rect{0, 0, 200, 200};
  ASSERT_TRUE(view.LoadDescriptionPictures(rect));
  view.ProjectLayout(rect.left, rect.top, rect.right, rect.bottom);
  // The pixels hold red in the high byte, a COLORREF holds it in the low one. So 0x18527B is the
  // same colour as the 0x7B5218 passed to SetAttributes and read back by GetPixel.
  std::vector<uint32_t> pixels(200 * 200, 0x18527B);
  HBITMAP bitmap = platform::CreateBitmapFromPixels(200, 200, pixels.data());
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  view.Paint(dc);
  // The route of picture 4 comes up the middle and turns right: its colour on the entry arm and on the exit arm,
  // the background at the far left where only the other arm's side road would be.
  const JunctionSegment& entry = view.Main().front();
  const JunctionSegment& exit = view.Main().back();
  // The middle of a line is sampled, away from its ends. The bitmap is as large as the rectangle
  // projected into, so projected coordinates serve directly as pixel positions.
  const int ex = static_cast<int>((entry.from.x + entry.to.x) / 2);
  const int ey = static_cast<int>((entry.from.y + entry.to.y) / 2);
  const int xx = static_cast<int>((exit.from.x + exit.to.x) / 2);
  const int xy = static_cast<int>((exit.from.y + exit.to.y) / 2);
  EXPECT_EQ(GetPixel(dc, ex, ey), static_cast<COLORREF>(0xB4FF));
  EXPECT_EQ(GetPixel(dc, xx, xy), static_cast<COLORREF>(0xB4FF));
  EXPECT_EQ(GetPixel(dc, 2, 2), static_cast<COLORREF>(0x7B5218));
  // The bitmap has to be out of the device context before it is deleted.
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

}  // namespace
