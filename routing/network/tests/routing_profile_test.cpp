// The routing cost profile's record: its defaults word by word, the speed table rule, the neutral answers of the
// calculator's reads for indices out of range, and the byte-wise equality a saved search depends on.
#include "routing/network/routing_profile.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <limits>

namespace {

float FloatWord(const RoutingProfile& profile, int word) { return std::bit_cast<float>(profile.Word(word)); }
int32_t IntWord(const RoutingProfile& profile, int word) { return static_cast<int32_t>(profile.Word(word)); }

TEST(RoutingProfileTest, DefaultsWordByWord) {
  const RoutingProfile profile;
  EXPECT_EQ(profile.Word(0), 0x15061999u);
  const float speeds[] = {120, 100, 95, 85, 75, 65, 40, 30, 90, 45, 35, 30, 25, 20, 15, 10};
  for (int c = 0; c < 32; ++c) {
    EXPECT_EQ(FloatWord(profile, 1 + c), c < 16 ? speeds[c] : 10.0f) << "class " << c;
    EXPECT_EQ(profile.ClassSpeed(c), FloatWord(profile, 1 + c));
  }
  struct FloatCase {
    int word;
    float value;
  };
  const FloatCase floats[] = {{33, 0.0f},  {34, 0.0f},  {36, 0.3f},   {37, 1.0f},   {39, 0.75f},
                              {40, 0.6f},  {41, 0.75f}, {42, 0.75f},  {43, 0.6f},   {1120, 1.0f},
                              {1121, 1.3f}, {1122, 0.25f}, {1123, 0.05f}, {1124, 0.0f}, {1125, 0.5f}};
  for (const FloatCase& c : floats) EXPECT_EQ(FloatWord(profile, c.word), c.value) << "word " << c.word;
  for (int w = 44; w <= 75; ++w) EXPECT_EQ(FloatWord(profile, w), 10.0f) << "word " << w;
  struct IntCase {
    int word;
    int32_t value;
  };
  const IntCase ints[] = {{35, 1}, {38, 1}, {1100, 60}, {1101, 1}};
  for (const IntCase& c : ints) EXPECT_EQ(IntWord(profile, c.word), c.value) << "word " << c.word;
  for (int w = 1102; w <= 1119; ++w) EXPECT_EQ(IntWord(profile, w), 0) << "word " << w;
  // Out of the record.
  EXPECT_EQ(profile.Word(-1), 0u);
  EXPECT_EQ(profile.Word(1126), 0u);
}

TEST(RoutingProfileTest, SetDefaultsRestoresTheSpeedsAndAlgorithmWordsOnly) {
  RoutingProfile profile;
  for (int c = 0; c < 32; ++c) profile.SetClassSpeed(c, 3.0f);
  profile.SetRouteType(2);
  profile.SetMixFactor(0.9f);
  profile.SetQuality(3);
  profile.SetCrossingWeight(4.0f);
  profile.SetHighwayPreference(2.0f);
  profile.SetAttributeFactor(1, 0.1f);
  profile.SetTankSize(80);
  profile.SetCostMultiplier(5, 0.75f);
  profile.SetDefaults();

  const float speeds[] = {120, 100, 95, 85, 75, 65, 40, 30, 90, 45, 35, 30, 25, 20, 15, 10};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(profile.ClassSpeed(c), speeds[c]) << "class " << c;
  for (int c = 16; c < 32; ++c) EXPECT_EQ(profile.ClassSpeed(c), 10.0f) << "class " << c;
  EXPECT_EQ(profile.RouteType(), 1);
  EXPECT_EQ(profile.MixFactor(), 0.3f);
  EXPECT_EQ(profile.Quality(), 1);
  EXPECT_EQ(profile.CrossingWeight(), 0.0f);
  EXPECT_EQ(profile.HighwayPreference(), 1.0f);
  // Words from 39 on are not SetDefaults' business.
  EXPECT_EQ(profile.AttributeFactor(1), 0.1f);
  EXPECT_EQ(profile.TankSize(), 80);
  EXPECT_EQ(profile.CostMultiplier(5), 0.75f);
}

TEST(RoutingProfileTest, SpeedTableOfTheDefaults) {
  const RoutingProfile profile;
  struct Case {
    uint32_t index;
    int16_t speed;
  };
  const Case cases[] = {
      {5, 65},              // class 5 plain
      {5 + 128, 39},        // roundabout: 65 x 0.6
      {5 + 64 + 1024, 39},  // service and slip: the smaller factor once, not 0.75 x 0.6
      {64, 90},             // class 0 with service: 120 x 0.75
      {32, 120},            // bit 5 plays no part
      {32 + 5 + 128, 39},
      {8, 90},              // first city class
      {16, 10},             // ferry
      {31 + 64, 7},         // 10 x 0.75 = 7.5 truncated
      {2047, 6},            // every attribute: 10 x 0.6
      {2048 + 5, 65},       // the class word's bits above 10 are not part of the index
  };
  for (const Case& c : cases) EXPECT_EQ(profile.SpeedTableEntry(c.index), c.speed) << "entry " << c.index;
  // Two entries per word, in record order.
  EXPECT_EQ(profile.Word(76 + 2), (static_cast<uint32_t>(65) << 16) | 75u);
}

TEST(RoutingProfileTest, SpeedTableTruncatesAndKeepsAttributedEntriesAboveZero) {
  struct Case {
    float class_speed;  // of class 3
    uint32_t index;     // an entry of class 3
    int16_t speed;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {1.0f, 3 + 128, 1},       // 0.6 truncates to 0 and is stored as 1
      {0.0f, 3, 0},             // a plain entry may be 0
      {0.0f, 3 + 64, 1},        // an attributed one never is
      {99.9f, 3, 99},           // truncated towards zero
      {-5.5f, 3, -5},
      {-5.5f, 3 + 64, 1},
      {1e9f, 3, 32767},         // beyond 16 bits: saturated, not undefined
      {1e9f, 3 + 128, 19660},   // 32767 x 0.6
      {-1e9f, 3, -32768},
      {nan, 3, 0},
      {nan, 3 + 512, 1},
  };
  for (const Case& c : cases) {
    RoutingProfile profile;
    profile.SetClassSpeed(3, c.class_speed);
    profile.BuildSpeedTable();
    EXPECT_EQ(profile.SpeedTableEntry(c.index), c.speed) << c.class_speed << " at " << c.index;
  }
  // A changed attribute factor reaches the table only through BuildSpeedTable.
  RoutingProfile profile;
  profile.SetAttributeFactor(1, 0.5f);
  EXPECT_EQ(profile.SpeedTableEntry(5 + 128), 39);
  profile.BuildSpeedTable();
  EXPECT_EQ(profile.SpeedTableEntry(5 + 128), 32);
  // A factor above 1 never raises a speed: the reduction starts from 1.0.
  profile.SetAttributeFactor(0, 2.0f);
  profile.BuildSpeedTable();
  EXPECT_EQ(profile.SpeedTableEntry(5 + 64), 65);
}

TEST(RoutingProfileTest, CostMultipliersAndTypeFactorAnswerNeutrallyOutOfRange) {
  const RoutingProfile defaults;
  struct Case {
    int32_t index;
    float multiplier;
  };
  const Case cases[] = {{0, 1.0f},   {1, 1.3f},  {2, 0.25f}, {3, 0.05f},      {4, 0.0f},      {5, 0.5f},
                        {-1, 1.0f},  {-5, 1.0f}, {6, 1.0f},  {9, 1.0f},       {INT_MIN, 1.0f}, {INT_MAX, 1.0f}};
  for (const Case& c : cases) EXPECT_EQ(defaults.CostMultiplier(c.index), c.multiplier) << "index " << c.index;

  // A class's slot selects through its index; an index copied untested from options selects 1.0.
  RoutingProfile profile;
  profile.SetTypeAttribute(0, 3);
  profile.SetTypeAttribute(RoutingProfile::kHighClassSlot, 9);
  profile.SetTypeAttribute(RoutingProfile::kSecondGroupSlot, -5);
  EXPECT_EQ(profile.SlotMultiplier(0), 0.05f);
  EXPECT_EQ(profile.SlotMultiplier(RoutingProfile::kHighClassSlot), 1.0f);
  EXPECT_EQ(profile.SlotMultiplier(RoutingProfile::kSecondGroupSlot), 1.0f);
  EXPECT_EQ(profile.SlotMultiplier(1), 1.0f);   // index 0
  EXPECT_EQ(profile.TypeAttribute(18), 0);      // no such slot
  EXPECT_EQ(profile.TypeAttribute(-1), 0);
  // Setters out of range change nothing.
  const RoutingProfile before = profile;
  profile.SetTypeAttribute(18, 4);
  profile.SetCostMultiplier(6, 9.0f);
  profile.SetClassSpeed(32, 9.0f);
  profile.SetAttributeFactor(5, 9.0f);
  profile.SetCostWeight(-1, 9.0f);
  EXPECT_TRUE(profile == before);

  struct TypeCase {
    int32_t type;
    float factor;
  };
  profile.SetMixFactor(0.4f);
  const TypeCase types[] = {{0, 1.0f}, {1, 0.0f}, {2, 0.4f}, {3, 0.0f}, {-1, 0.0f}, {7, 0.0f}};
  for (const TypeCase& c : types) {
    profile.SetRouteType(c.type);
    EXPECT_EQ(profile.TypeFactor(), c.factor) << "type " << c.type;
  }
}

TEST(RoutingProfileTest, QualityKeepsTheLowSixteenBits) {
  struct Case {
    int32_t set;
    int32_t quality;
  };
  const Case cases[] = {{2, 2}, {0x10001, 1}, {0xFFFF, -1}, {-2, -2}};
  for (const Case& c : cases) {
    RoutingProfile profile;
    profile.SetQuality(c.set);
    EXPECT_EQ(profile.Quality(), c.quality) << c.set;
    EXPECT_EQ(profile.Word(38) >> 16, 0u) << "the high bits of the default stay";
  }
}

TEST(RoutingProfileTest, EqualityIsByteForByte) {
  const RoutingProfile a;
  RoutingProfile b = a;
  EXPECT_TRUE(a == b);
  b.SetClassSpeed(31, 11.0f);  // one word changed, the table not rebuilt
  EXPECT_TRUE(a != b);
  b = a;
  b.MutableRecord().speed_table[2047] = 5;
  EXPECT_FALSE(a == b);
}

}  // namespace
