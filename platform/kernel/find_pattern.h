// The directory search's pattern rule, for every search of the layer (FindFirstFile here, the emulated handheld's
// finds in platform/rapi): `*` matches any run and `?` exactly one character of a name's last component, names and
// patterns compared without regard to case through the layer's one case mapping (codepage.h), and a pattern ending
// in ".*" or "." also matches names without a dot, as Win32 has it ("*.*" is everything, "name.*" finds "name").
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Both sides already upper-cased with Utf16UpperString: a search upper-cases its pattern once and each name once.
bool UpperPatternMatches(std::u16string_view upper_pattern, std::u16string_view upper_name);

}  // namespace platform
