// The advisor's settings: the mode, the sentence column (0 German, 1 English in the project's data set), the
// distance column (0 metric, 1 miles: also makes every spoken distance imperial) and the variant byte, whose change
// reloads the configuration from scratch.
#pragma once

#include <cstdint>

namespace guidance {

struct GuidanceSettings {
  int32_t mode = 0;
  int32_t sentence_column = 0;
  int32_t distance_column = 0;
  uint8_t variant = 0;
};

}  // namespace guidance
