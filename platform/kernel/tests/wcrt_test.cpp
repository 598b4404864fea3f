// The wide C runtime on WCHAR: overload selection beside the host's wchar_t functions, string functions,
// number parsing, wide printf/scanf formats and wide text streams in each on-disk encoding.

#include "platform/kernel/wcrt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/strings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

// ---- overloads beside the host's wchar_t functions ----

static_assert(std::is_same_v<decltype(wcschr(u"abc", u'b')), const WCHAR*>);
// The overload keeps the constness of its first argument: a writable WCHAR* gives a writable
// result, while the literal above gives a const one.
static_assert(std::is_same_v<decltype(wcsstr(std::declval<WCHAR*>(), u"b")), WCHAR*>);
static_assert(std::is_same_v<decltype(towupper(WCHAR{})), WCHAR>);
// The return type is the host's long, though the values are held to 32 bits; the tables below pin
// where they clamp.
static_assert(std::is_same_v<decltype(wcstol(u"1", nullptr, 10)), long>);
static_assert(std::is_same_v<decltype(wcslen(L"host")), size_t>);

TEST(WideOverloads, LiteralsAndPromotedCharactersPickTheLayer) {
  EXPECT_EQ(wcslen(u"abc"), 3u);
  EXPECT_EQ(wcslen(L"host"), 4u);  // the host's function still serves wchar_t
  WCHAR buffer[8] = u"xyz";
  EXPECT_EQ(wcslen(buffer), 3u);
  // The host's towupper in the C locale leaves a-umlaut alone; ours maps it through the one case mapping.
  EXPECT_EQ(towupper(0xE4), 0xC4);
  EXPECT_EQ(towupper(u'\u00E4'), u'\u00C4');
  // A plain char must reach the layer's overload too, just as the int and char16_t arguments above
  // do.
  EXPECT_EQ(towlower('A'), 'a');
  EXPECT_TRUE(iswalpha(0xE9));
  EXPECT_TRUE(iswalpha('z'));
  // With a null destination nothing is written and the limit of 0 is ignored; the result is the
  // length without the terminator.
  EXPECT_EQ(mbstowcs(nullptr, "abc", 0), 3u);
  EXPECT_EQ(wcscmp(u"a", u"a"), 0);
  EXPECT_EQ(std::wcscmp(L"a", L"b") < 0, true);
}

// ---- strings ----

TEST(WideStrings, CopyConcatenateSearch) {
  WCHAR buffer[8];
  // The filler makes every unit that a call leaves alone visible, which the check of buffer[5]
  // relies on.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  wcsncpy(buffer, u"ab", 5);
  // wcsncpy pads with zeros up to its count: two letters and three zeros for a count of 5. The
  // explicit length is needed because a string built from the bare pointer would end at the first
  // zero.
  EXPECT_EQ(std::u16string(buffer, 5), std::u16string(u"ab\0\0\0", 5));
  EXPECT_EQ(buffer[5], u'#');
  wcsncpy(buffer, u"abcdef", 3);
  EXPECT_EQ(buffer[3], u'\0');  // from the previous copy: no terminator written
  wcscpy(buffer, u"ab");
  // The count limits the units taken from the source and a terminator is added after them, so "ab"
  // plus two units uses five of the eight places.
  wcsncat(buffer, u"cdef", 2);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  wcscat(buffer, u"e");
  EXPECT_EQ(std::u16string(buffer), u"abcde");

  const WCHAR* path = u"\\My Documents\\map.iso.vxa";
  EXPECT_EQ(wcschr(path, u'\\'), path);
  // The first backslash is at 0 and "My Documents" fills 1 to 12, so the last backslash is at 13;
  // "map" takes 14 to 16, which puts ".iso" at 17.
  EXPECT_EQ(wcsrchr(path, u'\\'), path + 13);
  EXPECT_EQ(wcsstr(path, u".iso"), path + 17);
  EXPECT_EQ(wcsstr(path, u".ISO"), nullptr);
  // An empty needle matches at the start, and searching for the zero character finds the
  // terminator instead of failing.
  EXPECT_EQ(wcsstr(path, u""), path);
  EXPECT_EQ(wcschr(path, u'\0'), path + wcslen(path));
  EXPECT_EQ(wcscspn(u"key=value", u"="), 3u);
  EXPECT_EQ(wcsspn(u"  x", u" "), 2u);
}

TEST(WideStrings, CompareIgnoringCase) {
  struct Case {
    const WCHAR* a;
    const WCHAR* b;
    int expected;
  };
  // "Z" sorting before "_" shows that both sides are folded to upper case: 0x5A is below 0x5F,
  // whereas a lower case z, 0x7A, would sort after it.
  const Case cases[] = {
      {u"Settings", u"SETTINGS", 0},
      {u"\u00C4rger", u"\u00E4RGER", 0},
      {u"abc", u"abd", -1},
      {u"Z", u"_", -1},
      {u"b", u"A", 1},
      {u"ab", u"a", 1},
      {u"\u0141", u"\u0142", -1},  // no case mapping outside Latin-1
  };
  for (const auto& c : cases) {
    const int result = _wcsicmp(c.a, c.b);
    // The result is reduced to its sign, so the table does not depend on how large a difference
    // the function returns.
    EXPECT_EQ((result > 0) - (result < 0), c.expected);
  }
  // "MapInfo." is eight units long and matches without case; the ninth unit compares t with d and
  // ends the equality.
  EXPECT_EQ(_wcsnicmp(u"MapInfo.txt", u"MAPINFO.doc", 8), 0);
  EXPECT_NE(_wcsnicmp(u"MapInfo.txt", u"MAPINFO.doc", 9), 0);
  EXPECT_GT(wcscmp(u"\u00E4", u"z"), 0);  // code unit order, unsigned
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
}

