// MapViewport: the owned projection, fitting, percentage scrolls, scroll words and the announcements.
#include "display/map_viewport.h"

#include <algorithm>
#include <cmath>

namespace {

// Enough doublings to cross the whole range of a double: a rectangle that can never fit (a window of one pixel
// has no inside) ends the search instead of doubling for ever.
constexpr int kMaxDoublings = 2100;
// Halvings and bisections of the fine search.
constexpr int kMaxFitSteps = 50;

// Saturates rather than wraps, so a centre computed in 64 bits near the edge of the 32-bit range
// stays at that edge instead of jumping to the other side of the map.
int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Converting NaN or an out-of-range double to an integer is undefined in C++, so NaN becomes 0 and
// the rest is clamped before the cast. The cast cuts towards zero: 38.3 gives 38 and -38.3 gives
// -38.
int32_t TruncPercent(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

// trunc(extent x percent / 100) without overflowing 64 bits for any extent and percentage of 32 bits.
int64_t PercentOf(int64_t extent, int32_t percent) {
  // Whole hundreds and the remainder are multiplied separately, which keeps both products small.
  // An extent of 1050 at 250 percent gives 1050 x 2 + 1050 x 50 / 100 = 2625.
  return extent * (percent / 100) + extent * (percent % 100) / 100;
}

// One scroll word from the area's and the visible range's extent on an axis; an empty area has no scroll bar.
int32_t ScrollWord(int64_t position_span, int64_t page_span, int64_t area_span) {
  // The -1 is negative, which is what tells the scroll bar to hide; it also keeps the divisions
  // below from dividing by zero.
  if (area_span <= 0) return -1;
  const int64_t position = position_span * 32768 / area_span;
  const int64_t page = page_span * 32768 / area_span;
  // The mask keeps a negative position out of the page bits. Position 250 and page 500 of an area
  // of 1000 give 8192 and 16384, so 0x40002000; a page covering the whole area gives 32768, which
  // sets the sign bit and makes the word negative.
  return static_cast<int32_t>((static_cast<uint32_t>(position) & 0xFFFF) | (static_cast<uint32_t>(page) << 16));
}

// Bounding box of the four window corners in map units, not clamped.
IntRect WindowCorners(const MapProjection& projection, int32_t width, int32_t height) {
  // All four corners are needed: under rotation any of them can hold an extreme of the box.
  const IntPoint corners[] = {projection.ScreenToWorld({0, 0}), projection.ScreenToWorld({0, height}),
                              projection.ScreenToWorld({width, 0}), projection.ScreenToWorld({width, height})};
  IntRect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const IntPoint& corner : corners) {
    box.x1 = std::min(box.x1, corner.x);
    box.y1 = std::min(box.y1, corner.y);
    box.x2 = std::max(box.x2, corner.x);
    box.y2 = std::max(box.y2, corner.y);
  }
  return box;
}

// A single corner outside settles the answer at once; kInside needs all four strictly inside, and
// anything between is kBorder.
CornerPlace PlaceOfRect(const MapProjection& projection, const IntRect& rect, int32_t width, int32_t height) {
  const IntPoint corners[] = {{rect.x1, rect.y1}, {rect.x1, rect.y2}, {rect.x2, rect.y1}, {rect.x2, rect.y2}};
  bool all_inside = true;
  for (const IntPoint& corner : corners) {
    const CornerPlace place = PlaceInWindow(projection.WorldToScreen(corner), width, height);
    if (place == CornerPlace::kOutside) return CornerPlace::kOutside;
    all_inside = all_inside && place == CornerPlace::kInside;
  }
  return all_inside ? CornerPlace::kInside : CornerPlace::kBorder;
}

// The difference is taken in 64 bits because it can exceed 32: from -2000000000 to 2000000000 it
// is 4000000000, and half of that added to the low edge gives 0.
IntPoint CentreOf(const IntRect& rect) {
  return {ClampToInt32(int64_t{rect.x1} + (int64_t{rect.x2} - rect.x1) / 2),
          ClampToInt32(int64_t{rect.y1} + (int64_t{rect.y2} - rect.y1) / 2)};
}

}  // namespace

