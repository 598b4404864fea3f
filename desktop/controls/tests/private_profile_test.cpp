// The desktop's typed ini access as the kit's users rely on it: numbers read in the C locale with the default for
// what is no finite number, non-finite values refused, and an empty file name reading defaults and writing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "foundation/private_profile.h"
#include "platform/testing/temp_folder.h"

namespace {

TEST(PrivateProfileTest, DoublesAreReadInTheCLocaleAndOnlyWhenFinite) {
  platform::testing::TempFolder folder("private_profile");
  const std::string file = folder.Path() + "/data.ini";
  struct Case {
    std::string text;
    double expected;  // the default is -7
  };
  const Case cases[] = {
      {"2.5", 2.5}, {"2,5", 2.0},  {"  -0.25x", -0.25}, {"nan", -7},       {"inf", -7},
      {"-inf", -7}, {"1e999", -7}, {"abc", -7},         {"1e3", 1000.0},   {"", -7},
      {"3.75" + std::string(596, ' '), 3.75},  // 600 characters
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(PrivateProfile::WriteString("Settings", "Value", file.c_str(), c.text));
    EXPECT_EQ(PrivateProfile::GetDouble("Settings", "Value", file.c_str(), -7), c.expected) << "'" << c.text << "'";
  }
  EXPECT_EQ(PrivateProfile::GetDouble("Settings", "Missing", file.c_str(), 4.5), 4.5);

  ASSERT_TRUE(PrivateProfile::WriteDouble("Settings", "Scale", file.c_str(), 1.5));
  EXPECT_FALSE(PrivateProfile::WriteDouble("Settings", "Scale", file.c_str(), 1.0 / 0.0));
  EXPECT_FALSE(PrivateProfile::WriteDouble("Settings", "Scale", file.c_str(), std::nan("")));
  EXPECT_EQ(PrivateProfile::GetString("Settings", "Scale", file.c_str(), ""), "1.500000");
}

TEST(PrivateProfileTest, EmptyFileNameReadsDefaultsAndWritesNothing) {
  EXPECT_EQ(PrivateProfile::GetInt("Settings", "Count", "", 3), 3);
  EXPECT_EQ(PrivateProfile::GetString("Settings", "Name", "", "x"), "x");
  EXPECT_EQ(PrivateProfile::GetDouble("Settings", "Scale", nullptr, 0.5), 0.5);
  EXPECT_FALSE(PrivateProfile::WriteInt("Settings", "Count", "", 4));
  EXPECT_FALSE(PrivateProfile::WriteString("Settings", "Name", "", "y"));
  EXPECT_FALSE(PrivateProfile::WriteDouble("Settings", "Scale", "", 1.0));
  EXPECT_EQ(PrivateProfile::GetInt("Settings", "Count", "", 3), 3);
}

}  // namespace
