// The wide-character C runtime on WCHAR (UTF-16, char16_t): string functions, classification, number parsing
// and formatting, and wide text streams. Used by the handheld program, its ini library and its data readers.
//
// The host's wchar_t is 4 bytes and is never used for program text. Each function here is an overload in the
// global namespace beside the host's wchar_t version of the same name: a WCHAR argument (u"..." literals, WCHAR
// arrays and pointers) selects ours. Classification and case functions also take `int` so that a promoted
// character selects ours; an `unsigned int` (the host's wint_t) would select the host's locale-bound function,
// so pass WCHAR or int. A bare nullptr or NULL where the WCHAR pointer decides the overload is ambiguous: cast
// it (`static_cast<const WCHAR*>(nullptr)`); mbstowcs has a nullptr overload for its size query.
//
// Character classes cover Latin-1 (U+0000..U+00FF); the letters of Windows-1252 and of Latin Extended-A
// (U+0100..U+017F) count as letters too; digits are '0'..'9' only; spaces are U+0009..U+000D, U+0020, U+0085 and
// U+00A0. Case mapping is the one mapping of codepage.h (ASCII and Latin-1); _wcsicmp and _wcsnicmp fold both
// sides to upper case and order by the folded code unit, like the 8-bit comparisons in strings.h.
//
// Numbers are parsed and formatted in the "C" locale whatever the process locale is: the program never calls
// setlocale, and the formatting and parsing here pin the C locale per call (uselocale / strtod_l) so that even a
// library that does cannot turn "3.5" into "3,5".
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/kernel/types.h"

size_t wcslen(const WCHAR* text);
WCHAR* wcscpy(WCHAR* dst, const WCHAR* src);
// C semantics: pads with zeros up to `count` and does not terminate when `src` is `count` long or longer.
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t count);
WCHAR* wcscat(WCHAR* dst, const WCHAR* src);
// Appends at most `count` characters and always terminates.
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t count);
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count);
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count);
// The C++ pair of const-correct overloads, as the host's <cwchar> offers them for wchar_t.
WCHAR* wcschr(WCHAR* text, WCHAR c);
const WCHAR* wcschr(const WCHAR* text, WCHAR c);
WCHAR* wcsrchr(WCHAR* text, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* text, WCHAR c);
WCHAR* wcsstr(WCHAR* text, const WCHAR* part);
const WCHAR* wcsstr(const WCHAR* text, const WCHAR* part);
size_t wcsspn(const WCHAR* text, const WCHAR* accept);
size_t wcscspn(const WCHAR* text, const WCHAR* reject);
// The reentrant three-argument form: `*context` carries the position between calls.
WCHAR* wcstok(WCHAR* text, const WCHAR* delimiters, WCHAR** context);
// Allocated with malloc; release with free. Null for a null argument or when memory runs out.
WCHAR* wcsdup(const WCHAR* text);
WCHAR* _wcsdup(const WCHAR* text);
WCHAR* _wcsupr(WCHAR* text);
WCHAR* _wcslwr(WCHAR* text);

WCHAR towupper(WCHAR c);
WCHAR towlower(WCHAR c);
int towupper(int c);
int towlower(int c);
int iswalpha(WCHAR c);
int iswdigit(WCHAR c);
int iswxdigit(WCHAR c);
int iswspace(WCHAR c);
int iswalnum(WCHAR c);
int iswpunct(WCHAR c);
int iswupper(WCHAR c);
int iswlower(WCHAR c);
int iswalpha(int c);
int iswdigit(int c);
int iswxdigit(int c);
int iswspace(int c);
int iswalnum(int c);
int iswpunct(int c);
int iswupper(int c);
int iswlower(int c);

// Leading spaces, an optional sign, digits; stops at the first other character. No digits gives 0. `long` has
// Windows' 32 bits here: out-of-range values saturate at the 32-bit limits (wcstol/wcstoul also set errno to
// ERANGE). Base 0 detects "0x" and "0" prefixes; `end` (when not null) receives the stop position, or `text`
// when nothing was converted.
long _wtol(const WCHAR* text);
int _wtoi(const WCHAR* text);
long long _wtoi64(const WCHAR* text);
long wcstol(const WCHAR* text, WCHAR** end, int base);
unsigned long wcstoul(const WCHAR* text, WCHAR** end, int base);
long long wcstoll(const WCHAR* text, WCHAR** end, int base);
unsigned long long wcstoull(const WCHAR* text, WCHAR** end, int base);
// Decimal and "inf"/"nan" forms, leading spaces and sign; ERANGE and +-HUGE_VAL on overflow.
double wcstod(const WCHAR* text, WCHAR** end);
float wcstof(const WCHAR* text, WCHAR** end);
double _wtof(const WCHAR* text);

// Integer to text as the 8-bit forms in strings.h do (`long` as 32 bits, lower-case digits).
WCHAR* _itow(int value, WCHAR* buffer, int radix);
WCHAR* _ltow(long value, WCHAR* buffer, int radix);
WCHAR* _ultow(unsigned long value, WCHAR* buffer, int radix);
WCHAR* _i64tow(long long value, WCHAR* buffer, int radix);
WCHAR* _ui64tow(unsigned long long value, WCHAR* buffer, int radix);

