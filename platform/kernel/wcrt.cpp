// The wide C runtime's string functions, character classes and number conversions on WCHAR.

#include "platform/kernel/wcrt.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/c_locale.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/strings.h"

namespace {

// Windows' result for a comparison with an invalid argument.
constexpr int kNlsCompareError = 0x7FFFFFFF;

// Shared loop behind the four public comparisons. It orders by code unit, so a surrogate pair
// (0xD800 and up) sorts before U+FFFD. With `fold`, '_' (0x5F) sorts after 'a', which is compared
// as 'A' (0x41).
int CompareUnits(const WCHAR* a, const WCHAR* b, size_t count, bool fold) {
  // A null argument gives a positive result, so a caller testing just the sign reads it as
  // "greater"; errno tells the two apart.
  if (a == nullptr || b == nullptr) {
    errno = EINVAL;
    return kNlsCompareError;
  }
  for (size_t i = 0; i < count; ++i) {
    const WCHAR ca = fold ? platform::Utf16Upper(a[i]) : a[i];
    const WCHAR cb = fold ? platform::Utf16Upper(b[i]) : b[i];
    if (ca != cb) return ca < cb ? -1 : 1;
    // Both units are equal here, so one zero means both strings ended. This stop keeps a `count`
    // of SIZE_MAX from running past the terminators.
    if (ca == 0) return 0;
  }
  return 0;
}

bool IsLetter(WCHAR c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  // 0xAA, 0xB5 and 0xBA are the ordinal signs and micro; 0xD7 and 0xF7 are the multiplication and
  // division signs, which sit among the accented letters.
  if (c < 0x100) return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
  // Latin Extended-A holds the letters of the central European names; f-hook is the one other 1252 letter.
  return (c >= 0x100 && c <= 0x17F) || c == 0x192;
}

bool IsDigit(WCHAR c) { return c >= '0' && c <= '9'; }

bool IsSpace(WCHAR c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0; }

bool IsPunct(WCHAR c) {
  // Letters must be excluded first: 0xAA, 0xB5 and 0xBA would otherwise pass the 0xA1 test below.
  if (IsLetter(c) || IsDigit(c)) return false;
  if (c < 0x100) return (c >= 0x21 && c <= 0x7E) || c >= 0xA1;
  // The 1252 symbols outside Latin-1: euro, quotes, dashes, daggers, per mille, trade mark...
  return platform::UnicodeToCp1252(c) >= 0;
}

// Defined through the case mapping: a letter that the mapping leaves unchanged in both directions
// is neither upper nor lower, apart from the three exceptions in IsLower.
bool IsUpper(WCHAR c) { return IsLetter(c) && platform::Utf16Lower(c) != c; }

bool IsLower(WCHAR c) {
  // Sharp s, y-diaeresis and micro are lower-case letters without an upper-case partner in the mapping.
  return IsLetter(c) && (platform::Utf16Upper(c) != c || c == 0xDF || c == 0xFF || c == 0xB5);
}

// 99 lies above the largest base (36), so a plain `< base` test rejects non-digits and also ends a
// scan at the terminator.
int DigitValue(WCHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Sign and magnitude stay separate so that one parser serves signed and unsigned results of either
// width; the range check is left to SignedResult and UnsignedResult.
struct ParsedInteger {
  bool negative = false;
  bool overflow = false;
  unsigned long long magnitude = 0;
  const WCHAR* end = nullptr;
};

// Spaces, sign, optional base prefix, digits; `end` is `text` when there are no digits.
ParsedInteger ParseInteger(const WCHAR* text, int base) {
  ParsedInteger result;
  result.end = text;
  // A bad argument leaves magnitude 0 and `end` at `text`, so the callers return 0 as if nothing
  // had been converted.
  if (text == nullptr || (base != 0 && (base < 2 || base > 36))) {
    errno = EINVAL;
    return result;
  }
  const WCHAR* p = text;
  while (IsSpace(*p)) ++p;
  if (*p == '+' || *p == '-') result.negative = *p++ == '-';
  // The prefix counts only with a hex digit after it: "0xg" parses as the single digit 0 and stops
  // at 'x'. The && order keeps the look-ahead from reading beyond the terminator.
  const bool hex_prefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16;
  if ((base == 0 || base == 16) && hex_prefix) {
    base = 16;
    p += 2;
  } else if (base == 0) {
    // The leading zero is not skipped, so a lone "0" still counts as a converted digit.
    base = p[0] == '0' ? 8 : 10;
  }
  const WCHAR* digits = p;
  const auto radix = static_cast<unsigned long long>(base);
  // Scanning goes on after an overflow so that `end` lands behind the whole number, not in its
  // middle.
  for (int d = DigitValue(*p); d < base; d = DigitValue(*++p)) {
    // Tested before multiplying, since the product itself could wrap. In base 10 with magnitude
    // 1844674407370955161, a next digit 5 gives exactly ULLONG_MAX and passes; for 6 the limit
    // drops to 1844674407370955160 and the overflow flag is set for good.
    if (result.magnitude > (ULLONG_MAX - static_cast<unsigned>(d)) / radix) {
      result.overflow = true;
    } else {
      result.magnitude = result.magnitude * radix + static_cast<unsigned>(d);
    }
  }
  // Without digits, skipped spaces and a sign are given back: for "  -" `end` remains at the start
  // of the text.
  if (p != digits) result.end = p;
  return result;
}

// Expects `min` to be -max - 1. The limits are arguments because the host's `long` may be wider
// than the 32 bits wanted. For a 32-bit result, "-2147483648" is in range while "2147483648"
// saturates to 2147483647 with ERANGE.
template <typename T>
T SignedResult(const ParsedInteger& parsed, WCHAR** end, long long min, long long max) {
  if (end != nullptr) *end = const_cast<WCHAR*>(parsed.end);
  const auto max_magnitude = static_cast<unsigned long long>(max);
  const unsigned long long min_magnitude = max_magnitude + 1;
  if (parsed.negative) {
    if (parsed.overflow || parsed.magnitude > min_magnitude) {
      errno = ERANGE;
      return static_cast<T>(min);
    }
    // The minimum is returned directly because its magnitude has no positive counterpart in a T of
    // that width, so it cannot be made by negation.
    return parsed.magnitude == min_magnitude ? static_cast<T>(min) : -static_cast<T>(parsed.magnitude);
  }
  if (parsed.overflow || parsed.magnitude > max_magnitude) {
    errno = ERANGE;
    return static_cast<T>(max);
  }
  return static_cast<T>(parsed.magnitude);
}

// The magnitude is checked before the sign is applied, and `max` must be all one bits because it
// also serves as the mask. With a 32-bit `max`, "-1" gives 4294967295 without an error, while
// "-4294967296" saturates to the same value with ERANGE.
template <typename T>
T UnsignedResult(const ParsedInteger& parsed, WCHAR** end, unsigned long long max) {
  if (end != nullptr) *end = const_cast<WCHAR*>(parsed.end);
  if (parsed.overflow || parsed.magnitude > max) {
    errno = ERANGE;
    return static_cast<T>(max);
  }
  // C semantics: a minus sign negates in the unsigned type.
  const unsigned long long value = parsed.negative ? (0 - parsed.magnitude) & max : parsed.magnitude;
  return static_cast<T>(value);
}

// The ASCII run that can belong to a floating-point number, copied for strtod; non-ASCII stops it.
std::string FloatCandidate(const WCHAR* p) {
  std::string out;
  for (; *p != 0 && *p < 0x80; ++p) {
    const auto c = static_cast<char>(*p);
    // Letters cover exponents, "inf", "nan" and hex forms; parentheses and underscore cover
    // "nan(...)". The run may be longer than the number, as strtod finds the real end.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
          c == '.' || c == '(' || c == ')' || c == '_')) {
      break;
    }
    out += c;
  }
  return out;
}

