// Realised fonts: a LOGFONT resolved to a font file, a pixel size and metrics, with a bounded cache of rendered
// glyphs (8-bit coverage, rotated by the escapement) and of advances. FreeType stays behind this header. Every call
// is made under the GDI lock (GdiMutex), which guards the caches and the FreeType face.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"

namespace platform::gdi {

struct Glyph {
  int left = 0;  // bitmap offset from the pen position, x right
  int top = 0;   // bitmap offset from the pen position, y up
  int width = 0;
  int height = 0;
  std::vector<uint8_t> coverage;  // width x height, 0..255
};

class RealizedFont {
 public:
  // A font's cache holds at most this many glyphs and coverage bytes, whichever comes first; when a new glyph would
  // pass either, the cache starts again empty. Labels and dialogs use a few hundred glyphs of a few hundred bytes.
  static constexpr size_t kMaxCachedGlyphs = 2048;
  static constexpr size_t kMaxCachedCoverageBytes = size_t{4} << 20;

  ~RealizedFont();
  bool Valid() const { return m_face != nullptr; }
  int Em() const { return m_em; }
  int Ascent() const { return m_ascent; }
  int Descent() const { return m_descent; }
  int ExternalLeading() const { return m_external_leading; }
  int AveCharWidth() const { return m_ave_char_width; }
  int MaxCharWidth() const { return m_max_char_width; }
  int UnderlinePosition() const { return m_underline_position; }  // below the baseline, pixels
  int UnderlineThickness() const { return m_underline_thickness; }
  double Angle() const { return m_angle; }  // radians, counter-clockwise
  bool Monochrome() const { return m_mono; }
  const LOGFONTW& Log() const { return m_log; }
  // Unrotated advance in whole pixels.
  int Advance(char32_t ch);
  // The glyph rendered at the font's angle; `mono` renders a 0/255 bitmap. The reference holds until the next
  // Render call on this font.
  const Glyph& Render(char32_t ch, bool mono);
  size_t CachedGlyphs() const { return m_glyphs.size(); }
  size_t CachedCoverageBytes() const { return m_glyph_bytes; }

 private:
  friend std::shared_ptr<RealizedFont> Realize(const LOGFONTW& log, int dpi);
  void* m_face = nullptr;  // FT_Face
  LOGFONTW m_log{};
  int m_em = 0;
  int m_ascent = 0;
  int m_descent = 0;
  int m_external_leading = 0;
  int m_ave_char_width = 0;
  int m_max_char_width = 0;
  int m_underline_position = 0;
  int m_underline_thickness = 1;
  double m_angle = 0;
  bool m_mono = false;
  std::map<char32_t, int> m_advances;
  std::map<std::pair<char32_t, bool>, Glyph> m_glyphs;
  size_t m_glyph_bytes = 0;
  // The first characters' entries of the two caches, found without a search (most text is Latin): an advance plus
  // one (0: not cached), and a glyph in m_glyphs by character and `mono`. Emptied with the caches.
  static constexpr char32_t kDirect = 256;
  std::array<int, kDirect> m_direct_advances{};
  std::array<const Glyph*, 2 * kDirect> m_direct_glyphs{};
};

// The realised font for a LOGFONT at a DC's vertical resolution; the 64 most recent are cached. Never NULL; Valid() is false when no
// font file could be opened (text then measures zero and draws nothing).
std::shared_ptr<RealizedFont> Realize(const LOGFONTW& log, int dpi);

// The font file a LOGFONT maps to (empty when none of the candidates exists).
std::string FontFileFor(const LOGFONTW& log);

}  // namespace platform::gdi
