// The seeds of random test cases: fixed per name within a run, different across names, from the fixed default
// unless the environment sets the run seed.

#include "platform/testing/test_seed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

using platform::testing::RunSeed;
using platform::testing::TestSeed;

TEST(TestSeed, SameNameGivesSameSeedWithinARun) {
  EXPECT_EQ(TestSeed("fsr lookups"), TestSeed("fsr lookups"));
}

TEST(TestSeed, NamesGiveDistinctSeeds) {
  // Names differing in one character, and in order, must not share a generator state.
  const char* names[] = {"a", "b", "ab", "ba", "fsr lookups", "fsr lookupt", "rid file", ""};
  std::set<uint32_t> seeds;
  for (const char* name : names) seeds.insert(TestSeed(name));
  EXPECT_EQ(seeds.size(), std::size(names));
}

TEST(TestSeed, RunSeedIsTheFixedDefaultUnlessSet) {
  if (std::getenv(platform::testing::kTestSeedVariable) != nullptr) {
    GTEST_SKIP() << "run seed set by the environment";
  }
  EXPECT_EQ(RunSeed(), platform::testing::kDefaultRunSeed);
  EXPECT_EQ(RunSeed(), RunSeed());
}

}  // namespace
