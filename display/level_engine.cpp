// The display's multi-level engine: each level's render style, loaded with the level and again for a new style
// variant, picking by the style's scale table, and drawing through the renderer.
#include "display/level_engine.h"

#include <new>
#include <string>

#include "display/drawing_context.h"
#include "display/map_renderer.h"

using Side = ReaderLock::Side;

bool LevelStyle::LoadVariant(const LevelRecord& level, uint8_t variant, DisplayFlavour flavour) {
  style = RenderStylePtr(new (std::nothrow) RenderStyle(flavour));
  if (!style) return false;
  const std::string& path = variant != 0 ? level.altStyleFile : level.styleFile;
  if (!style->Load(path.c_str())) return false;
  activeVariant = variant;
  return true;
}

LevelEngine::LevelEngine(uint32_t cache_kb, DisplayFlavour flavour) : LevelMapEngine(cache_kb, flavour) {}

// The data side's destructor closes the levels; the styles go first, with this object.
LevelEngine::~LevelEngine() = default;

LevelEnginePtr CreateLevelEngine(uint32_t cache_kb, DisplayFlavour flavour) {
  try {
    LevelEnginePtr engine(new LevelEngine(cache_kb, flavour));
    // Every level opens its files on the pool: an engine without one could open no map.
    if (!engine->GetFilePool()) return {};
    return engine;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

bool LevelEngine::AttachLevel(size_t index, LevelRecord& level, OpenError& error) {
  m_styles.resize(index);
  LevelStyle entry;
  if (!entry.LoadVariant(level, 0, Flavour())) {
    error = entry.style ? entry.style->LastOpenError() : OpenError(level.styleFile, OpenErrorCode::kUnreadable, "");
    return false;
  }
  m_styles.push_back(std::move(entry));
  return true;
}

bool LevelEngine::SetStyleVariant(float scale, bool alternate) {
  ReaderLockGuard guard(Lock(), Side::kReader);
  const size_t index = LevelIndexFor(scale);
  if (index >= Levels().size()) return false;
  m_wanted_variant = alternate ? 1 : 0;
  return m_styles[index].LoadVariant(*Levels()[index], m_wanted_variant, Flavour());
}

MapObjectHandlePtr LevelEngine::PickObject(float x1, float y1, float x2, float y2, float scale) {
  ReaderLockGuard guard(Lock(), Side::kReader);
  const size_t index = LevelIndexFor(scale);
  if (index >= Levels().size()) return {};
  const RenderStylePtr& style = m_styles[index].style;
  if (!style || !style->IsLoaded()) return {};
  MapRetrievalEngine& engine = *Levels()[index]->engine;
  const IntRect rect = NormalisedRect(DegreeRect{x1, y1, x2, y2}.ToMapUnits());
  const StyleScaleTable& scales = style->scaleTable;
  uint32_t best_id = 0;
  uint32_t best_key = 0;
  int best_layer = -1;
  {
    EntryFilterQuery query(engine, rect, [&](const uint8_t* entry) {
      return IsTypeVisible(scales, rid::EntryTypeCode(entry), scale);
    });
    for (; query.IsValid(); query.Step()) {
      if (!query.Object()->Intersects(rect)) continue;
      const int layer = rid::EntryTypeByte(query.Entry());
      if (layer >= best_layer) {
        best_layer = layer;
        best_id = query.CurrentId();
        best_key = rid::EntryObjectWord(query.Entry());
      }
    }
  }
  if (best_layer < 0) return {};
  if (engine.IsOpen()) return engine.GetObject(best_id);
  // Without its own index tables a level's objects are found in the level for scale 0 by their key.
  MapRetrievalEngine& base = *LevelFor(0.0f)->engine;
  if (base.IsOpen()) return base.GetObjectByKey(static_cast<int32_t>(best_key));
  return base.GetObject(best_id);
}

bool LevelEngine::Draw(DrawContext& context, float scale, EngineListener* listener) {
  ReaderLockGuard guard(Lock(), Side::kReader);
  const size_t index = LevelIndexFor(scale);
  if (index >= Levels().size()) {
    context.renderer = nullptr;
    return false;
  }
  LevelRecord& level = *Levels()[index];
  LevelStyle& level_style = m_styles[index];
  const uint8_t wanted = m_wanted_variant;
  if (level_style.activeVariant != wanted) level_style.LoadVariant(level, wanted, Flavour());
  RenderStyle* style = level_style.style && level_style.style->IsLoaded() ? level_style.style.Get() : nullptr;
  context.renderer = style;
  context.options->SetDarkLabels(level_style.activeVariant == 0);
  if (style == nullptr) {
    // Objects are never drawn without their styles. The view is still cleared to a blank (white) map, so that no
    // picture of another place or style variant stays in it as if it were this one.
    RenderStyle blank(Flavour());
    context.renderer = &blank;
    context.FillBackground();
    context.renderer = nullptr;
    return false;
  }
  context.FillBackground();
  return DrawLevel(*level.engine, *First(), *style, context, scale, listener);
}
