// The map projection and the viewport: factors, conversions with rotation under each angle unit, the exceptions,
// fitting rectangles, scroll words, percentage scrolls and the order of the announcements.
#include "display/map_projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "display/map_viewport.h"
#include "platform/kernel/debug.h"

namespace {

using SphException = ___sphere_type<int>::SphException;

// Sets the process-wide angle unit for one test and restores degrees after it.
class AngleUnitScope {
 public:
  // The scope must be created before the centre is set, because SetCentre converts a latitude with
  // the unit in force at that moment. The destructor also runs when a fatal assertion leaves the
  // test early, so a failing case cannot pass its unit on to the next one.
  explicit AngleUnitScope(int unit) { SetProjectionAngleUnit(unit); }
  ~AngleUnitScope() { SetProjectionAngleUnit(kAngleDegrees); }
};

// Sets the three inputs the factors wait for, so the result is ready to convert. The centre may
// lie outside the area given here, as it does in the cases at y = 6000000. SetCentre throws under
// an unknown angle unit, so a test of such a unit has to call this helper first.
SphereProjection MakeProjection(double scale, IntPoint centre, int32_t width, int32_t height) {
  SphereProjection projection(IntRect{0, 0, 100000, 100000});
  projection.SetScale(scale);
  projection.SetCentre(centre);
  projection.SetSize(width, height);
  return projection;
}

// A factor is the number of map units per 256 pixels. The y factor grows with the scale by about
// 217.54 per unit and is rounded up: scale 100 gives 21754, while scale 10 gives 2175.4 and so
// 2176. The x factor is also divided by the cosine of the centre latitude: cos 63.53 degrees is
// about 0.446, and 2175.4 / 0.446 gives 4881.
TEST(SphereProjection, FactorsFollowScaleAndCentreLatitude) {
  struct Case {
    double scale;
    int32_t centre_y;
    int unit;
    int32_t x_factor;
    int32_t y_factor;
  };
  const Case cases[] = {
      {10, 0, kAngleDegrees, 2176, 2176},          // at latitude 0 the factors are equal
      {10, 6000000, kAngleDegrees, 4881, 2176},    // 60 degrees north: latitude 63.53 degrees is used
      {10, -6000000, kAngleDegrees, 4881, 2176},   // the same south
      {10, 50000, kAngleDegrees, 2176, 2176},      // half a degree barely stretches
      {1, 0, kAngleDegrees, 218, 218},
      {100, 0, kAngleDegrees, 21754, 21754},
      {0.5, 0, kAngleDegrees, 109, 109},
      {10, 6000000, kAngleRadians, 2839, 2176},    // the latitude read as radians: 63.53 rad
      {10, 6000000, kAngleGrads, 4014, 2176},      // as grads: 63.53 grad
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.centre_y) + " unit " + std::to_string(c.unit));
    // Must precede MakeProjection, since the latitude is turned into the x factor while the
    // projection is being set up. The y factor does not depend on the unit, which is why it stays
    // at 2176 in the last two cases.
    AngleUnitScope unit(c.unit);
    const SphereProjection projection = MakeProjection(c.scale, {0, c.centre_y}, 200, 100);
    EXPECT_EQ(projection.XFactor(), c.x_factor);
    EXPECT_EQ(projection.YFactor(), c.y_factor);
    // The tolerance is relative to the scale. The precise scale has to be kept apart from the
    // factors: read back from the rounded 2176, a scale of 10 would come out near 10.003.
    EXPECT_NEAR(projection.GetScale(), c.scale, 1e-12 * c.scale);
  }
}

