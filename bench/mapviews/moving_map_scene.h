// What the moving-map benchmarks share: the extract's base map opened in a level engine, and a 240 x 320 engine
// canvas on the headless host showing it at street scale (0.5 km across).
#pragma once

#include <string>

#include <cstdint>

#include "display/engine_canvas.h"
#include "display/level_engine.h"

namespace moving_map_bench {

constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 320;

struct Scene {
  HWND frame = nullptr;
  LevelEnginePtr engine;
  EngineCanvas* canvas = nullptr;
};

// Made on first use (the base map is built then when needed); the program exits with a message when it cannot be.
Scene& TheScene();
// A base map folder made from the OpenStreetMap file `source` by osm2base once, kept in the build folder as `name`.
std::string ConvertedBaseMap(const std::string& name, const std::string& source);
// A full paint of the canvas into its window, as after a view change that keeps nothing of the previous picture.
void PaintAfresh(EngineCanvas& canvas);
void FullRedraw(Scene& scene);
// Lets the navigation cases' windows, page and server go; before the host stops (statics would outlive it).
void ReleaseNavigationScene();

}  // namespace moving_map_bench
