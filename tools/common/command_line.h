// The command-line conventions every tool follows, and the one option splitter they share.
//
// `--help` prints the usage on stdout and ends with exit code 0; a usage error prints "<tool>: <reason>" and the
// usage on stderr and ends with 2; a failure prints one line "<tool>: <what, which file>" on stderr and ends with 1.
// The shell hands UTF-8 arguments; a tool whose interfaces are 8-bit gets them in the system's 8-bit code page
// (Windows-1252), converted once at `main`, and an argument that code page cannot carry is a failure naming it.
//
// The tools' mains and their option parsers rely on it; a new tool uses it the same way:
//
//   int main(int argc, char** argv) {
//     const tools::Tool tool("mapinfo", kUsage);
//     std::vector<std::string> args;
//     if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
//     if (!ParseMapinfoArguments(args, options, &error)) return tool.UsageError(error);
//     ...
//     if (!engine.Open(path)) return tool.Failure("cannot open the map " + path);
//   }
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

// Exit codes of every tool.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// What a tool's arguments are once converted.
enum class ArgumentText {
  kCodePage,  // the 8-bit code page: the tool hands its arguments to 8-bit interfaces
  kUtf8,      // as the shell gave them: the tool hands them to the host or converts texts itself
};

// Converts one UTF-8 argument to the 8-bit code page. False, with the reason naming the argument in `error`, for
// text that is not UTF-8 or holds a character the code page does not have (Cyrillic, CJK, emoji, ...).
bool ToCodePage(std::string_view utf8, std::string& text, std::string* error);

class Tool {
 public:
  // `usage` ends with a line break; it lists every option of the tool.
  Tool(std::string name, std::string usage, ArgumentText text = ArgumentText::kCodePage);

  // Converts argv (without the program name) into `args`. Returns the exit code when the tool is done already:
  // 0 after `--help` (usage on stdout), 1 after an argument that could not be converted; nullopt to go on.
  std::optional<int> Start(int argc, const char* const* argv, std::vector<std::string>& args) const;
  // The same over converted arguments, for tests and for tools that take them from elsewhere.
  std::optional<int> Start(const std::vector<std::string>& utf8_args, std::vector<std::string>& args) const;

  // Prints "<tool>: <reason>" and the usage on stderr; returns 2. The texts of a tool whose arguments are in the
  // 8-bit code page are in it too, and are printed in UTF-8.
  int UsageError(const std::string& reason) const;
  // Prints "<tool>: <text>" on stderr; returns 1.
  int Failure(const std::string& text) const;

  const std::string& Name() const { return m_name; }
  const std::string& Usage() const { return m_usage; }

 private:
  std::string ForConsole(const std::string& text) const;

  std::string m_name;
  std::string m_usage;
  ArgumentText m_text;
};

// True when `args` asks for the usage: a "--help" before any "--" that ends the options.
bool AsksForHelp(const std::vector<std::string>& args);

// One option of a tool: its name with the dashes ("--scale", "-o") and whether a value follows it.
struct OptionSpec {
  std::string_view name;
  bool takes_value = true;
  // Another spelling of the same option ("-o" for "--out"); the value is stored under `name`.
  std::string_view alias = {};
  // May be given more than once ("--via P --via Q"): every value is kept, in order.
  bool repeats = false;
  // With `takes_value`: the value may be left out. The next argument is the value unless it is an option or the
  // "--" that ends them (so such an option suits a tool without positional arguments).
  bool value_optional = false;
};

// A command line split by an option table.
class SplitArguments {
 public:
  // An argument beginning with "--", or with "-" and a letter, is an option; anything else, and everything after
  // a "--", is positional (so "-11.5,50.1" is a value, not an option). False with the reason in `error` for an
  // unknown option, an option without its value, or one given twice that does not repeat.
  bool Split(const std::vector<std::string>& args, std::initializer_list<OptionSpec> options, std::string* error);

  bool Has(std::string_view name) const { return m_values.count(std::string(name)) != 0; }
  // The option's value (empty for a flag or a left-out optional value; the first of a repeated option), or
  // nullptr when it was not given.
  const std::string* Value(std::string_view name) const;
  // Every value of the option, in the order given (empty when it was not given).
  std::vector<std::string> All(std::string_view name) const;
  // Every option given, by its name with the dashes, with its value, in the order given.
  const std::vector<std::pair<std::string, std::string>>& InOrder() const { return m_in_order; }
  const std::vector<std::string>& Positional() const { return m_positional; }
  // Every option given, by its name with the dashes.
  const std::map<std::string, std::string>& Values() const { return m_values; }

 private:
  std::map<std::string, std::string> m_values;
  std::vector<std::pair<std::string, std::string>> m_in_order;
  std::vector<std::string> m_positional;
};

// The values a numeric option takes: from `low` to `high`, both included, in `unit` ("seconds"; empty for a plain
// count). Infinities and NaN are never in a range; the usage texts state the same bounds.
struct NumberRange {
  double low;
  double high;
  std::string_view unit = {};
};

// "<low> to <high> <unit>", as the usage errors and the usage texts state a range.
std::string RangeText(const NumberRange& range);

// Reads the value of `option` ("--timeout") as a finite decimal number ("0.5", "1e3"; no blanks, no hexadecimal)
// within `range`. False, with "<option> takes <range>, not '<text>'" in `error`, for anything else: text that is
// not a number, "inf", "nan", or a value outside the range.
bool ParseNumberOption(std::string_view option, std::string_view text, const NumberRange& range, double& value,
                       std::string* error);
// The same for a whole number ("12"; no sign for a range that starts at zero or above, no fraction, no exponent).
bool ParseWholeOption(std::string_view option, std::string_view text, const NumberRange& range, int64_t& value,
                      std::string* error);

// The command line of the window demos (uidemo, controlsdemo): [--out FILE.png] [--script FILE], host (UTF-8)
// names, no positional argument. `tool` must take UTF-8 arguments. Returns the exit code when the tool is done
// already (--help, a usage error); nullopt with `out` and `script` set (left as they were when not given) to go on.
std::optional<int> StartWindowDemo(const Tool& tool, int argc, const char* const* argv, std::string& out,
                                   std::string& script);

}  // namespace tools
