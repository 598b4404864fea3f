// Run seed from the environment, per-name seeds derived from it, and the listener that prints the seeds a failing
// test drew.

#include "platform/testing/test_seed.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace platform::testing {
namespace {

struct SeedDraw {
  std::string name;
  uint32_t seed;
};

// Draws made outside any test (suite set-up) belong to every test of the suite; draws inside a test to that test.
struct DrawLog {
  std::mutex mutex;
  bool in_test = false;
  std::vector<SeedDraw> suite_draws;
  std::vector<SeedDraw> test_draws;
};

DrawLog& Log() {
  static DrawLog log;
  return log;
}

struct RunSeedValue {
  uint32_t seed = kDefaultRunSeed;
  bool malformed = false;
};

RunSeedValue ParseRunSeed() {
  RunSeedValue value;
  const char* text = std::getenv(kTestSeedVariable);
  if (text == nullptr || *text == '\0') return value;
  if (std::strcmp(text, "random") == 0) {
    value.seed = std::random_device{}();
    return value;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long long parsed = std::strtoull(text, &end, 0);
  if (errno != 0 || *end != '\0' || parsed > UINT32_MAX) {
    value.malformed = true;
    return value;
  }
  value.seed = static_cast<uint32_t>(parsed);
  return value;
}

const RunSeedValue& CachedRunSeed() {
  static const RunSeedValue value = ParseRunSeed();
  return value;
}

// FNV-1a over the name, then a 32-bit finaliser over run seed and name hash, so nearby run seeds and similar names
// still give unrelated generator states.
uint32_t Mix(uint32_t run_seed, std::string_view name) {
  uint32_t hash = 2166136261u;
  for (const char c : name) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  uint32_t x = run_seed ^ (hash * 0x9E3779B9u);
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

class SeedReporter : public ::testing::EmptyTestEventListener {
 public:
  void OnTestSuiteStart(const ::testing::TestSuite&) override {
    std::lock_guard<std::mutex> lock(Log().mutex);
    Log().suite_draws.clear();
  }
  void OnTestStart(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> lock(Log().mutex);
    Log().in_test = true;
    Log().test_draws.clear();
  }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    std::lock_guard<std::mutex> lock(Log().mutex);
    Log().in_test = false;
    if (!info.result()->Failed()) return;
    std::vector<SeedDraw> draws = Log().suite_draws;
    draws.insert(draws.end(), Log().test_draws.begin(), Log().test_draws.end());
    for (const SeedDraw& draw : draws) {
      std::printf("[  SEED    ] %s.%s drew seed %u for \"%s\"; replay with %s=%u --gtest_filter=%s.%s\n",
                  info.test_suite_name(), info.name(), draw.seed, draw.name.c_str(), kTestSeedVariable,
                  CachedRunSeed().seed, info.test_suite_name(), info.name());
    }
    std::fflush(stdout);
  }
};

}  // namespace

uint32_t RunSeed() {
  const RunSeedValue& value = CachedRunSeed();
  if (value.malformed) {
    ADD_FAILURE() << kTestSeedVariable << " is neither a 32-bit number nor \"random\": \""
                  << std::getenv(kTestSeedVariable) << "\"";
  }
  return value.seed;
}

uint32_t TestSeed(std::string_view name) {
  const uint32_t seed = Mix(RunSeed(), name);
  std::lock_guard<std::mutex> lock(Log().mutex);
  (Log().in_test ? Log().test_draws : Log().suite_draws).push_back({std::string(name), seed});
  return seed;
}

void InstallSeedReporter() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SeedReporter);
}

}  // namespace platform::testing
