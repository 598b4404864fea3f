// Fuzz target of the metafile player: any bytes load or are refused, and a loaded picture draws into a 64 x 64
// memory DC without overreads or an endless walk, and leaves no GDI object behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "handheld/toolkit/emf_picture.h"
#include "handheld/toolkit/emf_writer.h"
#include "platform/gdi/gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EmfPicture picture;
  if (!picture.Load(data, size)) return 0;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(64, 64, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const size_t objects = platform::LiveGdiObjectCount();
  if (!picture.Draw(dc, RECT{0, 0, 64, 64})) abort();
  // A picture drawn into a reversed rectangle too: negative sizes scale as well.
  if (!picture.Draw(dc, RECT{60, 60, 4, 4})) abort();
  if (platform::LiveGdiObjectCount() != objects) abort();
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return 0;
}

size_t FuzzSeedCount() { return 2; }

// Every record kind the player draws, and a short picture without an end record.
std::vector<uint8_t> FuzzSeed(size_t index) {
  EmfWriter w(64, 64);
  w.SetWindowOrg(0, 0);
  w.SetWindowExt(100, 100);
  if (index == 1) {
    w.Rectangle(RECT{1, 2, 30, 40});
    return w.Finish(false);
  }
  LOGFONTW font{};
  font.lfHeight = -14;
  w.SetBkMode(TRANSPARENT);
  w.CreatePen(1, PS_SOLID, 3, 0x1E5778);
  w.CreateBrush(2, BS_SOLID, 0x8BB0C3);
  w.CreateBrush(3, BS_NULL, 0);
  w.CreateFont(4, font);
  w.SelectObject(1);
  w.SelectObject(2);
  w.Rectangle(RECT{5, 5, 95, 95});
  w.SelectObject(3);
  w.Ellipse(RECT{10, 10, 90, 90});
  w.SelectStockObject(BLACK_PEN);
  w.MoveTo(0, 0);
  w.LineTo(100, 100);
  w.Polygon16({{10, 10}, {20, 10}, {15, 20}});
  w.Polyline16({{30, 30}, {40, 35}, {50, 30}});
  w.PolyPolygon16({{{60, 60}, {70, 60}, {65, 70}}, {{80, 80}, {90, 80}, {85, 90}}});
  w.PolyPolyline16({{{1, 90}, {20, 90}}, {{1, 95}, {20, 95}}});
  w.SelectObject(4);
  w.SetTextAlign(TA_CENTER);
  w.TextOut(50, 50, u"Travonix");
  w.SetTextAlign(TA_RIGHT);
  w.TextOut(95, 80, u"1.0", ETO_CLIPPED, RECT{50, 70, 95, 90});
  w.DeleteObject(1);
  return w.Finish();
}
