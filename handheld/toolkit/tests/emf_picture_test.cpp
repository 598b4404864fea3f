// The metafile player on files from the project's writer: the mapping of points, pen widths and text into the
// target rectangle, each record kind it draws, damaged files that end or skip cleanly, and a draw that leaves no
// GDI object and the DC as it was.
#include "handheld/toolkit/emf_picture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "handheld/testing/device_tree.h"
#include "handheld/toolkit/emf_writer.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
// COLORREF keeps red in the low byte and blue in the third, the reverse of the usual web order, so
// 0x0000FF is red and 0xFF0000 is blue.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlue = 0xFF0000;

// A white 100 x 100 memory canvas.
class Canvas {
 public:
  // The bitmap has to be selected before the fill, because a new memory DC holds a 1 x 1
  // monochrome bitmap that would swallow the drawing. Created without bits, the bitmap has
  // undefined contents, and the fill gives the tests a known white ground.
  Canvas() {
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateBitmap(kSize, kSize, 1, 32, nullptr);
    m_old = SelectObject(m_dc, m_bitmap);
    RECT all{0, 0, kSize, kSize};
    FillRect(m_dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // The order matters: GDI does not delete a bitmap that is still selected into a DC, so the old
  // one goes back first.
  ~Canvas() {
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  HDC Dc() const { return m_dc; }
  // The mask drops the top byte so the result compares with the colour constants. GetPixel answers
  // 0xFFFFFFFF outside the bitmap, which the mask turns into kWhite, so a probe must stay within
  // 0..99 to mean anything.
  COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y) & 0xFFFFFF; }
  // Counting the whole column measures a line's thickness without knowing which rows it covers.
  int CountInColumn(int x, COLORREF colour) const {
    int count = 0;
    for (int y = 0; y < kSize; ++y) count += At(x, y) == colour;
    return count;
  }
  bool AllWhite() const {
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        if (At(x, y) != kWhite) return false;
      }
    }
    return true;
  }
  static constexpr int kSize = 100;

 private:
  HDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_old;
};

// A metafile with origin (0, 0) and extent (100, 100) set before `draw`.
std::vector<uint8_t> Picture(const std::function<void(EmfWriter&)>& draw, bool with_eof = true) {
  // With an extent of 100 x 100, one metafile unit is one pixel when a test plays into a 100 x 100
  // rectangle, so the coordinates given to the writer can be probed directly on the canvas.
  EmfWriter writer(100, 100);
  writer.SetWindowOrg(0, 0);
  writer.SetWindowExt(100, 100);
  draw(writer);
  return writer.Finish(with_eof);
}

// True means that both the load and the draw succeeded. The picture is local, so each call parses
// the bytes afresh and nothing carries over between plays.
bool Play(const std::vector<uint8_t>& bytes, HDC dc, const RECT& rect) {
  EmfPicture picture;
  if (!picture.Load(bytes.data(), bytes.size())) return false;
  return picture.Draw(dc, rect);
}

TEST(EmfPicture, LineIsMappedFromTheWindowIntoTheRectangle) {
  Canvas canvas;
  // No pen is created, so the line takes the black pen a new DC starts with. Each coordinate u
  // lands at 10 + u * 50 / 100: 0 goes to 10, 50 to 35 and 100 to 60.
  const auto bytes = Picture([](EmfWriter& w) {
    w.MoveTo(0, 0);
    w.LineTo(100, 100);
  });
  ASSERT_TRUE(Play(bytes, canvas.Dc(), RECT{10, 10, 60, 60}));
  EXPECT_EQ(canvas.At(10, 10), kBlack);
  EXPECT_EQ(canvas.At(35, 35), kBlack);
  EXPECT_EQ(canvas.At(59, 59), kBlack);
  EXPECT_EQ(canvas.At(61, 61), kWhite);  // the line ends at (60, 60), its last point not drawn
  EXPECT_EQ(canvas.At(9, 9), kWhite);
}

