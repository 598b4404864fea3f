// 8-bit text functions over the one Windows-1252 table: conversions, comparisons, case, classes, integers.

#include "platform/kernel/strings.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/wcrt.h"

namespace {

// Windows' result for a comparison with an invalid argument.
constexpr int kNlsCompareError = 0x7FFFFFFF;

// Implements Win32 and C runtime string functions, taking narrow text as Windows-1252 and wide
// text as UTF-16. Narrow comparisons meet in CompareFolded, case changes in MapInPlace or
// MapBuffer, and number formatting in FormatRadix. The two code page conversions check their
// arguments, build the whole result in a string and leave DeliverConverted to apply the caller's
// buffer size. These conversions report failure through SetLastError, while the C runtime style
// functions use errno.
enum class CodePage { kCp1252, kUtf8, kUnsupported };

// The ANSI, OEM and thread code pages all mean 1252 here, in step with GetACP and GetOEMCP. Any
// other number except UTF-8 makes the conversions fail with ERROR_INVALID_PARAMETER.
CodePage Resolve(UINT code_page) {
  switch (code_page) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case 1252:
      return CodePage::kCp1252;
    case CP_UTF8:
      return CodePage::kUtf8;
    default:
      return CodePage::kUnsupported;
  }
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A high surrogate directly followed by a low one is stepped over as a pair. Any other surrogate,
// including a high one at the very end, is unpaired.
bool HasUnpairedSurrogate(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
      return true;
    }
  }
  return false;
}