CornerPlace PlaceInWindow(const IntPoint& pixel, int32_t width, int32_t height) {
  if (pixel.x < 0 || pixel.y < 0 || pixel.x > width || pixel.y > height) return CornerPlace::kOutside;
  // Width and height themselves count as border, not outside. A window one pixel wide therefore
  // has no inside, as no whole number lies strictly between 0 and 1.
  if (pixel.x == 0 || pixel.y == 0 || pixel.x == width || pixel.y == height) return CornerPlace::kBorder;
  return CornerPlace::kInside;
}

MapViewport::MapViewport(const IntRect& area, DisplayFlavour flavour)
    : m_projection(std::make_unique<SphereProjection>(area, flavour)),
      m_area(NormalisedRect(area)),
      m_flavour(flavour) {
  m_projection->SetScale(1.0);
  m_projection->SetCentre({0, 0});
  m_projection->SetSize(m_width, m_height);
}

void MapViewport::SetScale(double scale) {
  m_projection->SetScale(scale);
  AnnounceScale();
}

void MapViewport::SetCentre(const IntPoint& centre) {
  m_projection->SetCentre(centre);
  ViewChanged.Emit();
  AnnounceScrollWords();
  CentreChanged.Emit(m_projection->GetCentre());
}

void MapViewport::SetRotation(double angle) {
  m_projection->SetRotation(angle);
  ViewChanged.Emit();
  AnnounceScrollWords();
  // Sends the angle as passed in, while SetCentre and AnnounceScale send the value read back from
  // the projection.
  RotationChanged.Emit(angle);
}

void MapViewport::AnnounceScale() {
  ViewChanged.Emit();
  ScaleChanged.Emit(m_projection->GetScale());
  AnnounceScrollWords();
}

void MapViewport::AnnounceScrollWords() {
  const ScrollWords words = CurrentScrollWords();
  ScrollChanged.Emit(words.horizontal, words.vertical);
}

void MapViewport::SetProjection(std::unique_ptr<MapProjection> projection) {
  if (!projection) return;
  // The old projection must still be alive here: its scale and centre are read before the move
  // below destroys it. Rotation is not carried over.
  projection->SetScale(m_projection->GetScale());
  projection->SetCentre(m_projection->GetCentre());
  projection->SetSize(m_width, m_height);
  m_projection = std::move(projection);
  ViewChanged.Emit();
  AnnounceScrollWords();
}

void MapViewport::SetWindowSize(int32_t width, int32_t height) {
  m_width = std::max(width, 1);
  m_height = std::max(height, 1);
  m_projection->SetSize(m_width, m_height);
  ViewChanged.Emit();
  AnnounceScrollWords();
}

IntRect MapViewport::VisibleRect() const {
  const IntRect seen = WindowCorners(*m_projection, m_width, m_height);
  // When the view misses the area altogether, the result is inverted (x1 above x2 or y1 above y2),
  // so callers can't take its corners as ordered.
  return IntRect{std::max(seen.x1, m_area.x1), std::max(seen.y1, m_area.y1), std::min(seen.x2, m_area.x2),
                 std::min(seen.y2, m_area.y2)};
}

ScrollWords MapViewport::CurrentScrollWords() const {
  const IntRect v = VisibleRect();
  const IntRect& a = m_area;
  return {ScrollWord(int64_t{v.x1} - a.x1, int64_t{v.x2} - v.x1, int64_t{a.x2} - a.x1),
          ScrollWord(int64_t{a.y2} - v.y2, int64_t{v.y2} - v.y1, int64_t{a.y2} - a.y1)};
}

