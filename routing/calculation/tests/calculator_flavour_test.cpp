// What differs between the desktop and the handheld builds, and the calculator's tables: the travel-time rounding
// of route items, the default of factor5, the result codes and their texts, and the options conversions.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "routing/calculation/route_calculator.h"
#include "routing/calculation/route_search.h"
#include "routing/calculation/tests/support/calc_test_network.h"

namespace {

TEST(CalculatorFlavourTest, TravelTimeRoundsAsTheBuildDoes) {
  struct Case {
    float metres;
    float kmh;
    int32_t desktop;   // L x 3.5999999046 / v in extended precision, truncated
    int32_t handheld;  // (3.6f / v) x L in single precision, truncated
  };
  const Case cases[] = {
      {5.0f, 1.0f, 17, 18},  // 5 x 3.5999999046 is just below 18; 3.6f x 5 rounds to 18 in single precision
      {10.0f, 1.0f, 35, 36},
      {100.0f, 36.0f, 9, 9},
      {1.0f, 1.0f, 3, 3},    // a node item
      {76.0f, 5.0f, 54, 54},
      {100.0f, 0.0f, 0, 0},  // no speed, no time
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TravelSeconds(c.metres, c.kmh), kHandheldNetwork ? c.handheld : c.desktop)
        << c.metres << " m at " << c.kmh << " km/h";
  }
  EXPECT_EQ(RouteOptions().factor5, kHandheldNetwork ? 0.25f : 0.75f);
  EXPECT_EQ(RouteOptions(2, 12).factor5, kHandheldNetwork ? 0.25f : 0.75f);
  EXPECT_EQ(RouteOptions(2, 12).route_type, 2);
  EXPECT_EQ(RouteOptions(2, 12).vehicle_type, 12);
}

TEST(CalculatorFlavourTest, EveryCodeHasOneText) {
  std::set<std::string> texts;
  for (const RouteCodeInfo& row : kRouteCodeTable) {
    const std::string text = RouteCodeText(row.code);
    EXPECT_EQ(text, row.text);
    EXPECT_TRUE(texts.insert(text).second) << text;
  }
  // Numbers the calculator has no code for, as a damaged or foreign caller could convert.
  EXPECT_STREQ(RouteCodeText(static_cast<RouteCode>(2)), "unknown route code");
  EXPECT_STREQ(RouteCodeText(static_cast<RouteCode>(-1)), "unknown route code");
}

TEST(CalculatorFlavourTest, OptionsBecomeAProfile) {
  RouteCalculatorPtr calculator = CreateRouteCalculator();
  ASSERT_TRUE(calculator);
  RouteOptions options(2, 5);
  options.factor5 = 0.4f;
  options.class_factor_index[0] = 3;
  options.class_factor_index[8] = 3;
  options.factor_index10 = 1;
  options.factor_index20 = 2;
  options.distance_weight = 0.6f;
  const RoutingProfile profile = calculator->ProfileFromSettings(options);
  EXPECT_EQ(profile.RouteType(), 2);
  EXPECT_EQ(profile.VehicleType(), 5);
  EXPECT_EQ(profile.TypeAttribute(0), 3);
  EXPECT_EQ(profile.TypeAttribute(8), 3);
  EXPECT_EQ(profile.TypeAttribute(RoutingProfile::kHighClassSlot), 1);
  EXPECT_EQ(profile.TypeAttribute(RoutingProfile::kSecondGroupSlot), 2);
  EXPECT_EQ(profile.MixFactor(), 0.6f);
  EXPECT_EQ(profile.CostMultiplier(5), 0.4f);
  // Class speeds of 0 keep the defaults; a speed given replaces its class's, in the speed table too.
  const float defaults[16] = {120, 100, 95, 85, 75, 65, 40, 30, 90, 45, 35, 30, 25, 20, 15, 10};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(profile.ClassSpeed(i), defaults[i]) << i;
  options.class_speed[3] = 70;
  const RoutingProfile faster = calculator->ProfileFromSettings(options);
  EXPECT_EQ(faster.ClassSpeed(3), 70.0f);
  EXPECT_EQ(faster.SpeedTableEntry(3), 70);
  EXPECT_EQ(faster.ClassSpeed(4), 75.0f);
  // Back: multipliers instead of indices, speeds stay 0 ("keep"), the distance weight the constructor's.
  RoutingProfile source = calc_test::TestProfile(0, 9);
  source.MutableRecord().type_attribute[3] = 1;  // multiplier 1.3
  const RouteOptions back = calculator->SettingsFromProfile(source);
  EXPECT_EQ(back.route_type, 0);
  EXPECT_EQ(back.vehicle_type, 9);
  EXPECT_EQ(back.class_factor_index[3], 1);
  EXPECT_EQ(back.class_speed[3], 0);
  EXPECT_EQ(back.distance_weight, 0.3f);
  EXPECT_EQ(back.factor5, 0.5f);
}

}  // namespace
