// Wide printf and scanf with Windows' wide-format meanings, in the C locale.

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/c_locale.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/wcrt.h"

namespace {

// Length modifiers, reduced to what decides the argument's type.
enum class Size { kDefault, kChar, kShort, kLong32, kLongLong, kPointerSized, kLongDouble, kWide, kNarrow };

// Tests ASCII digits alone, so digits of other scripts never count as part of a width or
// precision.
bool IsDigitUnit(WCHAR c) { return c >= '0' && c <= '9'; }

// Reads a length modifier at `p`, advancing it.
Size ReadSize(const WCHAR*& p) {
  // Longer spellings are tested before shorter ones, since "ll" would otherwise be read as "l" and
  // "I64" as a bare "I" followed by stray digits. Each further unit is looked at after the one
  // before it matched, so the look-ahead cannot pass the terminating zero. With no modifier `p`
  // stays where it is.
  switch (*p) {
    case 'h':
      if (p[1] == 'h') {
        p += 2;
        return Size::kChar;
      }
      ++p;
      return Size::kShort;
    case 'l':
      if (p[1] == 'l') {
        p += 2;
        return Size::kLongLong;
      }
      ++p;
      return Size::kLong32;
    case 'L':
      ++p;
      return Size::kLongDouble;
    case 'w':
      ++p;
      return Size::kWide;
    case 'z':
    case 'j':
    case 't':
      ++p;
      return Size::kPointerSized;
    case 'I':
      if (p[1] == '6' && p[2] == '4') {
        p += 3;
        return Size::kLongLong;
      }
      if (p[1] == '3' && p[2] == '2') {
        p += 3;
        return Size::kDefault;
      }
      ++p;
      return Size::kPointerSized;
    default:
      return Size::kDefault;
  }
}

// Whether a %s / %c style conversion reads WCHAR (true) or 8-bit 1252 (false). Lower-case conversions are wide
// in a wide format unless 'h' narrows them; upper-case ones are narrow unless 'l' or 'w' widens them.
bool IsWideText(WCHAR conversion, Size size) {
  // The modifier is checked before the letter, so it overrides the letter's default: %hs is narrow
  // and %lS is wide.
  if (size == Size::kShort) return false;
  if (size == Size::kLong32 || size == Size::kWide) return true;
  return conversion == 's' || conversion == 'c' || conversion == '[';
}

// The cast keeps a byte of 0x80 or above from being sign-extended into a unit such as 0xFFE9.
void AppendAscii(std::u16string& out, const char* text) {
  for (; *text != 0; ++text) out += static_cast<unsigned char>(*text);
}

// Flags, width and precision of one conversion of a format string.
struct FieldFormat {
  // These flags are handed on to the host's snprintf for numbers, while `left` and `zero` repeat
  // two of them for the padding done here for text and pointers.
  std::string flags;
  // -1 stands for "not given" in both numbers. For precision this differs from 0, which is a real
  // request: %.0f drops the decimals.
  int width = -1;
  int precision = -1;
  bool left = false;
  bool zero = false;
};

// Width counts UTF-16 units, and it is a minimum: a longer body is kept whole. With width 5, "ab"
// gets three fill characters, before it or, with `left`, after it.
void AppendPadded(std::u16string& out, const std::u16string& body, const FieldFormat& field) {
  const size_t width = field.width > 0 ? static_cast<size_t>(field.width) : 0;
  const size_t pad = body.size() < width ? width - body.size() : 0;
  if (field.left) {
    out += body;
    out.append(pad, u' ');
  } else {
    // Windows pads text conversions with zeros too when the 0 flag is given.
    out.append(pad, field.zero ? u'0' : u' ');
    out += body;
  }
}

// The 8-bit printf conversion for one number: flags, width and precision as given, then `length` and `conversion`.
std::string HostFormat(const FieldFormat& field, const char* length, char conversion) {
  // Flag "-", width 8, precision 3, length "ll" and conversion 'd' give "%-8.3lld". A negative
  // precision, which a * argument can supply, is left out, as C treats it as absent.
  std::string format = "%" + field.flags;
  if (field.width >= 0) format += std::to_string(field.width);
  if (field.precision >= 0) format += "." + std::to_string(field.precision);
  format += length;
  format += conversion;
  return format;
}

// `T` must be the type that `length` and `conversion` name, because snprintf takes the value
// through its variadic arguments: long long or its unsigned twin for "ll", long double for "L",
// double for an empty length.
template <typename T>
void AppendNumber(std::u16string& out, const FieldFormat& field, const char* length, char conversion, T value) {
  const std::string format = HostFormat(field, length, conversion);
  // snprintf takes its decimal point from the locale in force, so this guard has to outlive both
  // calls: the length measured by the first must fit the text written by the second.
  platform::ScopedCLocale c_locale;
  const int needed = std::snprintf(nullptr, 0, format.c_str(), value);
  // Zero is a valid result, as %.0d of 0 prints nothing. A negative one is an error and also adds
  // nothing.
  if (needed <= 0) return;
  // The extra byte is for the terminator that snprintf writes; the resize below takes it off
  // again.
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  std::snprintf(text.data(), text.size(), format.c_str(), value);
  text.resize(static_cast<size_t>(needed));
  AppendAscii(out, text.c_str());
}

// Widens every size to long long, so a single "ll" format serves them all. `args` is a reference,
// so each read moves the caller's list on to the next argument.
long long SignedArgument(Size size, va_list& args) {
  switch (size) {
    case Size::kChar:
      // Variadic char and short arguments arrive promoted to int, so they must be read as int and
      // then cut: 300 under %hhd prints 44.
      return static_cast<signed char>(va_arg(args, int));
    case Size::kShort:
      return static_cast<short>(va_arg(args, int));
    case Size::kLong32:
      // Windows' long has 32 bits: cutting keeps both LONG (int) and long arguments printing as there.
      return static_cast<int32_t>(va_arg(args, long));
    case Size::kLongLong:
      return va_arg(args, long long);
    case Size::kPointerSized:
      return va_arg(args, intptr_t);
    default:
      return va_arg(args, int);
  }
}

// The unsigned twin of SignedArgument. Cutting to an unsigned type before widening fills the upper
// bits with zeros, so -1 prints as ffff under %hx and as ffffffff under %x, not as sixteen digits.
unsigned long long UnsignedArgument(Size size, va_list& args) {
  switch (size) {
    case Size::kChar:
      return static_cast<unsigned char>(va_arg(args, int));
    case Size::kShort:
      return static_cast<unsigned short>(va_arg(args, int));
    case Size::kLong32:
      return static_cast<uint32_t>(va_arg(args, unsigned long));
    case Size::kLongLong:
      return va_arg(args, unsigned long long);
    case Size::kPointerSized:
      return va_arg(args, uintptr_t);
    default:
      return va_arg(args, unsigned int);
  }
}

// Precision is an upper limit on the units read, and a negative one means no limit. The limit is
// tested before the unit is read, so text given with a precision needs no terminator within that
// length. It cuts the null replacement as well: %.3s of null gives "(nu".
std::u16string TextArgument(bool wide, int precision, va_list& args) {
  std::u16string text;
  const size_t limit = precision >= 0 ? static_cast<size_t>(precision) : SIZE_MAX;
  if (wide) {
    const WCHAR* p = va_arg(args, const WCHAR*);
    if (p == nullptr) p = u"(null)";
    for (size_t i = 0; i < limit && p[i] != 0; ++i) text += p[i];
  } else {
    const char* p = va_arg(args, const char*);
    if (p == nullptr) p = "(null)";
    for (size_t i = 0; i < limit && p[i] != 0; ++i) text += platform::Cp1252ToUnicode(static_cast<unsigned char>(p[i]));
  }
  return text;
}

// Formats the whole text; false when the format asks for something refused (%n).
bool FormatWide(std::u16string& out, const WCHAR* format, va_list& args) {
  // Each field is parsed in the order flags, width, precision, size, conversion. Arguments are
  // taken in that same order, a * width first, then a * precision, then the value; changing the
  // order would pair later fields with the wrong arguments.
  for (const WCHAR* p = format; *p != 0;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const WCHAR* field_start = p++;
    FieldFormat field;
    for (; *p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0'; ++p) {
      if (*p == '-') field.left = true;
      if (*p == '0') field.zero = true;
      // Each flag is stored once, however often the format repeats it.
      if (field.flags.find(static_cast<char>(*p)) == std::string::npos) field.flags += static_cast<char>(*p);
    }
    if (*p == '*') {
      field.width = va_arg(args, int);
      // A negative * width means left alignment with its absolute value: -8 acts like "-8" written
      // in the format. INT32_MIN has no positive counterpart in int, so the largest int takes its
      // place.
      if (field.width < 0) {
        field.left = true;
        field.flags += '-';
        field.width = field.width == INT32_MIN ? INT32_MAX : -field.width;
      }
      ++p;
    } else {
      // Starting at -1 without digits keeps "no width" distinct. Once the value reaches 100000
      // further digits are read but ignored, so the multiplication cannot overflow: "1234567"
      // stops at 123456.
      for (field.width = IsDigitUnit(*p) ? 0 : -1; IsDigitUnit(*p); ++p) {
        field.width = field.width >= 100000 ? field.width : field.width * 10 + (*p - '0');
      }
    }
    // A dot without digits means precision 0, not "no precision". A negative * value is kept as it
    // is, because the users of `precision` take it as not given.
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        field.precision = va_arg(args, int);
        ++p;
      } else {
        for (field.precision = 0; IsDigitUnit(*p); ++p) {
          field.precision = field.precision >= 100000 ? field.precision : field.precision * 10 + (*p - '0');
        }
      }
    }
    // Left alignment wins over zero fill. The flags string still holds both, and there C's printf
    // itself ignores 0 beside -.
    if (field.zero && field.left) field.zero = false;
    const Size size = ReadSize(p);
    const WCHAR conversion = *p;
    // The format ended inside a field. This break leaves the outer loop: the unfinished field is
    // dropped and the text so far counts as complete.
    if (conversion == 0) break;
    ++p;
    switch (conversion) {
      case '%':
        out += u'%';
        break;
      case 'd':
      case 'i':
        // "ll" replaces the format's own modifier, since the argument has already been widened
        // according to `size`.
        AppendNumber(out, field, "ll", 'd', SignedArgument(size, args));
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        AppendNumber(out, field, "ll", static_cast<char>(conversion), UnsignedArgument(size, args));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (size == Size::kLongDouble) {
          AppendNumber(out, field, "L", static_cast<char>(conversion), va_arg(args, long double));
        } else {
          AppendNumber(out, field, "", static_cast<char>(conversion), va_arg(args, double));
        }
        break;
      case 'c':
      case 'C': {
        // A character argument arrives promoted to int, whether it was wide or narrow. A zero
        // character is added like any other, as one unit of the text.
        const int value = va_arg(args, int);
        const WCHAR c = IsWideText(conversion, size) ? static_cast<WCHAR>(value)
                                                     : platform::Cp1252ToUnicode(static_cast<unsigned char>(value));
        AppendPadded(out, std::u16string(1, c), field);
        break;
      }
      case 's':
      case 'S':
        AppendPadded(out, TextArgument(IsWideText(conversion, size), field.precision, args), field);
        break;
      case 'p': {
        // The digits get a format of their own, independent of the caller's flags and precision:
        // sixteen upper-case digits with leading zeros, so 0x1234 becomes "0000000000001234".
        FieldFormat hex;
        hex.width = 16;
        hex.flags = "0";
        std::u16string body;
        AppendNumber(body, hex, "ll", 'X',
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(args, void*))));
        // Padding beyond the sixteen digits is done with spaces; zeros there would look like
        // further digits of the pointer.
        field.zero = false;
        AppendPadded(out, body, field);
        break;
      }
      case 'n':
        // The pointer argument is neither read nor written through. `out` keeps the text that came
        // before the %n.
        return false;
      // The copy runs from the % through the conversion letter, so "%5y" comes out unchanged. No
      // value is read for it, as its type is unknown, though a * in the field has already taken
      // its argument.
      default:
        // An unknown conversion is copied as it stands rather than guessed at.
        out.append(field_start, p);
        break;
    }
  }
  return true;
}