TEST(EmfPicture, PenWidthScalesWithTheHeight) {
  Canvas canvas;
  const auto bytes = Picture([](EmfWriter& w) {
    w.CreatePen(1, PS_SOLID, 4, kBlack);
    w.SelectObject(1);
    w.MoveTo(0, 50);
    w.LineTo(100, 50);
  });
  // Extent 100 into a height of 50: the 4-unit pen is 2 pixels wide.
  ASSERT_TRUE(Play(bytes, canvas.Dc(), RECT{0, 0, 100, 50}));
  // The rectangle is deliberately not square. The width scale is 1 and the height scale 0.5, so a
  // pen scaled by the width would count 4 pixels here.
  EXPECT_EQ(canvas.CountInColumn(50, kBlack), 2);
}

TEST(EmfPicture, AlignedTextIsPlacedByItsMeasuredExtent) {
  const std::u16string text = u"Mitte";
  LOGFONTW font{};
  font.lfHeight = -20;
  // Copies the 15 characters of the face name; the terminating zero comes from the
  // zero-initialised structure.
  for (size_t i = 0; i < 15; ++i) font.lfFaceName[i] = u"Liberation Sans"[i];
  struct Case {
    uint32_t align;
    // Expected top-left of the text cell from the reference point (50, 50) and the extent.
    std::function<POINT(SIZE)> expected;
  };
  // TA_CENTER without a vertical flag is expected to centre in height as well, where plain GDI
  // would hang the text below the reference point. For an extent of 40 x 22 the cell would start
  // at (30, 39).
  const Case cases[] = {
      {TA_CENTER, [](SIZE e) { return POINT{50 - e.cx / 2, 50 - e.cy / 2}; }},
      {TA_RIGHT | TA_BOTTOM, [](SIZE e) { return POINT{50 - e.cx, 50 - e.cy}; }},
      {TA_LEFT | TA_TOP, [](SIZE) { return POINT{50, 50}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    Canvas canvas;
    const auto bytes = Picture([&](EmfWriter& w) {
      w.CreateFont(1, font);
      w.SelectObject(1);
      w.SetBkMode(OPAQUE);
      w.SetTextAlign(c.align);
      w.TextOut(50, 50, text);
    });
    // The metafile sets no background colour, so the opaque text cell is filled with the DC's red
    // and its edges stand out from the white canvas.
    SetBkColor(canvas.Dc(), kRed);
    ASSERT_TRUE(Play(bytes, canvas.Dc(), RECT{0, 0, 100, 100}));
    // The extent in the same font (extent equals the target: the height is unchanged).
    HFONT measuring = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(canvas.Dc(), measuring);
    SIZE extent{};
    // With null pointers for the fit count and the advances, the maximum width of 0 sets no limit
    // and the call just returns the size of the whole string.
    GetTextExtentExPointW(canvas.Dc(), text.c_str(), static_cast<int>(text.size()), 0, nullptr, nullptr, &extent);
    SelectObject(canvas.Dc(), old);
    DeleteObject(measuring);
    ASSERT_GT(extent.cx, 0);
    const POINT start = c.expected(extent);
    // The opaque cell begins exactly there.
    EXPECT_NE(canvas.At(start.x, start.y), kWhite);
    // The neighbours to the left and above must still be white, which pins the start to the exact
    // pixel. The cell itself is tested as not white instead of red, since a glyph pixel may fall
    // on the probe.
    EXPECT_EQ(canvas.At(start.x - 1, start.y), kWhite);
    EXPECT_EQ(canvas.At(start.x, start.y - 1), kWhite);
    // The cell is half open: its last pixel is at extent - 1, and the pixel at the full extent is
    // already outside.
    EXPECT_NE(canvas.At(start.x + extent.cx - 1, start.y + extent.cy - 1), kWhite);
    EXPECT_EQ(canvas.At(start.x + extent.cx, start.y + extent.cy), kWhite);
  }
}

TEST(EmfPicture, DrawsEveryShapeRecord) {
  struct Case {
    const char* name;
    std::function<void(EmfWriter&)> draw;
    POINT filled;  // blue inside
    POINT outside;
  };
  const std::vector<POINT> square{{20, 20}, {60, 20}, {60, 60}, {20, 60}};
  const std::vector<POINT> other{{70, 70}, {90, 70}, {90, 90}, {70, 90}};
  // The outside probes are chosen to tell shapes apart. For the ellipse, (22, 22) is within the
  // bounding box but about 25 units from the centre, beyond the radius of 20. For the polypolygon,
  // (80, 80) proves the second polygon was filled and (65, 65) lies in the gap between the two.
  const Case cases[] = {
      {"rectangle", [](EmfWriter& w) { w.Rectangle(RECT{20, 20, 60, 60}); }, {40, 40}, {70, 40}},
      {"ellipse", [](EmfWriter& w) { w.Ellipse(RECT{20, 20, 60, 60}); }, {40, 40}, {22, 22}},
      {"polygon", [&](EmfWriter& w) { w.Polygon16(square); }, {40, 40}, {70, 40}},
      {"polypolygon", [&](EmfWriter& w) { w.PolyPolygon16({square, other}); }, {80, 80}, {65, 65}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    const auto bytes = Picture([&](EmfWriter& w) {
      w.CreateBrush(1, BS_SOLID, kBlue);
      w.SelectObject(1);
      c.draw(w);
    });
    ASSERT_TRUE(Play(bytes, canvas.Dc(), RECT{0, 0, 100, 100}));
    EXPECT_EQ(canvas.At(c.filled.x, c.filled.y), kBlue);
    EXPECT_EQ(canvas.At(c.outside.x, c.outside.y), kWhite);
  }
}

TEST(EmfPicture, PolylinesDrawEachSubLineApart) {
  Canvas canvas;
  const auto bytes = Picture([](EmfWriter& w) {
    w.SelectStockObject(BLACK_PEN);
    w.Polyline16({{10, 10}, {50, 10}});
    w.PolyPolyline16({{{10, 30}, {50, 30}}, {{10, 60}, {50, 60}}});
  });
  ASSERT_TRUE(Play(bytes, canvas.Dc(), RECT{0, 0, 100, 100}));
  EXPECT_EQ(canvas.At(30, 10), kBlack);
  EXPECT_EQ(canvas.At(30, 30), kBlack);
  EXPECT_EQ(canvas.At(30, 60), kBlack);
  // A line wrongly joining (50, 30) to (10, 60) would pass through (30, 45), and one joining the
  // two right ends would pass through (50, 45), so both points are probed.
  EXPECT_EQ(canvas.At(30, 45), kWhite);  // no joining segment between the two sub-lines
  EXPECT_EQ(canvas.At(50, 45), kWhite);
}

TEST(EmfPicture, BrushesOtherThanSolidAreHollow) {
  for (uint32_t style : {uint32_t{BS_NULL}, uint32_t{2}, uint32_t{6}}) {
    SCOPED_TRACE(style);
    Canvas canvas;
    // The brush is given blue on purpose: if one of these styles were treated as solid, the centre
    // of the rectangle would turn blue.
    const auto bytes = Picture([&](EmfWriter& w) {
      w.CreateBrush(1, style, kBlue, 0);
      w.SelectObject(1);
      w.Rectangle(RECT{20, 20, 60, 60});
    });
    ASSERT_TRUE(Play(bytes, canvas.Dc(), RECT{0, 0, 100, 100}));
    EXPECT_EQ(canvas.At(40, 40), kWhite);
    EXPECT_EQ(canvas.At(20, 40), kBlack);  // the frame with the DC's pen
  }
}

// Damaged files: a record of this table comes first (a red square at 10..30 drawn before it), a blue square at
// 60..80 after it.
TEST(EmfPicture, DamagedFilesEndOrSkipCleanly) {
  // Writes each 32-bit word low byte first, the byte order of a metafile: 4000, or 0xFA0, becomes
  // A0 0F 00 00.
  auto le = [](std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    return out;
  };
  struct Case {
    const char* name;
    std::function<void(EmfWriter&)> damage;
    bool with_eof;
    // Tells whether the walk is expected to go on past the damage. If so the second square appears
    // in blue, otherwise its place stays white.
    bool later_drawn;
  };
  // A record opens with its type and then its size in bytes, and the walk steps by that size. A
  // size of 0 would make no step at all, and 26 is no multiple of 4 even though 28 bytes are
  // written. Where the size is sound but the contents are not, just that record is lost and the
  // walk continues.
  const Case cases[] = {
      {"size-0 record ends the walk", [&](EmfWriter& w) { w.Raw(le({43, 0})); }, true, false},
      {"size not a multiple of 4 ends it", [&](EmfWriter& w) { w.Raw(le({43, 26, 0, 0, 0, 0, 0})); }, true, false},
      {"size beyond the end ends it", [&](EmfWriter& w) { w.Raw(le({43, 4000, 0})); }, true, false},
      {"record shorter than its fields is skipped", [&](EmfWriter& w) { w.Record(43, {1, 2, 3, 4}); }, true, true},
      {"type 120 and above skipped by size", [&](EmfWriter& w) { w.Record(200, std::vector<uint8_t>(40, 0xFF)); },
       true, true},
      {"missing end record", [](EmfWriter&) {}, false, true},
      {"object index 0xFFFFFF skipped",
       [](EmfWriter& w) {
         // Should this pen be taken and stay selected, its 30-unit frame would reach 15 units into
         // the blue square, from 60 to 75, and paint the probe at (70, 70) red.
         w.CreatePen(0xFFFFFF, PS_SOLID, 30, kRed);
         w.SelectObject(0xFFFFFF);
         w.DeleteObject(0xFFFFFF);
       },
       true, true},
      {"zero extent draws nothing until set again",
       [](EmfWriter& w) {
         // Mapping divides by the extent, so a zero on either axis has no usable scale; both axes
         // are tried. A shape drawn regardless would cover (50, 5), which is probed below.
         w.SetWindowExt(0, 100);
         w.Rectangle(RECT{0, 0, 100, 100});
         w.SetWindowExt(100, 0);
         w.Ellipse(RECT{0, 0, 100, 100});
         w.SetWindowExt(100, 100);
       },
       true, true},
      {"text whose characters lie outside its record is skipped",
       [&](EmfWriter& w) {
         // Offsets in p start after the 8 bytes of type and size, so p[36] is byte 44 of the
         // record. The record is 68 + 8 = 76 bytes long, so a string offset of 76 points exactly
         // at its end and all 200 characters would lie outside.
         std::vector<uint8_t> p(68, 0);
         p[36] = 200;  // nChars
         p[40] = 76;   // offString
         w.Record(EmfWriter::kExtTextOutW, p);
       },
       true, true},
      {"points beyond the record are skipped",
       [&](EmfWriter& w) {
         // After the four words of bounds the count claims 1000000 points, while the two remaining
         // words hold just two, one point to a word.
         w.Record(EmfWriter::kPolygon16, le({0, 0, 10, 10, 1000000, 0, 0}));
         // Two polygons of 3 points each need 6 points, but the stated total is 4 and 4 are
         // stored, so the counts contradict both.
         w.Record(EmfWriter::kPolyPolygon16, le({0, 0, 10, 10, 2, 4, 3, 3, 0, 0, 0, 0}));
       },
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter writer(100, 100);
    writer.SetWindowOrg(0, 0);
    writer.SetWindowExt(100, 100);
    // Both brushes are made before the damage, so whether the blue square appears depends on the
    // walk alone and not on a lost creation record.
    writer.CreateBrush(1, BS_SOLID, kRed);
    writer.CreateBrush(2, BS_SOLID, kBlue);
    writer.SelectObject(1);
    writer.Rectangle(RECT{10, 10, 30, 30});
    c.damage(writer);
    writer.SelectObject(2);
    writer.Rectangle(RECT{60, 60, 80, 80});
    const auto bytes = writer.Finish(c.with_eof);
    Canvas canvas;
    // Counted after the canvas has made its own bitmap, so the difference is what the play leaves
    // behind. The file deletes neither brush, so the player has to free them, also when the walk
    // stops early.
    const size_t objects = platform::LiveGdiObjectCount();
    ASSERT_TRUE(Play(bytes, canvas.Dc(), RECT{0, 0, 100, 100}));
    EXPECT_EQ(platform::LiveGdiObjectCount(), objects);
    EXPECT_EQ(canvas.At(20, 20), kRed);
    EXPECT_EQ(canvas.At(70, 70), c.later_drawn ? kBlue : kWhite);
    EXPECT_EQ(canvas.At(50, 5), kWhite);
  }
}

TEST(EmfPicture, LoadRefusesWhatIsNoMetafile) {
  const auto good = Picture([](EmfWriter& w) { w.Rectangle(RECT{0, 0, 10, 10}); });
  // Each variant changes one thing in a file that otherwise loads, so the refusal can be put down
  // to that change.
  auto unsigned_file = good;
  unsigned_file[EmfWriter::kSignatureOffset] = 'X';
  auto long_header = good;
  // Bytes 4 to 7 hold the header's size, low byte first, so FC FF 00 00 reads as 65532. That is a
  // multiple of 4, which leaves the length as the reason for refusal.
  long_header[4] = 0xFC;  // header size 65532: past the end of the file
  long_header[5] = 0xFF;
  auto not_header = good;
  // The first record of a metafile must be of type 1, the header.
  not_header[0] = 2;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"cut to 20 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"no signature", unsigned_file},
      {"header larger than the file", long_header},
      {"first record no header", not_header},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfPicture picture;
    EXPECT_FALSE(picture.Load(c.bytes.data(), c.bytes.size()));
    Canvas canvas;
    // After a refused load, Draw must report failure and leave the canvas untouched.
    EXPECT_FALSE(picture.Draw(canvas.Dc(), RECT{0, 0, 100, 100}));
    EXPECT_TRUE(canvas.AllWhite());
  }
}

TEST(EmfPicture, HeaderAndEndOnlyDrawNothing) {
  Canvas canvas;
  const auto bytes = EmfWriter(10, 10).Finish();
  // A picture without drawing records still counts as a success, unlike one that failed to load.
  EXPECT_TRUE(Play(bytes, canvas.Dc(), RECT{0, 0, 100, 100}));
  EXPECT_TRUE(canvas.AllWhite());
}

TEST(EmfPicture, DrawLeavesNoObjectAndRestoresTheDc) {
  LOGFONTW font{};
  font.lfHeight = -12;
  const auto bytes = Picture([&](EmfWriter& w) {
    w.CreatePen(1, PS_SOLID, 3, kRed);
    w.CreateBrush(2, BS_SOLID, kBlue);
    w.CreateFont(3, font);
    w.SelectObject(1);
    w.SelectObject(2);
    w.SelectObject(3);
    w.SetTextAlign(TA_CENTER);
    w.TextOut(50, 50, u"x");
    // The pen being replaced is still selected at this point, and GDI does not delete a selected
    // object, so a careless replacement would show up in the object count.
    w.CreatePen(1, PS_SOLID, 5, kBlack);  // the slot reused without a deletion
    w.SelectObject(1);
    w.DeleteObject(2);                     // deleted while selected
    w.Rectangle(RECT{10, 10, 20, 20});
  });
  Canvas canvas;
  const HGDIOBJ pen = GetCurrentObject(canvas.Dc(), OBJ_PEN);
  const HGDIOBJ brush = GetCurrentObject(canvas.Dc(), OBJ_BRUSH);
  const HGDIOBJ font_before = GetCurrentObject(canvas.Dc(), OBJ_FONT);
  const UINT align = GetTextAlign(canvas.Dc());
  // Taken before Load, so an object left behind by loading is caught as well as one left by
  // drawing.
  const size_t objects = platform::LiveGdiObjectCount();
  EmfPicture picture;
  ASSERT_TRUE(picture.Load(bytes.data(), bytes.size()));
  // Repeating the draw makes a leak add up and shows that one pass leaves the loaded picture fit
  // for the next.
  for (int round = 0; round < 3; ++round) ASSERT_TRUE(picture.Draw(canvas.Dc(), RECT{0, 0, 100, 100}));
  EXPECT_EQ(platform::LiveGdiObjectCount(), objects);
  EXPECT_EQ(GetCurrentObject(canvas.Dc(), OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(canvas.Dc(), OBJ_BRUSH), brush);
  EXPECT_EQ(GetCurrentObject(canvas.Dc(), OBJ_FONT), font_before);
  EXPECT_EQ(GetTextAlign(canvas.Dc()), align);
}

TEST(EmfPicture, LoadsFromADevicePath) {
  handheld::testing::DeviceTree tree("emf_picture_test");
  tree.Enter();
  const auto bytes = Picture([](EmfWriter& w) {
    w.CreateBrush(1, BS_SOLID, kBlue);
    w.SelectObject(1);
    w.Rectangle(RECT{0, 0, 100, 100});
  });
  ASSERT_TRUE(tree.WriteFile("Travonix/Bitmaps/version.emf",
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  EmfPicture picture;
  ASSERT_TRUE(picture.Load(u"\\Travonix\\Bitmaps\\version.emf"));
  Canvas canvas;
  // The 100-unit square shrinks to 50 x 50 pixels, so (25, 25) is inside it and (75, 75) beyond
  // it.
  EXPECT_TRUE(picture.Draw(canvas.Dc(), RECT{0, 0, 50, 50}));
  EXPECT_EQ(canvas.At(25, 25), kBlue);
  EXPECT_EQ(canvas.At(75, 75), kWhite);
  // The picture still holds the file loaded above. A failed load must drop it, so that a caller
  // does not go on drawing the old picture.
  EXPECT_FALSE(picture.Load(u"\\Travonix\\Bitmaps\\missing.emf"));
  EXPECT_FALSE(picture.IsLoaded());
}

TEST(EmfWriter, SameCallsGiveTheSameBytesAndAConsistentHeader) {
  auto make = [] {
    EmfWriter w(240, 160);
    w.SetWindowExt(240, 160);
    w.CreatePen(4, PS_SOLID, 2, kRed);
    w.TextOut(1, 2, u"abc");
    return w.Finish();
  };
  const auto bytes = make();
  // A second run must match byte for byte, which would expose padding or reserved fields left
  // unset.
  EXPECT_EQ(bytes, make());
  auto word = [&](size_t offset) {
    // Assembles a 32-bit field low byte first, whatever the byte order of the host.
    return static_cast<uint32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                 bytes[offset + 3] << 24);
  };
  EXPECT_EQ(word(48), bytes.size());  // nBytes
  EXPECT_EQ(word(52), 5u);            // header, three records, end
  // The handle count is the low half of this word, hence the mask. Slot 0 is reserved for the
  // metafile itself, so using slot 4 gives a count of 5.
  EXPECT_EQ(word(56) & 0xFFFF, 5u);   // slots 0..4
  // The text "abc" takes 6 bytes in UTF-16, so the writer has to pad its record to keep the file a
  // multiple of 4.
  EXPECT_EQ(bytes.size() % 4, 0u);
}

}  // namespace
