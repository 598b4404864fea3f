// Font realisation and glyph rendering through FreeType: fixed files, light hinting, grey or monochrome
// coverage, integer advances from the unhinted outline widths, so every run draws the same pixels.
#include "platform/gdi/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <sys/stat.h>

#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"

namespace platform::gdi {
namespace {

// FreeType is started on the first call and the result kept in a function-local static. A failed
// start stores nullptr and is not retried, which is why Realize tests the result before opening a
// face.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return static_cast<FT_Library>(nullptr);
    return lib;
  }();
  return library;
}

// Stops at the first NUL because the caller passes the whole fixed-size face array, padding
// included. A non-ASCII character becomes '?', so such a name matches none of the names in
// FamilyFor and gets its fallback.
std::string Lower(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c == 0) break;
    out += static_cast<char>(c < 128 ? std::tolower(static_cast<int>(c)) : '?');
  }
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct Family {
  const char* regular;
  const char* bold;
  const char* italic;
  const char* bold_italic;
};

constexpr Family kLiberationSans{"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                                 "LiberationSans-Italic.ttf", "LiberationSans-BoldItalic.ttf"};
constexpr Family kDejaVuSans{"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                             "DejaVuSans-BoldOblique.ttf"};
constexpr Family kLiberationMono{"LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf",
                                 "LiberationMono-Italic.ttf", "LiberationMono-BoldItalic.ttf"};
constexpr Family kLiberationSerif{"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf",
                                  "LiberationSerif-Italic.ttf", "LiberationSerif-BoldItalic.ttf"};

// Expects the lower-case form made by Lower; the comparison is exact. An unlisted or empty name
// gets Liberation Sans.
const Family& FamilyFor(const std::string& face) {
  if (face == "verdana" || face == "microsoft sans serif" || face == "tahoma") return kDejaVuSans;
  if (face == "courier new" || face == "courier") return kLiberationMono;
  if (face == "times new roman" || face == "times") return kLiberationSerif;
  return kLiberationSans;
}

// The directories are tried in order and the first regular file wins, so the "font.dir" setting
// overrides the system directories. An empty result means no directory has the file.
std::string FindFile(const char* name) {
  std::vector<std::string> dirs;
  if (auto dir = Setting("font.dir")) dirs.push_back(*dir);
  dirs.push_back("/usr/share/fonts/truetype/liberation");
  dirs.push_back("/usr/share/fonts/truetype/liberation2");
  dirs.push_back("/usr/share/fonts/truetype/dejavu");
  for (const std::string& dir : dirs) {
    std::string path = dir + "/" + name;
    if (FileExists(path)) return path;
  }
  return {};
}

const char* Pick(const Family& f, bool bold, bool italic) {
  return bold ? (italic ? f.bold_italic : f.bold) : (italic ? f.italic : f.regular);
}

}  // namespace

// Within one family the exact style is tried first and then the regular file, before moving to the
// next family: Courier New bold without its bold file gives LiberationMono-Regular, not
// LiberationSans-Bold. The family therefore counts for more than the weight or slant.
std::string FontFileFor(const LOGFONTW& log) {
  bool bold = log.lfWeight >= FW_SEMIBOLD;
  bool italic = log.lfItalic != 0;
  const Family& family = FamilyFor(Lower(std::u16string(log.lfFaceName, LF_FACESIZE)));
  for (const Family* f : {&family, &kLiberationSans, &kDejaVuSans}) {
    std::string path = FindFile(Pick(*f, bold, italic));
    if (!path.empty()) return path;
    path = FindFile(f->regular);
    if (!path.empty()) return path;
  }
  return {};
}

RealizedFont::~RealizedFont() {
  if (m_face) FT_Done_Face(static_cast<FT_Face>(m_face));
}

std::shared_ptr<RealizedFont> Realize(const LOGFONTW& log, int dpi) {
  // Rotated map labels ask for many angles; the cache keeps the most recent realisations only. Fonts in use
  // stay alive through their shared pointers.
  constexpr size_t kMaxCachedFonts = 64;
  static std::map<std::string, std::shared_ptr<RealizedFont>> cache;
  static std::deque<std::string> order;
  // The key is the raw bytes of the whole LOGFONT plus the resolution, so two requests differing
  // in one field are separate entries, even if they end up with the same file and size.
  std::string key(reinterpret_cast<const char*>(&log), sizeof log);
  key += std::to_string(dpi);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // Eviction follows insertion order, and a cache hit does not move an entry back. `order` and
  // `cache` must hold the same keys: the key is queued below and the font is stored at the end on
  // every path, including when no file opens.
  if (cache.size() >= kMaxCachedFonts) {
    cache.erase(order.front());
    order.pop_front();
  }
  order.push_back(key);

  auto font = std::make_shared<RealizedFont>();
  font->m_log = log;
  std::string path = FontFileFor(log);
  FT_Face face = nullptr;
  // When this fails the font keeps its default metrics and a null face, but is still cached, so
  // the search for files is not repeated while the entry lasts.
  if (Library() && !path.empty() && FT_New_Face(Library(), path.c_str(), 0, &face) == 0) {
    font->m_face = face;
    int upem = face->units_per_EM ? face->units_per_EM : 2048;
    int win_ascent = face->ascender, win_descent = -face->descender;
    // The OS/2 window metrics replace the face's own ascender and descender if present and
    // non-zero. The face's descender is negative below the baseline, hence the sign change above;
    // usWinDescent is already positive.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->usWinAscent) {
      win_ascent = os2->usWinAscent;
      win_descent = os2->usWinDescent;
    }
    int em;
    // A negative height is the em size itself; a positive one is the cell height, ascent plus
    // descent, and has to be converted. With 2048 units per em and window metrics 1854 + 434, a
    // height of 16 gives 16 * 2048 / 2288 = 14.3, so an em of 14.
    if (log.lfHeight < 0) {
      em = -log.lfHeight;
    } else if (log.lfHeight > 0) {
      em = static_cast<int>(std::lround(static_cast<double>(log.lfHeight) * upem / (win_ascent + win_descent)));
    } else {
      // Adding 36, half the divisor, rounds to nearest: at 96 dpi (768 + 36) / 72 gives 11 pixels.
      em = (8 * dpi + 36) / 72;  // 8 points
    }
    // 1..2048 pixels: larger requests are clamped rather than allocating huge glyphs.
    em = std::clamp(em, 1, 2048);
    font->m_em = em;
    // Set once here for the life of the face; Advance and Render load glyphs at this size without
    // setting it again.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em));
    double scale = static_cast<double>(em) / upem;
    font->m_ascent = static_cast<int>(std::lround(win_ascent * scale));
    font->m_descent = static_cast<int>(std::lround(win_descent * scale));
    // The terms cancel, leaving the face's line height minus the window ascent and descent. With
    // height 2355 and window metrics 1854 + 434 that is 67 units, or 1 pixel at an em of 16 with
    // 2048 units. A negative result becomes 0.
    int line_gap = face->height - (face->ascender - face->descender);
    font->m_external_leading = std::max(
        0, static_cast<int>(std::lround((face->ascender - face->descender + line_gap - win_ascent - win_descent) * scale)));
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->xAvgCharWidth > 0) {
      font->m_ave_char_width = static_cast<int>(std::lround(os2->xAvgCharWidth * scale));
    } else {
      font->m_ave_char_width = em / 2;
    }
    font->m_max_char_width = static_cast<int>(std::lround((face->bbox.xMax - face->bbox.xMin) * scale));
    // FreeType gives the underline position as negative below the baseline; it is negated to a
    // distance downwards. The minimum of 1 keeps the line visible, and off the baseline, at small
    // sizes.
    font->m_underline_position = std::max(1, static_cast<int>(std::lround(-face->underline_position * scale)));
    font->m_underline_thickness = std::max(1, static_cast<int>(std::lround(face->underline_thickness * scale)));
  }
  // Escapement in tenths of a degree, counter-clockwise; negative values wrap to the positive angle.
  long tenths = log.lfEscapement % 3600;
  // The remainder keeps the sign of the dividend, so -900 stays -900 and becomes 2700 here, which
  // is 270 degrees.
  if (tenths < 0) tenths += 3600;
  font->m_angle = tenths * M_PI / 1800.0;
  font->m_mono = log.lfQuality == NONANTIALIASED_QUALITY;
  cache.emplace(key, font);
  return font;
}

