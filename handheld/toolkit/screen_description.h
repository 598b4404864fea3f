// Reading the screen description: a section per page, overlay and dialog, with its design size ("Size": width,
// height), the rectangle of every control and area (left, top, right, bottom in design pixels, right and bottom
// exclusive, optionally a style whose low byte chooses the control kind), the background picture and help topic.
// Every value is read through the ini functions (the description is cached whole at start); a missing key reads
// as the empty string. ScreenObject and every page read their sections through these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gdi/gdi_types.h"

// What a control key creates. The numbers are the ones the style's low byte selects.
enum class ControlKind : int32_t {
  kBitmapButton = 0,  // no style, or one the table does not know (several bits together)
  kButton1 = 1,
  kButton2 = 2,
  kButton3 = 3,
  kComboBox = 4,
  kButton5 = 5,
  kEdit = 6,
  kButton7 = 7,
  kButton8 = 8,
  kNone = 9,  // the key is missing or empty
};

// The kind a style number selects: 1, 2, 4, 8, 16, 32, 64, 128 give kinds 1 to 8; anything else kind 0.
ControlKind StyleToKind(int32_t style);

// "Size" of a section: the design width and height (0, 0 when missing).
SIZE ReadScreenRect(std::u16string_view section, std::u16string_view file);
// A control or area key: its rectangle and the kind its style selects (kNone and an all-zero rectangle when the
// key is missing or empty). The style is read only when a fourth comma follows the bottom edge.
RECT ReadControlRect(std::u16string_view section, std::u16string_view key, std::u16string_view file,
                     ControlKind* kind);
RECT ReadControlRectPlain(std::u16string_view section, std::u16string_view key, std::u16string_view file);

// The number rules on a value, exposed for the fuzz target: "a,b" and "l,t,r,b[,style]".
SIZE ParseScreenSize(std::u16string_view value);
RECT ParseControlRect(std::u16string_view value, ControlKind* kind);