TEST(WideStrings, TokenizeDuplicateAndCase) {
  // This has to be a writable array, because wcstok cuts the tokens out of the text in place.
  WCHAR line[] = u",,Pos1, Pos2,,";
  WCHAR* context = nullptr;
  std::vector<std::u16string> tokens;
  // The first call passes the text, later calls pass null and go on from context. Runs of
  // separators give no empty tokens, and the space stays in " Pos2" because it is not in the
  // separator set.
  for (WCHAR* t = wcstok(line, u",", &context); t != nullptr; t = wcstok(nullptr, u",", &context)) tokens.push_back(t);
  EXPECT_EQ(tokens, (std::vector<std::u16string>{u"Pos1", u" Pos2"}));
  EXPECT_EQ(wcstok(nullptr, u",", &context), nullptr);

  WCHAR* copy = _wcsdup(u"Stra\u00DFe \u00E9");
  ASSERT_NE(copy, nullptr);
  // The conversion works in place and returns its argument. Sharp s has no single upper case unit
  // in the mapping and stays, so the length never changes; the next line then lowers this already
  // converted text.
  EXPECT_EQ(std::u16string(_wcsupr(copy)), u"STRA\u00DFE \u00C9");
  EXPECT_EQ(std::u16string(_wcslwr(copy)), u"stra\u00DFe \u00E9");
  // The copy comes from the C heap and belongs to the caller, who releases it with free.
  std::free(copy);
  EXPECT_EQ(wcsdup(static_cast<const WCHAR*>(nullptr)), nullptr);
}