int RealizedFont::Advance(char32_t ch) {
  if (!m_face) return 0;
  // Direct entries hold the advance plus one, so that a real advance of 0 (stored as 1) differs
  // from an empty slot (0).
  if (ch < kDirect && m_direct_advances[ch] != 0) return m_direct_advances[ch] - 1;
  auto it = m_advances.find(ch);
  if (it != m_advances.end()) return it->second;
  FT_Face face = static_cast<FT_Face>(m_face);
  FT_Set_Transform(face, nullptr, nullptr);
  int advance = 0;
  FT_UInt index = FT_Get_Char_Index(face, ch);
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
    // linearHoriAdvance is 16.16 fixed point, and adding 0x8000 rounds to the nearest pixel: 7.5
    // is 0x78000 and becomes 8. A glyph that fails to load gets an advance of 0, which is cached
    // too.
    advance = static_cast<int>((face->glyph->linearHoriAdvance + 0x8000) >> 16);
  }
  // Both levels are emptied together, so the direct table holds no entry that the map has dropped.
  if (m_advances.size() >= kMaxCachedGlyphs) {
    m_advances.clear();
    m_direct_advances.fill(0);
  }
  m_advances.emplace(ch, advance);
  if (ch < kDirect && advance >= 0) m_direct_advances[ch] = advance + 1;
  return advance;
}