TEST(SphereProjection, FactorsWaitForCentreSizeAndScale) {
  // The corners are passed in reverse to show that the constructor sorts them, so that x1 <= x2
  // and y1 <= y2 hold afterwards.
  SphereProjection projection(IntRect{100, 50, -100, -50});
  EXPECT_EQ(projection.GetArea(), (IntRect{-100, -50, 100, 50}));
  projection.SetScale(10);
  projection.SetSize(10, 10);
  // Two of the three inputs are set, and the factor stays at zero until the centre arrives as the
  // last one. Zero thus stands for "not ready".
  EXPECT_EQ(projection.YFactor(), 0);
  projection.SetCentre({0, 0});
  EXPECT_EQ(projection.YFactor(), 2176);
  projection.SetScale(1);  // any later change recomputes
  EXPECT_EQ(projection.YFactor(), 218);
}

TEST(SphereProjection, ScaleOfZeroOrBelowOnlyMarksTheScaleAsSet) {
  SphereProjection projection(IntRect{});
  EXPECT_THROW(projection.GetScale(), SphException);
  // A scale of zero ends the throwing of GetScale but stores no usable value, so the getter
  // returns 0.0.
  projection.SetScale(0);
  EXPECT_EQ(projection.GetScale(), 0.0);
  projection.SetScale(10);
  // Once a valid scale is stored, a negative one or a NaN leaves it alone. NaN needs its own
  // attention in the guard: `scale <= 0` is false for it, whereas `!(scale > 0)` catches it along
  // with zero and the negatives.
  projection.SetScale(-3);
  projection.SetScale(std::nan(""));
  EXPECT_NEAR(projection.GetScale(), 10.0, 1e-12);
}

TEST(SphereProjection, ThrowsBeforeItsInputsAreSetWithAnEmptyMessage) {
  SphereProjection projection(IntRect{});
  EXPECT_THROW(projection.GetCentre(), SphException);
  EXPECT_THROW(projection.WorldToScreen({0, 0}), SphException);
  projection.SetCentre({5, 6});
  projection.SetSize(20, 20);
  // Centre and size are known here, but the scale is still missing, and one missing input is
  // enough to make a conversion throw.
  EXPECT_THROW(projection.ScreenToWorld({0, 0}), SphException);
  projection.SetScale(1);
  EXPECT_NO_THROW(projection.ScreenToWorld({0, 0}));
  EXPECT_EQ(projection.GetCentre(), (IntPoint{5, 6}));
  EXPECT_EQ(projection.GetSize(), (WindowSize{20, 20}));
  EXPECT_EQ(projection.TopBandHeight(), 0);
  // EXPECT_THROW checks the type alone, so the exception is caught by hand to read its message.
  // FAIL is reached when nothing was thrown.
  try {
    SphereProjection bare(IntRect{});
    (void)bare.GetScale();
    FAIL();
  } catch (const SphException& e) {
    EXPECT_STREQ(e.what(), "");
  }
}

TEST(SphereProjection, UnknownAngleUnitMakesEveryAngleConversionThrow) {
  // Built while degrees are still in force. With the scope on the line above it, SetCentre inside
  // the helper would throw and the test would end before its first check.
  SphereProjection projection = MakeProjection(10, {0, 0}, 200, 100);
  AngleUnitScope unit(3);
  EXPECT_THROW(projection.SetRotation(10), SphException);
  // The failed call left the old angle in place, so the conversion must succeed before the
  // rotation is stored.
  EXPECT_EQ(projection.GetRotation(), 0.0);
  EXPECT_THROW(projection.SetCentre({0, 10}), SphException);  // the latitude is an angle too
  EXPECT_THROW(AngleUnitFactor(), SphException);
}

