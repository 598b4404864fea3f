// LabelLayer: admission, rotated boxes, placing along lines, at points and as road-number boxes, the collision
// test by priority, and drawing the placed labels; LabelSettings: the shared label fonts and registered fonts.
#include "display/label_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/int_geometry.h"
#include "platform/kernel/codepage.h"
#include "platform/user/paint.h"

namespace {

constexpr const char kLabelFace[] = "Microsoft Sans Serif";
// Tenths of a degree per radian, pi taken as 3.14159.
constexpr double kTenthsPerRadian = 572.9582790879777;

// The height stays 0 here; SetDC fills it in from the point size and the resolution of the DC.
void SetDefaultFont(LOGFONTA& font, LONG weight) {
  font = LOGFONTA{};
  font.lfWeight = weight;
  std::memcpy(font.lfFaceName, kLabelFace, sizeof(kLabelFace));
}

IntRect ToIntRect(const RECT& rect) { return IntRect{rect.left, rect.top, rect.right, rect.bottom}; }

// In double precision: products of 32-bit coordinate differences can exceed 64 bits. Screen coordinates are far
// smaller, where the results are exact.
double Cross(POINT a, POINT b, POINT p) {
  // Twice the signed area of the triangle a, b, p: the sign tells the side of the line a-b on
  // which p lies, and 0 means on the line. The factor double{1} converts before subtracting, so
  // the 32-bit difference can't overflow.
  return (double{1} * b.x - a.x) * (double{1} * p.y - a.y) - (double{1} * b.y - a.y) * (double{1} * p.x - a.x);
}

// Positive when the angle at `origin` between a and b is less than 90 degrees; ChordDistance asks
// this at both ends of a chord.
double Dot(POINT origin, POINT a, POINT b) {
  return (double{1} * a.x - origin.x) * (double{1} * b.x - origin.x) +
         (double{1} * a.y - origin.y) * (double{1} * b.y - origin.y);
}

// Screen coordinates of label corners, held inside the 32-bit range (and 0 for not-a-number).
LONG ToCoordinate(double value) {
  // std::clamp lets not-a-number through, and converting that to an integer is undefined, so it is
  // caught first. The conversion below drops the fraction toward zero.
  if (std::isnan(value)) return 0;
  return static_cast<LONG>(std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

int Sign(double value) { return (value > 0) - (value < 0); }

// The ends of each segment lie on opposite sides of the other's line, or all four on one line.
bool EdgesTouch(POINT a, POINT b, POINT c, POINT d) {
  const int s1 = Sign(Cross(a, b, c));
  const int s2 = Sign(Cross(a, b, d));
  const int s3 = Sign(Cross(c, d, a));
  const int s4 = Sign(Cross(c, d, b));
  // An end that only lies on the other line gives one zero sign, and the pair fails. For
  // (0,0)-(10,0) against (5,0)-(5,5), s1 is 0 and s2 is 1, so the answer is false.
  const bool first = (s1 * s2 < 0) || (s1 == 0 && s2 == 0);
  const bool second = (s3 * s4 < 0) || (s3 == 0 && s4 == 0);
  return first && second;
}

// Distance of p from the chord a-b: perpendicular when its foot lies within the chord, else to the nearer end.
int32_t ChordDistance(POINT p, POINT a, POINT b) {
  const int32_t length = ApproximateDistance(a, b);
  // Both angles at the chord's ends must be acute for the foot to fall between them. The area over
  // the length gives the height: for p (5,4) and the chord (0,0)-(10,0), 40 / 10 = 4. A chord of
  // length 0 takes the end distance below, which avoids dividing by it.
  if (Dot(a, p, b) > 0 && Dot(b, p, a) > 0 && length > 0) {
    const double distance = std::trunc(std::fabs(Cross(a, b, p)) / length);
    return static_cast<int32_t>(std::min(distance, static_cast<double>(INT32_MAX)));
  }
  return std::min(ApproximateDistance(p, a), ApproximateDistance(p, b));
}

// Recursive Douglas-Peucker: the point farthest from the chord is kept and splits the run. The
// left part is handled by recursion and the right part by the loop. Indices are added in the order
// found, so SimplifyPolyline sorts them afterwards.
void SimplifyRun(const POINT* points, size_t first, size_t last, int32_t tolerance, std::vector<size_t>& kept) {
  while (last >= first + 2) {
    size_t best = first + 1;
    // Starting below 0 lets even a point lying on the chord become the candidate; among equal
    // distances the earliest point wins.
    int32_t best_distance = -1;
    for (size_t i = first + 1; i < last; ++i) {
      const int32_t distance = ChordDistance(points[i], points[first], points[last]);
      if (distance > best_distance) {
        best_distance = distance;
        best = i;
      }
    }
    if (best_distance <= tolerance) return;
    kept.push_back(best);
    SimplifyRun(points, first, best, tolerance, kept);
    first = best;
  }
}

// The sort order of m_placed: font id first, then text. It takes the two key parts instead of a
// second Label, so Admit can search before a label is built. Admit and Insert must use the same
// order, or the binary search misses duplicates.
bool LabelLess(const Label& a, uint32_t font_id, const std::string& text) {
  if (a.fontId != font_id) return a.fontId < font_id;
  return a.text < text;  // bytes compared, a prefix first
}

// Moves corners and bounding box together, so the box keeps enclosing the corners. The sum is
// formed in double and clamped, so a coordinate near the 32-bit limit can't wrap around.
void MoveLabel(Label& label, int32_t dx, int32_t dy) {
  auto move = [](LONG& value, int32_t by) { value = ToCoordinate(static_cast<double>(value) + by); };
  for (POINT& corner : label.corners) {
    move(corner.x, dx);
    move(corner.y, dy);
  }
  move(label.box.left, dx);
  move(label.box.right, dx);
  move(label.box.top, dy);
  move(label.box.bottom, dy);
}

}  // namespace

LabelSettings& LabelSettings::Instance() {
  static LabelSettings settings;
  return settings;
}

uint32_t LabelSettings::RegisterFont(const LOGFONTA& font) {
  // The key is the raw structure, so two fonts that differ only in bytes behind the end of the
  // face name get different ids. Equal bytes return the id given before.
  std::array<uint8_t, sizeof(LOGFONTA)> bytes;
  std::memcpy(bytes.data(), &font, sizeof(LOGFONTA));
  auto found = m_ids.find(bytes);
  if (found != m_ids.end()) return found->second;
  const uint32_t id = m_next_id++;
  m_ids.emplace(bytes, id);
  m_fonts.emplace(id, font);
  return id;
}

// The two built-in ids answer with the live settings, so a height set later by SetDC shows through
// the same pointer. An unknown id gives null, which FontFor passes on as no font.
const LOGFONTA* LabelSettings::FontOf(uint32_t id) const {
  if (id == kRegularFont) return &regularFont;
  if (id == kBoldFont) return &boldFont;
  auto found = m_fonts.find(id);
  return found != m_fonts.end() ? &found->second : nullptr;
}

void BuildRotatedBox(Label& label, POINT centre, int32_t width, int32_t height, double angle) {
  const int32_t hw = width / 2;
  const int32_t hh = height / 2;
  // Corner order before turning: top-left, top-right, bottom-right, bottom-left. Other methods
  // rely on it: corner 0 is the text origin, corner 2 closes the road-number box, and corner 3
  // gives the line label its shift. Halves are whole numbers, so a width of 41 gives a box 40
  // wide.
  const int32_t offsets[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  for (int i = 0; i < 4; ++i) {
    const double ox = offsets[i][0];
    const double oy = offsets[i][1];
    // Without a turn the corners are exact integer offsets, free of rounding through sine and
    // cosine. The turned case, at 90 degrees around (100,100), takes the offset (20,-5) to
    // (95,80), so the right end of the text points up.
    if (angle == 0) {
      label.corners[i] = POINT{ToCoordinate(static_cast<double>(centre.x) + offsets[i][0]),
                               ToCoordinate(static_cast<double>(centre.y) + offsets[i][1])};
    } else {
      // Counter-clockwise on the screen, where y grows downward.
      label.corners[i] = POINT{ToCoordinate(centre.x + ox * c + oy * s), ToCoordinate(centre.y - ox * s + oy * c)};
    }
  }
  label.angle = angle;
  label.box = RECT{label.corners[0].x, label.corners[0].y, label.corners[0].x, label.corners[0].y};
  for (const POINT& corner : label.corners) {
    label.box.left = std::min(label.box.left, corner.x);
    label.box.top = std::min(label.box.top, corner.y);
    label.box.right = std::max(label.box.right, corner.x);
    label.box.bottom = std::max(label.box.bottom, corner.y);
  }
}

// The longer side plus a third of the shorter, which needs no square root: (3,4) gives 5, and
// (10,10) gives 13 where the true length is about 14.1. The differences are taken in 64 bits and
// the result is capped at INT32_MAX.
int32_t ApproximateDistance(POINT a, POINT b) {
  const int64_t dx = std::llabs(int64_t{a.x} - b.x);
  const int64_t dy = std::llabs(int64_t{a.y} - b.y);
  const int64_t distance = std::max(dx, dy) + std::min(dx, dy) / 3;
  return static_cast<int32_t>(std::min<int64_t>(distance, INT32_MAX));
}

// Returns ascending indices into `points`, with the first and last point included whenever there
// are any. No points give an empty result, and one point gives just index 0.
std::vector<size_t> SimplifyPolyline(const POINT* points, size_t count, int32_t tolerance) {
  std::vector<size_t> kept;
  if (count == 0) return kept;
  kept.push_back(0);
  if (count > 1) kept.push_back(count - 1);
  if (count > 2) SimplifyRun(points, 0, count - 1, tolerance, kept);
  std::sort(kept.begin(), kept.end());
  return kept;
}

bool LabelsConflict(const Label& candidate, const Label& placed) {
  // The cheap box test settles most distant pairs. It is also needed for correctness, because
  // EdgesTouch accepts four points on one line even when the two segments lie far apart.
  if (!ToIntRect(candidate.box).IntersectsHalfOpen(ToIntRect(placed.box))) return false;
  for (int i = 0; i < 4; ++i) {
    const POINT a = candidate.corners[i];
    const POINT b = candidate.corners[(i + 1) % 4];
    // Edge k of the placed label runs from corner k to the next one, and the remainder wraps past
    // the last corner: for i = 3 the edges tested are 3, 0 and 1.
    for (int k = i; k < i + 3; ++k) {
      const POINT c = placed.corners[k % 4];
      const POINT d = placed.corners[(k + 1) % 4];
      if (EdgesTouch(a, b, c, d)) return true;
    }
  }
  return false;
}

int32_t DrawingEscapement(double angle) {
  const double tenths = angle * kTenthsPerRadian;
  // Written as a negated comparison so that not-a-number also answers 0, along with values too
  // large to convert to an integer.
  if (!(std::fabs(tenths) < 1e9)) return 0;
  // Rounds toward zero to steps of 2 degrees, so that nearby angles share one cached font: 459
  // tenths become 440, and -286 become -280. Only the drawing uses the step; the label's box keeps
  // its exact angle.
  return static_cast<int32_t>(tenths) / 20 * 20;
}

LabelLayer::LabelLayer(DisplayFlavour flavour, LabelSettings& settings, BrushCache* brushes)
    : m_flavour(flavour),
      m_settings(settings),
      m_brushes(brushes != nullptr ? brushes : &BrushCache::Instance(flavour)),
      m_fonts(FailurePolicyOf(flavour)) {
  // The settings may be shared between layers, so defaults go in only where no face is set. A new
  // layer then leaves a font chosen earlier alone.
  if (m_settings.regularFont.lfFaceName[0] == 0) SetDefaultFont(m_settings.regularFont, 400);
  if (m_settings.boldFont.lfFaceName[0] == 0) SetDefaultFont(m_settings.boldFont, 700);
}

void LabelLayer::SetDC(HDC dc) {
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  // Points to pixels: 9 points at 96 dpi give -12. A negative height asks GDI for the height of
  // the characters rather than of the whole cell.
  const LONG height = MulDiv(-m_font_points, dpi, 72);
  // Fonts and measuring DC are kept while the regular height is unchanged, so repeated calls for
  // DCs of the same resolution cost little.
  if (m_fonts.HasDC() && height == m_settings.regularFont.lfHeight) return;
  m_settings.regularFont.lfHeight = height;
  m_settings.boldFont.lfHeight = MulDiv(-9, dpi, 72);
  m_fonts.Rebuild(dc, m_settings.regularFont, m_settings.boldFont);
}

bool LabelLayer::Admit(const std::string& text, uint32_t font_id, bool skip_duplicate_test) const {
  // The limit holds even for labels that skip the duplicate test. The search below needs m_placed
  // sorted by LabelLess; the 0 passed to it is a dummy that the comparison ignores.
  if (m_placed.size() >= m_max_labels) return false;
  if (skip_duplicate_test) return true;
  auto it = std::lower_bound(m_placed.begin(), m_placed.end(), 0, [&](const Label& label, int) {
    return LabelLess(label, font_id, text);
  });
  return !(it != m_placed.end() && it->fontId == font_id && it->text == text);
}

// Measures the text unrotated, since BuildRotatedBox does the turning. Without a measuring DC or a
// font the size is 0 by 0, and the label is still placed with that size.
SIZE LabelLayer::MeasureText(const std::string& text, uint32_t font_id) {
  SIZE size{0, 0};
  HDC dc = m_fonts.MeasuringDC();
  if (dc == nullptr) return size;
  CountedGdi<HFONT> holder;
  HFONT font = FontFor(font_id, 0, holder);
  if (font == nullptr) return size;
  HGDIOBJ previous = SelectObject(dc, font);
  if (m_flavour == DisplayFlavour::kHandheld) {
    // The handheld measures with the wide-character call because DrawText also draws with one
    // there; box and drawn text must come from the same conversion.
    const std::u16string wide = platform::Cp1252ToUtf16(text);
    GetTextExtentExPointW(dc, reinterpret_cast<LPCWSTR>(wide.data()), static_cast<int>(wide.size()), 0, nullptr,
                          nullptr, &size);
  } else {
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
  }
  SelectObject(dc, previous);
  return size;
}

// `holder` receives the count on a rotated font and must outlive the use of the returned handle,
// or the cache may evict and delete it. It stays empty for the regular and bold fonts, which
// m_fonts owns. Bold ignores the escapement; PlaceRoadNumber places its bold labels at angle 0.
HFONT LabelLayer::FontFor(uint32_t font_id, int32_t escapement, CountedGdi<HFONT>& holder) {
  if (font_id == LabelSettings::kBoldFont) return m_fonts.Bold();
  if (font_id == LabelSettings::kRegularFont && escapement == 0) return m_fonts.Regular();
  const LOGFONTA* font = m_settings.FontOf(font_id);
  if (font == nullptr) return nullptr;
  // Brings the angle into the key's range of 0 to 3599: -280 becomes 3320.
  if (escapement < 0) escapement += 3600;
  holder = m_fonts.Rotated(RotatedFontKey{font_id, escapement}, *font);
  return holder ? holder->Get() : nullptr;
}

bool LabelLayer::PlaceLineLabel(POINT p1, POINT p2, const std::string& text, uint32_t priority, uint32_t font_id,
                                COLORREF text_color, COLORREF halo_color) {
  // Ordering the ends from left to right keeps the text from standing on its head, whichever way
  // the line was digitised. For a vertical line the given order stays.
  const POINT left = p2.x < p1.x ? p2 : p1;
  const POINT right = p2.x < p1.x ? p1 : p2;
  const POINT centre{static_cast<LONG>((int64_t{left.x} + right.x) / 2),
                     static_cast<LONG>((int64_t{left.y} + right.y) / 2)};
  // Negated because y grows downward on the screen while angles count counter-clockwise. A line
  // from (0,100) to (100,0) gives atan2(-100, 100), so the angle is plus 45 degrees and the text
  // rises.
  const double angle = -std::atan2(double{1} * right.y - left.y, double{1} * right.x - left.x);
  const SIZE size = MeasureText(text, font_id);
  Label label;
  BuildRotatedBox(label, centre, size.cx, size.cy, angle);
  // Half the way from the bottom-left corner to the text origin: the text's lower edge runs through the centre.
  MoveLabel(label, static_cast<int32_t>((int64_t{label.corners[0].x} - label.corners[3].x) / 2),
            static_cast<int32_t>((int64_t{label.corners[0].y} - label.corners[3].y) / 2));
  label.priority = priority;
  label.fontId = font_id;
  label.textColor = text_color;
  label.haloColor = halo_color;
  label.text = text;
  return Insert(std::move(label));
}

bool LabelLayer::PlacePolylineLabel(const POINT* points, size_t count, const std::string& text, uint32_t priority) {
  // Admission comes first, so a duplicate or a full layer costs neither simplifying nor measuring.
  if (points == nullptr || count < 2 || !Admit(text, LabelSettings::kRegularFont, false)) return false;
  const COLORREF text_color = m_settings.labelTextColor;
  const COLORREF halo_color = m_settings.labelHaloColor;
  if (count == 2) {
    return PlaceLineLabel(points[0], points[1], text, priority, LabelSettings::kRegularFont, text_color, halo_color);
  }
  const std::vector<size_t> kept = SimplifyPolyline(points, std::min(count, kMaxLabelPoints), kSimplifyTolerance);
  // The label goes on the longest piece of the simplified line, where the text has most room to
  // run straight. Of equal lengths the first wins: pieces of 40, 90 and 90 select the second.
  size_t best = 0;
  int32_t best_length = -1;
  for (size_t i = 0; i + 1 < kept.size(); ++i) {
    const int32_t length = ApproximateDistance(points[kept[i]], points[kept[i + 1]]);
    if (length > best_length) {
      best_length = length;
      best = i;
    }
  }
  return PlaceLineLabel(points[kept[best]], points[kept[best + 1]], text, priority, LabelSettings::kRegularFont,
                        text_color, halo_color);
}

bool LabelLayer::PlacePointLabel(POINT point, const std::string& text, uint32_t priority, const LOGFONTA* font,
                                 COLORREF text_color, COLORREF halo_color) {
  const uint32_t id = font != nullptr ? m_settings.RegisterFont(*font) : LabelSettings::kRegularFont;
  // Priorities below 1000 skip the duplicate test, so the same text may appear at several points.
  // The font is registered beforehand because its id is part of the duplicate key.
  if (!Admit(text, id, priority < 1000)) return false;
  // A level line of 20 pixels around the point stands in for a street, so PlaceLineLabel centres
  // the text over it. For the point (200,100) it runs from (190,98) to (210,98), and the lower
  // edge of the text lies at y 98.
  const LONG y = ToCoordinate(double{1} * point.y - 2);
  return PlaceLineLabel(POINT{ToCoordinate(double{1} * point.x - 10), y}, POINT{ToCoordinate(double{1} * point.x + 10), y},
                        text, priority, id, text_color, halo_color);
}

bool LabelLayer::PlaceRoadNumber(const POINT* points, size_t count, const std::string& text, BoxColors colors,
                                 uint32_t priority) {
  if (points == nullptr || count == 0 || !Admit(text, LabelSettings::kBoldFont, false)) return false;
  const size_t used = std::min(count, kMaxLabelPoints);
  // Two passes: the first adds up the length, the second finds the segment where half of it is
  // reached, and the number sits at that segment's midpoint. Lengths 10, 30 and 20 give half of 60
  // = 30; the sums are 10, then 40, so the second segment is taken. A single point skips both
  // loops and is itself the centre.
  int64_t total = 0;
  for (size_t i = 0; i + 1 < used; ++i) total += ApproximateDistance(points[i], points[i + 1]);
  POINT centre = points[0];
  int64_t sum = 0;
  for (size_t i = 0; i + 1 < used; ++i) {
    sum += ApproximateDistance(points[i], points[i + 1]);
    if (sum >= total / 2) {
      centre = POINT{static_cast<LONG>((int64_t{points[i].x} + points[i + 1].x) / 2),
                     static_cast<LONG>((int64_t{points[i].y} + points[i + 1].y) / 2)};
      break;
    }
  }
  const SIZE size = MeasureText(text, LabelSettings::kBoldFont);
  Label label;
  // The extra 6 by 3 pixels are the margin around the number. DrawAll matches it by starting the
  // text 3 pixels right of and 1 below the box corner.
  BuildRotatedBox(label, centre, size.cx + 6, size.cy + 3, 0);
  label.boxed = true;
  label.priority = priority;
  label.fontId = LabelSettings::kBoldFont;
  label.boxColor = colors.box;
  label.boxTextColor = colors.text;
  label.text = text;
  return Insert(std::move(label));
}

bool LabelLayer::Insert(Label candidate) {
  // Empty or reversed bounds mean no limit; otherwise the whole box must lie inside them.
  const bool bounded = m_bounds.right > m_bounds.left && m_bounds.bottom > m_bounds.top;
  if (bounded && (candidate.box.left < m_bounds.left || candidate.box.top < m_bounds.top ||
                  candidate.box.right > m_bounds.right || candidate.box.bottom > m_bounds.bottom)) {
    return false;
  }
  // Conflicts are only collected at first, so a candidate refused by a later label has not yet
  // removed an earlier one. A lower number ranks higher and a tie favours the placed label: a
  // candidate of 500 loses to a 500 but displaces an 800.
  std::vector<size_t> conflicts;
  for (size_t i = 0; i < m_placed.size(); ++i) {
    if (!LabelsConflict(candidate, m_placed[i])) continue;
    if (m_placed[i].priority <= candidate.priority) return false;
    conflicts.push_back(i);
  }
  // Erasing from the back keeps the remaining indices valid. The insert position is looked up only
  // afterwards, since erasing invalidates iterators.
  for (auto it = conflicts.rbegin(); it != conflicts.rend(); ++it) {
    m_placed.erase(m_placed.begin() + static_cast<std::ptrdiff_t>(*it));
  }
  auto at = std::lower_bound(m_placed.begin(), m_placed.end(), 0, [&](const Label& label, int) {
    return LabelLess(label, candidate.fontId, candidate.text);
  });
  // Equal keys keep their placing order: the new label goes after them.
  while (at != m_placed.end() && at->fontId == candidate.fontId && at->text == candidate.text) ++at;
  m_placed.insert(at, std::move(candidate));
  return true;
}

void LabelLayer::DrawText(HDC dc, int x, int y, const std::string& text) const {
  if (m_flavour == DisplayFlavour::kHandheld) {
    const std::u16string wide = platform::Cp1252ToUtf16(text);
    ExtTextOutW(dc, x, y, 0, nullptr, reinterpret_cast<LPCWSTR>(wide.data()), static_cast<UINT>(wide.size()),
                nullptr);
  } else {
    TextOutA(dc, x, y, text.data(), static_cast<int>(text.size()));
  }
}

void LabelLayer::DrawAll(HDC dc, bool halo, const RECT* redrawn) {
  if (dc == nullptr) return;
  // The halo and the glyphs' overhang reach a little beyond a label's measured box.
  constexpr LONG kInkMargin = 3;
  const IntRect reach = redrawn == nullptr ? IntRect{}
                                           : IntRect{redrawn->left - kInkMargin, redrawn->top - kInkMargin,
                                                     redrawn->right + kInkMargin, redrawn->bottom + kInkMargin};
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(WHITE_PEN));
  HGDIOBJ old_font = GetCurrentObject(dc, OBJ_FONT);
  HGDIOBJ old_brush = GetCurrentObject(dc, OBJ_BRUSH);
  // The DC's state saved while kept labels are clipped to the redrawn rectangle; 0 while they are not.
  int clipped_state = 0;
  for (const Label& label : m_placed) {
    if (redrawn != nullptr && !ToIntRect(label.box).IntersectsHalfOpen(reach)) continue;
    const bool clip = redrawn != nullptr && label.kept;
    // One saved state serves a whole run of kept labels and is restored at the next label that is
    // not kept. Kept labels therefore draw only inside the redrawn rectangle, while newly placed
    // ones may reach past it.
    if (clip && clipped_state == 0) {
      clipped_state = SaveDC(dc);
      IntersectClipRect(dc, redrawn->left, redrawn->top, redrawn->right, redrawn->bottom);
    } else if (!clip && clipped_state != 0) {
      RestoreDC(dc, clipped_state);
      clipped_state = 0;
    }
    CountedGdi<HFONT> holder;
    HFONT font = FontFor(label.fontId, DrawingEscapement(label.angle), holder);
    if (font != nullptr) SelectObject(dc, font);
    const POINT origin = label.corners[0];
    if (label.boxed) {
      CountedGdi<HBRUSH> brush = m_brushes->Get(label.boxColor);
      OwnedGdi<HPEN> pen(CreatePen(PS_SOLID, 0, label.boxTextColor));
      if (brush) SelectObject(dc, brush->Get());
      if (pen) SelectObject(dc, pen.Get());
      RoundRect(dc, origin.x, origin.y, label.corners[2].x, label.corners[2].y, 5, 5);
      // The stock pen and the old brush go back before `pen` and `brush` leave this block, because
      // GDI does not delete a pen or brush while it is selected.
      SelectObject(dc, GetStockObject(WHITE_PEN));
      SelectObject(dc, old_brush);
      SetTextColor(dc, label.boxTextColor);
      DrawText(dc, ToCoordinate(double{1} * origin.x + 3), ToCoordinate(double{1} * origin.y + 1), label.text);
    } else {
      SetTextColor(dc, label.textColor);
      if (halo) {
        // The halo is the text drawn at the eight neighbouring points first; one pass draws all nine.
        const std::u16string wide = platform::Cp1252ToUtf16(label.text);
        platform::TextOutWithHalo(dc, origin.x, origin.y, reinterpret_cast<LPCWSTR>(wide.data()),
                                  static_cast<int>(wide.size()), label.haloColor);
      } else {
        DrawText(dc, origin.x, origin.y, label.text);
      }
    }
    // The font goes back before its holder may release it.
    SelectObject(dc, old_font);
  }
  // Ends a run of kept labels that reached the end of the list. It must precede the line below:
  // restoring brings back the white pen that was selected when the state was saved.
  if (clipped_state != 0) RestoreDC(dc, clipped_state);
  SelectObject(dc, old_pen);
}

void LabelLayer::Shift(POINT offset, const RECT& kept_rect) {
  const IntRect kept = ToIntRect(kept_rect);
  std::vector<Label> staying;
  staying.reserve(m_placed.size());
  for (Label& label : m_placed) {
    // Tested before the move, so `kept_rect` is in the coordinates from before the shift. Labels
    // outside it are dropped, and the others keep their order, which leaves m_placed sorted for
    // the searches in Admit and Insert.
    if (!ToIntRect(label.box).IntersectsHalfOpen(kept)) continue;
    MoveLabel(label, offset.x, offset.y);
    label.kept = true;
    staying.push_back(std::move(label));
  }
  m_placed = std::move(staying);
}

void LabelLayer::SetLabelFont(const LOGFONTA& font, COLORREF text_color, COLORREF halo_color) {
  m_settings.labelTextColor = text_color;
  m_settings.labelHaloColor = halo_color;
  // Without a face name only the two colours change, and the fonts stay as they are.
  if (font.lfFaceName[0] == 0) return;
  const LOGFONTA chosen = font;
  // Rotated fonts are keyed by id and angle only, so those made from the old regular font would
  // otherwise be found again under the same key.
  m_fonts.RotatedCache().EvictUnused();
  m_settings.regularFont = chosen;
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  // The reverse of the calculation in SetDC: a height of -12 at 96 dpi is stored as 9 points, from
  // which SetDC works out the height for its own DC.
  m_font_points = static_cast<int16_t>(MulDiv(-chosen.lfHeight, 72, dpi > 0 ? dpi : 96));
  m_fonts.Rebuild(screen, m_settings.regularFont, m_settings.boldFont);
  ReleaseDC(nullptr, screen);
}

void LabelLayer::GetLabelFont(LOGFONTA& font, COLORREF& text_color, COLORREF& halo_color) const {
  font = m_settings.regularFont;
  text_color = m_settings.labelTextColor;
  halo_color = m_settings.labelHaloColor;
}

void LabelLayer::SetDarkLabels(bool dark) {
  if (dark == m_dark_labels) return;
  m_dark_labels = dark;
  // Each placed label carries its own copy of the colours, so a change of settings alone would not
  // recolour it.
  Clear();
  const COLORREF dark_color = LabelSettings::kDarkText;
  const COLORREF light_color = LabelSettings::kLightText;
  // Text and halo swap colours, so the halo contrasts with the text in both modes. The font passed
  // in is the settings' own, so SetLabelFont works from a copy.
  SetLabelFont(m_settings.regularFont, dark ? dark_color : light_color, dark ? light_color : dark_color);
}
