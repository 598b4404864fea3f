// The main of every test binary: GoogleTest's own, plus the listener that prints the seeds a failing test drew.

#include <gtest/gtest.h>

#include "platform/testing/test_seed.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  platform::testing::InstallSeedReporter();
  return RUN_ALL_TESTS();
}
