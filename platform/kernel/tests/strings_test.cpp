// 8-bit text functions: code-page conversions, multibyte comparison order, case mapping of single characters,
// character classes and integer formatting.

#include "platform/kernel/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/errors.h"

namespace {

// Checks the 8-bit and wide text functions against tables of inputs with expected results. Most
// tests loop over a local array of cases and name the current one with SCOPED_TRACE, so a failure
// shows which row broke. Bytes above 0x7F are written as Windows-1252 escapes, and the expected
// values for conversion, case folding, ordering and character classes all rest on that code page.
// The tests share no state apart from the last error, which the conversion loops reset before each
// call.
struct MbToWideCase {
  const char* name;
  UINT code_page;
  DWORD flags;
  std::string input;
  int input_length;  // -1: zero-terminated
  int output_size;
  int expected_result;
  DWORD expected_error;          // checked when the result is 0
  std::u16string expected_text;  // checked when the output was written
};

TEST(MultiByteToWideChar, FollowsWin32SizeRules) {
  // The result counts the terminator only when the input length is -1: "abc" gives 4 that way and
  // 3 with an explicit length. The buffer must hold the whole result, so 3 units are too few for
  // those 4, and the call then returns 0.
  const MbToWideCase cases[] = {
      {"size query counts terminator", CP_ACP, 0, "abc", -1, 0, 4, 0, u""},
      {"explicit length has no terminator", CP_ACP, 0, "abc", 3, 0, 3, 0, u""},
      {"1252 high bytes", CP_ACP, 0, "\xE4\x80\x9F", -1, 10, 4, 0, std::u16string(u"\u00E4\u20AC\u0178\0", 4)},
      {"undefined 1252 bytes round trip", 1252, 0, "\x81", 1, 5, 1, 0, u"\u0081"},
      {"exact fit", CP_ACP, 0, "ab", -1, 3, 3, 0, std::u16string(u"ab\0", 3)},
      {"one too small", CP_ACP, 0, "abc", -1, 3, 0, ERROR_INSUFFICIENT_BUFFER, u""},
      {"oem is the same table", CP_OEMCP, 0, "\xFC", 1, 2, 1, 0, u"\u00FC"},
      {"utf-8", CP_UTF8, 0, "\xC3\xA4x", -1, 0, 3, 0, u""},
      {"utf-8 supplementary is a pair", CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, 4, 2, 0, u"\U0001F600"},
      {"malformed utf-8 replaced", CP_UTF8, 0, "a\xC3", 2, 4, 2, 0, u"a\uFFFD"},
      {"malformed utf-8 refused on request", CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, 4, 0,
       ERROR_NO_UNICODE_TRANSLATION, u""},
      {"zero length", CP_ACP, 0, "abc", 0, 4, 0, ERROR_INVALID_PARAMETER, u""},
      {"unknown code page", 437, 0, "abc", -1, 4, 0, ERROR_INVALID_PARAMETER, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR out[16] = {};
    SetLastError(0);
    // An output size of 0 asks for the needed length, so no buffer is passed and the text check
    // below is skipped.
    const int result = MultiByteToWideChar(c.code_page, c.flags, c.input.c_str(), c.input_length,
                                           c.output_size == 0 ? nullptr : out, c.output_size);
    EXPECT_EQ(result, c.expected_result);
    if (result == 0) {
      EXPECT_EQ(GetLastError(), c.expected_error);
    }
    if (result > 0 && c.output_size > 0) {
      // Built from the returned count and not up to the first zero, so a counted terminator is
      // compared as well.
      EXPECT_EQ(std::u16string(out, static_cast<size_t>(result)), c.expected_text);
    }
  }
}

// One row per call. expected_error counts only when the result is 0, and expected_used_default
// only when ask_used_default is set and the call succeeds.
struct WideToMbCase {
  const char* name;
  UINT code_page;
  std::u16string input;
  int input_length;
  int output_size;
  const char* default_char;
  bool ask_used_default;
  int expected_result;
  DWORD expected_error;
  std::string expected_text;
  BOOL expected_used_default;
};

TEST(WideCharToMultiByte, MapsTo1252WithDefaultCharacter) {
  // Lengths are in UTF-16 units: U+1F600 followed by x is 3 units but gives the two bytes "?x",
  // because a surrogate pair is replaced as one character. For UTF-8, passing either a default
  // character or a flag pointer is an error in itself.
  const WideToMbCase cases[] = {
      {"size query counts terminator", CP_ACP, u"\u00E4bc", -1, 0, nullptr, false, 4, 0, "", FALSE},
      {"euro and umlaut", CP_ACP, u"\u20AC\u00E4", 2, 8, nullptr, true, 2, 0, "\x80\xE4", FALSE},
      {"unmappable becomes question mark", CP_ACP, u"a\u0141b", 3, 8, nullptr, true, 3, 0, "a?b", TRUE},
      {"caller's default character", CP_ACP, u"\u0141", 1, 8, "#", true, 1, 0, "#", TRUE},
      {"surrogate pair is one character", CP_ACP, u"\U0001F600x", 3, 8, nullptr, true, 2, 0, "?x", TRUE},
      {"too small", CP_ACP, u"abcd", -1, 4, nullptr, false, 0, ERROR_INSUFFICIENT_BUFFER, "", FALSE},
      {"utf-8", CP_UTF8, u"\u00E4", 1, 8, nullptr, false, 2, 0, "\xC3\xA4", FALSE},
      {"utf-8 refuses a default character", CP_UTF8, u"a", 1, 8, "?", false, 0, ERROR_INVALID_PARAMETER, "", FALSE},
      {"utf-8 refuses a used-default flag", CP_UTF8, u"a", 1, 8, nullptr, true, 0, ERROR_INVALID_PARAMETER, "", FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char out[16] = {};
    // Neither TRUE nor FALSE, so a call that leaves the flag unwritten fails the comparison below.
    BOOL used = 7;
    SetLastError(0);
    const int result =
        WideCharToMultiByte(c.code_page, 0, c.input.c_str(), c.input_length, c.output_size == 0 ? nullptr : out,
                            c.output_size, c.default_char, c.ask_used_default ? &used : nullptr);
    EXPECT_EQ(result, c.expected_result);
    if (result == 0) {
      EXPECT_EQ(GetLastError(), c.expected_error);
    }
    if (result > 0 && c.output_size > 0) {
      EXPECT_EQ(std::string(out, static_cast<size_t>(result)), c.expected_text);
    }
    if (result > 0 && c.ask_used_default) {
      EXPECT_EQ(used, c.expected_used_default);
    }
  }
}

TEST(CRuntimeConversion, MbstowcsAndWcstombsFollowCSemantics) {
  // With a null destination the limit is ignored and the needed length comes back, without the
  // terminator.
  EXPECT_EQ(mbstowcs(nullptr, "abc\xE4", 0), 4u);
  WCHAR wide[8];
  std::fill(std::begin(wide), std::end(wide), u'#');
  EXPECT_EQ(mbstowcs(wide, "\xE4x", 8), 2u);
  EXPECT_EQ(std::u16string(wide), u"\u00E4x");
  // Refilled so that the check of wide[2] can tell an untouched element from a written terminator.
  std::fill(std::begin(wide), std::end(wide), u'#');
  EXPECT_EQ(mbstowcs(wide, "abc", 2), 2u);
  EXPECT_EQ(wide[2], u'#');  // no room: no terminator

  EXPECT_EQ(wcstombs(nullptr, u"\u20ACab", 0), 3u);
  char narrow[8];
  EXPECT_EQ(wcstombs(narrow, u"\u20AC\u00FC", sizeof narrow), 2u);
  EXPECT_EQ(std::string(narrow), "\x80\xFC");
  // A character outside the code page fails the whole conversion here, where WideCharToMultiByte
  // would put a question mark.
  EXPECT_EQ(wcstombs(narrow, u"a\u0141", sizeof narrow), static_cast<size_t>(-1));
  EXPECT_EQ(wcstombs(nullptr, u"a\u0141", 0), static_cast<size_t>(-1));
}

// Reduces a comparison result to -1, 0 or 1, because only its sign is specified and not its size.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(MultibyteCompare, IgnoresCaseByUpperCasedByteOrder) {
  // icmp is the expected sign when case is ignored, cmp the sign for the plain byte order.
  struct Case {
    const char* a;
    const char* b;
    int icmp;
    int cmp;
  };
  // The two orders can disagree: "abc" against "ABD" is -1 when folded, as C comes before D, but 1
  // by bytes, as 'a' (0x61) is above 'A' (0x41). Folding to lower case instead would turn the
  // "Zebra" row around, since 'z' (0x7A) lies above '_' (0x5F).
  const Case cases[] = {
      {"\xE4pfel", "\xC4PFEL", 0, 1},  // a-umlaut folds onto A-umlaut
      {"abc", "ABD", -1, 1},
      {"Zebra", "_", -1, -1},    // folded to upper case, '_' (0x5F) sorts after 'Z' (0x5A)
      {"\xE9t\xE9", "F", 1, 1},  // e-acute (0xC9 folded) after every ASCII letter
      {"\xDF", "Z", 1, 1},       // sharp s has no upper case and stays 0xDF
      {"\xFF", "\xDE", 1, 1},    // y-diaeresis is not folded
      {"ab", "abc", -1, -1},
      {"", "", 0, 0},
      {"\xF7", "\xD7", 1, 1},  // division and multiplication signs are not letters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(Sign(_mbsicmp(c.a, c.b)), c.icmp);
    EXPECT_EQ(Sign(_stricmp(c.a, c.b)), c.icmp);
    EXPECT_EQ(Sign(lstrcmpiA(c.a, c.b)), c.icmp);
    EXPECT_EQ(Sign(_mbsicmp(reinterpret_cast<const unsigned char*>(c.a), reinterpret_cast<const unsigned char*>(c.b))),
              c.icmp);
    EXPECT_EQ(Sign(_mbscmp(c.a, c.b)), c.cmp);
    // Swapping the arguments must swap the sign, which a sort needs from its comparison.
    EXPECT_EQ(Sign(_mbsicmp(c.b, c.a)), -c.icmp);
  }
  EXPECT_EQ(_mbsncmp("abcX", "abcY", 3), 0);
  EXPECT_LT(_mbsncmp("abcX", "abcY", 4), 0);
  // The letter b is written as \x62 because a hex escape takes in every hex digit that follows it,
  // so "\xC4b" would be read as one escape.
  EXPECT_EQ(_mbsnicmp("\xC4\x62X", "\xE4\x42Y", 2), 0);
  // The first five bytes match when case is ignored and the sixth, e against X, lies beyond the
  // count. The literals are split so that the e does not join the escape before it.
  EXPECT_EQ(_strnicmp("Stra\xDF"
                      "e",
                      "STRA\xDF"
                      "X",
                      5),
            0);
}

TEST(MultibyteCompare, SortsNameSetConsistently) {
  std::vector<std::string> names = {"\xF6lbach", "Oberdorf", "\xC4rzen", "aachen", "Zwiesel", "_tmp", "\xD6LBACH"};
  // The two spellings of \xF6lbach compare equal, so only a stable sort guarantees that they keep
  // their input order.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return _mbsicmp(a.c_str(), b.c_str()) < 0; });
  const std::vector<std::string> expected = {"aachen",   "Oberdorf",  "Zwiesel",  "_tmp",
                                             "\xC4rzen", "\xF6lbach", "\xD6LBACH"};
  EXPECT_EQ(names, expected);
}

TEST(CaseMapping, UpperAndLowerCaseStringsInPlace) {
  // An array and not a pointer to a literal, because the functions change the text in place and
  // return the same pointer.
  char text[] =
      "stra\xDF"
      "e \xE4\xF6\xFC \xFF \xF7 \xE9t\xE9";
  EXPECT_EQ(_mbsupr(text), text);
  EXPECT_STREQ(text,
               "STRA\xDF"
               "E \xC4\xD6\xDC \xFF \xF7 \xC9T\xC9");
  // Works on the upper-cased result from above and must give back the original text. That holds
  // because bytes such as 0xDF and 0xFF changed in neither direction.
  EXPECT_STREQ(_strlwr(text),
               "stra\xDF"
               "e \xE4\xF6\xFC \xFF \xF7 \xE9t\xE9");
  char upper[] = "M\xFCnchen";
  EXPECT_EQ(CharUpperA(upper), upper);
  EXPECT_STREQ(upper, "M\xDCNCHEN");
  WCHAR wide[] = u"\u00E9cole \u0142";
  EXPECT_EQ(CharUpperW(wide), wide);
  EXPECT_EQ(std::u16string(wide), u"\u00C9COLE \u0142");  // outside Latin-1 nothing changes case
  // The count alone sets the range: the buffer has no terminator at its end, and the zero in the
  // middle must not stop the call before 'b'.
  char buffer[] = {'a', '\0', 'b'};
  EXPECT_EQ(CharUpperBuffA(buffer, 3), 3u);
  EXPECT_EQ(buffer[2], 'B');
  EXPECT_EQ(_mbsupr(static_cast<char*>(nullptr)), nullptr);
}

TEST(CaseMapping, SingleCharacterInThePointer) {
  // The argument is a character code carried in the pointer itself. A negative char widens to all
  // ones above its low byte, so 0xE4 may also arrive as 0xFFE4 or with every higher bit set, and
  // each form must be taken as a character and not as an address.
  struct Case {
    const char* name;
    intptr_t argument;
    bool upper;
    unsigned expected;
  };
  const Case cases[] = {
      {"sign-extended a-umlaut", static_cast<intptr_t>(static_cast<signed char>(0xE4)), true, 0xC4},
      {"sign-extended to 16 bits only", static_cast<intptr_t>(static_cast<uint16_t>(static_cast<signed char>(0xE4))),
       true, 0xC4},
      {"zero-extended o-umlaut", 0xF6, true, 0xD6},
      {"ASCII", 'q', true, 'Q'},
      {"division sign unchanged", static_cast<intptr_t>(static_cast<signed char>(0xF7)), true, 0xF7},
      {"lower sign-extended A-umlaut", static_cast<intptr_t>(static_cast<signed char>(0xC4)), false, 0xE4},
      {"lower ASCII", 'Q', false, 'q'},
      {"sharp s stays", static_cast<intptr_t>(static_cast<signed char>(0xDF)), true, 0xDF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LPSTR argument = reinterpret_cast<LPSTR>(c.argument);
    const LPSTR result = c.upper ? CharUpperA(argument) : CharLowerA(argument);
    EXPECT_EQ(static_cast<unsigned char>(reinterpret_cast<uintptr_t>(result)), c.expected);
    // The result has to be a bare character code, so the sign bits of the argument must not come
    // back in it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(result) >> 16, 0u);
  }
  // The wide variants map within Latin-1, 0xE9 to 0xC9 and 0xDE to 0xFE, while 0x142 lies outside
  // it and stays as it is.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t{0xE9}))), 0xC9u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharLowerW(reinterpret_cast<LPWSTR>(uintptr_t{0xDE}))), 0xFEu);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t{0x142}))), 0x142u);
}

TEST(CharacterClasses, OfWindows1252Bytes) {
  struct Case {
    unsigned char byte;
    bool alpha;
    bool digit;
    bool space;
    bool punct;
    bool upper;
  };
  // Some rows are easy to get wrong: 0xA0, the no-break space, belongs to none of these classes,
  // 0x8A is a letter but not reported as upper case, and 0xD7 is punctuation although it lies
  // among the capital letters.
  const Case cases[] = {
      {'a', true, false, false, false, false},   {'Q', true, false, false, false, true},
      {'7', false, true, false, false, false},   {' ', false, false, true, false, false},
      {'\t', false, false, true, false, false},  {',', false, false, false, true, false},
      {0xE4, true, false, false, false, false},  {0xC4, true, false, false, false, true},
      {0xDF, true, false, false, false, false},  {0xD7, false, false, false, true, false},
      {0x8A, true, false, false, false, false},  {0x80, false, false, false, true, false},
      {0xA0, false, false, false, false, false}, {0xB0, false, false, false, true, false},
      {0x84, false, false, false, true, false},  {0x00, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    const auto ch = static_cast<CHAR>(c.byte);
    // The functions promise only zero or non-zero, so every result is turned into a bool before it
    // is compared.
    EXPECT_EQ(IsCharAlphaA(ch) != 0, c.alpha);
    EXPECT_EQ(_ismbcalpha(c.byte) != 0, c.alpha);
    EXPECT_EQ(IsCharAlphaNumericA(ch) != 0, c.alpha || c.digit);
    EXPECT_EQ(_ismbcdigit(c.byte) != 0, c.digit);
    EXPECT_EQ(_ismbcspace(c.byte) != 0, c.space);
    EXPECT_EQ(_ismbcpunct(c.byte) != 0, c.punct);
    EXPECT_EQ(IsCharUpperA(ch) != 0, c.upper);
  }
  // The low byte of 0x141 is 0x41, the letter A, so this fails if the argument is cut down to a
  // byte.
  EXPECT_FALSE(_ismbcalpha(0x141));
}

TEST(IntegerText, FormatsInEveryRadix) {
  // The longest text is 64 binary digits plus the terminator, 65 bytes.
  char buffer[70];
  EXPECT_STREQ(_itoa(-123, buffer, 10), "-123");
  EXPECT_STREQ(_itoa(0, buffer, 10), "0");
  // Only radix 10 writes a minus sign. In other bases a negative value shows its two's complement
  // bits, here 32 of them as eight digits.
  EXPECT_STREQ(_itoa(-1, buffer, 16), "ffffffff");
  EXPECT_STREQ(_itoa(255, buffer, 2), "11111111");
  EXPECT_STREQ(_itoa(35, buffer, 36), "z");
  EXPECT_STREQ(_itoa(INT32_MIN, buffer, 10), "-2147483648");
  EXPECT_STREQ(_ltoa(-1L, buffer, 16), "ffffffff");  // Windows' long is 32 bits
  EXPECT_STREQ(_ltoa(-42L, buffer, 10), "-42");
  EXPECT_STREQ(_ultoa(4294967295UL, buffer, 10), "4294967295");
  EXPECT_STREQ(_i64toa(-1LL, buffer, 16), "ffffffffffffffff");
  // The smallest value has no positive counterpart in its own type, so it breaks a formatter that
  // simply negates first.
  EXPECT_STREQ(_i64toa(INT64_MIN, buffer, 10), "-9223372036854775808");
  EXPECT_STREQ(_ui64toa(UINT64_MAX, buffer, 2), std::string(64, '1').c_str());
  // Radixes 2 and 36 work above. Just outside that range, 1 and 37 give an empty string.
  EXPECT_STREQ(_itoa(10, buffer, 1), "");
  EXPECT_STREQ(_itoa(10, buffer, 37), "");
}

TEST(LstrFunctions, CopyBoundedAndCompare) {
  char narrow[4];
  // The size includes the terminator, so 4 leaves room for three characters and the copy is always
  // terminated.
  EXPECT_STREQ(lstrcpynA(narrow, "abcdef", 4), "abc");
  EXPECT_STREQ(lstrcpynA(narrow, "ab", 4), "ab");
  WCHAR wide[4];
  EXPECT_EQ(std::u16string(lstrcpynW(wide, u"abcdef", 4)), u"abc");
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrlenW(u"\u00E4bc"), 3);
  EXPECT_EQ(lstrcpyA(nullptr, "x"), nullptr);
  EXPECT_EQ(lstrcmpiW(u"\u00C4RGER", u"\u00E4rger"), 0);
  // Order by code unit: 'B' (0x42) comes before 'a' (0x61), where a dictionary order would put a
  // first.
  EXPECT_LT(lstrcmpW(u"B", u"a"), 0);
  char joined[16] = "ab";
  EXPECT_STREQ(lstrcatA(joined, "cd"), "abcd");
  char oem[8];
  // The byte passes through unchanged because the OEM and ANSI code pages use the same table here.
  EXPECT_TRUE(CharToOemA("\xE4x", oem));
  EXPECT_STREQ(oem, "\xE4x");
  // The CP_ACP rows in the conversion tests depend on this value.
  EXPECT_EQ(GetACP(), 1252u);
}

}  // namespace
