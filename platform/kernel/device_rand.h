// The device C runtime's pseudo-random numbers, under the layer's names: the host's rand() has another range
// (glibc's RAND_MAX is 2^31 - 1) and another sequence, and code written for the device scales by 32767 (a notice
// due "one draw in N" would almost never be due with the host's range).
#pragma once

namespace platform {

constexpr int kDeviceRandMax = 32767;

// Seeds the calling thread's sequence (each thread starts as if seeded with 1, as the device runtime does).
void DeviceSrand(unsigned int seed);
// state := state * 214013 + 2531011 (mod 2^32); the result is (state >> 16) & 0x7FFF, in 0..kDeviceRandMax.
int DeviceRand();

}  // namespace platform