// With a usable buffer the result is terminated even on failure. "hello" with a count of 4 stores
// "hel" and returns -1, so the caller must look at the result to tell cut text from whole text. A
// refused format also returns -1, after storing what was formatted before the refusal.
int Deliver(const std::u16string& text, bool complete, WCHAR* buffer, size_t count) {
  if (buffer == nullptr || count == 0) return -1;
  const size_t n = text.size() < count ? text.size() : count - 1;
  std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  if (!complete || n < text.size() || n > static_cast<size_t>(INT32_MAX)) return -1;
  return static_cast<int>(n);
}

// ---- scanning ----

bool IsSpaceUnit(WCHAR c) { return iswspace(c) != 0; }

// The ASCII run of at most `width` characters at `p`, for the host's number parsers.
std::string AsciiRun(const WCHAR* p, size_t width) {
  std::string out;
  // Each unit becomes exactly one char, so an offset into this string is also an offset into the
  // input. ScanWide relies on that to advance by what the number parser used.
  for (size_t i = 0; i < width && p[i] != 0 && p[i] < 0x80 && !IsSpaceUnit(p[i]); ++i) out += static_cast<char>(p[i]);
  return out;
}

// A %[...] set: `p` points after '['; returns the position after ']'.
const WCHAR* ReadScanSet(const WCHAR* p, std::u16string& set, bool& negate) {
  negate = *p == '^';
  if (negate) ++p;
  // A ']' directly after '[' or '[^' is a member of the set rather than its end.
  if (*p == ']') set += *p++;
  for (; *p != 0 && *p != ']'; ++p) {
    // A '-' forms a range when a member follows it; before the closing ']' it stands for itself.
    // "a-cx" adds a, b and c, then x.
    if (p[1] == '-' && p[2] != ']' && p[2] != 0) {
      // WCHAR has 16 bits, so incrementing 0xFFFF would wrap to 0 and the loop would not end. It
      // therefore stops short of 0xFFFF, which the next line adds. A reversed range such as "z-a"
      // adds nothing.
      for (WCHAR c = p[0]; c <= p[2] && c != 0xFFFF; ++c) set += c;
      if (p[2] == 0xFFFF) set += static_cast<WCHAR>(0xFFFF);
      p += 2;
    } else {
      set += *p;
    }
  }
  // A set without ']' ends at the terminating zero, so the caller's loop over the format ends
  // there too.
  return *p == ']' ? p + 1 : p;
}

