// Type codes of points of interest. Roads are 1005 to 1099; [200, 300) holds the junction pictures' own codes
// and is not a point of interest.
#pragma once

#include <cstdint>

constexpr int32_t kPoiTypeFirst = 100;
constexpr int32_t kPoiTypeEnd = 930;  // exclusive

constexpr bool IsPoiTypeCode(int32_t type) {
  return type >= kPoiTypeFirst && type < kPoiTypeEnd && !(type >= 200 && type < 300);
}