// Centre (0, 0), 200 x 100 pixels, scale 10: 2176 map units per 256 pixels on both axes.
TEST(SphereProjection, ConvertsWithAndWithoutRotationInEveryUnit) {
  // The window centre (100, 50) shows the map centre, and offsets are multiplied by 256 / 2176: x
  // = 2176 lands 256 columns to the right, at 356. A positive angle turns the picture clockwise,
  // so at 90 degrees the same point lies 256 rows below the centre, at y = 306.
  struct Case {
    int unit;
    double angle;
    IntPoint map;
    IntPoint pixel;
  };
  const Case cases[] = {
      {kAngleDegrees, 0, {0, 0}, {100, 50}},
      {kAngleDegrees, 0, {2176, 0}, {356, 50}},
      {kAngleDegrees, 0, {0, 2176}, {100, -206}},  // north is up
      {kAngleDegrees, 0, {-100, 0}, {88, 50}},     // rounded down: -11.76 gives -12, no double column at the centre
      {kAngleDegrees, 0, {0, 100}, {100, 38}},     // and -11.76 rows up gives -12 too
      {kAngleDegrees, 90, {2176, 0}, {100, 306}},
      {kAngleRadians, M_PI / 2, {2176, 0}, {100, 306}},
      {kAngleGrads, 100, {2176, 0}, {100, 306}},
      {kAngleDegrees, 180, {2176, 0}, {-156, 50}},
      {kAngleGrads, 200, {2176, 0}, {-156, 50}},
      {kAngleDegrees, -90, {2176, 0}, {100, -206}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("unit " + std::to_string(c.unit) + " angle " + std::to_string(c.angle));
    AngleUnitScope unit(c.unit);
    SphereProjection projection = MakeProjection(10, {0, 0}, 200, 100);
    projection.SetRotation(c.angle);
    EXPECT_EQ(projection.GetRotation(), c.angle);
    EXPECT_EQ(projection.WorldToScreen(c.map), c.pixel);
    const IntPoint back = projection.ScreenToWorld(c.pixel);
    // A pixel covers 8.5 map units, so the way back cannot recover the exact point. The integer
    // division gives 8, and one more unit covers the lost fraction, for a tolerance of 9.
    EXPECT_NEAR(back.x, c.map.x, 2176 / 256 + 1);
    EXPECT_NEAR(back.y, c.map.y, 2176 / 256 + 1);
  }
}

TEST(SphereProjection, ScreenToWorldOfWorldToScreenIsWithinOneFactorStep) {
  for (const IntPoint centre : {IntPoint{0, 0}, IntPoint{1157000, 4995000}, IntPoint{-7000000, -3300000}}) {
    for (double scale : {0.3, 10.0, 2500.0}) {
      SphereProjection projection = MakeProjection(scale, centre, 241, 320);
      // The step is the width of one pixel in map units, plus one for the fraction dropped by the
      // division. At scale 0.3 a pixel is narrower than a map unit at the equator and the step is
      // 1; at scale 2500 it is 2125. The two axes have their own steps because x is stretched away
      // from the equator.
      const int32_t x_step = projection.XFactor() / 256 + 1;
      const int32_t y_step = projection.YFactor() / 256 + 1;
      for (const IntPoint offset : {IntPoint{0, 0}, IntPoint{1, -1}, IntPoint{-12345, 678}, IntPoint{99999, 99999}}) {
        const IntPoint p{centre.x + offset.x, centre.y + offset.y};
        const IntPoint back = projection.ScreenToWorld(projection.WorldToScreen(p));
        EXPECT_LE(std::abs(back.x - p.x), x_step) << scale;
        EXPECT_LE(std::abs(back.y - p.y), y_step) << scale;
      }
    }
  }
}

// ColumnsOfWorldX is the inverse of the x part of WorldToScreen for a range of columns. Both the
// columns and the resulting x_min and x_max are inclusive, and the range of columns may reach
// beyond the window, as -500 to 3000 does for a width of 1023.
TEST(SphereProjection, ColumnsOfWorldXHoldExactlyThePointsThatLandInTheColumns) {
  struct Columns {
    int32_t left;
    int32_t right;
  };
  for (const IntPoint centre : {IntPoint{0, 0}, IntPoint{1157000, 4995000}, IntPoint{-7000000, -3300000}}) {
    for (double scale : {0.3, 5.0, 2500.0}) {
      SphereProjection projection = MakeProjection(scale, centre, 1023, 768);
      for (const Columns c : {Columns{-1, 41}, Columns{983, 1024}, Columns{511, 511}, Columns{-500, 3000}}) {
        int64_t x_min = 0;
        int64_t x_max = 0;
        ASSERT_TRUE(projection.ColumnsOfWorldX(c.left, c.right, x_min, x_max));
        // Around both ends, where a rounding fault would show, and at y far from the centre.
        for (const int64_t end : {x_min, x_max}) {
          // The loop crosses each end, so it sees points on both sides of the limit. Columns are
          // monotonic in x, so a mistake in rounding would show up here rather than in the middle
          // of the range.
          for (int64_t x = end - 300; x <= end + 300; ++x) {
            for (const int32_t y : {centre.y, centre.y + 777777}) {
              const int32_t column = projection.WorldToScreen({static_cast<int32_t>(x), y}).x;
              // Comparing the two conditions for equality catches both kinds of error: a point in
              // the columns that the range misses, and a point in the range that lands elsewhere.
              // Without rotation y has no influence on the column, hence the same expectation for
              // both values of y.
              EXPECT_EQ(column >= c.left && column <= c.right, x >= x_min && x <= x_max)
                  << "scale " << scale << " x " << x << " column " << column;
            }
          }
        }
      }
    }
  }
  SphereProjection turned = MakeProjection(5.0, {0, 0}, 100, 100);
  // In a turned view the column depends on y as well, so no single range of x can describe it and
  // the method returns false. It also returns false, without throwing, when the inputs are not
  // set.
  turned.SetRotation(30);
  int64_t x_min = 0;
  int64_t x_max = 0;
  EXPECT_FALSE(turned.ColumnsOfWorldX(0, 10, x_min, x_max));
  SphereProjection unset(IntRect{0, 0, 100, 100});
  EXPECT_FALSE(unset.ColumnsOfWorldX(0, 10, x_min, x_max));
}

TEST(SphereProjection, ExtremeInputsStayDefined) {
  // A factor for scale 1e300 is far beyond the range of int32_t, and converting such a double to
  // an integer is undefined in C++, so it has to be limited first. The discarded results below
  // have no expected value; the calls need only complete with defined arithmetic.
  SphereProjection projection = MakeProjection(1e300, {0, 8500000}, 100, 100);  // beyond the pole, huge scale
  EXPECT_NE(projection.XFactor(), 0);
  (void)projection.WorldToScreen({INT32_MIN, INT32_MAX});
  // The opposite end: rounded to the nearest integer, this factor would be zero, and WorldToScreen
  // divides by it.
  projection.SetScale(1e-300);
  projection.SetRotation(33);
  (void)projection.ScreenToWorld({INT32_MAX, INT32_MIN});
  (void)projection.WorldToScreen({INT32_MAX, INT32_MIN});
}

// Receives every viewport signal and writes one line per announcement.
class Recorder {
 public:
  // A recorder sees only what is announced after it connects, so tests create it after the setup
  // calls they do not want in the list. As a local declared after the viewport it is also
  // destroyed before it.
  explicit Recorder(MapViewport& viewport) {
    viewport.ViewChanged.Connect(this, &Recorder::View);
    viewport.CentreChanged.Connect(this, &Recorder::Centre);
    viewport.ScaleChanged.Connect(this, &Recorder::Scale);
    viewport.ScrollChanged.Connect(this, &Recorder::Scroll);
    viewport.RotationChanged.Connect(this, &Recorder::Rotation);
    viewport.ScrollRequest.Connect(this, &Recorder::Request);
    viewport.Scrolled.Connect(this, &Recorder::Done);
  }
  HandlerList& Links() { return m_links; }

  void View() { events.push_back("view"); }
  void Centre(IntPoint p) { events.push_back("centre " + std::to_string(p.x) + "," + std::to_string(p.y)); }
  // Rounded to a whole number, so that a tiny error in a scale read back as a double does not
  // change the text.
  void Scale(double s) { events.push_back("scale " + std::to_string(std::lround(s))); }
  // The scroll values are left out, so the order tests do not depend on the scroll word
  // arithmetic.
  void Scroll(int32_t, int32_t) { events.push_back("scroll"); }
  void Rotation(double a) { events.push_back("rotation " + std::to_string(std::lround(a))); }
  void Request(int32_t dx, int32_t dy) { events.push_back("request " + std::to_string(dx) + "," + std::to_string(dy)); }
  void Done() { events.push_back("scrolled"); }

  std::vector<std::string> events;

 private:
  HandlerList m_links;
};

using Events = std::vector<std::string>;

TEST(MapViewport, StartsAtScaleOneOverItsNormalisedAreaWithAOnePixelWindow) {
  MapViewport viewport(IntRect{100000, 100000, 0, 0});
  EXPECT_EQ(viewport.GetArea(), (IntRect{0, 0, 100000, 100000}));
  EXPECT_NEAR(viewport.GetScale(), 1.0, 1e-12);
  EXPECT_EQ(viewport.GetCentre(), (IntPoint{0, 0}));
  EXPECT_EQ(viewport.GetRotation(), 0.0);
  EXPECT_EQ(viewport.GetWindowSize(), (WindowSize{1, 1}));
  // An empty window is raised to one pixel each way, and the projection receives the corrected
  // size too.
  viewport.SetWindowSize(0, 0);
  EXPECT_EQ(viewport.GetWindowSize(), (WindowSize{1, 1}));
  EXPECT_EQ(viewport.Projection().GetSize(), (WindowSize{1, 1}));
}

TEST(MapViewport, SettersAnnounceInTheirOrder) {
  MapViewport viewport(IntRect{0, 0, 100000, 100000});
  Recorder recorder(viewport);
  viewport.SetScale(10);
  viewport.SetCentre({50000, 40000});
  viewport.SetRotation(30);
  viewport.SetWindowSize(200, 100);
  viewport.NotifyScrollRequest(10, 0);
  viewport.NotifyScrolled();
  // Each setter announces "view" first, but the rest differs: SetScale sends its own signal before
  // "scroll", while SetCentre and SetRotation send theirs after it. SetWindowSize has no signal of
  // its own. Handlers may depend on this order.
  EXPECT_EQ(recorder.events, (Events{"view", "scale 10", "scroll", "view", "scroll", "centre 50000,40000", "view",
                                     "scroll", "rotation 30", "view", "scroll", "request 10,0", "scrolled"}));
}

TEST(MapViewport, SetProjectionCarriesScaleCentreAndWindowOver) {
  MapViewport viewport(IntRect{0, 0, 100000, 100000});
  viewport.SetWindowSize(200, 100);
  viewport.SetScale(10);
  viewport.SetCentre({50000, 50000});
  Recorder recorder(viewport);
  // The new projection arrives with nothing but its area. The viewport takes ownership and fills
  // in scale, centre and window size from the old one, while the area is that of the new one. As
  // scale and centre keep their values, only "view" and "scroll" are announced.
  viewport.SetProjection(std::make_unique<SphereProjection>(IntRect{0, 0, 10, 10}));
  EXPECT_NEAR(viewport.GetScale(), 10.0, 1e-9);
  EXPECT_EQ(viewport.GetCentre(), (IntPoint{50000, 50000}));
  EXPECT_EQ(viewport.Projection().GetSize(), (WindowSize{200, 100}));
  EXPECT_EQ(viewport.GetArea(), (IntRect{0, 0, 10, 10}));
  EXPECT_EQ(recorder.events, (Events{"view", "scroll"}));
}

// Centre (50000, 50000), scale 10, 200 x 100 pixels: 8.5 map units per pixel on both axes.
TEST(MapViewport, VisibleRectAndScrollWords) {
  MapViewport viewport(IntRect{0, 0, 100000, 100000});
  viewport.SetWindowSize(200, 100);
  viewport.SetScale(10);
  viewport.SetCentre({50000, 50000});
  // Half the window is 100 x 50 pixels, or 850 x 425 map units, on each side of the centre: 50000
  // - 850 = 49150 and 50000 - 425 = 49575.
  EXPECT_EQ(viewport.VisibleRect(), (IntRect{49150, 49575, 50850, 50425}));
  ScrollWords words = viewport.CurrentScrollWords();
  // The low 16 bits hold the position and the high 16 bits the page, both as parts of 32768 of the
  // area and rounded down. Here 49150 / 100000 * 32768 gives 16105, and the visible width of 1700
  // gives 557.
  EXPECT_EQ(words.horizontal, 16105 | (557 << 16));
  EXPECT_EQ(words.vertical, 16244 | (278 << 16));

  // The whole area in view: pages of 32768 make both words negative, which hides the bars.
  viewport.SetScale(10000);
  words = viewport.CurrentScrollWords();
  EXPECT_LT(words.horizontal, 0);
  EXPECT_LT(words.vertical, 0);
  // The window now spans far more than the area, and the visible rectangle is cut back to the
  // area's borders.
  EXPECT_EQ(viewport.VisibleRect(), (IntRect{0, 0, 100000, 100000}));

  // An area without extent has no scroll bars and divides by nothing.
  MapViewport flat(IntRect{5, 0, 5, 100});
  flat.SetWindowSize(10, 10);
  EXPECT_EQ(flat.CurrentScrollWords().horizontal, -1);
}

// All four corners of `rect` inside the window or on its border, and at half the scale at least one outside.
void ExpectTightFit(MapViewport& viewport, const IntRect& rect) {
  const WindowSize window = viewport.GetWindowSize();
  // Takes the worst place among the four corners, which relies on the enumerators being ordered
  // kInside, kBorder, kOutside. All four are needed because under rotation two opposite corners do
  // not bound the rectangle on the screen.
  const auto worst = [&] {
    CornerPlace place = CornerPlace::kInside;
    for (const IntPoint corner : {IntPoint{rect.x1, rect.y1}, IntPoint{rect.x1, rect.y2}, IntPoint{rect.x2, rect.y1},
                                  IntPoint{rect.x2, rect.y2}}) {
      place = std::max(place, PlaceInWindow(viewport.WorldToScreen(corner), window.width, window.height));
    }
    return place;
  };
  EXPECT_NE(worst(), CornerPlace::kOutside);
  const double scale = viewport.GetScale();
  // A smaller scale enlarges the picture, so half the scale doubles the distances from the window
  // centre. Together the two checks put the result less than a factor of two above the smallest
  // scale that fits: 10000 units across 240 pixels need about scale 49 near the equator, so a
  // result below about 98 passes. The scale is then put back for the caller.
  viewport.Projection().SetScale(scale / 2);
  EXPECT_EQ(worst(), CornerPlace::kOutside);
  viewport.Projection().SetScale(scale);
}

TEST(MapViewport, ShowRectFitsTheRectangleAsCloseAsAHalvingAllows) {
  struct Case {
    IntRect rect;
    double start_scale;
    double rotation;
  };
  const Case cases[] = {
      {{10000, 10000, 20000, 15000}, 1, 0},      // too large at the start: doubles, then narrows
      {{10000, 10000, 20000, 15000}, 5000, 0},   // fits already: zooms in
      {{40000, 60000, 41000, 90000}, 10, 0},     // tall and narrow
      {{0, 0, 100000, 100000}, 10, 0},           // the whole area
      {{10000, 10000, 20000, 15000}, 10, 30},    // rotated view
      {{70000, 20000, 70010, 20010}, 10, 0},     // tiny
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rect.x1) + "," + std::to_string(c.rect.y1) + " start " +
                 std::to_string(c.start_scale) + " rotation " + std::to_string(c.rotation));
    MapViewport viewport(IntRect{0, 0, 100000, 100000});
    viewport.SetWindowSize(240, 320);
    viewport.SetScale(c.start_scale);
    viewport.SetRotation(c.rotation);
    viewport.ShowRect(c.rect);
    EXPECT_EQ(viewport.GetCentre(), (IntPoint{c.rect.x1 + (c.rect.x2 - c.rect.x1) / 2,
                                              c.rect.y1 + (c.rect.y2 - c.rect.y1) / 2}));
    ExpectTightFit(viewport, c.rect);
  }
}