// Copies a conversion result with the Win32 size rules.
template <typename Unit>
int DeliverConverted(const std::basic_string<Unit>& result, Unit* dst, int dst_size) {
  // The Win32 functions return the count as an int, so a longer result could not be reported.
  if (result.size() > static_cast<size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int needed = static_cast<int>(result.size());
  // Size zero is a query: the needed count is returned and dst, which may be null, is not touched.
  if (dst_size == 0) return needed;
  if (needed > dst_size) {
    // The part that fits is still copied, without a terminator. Six units for "hello" and its
    // terminator into a buffer of four leave "hell" and return 0.
    std::memcpy(dst, result.data(), static_cast<size_t>(dst_size) * sizeof(Unit));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, result.data(), result.size() * sizeof(Unit));
  return needed;
}

template <typename Unit>
size_t Length(const Unit* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Bytes compare as unsigned, so accented letters sort after ASCII. Folding goes to upper case and
// can change the order: 'a' against 'B' gives -1 when folded (0x41 < 0x42) but 1 when not (0x61 >
// 0x42).
int CompareFolded(const unsigned char* a, const unsigned char* b, size_t count, bool fold) {
  if (a == nullptr || b == nullptr) {
    errno = EINVAL;
    // This value is positive, so a caller that looks only at the sign reads it as "greater".
    return kNlsCompareError;
  }
  for (size_t i = 0; i < count; ++i) {
    // Equal bytes fold equal: only a difference needs the case mapping (paths share long prefixes).
    if (a[i] == b[i]) {
      // A shared terminator ends the comparison, which is what lets callers pass SIZE_MAX as the
      // count for unbounded strings.
      if (a[i] == 0) return 0;
      continue;
    }
    const unsigned char ca = fold ? platform::Cp1252Upper(a[i]) : a[i];
    const unsigned char cb = fold ? platform::Cp1252Upper(b[i]) : b[i];
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

const unsigned char* Bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

template <typename Unit, typename Map>
Unit* MapInPlace(Unit* text, Map map) {
  if (text == nullptr) return nullptr;
  for (Unit* p = text; *p != 0; ++p) *p = map(*p);
  return text;
}

// Case mapping works on unsigned bytes. These wrappers convert from and to char and give CharMapA
// the function type it expects.
char MapUpperA(char c) { return static_cast<char>(platform::Cp1252Upper(static_cast<unsigned char>(c))); }
char MapLowerA(char c) { return static_cast<char>(platform::Cp1252Lower(static_cast<unsigned char>(c))); }

// A pointer argument that carries a single character: zero in the high bits, or a character sign-extended to the
// full width. Neither range holds user-space addresses on the host.
bool IsSingleCharacter(const void* p) {
  // With a signed char, 0xE9 arrives as -0x17 and falls in the range. Null is inside it too, so
  // the CharMap functions treat null as character zero and do not dereference it.
  const auto value = reinterpret_cast<intptr_t>(p);
  return value >= -0x8000 && value <= 0xFFFF;
}

LPSTR CharMapA(LPSTR text_or_char, char (*map)(char)) {
  if (IsSingleCharacter(text_or_char)) {
    // Keeping only the low byte drops the sign extension, so both ways of passing 0xE9 give the
    // same character.
    const auto c = static_cast<char>(reinterpret_cast<uintptr_t>(text_or_char) & 0xFF);
    // The result goes through unsigned char so that it comes back with zero high bits even for
    // characters above 0x7F.
    return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(map(c))));
  }
  return MapInPlace(text_or_char, map);
}

LPWSTR CharMapW(LPWSTR text_or_char, char16_t (*map)(char16_t)) {
  if (IsSingleCharacter(text_or_char)) {
    const auto c = static_cast<char16_t>(reinterpret_cast<uintptr_t>(text_or_char) & 0xFFFF);
    return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(map(c)));
  }
  return MapInPlace(text_or_char, map);
}

// Works by count alone: zeros inside the buffer do not stop it, and no terminator is needed.
template <typename Unit, typename Map>
DWORD MapBuffer(Unit* text, DWORD length, Map map) {
  if (text == nullptr) return 0;
  for (DWORD i = 0; i < length; ++i) text[i] = map(text[i]);
  return length;
}

WCHAR WideOf(CHAR c) { return platform::Cp1252ToUnicode(static_cast<unsigned char>(c)); }

// The caller must supply enough room, as no size is passed. The longest output is 64 binary digits
// plus the terminator, 65 bytes.
char* FormatRadix(unsigned long long magnitude, bool negative, char* buffer, int radix) {
  if (buffer == nullptr) return nullptr;
  if (radix < 2 || radix > 36) {
    errno = EINVAL;
    // A radix outside 2 to 36 leaves an empty string as well as setting errno, so the buffer can
    // still be read as text.
    buffer[0] = 0;
    return buffer;
  }
  // Radix 2 needs the most digits, 64 for a 64-bit value.
  char digits[65];
  int n = 0;
  // The body runs at least once, so zero gives "0" and not an empty string.
  do {
    const auto digit = static_cast<int>(magnitude % static_cast<unsigned>(radix));
    // Digits come out lowest first and are copied backwards below. In radix 16, 26 gives 'a' (26 %
    // 16 = 10), then '1', and is written as "1a".
    digits[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    magnitude /= static_cast<unsigned>(radix);
  } while (magnitude != 0);
  char* out = buffer;
  if (negative) *out++ = '-';
  while (n > 0) *out++ = digits[--n];
  *out = 0;
  return buffer;
}

// Only radix 10 shows a minus sign; other radixes print the two's complement bits. The mask cuts
// those to the width of the caller's type: -1 in radix 16 is "ffffffff" with kMask32 and sixteen
// f's with kMask64.
char* FormatSigned(long long value, char* buffer, int radix, unsigned long long mask) {
  if (radix == 10 && value < 0) {
    // Negating in unsigned arithmetic avoids the overflow that -value would cause for the smallest
    // long long.
    return FormatRadix(0 - static_cast<unsigned long long>(value), true, buffer, radix);
  }
  return FormatRadix(static_cast<unsigned long long>(value) & mask, false, buffer, radix);
}

// max_chars includes the terminator: copying "hello" with 4 gives "hel".
template <typename Unit>
Unit* CopyBounded(Unit* dst, const Unit* src, int max_chars) {
  if (dst == nullptr || src == nullptr) return nullptr;
  // There is no room even for a terminator, so dst stays as it was.
  if (max_chars <= 0) return dst;
  int i = 0;
  for (; i < max_chars - 1 && src[i] != 0; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

constexpr unsigned long long kMask32 = 0xFFFFFFFFull;
constexpr unsigned long long kMask64 = ~0ull;

}  // namespace

UINT GetACP() { return 1252; }
UINT GetOEMCP() { return 1252; }

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_bytes, LPWSTR dst, int dst_chars) {
  const CodePage page = Resolve(code_page);
  // A length of -1 means zero-terminated; zero and other negative lengths are refused. A null dst
  // is accepted only with size zero, and dst must not be the source buffer itself.
  if (page == CodePage::kUnsupported || src == nullptr || src_bytes == 0 || src_bytes < -1 || dst_chars < 0 ||
      (dst == nullptr && dst_chars != 0) ||
      (dst != nullptr && static_cast<const void*>(dst) == static_cast<const void*>(src))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The flags are checked for UTF-8 only; with 1252 they have no effect.
  if (page == CodePage::kUtf8 && (flags & ~MB_ERR_INVALID_CHARS) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // With -1 the terminator is converted and counted too. "abc" gives 4 with -1, but 3 and no
  // terminator with a length of 3.
  const size_t length = src_bytes == -1 ? std::strlen(src) + 1 : static_cast<size_t>(src_bytes);
  const std::string_view text(src, length);
  std::u16string result;
  if (page == CodePage::kCp1252) {
    result = platform::Cp1252ToUtf16(text);
  } else {
    // Malformed input is refused only when the caller asks for it. The test comes before the
    // conversion, so nothing is written to dst on this failure.
    if ((flags & MB_ERR_INVALID_CHARS) != 0 && !platform::IsValidUtf8(text)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    result = platform::Utf8ToUtf16(text);
  }
  return DeliverConverted(result, dst, dst_chars);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_chars, LPSTR dst, int dst_bytes,
                        LPCSTR default_char, LPBOOL used_default) {
  const CodePage page = Resolve(code_page);
  // The checks mirror MultiByteToWideChar, with one more: UTF-8 refuses default_char and
  // used_default, which serve only characters a code page lacks.
  if (page == CodePage::kUnsupported || src == nullptr || src_chars == 0 || src_chars < -1 || dst_bytes < 0 ||
      (dst == nullptr && dst_bytes != 0) ||
      (dst != nullptr && static_cast<const void*>(dst) == static_cast<const void*>(src)) ||
      (page == CodePage::kUtf8 && (default_char != nullptr || used_default != nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (page == CodePage::kUtf8 && (flags & ~WC_ERR_INVALID_CHARS) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const size_t length = src_chars == -1 ? Length(src) + 1 : static_cast<size_t>(src_chars);
  const std::u16string_view text(src, length);
  std::string result;
  if (page == CodePage::kUtf8) {
    // UTF-8 has no encoding for half a surrogate pair, so with this flag such text fails before
    // dst is touched.
    if ((flags & WC_ERR_INVALID_CHARS) != 0 && HasUnpairedSurrogate(text)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    result = platform::Utf16ToUtf8(text);
  } else {
    // Only the first byte of default_char is used, even if the string is longer.
    const char replacement = default_char != nullptr ? default_char[0] : '?';
    bool defaulted = false;
    result.reserve(length);
    for (size_t i = 0; i < length; ++i) {
      // A surrogate pair is one character, and never in the code page.
      if (IsHighSurrogate(text[i]) && i + 1 < length && IsLowSurrogate(text[i + 1])) ++i;
      const int byte = platform::UnicodeToCp1252(text[i]);
      // After a pair, i stands on its low half, so this test gives the whole pair one replacement.
      // U+1F600 (D83D DE00) becomes a single '?'. A lone low surrogate is replaced the same way.
      if (byte < 0 || IsLowSurrogate(text[i])) {
        result += replacement;
        defaulted = true;
      } else {
        result += static_cast<char>(byte);
      }
    }
    // Set before the result is delivered, so the caller gets it for a size query or a buffer that
    // is too small as well.
    if (used_default != nullptr) *used_default = defaulted ? TRUE : FALSE;
  }
  return DeliverConverted(result, dst, dst_bytes);
}

size_t mbstowcs(WCHAR* dst, const char* src, size_t count) {
  if (src == nullptr) {
    errno = EINVAL;
    return static_cast<size_t>(-1);
  }
  const size_t length = std::strlen(src);
  // With a null dst the call only measures and count is ignored. One byte makes one wide
  // character, so the byte length is the answer.
  if (dst == nullptr) return length;
  // The terminator is written only if count leaves room. "abc" with count 4 returns 3 and is
  // terminated; with count 3 it also returns 3 but is not.
  for (size_t i = 0; i < count; ++i) {
    if (i == length) {
      dst[i] = 0;
      return length;
    }
    dst[i] = platform::Cp1252ToUnicode(static_cast<unsigned char>(src[i]));
  }
  return count;
}

// A bare nullptr would fit the C library's wchar_t version just as well as the WCHAR one, so this
// overload settles such calls.
size_t mbstowcs(std::nullptr_t, const char* src, size_t count) {
  return mbstowcs(static_cast<WCHAR*>(nullptr), src, count);
}

size_t wcstombs(char* dst, const WCHAR* src, size_t count) {
  if (src == nullptr) {
    errno = EINVAL;
    return static_cast<size_t>(-1);
  }
  for (size_t i = 0;; ++i) {
    // Checked before src[i] is read, so src needs no terminator when its first count characters
    // fill dst. A null dst ignores count and runs to the terminator.
    if (dst != nullptr && i == count) return count;
    if (src[i] == 0) {
      if (dst != nullptr) dst[i] = 0;
      return i;
    }
    const int byte = platform::UnicodeToCp1252(src[i]);
    // Fails instead of substituting a character, also when only measuring. Bytes converted before
    // this one are already in dst, without a terminator.
    if (byte < 0 || IsHighSurrogate(src[i]) || IsLowSurrogate(src[i])) {
      errno = EILSEQ;
      return static_cast<size_t>(-1);
    }
    if (dst != nullptr) dst[i] = static_cast<char>(byte);
  }
}

// In this family the names with an 'i' fold case, and those with an 'n' pass the caller's count
// where the others pass SIZE_MAX. Characters are single bytes throughout, so count is in bytes.
int _mbscmp(const unsigned char* a, const unsigned char* b) { return CompareFolded(a, b, SIZE_MAX, false); }
int _mbscmp(const char* a, const char* b) { return CompareFolded(Bytes(a), Bytes(b), SIZE_MAX, false); }
int _mbsncmp(const unsigned char* a, const unsigned char* b, size_t count) { return CompareFolded(a, b, count, false); }
int _mbsncmp(const char* a, const char* b, size_t count) { return CompareFolded(Bytes(a), Bytes(b), count, false); }
int _mbsicmp(const unsigned char* a, const unsigned char* b) { return CompareFolded(a, b, SIZE_MAX, true); }
int _mbsicmp(const char* a, const char* b) { return CompareFolded(Bytes(a), Bytes(b), SIZE_MAX, true); }
int _mbsnicmp(const unsigned char* a, const unsigned char* b, size_t count) { return CompareFolded(a, b, count, true); }
int _mbsnicmp(const char* a, const char* b, size_t count) { return CompareFolded(Bytes(a), Bytes(b), count, true); }
int _stricmp(const char* a, const char* b) { return CompareFolded(Bytes(a), Bytes(b), SIZE_MAX, true); }
int _strnicmp(const char* a, const char* b, size_t count) { return CompareFolded(Bytes(a), Bytes(b), count, true); }

unsigned char* _mbsupr(unsigned char* text) { return MapInPlace(text, platform::Cp1252Upper); }
char* _mbsupr(char* text) { return MapInPlace(text, MapUpperA); }
unsigned char* _mbslwr(unsigned char* text) { return MapInPlace(text, platform::Cp1252Lower); }
char* _mbslwr(char* text) { return MapInPlace(text, MapLowerA); }
char* _strupr(char* text) { return MapInPlace(text, MapUpperA); }
char* _strlwr(char* text) { return MapInPlace(text, MapLowerA); }

LPSTR CharUpperA(LPSTR text_or_char) { return CharMapA(text_or_char, MapUpperA); }
LPSTR CharLowerA(LPSTR text_or_char) { return CharMapA(text_or_char, MapLowerA); }
LPWSTR CharUpperW(LPWSTR text_or_char) { return CharMapW(text_or_char, platform::Utf16Upper); }
LPWSTR CharLowerW(LPWSTR text_or_char) { return CharMapW(text_or_char, platform::Utf16Lower); }
DWORD CharUpperBuffA(LPSTR text, DWORD length) { return MapBuffer(text, length, MapUpperA); }
DWORD CharLowerBuffA(LPSTR text, DWORD length) { return MapBuffer(text, length, MapLowerA); }
DWORD CharUpperBuffW(LPWSTR text, DWORD length) { return MapBuffer(text, length, platform::Utf16Upper); }
DWORD CharLowerBuffW(LPWSTR text, DWORD length) { return MapBuffer(text, length, platform::Utf16Lower); }

// Both code pages are 1252, so the conversion is a plain copy with the terminator. The same buffer
// may be passed twice, and memmove allows partial overlap.
BOOL CharToOemA(LPCSTR src, LPSTR dst) {
  if (src == nullptr || dst == nullptr) return FALSE;
  if (src != dst) std::memmove(dst, src, std::strlen(src) + 1);
  return TRUE;
}

BOOL OemToCharA(LPCSTR src, LPSTR dst) { return CharToOemA(src, dst); }

BOOL IsCharAlphaW(WCHAR c) { return iswalpha(c) ? TRUE : FALSE; }
BOOL IsCharAlphaNumericW(WCHAR c) { return iswalnum(c) ? TRUE : FALSE; }
BOOL IsCharUpperW(WCHAR c) { return iswupper(c) ? TRUE : FALSE; }
BOOL IsCharLowerW(WCHAR c) { return iswlower(c) ? TRUE : FALSE; }
// The narrow tests widen the byte first, so 0xE9 is judged as U+00E9 by the same rules as wide
// text.
BOOL IsCharAlphaA(CHAR c) { return IsCharAlphaW(WideOf(c)); }
BOOL IsCharAlphaNumericA(CHAR c) { return IsCharAlphaNumericW(WideOf(c)); }
BOOL IsCharUpperA(CHAR c) { return IsCharUpperW(WideOf(c)); }
BOOL IsCharLowerA(CHAR c) { return IsCharLowerW(WideOf(c)); }

// Accepts the space and the control characters from tab to carriage return; the no-break space
// 0xA0 does not count.
int _ismbcspace(unsigned int c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
int _ismbcdigit(unsigned int c) { return c >= '0' && c <= '9'; }
// Values above 0xFF are rejected before the cast, which would otherwise keep just the low byte and
// take 0x0141 for 'A'.
int _ismbcalpha(unsigned int c) { return c <= 0xFF && iswalpha(WideOf(static_cast<CHAR>(c))); }
int _ismbcpunct(unsigned int c) { return c <= 0xFF && iswpunct(WideOf(static_cast<CHAR>(c))); }
int _ismbcupper(unsigned int c) { return c <= 0xFF && iswupper(WideOf(static_cast<CHAR>(c))); }
int _ismbclower(unsigned int c) { return c <= 0xFF && iswlower(WideOf(static_cast<CHAR>(c))); }

char* _itoa(int value, char* buffer, int radix) { return FormatSigned(value, buffer, radix, kMask32); }
char* _ltoa(long value, char* buffer, int radix) {
  // Win32's long has 32 bits. Where the host's has 64, the cast keeps the low half and its sign,
  // so 0xFFFFFFFF prints as "-1" in radix 10.
  return FormatSigned(static_cast<int32_t>(value), buffer, radix, kMask32);
}
char* _ultoa(unsigned long value, char* buffer, int radix) {
  // Cuts a 64-bit host value down to the 32 bits a Win32 unsigned long holds.
  return FormatRadix(value & kMask32, false, buffer, radix);
}
char* _i64toa(long long value, char* buffer, int radix) { return FormatSigned(value, buffer, radix, kMask64); }
char* _ui64toa(unsigned long long value, char* buffer, int radix) { return FormatRadix(value, false, buffer, radix); }

int lstrlenA(LPCSTR text) { return text == nullptr ? 0 : static_cast<int>(std::strlen(text)); }
int lstrlenW(LPCWSTR text) { return text == nullptr ? 0 : static_cast<int>(Length(text)); }

// Null arguments give null instead of a crash. The size of dst is not checked, so the caller must
// make sure src and its terminator fit.
LPSTR lstrcpyA(LPSTR dst, LPCSTR src) {
  if (dst == nullptr || src == nullptr) return nullptr;
  return std::strcpy(dst, src);
}

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
  if (dst == nullptr || src == nullptr) return nullptr;
  return wcscpy(dst, src);
}

LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int max_chars) { return CopyBounded(dst, src, max_chars); }
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max_chars) { return CopyBounded(dst, src, max_chars); }

// dst must already hold a terminated string, with room after it for src and a new terminator.
LPSTR lstrcatA(LPSTR dst, LPCSTR src) {
  if (dst == nullptr || src == nullptr) return nullptr;
  return std::strcat(dst, src);
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
  if (dst == nullptr || src == nullptr) return nullptr;
  return wcscat(dst, src);
}

// Null counts as an empty string here, so null equals "" and sorts before any other text. The
// substitution also keeps the null error value of _mbscmp from being returned.
int lstrcmpA(LPCSTR a, LPCSTR b) { return _mbscmp(a != nullptr ? a : "", b != nullptr ? b : ""); }
int lstrcmpiA(LPCSTR a, LPCSTR b) { return _stricmp(a != nullptr ? a : "", b != nullptr ? b : ""); }
int lstrcmpW(LPCWSTR a, LPCWSTR b) { return wcscmp(a != nullptr ? a : u"", b != nullptr ? b : u""); }
int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return _wcsicmp(a != nullptr ? a : u"", b != nullptr ? b : u""); }
