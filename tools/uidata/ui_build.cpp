// The user-interface files of the handheld program: language bundles, UTF-16 screen descriptions, Bitmaps folder.
#include "tools/uidata/ui_build.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <utility>

#include "handheld/toolkit/emf_writer.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/resource_bundle.h"
#include "platform/user/resources.h"

namespace uidata {
namespace {

// A bitmap resource starts straight at the bitmap info header, so ResourceDib cuts this many bytes
// off the front of an encoded BMP file.
constexpr size_t kBmpFileHeaderSize = 14;
// Pictures beyond the device's screen make no sense; the bound keeps a typing error from drawing megapixels.
constexpr int kMaxPictureSide = 640;
// Labels keep this many pixels free on each side of a button picture.
constexpr int kLabelMargin = 4;
// The GPS indicator's text colour for a fix; its pressed picture uses it for the frame.
constexpr COLORREF kFixColour = 0x39EA84;
// COLORREF keeps red in the lowest byte and blue in the third, so these constants read as blue,
// green, red: kPressedText 0x00E1FF is red 255, green 225, blue 0, a yellow.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kPressedText = 0x00E1FF;
constexpr COLORREF kDisabledText = 0x8C8C8C;

// Prefix for every error that concerns a line of the picture list, so the message leads back to
// the source line.
std::string Where(const PictureLine& picture) { return "pictures.txt:" + std::to_string(picture.line) + ": "; }

// One picture being drawn: a memory DC with a true-colour bitmap selected.
class Canvas {
 public:
  Canvas(int width, int height) : m_width(width), m_height(height) {
    m_dc = CreateCompatibleDC(nullptr);
    // The bitmap starts with all pixels zero. The vector is only needed during the call that
    // creates the bitmap.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    m_bitmap = platform::CreateBitmapFromPixels(width, height, pixels.data());
    // The object that was selected before is kept, because the destructor has to put it back
    // before it can delete the bitmap.
    m_old = SelectObject(m_dc, m_bitmap);
    SetBkMode(m_dc, TRANSPARENT);
  }
  ~Canvas() {
    // The order matters: GDI does not delete a bitmap that is still selected into a DC, so the old
    // object goes back first, then the bitmap and the DC are released.
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  // The canvas owns its DC and bitmap; a copy would release the same handles a second time.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC Dc() const { return m_dc; }
  // Right and bottom are exclusive, as GDI expects, so this covers each pixel of the picture.
  RECT Whole() const { return RECT{0, 0, m_width, m_height}; }

  void Fill(const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(m_dc, &rect, brush);
    DeleteObject(brush);
  }
  // A frame `width` pixels wide inside `rect`.
  void Frame(RECT rect, COLORREF colour, int width) {
    HBRUSH brush = CreateSolidBrush(colour);
    // FrameRect draws a border one pixel thick, so a thicker frame is made of nested ones. With
    // width 2 on a 100 x 40 canvas the rectangles are 0, 0, 100, 40 and then 1, 1, 99, 39. `rect`
    // is passed by value, so the caller's rectangle stays unchanged.
    for (int i = 0; i < width; ++i) {
      FrameRect(m_dc, &rect, brush);
      InflateRect(&rect, -1, -1);
    }
    DeleteObject(brush);
  }
  // Draws a filled polygon, closed from the last point back to the first. The pen has the fill's
  // colour, so the outline does not show as a separate line. Pen and brush are deselected before
  // they are deleted, which GDI requires.
  void Shape(const std::vector<POINT>& points, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old_brush = SelectObject(m_dc, brush);
    HGDIOBJ old_pen = SelectObject(m_dc, pen);
    Polygon(m_dc, points.data(), static_cast<int>(points.size()));
    SelectObject(m_dc, old_pen);
    SelectObject(m_dc, old_brush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
  // Draws `text` single-line and centred in `rect` with Arial of character height `height`; false with its width
  // when it does not fit between the margins.
  bool Label(const RECT& rect, const std::u16string& text, int height, int weight, COLORREF colour, int& width) {
    // A negative height asks GDI for the character height; a positive one would mean the cell
    // height, which includes internal leading and gives smaller letters.
    HFONT font = CreateFontW(-height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, ANTIALIASED_QUALITY, 0, u"Arial");
    HGDIOBJ old = SelectObject(m_dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(m_dc, text.c_str(), static_cast<int>(text.size()), &extent);
    width = extent.cx;
    // DrawTextW takes a pointer to a modifiable rectangle, so it gets a copy of the caller's
    // constant one.
    RECT box = rect;
    SetTextColor(m_dc, colour);
    DrawTextW(m_dc, text.c_str(), static_cast<int>(text.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(m_dc, old);
    DeleteObject(font);
    // The text has been drawn by now even when the answer is false; the caller decides whether
    // that is an error. In a rectangle 100 pixels wide, a text of up to 92 pixels fits.
    return width <= (rect.right - rect.left) - 2 * kLabelMargin;
  }

  std::vector<uint32_t> Pixels() const {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    platform::BitmapPixels(m_bitmap, width, height, pixels);
    return pixels;
  }
  int Width() const { return m_width; }
  int Height() const { return m_height; }

 private:
  int m_width;
  int m_height;
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
};

// A resource DIB (a BMP file without its file header) of the canvas, 24 bits per pixel.
bool ResourceDib(const Canvas& canvas, std::vector<uint8_t>& dib) {
  const std::vector<uint32_t> pixels = canvas.Pixels();
  std::vector<uint8_t> file;
  // The encoder produces a complete BMP file; dropping its file header leaves what a bitmap
  // resource holds: info header and pixel rows.
  if (!platform::EncodeBmp(pixels.data(), canvas.Width(), canvas.Height(), 24, file)) return false;
  dib.assign(file.begin() + kBmpFileHeaderSize, file.end());
  return true;
}

// A picture file of the Bitmaps folder, kept until every output has been made.
struct PictureFile {
  std::string path;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  int bits_per_pixel = 24;
};

// Everything uidata writes, made first so that a source error leaves the output folder as it was.
struct Outputs {
  // Finished byte strings: the screen descriptions and the metafiles, which MakeUiData writes
  // unchanged.
  std::vector<std::pair<std::string, std::string>> files;  // host path, bytes
  // One entry for each language: the bundle's host path and its resources.
  std::vector<std::pair<std::string, std::vector<platform::BundleResource>>> bundles;
  // Pictures stay as pixels here and are encoded as BMP only when MakeUiData saves them.
  std::vector<PictureFile> pictures;
};

// Copies the pixels out of the canvas, so the canvas and its GDI objects can go while the picture
// waits to be written.
void KeepPicture(const Canvas& canvas, const std::string& path, int bits_per_pixel, Outputs& outputs) {
  outputs.pictures.push_back(PictureFile{path, canvas.Width(), canvas.Height(), canvas.Pixels(), bits_per_pixel});
}

// Reads a decimal side length from 1 to kMaxPictureSide; signs, blanks and other characters are
// refused. On failure `value` may already hold a partial number, so callers must not use it then.
bool ParseSide(const std::string& text, int& value) {
  // Four digits are enough for the largest side and keep the sum at 9999 at most, so the
  // multiplication below cannot overflow.
  if (text.empty() || text.size() > 4) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value > 0 && value <= kMaxPictureSide;
}

// Reads a decimal resource id from 0 to 65535. Unlike ParseSide it accepts 0, and it leaves `id`
// untouched on failure.
bool ParseId(const std::string& text, WORD& id) {
  // Five digits give at most 99999, which fits a long; the range check after the loop then turns
  // away 65536 and above.
  if (text.empty() || text.size() > 5) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 0xFFFF) return false;
  id = static_cast<WORD>(value);
  return true;
}

// The rectangle of [section] key, which must exist and have a drawable size.
bool SectionRect(const ScreenDescription& screen, const std::string& section, const std::string& key,
                 const std::string& where, ControlRect& rect, std::string& error) {
  const IniSection* found = screen.Find(section);
  // A missing section and a missing key both end as a null value and share one error message.
  const std::string* value = found ? found->Find(key) : nullptr;
  if (!value) {
    error = where + "no key " + key + " in [" + section + "]";
    return false;
  }
  rect = ParseControlRect(*value);
  // The bounds are checked before any Canvas is made from the rectangle, since its constructor
  // multiplies width by height to size the pixel buffer.
  if (rect.Width() <= 0 || rect.Height() <= 0 || rect.Width() > kMaxPictureSide || rect.Height() > kMaxPictureSide) {
    error = where + "[" + section + "] " + key + " has no drawable size";
    return false;
  }
  return true;
}

// Reads the Size key of a section. A missing section, a missing key, an unreadable value and a
// side outside 1 to kMaxPictureSide all give the same error. After success the section is known to
// exist, which DrawDialogBackground relies on.
bool SectionSize(const ScreenDescription& screen, const std::string& section, const std::string& where, int& width,
                 int& height, std::string& error) {
  const IniSection* found = screen.Find(section);
  const std::string* value = found ? found->Find("Size") : nullptr;
  if (!value || !ParseSize(*value, width, height) || width <= 0 || height <= 0 || width > kMaxPictureSide ||
      height > kMaxPictureSide) {
    error = where + "[" + section + "] has no usable Size";
    return false;
  }
  return true;
}

// The bands a dialog background gives its text-face buttons (kinds 2 and 3 draw white text on it).
std::vector<RECT> TextFaceBands(const IniSection& section) {
  std::vector<RECT> bands;
  // Each value of the section is parsed as a control rectangle, whatever its key; those without a
  // style or of another kind drop out. The bands keep the order of the keys, and
  // DrawDialogBackground compares them in that order.
  for (const IniPair& pair : section.pairs) {
    const ControlRect rect = ParseControlRect(pair.value);
    const int kind = ControlKind(rect);
    if (rect.style && (kind == 2 || kind == 3)) bands.push_back(RECT{rect.left, rect.top, rect.right, rect.bottom});
  }
  return bands;
}

// Draws the label in bold and turns a label that is too wide into an error with both widths. For a
// button 60 pixels wide the message says that 52 fit. Since it also paints, it must run before
// AddPicture takes the canvas's pixels.
bool LabelFits(Canvas& canvas, const RECT& rect, const std::u16string& text, int height, COLORREF colour,
               const PictureLine& picture, WORD id, std::string& error) {
  int width = 0;
  if (canvas.Label(rect, text, height, FW_BOLD, colour, width)) return true;
  error = Where(picture) + "the label of picture " + std::to_string(id) + " is " + std::to_string(width) +
          " pixels wide; " + std::to_string(rect.right - rect.left - 2 * kLabelMargin) + " fit";
  return false;
}

// The pictures of one language's bundle while they are being drawn, with the ids already taken.
struct BundlePictures {
  std::vector<platform::BundleResource> resources;
  std::set<std::pair<bool, WORD>> ids;  // (icon, id): a resource drawn twice would leave one of the two unseen
};

// Encodes the canvas and appends it to the bundle under `id`. The canvas must be finished, because
// its pixels are read here.
bool AddPicture(BundlePictures& bundle, WORD id, const Canvas& canvas, const PictureLine& picture, bool icon,
                std::string& error) {
  // The icon flag is part of the key because icons and bitmaps are separate resource types: icon 5
  // and bitmap 5 may both exist, two bitmaps numbered 5 may not.
  if (!bundle.ids.emplace(icon, id).second) {
    error = Where(picture) + "picture " + std::to_string(id) + " is drawn twice";
    return false;
  }
  std::vector<uint8_t> dib;
  if (!ResourceDib(canvas, dib)) {
    error = Where(picture) + "cannot encode picture " + std::to_string(id);
    return false;
  }
  bundle.resources.push_back(platform::BundleResource{icon ? RT_ICON : RT_BITMAP, id, std::move(dib)});
  return true;
}

// The menu button's three pictures: normal, pressed (id + 1) and disabled (id + 3).
bool DrawMenuButton(BundlePictures& bundle, WORD id, const ControlRect& rect, const std::u16string& label,
                    const PictureLine& picture, std::string& error) {
  struct Look {
    WORD offset;
    COLORREF fill, frame, text;
  };
  // For id 100 this makes pictures 100, 101 and 103; 102 is not drawn here and stays free for
  // another line of the list.
  const Look looks[] = {{0, kMiddleColour, kLightColour, kWhite},
                        {1, kDarkColour, kLightColour, kPressedText},
                        {3, kDarkColour, kMiddleColour, kDisabledText}};
  for (const Look& look : looks) {
    Canvas canvas(rect.Width(), rect.Height());
    canvas.Fill(canvas.Whole(), look.fill);
    canvas.Frame(canvas.Whole(), look.frame, 2);
    // The || fixes the order: the label is painted first and only then is the picture encoded. The
    // sum with the offset cannot wrap, since DrawBundlePictures refuses menu ids above 65532.
    if (!LabelFits(canvas, canvas.Whole(), label, 14, look.text, picture, id, error) ||
        !AddPicture(bundle, static_cast<WORD>(id + look.offset), canvas, picture, false, error)) {
      return false;
    }
  }
  return true;
}

// An arrow pointing up and to the right, the program's mark, inside `box`.
std::vector<POINT> Arrow(const RECT& box) {
  const int w = box.right - box.left, h = box.bottom - box.top;
  // Places a point of a 16 x 16 grid in the box. Multiplying before dividing keeps the precision
  // of small boxes: in a box 24 wide, x = 2 gives 2 * 24 / 16 = 3, while 24 / 16 first would give
  // 2.
  auto at = [&](int x, int y) { return POINT{box.left + x * w / 16, box.top + y * h / 16}; };
  // In a 32 x 32 box at 0, 0 the corners are (4, 28), (16, 4), (28, 28) and (16, 20): the tip is
  // at the top centre and the last point is the notch in the base.
  return {at(2, 14), at(8, 2), at(14, 14), at(8, 10)};
}

// The map window's pictures: the vehicle marker on its key colour, the destination flag on white (its key), the
// direction arrows turned in 30-degree steps to the left, and the button column's skins (normal ID, pressed ID+1)
// with a short symbol.
bool DrawMapPicture(BundlePictures& bundle, const PictureLine& picture, std::string& error) {
  // In COLORREF order 0xFF0000 is pure blue and 0x0000FF pure red.
  constexpr COLORREF kVehicleKey = 0xFF0000;
  constexpr COLORREF kFlagKey = 0xFFFFFF;
  constexpr COLORREF kRed = 0x0000FF;
  // The side is odd, so there is a true middle pixel, 47 / 2 = 23, for the arrow to turn about.
  constexpr int kArrowSide = 47;
  constexpr double kStepRadians = 3.14159265359 / 6.0;
  const std::string where = Where(picture);
  const std::string& kind = picture.kind;
  WORD id = 0;
  // The arguments are read by position: vehicle and arrow need two, flag three and skin four, and
  // `picture` must arrive with that many.
  if (!ParseId(picture.args[0], id)) {
    error = where + "picture id " + picture.args[0] + " is not from 0 to 65535";
    return false;
  }
  int width = kArrowSide, height = kArrowSide;
  if (kind == "vehicle") {
    if (!ParseSide(picture.args[1], width)) {
      error = where + "vehicle size " + picture.args[1] + " is not from 1 to " + std::to_string(kMaxPictureSide);
      return false;
    }
    // A vehicle marker has a single size argument and is square.
    height = width;
  } else if (kind == "flag" || kind == "skin") {
    if (!ParseSide(picture.args[1], width) || !ParseSide(picture.args[2], height)) {
      error = where + "picture size is not from 1 to " + std::to_string(kMaxPictureSide);
      return false;
    }
  }
  if (kind == "vehicle") {
    Canvas canvas(width, height);
    canvas.Fill(canvas.Whole(), kVehicleKey);
    // The white arrow goes first and the smaller red one on top of it, so a white rim remains
    // around the red. In the other order the white would cover the red.
    canvas.Shape(Arrow(RECT{1, 1, width - 1, height - 1}), kWhite);
    canvas.Shape(Arrow(RECT{3, 3, width - 3, height - 3}), kRed);
    return AddPicture(bundle, id, canvas, picture, false, error);
  }
  if (kind == "flag") {
    // A chequered cloth on a pole whose foot is the picture's lower left corner (the point the map marks).
    Canvas canvas(width, height);
    canvas.Fill(canvas.Whole(), kFlagKey);
    canvas.Fill(RECT{0, 0, 2, height}, kBlack);
    // The lower limit of 2 keeps the loops below moving: for a width under 6, width / 6 is 0 and x
    // and y would never advance.
    const int cloth_right = width, cloth_bottom = height / 2, square = std::max(2, width / 6);
    // The squares at the right and lower edges are cut to the cloth. A 32 x 32 flag has squares of
    // 5 and a cloth 16 high, so the rows start at 0, 5, 10 and 15 and the last one is a single
    // pixel high.
    for (int y = 0; y < cloth_bottom; y += square) {
      for (int x = 2; x < cloth_right; x += square) {
        // Column and row number are added; an even sum is dark, so the square at the top next to
        // the pole is black.
        const bool dark = ((x - 2) / square + y / square) % 2 == 0;
        canvas.Fill(RECT{x, y, std::min(x + square, cloth_right), std::min(y + square, cloth_bottom)},
                    dark ? kBlack : kLightColour);
      }
    }
    return AddPicture(bundle, id, canvas, picture, false, error);
  }
  if (kind == "arrow") {
    int step = 0;
    // An empty or overlong text sets -1 before the loop, and the loop keeps -1 once it is there.
    // So "7" gives 7, "1a" goes from 1 to -1, and "12" parses but fails the range check.
    if (picture.args[1].size() != 1 && picture.args[1].size() != 2) step = -1;
    for (char c : picture.args[1]) step = c >= '0' && c <= '9' && step >= 0 ? step * 10 + (c - '0') : -1;
    if (step < 0 || step > 11) {
      error = where + "arrow step " + picture.args[1] + " is not from 0 to 11";
      return false;
    }
    // An arrow pointing ahead (up), turned counter-clockwise on the screen by the step.
    const double a = step * kStepRadians, c = std::cos(a), s = std::sin(a);
    // Offsets from the centre with y growing downwards, so the tip at y = -19 is up. No corner is
    // farther than 19 from the centre, so at any turn the arrow stays between pixels 4 and 42,
    // clear of the frame.
    const int shape[][2] = {{0, -19}, {-12, -2}, {-5, -2}, {-5, 17}, {5, 17}, {5, -2}, {12, -2}};
    std::vector<POINT> points;
    for (const auto& q : shape) {
      // With y pointing down, these signs turn the shape counter-clockwise as seen. At step 3 (90
      // degrees, c = 0, s = 1) the tip (0, -19) becomes (-19, 0) and lands on pixel (4, 23),
      // pointing left.
      const double x = q[0] * c + q[1] * s, y = -q[0] * s + q[1] * c;
      points.push_back(POINT{static_cast<LONG>(std::lround(kArrowSide / 2 + x)),
                             static_cast<LONG>(std::lround(kArrowSide / 2 + y))});
    }
    Canvas canvas(kArrowSide, kArrowSide);
    canvas.Fill(canvas.Whole(), kDarkColour);
    canvas.Frame(canvas.Whole(), kLightColour, 1);
    canvas.Shape(points, kWhite);
    return AddPicture(bundle, id, canvas, picture, false, error);
  }
  // skin ID W H SYMBOL
  if (id == 0xFFFF) {
    error = where + "the pressed skin " + picture.args[0] + "+1 goes beyond 65535";
    return false;
  }
  // Each byte becomes one UTF-16 unit without decoding, so the symbol has to be plain ASCII to
  // appear as written.
  std::u16string symbol(picture.args[3].begin(), picture.args[3].end());
  for (const WORD face : {id, static_cast<WORD>(id + 1)}) {
    Canvas canvas(width, height);
    canvas.Fill(canvas.Whole(), face == id ? kMiddleColour : kDarkColour);
    canvas.Frame(canvas.Whole(), kLightColour, 1);
    // The font follows the skin's height: a skin 40 pixels high gets characters of height 32. A
    // symbol that does not fit is reported under the normal id for both faces.
    if (!LabelFits(canvas, canvas.Whole(), symbol, height - 8, face == id ? kWhite : kPressedText, picture, id,
                   error) ||
        !AddPicture(bundle, face, canvas, picture, false, error)) {
      return false;
    }
  }
  return true;
}

// Draws the pictures of the list that belong in one language's bundle. It runs once for each
// language, because labels and the sizes taken from the Screen section depend on the language. It
// stops at the first error.
bool DrawBundlePictures(const UiSources& sources, const std::string& code, BundlePictures& bundle,
                        std::string& error) {
  // at() throws for an unknown code; ReadUiSources has filled both maps for each language in
  // kLanguages.
  const ScreenDescription& screen = sources.screens.at(code);
  const std::map<WORD, std::u16string>& strings = sources.strings.at(code);
  for (const PictureLine& picture : sources.pictures) {
    const std::string where = Where(picture);
    const std::string& kind = picture.kind;
    if (kind == "vehicle" || kind == "flag" || kind == "arrow" || kind == "skin") {
      if (!DrawMapPicture(bundle, picture, error)) return false;
      continue;
    }
    // The kinds splash, background, dialog and metafile become files in the Bitmaps folder and are
    // left to MakeBitmapsFolder.
    if (kind != "menu" && kind != "button" && kind != "plate" && kind != "indicator" && kind != "logo" &&
        kind != "icon") {
      continue;
    }
    WORD id = 0;
    if (!ParseId(picture.args[0], id)) {
      error = where + "picture id " + picture.args[0] + " is not from 0 to 65535";
      return false;
    }
    ControlRect rect;
    // These three take their size from a key of this language's [Screen] section, named by the
    // second argument, so the picture matches the place the control has there.
    if (kind == "menu" || kind == "indicator" || kind == "logo") {
      if (!SectionRect(screen, "Screen", picture.args[1], where, rect, error)) return false;
    } else if (kind == "icon") {
      int side = 0;
      if (!ParseSide(picture.args[1], side)) {
        error = where + "icon size " + picture.args[1] + " is not from 1 to " + std::to_string(kMaxPictureSide);
        return false;
      }
      // Only right and bottom are set, so this relies on left and top of a new ControlRect being
      // 0; Width() and Height() then equal the side.
      rect.right = rect.bottom = side;
    } else {
      if (!ParseSide(picture.args[1], rect.right) || !ParseSide(picture.args[2], rect.bottom)) {
        error = where + "picture size is not from 1 to " + std::to_string(kMaxPictureSide);
        return false;
      }
    }
    if (kind == "menu") {
      // The highest id used is id + 3, so 65532 is the last one accepted.
      if (id > 0xFFFF - 3) {
        error = where + "menu picture ids " + picture.args[0] + " to " + picture.args[0] + "+3 go beyond 65535";
        return false;
      }
      // The picture id is also the string id of its label. The lookup is direct here, without the
      // special cases that DialogItemText has for ids 1 and 2.
      const auto label = strings.find(id);
      if (label == strings.end()) {
        error = where + "no string " + std::to_string(id) + " for the label";
        return false;
      }
      if (!DrawMenuButton(bundle, id, rect, label->second, picture, error)) return false;
      continue;
    }
    Canvas canvas(rect.Width(), rect.Height());
    if (kind == "button" || kind == "plate") {
      canvas.Fill(canvas.Whole(), kMiddleColour);
      canvas.Frame(canvas.Whole(), kDarkColour, 1);
      // DialogItemText gives id 1 a fixed text and id 2 the text of string 320, so the label can
      // come from another string than the picture's number. A plate shows no label, so only a
      // button fails on an empty one.
      const std::u16string label = DialogItemText(strings, id);
      if (kind == "button" && label.empty()) {
        error = where + "no string " + std::to_string(id) + " for the label";
        return false;
      }
      if (kind == "button" && !LabelFits(canvas, canvas.Whole(), label, 12, kWhite, picture, id, error)) return false;
    } else if (kind == "indicator") {
      canvas.Fill(canvas.Whole(), kBlack);
      canvas.Frame(canvas.Whole(), kFixColour, 1);
      int width = 0;
      // The return value is not looked at: here a text wider than the margins allow is no error,
      // unlike the labels drawn through LabelFits.
      canvas.Label(canvas.Whole(), u"GPS", rect.Height() - 4, FW_BOLD, kLightColour, width);
    } else if (kind == "logo") {
      // A picture button: the pressed picture (the next id) swaps the background for the middle colour.
      if (id == 0xFFFF) {
        error = where + "the logo's pressed picture " + picture.args[0] + "+1 goes beyond 65535";
        return false;
      }
      for (const WORD face : {id, static_cast<WORD>(id + 1)}) {
        Canvas logo(rect.Width(), rect.Height());
        logo.Fill(logo.Whole(), face == id ? kDarkColour : kMiddleColour);
        // The arrow takes a square of half the height, centred and 2 pixels down; the name is
        // centred in the lower half. For 120 x 60 the arrow's box is 45, 2, 75, 32 and the text
        // runs from y = 30 to 60.
        const int mark = rect.Height() / 2;
        logo.Shape(Arrow(RECT{(rect.Width() - mark) / 2, 2, (rect.Width() + mark) / 2, 2 + mark}), kLightColour);
        const RECT text{0, mark, rect.Width(), rect.Height()};
        if (!LabelFits(logo, text, u"Travonix", 14, kLightColour, picture, id, error) ||
            !AddPicture(bundle, face, logo, picture, false, error)) {
          return false;
        }
      }
      // Both faces have been added inside the loop, so the common AddPicture call below must be
      // passed over.
      continue;
    } else {
      canvas.Fill(canvas.Whole(), kMiddleColour);
      canvas.Shape(Arrow(canvas.Whole()), kWhite);
    }
    if (!AddPicture(bundle, id, canvas, picture, kind == "icon", error)) return false;
  }
  return true;
}

bool MakeBundle(const UiSources& sources, const Language& language, const std::string& out_folder, Outputs& outputs,
                std::string& error) {
  // The bundle is collected in the order strings, accelerator tables, pictures. It reaches
  // `outputs` only at the end, so a drawing error adds no partial bundle.
  std::vector<platform::BundleResource> resources = platform::StringTableResources(sources.strings.at(language.code));
  // The accelerator tables do not depend on the language; every bundle gets the same ones.
  for (const auto& [table, entries] : sources.accelerators) {
    resources.push_back(platform::BundleResource{RT_ACCELERATOR, table, platform::EncodeAcceleratorResource(entries)});
  }
  BundlePictures pictures;
  if (!DrawBundlePictures(sources, language.code, pictures, error)) return false;
  // The encoded pictures are moved rather than copied; `pictures` is not used afterwards.
  for (platform::BundleResource& resource : pictures.resources) resources.push_back(std::move(resource));
  outputs.bundles.emplace_back(out_folder + "/" + BundleName(language), std::move(resources));
  return true;
}

// A dialog background: the light panel in a dark frame, dark bands behind the text-face buttons. Drawn from the
// first language's section; the others must place them alike, since the folder is shared.
bool DrawDialogBackground(const UiSources& sources, const PictureLine& picture, const std::string& path,
                          Outputs& outputs, std::string& error) {
  const std::string& section_name = picture.args[1];
  int width = 0, height = 0;
  std::vector<RECT> bands;
  for (const Language& language : kLanguages) {
    const ScreenDescription& screen = sources.screens.at(language.code);
    int w = 0, h = 0;
    if (!SectionSize(screen, section_name, Where(picture), w, h, error)) return false;
    // Find cannot return null here, because SectionSize has just succeeded for the same section.
    std::vector<RECT> b = TextFaceBands(*screen.Find(section_name));
    // The address tells the first language, which only sets the reference values. The counts are
    // compared before std::equal, which would otherwise read past the end of `bands` when this
    // language has more. The same bands in another key order count as different.
    if (&language != &kLanguages[0] && (w != width || h != height || b.size() != bands.size() ||
                                        !std::equal(b.begin(), b.end(), bands.begin(),
                                                    [](const RECT& x, const RECT& y) { return EqualRect(&x, &y); }))) {
      error = Where(picture) + "[" + section_name + "] differs between the languages in size or text-face buttons, " +
              "but " + picture.args[0] + " is shared";
      return false;
    }
    width = w;
    height = h;
    bands = std::move(b);
  }
  Canvas canvas(width, height);
  canvas.Fill(canvas.Whole(), kLightColour);
  canvas.Frame(canvas.Whole(), kDarkColour, 2);
  // The bands come after the frame, so a band that reaches the edge covers the frame there.
  for (const RECT& band : bands) canvas.Fill(band, kDarkColour);
  KeepPicture(canvas, path, 8, outputs);
  return true;
}

// The main menu's background: four colours only, so it fits a "2bp" picture.
bool DrawMenuBackground(const UiSources& sources, const PictureLine& picture, const std::string& path,
                        Outputs& outputs, std::string& error) {
  int width = 0, height = 0;
  // Only the first language's [Screen] size is used; the others are not compared here.
  if (!SectionSize(sources.screens.at(kLanguages[0].code), "Screen", Where(picture), width, height, error)) {
    return false;
  }
  Canvas canvas(width, height);
  canvas.Fill(canvas.Whole(), kDarkColour);
  // The layout is given for a height of 320 and scaled: at 320 the title ends at 36 and the footer
  // starts at 256, at 240 they lie at 27 and 192. The lines between them keep their thickness at
  // any size.
  const int title = height * 36 / 320, footer = height * 256 / 320;
  canvas.Fill(RECT{0, 0, width, title}, kMiddleColour);
  canvas.Fill(RECT{0, title, width, title + 2}, kLightColour);
  canvas.Fill(RECT{0, title + 2, width, title + 3}, kBlack);
  canvas.Fill(RECT{0, footer - 2, width, footer}, kLightColour);
  canvas.Fill(RECT{0, footer, width, height}, kMiddleColour);
  std::set<uint32_t> colours;
  // The top byte is masked off, since it is not part of the colour and could make equal colours
  // count as different.
  for (uint32_t pixel : canvas.Pixels()) colours.insert(pixel & 0xFFFFFF);
  // The count is taken from the finished pixels, so it also catches a new fill added above with a
  // fifth colour, before the picture is kept at 2 bits per pixel.
  if (colours.size() > 4) {
    error = Where(picture) + "the menu background has more than the four colours of a 2bp picture";
    return false;
  }
  KeepPicture(canvas, path, 2, outputs);
  return true;
}

// The start picture: a gradient of the palette, the program's mark and name.
bool DrawSplash(const PictureLine& picture, const std::string& path, Outputs& outputs, std::string& error) {
  int width = 0, height = 0;
  if (!ParseSide(picture.args[1], width) || !ParseSide(picture.args[2], height)) {
    error = Where(picture) + "splash size is not from 1 to " + std::to_string(kMaxPictureSide);
    return false;
  }
  Canvas canvas(width, height);
  for (int y = 0; y < height; ++y) {
    // Blends one 8-bit channel, chosen by its shift, from the dark to the middle colour. With 10
    // and 50 at row 160 of 320 the result is 10 + 40 * 160 / 320 = 30. The channels are blended
    // apart, because in a sum over the whole number one would carry into the next.
    auto mix = [&](int shift) {
      const int a = (kDarkColour >> shift) & 0xFF, b = (kMiddleColour >> shift) & 0xFF;
      return static_cast<COLORREF>((a + (b - a) * y / height) & 0xFF) << shift;
    };
    canvas.Fill(RECT{0, y, width, y + 1}, mix(0) | mix(8) | mix(16));
  }
  canvas.Frame(canvas.Whole(), kLightColour, 2);
  // At 240 x 320 the mark is 106 pixels wide in the box 67, 40, 173, 146; the name is centred
  // between y = 160 and 240 and the second line between 240 and 316.
  const int mark = height / 3;
  canvas.Shape(Arrow(RECT{(width - mark) / 2, height / 8, (width + mark) / 2, height / 8 + mark}), kLightColour);
  // Label needs somewhere to put the width, but it is not used: a small splash clips its text
  // instead of failing.
  int text_width = 0;
  canvas.Label(RECT{0, height / 2, width, height * 3 / 4}, u"Travonix", height / 6, FW_BOLD, kWhite, text_width);
  canvas.Label(RECT{0, height * 3 / 4, width, height - 4}, u"Navigation", height / 10, FW_NORMAL, kLightColour,
               text_width);
  KeepPicture(canvas, path, 24, outputs);
  return true;
}

// A dialog background as an enhanced metafile, in the dialog's own units (origin 0, 0, extent its Size): the panel
// and frame, a mark and its rings, rules and corner ornaments, and two small captions beside the OK button. It uses
// every record the player draws, so the shipped picture exercises all of them.
bool DrawMetafileBackground(const UiSources& sources, const PictureLine& picture, const std::string& path,
                            Outputs& outputs, std::string& error) {
  const std::string& section_name = picture.args[1];
  int width = 0, height = 0;
  for (const Language& language : kLanguages) {
    int w = 0, h = 0;
    if (!SectionSize(sources.screens.at(language.code), section_name, Where(picture), w, h, error)) return false;
    // Only the sizes must agree between the languages, because nothing in this picture depends on
    // where the controls are.
    if (&language != &kLanguages[0] && (w != width || h != height)) {
      error = Where(picture) + "[" + section_name + "] differs between the languages in size, but " +
              picture.args[0] + " is shared";
      return false;
    }
    width = w;
    height = h;
  }
  // Slots count from 1, because index 0 of a metafile's handle table stands for the metafile
  // itself. A new slot must also be added to the deletion loop near the end.
  enum Slot : uint32_t { kPanelBrush = 1, kFramePen, kHollowBrush, kRulePen, kMarkBrush, kCaptionFont };
  EmfWriter emf(width, height);
  emf.SetWindowOrg(0, 0);
  emf.SetWindowExt(width, height);
  emf.SetBkMode(TRANSPARENT);
  emf.CreateBrush(kPanelBrush, BS_SOLID, kLightColour);
  emf.SelectObject(kPanelBrush);
  emf.SelectStockObject(NULL_PEN);
  // With the null pen GDI leaves out the right column and the bottom row of a rectangle, so one
  // more unit each way is needed to cover the whole extent.
  emf.Rectangle(RECT{0, 0, width + 1, height + 1});
  emf.CreatePen(kFramePen, PS_SOLID, 2, kDarkColour);
  emf.SelectObject(kFramePen);
  // The frame needs a hollow brush; with the panel brush still selected, its rectangle would be
  // filled again.
  emf.CreateBrush(kHollowBrush, BS_NULL, 0);
  emf.SelectObject(kHollowBrush);
  // A pen 2 units wide lies half on each side of its line, so the rectangle starts at 1 to keep
  // the outer half inside the picture.
  emf.Rectangle(RECT{1, 1, width, height});
  // The mark: a disc with two rings behind the title's left end.
  emf.CreateBrush(kMarkBrush, BS_SOLID, kMiddleColour);
  emf.SelectObject(kMarkBrush);
  emf.SelectStockObject(NULL_PEN);
  // The disc is a tenth of the height, but at least 4 units. At height 200 it spans 4 to 24 and
  // the ring around it 2 to 26.
  const int mark = std::max(4, height / 10);
  emf.Ellipse(RECT{4, 4, 4 + mark, 4 + mark});
  emf.SelectObject(kFramePen);
  // Without the null brush the ring's ellipse would paint over the disc drawn just before.
  emf.SelectStockObject(NULL_BRUSH);
  emf.Ellipse(RECT{2, 2, 6 + mark, 6 + mark});
  // Rules: one under the title band, one above the button row.
  emf.CreatePen(kRulePen, PS_SOLID, 1, kMiddleColour);
  emf.SelectObject(kRulePen);
  // Positions are given for a height of 200 and scaled: there the rules lie at 36 and 160, at
  // height 100 at 18 and 80.
  const int title_rule = height * 36 / 200, button_rule = height * 160 / 200;
  emf.MoveTo(8, title_rule);
  emf.LineTo(width - 8, title_rule);
  // The rule rises 3 units to a small peak in the middle. The 16-bit records are wide enough, as
  // SectionSize limits both sides to kMaxPictureSide.
  emf.Polyline16({{8, button_rule}, {width / 2 - 4, button_rule}, {width / 2, button_rule - 3},
                  {width / 2 + 4, button_rule}, {width - 8, button_rule}});
  // Corner ornaments: filled triangles in the lower corners, open hooks in the upper right.
  emf.SelectObject(kMarkBrush);
  emf.SelectStockObject(WHITE_PEN);
  emf.Polygon16({{width - 3, height - 3}, {width - 15, height - 3}, {width - 3, height - 15}});
  emf.PolyPolygon16({{{3, height - 3}, {15, height - 3}, {3, height - 15}},
                     {{7, height - 7}, {10, height - 7}, {7, height - 10}}});
  emf.SelectObject(kFramePen);
  emf.PolyPolyline16({{{width - 16, 4}, {width - 4, 4}, {width - 4, 16}},
                      {{width - 12, 8}, {width - 8, 8}, {width - 8, 12}}});
  // Captions beside the OK button: the program's name centred on the left, "Navigation" right-aligned.
  LOGFONTW font{};
  // Negative for character height, as in Canvas::Label; 6 is the smallest size used, reached at
  // heights below 140.
  font.lfHeight = -std::max(6, height / 20);
  font.lfWeight = FW_BOLD;
  const std::u16string face = u"Arial";
  // `font` was zeroed at its definition, so the name stays terminated although only its letters
  // are copied.
  std::copy(face.begin(), face.end(), font.lfFaceName);
  emf.CreateFont(kCaptionFont, font);
  emf.SelectObject(kCaptionFont);
  const int caption_y = height * 172 / 200;
  // The alignment decides what the x of TextOut means: the middle of the text here, its right end
  // after the next change.
  emf.SetTextAlign(TA_CENTER | TA_TOP);
  emf.TextOut(width * 42 / 220, caption_y, u"Travonix");
  emf.SetTextAlign(TA_RIGHT | TA_TOP);
  emf.TextOut(width - 10, caption_y, u"Navigation");
  // Stock objects replace the created pen, brush and font, so none of them is still selected when
  // the loop below deletes it.
  emf.SelectStockObject(BLACK_PEN);
  emf.SelectStockObject(WHITE_BRUSH);
  emf.SelectStockObject(SYSTEM_FONT);
  for (uint32_t slot : {kPanelBrush, kFramePen, kHollowBrush, kRulePen, kMarkBrush, kCaptionFont}) {
    emf.DeleteObject(slot);
  }
  const std::vector<uint8_t> bytes = emf.Finish();
  // A metafile is complete as bytes, so it joins the plain files and not the pictures that still
  // need BMP encoding.
  outputs.files.emplace_back(path, std::string(bytes.begin(), bytes.end()));
  return true;
}

// Draws the pictures that are files rather than bundle resources. The folder is shared by the
// languages, so this runs once, and the path of each file is made from the first argument of its
// line.
bool MakeBitmapsFolder(const UiSources& sources, const std::string& folder, Outputs& outputs, std::string& error) {
  std::set<std::string> names;
  for (const PictureLine& picture : sources.pictures) {
    if (picture.kind != "splash" && picture.kind != "background" && picture.kind != "dialog" &&
        picture.kind != "metafile") {
      continue;
    }
    const std::string& name = picture.args[0];
    // Separators, a colon or a leading dot could lead out of the folder or make a hidden file, so
    // such names are refused.
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name[0] == '.') {
      error = Where(picture) + "picture file " + name + " must be a plain file name";
      return false;
    }
    std::string lower = name;
    // Names are compared in lower case, so "Main.bmp" and "main.BMP" count as the same file, as
    // they would on a file system that ignores case. Only A to Z are changed, and the file keeps
    // the spelling of the list.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (!names.insert(lower).second) {
      error = Where(picture) + "picture file " + name + " is drawn twice";
      return false;
    }
    const std::string path = folder + "/" + name;
    bool done = false;
    if (picture.kind == "splash") {
      done = DrawSplash(picture, path, outputs, error);
    } else if (picture.kind == "background") {
      done = DrawMenuBackground(sources, picture, path, outputs, error);
    } else if (picture.kind == "dialog") {
      done = DrawDialogBackground(sources, picture, path, outputs, error);
    } else {
      done = DrawMetafileBackground(sources, picture, path, outputs, error);
    }
    if (!done) return false;
  }
  return true;
}

// Checks one direction only: whatever `a` has must be in `b`. ReadUiSources calls it both ways to
// make the two sets equal. Values are not compared, since texts and positions may differ between
// languages.
bool SameSectionsAndKeys(const ScreenDescription& a, const ScreenDescription& b, const std::string& a_name,
                         const std::string& b_name, std::string& error) {
  for (const IniSection& section : a.sections) {
    const IniSection* other = b.Find(section.name);
    if (!other) {
      error = b_name + ": no section [" + section.name + "] (" + a_name + " has it)";
      return false;
    }
    for (const IniPair& pair : section.pairs) {
      if (!other->Find(pair.key)) {
        error = b_name + ": no key " + pair.key + " in [" + section.name + "] (" + a_name + " has it)";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// The text for a dialog item: ids 1 and 2 are special, other ids name their own string. An unknown
// id gives an empty text, which DrawBundlePictures reports for buttons.
std::u16string DialogItemText(const std::map<WORD, std::u16string>& strings, int id) {
  if (id == 1) return u"O.K.";
  const auto found = strings.find(static_cast<WORD>(id == 2 ? 320 : id));
  // The range test is needed because the cast above wraps: 65537 would find string 1. It comes
  // after the lookup but decides whether the result counts.
  return id >= 0 && id <= 0xFFFF && found != strings.end() ? found->second : std::u16string();
}

// Reads and cross-checks all sources, stopping at the first error. On failure `out` holds only
// what had been read so far and must not be used.
bool ReadUiSources(const std::string& data_folder, UiSources& out, std::string& error) {
  out = UiSources{};
  std::string text;
  for (const Language& language : kLanguages) {
    const std::string screen_name = ScreenDescriptionName(language);
    if (!ReadSourceFile(data_folder + "/" + screen_name, text, error) ||
        !ReadScreenDescription(text, screen_name, out.screens[language.code], error)) {
      return false;
    }
    // The text is stored as read, because MakeUiData converts it to UTF-16 for the output. It must
    // be copied here, before `text` is reused for the strings file.
    out.screen_texts[language.code] = text;
    if (!ReadSourceFile(data_folder + "/" + language.strings_file, text, error) ||
        !ReadStrings(text, language.strings_file, out.strings[language.code], error)) {
      return false;
    }
  }
  // This needs all screens loaded, so it is a loop of its own. Comparing each language with the
  // first in both directions is enough to make all of them alike; the first compared with itself
  // passes.
  for (const Language& language : kLanguages) {
    const Language& first = kLanguages[0];
    if (!SameSectionsAndKeys(out.screens[first.code], out.screens[language.code], ScreenDescriptionName(first),
                             ScreenDescriptionName(language), error) ||
        !SameSectionsAndKeys(out.screens[language.code], out.screens[first.code], ScreenDescriptionName(language),
                             ScreenDescriptionName(first), error)) {
      return false;
    }
  }
  if (!ReadSourceFile(data_folder + "/accelerators.txt", text, error) ||
      !ReadAccelerators(text, "accelerators.txt", out.accelerators, error) ||
      !ReadSourceFile(data_folder + "/pictures.txt", text, error) ||
      !ReadPictureList(text, "pictures.txt", out.pictures, error)) {
    return false;
  }
  return true;
}

// Works in two phases: everything is read, drawn and encoded into `outputs` first, and the output
// folder is touched only after that. New checks on the sources belong before the folder is
// created.
bool MakeUiData(const std::string& data_folder, const std::string& out_folder, std::string& error) {
  UiSources sources;
  if (!ReadUiSources(data_folder, sources, error)) return false;
  const std::string bitmaps = out_folder + "/Bitmaps";
  Outputs outputs;
  for (const Language& language : kLanguages) {
    outputs.files.emplace_back(out_folder + "/" + ScreenDescriptionName(language),
                               ScreenDescriptionUtf16(sources.screen_texts[language.code]));
    if (!MakeBundle(sources, language, out_folder, outputs, error)) return false;
  }
  if (!MakeBitmapsFolder(sources, bitmaps, outputs, error)) return false;

  std::error_code failure;
  // Creates the output folder too when it is missing, as it is the parent of Bitmaps. An existing
  // folder is no error, and the error_code form reports failure without throwing.
  std::filesystem::create_directories(bitmaps, failure);
  if (failure) {
    error = "cannot create " + bitmaps + ": " + failure.message();
    return false;
  }
  // Writing stops at the first failure; files written before it keep their new contents.
  for (const auto& [path, bytes] : outputs.files) {
    if (!platform::ReplaceFileContents(path, bytes)) {
      error = "cannot write " + path;
      return false;
    }
  }
  for (const auto& [path, resources] : outputs.bundles) {
    if (!platform::WriteResourceBundle(path, resources)) {
      error = "cannot write " + path;
      return false;
    }
  }
  for (const PictureFile& picture : outputs.pictures) {
    // The bitmap is deleted before the result is examined, so the early return on a failed save
    // does not leak it.
    HBITMAP bitmap = platform::CreateBitmapFromPixels(picture.width, picture.height, picture.pixels.data());
    const bool written = bitmap && platform::SaveBmp(bitmap, picture.path, picture.bits_per_pixel);
    DeleteObject(bitmap);
    if (!written) {
      error = "cannot write " + picture.path;
      return false;
    }
  }
  return true;
}

}  // namespace uidata
