// The map projection of every map window: map units (1e-5 degree, x east, y north) to window pixels and back, a
// linear transform around a centre with a scale, a window size and a rotation about the window centre, the
// longitude axis stretched by the cosine of the centre's latitude. The viewport, the drawing context, the renderer
// and every drawing operation rely on it.
#pragma once

#include <cstdint>
#include <exception>
#include <type_traits>

#include "display/display_flavour.h"
#include "foundation/int_geometry.h"

// The unit of every rotation angle, one setting for the whole process: 0 degrees (at start-up), 1 radians,
// 2 grads. Any other value makes every angle conversion throw SphereProjection::SphException.
constexpr int kAngleDegrees = 0;
constexpr int kAngleRadians = 1;
constexpr int kAngleGrads = 2;
void SetProjectionAngleUnit(int unit);
int ProjectionAngleUnit();
// Radians per unit of the current setting; throws SphException for an unknown unit.
double AngleUnitFactor();

struct WindowSize {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The projection interface of the viewport and the drawing context.
class MapProjection {
 public:
  virtual IntPoint WorldToScreen(const IntPoint& map_point) const = 0;
  virtual IntPoint ScreenToWorld(const IntPoint& pixel) const = 0;
  virtual IntRect GetArea() const = 0;
  virtual void SetScale(double scale) = 0;
  virtual double GetScale() const = 0;
  virtual void SetCentre(const IntPoint& centre) = 0;
  virtual IntPoint GetCentre() const = 0;
  virtual void SetSize(int32_t width, int32_t height) = 0;
  virtual WindowSize GetSize() const = 0;
  virtual void SetRotation(double angle) = 0;
  virtual double GetRotation() const = 0;
  // Height of a band at the top of the window that the drawing context fills dark blue.
  virtual int32_t TopBandHeight() const = 0;
  // The map x range [x_min, x_max] whose points, whatever their y, land in the screen columns [left, right] and
  // nowhere else; false where the columns depend on y too (a rotated view) or the conversion is not ready. Lets a
  // drawing tell the points left or right of a strip without converting them.
  virtual bool ColumnsOfWorldX(int32_t /*left*/, int32_t /*right*/, int64_t& /*x_min*/, int64_t& /*x_max*/) const {
    return false;
  }
  virtual ~MapProjection() = default;
};

// The projection in 8-bit fixed point: the factors are map units per 256 pixels, made from the stored scale (the
// scale given times kScaleStore) whenever centre, size and scale are all set.
//
// The desktop flavour throws SphException where an operation cannot be done; the handheld flavour writes a debug
// text instead and goes on: a conversion then answers (0, 0), GetScale and GetCentre what they hold (0 before a
// value was set), and a rotation or a factor update under an unknown angle unit changes nothing.
class SphereProjection : public MapProjection {
 public:
  // Thrown by conversions before centre, size and scale are all set, by GetScale and GetCentre before theirs, and
  // by angle conversions under an unknown angle unit. It carries an empty message.
  class SphException : public std::exception {
   public:
    const char* what() const noexcept override { return ""; }
  };

  static constexpr double kScaleStore = 0.8497561199935617;
  static constexpr double kScaleLoad = 1.1768082352941178;
  // Map y units to degrees of the latitude whose cosine stretches x: y / 100000 x 18 / 17.
  static constexpr double kLatitudePerUnit = 0.000010588235294117648;

  explicit SphereProjection(const IntRect& area, DisplayFlavour flavour = kBuildDisplayFlavour);

  IntPoint WorldToScreen(const IntPoint& map_point) const override;
  IntPoint ScreenToWorld(const IntPoint& pixel) const override;
  IntRect GetArea() const override { return m_area; }
  // A scale of 0 or below (or not a number) only marks the scale as set and keeps the stored one.
  void SetScale(double scale) override;
  double GetScale() const override;
  void SetCentre(const IntPoint& centre) override;
  IntPoint GetCentre() const override;
  void SetSize(int32_t width, int32_t height) override;
  WindowSize GetSize() const override { return {m_width, m_height}; }
  void SetRotation(double angle) override;
  double GetRotation() const override { return m_rotation; }
  int32_t TopBandHeight() const override { return 0; }
  bool ColumnsOfWorldX(int32_t left, int32_t right, int64_t& x_min, int64_t& x_max) const override;

  // Map units per 256 pixels on each axis; 0 until centre, size and scale have all been set.
  int32_t XFactor() const { return m_x_factor; }
  int32_t YFactor() const { return m_y_factor; }
  DisplayFlavour Flavour() const { return m_flavour; }

 private:
  // True when centre, size and scale are set; else throws (desktop) or reports and answers false (handheld).
  bool RequireAll() const;
  // Throws (desktop), or writes "SphException: <what>" to the debug output (handheld).
  void Fail(const char* what) const;
  // The angle unit's factor, or false after Fail for an unknown unit.
  bool UnitFactor(double& factor) const;
  void UpdateFactors();

  double m_rotation = 0;
  double m_stored_scale = 0;
  int32_t m_centre_x = 0;
  int32_t m_centre_y = 0;
  IntRect m_area;
  int32_t m_width = 0;
  int32_t m_height = 0;
  bool m_centre_set = false;
  bool m_size_set = false;
  bool m_scale_set = false;
  double m_cos = 1;
  double m_sin = 0;
  int32_t m_x_factor = 0;
  int32_t m_y_factor = 0;
  DisplayFlavour m_flavour;
};

// The projection's name in the map engine's interfaces.
template <class Coordinate>
  requires std::is_same_v<Coordinate, int>
using ___sphere_type = SphereProjection;

// The rectangle with x1 <= x2 and y1 <= y2.
IntRect NormalisedRect(const IntRect& rect);