void MapViewport::ShowRect(const IntRect& rect) {
  // Reading the scale can throw; scale 1 then gives the search below a value it can double and
  // halve.
  try {
    (void)m_projection->GetScale();
  } catch (const SphereProjection::SphException&) {
    m_projection->SetScale(1.0);
  }
  m_projection->SetCentre(CentreOf(rect));
  const auto place = [&] { return PlaceOfRect(*m_projection, rect, m_width, m_height); };
  // A larger scale shows more map, so doubling zooms out until the rectangle fits.
  for (int i = 0; i < kMaxDoublings && place() != CornerPlace::kInside; ++i) {
    m_projection->SetScale(m_projection->GetScale() * 2);
  }
  double good = m_projection->GetScale();
  double trial = good / 2;
  // `good` is always the last scale tried that fitted, once the doubling has found one. If the
  // rectangle fits above 2.6 and doubling stopped at 4, the trials run 2 (outside), 3 (fits), 1.5,
  // 2.25 (both outside), 2.625 (fits), and so on. A corner on the border ends the search at that
  // trial.
  for (int i = 0; i < kMaxFitSteps && trial > 0; ++i) {
    m_projection->SetScale(trial);
    const CornerPlace now = place();
    if (now == CornerPlace::kInside) {
      good = trial;
      trial /= 2;
    } else if (now == CornerPlace::kOutside) {
      trial = (trial + good) / 2;
    } else {
      break;
    }
  }
  // The search may end on a trial that let a corner out; the rectangle is then shown at the last scale that fit.
  if (place() == CornerPlace::kOutside) m_projection->SetScale(good);
  // Signals go out only after the search, so listeners never see a trial scale.
  ViewChanged.Emit();
  ScaleChanged.Emit(m_projection->GetScale());
  AnnounceScrollWords();
  CentreChanged.Emit(m_projection->GetCentre());
}

void MapViewport::ScrollX(int32_t percent, int32_t direction) { ScrollAlong(true, percent, direction); }

void MapViewport::ScrollY(int32_t percent, int32_t direction) { ScrollAlong(false, percent, direction); }

void MapViewport::ScrollAlong(bool along_x, int32_t percent, int32_t direction) {
  try {
    // Uses the unclamped corners, so the percentage is of the whole window's extent even where
    // part of it lies beyond the area.
    const IntRect seen = WindowCorners(*m_projection, m_width, m_height);
    const int32_t seen_low = along_x ? seen.x1 : seen.y1;
    const int32_t seen_high = along_x ? seen.x2 : seen.y2;
    const bool more = direction >= 1 ? (along_x ? m_area.x2 : m_area.y2) > seen_high
                                     : (along_x ? m_area.x1 : m_area.y1) < seen_low;
    if (!more) return;
    const int64_t shift = PercentOf(int64_t{seen_high} - seen_low, percent);
    IntPoint centre = m_projection->GetCentre();
    int32_t& moved = along_x ? centre.x : centre.y;
    // The step isn't shortened to the map that remains: a view at 700 to 900 in an area ending at
    // 1000, moved by 75 percent, ends near 1050. The next call in that direction then finds
    // nothing more and returns.
    moved = ClampToInt32(direction >= 1 ? moved + shift : moved - shift);
    m_projection->SetCentre(centre);
  } catch (const SphereProjection::SphException&) {
  }
}

void MapViewport::ScrollHorizontally(int32_t percent, int32_t direction) {
  try {
    const double radians = m_projection->GetRotation() * AngleUnitFactor();
    // Splits the window's horizontal into map axes, each part being a percentage of its own axis's
    // extent. At a rotation of 40 degrees, 50 percent becomes 38 along x and 32 along y.
    ScrollX(TruncPercent(std::cos(radians) * percent), direction);
    ScrollY(TruncPercent(std::sin(radians) * percent), direction);
  } catch (const SphereProjection::SphException&) {
  }
  // Announced even when neither axis moved.
  ViewChanged.Emit();
  CentreChanged.Emit(m_projection->GetCentre());
  AnnounceScrollWords();
}

void MapViewport::ScrollVertically(int32_t percent, int32_t direction) {
  try {
    const double radians = m_projection->GetRotation() * AngleUnitFactor();
    ScrollY(TruncPercent(std::cos(radians) * percent), direction);
    // The window's vertical is a quarter turn from its horizontal, hence the swapped axes and
    // reversed sign: at 40 degrees, 50 percent with direction 1 goes 38 north and 32 west.
    ScrollX(TruncPercent(std::sin(radians) * percent), -direction);
  } catch (const SphereProjection::SphException&) {
  }
  ViewChanged.Emit();
  CentreChanged.Emit(m_projection->GetCentre());
  AnnounceScrollWords();
}

void MapViewport::CentreIfAreaInside() {
  const IntRect& a = m_area;
  const IntPoint corners[] = {{a.x1, a.y1}, {a.x1, a.y2}, {a.x2, a.y1}, {a.x2, a.y2}};
  for (const IntPoint& corner : corners) {
    if (PlaceInWindow(m_projection->WorldToScreen(corner), m_width, m_height) != CornerPlace::kInside) return;
  }
  m_projection->SetCentre(CentreOf(a));
}
