// The two builds of the display engine (desktop and handheld) differ in a few named points; every class of the
// engine that differs takes its flavour at construction (by default the flavour of the map engine this build links,
// the one seam of engine_flavour.h), so tests run both flavours in one binary. The render style, the drawing
// context, the label layer and the projection rely on it.
#pragma once

#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "foundation/xlru_cache.h"

enum class DisplayFlavour {
  // Exceptions from the projection and the caches; symbols as device-dependent bitmaps with packed copies; 8-bit
  // text calls; the clip rectangle converted to device coordinates; the north indicator with its circle.
  kDesktop,
  // Debug texts instead of exceptions; caches that retry a bounded number of times; symbols as DIB sections
  // without packed copies; UTF-16 text calls; the clip rectangle taken as device coordinates; no circle.
  kHandheld,
};

// The flavour of the map engine this build links: the default of every flavoured display class.
inline constexpr DisplayFlavour kBuildDisplayFlavour =
    kHandheldEngine ? DisplayFlavour::kHandheld : DisplayFlavour::kDesktop;

// How the caches of a flavour report that nothing can be evicted or created.
inline CacheFailurePolicy FailurePolicyOf(DisplayFlavour flavour) {
  return flavour == DisplayFlavour::kHandheld ? CacheFailurePolicy::kReport : CacheFailurePolicy::kThrow;
}