// Wide printf with Windows' wide-format meanings: %s, %ls, %ws take a WCHAR*, %S and %hs a char* (Windows-1252);
// %c and %lc take a WCHAR, %C and %hc a char. Flags - + space # 0, width, precision, '*', length h hh l ll L I
// I32 I64 z j t; conversions d i u x X o c s S f F e E g G a A p %. `l` on an integer means Windows' 32-bit long
// (the value is taken as long and cut to 32 bits, so both LONG and long arguments print as on Windows); 64-bit
// values need ll or I64. %p prints the pointer as zero-padded upper-case hex (16 digits), as Windows does. %n is
// refused (formatting stops there): no format string may write to memory. A null string argument prints
// "(null)".
//
// swprintf writes at most `count` characters including the terminator and returns the number written without
// it; when the text does not fit it writes what fits, terminates, and returns -1. _snwprintf does the same: it
// always terminates, where Windows leaves a full buffer unterminated for the caller to read past.
int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
// No count: Windows caps wsprintfW output at 1024 characters including the terminator; so does this one, so the
// caller's buffer must hold 1024 WCHARs unless it knows the text is shorter. Returns the characters written.
// It formats everything swprintf does (Windows' own has no floating-point conversions).
constexpr size_t kWsprintfMaxChars = 1024;
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);

// Wide scanf for the conversions the system parses: %d %i %u %x %X %o %f %e %g %lf %s %c %[..] %%, with widths,
// '*' (assign nothing), length h hh l ll L I64, and literal matching (a space in the format skips any spaces).
// "%f" stores a float, "%lf" a double; "%ld" a long, "%lld" a long long. %s stores a WCHAR string (%S / %hs a
// 1252 char string); %c stores WCHARs without a terminator. Returns the number of fields stored, or EOF (-1) when
// the input ends before the first conversion. %n stores the characters consumed so far into an int.
int swscanf(const WCHAR* input, const WCHAR* format, ...);
int vswscanf(const WCHAR* input, const WCHAR* format, va_list args);

// Wide text streams over FILE*.
//
// Encoding on disk. Reading detects the encoding once per stream, at its start: a UTF-16LE byte-order mark means
// UTF-16LE; a UTF-8 byte-order mark, or text whose first 64 KB is valid UTF-8 and contains a multi-byte sequence,
// means UTF-8; anything else is Windows-1252 (pure ASCII reads the same either way). The byte-order mark is not
// returned. A stream that cannot seek (a pipe) is Windows-1252 unless it starts with a byte-order mark.
// Writing always writes Windows-1252, characters outside it becoming '?': the handheld's settings files must stay
// readable by the 8-bit desktop tools and by people with any editor, and 1252 covers the languages of the maps.
// So a file written here and read back gives the same text for every 1252 character.
//
// Text mode. As on Windows, a stream opened in text mode turns "\r\n" into "\n" when reading and "\n" into "\r\n"
// when writing; a binary stream passes both unchanged. A FILE* does not remember its mode, so the layer keeps a
// registry: `_wfopen` (files.h) calls platform::MarkWideTextStream(file, text) for every stream it opens, with
// `text` true for a "t" mode and for a mode with neither "t" nor "b" (Windows' default is text). Streams opened
// otherwise are binary until marked. An entry is tied to the open file (device and inode); a later stream that
// reuses the same FILE* address for another file is not affected. A Ctrl-Z in a text file is an ordinary
// character here (Windows treats it as the end).
//
// fgetws reads at most `count` - 1 characters, stopping after a line feed; null at end of file with nothing read
// or on a read error. A character that does not fit (the second half of a surrogate pair) is kept for the next
// call. fputws returns a non-negative value, or EOF (-1) on a write error.
WCHAR* fgetws(WCHAR* buffer, int count, FILE* file);
int fputws(const WCHAR* text, FILE* file);
int fwprintf(FILE* file, const WCHAR* format, ...);
int vfwprintf(FILE* file, const WCHAR* format, va_list args);

namespace platform {

// Formats a wide format (as swprintf) without a length limit. False when the format was refused (%n); `out` then
// holds the text up to that point.
bool FormatWideText(std::u16string& out, const WCHAR* format, va_list args);

// Records whether `file` is in text mode (see above). Call right after opening; calling again updates it.
void MarkWideTextStream(FILE* file, bool text);
// Drops what the layer remembers about `file` (its mode and read state). Optional before fclose: an entry whose
// file has changed is recognised and dropped anyway.
void ForgetWideStream(FILE* file);
// True when `file` was marked as a text stream for the file it has open now.
bool IsWideTextStream(FILE* file);

// The encodings a wide text stream can have on disk.
enum class WideTextEncoding { kCp1252, kUtf8, kUtf16Le };
// Decides the encoding of the start of a file (see above); `bom_bytes` receives the length of the byte-order mark.
WideTextEncoding DetectWideTextEncoding(const unsigned char* data, size_t size, size_t* bom_bytes);

}  // namespace platform
