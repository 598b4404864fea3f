// The control kit's texts and pictures, the pictures drawn with the project's GDI (kit_resources.h).
#include "desktop/resources/kit_resources.h"

#include "desktop/resources/gif_writer.h"
#include "desktop/resources/loxbridgezed_resources.h"
#include "desktop/resources/map_view_resources.h"
#include "desktop/resources/place_search_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/resources/viewer_resources.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pictures.h"

namespace desktop_resources {
namespace {

// Draws the kit's pictures with GDI calls and adds them, with two tool tip texts, to the catalog.
// Drawn lends a paint function a memory bitmap and returns its pixels; the panel tile's go on to
// EncodeGif, the arrows' to BitmapResource. GDI takes a COLORREF with red in the lowest byte,
// while the returned pixels are 0x00RRGGBB: kPanel is 0xAB7E5C here and 0x5C7EAB as a pixel.
// Contributors lists the kit's function beside those of the other parts.
constexpr COLORREF kPanel = RGB(92, 126, 171);
constexpr COLORREF kFrame = RGB(75, 105, 146);
constexpr COLORREF kPale = RGB(221, 236, 223);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// Draws into a memory bitmap of the size and hands back its pixels.
template <class Paint>
std::vector<uint32_t> Drawn(int width, int height, Paint paint) {
  HDC dc = CreateCompatibleDC(nullptr);
  std::vector<uint32_t> blank(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  HBITMAP bitmap = platform::CreateBitmapFromPixels(width, height, blank.data());
  HGDIOBJ old = SelectObject(dc, bitmap);
  paint(dc);
  // The bitmap leaves the DC before it is read and deleted, because GDI does not delete a bitmap
  // that is still selected. For the same reason a paint function must put back what it replaced
  // before it deletes its own pens and brushes.
  SelectObject(dc, old);
  int w = 0;
  int h = 0;
  std::vector<uint32_t> pixels;
  platform::BitmapPixels(bitmap, w, h, pixels);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

// FillRect leaves out the right and bottom edges, so a rectangle from 0 to 32 covers the pixels 0
// to 31.
void Fill(HDC dc, const RECT& rect, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// A bitmap resource: the DIB of a BMP file without its 14-byte file header.
std::vector<uint8_t> BitmapResource(const std::vector<uint32_t>& pixels, int width, int height) {
  std::vector<uint8_t> file;
  // The size test keeps the start of the copy inside the buffer; a failed encoding gives an empty
  // resource.
  if (!platform::EncodeBmp(pixels.data(), width, height, 24, file) || file.size() <= 14) return {};
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

}  // namespace

std::vector<uint32_t> DrawPanelTile() {
  return Drawn(kPanelTileSize, kPanelTileSize, [](HDC dc) {
    Fill(dc, RECT{0, 0, kPanelTileSize, kPanelTileSize}, kPanel);
    // A faint diagonal weave in the frame colour: the panels look textured without distracting from the texts.
    HPEN pen = CreatePen(PS_SOLID, 1, kFrame);
    HGDIOBJ old = SelectObject(dc, pen);
    // Each line runs down to the left through the pixels whose x + y equals d. Starts beyond the
    // right edge fill the lower right half: d = 40 enters the tile at (31, 9). The lines continue
    // across neighbouring tiles because the tile size, 32, is a multiple of the step, 8; keep that
    // when changing either.
    for (int d = 0; d < 2 * kPanelTileSize; d += 8) {
      MoveToEx(dc, d, 0, nullptr);
      LineTo(dc, d - kPanelTileSize, kPanelTileSize);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
  });
}

std::vector<uint32_t> DrawArrow(bool up) {
  return Drawn(kArrowSize, kArrowSize, [up](HDC dc) {
    Fill(dc, RECT{0, 0, kArrowSize, kArrowSize}, kMagenta);
    const POINT up_points[3] = {{4, 1}, {8, 6}, {0, 6}};
    const POINT down_points[3] = {{0, 2}, {8, 2}, {4, 7}};
    HBRUSH brush = CreateSolidBrush(kPale);
    // A new DC holds a black pen, which would outline the triangle, so the pen takes the fill's
    // colour.
    HPEN pen = CreatePen(PS_SOLID, 1, kPale);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    Polygon(dc, up ? up_points : down_points, 3);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    DeleteObject(brush);
  });
}

void AddKitResources(ResourceCatalog& catalog) {
  catalog.AddText(kIdsStepUp, "Wert erhöhen", "Increase");
  catalog.AddText(kIdsStepDown, "Wert verringern", "Decrease");
  catalog.AddResource(platform::ResourceName(kGifType), platform::ResourceName(kPanelPictureName),
                      EncodeGif(kPanelTileSize, kPanelTileSize, DrawPanelTile()));
  catalog.AddResource(RT_BITMAP, kIdbArrowUp, BitmapResource(DrawArrow(true), kArrowSize, kArrowSize));
  catalog.AddResource(RT_BITMAP, kIdbArrowDown, BitmapResource(DrawArrow(false), kArrowSize, kArrowSize));
}

// The list is built on the first call, and the reference stays valid until the program ends. The
// point-of-interest and route resources have no entry because AddLoxbridgeZedResources calls their
// functions itself.
const std::vector<std::pair<const char*, Contributor>>& Contributors() {
  // Parts built on the kit append their contributions here.
  static const std::vector<std::pair<const char*, Contributor>> contributors = {
      {"desktop kit", &AddKitResources},
      {"desktop shell", &AddShellResources},
      {"map view", &AddMapViewResources},
      {"place search", &AddPlaceSearchResources},
      {kExportToolContributor, &AddLoxbridgeZedResources},
      {"viewer", &AddViewerResources},
  };
  return contributors;
}

}  // namespace desktop_resources
