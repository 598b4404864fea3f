// SphereProjection: factors, the two conversions with their rotation, and the process-wide angle unit.
#include "display/map_projection.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "platform/kernel/debug.h"

namespace {

std::atomic<int> g_angle_unit{kAngleDegrees};

// Truncation toward zero into 32 bits; values beyond the range (and not-a-number) are held at its ends (or 0)
// instead of being undefined.
int32_t TruncToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The quotient rounded down (toward minus infinity); `divisor` is not 0.
int64_t FloorDiv(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// 1 + the integer part of `value`, never 0: the factors divide.
int32_t Factor(double value) {
  const int32_t factor = TruncToInt32(1.0 + std::trunc(value));
  return factor == 0 ? 1 : factor;
}

}  // namespace

void SetProjectionAngleUnit(int unit) { g_angle_unit.store(unit); }

int ProjectionAngleUnit() { return g_angle_unit.load(); }

double AngleUnitFactor() {
  switch (g_angle_unit.load()) {
    case kAngleDegrees:
      return 0.017453292522222223;
    case kAngleRadians:
      return 1.0;
    case kAngleGrads:
      return 0.01570796327;
    default:
      throw SphereProjection::SphException();
  }
}

IntRect NormalisedRect(const IntRect& rect) {
  return IntRect{std::min(rect.x1, rect.x2), std::min(rect.y1, rect.y2), std::max(rect.x1, rect.x2),
                 std::max(rect.y1, rect.y2)};
}

SphereProjection::SphereProjection(const IntRect& area, DisplayFlavour flavour)
    : m_area(NormalisedRect(area)), m_flavour(flavour) {}

void SphereProjection::Fail(const char* what) const {
  if (m_flavour == DisplayFlavour::kDesktop) throw SphException();
  OutputDebugStringA((std::string("SphException: ") + what + "\n").c_str());
}

bool SphereProjection::RequireAll() const {
  if (m_centre_set && m_size_set && m_scale_set) return true;
  Fail("centre, size and scale must be set");
  return false;
}

bool SphereProjection::UnitFactor(double& factor) const {
  const int unit = ProjectionAngleUnit();
  if (unit != kAngleDegrees && unit != kAngleRadians && unit != kAngleGrads) {
    Fail("unknown angle unit");
    return false;
  }
  factor = AngleUnitFactor();
  return true;
}

void SphereProjection::UpdateFactors() {
  if (!m_centre_set || !m_size_set || !m_scale_set) return;
  double unit_factor = 0;
  if (!UnitFactor(unit_factor)) return;
  const double latitude = m_centre_y * unit_factor * kLatitudePerUnit;
  m_y_factor = Factor(256.0 * m_stored_scale);
  m_x_factor = Factor(256.0 * m_stored_scale / std::cos(latitude));
}

void SphereProjection::SetScale(double scale) {
  m_scale_set = true;
  const double stored = scale * kScaleStore;
  if (!(stored > 0)) return;
  m_stored_scale = stored;
  UpdateFactors();
}

double SphereProjection::GetScale() const {
  if (!m_scale_set) Fail("no scale set");
  return m_stored_scale * kScaleLoad;
}

void SphereProjection::SetCentre(const IntPoint& centre) {
  m_centre_set = true;
  m_centre_x = centre.x;
  m_centre_y = centre.y;
  UpdateFactors();
}

IntPoint SphereProjection::GetCentre() const {
  if (!m_centre_set) Fail("no centre set");
  return {m_centre_x, m_centre_y};
}

void SphereProjection::SetSize(int32_t width, int32_t height) {
  m_size_set = true;
  m_width = width;
  m_height = height;
  UpdateFactors();
}

void SphereProjection::SetRotation(double angle) {
  double unit_factor = 0;
  if (!UnitFactor(unit_factor)) return;
  const double radians = angle * unit_factor;
  m_rotation = angle;
  m_cos = std::cos(radians);
  m_sin = std::sin(radians);
}

IntPoint SphereProjection::WorldToScreen(const IntPoint& map_point) const {
  if (!RequireAll()) return {0, 0};
  const int64_t half_width = m_width >> 1;
  const int64_t half_height = m_height >> 1;
  // Floor division, the inverse of ScreenToWorld's: truncating toward zero would give the pixel row and column
  // through the centre two pixels' worth of the map, a one-pixel step in every line that crosses them, and a moved
  // view could then never reuse the picture it had.
  int64_t sx = FloorDiv((int64_t{map_point.x} - m_centre_x) * 256, m_x_factor) + half_width;
  int64_t sy = FloorDiv((int64_t{m_centre_y} - map_point.y) * 256, m_y_factor) + half_height;
  if (m_rotation != 0) {
    const double dx = static_cast<double>(sx - half_width);
    const double dy = static_cast<double>(sy - half_height);
    sx = half_width + TruncToInt32(dx * m_cos - dy * m_sin);
    sy = half_height + TruncToInt32(dx * m_sin + dy * m_cos);
  }
  return {ClampToInt32(sx), ClampToInt32(sy)};
}

bool SphereProjection::ColumnsOfWorldX(int32_t left, int32_t right, int64_t& x_min, int64_t& x_max) const {
  // Unrotated, a point's column is FloorDiv((x - centre) * 256, factor) + half width: it grows with x alone, so the
  // columns [left, right] are the x from the first that reaches `left` to the last before `right` + 1. The ends of
  // the 32-bit range are left out: WorldToScreen holds points beyond them there.
  if (!m_centre_set || !m_size_set || !m_scale_set || m_rotation != 0 || m_x_factor <= 0 || left > right ||
      left == INT32_MIN || right == INT32_MAX) {
    return false;
  }
  const int64_t half_width = m_width >> 1;
  const auto first_reaching = [&](int64_t column) {
    // The least x with FloorDiv((x - centre) * 256, factor) >= column - half width: (x - centre) * 256 at least
    // (column - half width) * factor.
    return m_centre_x - FloorDiv(-(column - half_width) * m_x_factor, 256);
  };
  x_min = first_reaching(left);
  x_max = first_reaching(int64_t{right} + 1) - 1;
  return true;
}

IntPoint SphereProjection::ScreenToWorld(const IntPoint& pixel) const {
  if (!RequireAll()) return {0, 0};
  const int64_t half_width = m_width >> 1;
  const int64_t half_height = m_height >> 1;
  int64_t sx = pixel.x;
  int64_t sy = pixel.y;
  if (m_rotation != 0) {
    const double dx = static_cast<double>(sx - half_width);
    const double dy = static_cast<double>(sy - half_height);
    sx = half_width + TruncToInt32(dx * m_cos + dy * m_sin);
    sy = half_height + TruncToInt32(dy * m_cos - dx * m_sin);
  }
  // Arithmetic shifts: the floor of the division by 256.
  const int64_t x = m_centre_x + (((sx - half_width) * m_x_factor) >> 8);
  const int64_t y = m_centre_y + (((half_height - sy) * m_y_factor) >> 8);
  return {ClampToInt32(x), ClampToInt32(y)};
}
