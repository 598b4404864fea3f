// Distances and speeds as the handheld shows and speaks them: metres and kilometres, or yards and miles. Mode 2 is the
// displayed text, mode 1 the spoken one (coarser steps), mode 0 the bare number of mode 1 without a unit.
#pragma once

#include <cstdint>
#include <string>

namespace frame {

std::u16string FormatDistance(int32_t metres, int mode, bool imperial);
// Mode 2.
std::u16string FormatDistanceText(int32_t metres, bool imperial);
// Mode 1, metric distances from 1000 to 10000 m first cut to whole kilometres (1260 m -> "1.0km").
std::u16string FormatDistanceRounded(int32_t metres, bool imperial);
// The same cut, then mode 0.
std::u16string FormatDistanceNumber(int32_t metres, bool imperial);
// A speed in km/h as "50 km/h", or in whole miles an hour ("62 mph" for 100); a negative speed "- km/h" / "- mph".
std::u16string FormatSpeedText(int32_t speed, bool imperial);

}  // namespace frame
