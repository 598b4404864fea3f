/*
 * Turns the comma-separated text of a description entry into sizes, rectangles and control kinds.
 * The Read functions fetch the text by section and key and hand it to the Parse functions, which
 * depend on nothing but their argument. Missing numbers become 0 instead of raising an error, so
 * callers have to judge whether a rectangle is usable.
 */
#include "handheld/toolkit/screen_description.h"

#include "handheld/frame/ini_functions.h"
#include "platform/kernel/wcrt.h"

namespace {

// _wtol of a piece of the value: leading blanks, sign, digits; the piece ends where the value does.
LONG Number(std::u16string_view piece) {
  // A string_view need not end in a terminator, which _wtol requires, so the piece is copied
  // first.
  const std::u16string text(piece);
  return static_cast<LONG>(_wtol(text.c_str()));
}

std::u16string Read(std::u16string_view section, std::u16string_view key, std::u16string_view file) {
  std::u16string value;
  IniReadString(value, section, key, file, u"");
  return value;
}

}  // namespace

ControlKind StyleToKind(int32_t style) {
  // Higher bits are ignored: 0x108 selects the combo box like 8, while 3 has two bits set and
  // falls to the default.
  switch (style & 0xFF) {
    case 1: return ControlKind::kButton1;
    case 2: return ControlKind::kButton2;
    case 4: return ControlKind::kButton3;
    case 8: return ControlKind::kComboBox;
    case 16: return ControlKind::kButton5;
    case 32: return ControlKind::kEdit;
    case 64: return ControlKind::kButton7;
    case 128: return ControlKind::kButton8;
    default: return ControlKind::kBitmapButton;
  }
}

SIZE ParseScreenSize(std::u16string_view value) {
  const size_t comma = value.find(u',');
  if (comma == std::u16string_view::npos) return SIZE{Number(value), 0};
  return SIZE{Number(value.substr(0, comma)), Number(value.substr(comma + 1))};
}

RECT ParseControlRect(std::u16string_view value, ControlKind* kind) {
  RECT rect{0, 0, 0, 0};
  if (value.empty()) {
    if (kind) *kind = ControlKind::kNone;
    return rect;
  }
  LONG numbers[4] = {0, 0, 0, 0};
  size_t begin = 0;
  // For "10,20,110,60,8" the loop takes 10, 20 and 110 and leaves "60,8", which gives bottom 60
  // and style 8, a combo box. For "10,20" it stops early with nothing left, so right and bottom
  // stay 0 and the kind is kBitmapButton.
  for (int i = 0; i < 3; ++i) {
    const size_t comma = value.find(u',', begin);
    if (comma == std::u16string_view::npos) {
      numbers[i] = Number(value.substr(begin));
      begin = value.size();
      break;
    }
    numbers[i] = Number(value.substr(begin, comma - begin));
    begin = comma + 1;
  }
  // The bottom edge is everything after the third comma up to a fourth one; the style only follows a fourth comma.
  const std::u16string_view rest = begin <= value.size() ? value.substr(begin) : std::u16string_view();
  const size_t fourth = rest.find(u',');
  // Without a fourth comma the count is npos, and substr then takes the whole rest.
  numbers[3] = Number(rest.substr(0, fourth));
  if (kind) {
    *kind = fourth == std::u16string_view::npos ? ControlKind::kBitmapButton
                                                : StyleToKind(static_cast<int32_t>(Number(rest.substr(fourth + 1))));
  }
  rect.left = numbers[0];
  rect.top = numbers[1];
  rect.right = numbers[2];
  rect.bottom = numbers[3];
  return rect;
}

SIZE ReadScreenRect(std::u16string_view section, std::u16string_view file) {
  return ParseScreenSize(Read(section, u"Size", file));
}

RECT ReadControlRect(std::u16string_view section, std::u16string_view key, std::u16string_view file,
                     ControlKind* kind) {
  return ParseControlRect(Read(section, key, file), kind);
}

RECT ReadControlRectPlain(std::u16string_view section, std::u16string_view key, std::u16string_view file) {
  return ParseControlRect(Read(section, key, file), nullptr);
}