// `parse` is strtod_l or strtof_l. `end` is set to `text` up front, so the null and
// nothing-converted cases need no further handling.
template <typename T, typename Parse>
T ParseFloat(const WCHAR* text, WCHAR** end, Parse parse) {
  if (end != nullptr) *end = const_cast<WCHAR*>(text);
  if (text == nullptr) {
    errno = EINVAL;
    return 0;
  }
  const WCHAR* p = text;
  while (IsSpace(*p)) ++p;
  const std::string candidate = FloatCandidate(p);
  char* stop = nullptr;
  const T value = parse(candidate.c_str(), &stop, platform::CLocale());
  // Each WCHAR became one byte, so the byte offset is also the offset in WCHARs. For "  3.5kg" the
  // candidate is "3.5kg", `used` is 3 and `end` becomes text + 5.
  const size_t used = static_cast<size_t>(stop - candidate.c_str());
  if (used > 0 && end != nullptr) *end = const_cast<WCHAR*>(p + used);
  return value;
}

WCHAR* Widen(const char* text, WCHAR* buffer) {
  if (buffer == nullptr) return nullptr;
  size_t i = 0;
  // Going through unsigned char keeps a byte of 0x80 or above from being sign-extended to 0xFFxx.
  for (; text[i] != 0; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
  buffer[i] = 0;
  return buffer;
}

}  // namespace

