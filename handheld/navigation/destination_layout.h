// How the display lines of a parsed descriptor are laid out in a list page: a line too wide for the list is
// broken after its first separator (the address page breaks "Name (qualifier), City" after the comma), and an
// item's text rectangle is as wide as its widest line.
#pragma once

#include <string>

#include "platform/kernel/types.h"
#include "platform/gdi/gdi_types.h"

// The width a list without a client area is taken to have.
inline constexpr int kDefaultListWidth = 168;

// Breaks `text` after its first `separator` and drops one blank behind the break; false (text unchanged) when the
// text holds no separator.
bool BreakAfterSeparator(std::u16string& text, char16_t separator);

// Breaks the text as above when it is wider, in the list's font, than the list's client area.
bool WrapListText(HWND list, char16_t separator, std::u16string& text);

// The item's text rectangle: from item left + 8 as wide as the widest line, item top + 2 to item bottom - 2.
RECT MeasureListText(HDC dc, const RECT& item, std::u16string_view text);
