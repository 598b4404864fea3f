// 8-bit text functions of the Win32 layer and its C runtime: code-page conversions, multibyte comparisons and
// case mapping, character classes, integer-to-text. Used by the map engine, the archive library and the tools.
//
// Every 8-bit text is Windows-1252 (codepage.h holds the one table and the one case mapping); nothing here reads
// the host's locale. Differences from Windows that callers may notice:
// - Case-insensitive comparisons (_stricmp, _strnicmp, _mbsicmp, _mbsnicmp, lstrcmpiA) fold both sides to UPPER
//   case with the one case mapping and then order by the folded byte value as unsigned. So '_' (0x5F) sorts after
//   the letters 'A'..'Z', and a-grave sorts with A-grave (0xC0). Every sorted name set and every sorted table the
//   system writes uses these functions, so writers and readers agree whatever a Windows build did.
// - CP_OEMCP and the OEM conversions are the same Windows-1252 table (the handheld has no OEM console).
// - lstrcmpA/lstrcmpiA order by byte value (folded for the 'i' form), not by a linguistic sort.
#pragma once

#include <cstddef>

#include "platform/kernel/errors.h"
#include "platform/kernel/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_COMPOSITECHECK = 0x00000200;
constexpr DWORD WC_DEFAULTCHAR = 0x00000040;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// Always 1252, whatever the host is set to.
UINT GetACP();
UINT GetOEMCP();

// Win32 conventions: `src_bytes` / `src_chars` of -1 means zero-terminated and the result then counts the
// terminator; an output size of 0 asks for the needed size; an output too small gives 0 with
// ERROR_INSUFFICIENT_BUFFER (the buffer holds what fitted). Code pages: CP_ACP, CP_OEMCP, CP_THREAD_ACP and 1252
// use Windows-1252, CP_UTF8 UTF-8; any other gives 0 with ERROR_INVALID_PARAMETER.
// MultiByteToWideChar with MB_ERR_INVALID_CHARS fails on malformed UTF-8 (ERROR_NO_UNICODE_TRANSLATION);
// otherwise malformed UTF-8 becomes U+FFFD. Every 1252 byte converts.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_bytes, LPWSTR dst, int dst_chars);
// Characters the code page lacks become `default_char` (its first byte; '?' when null) and set `*used_default`.
// For CP_UTF8 `default_char` and `used_default` must be null (ERROR_INVALID_PARAMETER otherwise), as on Windows.
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_chars, LPSTR dst, int dst_bytes,
                        LPCSTR default_char, LPBOOL used_default);

// C-runtime conversions between Windows-1252 and WCHAR, with C semantics: at most `count` units are written, the
// terminator only when there is room; the result is the number converted without the terminator. A null
// destination returns the needed count. wcstombs returns (size_t)-1 at a character 1252 lacks.
// These overload the host's wchar_t versions; pass `nullptr` (not NULL) for a size query of mbstowcs, or a
// typed null pointer: the `std::nullptr_t` overload below makes `mbstowcs(nullptr, s, 0)` unambiguous.
size_t mbstowcs(WCHAR* dst, const char* src, size_t count);
size_t mbstowcs(std::nullptr_t, const char* src, size_t count);
size_t wcstombs(char* dst, const WCHAR* src, size_t count);

// Multibyte comparisons (1252 is single-byte, so these are byte functions). Both `char` and `unsigned char`
// forms exist because Windows declares the mbs functions on unsigned char.
int _mbscmp(const unsigned char* a, const unsigned char* b);
int _mbscmp(const char* a, const char* b);
int _mbsncmp(const unsigned char* a, const unsigned char* b, size_t count);
int _mbsncmp(const char* a, const char* b, size_t count);
int _mbsicmp(const unsigned char* a, const unsigned char* b);
int _mbsicmp(const char* a, const char* b);
int _mbsnicmp(const unsigned char* a, const unsigned char* b, size_t count);
int _mbsnicmp(const char* a, const char* b, size_t count);
unsigned char* _mbsupr(unsigned char* text);
char* _mbsupr(char* text);
unsigned char* _mbslwr(unsigned char* text);
char* _mbslwr(char* text);

int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);
char* _strupr(char* text);
char* _strlwr(char* text);

// On a string: converts in place and returns it. On a single character: when the pointer's bits above the low
// 16 are zero, the low word is the character (CharUpperA takes its low 8 bits, since callers pass sign-extended
// chars; CharUpperW the low 16) and the converted character comes back in the low word of the result.
LPSTR CharUpperA(LPSTR text_or_char);
LPWSTR CharUpperW(LPWSTR text_or_char);
LPSTR CharLowerA(LPSTR text_or_char);
LPWSTR CharLowerW(LPWSTR text_or_char);
// Converts `length` characters in place (terminators included if inside); returns `length`.
DWORD CharUpperBuffA(LPSTR text, DWORD length);
DWORD CharUpperBuffW(LPWSTR text, DWORD length);
DWORD CharLowerBuffA(LPSTR text, DWORD length);
DWORD CharLowerBuffW(LPWSTR text, DWORD length);

// OEM and ANSI are the same code page here: a plain copy (in place when the pointers are equal). TRUE.
BOOL CharToOemA(LPCSTR src, LPSTR dst);
BOOL OemToCharA(LPCSTR src, LPSTR dst);

// Character classes of Windows-1252 bytes: the class of the Unicode character the byte stands for, as the
// wide classification in wcrt.h defines it (letters include the accented Latin-1 letters and the 1252 extras
// such as S-caron and OE; digits are '0'..'9'; spaces are 0x09..0x0D and 0x20).
BOOL IsCharAlphaA(CHAR c);
BOOL IsCharAlphaW(WCHAR c);
BOOL IsCharAlphaNumericA(CHAR c);
BOOL IsCharAlphaNumericW(WCHAR c);
BOOL IsCharUpperA(CHAR c);
BOOL IsCharUpperW(WCHAR c);
BOOL IsCharLowerA(CHAR c);
BOOL IsCharLowerW(WCHAR c);
// The argument is a byte value (a single-byte code page has no double-byte characters); above 0xFF gives 0.
int _ismbcspace(unsigned int c);
int _ismbcalpha(unsigned int c);
int _ismbcpunct(unsigned int c);
int _ismbcdigit(unsigned int c);
int _ismbcupper(unsigned int c);
int _ismbclower(unsigned int c);

// Integer to text in radix 2..36, lower-case digits; a minus sign only in radix 10. The caller's buffer must
// hold the result (33 bytes suffice for 32 bits, 65 for 64). A radix outside 2..36 gives an empty string.
// `long` is formatted as the 32-bit value it is on Windows: code that passes a LONG keeps the output it had.
char* _itoa(int value, char* buffer, int radix);
char* _ltoa(long value, char* buffer, int radix);
char* _ultoa(unsigned long value, char* buffer, int radix);
char* _i64toa(long long value, char* buffer, int radix);
char* _ui64toa(unsigned long long value, char* buffer, int radix);

// The lstr functions: a null pointer counts as empty (lstrlen) or fails (copy: returns null).
int lstrlenA(LPCSTR text);
int lstrlenW(LPCWSTR text);
LPSTR lstrcpyA(LPSTR dst, LPCSTR src);
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
// Copies at most `max_chars` - 1 characters and always terminates (when `max_chars` > 0).
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int max_chars);
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max_chars);
LPSTR lstrcatA(LPSTR dst, LPCSTR src);
LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src);
// Negative, zero or positive; ordinal comparisons (see the top of this file).
int lstrcmpA(LPCSTR a, LPCSTR b);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrcmpiA(LPCSTR a, LPCSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