TEST(MapViewport, ShowRectAnnouncesViewScaleScrollAndCentre) {
  MapViewport viewport(IntRect{0, 0, 100000, 100000});
  viewport.SetWindowSize(200, 100);
  Recorder recorder(viewport);
  // The search may try many scales, but listeners get a single set of four announcements at the
  // end, not one per attempt.
  viewport.ShowRect(IntRect{20000, 20000, 30000, 30000});
  ASSERT_EQ(recorder.events.size(), 4u);
  EXPECT_EQ(recorder.events[0], "view");
  EXPECT_EQ(recorder.events[1].rfind("scale ", 0), 0u);
  EXPECT_EQ(recorder.events[2], "scroll");
  EXPECT_EQ(recorder.events[3], "centre 25000,25000");
}

TEST(MapViewport, ShowRectEndsInAWindowWithoutInside) {
  MapViewport viewport(IntRect{0, 0, 100000, 100000});  // a 1 x 1 window: every pixel lies on the border
  // The search cannot wait for a corner to lie strictly inside, because no whole pixel satisfies 0
  // < x < 1. It has to stop by another condition, or this call would never return.
  viewport.ShowRect(IntRect{20000, 20000, 30000, 30000});
  EXPECT_EQ(viewport.GetCentre(), (IntPoint{25000, 25000}));
}