const Glyph& RealizedFont::Render(char32_t ch, bool mono) {
  static const Glyph kEmpty;
  if (!m_face) return kEmpty;
  // A font realised without antialiasing is monochrome whatever the caller asks. This comes before
  // the keys are built, so both kinds of request share one cached glyph.
  mono = mono || m_mono;
  // The first 256 slots are for grey glyphs and the next 256 for monochrome ones: 'A' (65) is at
  // 65 or 321. The index is valid only for ch below kDirect, which is tested before each use.
  const size_t direct = (mono ? kDirect : 0) + ch;
  if (ch < kDirect && m_direct_glyphs[direct] != nullptr) return *m_direct_glyphs[direct];
  auto key = std::make_pair(ch, mono);
  auto it = m_glyphs.find(key);
  if (it != m_glyphs.end()) return it->second;
  FT_Face face = static_cast<FT_Face>(m_face);
  Glyph glyph;
  FT_Matrix matrix;
  double c = std::cos(m_angle), s = std::sin(m_angle);
  // A counter-clockwise rotation in 16.16 fixed point, with y upwards. At 90 degrees xx and yy are
  // 0, xy is -65536 and yx is 65536, so the point (1, 0) moves to (0, 1).
  matrix.xx = static_cast<FT_Fixed>(std::lround(c * 65536));
  matrix.xy = static_cast<FT_Fixed>(std::lround(-s * 65536));
  matrix.yx = static_cast<FT_Fixed>(std::lround(s * 65536));
  matrix.yy = static_cast<FT_Fixed>(std::lround(c * 65536));
  FT_Set_Transform(face, m_angle == 0 ? nullptr : &matrix, nullptr);
  FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
  FT_UInt index = FT_Get_Char_Index(face, ch);
  if (FT_Load_Glyph(face, index, flags) == 0 &&
      FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
    const FT_Bitmap& bm = face->glyph->bitmap;
    glyph.left = face->glyph->bitmap_left;
    glyph.top = face->glyph->bitmap_top;
    glyph.width = static_cast<int>(bm.width);
    glyph.height = static_cast<int>(bm.rows);
    glyph.coverage.assign(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height), 0);
    for (int y = 0; y < glyph.height; ++y) {
      // Rows are found through the pitch, which can be larger than the width because of padding;
      // the copy in `coverage` is packed without it.
      const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      for (int x = 0; x < glyph.width; ++x) {
        // Monochrome rows hold eight pixels per byte, leftmost in the top bit: x = 10 reads byte
        // 1, shifted right by 5. The bits are widened to 0 or 255 so that both modes give the same
        // coverage format.
        uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0) : row[x];
        glyph.coverage[static_cast<size_t>(y) * static_cast<size_t>(glyph.width) + static_cast<size_t>(x)] = v;
      }
    }
  }
  // The transform belongs to the face, which Advance also uses, so the rotation is removed after
  // each rendering.
  FT_Set_Transform(face, nullptr, nullptr);
  // The check comes before the insertion, so the new glyph survives the clearing. The direct
  // pointers refer to nodes of m_glyphs and would dangle if they were not reset along with it.
  if (m_glyphs.size() >= kMaxCachedGlyphs || m_glyph_bytes + glyph.coverage.size() > kMaxCachedCoverageBytes) {
    m_glyphs.clear();
    m_direct_glyphs.fill(nullptr);
    m_glyph_bytes = 0;
  }
  m_glyph_bytes += glyph.coverage.size();
  const Glyph& cached = m_glyphs.emplace(key, std::move(glyph)).first->second;
  // Inserting into a std::map does not move existing nodes, so this pointer holds until the map is
  // cleared.
  if (ch < kDirect) m_direct_glyphs[direct] = &cached;
  return cached;
}

}  // namespace platform::gdi
