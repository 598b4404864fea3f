// The device runtime's linear congruential generator, one state per thread.
#include "platform/kernel/device_rand.h"

#include <cstdint>

namespace platform {
namespace {

thread_local uint32_t t_state = 1;

}  // namespace

void DeviceSrand(unsigned int seed) { t_state = seed; }

int DeviceRand() {
  t_state = t_state * 214013u + 2531011u;
  return static_cast<int>((t_state >> 16) & 0x7FFFu);
}

}  // namespace platform