size_t wcslen(const WCHAR* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

WCHAR* wcscpy(WCHAR* dst, const WCHAR* src) {
  size_t i = 0;
  for (; src[i] != 0; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t count) {
  size_t i = 0;
  for (; i < count && src[i] != 0; ++i) dst[i] = src[i];
  for (; i < count; ++i) dst[i] = 0;
  return dst;
}

WCHAR* wcscat(WCHAR* dst, const WCHAR* src) {
  wcscpy(dst + wcslen(dst), src);
  return dst;
}

// `dst` needs room for its present text plus up to `count` characters and the terminator, which is
// not included in `count`.
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t count) {
  WCHAR* out = dst + wcslen(dst);
  size_t i = 0;
  for (; i < count && src[i] != 0; ++i) out[i] = src[i];
  out[i] = 0;
  return dst;
}

int wcscmp(const WCHAR* a, const WCHAR* b) { return CompareUnits(a, b, SIZE_MAX, false); }
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count) { return CompareUnits(a, b, count, false); }
int _wcsicmp(const WCHAR* a, const WCHAR* b) { return CompareUnits(a, b, SIZE_MAX, true); }
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) { return CompareUnits(a, b, count, true); }

// The match is tested before the terminator, so searching for 0 returns the end of the string;
// wcsrchr behaves the same way.
const WCHAR* wcschr(const WCHAR* text, WCHAR c) {
  for (;; ++text) {
    if (*text == c) return text;
    if (*text == 0) return nullptr;
  }
}

WCHAR* wcschr(WCHAR* text, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(text), c)); }

const WCHAR* wcsrchr(const WCHAR* text, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; ++text) {
    if (*text == c) found = text;
    if (*text == 0) return found;
  }
}

WCHAR* wcsrchr(WCHAR* text, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(text), c)); }

const WCHAR* wcsstr(const WCHAR* text, const WCHAR* part) {
  const size_t n = wcslen(part);
  // The `n == 0` case lets an empty `part` match at once, even in an empty text.
  for (; *text != 0 || n == 0; ++text) {
    if (wcsncmp(text, part, n) == 0) return text;
  }
  return nullptr;
}

WCHAR* wcsstr(WCHAR* text, const WCHAR* part) {
  return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(text), part));
}

// The zero test is essential: wcschr finds the terminator of `accept` as well, so without it the
// loop would run past the end of `text`.
size_t wcsspn(const WCHAR* text, const WCHAR* accept) {
  size_t n = 0;
  while (text[n] != 0 && wcschr(accept, text[n]) != nullptr) ++n;
  return n;
}

size_t wcscspn(const WCHAR* text, const WCHAR* reject) {
  size_t n = 0;
  while (text[n] != 0 && wcschr(reject, text[n]) == nullptr) ++n;
  return n;
}

// Writes terminators into `text`, and runs of delimiters yield no empty tokens. With "," as
// delimiter, ",a,,b" gives "a", then "b", then null; later calls pass a null `text`.
WCHAR* wcstok(WCHAR* text, const WCHAR* delimiters, WCHAR** context) {
  WCHAR* p = text != nullptr ? text : *context;
  if (p == nullptr) return nullptr;
  p += wcsspn(p, delimiters);
  if (*p == 0) {
    *context = p;
    return nullptr;
  }
  WCHAR* token_end = p + wcscspn(p, delimiters);
  // Steps over a delimiter but not over the final terminator, so that the next call finds an empty
  // rest and returns null.
  if (*token_end != 0) *token_end++ = 0;
  *context = token_end;
  return p;
}