TEST(MapViewport, PercentageScrollsMoveOnlyTowardsMoreArea) {
  MapViewport viewport(IntRect{0, 0, 100000, 100000});
  viewport.SetWindowSize(200, 100);
  viewport.SetScale(10);
  viewport.SetCentre({50000, 50000});
  viewport.ScrollY(10, 1);  // north by 10 % of 850
  EXPECT_EQ(viewport.GetCentre(), (IntPoint{50000, 50085}));
  // A direction of 0 counts as west here, just as -1 counts as south below.
  viewport.ScrollX(50, 0);  // west by 50 % of 1700
  EXPECT_EQ(viewport.GetCentre(), (IntPoint{49150, 50085}));

  viewport.SetCentre({50000, 100});  // the southern edge is in view
  // The view reaches from 100 - 425 = -325, already south of the area's edge at 0, so there is
  // nothing more to show and the centre stays.
  viewport.ScrollY(10, -1);
  EXPECT_EQ(viewport.GetCentre(), (IntPoint{50000, 100}));
  viewport.ScrollY(10, 1);
  // The step is again 85, which is 10 % of the full window height of 850 and not of the 525 units
  // still inside the area.
  EXPECT_EQ(viewport.GetCentre(), (IntPoint{50000, 185}));
}

TEST(MapViewport, WindowScrollsFollowTheRotation) {
  MapViewport viewport(IntRect{0, 0, 100000, 100000});
  viewport.SetWindowSize(200, 100);
  viewport.SetScale(10);
  viewport.SetCentre({50000, 50000});
  Recorder recorder(viewport);
  viewport.ScrollHorizontally(10, 1);  // east by 10 % of 1700
  EXPECT_EQ(viewport.GetCentre(), (IntPoint{50170, 50000}));
  // These scrolls announce the centre before "scroll", the reverse of what SetCentre does.
  EXPECT_EQ(recorder.events, (Events{"view", "centre 50170,50000", "scroll"}));

  viewport.SetCentre({50000, 50000});
  viewport.SetRotation(90);
  viewport.ScrollVertically(10, 1);  // up the window is west on the map when it is turned by 90 degrees
  EXPECT_LT(viewport.GetCentre().x, 50000);
  EXPECT_EQ(viewport.GetCentre().y, 50000);
}

