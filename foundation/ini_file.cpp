// Typed ini reads and writes over the platform's private-profile functions, one implementation for 8-bit and
// UTF-16 names: the text calls are chosen by the character type, the number parsing and formatting are shared
// (and pinned to the C locale by the platform's wide runtime).
#include "foundation/ini_file.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "platform/kernel/codepage.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/wcrt.h"

namespace {

// A value that no ini line holds, to tell a missing key from an empty value through GetPrivateProfileString.
constexpr char kMissing[] = "\x01missing\x01";

// The marker is plain ASCII, so widening it character by character gives the same text in UTF-16.
// The - 1 drops the terminator.
template <typename Char>
std::basic_string<Char> MissingMarker() {
  return std::basic_string<Char>(kMissing, kMissing + sizeof(kMissing) - 1);
}

// The overloads from here to ProfileInt give the templates below one name for the 8-bit and UTF-16
// calls, so the character type alone picks the platform function.
DWORD ProfileString(const char* section, const char* key, const char* fallback, char* buffer, DWORD size,
                    const char* file) {
  return GetPrivateProfileStringA(section, key, fallback, buffer, size, file);
}

DWORD ProfileString(const char16_t* section, const char16_t* key, const char16_t* fallback, char16_t* buffer,
                    DWORD size, const char16_t* file) {
  return GetPrivateProfileStringW(section, key, fallback, buffer, size, file);
}

BOOL ProfileWrite(const char* section, const char* key, const char* value, const char* file) {
  return WritePrivateProfileStringA(section, key, value, file);
}

BOOL ProfileWrite(const char16_t* section, const char16_t* key, const char16_t* value, const char16_t* file) {
  return WritePrivateProfileStringW(section, key, value, file);
}

UINT ProfileInt(const char* section, const char* key, int fallback, const char* file) {
  return GetPrivateProfileIntA(section, key, fallback, file);
}

UINT ProfileInt(const char16_t* section, const char16_t* key, int fallback, const char16_t* file) {
  return GetPrivateProfileIntW(section, key, fallback, file);
}

// The whole value: the platform cuts a value to the buffer, so the buffer grows until the value fits.
template <typename Char>
std::basic_string<Char> ReadText(const Char* section, const Char* key, const Char* file, const Char* fallback) {
  std::basic_string<Char> buffer(256, Char{0});
  for (;;) {
    const DWORD length =
        ProfileString(section, key, fallback, buffer.data(), static_cast<DWORD>(buffer.size()), file);
    // A cut value reports the buffer size less one. With 256 characters, a result of 255 may be
    // cut or may just fit, so it is read again with 512; 254 is surely whole. A long fallback text
    // goes through the same growth.
    if (length + 1 < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.assign(buffer.size() * 2, Char{0});
  }
}

// Both overloads yield UTF-16, so ReadDecimal needs just one number parser for either kind of
// name.
std::u16string Wide(std::string_view text) { return platform::Cp1252ToUtf16(text); }
std::u16string Wide(std::u16string_view text) { return std::u16string(text); }

// The marker is passed as the default text, so getting it back means the key is missing. An empty
// value comes back as empty text instead, but it also ends in the fallback because no number can
// be parsed from it.
template <typename Char>
double ReadDecimal(const Char* section, const Char* key, const Char* file, double fallback) {
  const std::basic_string<Char> marker = MissingMarker<Char>();
  const std::basic_string<Char> text = ReadText(section, key, file, marker.c_str());
  if (text == marker) return fallback;
  const std::u16string wide = Wide(std::basic_string_view<Char>(text));
  WCHAR* end = nullptr;
  // Parsing stops at the first character that cannot belong to the number: "12.5km" gives 12.5,
  // while "km" leaves end at the start and yields the fallback. "1e999" overflows to infinity and
  // is dropped by the finite test.
  const double value = wcstod(wide.c_str(), &end);
  // "inf", "nan" and numbers beyond the double range are no value a reader can use.
  return end == wide.c_str() || !std::isfinite(value) ? fallback : value;
}

template <typename Char>
std::basic_string<Char> Formatted(const char* format, auto value) {
  char text[400];
  // A negative result means that formatting failed and gives an empty text. The digits and sign of
  // "%d" are ASCII, so they can be copied straight into either character type.
  const int length = std::snprintf(text, sizeof(text), format, value);
  return std::basic_string<Char>(text, text + (length < 0 ? 0 : length));
}

// snprintf follows the process locale; the decimal point of an ini file never does.
template <typename Char>
std::basic_string<Char> FormattedDecimal(double value) {
  // Room for the longest finite "%f" text: a sign, 309 digits, the point and six decimals make 317
  // characters.
  WCHAR text[400];
  const int length = _snwprintf(text, sizeof(text) / sizeof(text[0]), u"%f", value);
  const std::u16string wide(text, text + (length < 0 ? 0 : length));
  // The number is formatted in UTF-16 for both kinds of file and narrowed only afterwards, so both
  // get the same digits.
  if constexpr (std::is_same_v<Char, char>) {
    return platform::Utf16ToCp1252(wide);
  } else {
    return wide;
  }
}

template <typename Char>
bool Write(const Char* section, const Char* key, const Char* file, const std::basic_string<Char>& value) {
  // The value pointer is never null, even for an empty text. This matters because the profile
  // functions take a null value as an order to delete the key.
  return ProfileWrite(section, key, value.c_str(), file) != 0;
}

}  // namespace

int IniFile::ReadInt(const char* section, const char* key, const char* file, int default_value) {
  // The platform returns an unsigned number; the cast brings negative values back, so 0xFFFFFFFF
  // becomes -1.
  return static_cast<int>(ProfileInt(section, key, default_value, file));
}

int IniFile::ReadInt(const char16_t* section, const char16_t* key, const char16_t* file, int default_value) {
  return static_cast<int>(ProfileInt(section, key, default_value, file));
}

std::string IniFile::ReadString(const char* section, const char* key, const char* file,
                                std::string_view default_value) {
  // A string_view need not end in a zero character, which the profile call relies on, so the
  // default is copied first.
  const std::string fallback(default_value);
  return ReadText(section, key, file, fallback.c_str());
}

std::u16string IniFile::ReadString(const char16_t* section, const char16_t* key, const char16_t* file,
                                   std::u16string_view default_value) {
  const std::u16string fallback(default_value);
  return ReadText(section, key, file, fallback.c_str());
}

double IniFile::ReadDouble(const char* section, const char* key, const char* file, double default_value) {
  return ReadDecimal(section, key, file, default_value);
}

double IniFile::ReadDouble(const char16_t* section, const char16_t* key, const char16_t* file,
                           double default_value) {
  return ReadDecimal(section, key, file, default_value);
}

bool IniFile::WriteString(const char* section, const char* key, const char* file, std::string_view value) {
  // Copied for the same reason: Write hands on a zero-terminated pointer.
  return Write(section, key, file, std::string(value));
}

bool IniFile::WriteString(const char16_t* section, const char16_t* key, const char16_t* file,
                          std::u16string_view value) {
  return Write(section, key, file, std::u16string(value));
}

bool IniFile::WriteInt(const char* section, const char* key, const char* file, int value) {
  return Write(section, key, file, Formatted<char>("%d", value));
}

bool IniFile::WriteInt(const char16_t* section, const char16_t* key, const char16_t* file, int value) {
  return Write(section, key, file, Formatted<char16_t>("%d", value));
}

bool IniFile::WriteDouble(const char* section, const char* key, const char* file, double value) {
  // Refused before anything is written, since ReadDouble would answer its default for a stored
  // "inf" or "nan". Finite values are rounded to six decimals, so 0.0000004 is stored as 0.000000
  // and reads back as 0.
  if (!std::isfinite(value)) return false;
  return Write(section, key, file, FormattedDecimal<char>(value));
}

bool IniFile::WriteDouble(const char16_t* section, const char16_t* key, const char16_t* file, double value) {
  // The same refusal as for 8-bit names, so the file keeps its previous value.
  if (!std::isfinite(value)) return false;
  return Write(section, key, file, FormattedDecimal<char16_t>(value));
}