WCHAR* wcsdup(const WCHAR* text) {
  if (text == nullptr) return nullptr;
  const size_t bytes = (wcslen(text) + 1) * sizeof(WCHAR);
  auto* copy = static_cast<WCHAR*>(std::malloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

WCHAR* _wcsdup(const WCHAR* text) { return wcsdup(text); }

// Changes the text in place; the length passed excludes the terminator.
WCHAR* _wcsupr(WCHAR* text) {
  if (text != nullptr) CharUpperBuffW(text, static_cast<DWORD>(wcslen(text)));
  return text;
}

WCHAR* _wcslwr(WCHAR* text) {
  if (text != nullptr) CharLowerBuffW(text, static_cast<DWORD>(wcslen(text)));
  return text;
}

WCHAR towupper(WCHAR c) { return platform::Utf16Upper(c); }
WCHAR towlower(WCHAR c) { return platform::Utf16Lower(c); }
// Values outside the WCHAR range, such as -1 for end of file, come back unchanged; a bare cast
// would turn 0x10041 into 'A'.
int towupper(int c) { return c >= 0 && c <= 0xFFFF ? platform::Utf16Upper(static_cast<WCHAR>(c)) : c; }
int towlower(int c) { return c >= 0 && c <= 0xFFFF ? platform::Utf16Lower(static_cast<WCHAR>(c)) : c; }

int iswalpha(WCHAR c) { return IsLetter(c); }
int iswdigit(WCHAR c) { return IsDigit(c); }
int iswxdigit(WCHAR c) { return DigitValue(c) < 16; }
int iswspace(WCHAR c) { return IsSpace(c); }
int iswalnum(WCHAR c) { return IsLetter(c) || IsDigit(c); }
int iswpunct(WCHAR c) { return IsPunct(c); }
int iswupper(WCHAR c) { return IsUpper(c); }
int iswlower(WCHAR c) { return IsLower(c); }

namespace {
// Must be tested before the casts below, which would cut 0x10041 to 0x41 and report a letter.
bool InWcharRange(int c) { return c >= 0 && c <= 0xFFFF; }
}  // namespace

// The cast selects the WCHAR overload; without it the function would call itself.
int iswalpha(int c) { return InWcharRange(c) && iswalpha(static_cast<WCHAR>(c)); }
int iswdigit(int c) { return InWcharRange(c) && iswdigit(static_cast<WCHAR>(c)); }
int iswxdigit(int c) { return InWcharRange(c) && iswxdigit(static_cast<WCHAR>(c)); }
int iswspace(int c) { return InWcharRange(c) && iswspace(static_cast<WCHAR>(c)); }
int iswalnum(int c) { return InWcharRange(c) && iswalnum(static_cast<WCHAR>(c)); }
int iswpunct(int c) { return InWcharRange(c) && iswpunct(static_cast<WCHAR>(c)); }
int iswupper(int c) { return InWcharRange(c) && iswupper(static_cast<WCHAR>(c)); }
int iswlower(int c) { return InWcharRange(c) && iswlower(static_cast<WCHAR>(c)); }

long wcstol(const WCHAR* text, WCHAR** end, int base) {
  return SignedResult<long>(ParseInteger(text, base), end, INT32_MIN, INT32_MAX);
}

unsigned long wcstoul(const WCHAR* text, WCHAR** end, int base) {
  return UnsignedResult<unsigned long>(ParseInteger(text, base), end, UINT32_MAX);
}

long long wcstoll(const WCHAR* text, WCHAR** end, int base) {
  return SignedResult<long long>(ParseInteger(text, base), end, INT64_MIN, INT64_MAX);
}

unsigned long long wcstoull(const WCHAR* text, WCHAR** end, int base) {
  return UnsignedResult<unsigned long long>(ParseInteger(text, base), end, UINT64_MAX);
}

long _wtol(const WCHAR* text) { return wcstol(text, nullptr, 10); }
// wcstol has already saturated to 32 bits, so the cast to int loses nothing.
int _wtoi(const WCHAR* text) { return static_cast<int>(wcstol(text, nullptr, 10)); }
long long _wtoi64(const WCHAR* text) { return wcstoll(text, nullptr, 10); }

double wcstod(const WCHAR* text, WCHAR** end) { return ParseFloat<double>(text, end, strtod_l); }
// Parsing straight to float avoids rounding twice and judges overflow by float's own range.
float wcstof(const WCHAR* text, WCHAR** end) { return ParseFloat<float>(text, end, strtof_l); }
double _wtof(const WCHAR* text) { return wcstod(text, nullptr); }

WCHAR* _itow(int value, WCHAR* buffer, int radix) {
  char text[66];
  return Widen(_itoa(value, text, radix), buffer);
}

WCHAR* _ltow(long value, WCHAR* buffer, int radix) {
  char text[66];
  return Widen(_ltoa(value, text, radix), buffer);
}

WCHAR* _ultow(unsigned long value, WCHAR* buffer, int radix) {
  char text[66];
  return Widen(_ultoa(value, text, radix), buffer);
}

WCHAR* _i64tow(long long value, WCHAR* buffer, int radix) {
  char text[66];
  return Widen(_i64toa(value, text, radix), buffer);
}

WCHAR* _ui64tow(unsigned long long value, WCHAR* buffer, int radix) {
  // The longest case is a 64-bit value in radix 2: 64 digits and the terminator take 65 bytes.
  char text[66];
  return Widen(_ui64toa(value, text, radix), buffer);
}
