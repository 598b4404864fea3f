// The font holder: a LOGFONT made from zeros, so every field not named is the font mapper's default.

#include "handheld/mapviews/control_font.h"

ControlFont::~ControlFont() {
  if (m_font != nullptr) DeleteObject(m_font);
}

HFONT ControlFont::Create(const WCHAR* face, int32_t height, bool bold, bool italic, bool antialiased) {
  if (m_font != nullptr) {
    DeleteObject(m_font);
    m_font = nullptr;
  }
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWeight = bold ? FW_BOLD : 0;
  font.lfItalic = italic ? 1 : 0;
  if (antialiased) font.lfQuality = ANTIALIASED_QUALITY;
  // The face field holds 31 characters and the terminator; a longer name is cut, never overrun.
  constexpr size_t kFaceLimit = sizeof font.lfFaceName / sizeof font.lfFaceName[0] - 1;
  for (size_t i = 0; face != nullptr && i < kFaceLimit && face[i] != 0; ++i) font.lfFaceName[i] = face[i];
  m_font = CreateFontIndirectW(&font);
  return m_font;
}