TEST(MapViewport, CentresOnTheAreaOnlyWhenItLiesStrictlyInside) {
  MapViewport viewport(IntRect{0, 0, 1000, 1000});
  viewport.SetWindowSize(300, 200);
  viewport.SetScale(10);  // the area is about 118 pixels square
  viewport.SetCentre({400, 300});
  viewport.CentreIfAreaInside();
  // The area covers 1000 * 256 / 2176, or about 118 pixels, and fits the 300 x 200 window with
  // room on all sides, so the view moves to its middle.
  EXPECT_EQ(viewport.GetCentre(), (IntPoint{500, 500}));

  viewport.SetScale(1);  // about 1174 pixels: no longer inside
  viewport.SetCentre({400, 300});
  viewport.CentreIfAreaInside();
  EXPECT_EQ(viewport.GetCentre(), (IntPoint{400, 300}));
}

TEST(MapViewport, CornerPlaces) {
  struct Case {
    IntPoint pixel;
    CornerPlace place;
  };
  for (const Case& c : {Case{{5, 5}, CornerPlace::kInside}, Case{{0, 5}, CornerPlace::kBorder},
                        Case{{10, 5}, CornerPlace::kBorder}, Case{{5, 8}, CornerPlace::kBorder},
                        Case{{-1, 5}, CornerPlace::kOutside}, Case{{11, 5}, CornerPlace::kOutside},
                        Case{{5, 9}, CornerPlace::kOutside}}) {
    // The border is the coordinate 0 and the coordinate equal to the width or height, so x = 10 in
    // a window 10 wide still counts as border although its last column is 9. The worse axis
    // decides: (5, 9) is outside because of y alone.
    EXPECT_EQ(PlaceInWindow(c.pixel, 10, 8), c.place) << c.pixel.x << "," << c.pixel.y;
  }
}

}  // namespace