TEST(WideStrings, CharacterClasses) {
  struct Case {
    WCHAR c;
    bool alpha, digit, space, punct, upper, lower;
  };
  // The edge cases: U+0142 is a letter without case, because the case mapping ends at Latin-1;
  // sharp s is lower case although it has no upper form; superscript two counts as punctuation,
  // not as a digit; and U+4E2D falls in none of the classes.
  const Case cases[] = {
      {u'a', true, false, false, false, false, true},       {u'Z', true, false, false, false, true, false},
      {u'5', false, true, false, false, false, false},      {u' ', false, false, true, false, false, false},
      {u'\u00A0', false, false, true, false, false, false}, {u'\u00E4', true, false, false, false, false, true},
      {u'\u00D6', true, false, false, false, true, false},  {u'\u00DF', true, false, false, false, false, true},
      {u'\u00D7', false, false, false, true, false, false}, {u'\u00B0', false, false, false, true, false, false},
      {u'\u0142', true, false, false, false, false, false}, {u'\u20AC', false, false, false, true, false, false},
      {u'\u00B2', false, false, false, true, false, false}, {u'\u4E2D', false, false, false, false, false, false},
      {u'-', false, false, false, true, false, false},      {u'\t', false, false, true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    EXPECT_EQ(iswalpha(c.c) != 0, c.alpha);
    EXPECT_EQ(iswdigit(c.c) != 0, c.digit);
    EXPECT_EQ(iswalnum(c.c) != 0, c.alpha || c.digit);
    EXPECT_EQ(iswspace(c.c) != 0, c.space);
    EXPECT_EQ(iswpunct(c.c) != 0, c.punct);
    EXPECT_EQ(iswupper(c.c) != 0, c.upper);
    EXPECT_EQ(iswlower(c.c) != 0, c.lower);
  }
  // Values outside the 16-bit range must come out as no letter, both -1, which WEOF converts to,
  // and 0x10000, one past the last unit.
  EXPECT_FALSE(iswalpha(-1));
  EXPECT_FALSE(iswalpha(0x10000));
}

// ---- numbers ----

TEST(WideNumbers, WtolStopsAtTheFirstNonDigit) {
  struct Case {
    const WCHAR* text;
    long expected;
  };
  // A sign must stand directly before a digit, so "- 5" gives 0. Values clamp at the 32-bit limits
  // even where the host's long is wider: 2147483648 reads as 2147483647. The no-break space is
  // skipped as white space, in line with iswspace.
  const Case cases[] = {
      {u"42", 42},
      {u"  42", 42},
      {u"\t\n 7 8", 7},
      {u"-17x", -17},
      {u"+5", 5},
      {u"", 0},
      {u"abc", 0},
      {u"- 5", 0},
      {u"0012", 12},
      {u"3.9", 3},
      {u"2147483647", 2147483647L},
      {u"2147483648", 2147483647L},
      {u"-2147483648", -2147483648L},
      {u"-99999999999", -2147483648L},
      {u"\u00A012", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
    EXPECT_EQ(_wtol(c.text), c.expected);
    // The same table serves _wtoi, since each expected value is already clamped to the range of an
    // int.
    EXPECT_EQ(_wtoi(c.text), static_cast<int>(c.expected));
  }
  // The magnitude is one more than INT64_MAX, so this value is reachable only if the sign is taken
  // into account before the range is limited.
  EXPECT_EQ(_wtoi64(u"-9223372036854775808"), INT64_MIN);
}

TEST(WideNumbers, WcstolBasesAndEndPointer) {
  struct Case {
    const WCHAR* text;
    int base;
    long expected;
    // Units between the start of the text and the end pointer, including skipped white space and
    // the sign.
    size_t consumed;
  };
  // Base 0 takes the base from the prefix: "0x1F" is 31 and "017" is 15. In "0xg" no hex digit
  // follows the prefix, so just the "0" is read and the end pointer stops at the x. In " -" there
  // is no number at all, and the end pointer goes back to the start, before the space.
  const Case cases[] = {
      {u"12abc", 10, 12, 2}, {u"0x1F", 0, 31, 4}, {u"0x1F", 16, 31, 4}, {u"017", 0, 15, 3},
      {u"z", 36, 35, 1},     {u"0xg", 16, 0, 1},  {u"xyz", 10, 0, 0},   {u" -", 10, 0, 0},
      {u"  -8!", 10, -8, 4}, {u"101", 2, 5, 3},   {u"9", 8, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
    WCHAR* end = nullptr;
    EXPECT_EQ(wcstol(c.text, &end, c.base), c.expected);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed);
  }
  // Cleared first, so that a value left by an earlier call cannot satisfy the ERANGE check. -1
  // wraps to 4294967295 within 32 bits, and 4294967296 clamps to the same number.
  errno = 0;
  EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 4294967295UL);
  EXPECT_EQ(wcstoul(u"4294967296", nullptr, 10), 4294967295UL);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(wcstoull(u"18446744073709551615", nullptr, 10), UINT64_MAX);
  // Base 1 is not a valid base, and the conversion gives 0 instead of reading the digit.
  EXPECT_EQ(wcstol(u"5", nullptr, 1), 0);
}

TEST(WideNumbers, WcstodInTheCLocale) {
  struct Case {
    const WCHAR* text;
    double expected;
    size_t consumed;
  };
  // "  -2.5e3x" uses two spaces and six units of number, hence 8. An exponent without digits is
  // given back, so "1e" ends after the 1, while the bare point in "+7." belongs to the number. The
  // comma and the degree sign end the number.
  const Case cases[] = {
      {u"3.5", 3.5, 3},     {u"  -2.5e3x", -2500.0, 8},
      {u"1,5", 1.0, 1},     {u"abc", 0.0, 0},
      {u".5", 0.5, 2},      {u"1e", 1.0, 1},
      {u"+7.", 7.0, 3},     {u"48.1234567", 48.1234567, 10},
      {u"12\u00B0", 12, 2}, {u"", 0.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
    WCHAR* end = nullptr;
    EXPECT_EQ(wcstod(c.text, &end), c.expected);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed);
  }
  EXPECT_TRUE(std::isinf(wcstod(u"inf", nullptr)));
  // Overflow is reported twice, as HUGE_VAL and in errno, so errno must start from zero here.
  errno = 0;
  EXPECT_EQ(wcstod(u"1e400", nullptr), HUGE_VAL);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(wcstof(u"0.1", nullptr), 0.1f);
  EXPECT_EQ(_wtof(u" 2.25"), 2.25);
}

TEST(WideNumbers, IntegerToText) {
  // The longest possible text is 64 binary digits with a sign and a terminator, 66 units, which
  // fits.
  WCHAR buffer[70];
  EXPECT_EQ(std::u16string(_itow(-305, buffer, 10)), u"-305");
  EXPECT_EQ(std::u16string(_itow(255, buffer, 16)), u"ff");
  // A long is printed as 32 bits, so -1 gives eight f digits even where the host's long has 64
  // bits; the _ui64tow call below shows the full sixteen.
  EXPECT_EQ(std::u16string(_ltow(-1L, buffer, 16)), u"ffffffff");
  EXPECT_EQ(std::u16string(_ultow(7UL, buffer, 2)), u"111");
  EXPECT_EQ(std::u16string(_i64tow(-1234567890123LL, buffer, 10)), u"-1234567890123");
  EXPECT_EQ(std::u16string(_ui64tow(UINT64_MAX, buffer, 16)), u"ffffffffffffffff");
}

// ---- printf ----

template <typename... Args>
std::u16string Format(const WCHAR* format, Args... args) {
  // Arguments arrive by value, so string literals have decayed to pointers by the time they reach
  // swprintf.
  WCHAR buffer[256];
  const int n = swprintf(buffer, 256, format, args...);
  EXPECT_GE(n, 0);
  // The text is built from the returned length, not up to the first zero. On failure the marker
  // text makes the caller's comparison fail too, and the buffer is not read.
  return n >= 0 ? std::u16string(buffer, static_cast<size_t>(n)) : std::u16string(u"<failed>");
}

TEST(WidePrintf, FormatsTheSystemUses) {
  // Both a LONG and the host's long are passed to %ld below, and each must print its own value.
  const LONG long_value = -1;
  const long host_long = 123456;
  EXPECT_EQ(Format(u"%d", 42), u"42");
  EXPECT_EQ(Format(u"%d", -7), u"-7");
  EXPECT_EQ(Format(u"%f", 3.5), u"3.500000");
  EXPECT_EQ(Format(u"%lf", 2.25), u"2.250000");
  EXPECT_EQ(Format(u"%.1lf", 12.34), u"12.3");
  EXPECT_EQ(Format(u"%s%d: %s", u"Map", 3, u"Name"), u"Map3: Name");
  EXPECT_EQ(Format(u"%5X", 255), u"   FF");
  EXPECT_EQ(Format(u"Pwc%u%u%u%u%u", 1u, 0u, 2u, 0u, 1u), u"Pwc10201");
  EXPECT_EQ(Format(u"%d\u00B0%d\u00B4%d\u00B4\u00B4 %s", 48, 8, 30, u"N"), u"48\u00B08\u00B430\u00B4\u00B4 N");
  EXPECT_EQ(Format(u"%.5f", 11.123457), u"11.12346");
  // The width is a minimum: "3.500000" already has eight characters, so a width of 4 adds no
  // zeros.
  EXPECT_EQ(Format(u"%04f", 3.5), u"3.500000");
  // Rounding gives "-3.1416", seven characters; the three zeros that fill the width of 10 go
  // between the sign and the digits.
  EXPECT_EQ(Format(u"%010.4f", -3.14159), u"-0003.1416");
  EXPECT_EQ(Format(u"%05.1lf", 3.14), u"003.1");
  EXPECT_EQ(Format(u"%06.1f", 2.75f), u"0002.8");
  EXPECT_EQ(Format(u"%02X", 10), u"0A");
  EXPECT_EQ(Format(u"%02X", 0xAB), u"AB");
  EXPECT_EQ(Format(u"%.6d", 42), u"000042");
  // A precision counts digits alone: six digits plus the sign make seven characters, unlike a
  // zero-padded width, which includes the sign.
  EXPECT_EQ(Format(u"%.6d", -42), u"-000042");
  EXPECT_EQ(Format(u"%ld", long_value), u"-1");
  EXPECT_EQ(Format(u"%ld", host_long), u"123456");
  // %lx is cut to 32 bits, as _ltow does, whatever the size of the host's long.
  EXPECT_EQ(Format(u"%lx", -1L), u"ffffffff");
  EXPECT_EQ(Format(u"%lld %I64d", -9000000000LL, 9000000000LL), u"-9000000000 9000000000");
  // %hd keeps the low 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(Format(u"%hd", 70000), u"4464");
  EXPECT_EQ(Format(u"%e", 12345.678), u"1.234568e+04");
  EXPECT_EQ(Format(u"%g|%G", 0.0001, 1e20), u"0.0001|1E+20");
  EXPECT_EQ(Format(u"%o %#x %+d % d", 8, 255, 3, 4), u"10 0xff +3  4");
}

TEST(WidePrintf, TextArgumentsFollowWindowsWideMeanings) {
  // %S and %hs take narrow text in a wide format, and byte 0xE4 becomes U+00E4. The literal is
  // split because a hex escape would otherwise take the following 1 as another digit.
  EXPECT_EQ(Format(u"%S|%hs",
                   "\xE4"
                   "1",
                   "b"),
            u"\u00E41|b");
  EXPECT_EQ(Format(u"%ls|%ws", u"\u0142", u"w"), u"\u0142|w");
  EXPECT_EQ(Format(u"%c%c%C%hc", u'\u00FC', 'x', 0xE4, 'y'), u"\u00FCx\u00E4y");
  EXPECT_EQ(Format(u"[%5s][%-5s][%.2s]", u"ab", u"ab", u"abcdef"), u"[   ab][ab   ][ab]");
  // Each star takes an int from the arguments ahead of the value: width 4 for 7, width 3 for 7,
  // then precision 2 for 1.0.
  EXPECT_EQ(Format(u"[%*d][%-*d][%.*f]", 4, 7, 3, 7, 2, 1.0), u"[   7][7  ][1.00]");
  EXPECT_EQ(Format(u"%s", static_cast<const WCHAR*>(nullptr)), u"(null)");
  EXPECT_EQ(Format(u"100%%"), u"100%");
  // A pointer prints as sixteen upper case hex digits with leading zeros and no 0x prefix.
  EXPECT_EQ(Format(u"%p", reinterpret_cast<void*>(uintptr_t{0x12FF7C})), u"000000000012FF7C");
  // An unknown conversion is copied to the output as it stands and does not make the call fail.
  EXPECT_EQ(Format(u"%y"), u"%y");
}

TEST(WidePrintf, BufferLimits) {
  WCHAR buffer[4];
  // Three digits and the terminator fill the buffer exactly. Two more digits make the call return
  // -1, yet the buffer still ends in a terminator.
  EXPECT_EQ(swprintf(buffer, 4, u"%d", 123), 3);
  EXPECT_EQ(swprintf(buffer, 4, u"%d", 12345), -1);
  EXPECT_EQ(std::u16string(buffer), u"123");
  EXPECT_EQ(swprintf(buffer, 0, u"x"), -1);
  int target = 0;
  // %n is refused: the call fails and the target keeps its 0, so a format string cannot write
  // through an argument.
  EXPECT_EQ(swprintf(buffer, 4, u"a%n", &target), -1);
  EXPECT_EQ(target, 0);

  std::vector<WCHAR> large(2000, u'x');
  large.back() = 0;
  // wsprintfW receives no buffer size and stops at its own limit. The 16 extra units hold the
  // filler, so a write past that limit would show at index kWsprintfMaxChars.
  std::vector<WCHAR> out(kWsprintfMaxChars + 16, u'#');
  EXPECT_EQ(wsprintfW(out.data(), u"%s", large.data()), static_cast<int>(kWsprintfMaxChars - 1));
  EXPECT_EQ(out[kWsprintfMaxChars - 1], u'\0');
  EXPECT_EQ(out[kWsprintfMaxChars], u'#');
  EXPECT_EQ(wsprintfW(out.data(), u"%d-%s", 5, u"ok"), 4);
}

// Builds a locale whose decimal point is a comma (LC_NUMERIC only, ASCII) with the system's localedef, in
// `folder`; null when localedef is missing or fails.
locale_t MakeDecimalCommaLocale(const std::string& folder) {
  const std::string source = folder + "/comma";
  const std::string charmap = folder + "/ascii";
  // A file that cannot be created is not reported here; localedef then fails on the missing input
  // and the function returns null.
  if (FILE* f = std::fopen(source.c_str(), "w")) {
    std::fputs("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3\nEND LC_NUMERIC\n", f);
    std::fclose(f);
  }
  if (FILE* f = std::fopen(charmap.c_str(), "w")) {
    std::fputs("<code_set_name> TESTASCII\n<mb_cur_min> 1\n<mb_cur_max> 1\nCHARMAP\n", f);
    // One line for each ASCII code, mapping it to the byte of the same value: 65 gives "<U0041>
    // /x41".
    for (int c = 0; c < 128; ++c) std::fprintf(f, "<U%04X> /x%02x\n", c, c);
    std::fputs("END CHARMAP\n", f);
    std::fclose(f);
  }
  // The slash in the path makes localedef write a folder there instead of adding to the system's
  // archive. Its last part must equal the name given to newlocale below.
  const std::string target = folder + "/xx_XX";
  // -c makes localedef write its output even when it has warnings, which is why exit status 1 is
  // accepted further down.
  const char* argv[] = {"localedef", "-c", "-i", source.c_str(), "-f", charmap.c_str(), target.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "localedef", &actions, nullptr, const_cast<char* const*>(argv), environ);
  // Destroyed before the result is looked at, so that the early return does not leak it.
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return static_cast<locale_t>(0);
  int status = 0;
  waitpid(pid, &status, 0);
  // localedef reports the categories the source leaves out; the numeric one it builds is all the test needs.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return static_cast<locale_t>(0);
  // glibc looks for locales in this folder while the variable is set; it is removed right after
  // newlocale, so later lookups in the process are not affected.
  setenv("LOCPATH", folder.c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
  // glibc keeps the list it splits LOCPATH into and never frees it: not a leak of ours.
  __lsan_disable();
#endif
  // Only the numeric category is loaded; with a null base the other categories come from the C
  // locale.
  const locale_t locale = newlocale(LC_NUMERIC_MASK, "xx_XX", static_cast<locale_t>(0));
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  unsetenv("LOCPATH");
  return locale;
}

// The program never calls setlocale, but a library might: numbers must still use '.'.
TEST(WideNumbers, IgnoreTheThreadsNumericLocale) {
  // Declared outside the block because the locale is used after the folder object is gone;
  // newlocale has loaded the data by then.
  locale_t comma = static_cast<locale_t>(0);
  {
    const platform::testing::TempFolder folder("wcrt_locale");
    ASSERT_FALSE(folder.Path().empty());
    comma = MakeDecimalCommaLocale(folder.Path());
  }
  if (comma == static_cast<locale_t>(0)) GTEST_SKIP() << "localedef cannot build a test locale here";
  // uselocale affects the calling thread alone. Results are collected while the comma is in force
  // and compared after the old locale is back, so a failing ASSERT cannot leave the thread with
  // it.
  const locale_t previous = uselocale(comma);
  char host[16];
  std::snprintf(host, sizeof host, "%.1f", 2.5);
  const std::u16string text = Format(u"%.1f", 2.5);
  const double parsed = wcstod(u"2.5", nullptr);
  float scanned = 0;
  const int fields = swscanf(u"1.5", u"%f", &scanned);
  uselocale(previous);
  // Freed after the thread has switched back, since a locale still in use must not be freed.
  freelocale(comma);
  ASSERT_STREQ(host, "2,5");  // the locale is in force: the host's printf follows it
  EXPECT_EQ(text, u"2.5");
  EXPECT_EQ(parsed, 2.5);
  EXPECT_EQ(fields, 1);
  EXPECT_EQ(scanned, 1.5f);
}

// ---- scanf ----

TEST(WideScanf, FloatAndDoubleWithFailureReturns) {
  struct Case {
    const WCHAR* input;
    int expected_result;
    double expected_value;
  };
  // Text that does not match returns 0, while input that ends before the first conversion returns
  // EOF. In both cases the target keeps its 99, which shows that nothing was stored.
  const Case float_cases[] = {
      {u"3.25", 1, 3.25}, {u"  -0.5 rest", 1, -0.5}, {u"x1", 0, 99},
      {u"", EOF, 99},     {u"   ", EOF, 99},         {u"1e3", 1, 1000},
  };
  for (const auto& c : float_cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.input));
    float f = 99;
    double d = 99;
    EXPECT_EQ(swscanf(c.input, u"%f", &f), c.expected_result);
    EXPECT_EQ(f, static_cast<float>(c.expected_value));
    EXPECT_EQ(swscanf(c.input, u"%lf", &d), c.expected_result);
    EXPECT_EQ(d, c.expected_value);
  }
  double precise = 0;
  EXPECT_EQ(swscanf(u"48.123456789", u"%lf", &precise), 1);
  EXPECT_EQ(precise, 48.123456789);
}

