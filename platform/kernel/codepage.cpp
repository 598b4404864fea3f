// Windows-1252 tables and UTF conversions.

#include "platform/kernel/codepage.h"

namespace platform {

namespace {
// 0x80..0x9F of Windows-1252; the undefined positions keep their C1 value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Appends one code point as one to four bytes: the lead byte tells the length and each later byte
// carries six bits. U+20AC takes the three-byte branch and becomes E2 82 AC. Nothing is checked
// here: the callers pass values from the table or the two decoders below, which never give a
// surrogate or a value above 0x10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one code point at `pos`, advancing it; malformed input gives U+FFFD and skips one byte.
char32_t NextUtf8(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length = 0;
  char32_t cp = 0;
  // The smallest value that needs this length; a smaller result is an overlong form and is refused
  // at the end.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    // A stray continuation byte (0x80..0xBF) or a lead byte of 0xF8 and above.
    ++pos;
    return 0xFFFD;
  }
  // Must come before the loop, which reads up to pos + length - 1 without looking at the size.
  if (pos + length > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      // Skips the lead byte alone, so characters after a broken sequence survive: E2 41 42 gives
      // U+FFFD, 'A', 'B'.
      ++pos;
      return 0xFFFD;
    }
    // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (next & 0x3F);
  }
  // C0 80 decodes to 0, below its minimum of 0x80, so it gives U+FFFD; the 80 left behind then
  // gives a second one.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += length;
  return cp;
}

// Decodes one code point of UTF-16 at `pos`, advancing it; unpaired surrogates give U+FFFD.
char32_t NextUtf16(std::u16string_view text, size_t& pos) {
  const char16_t unit = text[pos++];
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  if (unit <= 0xDBFF && pos < text.size() && text[pos] >= 0xDC00 && text[pos] <= 0xDFFF) {
    const char16_t low = text[pos++];
    // Each half supplies ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
  }
  // Only the one unit has been consumed, so whatever follows a lone surrogate is decoded on its
  // own.
  return 0xFFFD;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // Reverses the sum in NextUtf16: 0x1F600 leaves 0xF600, which splits into 0x3D and 0x200 and
    // gives D83D DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}
}  // namespace

char16_t Cp1252ToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
  return byte;
}

// Bytes 0x80..0x9F are found by searching the table. U+20AC gives 0x80, while U+0080 gives -1
// because no byte maps to it; U+0081 is in the table and gives 0x81.
int UnicodeToCp1252(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) return static_cast<int>(code_point);
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] == code_point) return 0x80 + i;
  }
  return -1;
}

std::u16string Cp1252ToUtf16(std::string_view text) {
  // One character per byte: the text is sized once and filled in place.
  std::u16string out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = Cp1252ToUnicode(static_cast<unsigned char>(text[i]));
  return out;
}

// Works by code point, not by unit, so a surrogate pair becomes one replacement character rather
// than two.
std::string Utf16ToCp1252(std::u16string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const int byte = UnicodeToCp1252(NextUtf16(text, pos));
    out += byte < 0 ? replacement : static_cast<char>(byte);
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  // Only a starting size: a byte such as 0x80 grows to three bytes of UTF-8.
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

// Each malformed byte decodes to U+FFFD, which the code page lacks, so it comes out as
// `replacement` too.
std::string Utf8ToCp1252(std::string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const int byte = UnicodeToCp1252(NextUtf8(text, pos));
    out += byte < 0 ? replacement : static_cast<char>(byte);
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) AppendUtf8(out, NextUtf16(text, pos));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Always enough: four bytes give at most two units, and shorter or malformed sequences give one.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) AppendUtf16(out, NextUtf8(text, pos));
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    // A replacement character is malformed input unless it was spelled out (EF BF BD) in the text.
    if (NextUtf8(text, pos) == 0xFFFD && text.substr(start, 3) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

unsigned char Cp1252Upper(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<unsigned char>(byte - 0x20);
  // 0xFF stays as it is, because its capital sits at 0x9F and not 0x20 lower; 0xDF has no capital
  // here and lies below the range.
  if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) return static_cast<unsigned char>(byte - 0x20);
  return byte;
}

unsigned char Cp1252Lower(unsigned char byte) {
  if (byte >= 'A' && byte <= 'Z') return static_cast<unsigned char>(byte + 0x20);
  if (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7) return static_cast<unsigned char>(byte + 0x20);
  return byte;
}

// The cast is exact below 0x100. Characters above that keep their case, even those Windows-1252
// has, such as U+0153.
char16_t Utf16Upper(char16_t c) { return c < 0x100 ? Cp1252Upper(static_cast<unsigned char>(c)) : c; }

char16_t Utf16Lower(char16_t c) { return c < 0x100 ? Cp1252Lower(static_cast<unsigned char>(c)) : c; }

std::string Cp1252UpperString(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(Cp1252Upper(static_cast<unsigned char>(c)));
  return out;
}

std::u16string Utf16UpperString(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = Utf16Upper(c);
  return out;
}

}  // namespace platform
