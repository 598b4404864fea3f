// maprender: argument parsing and the drawing of one view into a PNG.
#include "tools/maprender/map_render.h"

#include <cmath>
#include <map>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "display/drawing_context.h"
#include "display/level_engine.h"
#include "display/map_projection.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/pictures.h"
#include "platform/kernel/paths.h"
#include "platform/user/paint.h"
#include "tools/basemap/command_line.h"
#include "tools/common/command_line.h"
#include "tools/common/engine_cache.h"
#include "tools/common/lon_lat.h"

namespace maprender {

namespace {

// The page cache the map views of the programs give their engines, at least: a larger map gets the size of its
// level files, up to the cap.
constexpr uint32_t kCacheKb = 16384;

// Stores the reason when the caller passed a place for it, and its result is false in either case,
// so a check can refuse and leave in one return statement.
bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// Splits at the first 'x' and parses both sides as unsigned numbers: "640x480" gives 640 and 480.
// Zero and anything above kMaxSide are refused while still unsigned, so the casts to int32_t
// cannot overflow. The outputs are written only on success.
bool ParseSize(const std::string& text, int32_t& width, int32_t& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  uint32_t w = 0;
  uint32_t h = 0;
  if (!basemap::ParseUnsigned(text.substr(0, x), w) || !basemap::ParseUnsigned(text.substr(x + 1), h)) return false;
  if (w == 0 || h == 0 || w > static_cast<uint32_t>(kMaxSide) || h > static_cast<uint32_t>(kMaxSide)) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

}  // namespace

// Checks run in a fixed order and the first one that fails supplies the message. Fields are filled
// along the way, so after false the options may be partly set and must not be rendered.
bool ParseArguments(const std::vector<std::string>& args, RenderOptions& options, std::string* error) {
  tools::SplitArguments split;
  if (!split.Split(args, {{"--centre"}, {"--scale"}, {"--size"}, {"--rotation"}, {"--variant"}, {"--out", true, "-o"}},
                   error)) {
    return false;
  }
  const std::vector<std::string>& positional = split.Positional();
  std::map<std::string, std::string> values;
  // Keys lose their two leading dashes, so "--centre" is looked up as "centre". This relies on
  // Split reporting -o under its long name.
  for (const auto& [name, value] : split.Values()) values[name.substr(2)] = value;
  if (positional.size() != 1) return Fail(error, "give exactly one map (a .lvl file)");
  options.map = positional[0];
  // Presence is settled here because operator[] below would quietly insert an empty value for an
  // absent key.
  for (const char* required : {"centre", "scale", "size", "out"}) {
    if (values.count(required) == 0) return Fail(error, std::string("--") + required + " is required");
  }
  if (!tools::ParseLonLat(values["centre"], options.lon, options.lat)) {
    return Fail(error, tools::LonLatRefusal("--centre", values["centre"]));
  }
  // From a hundredth of a metre to 100 km per pixel: a street to a continent on a screen.
  if (!basemap::ParseDouble(values["scale"], options.scale) || !(options.scale >= 0.01 && options.scale <= 100000)) {
    // The range test is negated as a whole so that NaN, which fails both comparisons, is refused
    // too.
    return Fail(error, "--scale takes 0.01 to 100000 metres per pixel, not '" + values["scale"] + "'");
  }
  if (!ParseSize(values["size"], options.width, options.height)) {
    return Fail(error,
                "--size takes WxH in pixels (1 to " + std::to_string(kMaxSide) + "), not '" + values["size"] + "'");
  }
  // The optional settings are reset first, so a reused options object does not keep an earlier
  // call's values.
  options.rotation = 0;
  // Both ends are allowed: -360 and 360 pass, 361 does not.
  if (values.count("rotation") && (!basemap::ParseDouble(values["rotation"], options.rotation) ||
                                   std::fabs(options.rotation) > 360)) {
    return Fail(error, "--rotation takes -360 to 360 degrees, not '" + values["rotation"] + "'");
  }
  options.alternate = false;
  if (values.count("variant")) {
    if (values["variant"] != "alt") return Fail(error, "--variant takes alt, not '" + values["variant"] + "'");
    options.alternate = true;
  }
  options.out = values["out"];
  // The required check proves only that the option was given; its value can still be empty.
  if (options.out.empty()) return Fail(error, "-o needs a file name");
  return true;
}

// Opens the engine, sets up the projection, draws into an offscreen bitmap and saves that. Each
// step depends on the one before, and the first failure returns, so no PNG is written unless the
// drawing finished.
bool RenderMap(const RenderOptions& options, std::string* error, std::vector<std::string>* warnings) {
  const LevelEnginePtr engine = CreateLevelEngine(tools::EngineCacheKb(options.map, kCacheKb));
  if (!engine) return Fail(error, "out of memory");
  if (!engine->Open(options.map) || !engine->HasMaps()) {
    // The engine's own error is preferred, since it can describe the cause; the general message
    // covers a failure that left none.
    if (engine->LastOpenError().IsSet()) return Fail(error, engine->LastOpenError().Describe());
    return Fail(error, "cannot open the level list " + options.map + " (or a map or style set it names)");
  }
  // Collected before the drawing starts, so the caller has the warnings even when a later step
  // fails.
  if (warnings != nullptr) {
    for (const OpenError& warning : engine->OpenWarnings()) warnings->push_back(warning.Describe());
  }
  const float scale = static_cast<float>(options.scale);
  if (options.alternate && !engine->SetStyleVariant(scale, true)) {
    return Fail(error, std::string("cannot load the alternate style set ") + engine->GetLevelStyleFile(scale, true));
  }
  // The bounds come in degrees, while the projection works in map units; the centre is converted
  // the same way below.
  const DegreeRect bounds = engine->GetBounds();
  SphereProjection projection(NormalisedRect(bounds.ToMapUnits()));
  projection.SetScale(options.scale);
  projection.SetCentre(
      IntPoint{DegreesToMapUnits(static_cast<float>(options.lon)), DegreesToMapUnits(static_cast<float>(options.lat))});
  projection.SetSize(options.width, options.height);
  projection.SetRotation(options.rotation);

  // The screen's device context is needed only to create the bitmap. It is released before the
  // validity check, so the early return does not leak it.
  HDC screen = GetDC(nullptr);
  OffscreenBitmap picture(screen, options.width, options.height);
  ReleaseDC(nullptr, screen);
  if (!picture.IsValid()) return Fail(error, "cannot make a picture of that size");
  const PaintOptionsPtr paint = CreatePaintOptions();
  if (!paint) return Fail(error, "out of memory");
  paint->useOffscreenBitmap = 0;
  paint->roadNumbers = 1;
  bool drawn = false;
  {
    // The inner block ends the context's life before the picture is read for saving; the result is
    // kept outside it.
    DrawContext context(paint, picture.dc, nullptr, RECT{0, 0, options.width, options.height}, &projection, true);
    drawn = engine->Draw(context, scale, nullptr);
  }
  if (!drawn) return Fail(error, "the drawing did not finish");
  // The picture is written on the host, which names files in UTF-8; the option is in the 8-bit code page.
  const std::string host_out = platform::HostPathA(options.out, platform::LastComponent::kAsNamed);
  // The message quotes the name as the user gave it, not the converted host path.
  if (!platform::SavePngOfDC(picture.dc, host_out)) return Fail(error, "cannot write " + options.out);
  return true;
}

}  // namespace maprender
