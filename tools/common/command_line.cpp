// The tools' command-line conventions: argument conversion, --help, exit codes, and the option splitter.
#include "tools/common/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/kernel/codepage.h"

namespace tools {

namespace {

// A bare "--" passes as an option here, so Split has to handle it before looking an argument up in
// the table. A single "-" and "-11.5" fail the letter test and stay positional.
bool IsOption(const std::string& arg) {
  if (arg.size() >= 2 && arg[0] == '-' && arg[1] == '-') return true;
  if (arg.size() < 2 || arg[0] != '-') return false;
  const unsigned char c = static_cast<unsigned char>(arg[1]);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The next code point of well-formed UTF-8 at `i`, advancing `i`.
char32_t NextCodePoint(std::string_view text, size_t& i) {
  // Reads the continuation bytes without checking the end of the text, so it relies on ToCodePage
  // having validated the UTF-8 first. For the bytes E2 82 AC the length is 3, the lead contributes
  // 2, and the two steps give 0x82 and then 0x20AC.
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t code_point = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (size_t k = 1; k < length; ++k) code_point = (code_point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += length;
  return code_point;
}

}  // namespace

// `utf8` must not view `text`, which is cleared before anything is read. After an unmappable
// character `text` still holds the part converted so far, so callers should use it only on
// success.
bool ToCodePage(std::string_view utf8, std::string& text, std::string* error) {
  text.clear();
  if (!platform::IsValidUtf8(utf8)) {
    if (error) *error = "the argument '" + std::string(utf8) + "' is not UTF-8 text";
    return false;
  }
  for (size_t i = 0; i < utf8.size();) {
    const int byte = platform::UnicodeToCp1252(NextCodePoint(utf8, i));
    if (byte < 0) {
      if (error) *error = "the argument '" + std::string(utf8) + "' cannot be represented in the 8-bit code page";
      return false;
    }
    text.push_back(static_cast<char>(byte));
  }
  return true;
}

// Knows nothing of the option table: in "--out --help" the "--help" counts as a request for the
// usage, although Split would take it as the value of "--out".
bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--help") return true;
  }
  return false;
}

Tool::Tool(std::string name, std::string usage, ArgumentText text)
    : m_name(std::move(name)), m_usage(std::move(usage)), m_text(text) {}

std::optional<int> Tool::Start(int argc, const char* const* argv, std::vector<std::string>& args) const {
  std::vector<std::string> given;
  for (int i = 1; i < argc; ++i) given.emplace_back(argv[i]);
  return Start(given, args);
}

// Help is looked for before any conversion, so it works even beside an argument the code page
// cannot carry. When a conversion fails, `args` keeps the arguments converted before it.
std::optional<int> Tool::Start(const std::vector<std::string>& utf8_args, std::vector<std::string>& args) const {
  args.clear();
  if (AsksForHelp(utf8_args)) {
    std::fputs(m_usage.c_str(), stdout);
    std::fflush(stdout);
    return kExitSuccess;
  }
  for (const std::string& given : utf8_args) {
    if (m_text == ArgumentText::kUtf8) {
      args.push_back(given);
      continue;
    }
    std::string text;
    std::string error;
    if (!ToCodePage(given, text, &error)) {
      // The error quotes the argument as given, in UTF-8, so it bypasses ForConsole, which would
      // encode it a second time.
      std::fprintf(stderr, "%s: %s\n", m_name.c_str(), error.c_str());
      return kExitFailure;
    }
    args.push_back(std::move(text));
  }
  return std::nullopt;
}

std::string Tool::ForConsole(const std::string& text) const {
  return m_text == ArgumentText::kCodePage ? platform::Cp1252ToUtf8(text) : text;
}

int Tool::UsageError(const std::string& reason) const {
  // Only the reason is converted; the usage text is printed byte for byte.
  std::fprintf(stderr, "%s: %s\n%s", m_name.c_str(), ForConsole(reason).c_str(), m_usage.c_str());
  return kExitUsage;
}

int Tool::Failure(const std::string& text) const {
  std::fprintf(stderr, "%s: %s\n", m_name.c_str(), ForConsole(text).c_str());
  return kExitFailure;
}

// Clears earlier results, so one object can split several command lines. After a failure the
// options and positionals read before the bad argument remain stored.
bool SplitArguments::Split(const std::vector<std::string>& args, std::initializer_list<OptionSpec> options,
                           std::string* error) {
  m_values.clear();
  m_in_order.clear();
  m_positional.clear();
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || !IsOption(arg)) {
      m_positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const OptionSpec* matched = nullptr;
    for (const OptionSpec& option : options) {
      // Names must match in full, so "--out=x" is an unknown option.
      if (arg == option.name || (!option.alias.empty() && arg == option.alias)) matched = &option;
    }
    if (matched == nullptr) return fail("unknown option " + arg);
    std::string value;
    if (matched->takes_value) {
      const bool follows = i + 1 < args.size() && !IsOption(args[i + 1]) && args[i + 1] != "--";
      // A required value takes the next argument whatever it looks like, so a file name such as
      // "-x" can be given. An optional value is taken only when the next argument is not an
      // option: otherwise it stays empty and that argument is read in its own turn.
      if (follows || (!matched->value_optional && i + 1 < args.size())) {
        value = args[++i];
      } else if (!matched->value_optional) {
        return fail("option " + arg + " needs a value");
      }
    }
    const std::string name(matched->name);
    // The check uses the table's name, not the spelling typed, so "-o a --out b" counts as given
    // twice when "-o" is the alias of "--out".
    if (m_values.count(name) != 0 && !matched->repeats) return fail("option " + arg + " given twice");
    // emplace leaves an existing entry alone, so a repeated option keeps its first value here
    // while m_in_order collects them all. The value is copied here and moved on the next line, so
    // the two must stay in this order.
    m_values.emplace(name, value);
    m_in_order.emplace_back(name, std::move(value));
  }
  return true;
}

