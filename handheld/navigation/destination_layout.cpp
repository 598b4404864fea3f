/*
 * Fits item text to a list: WrapListText measures the unbroken text and leaves the cut to
 * BreakAfterSeparator, while MeasureListText takes each line break as a line's end.
 */
#include "handheld/navigation/destination_layout.h"

#include <algorithm>

#include "platform/gdi/text.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

bool BreakAfterSeparator(std::u16string& text, char16_t separator) {
  const size_t at = text.find(separator);
  if (at == std::u16string::npos) return false;
  text.insert(at + 1, u"\n");
  // The break now stands at `at + 1`, so a blank after the separator has moved to `at + 2`: "A, B"
  // ends as "A,", break, "B".
  if (at + 2 < text.size() && text[at + 2] == u' ') text.erase(at + 2, 1);
  return true;
}

bool WrapListText(HWND list, char16_t separator, std::u16string& text) {
  if (text.find(separator) == std::u16string::npos) return false;
  RECT client{0, 0, 0, 0};
  GetClientRect(list, &client);
  const int width = client.right - client.left > 0 ? client.right - client.left : kDefaultListWidth;
  SIZE size{0, 0};
  // Without a DC the size stays 0, so the text counts as fitting and is left unbroken.
  if (HDC dc = GetDC(list)) {
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ReleaseDC(list, dc);
  }
  if (size.cx <= width) return false;
  return BreakAfterSeparator(text, separator);
}

RECT MeasureListText(HDC dc, const RECT& item, std::u16string_view text) {
  LONG widest = 0;
  size_t start = 0;
  while (start <= text.size()) {
    // With no further break, `end` is the text's size, and `start` then passes it, which ends the
    // loop.
    const size_t end = std::min(text.find(u'\n', start), text.size());
    const std::u16string line(text.substr(start, end - start));
    RECT measured{0, 0, 0, 0};
    DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &measured, DT_CALCRECT | DT_SINGLELINE);
    widest = std::max(widest, measured.right - measured.left);
    start = end + 1;
  }
  return RECT{item.left + 8, item.top + 2, item.left + 8 + widest, item.bottom - 2};
}