// `size` decides how many bytes are written, so the caller's pointer must have the matching type.
// Unsigned values come through here as well, since storing the low bits is the same for both. A
// suppressed conversion must not get here, as it has no pointer in the argument list.
void StoreSigned(Size size, long long value, va_list& args) {
  switch (size) {
    case Size::kChar:
      *va_arg(args, signed char*) = static_cast<signed char>(value);
      break;
    case Size::kShort:
      *va_arg(args, short*) = static_cast<short>(value);
      break;
    case Size::kLong32:
      *va_arg(args, long*) = static_cast<long>(value);
      break;
    case Size::kLongLong:
    case Size::kLongDouble:
      *va_arg(args, long long*) = value;
      break;
    case Size::kPointerSized:
      *va_arg(args, intptr_t*) = static_cast<intptr_t>(value);
      break;
    default:
      *va_arg(args, int*) = static_cast<int>(value);
      break;
  }
}

// No buffer size is passed, so the destination must have room for the text, plus one unit when
// `terminate` is set. A field width in the format is what bounds the text.
void StoreText(bool wide, const std::u16string& text, bool terminate, va_list& args) {
  if (wide) {
    WCHAR* out = va_arg(args, WCHAR*);
    std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
    if (terminate) out[text.size()] = 0;
  } else {
    char* out = va_arg(args, char*);
    const std::string narrow = platform::Utf16ToCp1252(text);
    std::memcpy(out, narrow.data(), narrow.size());
    if (terminate) out[narrow.size()] = 0;
  }
}