// The pointer leads into m_values and is valid only until the next Split or the end of the object.
const std::string* SplitArguments::Value(std::string_view name) const {
  const auto found = m_values.find(std::string(name));
  return found == m_values.end() ? nullptr : &found->second;
}

// Looks up the table's name; asking by an alias finds nothing.
std::vector<std::string> SplitArguments::All(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [given, value] : m_in_order) {
    if (given == name) values.push_back(value);
  }
  return values;
}

namespace {

// A bound as the user typed it: whole bounds without a fraction, others in the shortest form.
std::string BoundText(double bound) {
  char text[32];
  // %g alone would print 1000000 as "1e+06". The limit of 1e15 keeps the whole form to 15 digits
  // and a sign, well inside the buffer.
  if (bound == std::floor(bound) && std::fabs(bound) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", bound);
  } else {
    std::snprintf(text, sizeof text, "%g", bound);
  }
  return text;
}

// Always returns false, so the parsers can return its result directly. Unreadable text and values
// out of range get the same message.
bool OutOfRange(std::string_view option, std::string_view text, const NumberRange& range, std::string* error) {
  if (error) *error = std::string(option) + " takes " + RangeText(range) + ", not '" + std::string(text) + "'";
  return false;
}

}  // namespace

std::string RangeText(const NumberRange& range) {
  std::string text = BoundText(range.low) + " to " + BoundText(range.high);
  if (!range.unit.empty()) text += " " + std::string(range.unit);
  return text;
}

bool ParseNumberOption(std::string_view option, std::string_view text, const NumberRange& range, double& value,
                       std::string* error) {
  // from_chars reads no locale, no blanks and no leading '+'; it does read "inf" and "nan", which the range refuses.
  double parsed = 0;
  const char* end = text.data() + text.size();
  const auto [stop, code] = std::from_chars(text.data(), end, parsed, std::chars_format::general);
  // Comparing `stop` with `end` refuses trailing text such as the "s" in "5s". NaN compares false
  // with both bounds, so only isfinite keeps it out. `value` is written only on success.
  if (text.empty() || code != std::errc() || stop != end || !std::isfinite(parsed) || parsed < range.low ||
      parsed > range.high) {
    return OutOfRange(option, text, range, error);
  }
  value = parsed;
  return true;
}

bool ParseWholeOption(std::string_view option, std::string_view text, const NumberRange& range, int64_t& value,
                      std::string* error) {
  int64_t parsed = 0;
  const char* end = text.data() + text.size();
  const auto [stop, code] = std::from_chars(text.data(), end, parsed, 10);
  // "1.5" stops at the point and "1e3" at the "e", so both are refused; a number too large for
  // int64_t is refused through `code`.
  if (text.empty() || code != std::errc() || stop != end || static_cast<double>(parsed) < range.low ||
      static_cast<double>(parsed) > range.high) {
    return OutOfRange(option, text, range, error);
  }
  value = parsed;
  return true;
}

// `out` and `script` are assigned only after every check has passed, so a usage error leaves the
// caller's defaults untouched.
std::optional<int> StartWindowDemo(const Tool& tool, int argc, const char* const* argv, std::string& out,
                                   std::string& script) {
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return done;
  SplitArguments split;
  std::string error;
  if (!split.Split(args, {{"--out"}, {"--script"}}, &error)) return tool.UsageError(error);
  if (!split.Positional().empty()) return tool.UsageError("unexpected argument " + split.Positional().front());
  if (const std::string* value = split.Value("--out")) out = *value;
  if (const std::string* value = split.Value("--script")) script = *value;
  return std::nullopt;
}

}  // namespace tools