TEST(WideScanf, IntegersStringsAndLiterals) {
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(swscanf(u"1 2 3", u"%d %d %d", &a, &b, &c), 3);
  // Packs the three results into one number: 1 + 20 + 300 = 321, so swapped targets would show.
  EXPECT_EQ(a + b * 10 + c * 100, 321);
  EXPECT_EQ(swscanf(u"4 x", u"%d %d", &a, &b), 1);
  EXPECT_EQ(a, 4);

  WCHAR s1[16], s2[16], s3[16];
  int level = 0;
  EXPECT_EQ(swscanf(u"map.iso  base  7 Europe", u"%s %s %d %s", s1, s2, &level, s3), 4);
  EXPECT_EQ(std::u16string(s1), u"map.iso");
  EXPECT_EQ(std::u16string(s3), u"Europe");
  EXPECT_EQ(level, 7);

  WCHAR rest[8];
  // The width ends the number after two digits, and %s goes on directly with the rest: 12, then
  // "345abc".
  EXPECT_EQ(swscanf(u"12345abc", u"%2d%s", &a, rest), 2);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(std::u16string(rest), u"345abc");

  unsigned u = 0;
  unsigned x = 0;
  long l = 0;
  long long ll = 0;
  EXPECT_EQ(swscanf(u"ff -7 -123456 9000000000", u"%x %u %ld %lld", &x, &u, &l, &ll), 4);
  EXPECT_EQ(x, 255u);
  EXPECT_EQ(u, static_cast<unsigned>(-7));
  // The whole host long must be stored: writing just the low 32 bits into a 64-bit zero would
  // leave 4294843840 here.
  EXPECT_EQ(l, -123456);
  EXPECT_EQ(ll, 9000000000LL);

  EXPECT_EQ(swscanf(u"key=val", u"key=%s", s1), 1);
  EXPECT_EQ(std::u16string(s1), u"val");
  // The literal fails at the third letter, before any conversion; as input is still left, the
  // result is 0 and not EOF.
  EXPECT_EQ(swscanf(u"kex=val", u"key=%s", s1), 0);

  WCHAR pair[2];
  // %c does not skip white space, unlike %d and %s, so the leading space is the first result.
  EXPECT_EQ(swscanf(u" AB", u"%c%c", &pair[0], &pair[1]), 2);
  EXPECT_EQ(pair[0], u' ');
  EXPECT_EQ(pair[1], u'A');

  // A starred conversion reads its field but takes no argument and is not counted.
  EXPECT_EQ(swscanf(u"1 2", u"%*d %d", &a), 1);
  EXPECT_EQ(a, 2);
  int consumed = 0;
  EXPECT_EQ(swscanf(u"  15x", u"%d%n", &a, &consumed), 1);
  // %n stores the units read so far, two spaces and two digits, and does not raise the result of
  // 1.
  EXPECT_EQ(consumed, 4);

  WCHAR field[16];
  // The set stops in front of the comma and leaves it unread, so the format needs its own comma
  // before %s.
  EXPECT_EQ(swscanf(u"Berlin,Mitte", u"%[^,],%s", field, s2), 2);
  EXPECT_EQ(std::u16string(field), u"Berlin");
  EXPECT_EQ(std::u16string(s2), u"Mitte");

  char narrow[8];
  // %S stores narrow text: the a-umlaut becomes the single byte 0xE4, not a two-byte UTF-8
  // sequence.
  EXPECT_EQ(swscanf(u"\u00E4b", u"%S", narrow), 1);
  EXPECT_STREQ(narrow,
               "\xE4"
               "b");
  EXPECT_EQ(swscanf(u"50%", u"%d%%", &a), 1);
}

