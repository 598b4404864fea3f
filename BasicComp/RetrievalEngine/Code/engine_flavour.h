// The flavour of this build of the map engine, and the seams where the desktop and the handheld builds differ:
// the engine's text form (8-bit Windows-1252 or UTF-16), how the storage layer reports a failure (thrown or
// reported), and the plane in which street polylines are resampled (through the coordinate converter, which only
// the desktop build has, or on the sphere). One source serves both builds; CMake compiles it twice and sets
// TRAVONIX_ENGINE_HANDHELD to 0 or 1 for each library target (and its users). Code reads the constants and
// functions below, never the macro.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/file_pool.h"
#include "foundation/xlru_cache.h"

#if !defined(TRAVONIX_ENGINE_HANDHELD)
#error "TRAVONIX_ENGINE_HANDHELD is set by the retrieval engine's library targets: link retrieval_engine or retrieval_engine_ce"
#endif

class PolylineResampler;

enum class EngineFlavour { kDesktop, kHandheld };

inline constexpr EngineFlavour kEngineFlavour =
    TRAVONIX_ENGINE_HANDHELD ? EngineFlavour::kHandheld : EngineFlavour::kDesktop;
inline constexpr bool kHandheldEngine = kEngineFlavour == EngineFlavour::kHandheld;

// The engine's texts: names, signposts and lists handed to its users.
using EngineChar = std::conditional_t<kHandheldEngine, char16_t, char>;
using EngineString = std::basic_string<EngineChar>;

// A page-cache failure inside a lookup: thrown to the caller (desktop) or reported and answered with the lookup's
// no-record value (handheld).
inline constexpr CacheFailurePolicy kEngineCacheFailurePolicy =
    kHandheldEngine ? CacheFailurePolicy::kReport : CacheFailurePolicy::kThrow;

// Only the desktop build carries the coordinate converter (geo_converter.h, gauss_krueger_resampler.h); the
// handheld library does not contain it.
inline constexpr bool kHasCoordinateConverter = !kHandheldEngine;

// How the engine's read-only level files (objects, spatial index, names, index tables, house-number columns, the
// area tree and city indexes) reach memory: the handheld maps each whole, one view per file that costs the page
// cache nothing but an entry; the desktop reads them page by page through the cache. Files inside mounted
// archives are paged through the archive library in both builds.
inline constexpr bool kEngineMapsLevelFiles = kHandheldEngine;

// The file pool of an engine with this build's failure policy and level-file storage. A test may switch a pool's
// storage (FilePool::SetMapsReadOnlyFiles) before the engine opens a map, to read one map both ways.
FilePoolPtr CreateEngineFilePool(uint32_t cache_kb);

// An 8-bit map text in the engine's form: unchanged on the desktop, converted from Windows-1252 on the handheld.
EngineString ToEngineText(const std::string& text);
std::vector<EngineString> ToEngineTexts(const std::vector<std::string>& texts);
// A text of the engine's users in the map's own 8-bit form: unchanged on the desktop, converted to Windows-1252 on
// the handheld (a character the code page cannot hold becomes '?', which no map name carries).
std::string MapText(const EngineString& text);

// The resampler of street polylines: Gauss-Krueger metres on the desktop, the sphere's tangent plane on the
// handheld.
std::unique_ptr<PolylineResampler> MakeEngineResampler();
