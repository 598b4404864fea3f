// The span path of the drawing calls against plain definitions on seeded random shapes: span sets and the span
// clipper against a pixel grid and region intersection, polygon fills against the pixel-centre crossing rule,
// polylines against the union of their segments (each pixel painted once, clipped like the whole picture), and
// pen discs that keep their shape wherever they are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "platform/gdi/inline_vector.h"
#include "platform/gdi/region.h"
#include "platform/gdi/tests/gdi_test_support.h"
#include "platform/testing/test_seed.h"

using namespace gdi_test;
using platform::Region;
using platform::SpanClipper;
using platform::SpanSet;

namespace {

using Pixel = std::pair<int, int>;  // y, x

std::set<Pixel> PixelsOf(const Region& region) {
  std::set<Pixel> pixels;
  region.ForEachSpan([&](int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x) pixels.insert({y, x});
  });
  return pixels;
}

// The inline sequence behind regions against std::vector: growing past its inline room, copies and moves of
// either form, erasing, clearing and refilling, for plain values and values that own storage.
template <typename T, typename Make>
void CheckInlineVectorAgainstVector(Make make) {
  platform::InlineVector<T, 2> small;
  std::vector<T> plain;
  const auto same = [&](const platform::InlineVector<T, 2>& v, const std::vector<T>& w) {
    return std::equal(v.begin(), v.end(), w.begin(), w.end());
  };
  for (int i = 0; i < 6; ++i) {
    small.push_back(make(i));
    plain.push_back(make(i));
    ASSERT_TRUE(same(small, plain)) << "after " << i + 1 << " elements";
    platform::InlineVector<T, 2> copy = small;
    EXPECT_TRUE(copy == small);
    platform::InlineVector<T, 2> moved = std::move(copy);
    EXPECT_TRUE(same(moved, plain));
    copy = moved;
    moved = std::move(copy);
    EXPECT_TRUE(same(moved, plain));
  }
  small.erase(small.begin() + 1, small.begin() + 3);
  plain.erase(plain.begin() + 1, plain.begin() + 3);
  EXPECT_TRUE(same(small, plain));
  small.clear();
  EXPECT_TRUE(small.empty());
  small.push_back(make(7));
  EXPECT_TRUE(same(small, std::vector<T>{make(7)}));
  platform::InlineVector<T, 2> inline_only{make(1)};
  inline_only.erase(inline_only.begin(), inline_only.end());
  EXPECT_TRUE(inline_only.empty());
}

TEST(InlineVector, BehavesAsAVectorInlineAndOnTheHeap) {
  CheckInlineVectorAgainstVector<int>([](int i) { return i * 3; });
  CheckInlineVectorAgainstVector<std::vector<int>>([](int i) { return std::vector<int>(static_cast<size_t>(i), i); });
}

TEST(SpanSet, NormaliseYieldsTheUnionInRowOrderWithoutTouchingSpans) {
  std::mt19937 random(platform::testing::TestSeed("span set union"));
  // Rows close together (sorted by counting) and few spans over a tall range (sorted by comparison).
  for (int row_range : {40, 1000000}) {
    for (int round = 0; round < 20; ++round) {
      const RECT limit{-5, -row_range / 2, 50, row_range / 2};
      SpanSet set(limit);
      std::set<Pixel> expected;
      std::uniform_int_distribution<int> row(-row_range / 2 - 3, row_range / 2 + 3), column(-10, 55), length(0, 12);
      std::uniform_int_distribution<int> count(0, 200);
      for (int n = count(random); n > 0; --n) {
        const int y = row(random), x0 = column(random), x1 = x0 + length(random);
        set.Add(y, x0, x1);
        for (int x = std::max(x0, -5); x < std::min(x1, 50); ++x) {
          if (y >= limit.top && y < limit.bottom) expected.insert({y, x});
        }
      }
      set.Normalise();
      std::set<Pixel> got;
      std::tuple<int, int, int> previous{INT_MIN, 0, 0};
      set.ForEachSpan([&](int y, int x0, int x1) {
        const auto [py, px0, px1] = previous;
        EXPECT_LT(x0, x1);
        EXPECT_TRUE(y > py || (y == py && x0 > px1)) << "row " << y << " span " << x0 << " after " << px1;
        previous = {y, x0, x1};
        for (int x = x0; x < x1; ++x) got.insert({y, x});
      });
      EXPECT_EQ(got, expected) << "range " << row_range << " round " << round;
      EXPECT_EQ(PixelsOf(set.ToRegion()), expected);
      EXPECT_TRUE(set.IsEmpty()) << "ToRegion empties the set";
    }
  }
}

