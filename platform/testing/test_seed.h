// Seeds for tests that draw random cases: one fixed default so every run checks the same cases, one environment
// variable to try others, and the seed of a failing test printed beside its failure so the run can be replayed.
//
//   std::mt19937 random(platform::testing::TestSeed("fsr random lookups"));
//
// TRAVONIX_TEST_SEED=<number> replays a printed run (add --gtest_filter to replay one test);
// TRAVONIX_TEST_SEED=random draws a fresh run seed, printed on failure like any other.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::testing {

// The name of the environment variable that sets the run seed.
inline constexpr const char kTestSeedVariable[] = "TRAVONIX_TEST_SEED";

// The run seed every test derives its own from when the variable is not set.
inline constexpr uint32_t kDefaultRunSeed = 20260101u;

// The run seed: the variable's value, a fresh random value for "random", else kDefaultRunSeed. Drawn once per
// process; a value that is not a number fails the calling test and falls back to the default.
uint32_t RunSeed();

// The seed of the random cases called `name`: the run seed mixed with the name, so two generators of one run draw
// different sequences and each stays the same when others are added. The draw is remembered and printed, with the
// run seed to replay it, if the test that made it fails.
uint32_t TestSeed(std::string_view name);

// Adds the listener that prints a failing test's draws; the shared test main calls it before the tests run.
void InstallSeedReporter();

}  // namespace platform::testing
