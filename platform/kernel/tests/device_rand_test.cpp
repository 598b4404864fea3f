// The device runtime's random numbers: its known sequence, its range, reseeding and one state per thread.
#include "platform/kernel/device_rand.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::vector<int> Draw(int count) {
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(platform::DeviceRand());
  return values;
}

TEST(DeviceRand, FollowsTheDeviceSequenceAndRange) {
  // The sequence every program on the device sees after srand(1).
  const std::vector<int> seeded_with_one = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  platform::DeviceSrand(1);
  EXPECT_EQ(Draw(10), seeded_with_one);
  // A thread that never seeded starts as if seeded with 1.
  std::vector<int> fresh;
  std::thread([&] { fresh = Draw(10); }).join();
  EXPECT_EQ(fresh, seeded_with_one);
  // Reseeding repeats a sequence; every value lies in 0..32767 and the top of the range is reached.
  platform::DeviceSrand(1000000);
  const std::vector<int> first = Draw(5);
  platform::DeviceSrand(1000000);
  EXPECT_EQ(Draw(5), first);
  int highest = 0;
  for (int value : Draw(200000)) {
    ASSERT_GE(value, 0);
    ASSERT_LE(value, platform::kDeviceRandMax);
    highest = std::max(highest, value);
  }
  EXPECT_EQ(highest, platform::kDeviceRandMax);
}

}  // namespace
