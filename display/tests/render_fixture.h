// Maps and canvases for the level engine and renderer tests: the street-map fixture's objects as one compiled
// level, a level list naming it once per wanted scale (each level with its own style set), and a memory canvas
// with a projection to draw into and sample.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/level_list.h"
#include "BasicComp/RetrievalEngine/Code/tests/street_map_fixture.h"
#include "display/drawing_context.h"
#include "display/map_projection.h"
#include "display/style_set.h"
#include "display/tests/style_samples.h"
#include "platform/gdi/gdi.h"
#include "platform/user/paint.h"

namespace render_fixture {

// Type codes the sample style draws.
constexpr uint16_t kRoad = 1010;       // casing and inner line, labelled
constexpr uint16_t kStreet = 1020;     // one pen
constexpr uint16_t kFaintLine = 1500;  // visible only below scale 2
constexpr uint16_t kLowArea = 3000;    // green
constexpr uint16_t kHighArea = 3001;   // red
constexpr uint16_t kUnstyled = 4000;   // beyond every style table: never drawn
constexpr uint16_t kPoi = 310;         // a point of interest: a red square symbol of kPoiSymbolSide pixels
constexpr int32_t kPoiSymbolSide = 4;
constexpr COLORREF kRoadCasing = RGB(0, 0, 255);
constexpr COLORREF kRoadInner = RGB(255, 255, 0);
constexpr COLORREF kStreetColor = RGB(200, 0, 200);
constexpr COLORREF kLowAreaColor = RGB(0, 160, 0);
constexpr COLORREF kHighAreaColor = RGB(220, 0, 0);

// Writes a style set drawing the types above, on `background`, to `path`.
inline bool SaveSampleStyle(const std::string& path, COLORREF background) {
  StyleSet set;
  set.Reset();
  set.backgroundColor = background;
  const auto line = [&](uint16_t id, uint16_t width, COLORREF color, uint16_t overlay, COLORREF overlay_color,
                        float max_scale) {
    LineStyle style;
    style.SetDefaults();
    style.id = id;
    style.width = width;
    style.color = color;
    style.overlayWidth = overlay;
    style.overlayColor = overlay_color;
    style.maxScale = max_scale;
    style.labelScale = max_scale / 2;
    set.lineStyles->Append(style);
  };
  line(kRoad, 5, kRoadCasing, 1, kRoadInner, 1000.0f);
  line(kStreet, 3, kStreetColor, 0, 0, 1000.0f);
  line(kFaintLine, 1, RGB(0, 0, 0), 0, 0, 2.0f);
  const auto area = [&](uint16_t id, COLORREF color) {
    AreaStyle style;
    style.SetDefaults();
    style.id = id;
    style.fillColor = color;
    style.maxScale = 1000.0f;
    style.labelScale = 500.0f;
    set.areaStyles->Append(style);
  };
  area(kLowArea, kLowAreaColor);
  area(kHighArea, kHighAreaColor);
  PointStyle poi;
  poi.SetDefaults();
  poi.id = kPoi;
  poi.maxScale = 1000.0f;
  poi.labelScale = 500.0f;
  // 24-bit rows of 4 pixels are 12 bytes: no padding. Blue, green, red.
  poi.image = style_samples::BitmapHeader(kPoiSymbolSide, kPoiSymbolSide, 24, 0);
  for (int32_t i = 0; i < kPoiSymbolSide * kPoiSymbolSide; ++i) poi.image.insert(poi.image.end(), {0, 0, 255});
  set.pointStyles->Append(poi);
  return set.Save(path.c_str());
}

// The objects as a compiled level plus a level list "map.lvl" with one line per scale; level i uses the style
// "style<i>.mpl" whose background is backgrounds[i] (white when not given).
class LevelMap {
 public:
  LevelMap(std::vector<street_map::Object> objects, std::vector<int> scales, std::vector<COLORREF> backgrounds = {})
      : m_map(std::move(objects)) {
    m_folder = level_list::FolderOf(m_map.Engine().BasePath());
    std::string list;
    for (size_t i = 0; i < scales.size(); ++i) {
      const std::string style = "style" + std::to_string(i) + ".mpl";
      EXPECT_TRUE(SaveSampleStyle(m_folder + style, i < backgrounds.size() ? backgrounds[i] : 0xFFFFFF));
      list += "streets.dat " + style + " " + std::to_string(scales[i]) + "\n";
    }
    WriteList("map.lvl", list);
  }

  // Writes a level list of the given text into the map's folder and answers its path.
  std::string WriteList(const std::string& name, const std::string& text) const {
    std::ofstream(m_folder + name, std::ios::binary) << text;
    return m_folder + name;
  }
  std::string ListPath() const { return m_folder + "map.lvl"; }
  const std::string& Folder() const { return m_folder; }
  street_map::StreetMap& Map() { return m_map; }

 private:
  street_map::StreetMap m_map;
  std::string m_folder;
};

// A colour memory canvas of width x height pixels with a projection centred on `centre` at `scale`.
class Canvas {
 public:
  Canvas(int32_t width, int32_t height, IntPoint centre, double scale)
      : m_width(width),
        m_height(height),
        m_projection(IntRect{centre.x - 100000, centre.y - 100000, centre.x + 100000, centre.y + 100000}) {
    m_projection.SetScale(scale);
    m_projection.SetCentre(centre);
    m_projection.SetSize(width, height);
    HDC screen = GetDC(nullptr);
    m_picture = std::make_unique<OffscreenBitmap>(screen, width, height);
    ReleaseDC(nullptr, screen);
    m_dc = m_picture->dc;
    options = CreatePaintOptions();
    options->useOffscreenBitmap = 0;
    options->drawLabels = 0;
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // A context for one paint over the whole canvas.
  std::unique_ptr<DrawContext> Context() {
    return std::make_unique<DrawContext>(options, m_dc, nullptr, RECT{0, 0, m_width, m_height}, &m_projection, true);
  }
  POINT ScreenOf(IntPoint world) const {
    const IntPoint p = m_projection.WorldToScreen(world);
    return POINT{p.x, p.y};
  }
  COLORREF Pixel(POINT p) const { return GetPixel(m_dc, p.x, p.y); }
  COLORREF PixelAt(IntPoint world) const { return Pixel(ScreenOf(world)); }
  void Clear(COLORREF color) {
    const RECT all{0, 0, m_width, m_height};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(m_dc, &all, brush);
    DeleteObject(brush);
  }
  HDC Dc() const { return m_dc; }
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  SphereProjection& Projection() { return m_projection; }

  PaintOptionsPtr options;

 private:
  int32_t m_width;
  int32_t m_height;
  SphereProjection m_projection;
  std::unique_ptr<OffscreenBitmap> m_picture;
  HDC m_dc = nullptr;
};

// A closed square area around `centre`.
inline street_map::Object Square(IntPoint centre, int32_t half, uint16_t code, uint8_t layer) {
  street_map::Object object;
  object.letter = 'y';
  object.points = {{centre.x - half, centre.y - half},
                   {centre.x + half, centre.y - half},
                   {centre.x + half, centre.y + half},
                   {centre.x - half, centre.y + half}};
  object.code = code;
  object.layer = layer;
  return object;
}

// A point object of type `code` at `at`.
inline street_map::Object PointAt(IntPoint at, uint16_t code) {
  street_map::Object object;
  object.letter = 't';
  object.points = {at};
  object.code = code;
  return object;
}

}  // namespace render_fixture
