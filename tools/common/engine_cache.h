// The page cache a tool gives the map engine: large enough to hold the files the engine reads of the map (the
// objects, index and names of each level) whole, up to a cap, and never below the tool's own size.
#pragma once

#include <cstdint>
#include <string>

namespace tools {

// The largest page cache a tool gives the engine.
constexpr uint32_t kEngineCacheCapKb = 256 * 1024;

// The sizes in KB (rounded up) of the object, index and name files (".dat", ".rid", ".nam") of every level the level
// list `map` names, or of the one level whose map file `map` names, kept within [floor_kb, cap_kb]. `map` is in the
// engine's 8-bit form. A list or file that cannot be read counts nothing, so a map that will not open gets floor_kb.
uint32_t EngineCacheKb(const std::string& map, uint32_t floor_kb, uint32_t cap_kb = kEngineCacheCapKb);

}  // namespace tools