// ---- streams ----

class WideStreams : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()); }

  std::string PathOf(const std::string& name) const { return m_folder.Path() + "/" + name; }

  std::string WriteBytes(const std::string& name, const std::string& bytes) const {
    const std::string path = PathOf(name);
    EXPECT_TRUE(platform::testing::WriteFileBytes(path, bytes));
    return path;
  }

  static std::string ReadBytes(const std::string& path) { return platform::testing::ReadFileBytes(path); }

  // Every line fgetws gives with a buffer of `count`.
  static std::vector<std::u16string> ReadLines(const std::string& path, bool text, int count = 1024) {
    std::vector<std::u16string> lines;
    // The host opens the stream in binary; whether line ends are translated depends solely on the
    // mark set below.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return lines;
    platform::MarkWideTextStream(f, text);
    // The count includes the terminator, so one call gives at most count - 1 units.
    std::vector<WCHAR> buffer(static_cast<size_t>(count));
    while (fgetws(buffer.data(), count, f) != nullptr) lines.emplace_back(buffer.data());
    // The mark is dropped while f is still a valid pointer, before fclose ends its life.
    platform::ForgetWideStream(f);
    std::fclose(f);
    return lines;
  }

  platform::testing::TempFolder m_folder{"wcrt_test"};
};

std::string Utf16LeBytes(const std::u16string& text) {
  std::string bytes;
  // Low byte first: U+20AC becomes AC 20. Surrogates pass through as two separate units.
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

TEST_F(WideStreams, ReadsEachEncoding) {
  const std::u16string text = u"[Stra\u00DFe]\r\nName=\u00C4rger \u20AC\r\nlast";
  const std::vector<std::u16string> expected_text_mode = {u"[Stra\u00DFe]\n", u"Name=\u00C4rger \u20AC\n", u"last"};
  const std::vector<std::u16string> expected_binary = {u"[Stra\u00DFe]\r\n", u"Name=\u00C4rger \u20AC\r\n", u"last"};
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"utf-16le with bom", "\xFF\xFE" + Utf16LeBytes(text)},
      {"utf-8 with bom", "\xEF\xBB\xBF" + platform::Utf16ToUtf8(text)},
      {"utf-8 without bom", platform::Utf16ToUtf8(text)},
      {"windows-1252", platform::Utf16ToCp1252(text)},
  };
  // Each case holds the same text, so one expectation per mode serves all four; only the bytes on
  // disk differ.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteBytes("in.txt", c.bytes);
    EXPECT_EQ(ReadLines(path, true), expected_text_mode);
    EXPECT_EQ(ReadLines(path, false), expected_binary);
  }
}

