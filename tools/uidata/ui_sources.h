// The text sources of the handheld program's user-interface data set (data/handheld/ui): the screen descriptions,
// the string tables of each language, the accelerator tables and the list of pictures the build draws. bin/uidata
// turns them into the program's files (ui_build.h); the data-set test reads them through the same readers.
//
// Every reader takes the whole text of one file and its name (for the messages), and refuses what the program
// would read differently from what the author meant: a text or key given twice, a line it cannot place, a number
// out of range. An error names the file and the line: "strings-eng.txt:12: string 420 has a second text (line 5)".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/types.h"
#include "platform/user/user_types.h"

namespace uidata {

// The languages of the data set: the code of the program's file names (LangEngCE.res, ScreenDescEngCE.dat) and
// the string file of that language.
struct Language {
  const char* code;
  const char* strings_file;
};
inline constexpr Language kLanguages[] = {{"Eng", "strings-eng.txt"}, {"Ger", "strings-ger.txt"}};

inline std::string ScreenDescriptionName(const Language& language) {
  return std::string("ScreenDesc") + language.code + "CE.dat";
}
inline std::string BundleName(const Language& language) { return std::string("Lang") + language.code + "CE.res"; }

// ---- Screen descriptions ----------------------------------------------------------------------------------------

struct IniPair {
  std::string key;
  std::string value;
  int line = 0;
};

struct IniSection {
  std::string name;
  std::vector<IniPair> pairs;  // in file order
  int line = 0;

  // The value of `key` (compared without regard to case), or nullptr.
  const std::string* Find(std::string_view key) const;
};

struct ScreenDescription {
  std::vector<IniSection> sections;  // in file order

  // The section `name` (compared without regard to case), or nullptr.
  const IniSection* Find(std::string_view name) const;
};

// The program's line rules (a ';' first is a comment, "[name]" a header, "key=value" a pair, both trimmed of
// spaces), stricter where the program would silently pick one reading: the file must be ASCII without control
// characters other than tab, every line at most 1023 characters (the program reads longer lines in pieces), no pair
// before the first header, no other line without '=', no section and no key of a section given twice.
bool ReadScreenDescription(std::string_view text, const std::string& file, ScreenDescription& out,
                           std::string& error);

// The file as the program reads it: UTF-16LE with a byte-order mark, lines ended by CR LF (the text's own line
// ends, LF or CR LF, replaced). The text must be ASCII.
std::string ScreenDescriptionUtf16(std::string_view text);

// A rectangle key's value as the program reads it: numbers split at commas, each read like _wtol (leading blanks,
// a sign, digits; anything else ends it; no digits give 0); the style only when a fourth comma exists.
struct ControlRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  std::optional<int> style;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};
ControlRect ParseControlRect(std::string_view value);
// "Size": width and height.
bool ParseSize(std::string_view value, int& width, int& height);

// The control kind a style selects (its low byte: 1 -> 1, 2 -> 2, 4 -> 3, 8 -> 4, 16 -> 5, 32 -> 6, 64 -> 7,
// 128 -> 8; anything else, several bits included, 0); no style is kind 0.
int ControlKind(const ControlRect& rect);

// ---- Strings and accelerators -----------------------------------------------------------------------------------

// "ID<TAB>TEXT" lines in UTF-8: ids 0 to 65535, a non-empty text in which "\n" is a line break and "\\" a
// backslash (no other escape). Lines beginning with '#' and empty lines are ignored. An id given twice fails.
bool ReadStrings(std::string_view text, const std::string& file, std::map<WORD, std::u16string>& out,
                 std::string& error);

// "TABLE<blank>KEY<blank>COMMAND" lines: a table id, a key (F1 to F24, A to Z, 0 to 9, with optional "Ctrl+",
// "Shift+", "Alt+" in front) and a command id. One key twice in a table fails.
bool ReadAccelerators(std::string_view text, const std::string& file, std::map<WORD, std::vector<ACCEL>>& out,
                      std::string& error);

// ---- Picture list -----------------------------------------------------------------------------------------------

// One line of pictures.txt: its word and arguments (ui_build.h says what each word makes).
struct PictureLine {
  std::string kind;
  std::vector<std::string> args;
  int line = 0;
};
// Words and argument counts are checked here; what the arguments name is checked by the build.
bool ReadPictureList(std::string_view text, const std::string& file, std::vector<PictureLine>& out,
                     std::string& error);

// Reads a whole source file; false with "cannot read FILE" in `error`.
bool ReadSourceFile(const std::string& host_path, std::string& text, std::string& error);

}  // namespace uidata