// Spans added in scan order and apart are kept as they are; anything else in the list is sorted and merged.
TEST(SpanSet, NormaliseKeepsSpansInOrderAndApartAndMergesTheRest) {
  struct Case {
    const char* what;
    std::vector<std::tuple<int, int, int>> added;  // y, x0, x1
    std::vector<std::tuple<int, int, int>> expected;
  };
  const Case cases[] = {
      {"in order, apart", {{1, 0, 3}, {1, 4, 6}, {2, 0, 1}, {5, 2, 9}}, {{1, 0, 3}, {1, 4, 6}, {2, 0, 1}, {5, 2, 9}}},
      {"touching", {{1, 0, 3}, {1, 3, 6}, {2, 0, 1}}, {{1, 0, 6}, {2, 0, 1}}},
      {"overlapping", {{1, 0, 4}, {1, 2, 3}, {1, 3, 8}}, {{1, 0, 8}}},
      {"a row's spans swapped", {{1, 5, 6}, {1, 0, 2}, {2, 0, 1}}, {{1, 0, 2}, {1, 5, 6}, {2, 0, 1}}},
      {"a row above the last", {{3, 0, 2}, {1, 4, 5}}, {{1, 4, 5}, {3, 0, 2}}},
      {"one span", {{7, -3, 2}}, {{7, -3, 2}}},
  };
  for (const Case& c : cases) {
    SpanSet set;
    for (const auto& [y, x0, x1] : c.added) set.Add(y, x0, x1);
    set.Normalise();
    std::vector<std::tuple<int, int, int>> got;
    set.ForEachSpan([&](int y, int x0, int x1) { got.emplace_back(y, x0, x1); });
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(SpanClipper, CutsSpansLikeRegionIntersectionAlsoWhenRowsStepBack) {
  std::mt19937 random(platform::testing::TestSeed("span clipper"));
  std::uniform_int_distribution<int> coordinate(0, 40), size(1, 15), rows(0, 50);
  for (int round = 0; round < 40; ++round) {
    // A clip of several bands with several spans each; every eighth a single rectangle.
    Region clip;
    for (int n = 0; n < (round % 8 == 0 ? 1 : 6); ++n) {
      const int x = coordinate(random), y = coordinate(random);
      clip = Region::Combine(clip, Region::FromRect(x, y, x + size(random), y + size(random)),
                             n % 3 == 2 ? RGN_DIFF : RGN_OR);
    }
    SpanClipper clipper(clip);
    for (int n = 0; n < 60; ++n) {
      // Mostly top to bottom, with an occasional step back.
      const int y = n % 10 == 9 ? rows(random) : n * 50 / 60;
      const int x0 = coordinate(random) - 5, x1 = x0 + size(random) * 2;
      std::set<Pixel> got;
      int end = INT_MIN;
      clipper.Clip(y, x0, x1, [&](int cy, int cx0, int cx1) {
        EXPECT_EQ(cy, y);
        EXPECT_GT(cx0, end) << "pieces come left to right, apart";
        end = cx1;
        for (int x = cx0; x < cx1; ++x) got.insert({cy, x});
      });
      EXPECT_EQ(got, PixelsOf(Region::FromRect(x0, y, x1, y + 1).Intersect(clip)))
          << "round " << round << " row " << y << " span " << x0 << ".." << x1;
    }
  }
}

// The canonical region of a pixel set, built row by row.
Region RegionOf(const std::set<Pixel>& pixels) {
  SpanSet spans;
  for (const auto& [y, x] : pixels) spans.Add(y, x, x + 1);
  spans.Normalise();
  return spans.ToRegion();
}

TEST(Region, CombiningWithRectanglesGivesThePixelSetsResultInCanonicalForm) {
  std::mt19937 random(platform::testing::TestSeed("region and rectangle"));
  std::uniform_int_distribution<int> coordinate(0, 30), size(1, 20);
  const auto random_rect = [&] {
    const int x = coordinate(random), y = coordinate(random);
    return Region::FromRect(x, y, x + size(random), y + size(random));
  };
  for (int round = 0; round < 30; ++round) {
    Region shape;
    for (int n = 0; n < 4; ++n) shape = Region::Combine(shape, random_rect(), n % 3 == 2 ? RGN_DIFF : RGN_OR);
    const RECT bounds = shape.Bounds();
    // Rectangles that hold the shape whole, exactly or with room, cut it, or miss it, and a rectangle alone.
    const Region rects[] = {Region::FromRect(bounds),
                            Region::FromRect(bounds.left - 3, bounds.top - 1, bounds.right + 2, bounds.bottom + 5),
                            random_rect(), random_rect(), Region::FromRect(60, 60, 70, 70), Region()};
    // Each mode both ways round: the shortcuts for operands apart or one holding the other must give what the
    // sweep gives.
    const auto combined = [](const std::set<Pixel>& a, const std::set<Pixel>& b, int mode) {
      std::set<Pixel> out;
      for (const Pixel& pixel : a) {
        const bool in_b = b.count(pixel) != 0;
        if (mode == RGN_OR || (mode == RGN_AND && in_b) || (mode != RGN_AND && !in_b)) out.insert(pixel);
      }
      for (const Pixel& pixel : b) {
        if ((mode == RGN_OR || mode == RGN_XOR) && !a.count(pixel)) out.insert(pixel);
      }
      return out;
    };
    for (const Region& shape_or_rect : {shape, random_rect()}) {
      const std::set<Pixel> other = PixelsOf(shape_or_rect);
      for (const Region& rect : rects) {
        const std::set<Pixel> in_rect = PixelsOf(rect);
        for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF}) {
          EXPECT_EQ(Region::Combine(rect, shape_or_rect, mode), RegionOf(combined(in_rect, other, mode)))
              << "round " << round << " mode " << mode;
          EXPECT_EQ(Region::Combine(shape_or_rect, rect, mode), RegionOf(combined(other, in_rect, mode)))
              << "round " << round << " mode " << mode;
        }
      }
    }
  }
}