TEST_F(WideStreams, WritesWindows1252AndReadsItBack) {
  const std::string path = PathOf("out.ini");
  FILE* f = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  platform::MarkWideTextStream(f, true);
  EXPECT_EQ(fputws(u"[Gr\u00FC\u00DFe]\nk=\u20AC \u0141\n", f), 0);
  // The result counts the characters of the formatted text, 8 with the \n, not the 9 bytes that
  // reach the disk once \r is added.
  EXPECT_EQ(fwprintf(f, u"n=%d;%.1f\n", 5, 2.5), 8);
  // C requires a repositioning call between writing and reading on an update stream.
  std::rewind(f);
  WCHAR line[64];
  ASSERT_NE(fgetws(line, 64, f), nullptr);
  EXPECT_EQ(std::u16string(line), u"[Gr\u00FC\u00DFe]\n");
  ASSERT_NE(fgetws(line, 64, f), nullptr);
  // U+0141 has no place in Windows-1252 and was written as a question mark, so it is lost when
  // read back; the euro sign survives as byte 0x80.
  EXPECT_EQ(std::u16string(line), u"k=\u20AC ?\n");
  ASSERT_NE(fgetws(line, 64, f), nullptr);
  EXPECT_EQ(std::u16string(line), u"n=5;2.5\n");
  EXPECT_EQ(fgetws(line, 64, f), nullptr);
  std::fclose(f);
  // Read after fclose, which flushes the buffered bytes. The literal is split after \xDF because
  // the e would count as a hex digit.
  EXPECT_EQ(ReadBytes(path),
            "[Gr\xFC\xDF"
            "e]\r\nk=\x80 ?\r\nn=5;2.5\r\n");

  const std::string binary_path = PathOf("out.bin");
  FILE* b = std::fopen(binary_path.c_str(), "wb");
  ASSERT_NE(b, nullptr);
  platform::MarkWideTextStream(b, false);
  EXPECT_EQ(fputws(u"a\nb\r\n", b), 0);
  std::fclose(b);
  EXPECT_EQ(ReadBytes(binary_path), "a\nb\r\n");
}