namespace {

TEST(SphereProjection, HandheldFlavourReportsWhereTheDesktopThrows) {
  SphereProjection desktop(IntRect{0, 0, 1000, 1000});
  SphereProjection handheld(IntRect{0, 0, 1000, 1000}, DisplayFlavour::kHandheld);
  EXPECT_THROW(desktop.WorldToScreen({1, 1}), SphException);
  EXPECT_THROW(desktop.GetScale(), SphException);

  platform::ClearDebugLog();
  // The handheld flavour returns zero values in place of throwing and writes one log line per
  // failed call. The log is shared by the process, so it is cleared first to make the count of
  // four meaningful.
  EXPECT_EQ(handheld.WorldToScreen({500, 500}), (IntPoint{0, 0}));
  EXPECT_EQ(handheld.ScreenToWorld({5, 5}), (IntPoint{0, 0}));
  EXPECT_EQ(handheld.GetScale(), 0.0);
  EXPECT_EQ(handheld.GetCentre(), (IntPoint{0, 0}));
  const std::vector<std::string> log = platform::DebugLog();
  ASSERT_EQ(log.size(), 4u);
  for (const std::string& line : log) EXPECT_EQ(line.rfind("SphException: ", 0), 0u) << line;

  // Once centre, size and scale are set the flavours convert alike.
  for (SphereProjection* projection : {&desktop, &handheld}) {
    // Setting the scale, centre and rotation must come before the unknown unit below, since
    // SetCentre and SetRotation both need a valid unit.
    projection->SetScale(10);
    projection->SetCentre({500, 500});
    projection->SetSize(100, 80);
    projection->SetRotation(30);
  }
  EXPECT_EQ(handheld.WorldToScreen({900, 100}), desktop.WorldToScreen({900, 100}));
  EXPECT_EQ(handheld.ScreenToWorld({7, 70}), desktop.ScreenToWorld({7, 70}));

  // An unknown angle unit: the desktop throws, the handheld reports and keeps its rotation.
  AngleUnitScope unit(7);
  EXPECT_THROW(desktop.SetRotation(10), SphException);
  platform::ClearDebugLog();
  handheld.SetRotation(10);
  // The rotation stays at the 30 set in the loop; the rejected value is reported once and not
  // stored.
  EXPECT_EQ(handheld.GetRotation(), 30.0);
  EXPECT_EQ(platform::DebugLog().size(), 1u);
}

}  // namespace
