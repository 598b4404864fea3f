// A small town compiled with the map compiler and given its cookie tables by the lookup-table generator, for the
// engine tests that check the index tables of a compiled map against the model that produced it. Kept apart from
// the engine's headers: the compiler and the engine each have a type named CountryRecord.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/int_geometry.h"

namespace compiled_town {

// What the model says about one object, recognised in the compiled map by its first point.
struct TownObject {
  IntPoint first_point;
  int32_t area_id = -1;
  std::string postal_code;
  uint16_t country = 0;
  std::optional<std::pair<uint8_t, uint8_t>> side_codes;  // with house numbers only
  std::vector<uint32_t> side1;
  std::vector<uint32_t> side2;
  std::optional<std::pair<float, float>> entry_point;
};

// Countries of the model: code 5 (home language 2) "Deutschland", named "Germany" in language 1 and "Allemagne"
// in language 3; code 6 (home language 3) "France", "Frankreich" in language 2.
// Compiles `count` roads into folder/level0 (with Countries.fsr and the lookup tables) and writes the cookie
// tables; `objects` receives the model. False when a step fails.
bool Build(const std::string& folder, size_t count, std::vector<TownObject>& objects, std::string& level_path);

}  // namespace compiled_town