// The pieces a paint cuts its shape into and the rectangle question it asks of its clip, against the pixel sets;
// and the outline FrameRect paints and RectVisible's answer on a clipped DC with a moved origin, against their
// plain definitions.
TEST(Region, CommonRectanglesAndRectangleTestsAnswerAsThePixelsDo) {
  std::mt19937 random(platform::testing::TestSeed("region strips"));
  std::uniform_int_distribution<int> coordinate(0, 30), size(0, 20), shift(-6, 6);
  const auto random_rect = [&] {
    const int x = coordinate(random), y = coordinate(random);
    return RECT{x, y, x + size(random), y + size(random)};
  };
  const auto random_shape = [&] {
    Region shape;
    for (int n = 0; n < 4; ++n) shape = Region::Combine(shape, Region::FromRect(random_rect()), n % 3 == 2 ? RGN_DIFF : RGN_OR);
    return shape;
  };
  for (int round = 0; round < 60; ++round) {
    const Region shape = random_shape();
    const std::set<Pixel> pixels = PixelsOf(shape);
    // Clips of one rectangle, of strips and of any shape, the empty one among them.
    for (const Region& clip : {Region::FromRect(random_rect()),
                               Region::Combine(Region::FromRect(0, coordinate(random), 50, 40),
                                               Region::FromRect(0, 5, 50, 5 + size(random)), RGN_XOR),
                               random_shape(), Region()}) {
      const int dx = shift(random), dy = shift(random);
      std::set<Pixel> common;
      size_t painted = 0;
      Region::ForEachCommonRect(shape, dx, dy, clip, [&](int left, int top, int right, int bottom) {
        EXPECT_TRUE(left < right && top < bottom) << "round " << round;
        for (int y = top; y < bottom; ++y) {
          for (int x = left; x < right; ++x) common.insert({y, x});
        }
        painted += static_cast<size_t>(right - left) * static_cast<size_t>(bottom - top);
      });
      Region moved = shape;
      moved.Offset(dx, dy);
      EXPECT_EQ(common, PixelsOf(moved.Intersect(clip))) << "round " << round;
      EXPECT_EQ(painted, common.size()) << "round " << round << ": the rectangles overlap";
    }
    for (int n = 0; n < 8; ++n) {
      const RECT r = random_rect();
      bool meets = false;
      for (const Pixel& pixel : pixels) {
        meets = meets || (pixel.first >= r.top && pixel.first < r.bottom && pixel.second >= r.left &&
                          pixel.second < r.right);
      }
      EXPECT_EQ(shape.IntersectsRect(r.left, r.top, r.right, r.bottom), meets) << "round " << round;
    }
  }

  Canvas canvas(40, 30);
  HBRUSH ink = CreateSolidBrush(RGB(0, 0, 0));
  HRGN clip = CreateRectRgn(4, 3, 30, 25);
  SelectClipRgn(canvas.dc, clip);
  SetViewportOrgEx(canvas.dc, 2, 1, nullptr);
  const RECT frames[] = {{5, 4, 20, 12}, {0, 0, 3, 3}, {10, 10, 12, 20}, {10, 10, 11, 11},
                         {15, 15, 12, 18}, {-5, -5, 50, 40},  {8, 20, 30, 22}};
  for (const RECT& frame : frames) {
    RECT all{-2, -1, 38, 29};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    SelectClipRgn(canvas.dc, nullptr);
    FillRect(canvas.dc, &all, white);
    DeleteObject(white);
    SelectClipRgn(canvas.dc, clip);
    FrameRect(canvas.dc, &frame, ink);
    const std::vector<COLORREF> got = canvas.Snapshot();
    for (int y = 0; y < canvas.Height(); ++y) {
      for (int x = 0; x < canvas.Width(); ++x) {
        const int lx = x - 2, ly = y - 1;  // logical
        const bool inside = lx >= frame.left && lx < frame.right && ly >= frame.top && ly < frame.bottom;
        const bool on_edge = inside && (lx == frame.left || lx == frame.right - 1 || ly == frame.top ||
                                        ly == frame.bottom - 1);
        const bool clipped_in = x >= 4 && x < 30 && y >= 3 && y < 25;
        EXPECT_EQ(got[static_cast<size_t>(y * canvas.Width() + x)] == RGB(0, 0, 0), on_edge && clipped_in)
            << "frame " << frame.left << "," << frame.top << "," << frame.right << "," << frame.bottom << " at " << x
            << "," << y;
      }
    }
  }
  // RectVisible: any pixel of the (ordered) logical rectangle inside the clip and the bitmap.
  for (int n = 0; n < 200; ++n) {
    RECT r = random_rect();
    r.left -= 6, r.top -= 6;
    if (n % 5 == 0) std::swap(r.left, r.right);
    const int left = std::min(r.left, r.right) + 2, right = std::max(r.left, r.right) + 2;
    const int top = std::min(r.top, r.bottom) + 1, bottom = std::max(r.top, r.bottom) + 1;
    const bool expected = std::max(left, 4) < std::min(right, 30) && std::max(top, 3) < std::min(bottom, 25);
    EXPECT_EQ(RectVisible(canvas.dc, &r) != FALSE, expected) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  DeleteObject(clip);
  DeleteObject(ink);
}

// Inside by the crossing rule the fill uses: a pixel is filled when the outline edges crossing its centre row at
// or left of its centre add up to a non-zero winding (WINDING) or an odd count (ALTERNATE).
bool InsideByCrossings(const std::vector<std::vector<POINT>>& outlines, int mode, int x, int y) {
  const double xc = x + 0.5, yc = y + 0.5;
  int winding = 0, count = 0;
  for (const auto& outline : outlines) {
    for (size_t i = 0; i < outline.size(); ++i) {
      POINT a = outline[i], b = outline[(i + 1) % outline.size()];
      if (a.y == b.y) continue;
      const int dir = a.y < b.y ? 1 : -1;
      if (a.y > b.y) std::swap(a, b);
      if (yc < a.y || yc >= b.y) continue;
      const double cross = a.x + (yc - a.y) * (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y);
      if (cross <= xc) {
        winding += dir;
        ++count;
      }
    }
  }
  return mode == WINDING ? winding != 0 : (count & 1) != 0;
}

// Spans several blocks long from every phase, row after row through the pattern's rows and back: an 8 x 8
// monochrome pattern, a colour pattern 3 wide and a colour one taller than the rows a fill keeps resolved.
TEST(PatternFill, LongSpansTakeThePatternAtEveryPhase) {
  struct Case {
    int width;
    int height;
    bool mono;
  };
  std::mt19937 random(platform::testing::TestSeed("pattern spans"));
  for (const Case c : {Case{8, 8, true}, Case{3, 5, false}, Case{6, 90, false}}) {
    // Monochrome rows of 16 bits; colour pixels (0x00RRGGBB) numbered so each pattern pixel is told apart.
    std::vector<WORD> mono_rows;
    std::vector<uint32_t> colour;
    for (int y = 0; y < c.height; ++y) {
      mono_rows.push_back(static_cast<WORD>((0xB5 ^ (y * 37)) & 0xFF));
      for (int x = 0; x < c.width; ++x) colour.push_back(static_cast<uint32_t>(10 * x) << 16 | (3u * y) << 8 | 200u);
    }
    HBITMAP pattern = c.mono ? CreateBitmap(c.width, c.height, 1, 1, mono_rows.data())
                             : CreateBitmap(c.width, c.height, 1, 32, colour.data());
    HBRUSH brush = CreatePatternBrush(pattern);
    std::uniform_int_distribution<int> origin(0, 15);
    for (int round = 0; round < 4; ++round) {
      const POINT org{origin(random), origin(random)};
      Canvas canvas(301, 200);
      SetTextColor(canvas.dc, kGreen);
      SetBkColor(canvas.dc, kBlue);
      SetBrushOrgEx(canvas.dc, org.x, org.y, nullptr);
      // Rows start at every phase: the left edge steps one pixel a row.
      for (int y = 0; y < 200; ++y) {
        const RECT row{y % 17, y, 301, y + 1};
        FillRect(canvas.dc, &row, brush);
      }
      const std::vector<COLORREF> pixels = canvas.Snapshot();
      int wrong = 0;
      for (int y = 0; y < 200; ++y) {
        for (int x = y % 17; x < 301; ++x) {
          const int px = ((x - org.x) % c.width + c.width) % c.width;
          const int py = ((y - org.y) % c.height + c.height) % c.height;
          const uint32_t bits = colour[static_cast<size_t>(py * c.width + px)];
          const COLORREF expected = c.mono ? ((mono_rows[static_cast<size_t>(py)] >> (7 - px)) & 1 ? kBlue : kGreen)
                                           : RGB(bits >> 16 & 0xFF, bits >> 8 & 0xFF, bits & 0xFF);
          wrong += pixels[static_cast<size_t>(y * 301 + x)] != expected;
        }
      }
      EXPECT_EQ(wrong, 0) << c.width << " x " << c.height << " round " << round << "; image "
                          << canvas.Dump("pattern_spans");
    }
    DeleteObject(brush);
    DeleteObject(pattern);
  }
}

TEST(PolygonFill, FollowsThePixelCentreRuleWithSolidAndPatternBrushes) {
  std::mt19937 random(platform::testing::TestSeed("polygon fill"));
  // Rows alternate 0xC3 / 0x5A: ones go to the background colour, zeros to the text colour.
  const WORD pattern_rows[8] = {0xC3, 0x5A, 0xC3, 0x5A, 0x0F, 0xF0, 0x81, 0x7E};
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, pattern_rows);
  HBRUSH pattern_brush = CreatePatternBrush(pattern);
  HBRUSH red = CreateSolidBrush(kRed);
  std::uniform_int_distribution<int> coordinate(-20, 80), outlines_of(1, 3), points_of(3, 14), origin(0, 7);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::vector<POINT>> outlines(static_cast<size_t>(outlines_of(random)));
    std::vector<POINT> points;
    std::vector<INT> counts;
    for (auto& outline : outlines) {
      // Long outlines take the active-edge path, short ones the path that tests every edge.
      for (int n = points_of(random); n > 0; --n) outline.push_back(POINT{coordinate(random), coordinate(random)});
      points.insert(points.end(), outline.begin(), outline.end());
      counts.push_back(static_cast<INT>(outline.size()));
    }
    const int mode = round % 2 ? WINDING : ALTERNATE;
    const bool patterned = round % 4 >= 2;
    const POINT brush_org{origin(random), origin(random)};
    Canvas c(60, 50);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SelectObject(c.dc, patterned ? pattern_brush : red);
    SetPolyFillMode(c.dc, mode);
    SetTextColor(c.dc, kGreen);
    SetBkColor(c.dc, kBlue);
    SetBrushOrgEx(c.dc, brush_org.x, brush_org.y, nullptr);
    ASSERT_TRUE(PolyPolygon(c.dc, points.data(), counts.data(), static_cast<int>(counts.size())));
    const std::vector<COLORREF> pixels = c.Snapshot();
    int wrong = 0;
    for (int y = 0; y < c.Height(); ++y) {
      for (int x = 0; x < c.Width(); ++x) {
        COLORREF expected = kWhite;
        if (InsideByCrossings(outlines, mode, x, y)) {
          const int px = ((x - brush_org.x) % 8 + 8) % 8, py = ((y - brush_org.y) % 8 + 8) % 8;
          const bool one = (pattern_rows[py] >> (7 - px)) & 1;
          expected = !patterned ? kRed : one ? kBlue : kGreen;
        }
        if (pixels[static_cast<size_t>(y * c.Width() + x)] != expected) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "round " << round << "; image " << c.Dump("polygon_fill");
    // The region path (CreatePolygonRgn) fills the same pixels.
    if (!patterned && outlines.size() == 1) {
      Canvas r(60, 50);
      HRGN region = CreatePolygonRgn(points.data(), counts[0], mode);
      FillRgn(r.dc, region, red);
      DeleteObject(region);
      EXPECT_EQ(r.Snapshot(), pixels) << "round " << round << "; image " << r.Dump("polygon_region");
    }
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  }
  DeleteObject(red);
  DeleteObject(pattern_brush);
  DeleteObject(pattern);
}

void DrawPolyline(Canvas& c, const std::vector<POINT>& points, int width, COLORREF color, int rop2) {
  HPEN pen = CreatePen(PS_SOLID, width, color);
  HGDIOBJ old = SelectObject(c.dc, pen);
  SetROP2(c.dc, rop2);
  Polyline(c.dc, points.data(), static_cast<int>(points.size()));
  SelectObject(c.dc, old);
  DeleteObject(pen);
}

TEST(WidePens, PolylineIsTheUnionOfItsSegmentsPaintedOnceAndClippedLikeThePicture) {
  std::mt19937 random(platform::testing::TestSeed("polyline union"));
  std::uniform_int_distribution<int> coordinate(-30, 90), width_of(1, 14), points_of(2, 12);
  HRGN clip = CreateEllipticRgn(8, 5, 55, 45);
  for (int round = 0; round < 40; ++round) {
    std::vector<POINT> points;
    for (int n = points_of(random); n > 0; --n) points.push_back(POINT{coordinate(random), coordinate(random)});
    const int width = width_of(random);
    Canvas whole(60, 50), pieces(60, 50), xored(60, 50), clipped(60, 50);
    DrawPolyline(whole, points, width, kBlack, R2_COPYPEN);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      DrawPolyline(pieces, {points[i], points[i + 1]}, width, kBlack, R2_COPYPEN);
    }
    // White XOR white is black where a pixel is painted once, white again where painted twice.
    DrawPolyline(xored, points, width, kWhite, R2_XORPEN);
    SelectClipRgn(clipped.dc, clip);
    DrawPolyline(clipped, points, width, kBlack, R2_COPYPEN);
    const std::vector<COLORREF> expected = whole.Snapshot();
    EXPECT_EQ(pieces.Snapshot(), expected) << "round " << round << " width " << width << "; image "
                                           << whole.Dump("polyline_whole") << " pieces "
                                           << pieces.Dump("polyline_pieces");
    EXPECT_EQ(xored.Snapshot(), expected) << "round " << round << "; image " << xored.Dump("polyline_xor");
    const std::vector<COLORREF> cut = clipped.Snapshot();
    int wrong = 0;
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 60; ++x) {
        const size_t at = static_cast<size_t>(y * 60 + x);
        if (cut[at] != (PtInRegion(clip, x, y) ? expected[at] : kWhite)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "round " << round << "; image " << clipped.Dump("polyline_clipped");
  }
  DeleteObject(clip);
}

TEST(WidePens, DiscKeepsItsShapeWhereverItIsDrawn) {
  // A polyline of one repeated point draws only the pen's disc at that point.
  for (int width = 2; width <= 70; width += (width < 16 ? 1 : 9)) {
    std::set<Pixel> first;
    for (const POINT at : {POINT{0, 0}, POINT{1, -1}, POINT{-7777, 12345}, POINT{32000, -31000}}) {
      const int size = width + 8;
      Canvas c(size, size);
      // The logical point `at` lands on the canvas centre.
      SetViewportOrgEx(c.dc, size / 2 - at.x, size / 2 - at.y, nullptr);
      DrawPolyline(c, {at, at}, width, kBlack, R2_COPYPEN);
      std::set<Pixel> shape;
      const std::vector<COLORREF> pixels = c.Snapshot();
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          if (pixels[static_cast<size_t>(y * size + x)] == kBlack) shape.insert({y, x});
        }
      }
      const RECT ink = c.InkBox(kWhite);
      EXPECT_EQ(ink.right - ink.left, width) << "width " << width;
      EXPECT_EQ(ink.bottom - ink.top, width) << "width " << width;
      if (first.empty()) {
        first = shape;
      } else {
        EXPECT_EQ(shape, first) << "width " << width << " at " << at.x << "," << at.y << "; image "
                                << c.Dump("disc");
      }
    }
  }
}

}  // namespace