TEST_F(WideStreams, LineLongerThanTheBufferContinues) {
  const std::string path = WriteBytes("long.txt", "abcdefg\r\nh");
  // A count of 4 leaves room for three units, and the translated line end takes one of them:
  // "abc", "def", then "g\n".
  EXPECT_EQ(ReadLines(path, true, 4), (std::vector<std::u16string>{u"abc", u"def", u"g\n", u"h"}));
  // A line end right after a full buffer still reads as one line end.
  EXPECT_EQ(ReadLines(path, true, 8), (std::vector<std::u16string>{u"abcdefg", u"\n", u"h"}));
  const std::string lone = WriteBytes("lone.txt", "a\rb\r\r\nc\r");
  // A \r is dropped only directly before \n. Of "\r\r\n" the first \r therefore stays, as do the
  // one between a and b and the one at the end of the file.
  EXPECT_EQ(ReadLines(lone, true), (std::vector<std::u16string>{u"a\rb\r\n", u"c\r"}));
}

TEST_F(WideStreams, SurrogatePairThatDoesNotFitWaitsForTheNextCall) {
  const std::string path = WriteBytes("pair.txt", "\xF0\x9F\x98\x80z");
  // The four bytes are U+1F600, the pair D83D DE00. A count of 2 has room for one unit, so the low
  // half is kept for the next call and must not be lost or read again.
  EXPECT_EQ(ReadLines(path, false, 2), (std::vector<std::u16string>{u"\xD83D", u"\xDE00", u"z"}));
  const std::string utf16 = WriteBytes("pair16.txt", "\xFF\xFE" + Utf16LeBytes(u"\U0001F600z"));
  EXPECT_EQ(ReadLines(utf16, false, 3), (std::vector<std::u16string>{u"\U0001F600", u"z"}));
}