int ScanWide(const WCHAR* input, const WCHAR* format, va_list& args) {
  const WCHAR* in = input;
  int stored = 0;
  // Kept apart from `stored` because suppressed conversions store nothing but still count as
  // conversions: "%*d %d" on "5" returns 0, not EOF.
  bool converted_any = false;
  // The C rule: running out of input before the first conversion gives EOF, later the count so far.
  const auto input_failure = [&] { return converted_any ? stored : EOF; };
  for (const WCHAR* f = format; *f != 0;) {
    // A run of white space in the format matches any amount in the input, including none, so it
    // cannot fail.
    if (IsSpaceUnit(*f)) {
      while (IsSpaceUnit(*f)) ++f;
      while (IsSpaceUnit(*in)) ++in;
      continue;
    }
    // Literal characters must match exactly. For "%%" the format moves to the second %, which is
    // then compared like any literal, after white space in the input is skipped.
    if (*f != '%' || f[1] == '%') {
      if (*f == '%') {
        ++f;
        while (IsSpaceUnit(*in)) ++in;
      }
      if (*in == 0) return input_failure();
      if (*in != *f) return stored;
      ++in;
      ++f;
      continue;
    }
    ++f;
    const bool suppress = *f == '*';
    if (suppress) ++f;
    // 0 means that no width was given. The cap keeps a long run of digits from overflowing.
    size_t width = 0;
    for (; IsDigitUnit(*f); ++f) width = width >= 1000000 ? width : width * 10 + (*f - '0');
    const Size size = ReadSize(f);
    const WCHAR conversion = *f;
    if (conversion == 0) return stored;
    ++f;
    // Handled before the end-of-input check, so %n still reports the units consumed when the input
    // is used up. It does not add to the returned count.
    if (conversion == 'n') {
      if (!suppress) *va_arg(args, int*) = static_cast<int>(in - input);
      continue;
    }
    // %c and %[ take white space as data, so it is skipped only for the other conversions.
    if (conversion != 'c' && conversion != 'C' && conversion != '[') {
      while (IsSpaceUnit(*in)) ++in;
    }
    if (*in == 0) return input_failure();
    switch (conversion) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o':
      case 'p': {
        // Base 0 lets the prefix of %i decide: "0x1F" reads as 31 and "010" as 8.
        const int base = conversion == 'd' || conversion == 'u' ? 10
                         : conversion == 'i'                    ? 0
                         : conversion == 'o'                    ? 8
                                                                : 16;
        // The width limits what the parser sees, so "%2d%d" on "1234" gives 12 and 34.
        const std::string run = AsciiRun(in, width == 0 ? SIZE_MAX : width);
        char* stop = nullptr;
        // strtoll and strtoull set errno when a value is out of range; restoring it keeps that
        // from reaching the caller.
        const int saved_errno = errno;
        long long signed_value = 0;
        unsigned long long unsigned_value = 0;
        if (conversion == 'd' || conversion == 'i') {
          signed_value = std::strtoll(run.c_str(), &stop, base);
        } else {
          unsigned_value = std::strtoull(run.c_str(), &stop, base);
        }
        errno = saved_errno;
        const size_t used = static_cast<size_t>(stop - run.c_str());
        // Nothing numeric was found. That is a mismatch, not an end of input, so the count so far
        // is returned and not EOF.
        if (used == 0) return stored;
        in += used;
        converted_any = true;
        if (suppress) break;
        if (conversion == 'p') {
          *va_arg(args, void**) = reinterpret_cast<void*>(static_cast<uintptr_t>(unsigned_value));
        } else if (conversion == 'd' || conversion == 'i') {
          StoreSigned(size, signed_value, args);
        } else {
          StoreSigned(size, static_cast<long long>(unsigned_value), args);
        }
        ++stored;
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        const std::string run = AsciiRun(in, width == 0 ? SIZE_MAX : width);
        char* stop = nullptr;
        const int saved_errno = errno;
        // The explicit locale keeps the decimal point independent of the one the program has set.
        const long double value = strtold_l(run.c_str(), &stop, platform::CLocale());
        errno = saved_errno;
        const size_t used = static_cast<size_t>(stop - run.c_str());
        if (used == 0) return stored;
        in += used;
        converted_any = true;
        if (suppress) break;
        // Unlike in printf, the size matters for double: scanf gets pointers, so a plain %f stores
        // a float and %lf a double.
        if (size == Size::kLong32) {
          *va_arg(args, double*) = static_cast<double>(value);
        } else if (size == Size::kLongDouble) {
          *va_arg(args, long double*) = value;
        } else {
          *va_arg(args, float*) = static_cast<float>(value);
        }
        ++stored;
        break;
      }
      case 's':
      case 'S': {
        std::u16string text;
        // The width counts input units without the terminator, so %5s needs room for six wide
        // characters.
        for (; *in != 0 && !IsSpaceUnit(*in) && (width == 0 || text.size() < width); ++in) text += *in;
        converted_any = true;
        if (suppress) break;
        StoreText(IsWideText(conversion, size), text, true, args);
        ++stored;
        break;
      }
      case 'c':
      case 'C': {
        const size_t wanted = width == 0 ? 1 : width;
        std::u16string text;
        for (; *in != 0 && text.size() < wanted; ++in) text += *in;
        // %c needs its full width: "%3c" with two characters left stores nothing and ends the
        // scan.
        if (text.size() < wanted) return input_failure();
        converted_any = true;
        if (suppress) break;
        // No terminator is added, as C defines %c to fill exactly the characters asked for.
        StoreText(IsWideText(conversion, size), text, false, args);
        ++stored;
        break;
      }
      case '[': {
        std::u16string set;
        bool negate = false;
        f = ReadScanSet(f, set, negate);
        std::u16string text;
        for (; *in != 0 && (width == 0 || text.size() < width) && ((set.find(*in) != std::u16string::npos) != negate);
             ++in) {
          text += *in;
        }
        // Unlike %s, which has skipped white space and so has a character to take, a set may match
        // nothing; that is a mismatch.
        if (text.empty()) return stored;
        converted_any = true;
        if (suppress) break;
        StoreText(IsWideText(conversion, size), text, true, args);
        ++stored;
        break;
      }
      default:
        return stored;
    }
  }
  return stored;
}

}  // namespace

