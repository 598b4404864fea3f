// The font holder of the map views, the next-crossing view and the navigation pages and dialogs: one font handle,
// made again on each Create and deleted with the holder. Inside a screen object, whose ControlFont() gives the
// screen's control font, the holder is named ::ControlFont.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"

class ControlFont {
 public:
  ControlFont() = default;
  ~ControlFont();
  ControlFont(const ControlFont&) = delete;
  ControlFont& operator=(const ControlFont&) = delete;

  // Deletes the held font, then makes one of `face` (at most 31 characters are kept), `height` (LOGFONT units: a
  // negative height is the character height in pixels), weight 700 when bold (else the default weight), italic
  // as asked, antialiased quality when asked. Returns the new handle, kept until the next Create or the
  // destructor; null when the font cannot be made.
  HFONT Create(const WCHAR* face, int32_t height, bool bold, bool italic, bool antialiased);

  HFONT Handle() const { return m_font; }

 private:
  HFONT m_font = nullptr;
};
