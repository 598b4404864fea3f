// The multi-level map engine of the display: the data side (level_map_engine.h) with one render style per zoom
// level. Drawing and picking choose the level for the scale (the first whose scale is not below it, else the last).
// The engine-bound canvas draws through it, the export job opens its source map with it and asks it for levels and
// style files, and the handheld hands it to the onboard server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/display_flavour.h"
#include "display/level_map_engine.h"
#include "display/render_style.h"
#include "foundation/refcnt.h"

class DrawContext;
class EngineListener;

using RenderStylePtr = six::RefCntPtr<RenderStyle, six::PlainModel>;

// The style of one zoom level.
struct LevelStyle {
  RenderStylePtr style;
  uint8_t activeVariant = 0;  // which style file `style` was loaded from: 0 primary, 1 alternate

  // Replaces the style by a new one loaded from the variant's file of `level`. On success activeVariant becomes
  // the variant; on failure the level keeps the new, unloaded style and its old activeVariant, so the load is
  // tried again.
  bool LoadVariant(const LevelRecord& level, uint8_t variant, DisplayFlavour flavour);
};

class LevelEngine final : public LevelMapEngine {
 public:
  explicit LevelEngine(uint32_t cache_kb, DisplayFlavour flavour = kBuildDisplayFlavour);
  ~LevelEngine() override;

  // A level list opens only when every level's style set loads too (LastOpenError names the one that did not).
  bool Draw(DrawContext& context, float scale, EngineListener* listener) override;
  MapObjectHandlePtr PickObject(float x1, float y1, float x2, float y2, float scale) override;
  bool SetStyleVariant(float scale, bool alternate) override;

  // The style of level `index` (of Levels()); valid until the next Open or Close.
  const LevelStyle& Style(size_t index) const { return m_styles[index]; }

 protected:
  bool AttachLevel(size_t index, LevelRecord& level, OpenError& error) override;
  void LevelsReleased() override { m_styles.clear(); }

 private:
  std::vector<LevelStyle> m_styles;
};

using LevelEnginePtr = six::RefCntPtr<LevelEngine>;

// A new level engine with a page cache of `cache_kb` KB; empty when it or its pool cannot be allocated.
LevelEnginePtr CreateLevelEngine(uint32_t cache_kb, DisplayFlavour flavour = kBuildDisplayFlavour);