int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  if (format == nullptr) {
    errno = EINVAL;
    return -1;
  }
  std::u16string text;
  // FormatWide takes its list by reference. Where va_list is an array type, a parameter of that
  // type is really a pointer and cannot bind to it, so a local copy is needed.
  va_list copy;
  va_copy(copy, args);
  const bool complete = FormatWide(text, format, copy);
  va_end(copy);
  return Deliver(text, complete, buffer, count);
}

int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vswprintf(buffer, count, format, args);
  va_end(args);
  return result;
}

// Takes the same path as swprintf, so cut text is terminated here too and gives -1.
int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vswprintf(buffer, count, format, args);
  va_end(args);
  return result;
}

// The caller gives no buffer size: up to kWsprintfMaxChars units are written, terminator included.
// Longer text is cut and the cut length returned, where vswprintf would return -1.
int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) {
  if (format == nullptr || buffer == nullptr) return 0;
  std::u16string text;
  va_list copy;
  va_copy(copy, args);
  FormatWide(text, format, copy);
  va_end(copy);
  const size_t n = text.size() < kWsprintfMaxChars ? text.size() : kWsprintfMaxChars - 1;
  std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return static_cast<int>(n);
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  const int result = wvsprintfW(buffer, format, args);
  va_end(args);
  return result;
}

// EOF stands both for null arguments, with errno set to EINVAL, and for input that ends before the
// first conversion.
int vswscanf(const WCHAR* input, const WCHAR* format, va_list args) {
  if (input == nullptr || format == nullptr) {
    errno = EINVAL;
    return EOF;
  }
  va_list copy;
  va_copy(copy, args);
  const int result = ScanWide(input, format, copy);
  va_end(copy);
  return result;
}

int swscanf(const WCHAR* input, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vswscanf(input, format, args);
  va_end(args);
  return result;
}

namespace platform {

// Shared with the stream functions: the formatted text of a wide format, or false when it was refused.
bool FormatWideText(std::u16string& out, const WCHAR* format, va_list args) {
  // Copied for the same reason as in vswprintf. The text is appended to `out`, which is not
  // cleared first and, after a refusal, holds the part formatted up to then.
  va_list copy;
  va_copy(copy, args);
  const bool complete = FormatWide(out, format, copy);
  va_end(copy);
  return complete;
}

}  // namespace platform
