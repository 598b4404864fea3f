// The one 8-bit code page of the system (Windows-1252) and its conversions to UTF-16 and UTF-8, and the one
// case mapping every writer and reader shares. Nothing here depends on the host's locale.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Windows-1252 byte to Unicode. The five bytes 1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// C1 control of the same value, so every byte round-trips.
char16_t Cp1252ToUnicode(unsigned char byte);
// Unicode to Windows-1252; returns -1 for a character the code page does not have.
int UnicodeToCp1252(char32_t code_point);

std::u16string Cp1252ToUtf16(std::string_view text);
// Characters outside the code page become `replacement`.
std::string Utf16ToCp1252(std::u16string_view text, char replacement = '?');
std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view text, char replacement = '?');
// Unpaired surrogates and malformed UTF-8 become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or truncated sequences).
bool IsValidUtf8(std::string_view text);

// The case mapping: ASCII letters, and Latin-1 a-grave..thorn (except the division sign) against A-grave..Thorn
// (except the multiplication sign). Nothing else changes case, so upper-casing agrees between writers and
// readers whatever they run on.
unsigned char Cp1252Upper(unsigned char byte);
unsigned char Cp1252Lower(unsigned char byte);
char16_t Utf16Upper(char16_t c);
char16_t Utf16Lower(char16_t c);

std::string Cp1252UpperString(std::string_view text);
std::u16string Utf16UpperString(std::u16string_view text);

}  // namespace platform