TEST_F(WideStreams, MalformedInputNeverOverreads) {
  // An odd byte at the end of UTF-16 is dropped; UTF-8 detection falls back to 1252 on a broken sequence.
  const std::string odd = WriteBytes("odd.txt", std::string("\xFF\xFE"
                                                            "a\0b",
                                                            5));
  EXPECT_EQ(ReadLines(odd, false), (std::vector<std::u16string>{u"a"}));
  const std::string broken = WriteBytes("broken.txt", "\xC3\xA4 \xC3");
  // The first two bytes are valid UTF-8, but the last one starts a character that never ends. The
  // whole text is then read as Windows-1252, one character per byte.
  EXPECT_EQ(ReadLines(broken, false), (std::vector<std::u16string>{u"\u00C3\u00A4 \u00C3"}));
  const std::string empty = WriteBytes("empty.txt", "");
  EXPECT_TRUE(ReadLines(empty, true).empty());
  WCHAR one[1];
  FILE* f = std::fopen(empty.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // A count of 1 has room for the terminator alone, so the call succeeds even at the end of the
  // file; a count of 0 has no room for that and gives null.
  EXPECT_EQ(fgetws(one, 1, f), one);
  EXPECT_EQ(one[0], u'\0');
  EXPECT_EQ(fgetws(one, 0, f), nullptr);
  std::fclose(f);
}

TEST_F(WideStreams, ModeBelongsToTheFileNotTheAddress) {
  const std::string first = WriteBytes("first.txt", "x\r\n");
  const std::string second = WriteBytes("second.txt", "y\r\n");
  FILE* f = std::fopen(first.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  platform::MarkWideTextStream(f, true);
  EXPECT_TRUE(platform::IsWideTextStream(f));
  // Same FILE*, another file: the text mark of the first file must not carry over.
  f = std::freopen(second.c_str(), "rb", f);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(platform::IsWideTextStream(f));
  WCHAR line[8];
  ASSERT_NE(fgetws(line, 8, f), nullptr);
  // The \r is still there, so a stream without a mark is read as binary.
  EXPECT_EQ(std::u16string(line), u"y\r\n");
  std::fclose(f);
}

TEST(WideTextEncoding, DetectsFromTheStartOfTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
    platform::WideTextEncoding expected;
    size_t bom;
  };
  // Replacing two letters with the two bytes of an a-umlaut keeps the length at 65535, and the
  // added byte makes it exactly 64 KiB. 0xE2 opens a three-byte character, which is accepted as
  // cut off here, unlike the broken end of a short file.
  std::string cut_sample(64 * 1024 - 1, 'a');
  cut_sample.replace(0, 2, "\xC3\xA4");
  cut_sample += '\xE2';  // the sample ends inside a character
  // Pure ASCII is reported as Windows-1252, since it has no multi-byte sequence to prove UTF-8 and
  // reads the same either way. C0 AF encodes a slash in two bytes where one is enough, which UTF-8
  // forbids.
  const Case cases[] = {
      {"utf-16le bom",
       std::string("\xFF\xFE"
                   "a\0",
                   4),
       platform::WideTextEncoding::kUtf16Le, 2},
      {"utf-8 bom",
       "\xEF\xBB\xBF"
       "abc",
       platform::WideTextEncoding::kUtf8, 3},
      {"ascii", "plain text", platform::WideTextEncoding::kCp1252, 0},
      {"valid utf-8", "M\xC3\xBCnchen", platform::WideTextEncoding::kUtf8, 0},
      {"1252 umlaut", "M\xFCnchen", platform::WideTextEncoding::kCp1252, 0},
      {"overlong utf-8", "\xC0\xAF", platform::WideTextEncoding::kCp1252, 0},
      {"cut sample", cut_sample, platform::WideTextEncoding::kUtf8, 0},
      {"empty", "", platform::WideTextEncoding::kCp1252, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a value no case expects, so the function has to store 0 itself when there is no
    // byte order mark.
    size_t bom = 99;
    EXPECT_EQ(
        platform::DetectWideTextEncoding(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), &bom),
        c.expected);
    EXPECT_EQ(bom, c.bom);
  }
}

}  // namespace
