// Style sets of the base map: one table of road classes and area kinds, coloured by palette and scaled by level.
#include "tools/basemap/style_sets.h"

#include <cstring>

#include "BasicComp/RetrievalEngine/Code/poi_types.h"
#include "foundation/byte_order.h"
#include "platform/gdi/gdi_types.h"
#include "tools/basemap/town_model.h"

namespace basemap {
namespace {

struct Colours {
  COLORREF background;
  COLORREF text;
  COLORREF halo;
};

// A road class: the casing pen (width, colour) with the road's own colour drawn over it two pixels narrower.
struct RoadStyle {
  uint16_t code;
  uint16_t width;  // at level 0
  COLORREF casing[2];  // day, night
  COLORREF fill[2];
  float label_fraction;  // names are drawn below this fraction of the level's scale
  float text_size;       // font height in pixels (stored negative)
  uint8_t text_flags;
};

// Wider and warmer for the more important classes; the minor streets are left to the finest level's closer scales.
constexpr RoadStyle kRoads[] = {
    {kHighwayCode, 9, {RGB(160, 70, 0), RGB(200, 110, 40)}, {RGB(240, 140, 60), RGB(150, 80, 30)}, 1.0f, 13, kTextBold},
    {kMainRoadCode, 8, {RGB(150, 110, 0), RGB(190, 160, 60)}, {RGB(255, 215, 80), RGB(130, 110, 40)}, 1.0f, 12,
     kTextBold},
    {kMajorRoadCode, 7, {RGB(120, 120, 120), RGB(150, 150, 150)}, {RGB(255, 250, 170), RGB(100, 100, 80)}, 0.75f, 11,
     0},
    {kStreetCode, 6, {RGB(150, 150, 150), RGB(120, 120, 120)}, {RGB(255, 255, 255), RGB(70, 70, 75)}, 0.5f, 10, 0},
    {kResidentialCode, 5, {RGB(175, 175, 175), RGB(100, 100, 100)}, {RGB(255, 255, 255), RGB(60, 60, 65)}, 0.35f, 10,
     0},
};

struct AreaKind {
  uint16_t code;
  int16_t order;  // later fills cover earlier ones
  COLORREF fill[2];
  bool hatched;
};

constexpr AreaKind kAreas[] = {
    {kCountryAreaCode, 0, {RGB(242, 239, 233), RGB(40, 42, 48)}, false},
    {kDistrictAreaCode, 1, {RGB(236, 232, 222), RGB(46, 48, 54)}, false},
    {kForestCode, 2, {RGB(173, 209, 158), RGB(38, 64, 44)}, true},
    {kWaterCode, 3, {RGB(170, 211, 223), RGB(30, 50, 80)}, false},
};

// Diagonal lines: forest reads as a texture, not as one more flat colour.
constexpr AreaPattern kHatch{{0xEE, 0xDD, 0xBB, 0x77, 0xEE, 0xDD, 0xBB, 0x77}};

// A town symbol: a filled disc with a dark ring on the transparent colour, as a packed 24-bit bottom-up bitmap.
std::vector<uint8_t> TownSymbol(COLORREF fill, COLORREF ring) {
  constexpr int32_t kSize = 9;
  std::vector<uint8_t> bytes;
  AppendU32(bytes, sizeof(BITMAPINFOHEADER));
  AppendU32(bytes, kSize);
  AppendU32(bytes, kSize);
  AppendU16(bytes, 1);   // planes
  AppendU16(bytes, 24);  // bits per pixel
  for (int i = 0; i < 6; ++i) AppendU32(bytes, 0);  // BI_RGB, size, resolution, colour counts
  const size_t stride = (24 * kSize + 31) / 32 * 4;
  const int32_t centre = kSize / 2;
  for (int32_t row = 0; row < kSize; ++row) {
    const size_t start = bytes.size();
    for (int32_t column = 0; column < kSize; ++column) {
      const int32_t dx = column - centre;
      const int32_t dy = row - centre;
      const int32_t distance = dx * dx + dy * dy;
      const COLORREF colour = distance <= 9 ? fill : distance <= 20 ? ring : kTransparentSymbolColor;
      bytes.push_back(GetBValue(colour));
      bytes.push_back(GetGValue(colour));
      bytes.push_back(GetRValue(colour));
    }
    bytes.resize(start + stride, 0);
  }
  return bytes;
}

// A point-of-interest symbol: a square in its category's colour with a light centre and a dark edge, as a packed
// 24-bit bottom-up bitmap.
std::vector<uint8_t> PoiSymbol(COLORREF fill, COLORREF edge, COLORREF centre) {
  constexpr int32_t kSize = 9;
  std::vector<uint8_t> bytes;
  AppendU32(bytes, sizeof(BITMAPINFOHEADER));
  AppendU32(bytes, kSize);
  AppendU32(bytes, kSize);
  AppendU16(bytes, 1);   // planes
  AppendU16(bytes, 24);  // bits per pixel
  for (int i = 0; i < 6; ++i) AppendU32(bytes, 0);  // BI_RGB, size, resolution, colour counts
  const size_t stride = (24 * kSize + 31) / 32 * 4;
  for (int32_t row = 0; row < kSize; ++row) {
    const size_t start = bytes.size();
    for (int32_t column = 0; column < kSize; ++column) {
      const bool border = row == 0 || column == 0 || row == kSize - 1 || column == kSize - 1;
      const bool middle = row >= 3 && row <= 5 && column >= 3 && column <= 5;
      const COLORREF colour = border ? edge : middle ? centre : fill;
      bytes.push_back(GetBValue(colour));
      bytes.push_back(GetGValue(colour));
      bytes.push_back(GetRValue(colour));
    }
    bytes.resize(start + stride, 0);
  }
  return bytes;
}

// The colours of the point-of-interest categories, in the order of poi::kPoiCategories (day; night darker).
constexpr COLORREF kPoiColours[] = {
    RGB(120, 60, 160),  // accommodation
    RGB(220, 110, 20),  // eating and drinking
    RGB(200, 30, 30),   // fuel
    RGB(30, 90, 200),   // parking
    RGB(90, 90, 90),    // car services
    RGB(170, 40, 120),  // shops
    RGB(20, 150, 60),   // health
    RGB(110, 80, 40),   // public services
    RGB(150, 120, 0),   // sights and leisure
    RGB(20, 20, 20),    // railway stations
};
static_assert(std::size(kPoiColours) == std::size(poi::kPoiCategories));

TextStyle Text(uint16_t id, const char* face, float height, uint8_t flags, const Colours& colours, float label_scale) {
  TextStyle text;
  text.SetDefaults();
  text.id = id;
  text.faceName = face;
  text.size = -height;
  text.flags = flags;
  text.textColor = colours.text;
  text.haloColor = colours.halo;
  text.labelScale = label_scale;
  return text;
}

}  // namespace

int32_t LevelScale(uint32_t level) {
  int32_t scale = 20;
  for (uint32_t i = 0; i < level; ++i) scale *= 10;
  return scale;
}

std::string LevelStyleName(uint32_t level) { return "level" + std::to_string(level) + ".sty"; }
std::string LevelNightStyleName(uint32_t level) { return "level" + std::to_string(level) + "_night.sty"; }

void MakeStyleSet(uint32_t level, StylePalette palette, StyleSet& set) {
  const size_t p = palette == StylePalette::kDay ? 0 : 1;
  const Colours colours = p == 0 ? Colours{RGB(242, 239, 233), RGB(20, 20, 20), RGB(255, 255, 255)}
                                 : Colours{RGB(40, 42, 48), RGB(230, 230, 220), RGB(20, 20, 24)};
  const float scale = static_cast<float>(LevelScale(level));
  set.Reset();
  set.backgroundColor = colours.background;
  set.lineStyles->DefaultStyle().SetDefaults();
  set.pointStyles->DefaultStyle().SetDefaults();
  set.textStyles->DefaultStyle().SetDefaults();
  set.areaStyles->DefaultStyle().SetDefaults();

  // Each coarser level draws its roads one pixel thinner, down to three pixels (a one-pixel road inside its casing).
  const uint16_t thinner = static_cast<uint16_t>(level);
  int16_t order = 10;
  for (auto road = std::rbegin(kRoads); road != std::rend(kRoads); ++road) {
    LineStyle line;
    line.SetDefaults();
    line.id = road->code;
    line.order = order++;
    line.width = static_cast<uint16_t>(road->width > thinner + 2 ? road->width - thinner : 3);
    line.color = road->casing[p];
    line.overlayWidth = static_cast<uint16_t>(line.width - 2);
    line.overlayColor = road->fill[p];
    line.maxScale = 0;  // the level list decides up to which scale the level is drawn
    line.labelScale = scale * road->label_fraction;
    set.lineStyles->Append(line);
    set.textStyles->Append(Text(road->code, "Arial", road->text_size, road->text_flags, colours,
                                scale * road->label_fraction));
  }

  for (const AreaKind& kind : kAreas) {
    AreaStyle area;
    area.SetDefaults();
    area.id = kind.code;
    area.order = kind.order;
    area.fillColor = kind.fill[p];
    if (kind.hatched) area.pattern = kHatch;
    area.maxScale = 0;
    area.labelScale = scale / 2;
    set.areaStyles->Append(area);
    if (kind.code == kWaterCode || kind.code == kForestCode) {
      set.textStyles->Append(Text(kind.code, "Arial", 11, kTextItalic, colours, scale / 2));
    }
  }

  PointStyle town;
  town.SetDefaults();
  town.id = kTownCode;
  town.order = 1;
  town.image = TownSymbol(p == 0 ? RGB(200, 40, 40) : RGB(240, 120, 80), p == 0 ? RGB(60, 0, 0) : RGB(255, 230, 200));
  town.maxScale = 0;
  town.labelScale = scale;
  set.pointStyles->Append(town);
  set.textStyles->Append(Text(kTownCode, "Verdana", 14, kTextBold, colours, scale));

  // Points of interest lie on the finest level only: each kind shows its category's symbol at street scale, named
  // only when zoomed in to a few metres a pixel.
  if (level != 0) return;
  for (size_t c = 0; c < std::size(poi::kPoiCategories); ++c) {
    const poi::PoiCategory& category = poi::kPoiCategories[c];
    const COLORREF day = kPoiColours[c];
    const COLORREF fill = p == 0 ? day : RGB(GetRValue(day) * 3 / 4, GetGValue(day) * 3 / 4, GetBValue(day) * 3 / 4);
    const std::vector<uint8_t> image =
        PoiSymbol(fill, p == 0 ? RGB(255, 255, 255) : RGB(20, 20, 24), p == 0 ? RGB(255, 255, 255) : RGB(230, 230, 220));
    for (int32_t k = 0; k < category.kind_count; ++k) {
      PointStyle symbol;
      symbol.SetDefaults();
      symbol.id = static_cast<uint16_t>(category.kinds[k]);
      symbol.order = 2;
      symbol.image = image;
      symbol.maxScale = scale;
      symbol.labelScale = scale / 8;
      set.pointStyles->Append(symbol);
      set.textStyles->Append(Text(symbol.id, "Arial", 10, 0, colours, scale / 8));
    }
  }
}

bool WriteStyleSets(const std::string& maps_folder, uint32_t levels, std::string* error) {
  for (uint32_t level = 0; level < levels; ++level) {
    for (const StylePalette palette : {StylePalette::kDay, StylePalette::kNight}) {
      StyleSet set;
      MakeStyleSet(level, palette, set);
      const std::string path = maps_folder + "/" +
                               (palette == StylePalette::kDay ? LevelStyleName(level) : LevelNightStyleName(level));
      if (!set.Save(path.c_str())) {
        if (error) *error = "cannot write the style set " + path;
        return false;
      }
    }
  }
  return true;
}

}  // namespace basemap
