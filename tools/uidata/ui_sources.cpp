// Readers of the user-interface data set's text sources.
#include "tools/uidata/ui_sources.h"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/kernel/codepage.h"

namespace uidata {
namespace {

// The program reads lines in pieces of 1023 characters; a longer line would be read as two.
constexpr size_t kMaxLineLength = 1023;
// A picture list line has a word and at most three arguments.
constexpr size_t kMaxPictureArguments = 4;

// Changes only A to Z; other bytes, those of UTF-8 sequences included, pass unchanged, and the
// result doesn't depend on the locale. The sets in ReadScreenDescription store names in this form,
// so duplicates are found under the same rule that EqualNoCase applies in the Find methods.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The sizes are compared first, so names of different length never cost the two lowered copies.
bool EqualNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && Lower(a) == Lower(b); }

// Spaces only, as the program trims (tabs stay).
std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Lines without their LF or CR LF ends, numbered from 1.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The views point into `text`, so the caller's buffer must outlive them. A line end closes a
  // line and doesn't open another: "a\nb\n" gives two lines, the same as "a\nb", and an empty text
  // gives none.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // Without a further LF this is npos; substr then takes the whole rest, and the loop ends after
    // storing it.
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string Where(const std::string& file, size_t index) { return file + ":" + std::to_string(index + 1) + ": "; }

// The leading integer as _wtol reads it: blanks, a sign, digits (saturated to 32 bits).
int LeadingInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Wider than the result, so that one more digit can be added to a saturated value before it is
  // cut back.
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // The limit is one above the largest int because the sign is applied later: "-99999999999" has
    // to reach -2147483648. Without a minus the same digits stop here too and are lowered to
    // 2147483647 below.
    if (value > 0x80000000LL) value = 0x80000000LL;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  return static_cast<int>(value);
}

// A whole decimal number from 0 to `limit`, nothing else.
bool WholeNumber(std::string_view text, long limit, long& value) {
  // Signs, blanks and an empty text fail, unlike in LeadingInt. `value` may have been changed even
  // when the result is false, so callers use it only after true.
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= limit;
}

// Splits at runs of spaces and tabs, so leading, trailing and repeated blanks give no empty words.
// The words are views into the line and live only as long as its text.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Only a really empty line or a '#' in the first column counts. A line of blanks is not skipped
// here: ReadStrings and ReadAccelerators refuse it, while ReadPictureList passes over it by its
// own test.
bool IsSkipped(std::string_view line) { return line.empty() || line.front() == '#'; }

// Virtual-key code of a key name, 0 when unknown.
WORD KeyCode(std::string_view name) {
  // The virtual-key codes of A to Z and 0 to 9 equal their ASCII codes. Lower-case letters have no
  // match here and end as unknown.
  if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
    return static_cast<WORD>(name[0]);
  }
  long number;
  // A lone "F" was already taken as the letter above. "F5" gives VK_F1 + 4, while "F0" and "F25"
  // fall through to 0.
  if (name.size() >= 2 && name[0] == 'F' && WholeNumber(name.substr(1), 24, number) && number >= 1) {
    return static_cast<WORD>(VK_F1 + number - 1);
  }
  return 0;
}

}  // namespace

// The pointer refers to the value inside `pairs`, so it holds only while the section lives and its
// pairs aren't changed.
const std::string* IniSection::Find(std::string_view key) const {
  for (const IniPair& pair : pairs) {
    if (EqualNoCase(pair.key, key)) return &pair.value;
  }
  return nullptr;
}

// Returns a pointer into `sections`, with the same limit on its life as the pointer from
// IniSection::Find.
const IniSection* ScreenDescription::Find(std::string_view name) const {
  for (const IniSection& section : sections) {
    if (EqualNoCase(section.name, name)) return &section;
  }
  return nullptr;
}

// One pass over the lines, with the last section in `out` as the current one. The first error
// stops the reading and leaves in `out` what was read up to then, so the result counts only after
// true.
bool ReadScreenDescription(std::string_view text, const std::string& file, ScreenDescription& out,
                           std::string& error) {
  out = ScreenDescription{};
  std::set<std::string> section_names;
  std::set<std::string> keys;
  const std::vector<std::string_view> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // The character and length tests come before comments are skipped, so they bind comment lines
    // too. A CR inside a line is refused here, because SplitLines removes only the one at the
    // line's end.
    for (char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x80 || (byte < 0x20 && c != '\t')) {
        error = Where(file, i) + "only ASCII text belongs in a screen description";
        return false;
      }
    }
    if (line.size() > kMaxLineLength) {
      error = Where(file, i) + "line longer than " + std::to_string(kMaxLineLength) + " characters";
      return false;
    }
    // The empty test has to come first, since front() needs a character. A ';' after a space
    // doesn't start a comment; such a line has to pass as a pair.
    if (TrimSpaces(line).empty() || line.front() == ';') continue;
    // A header needs its '[' in the first column; whatever follows the first ']' is ignored. With
    // no ']' the line is tried as a pair, so "[a=b" gives the key "[a".
    const size_t close = line.find(']');
    if (line.front() == '[' && close != std::string_view::npos) {
      const std::string name(TrimSpaces(line.substr(1, close - 1)));
      if (name.empty()) {
        error = Where(file, i) + "section without a name";
        return false;
      }
      if (!section_names.insert(Lower(name)).second) {
        error = Where(file, i) + "section [" + name + "] given twice";
        return false;
      }
      out.sections.push_back(IniSection{name, {}, static_cast<int>(i + 1)});
      // Keys must be unique only within their section, so the same key may appear again under the
      // next header.
      keys.clear();
      continue;
    }
    // The first '=' divides the pair, so "a=b=c" has the key "a" and the value "b=c". The value
    // may be empty, the key may not.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      error = Where(file, i) + "neither a section, a key nor a comment";
      return false;
    }
    if (out.sections.empty()) {
      error = Where(file, i) + "key before the first section";
      return false;
    }
    const std::string key(TrimSpaces(line.substr(0, equals)));
    if (key.empty()) {
      error = Where(file, i) + "pair without a key";
      return false;
    }
    IniSection& section = out.sections.back();
    if (!keys.insert(Lower(key)).second) {
      error = Where(file, i) + "key " + key + " given twice in [" + section.name + "]";
      return false;
    }
    section.pairs.push_back(IniPair{key, std::string(TrimSpaces(line.substr(equals + 1))), static_cast<int>(i + 1)});
  }
  return true;
}

std::string ScreenDescriptionUtf16(std::string_view text) {
  std::string out = "\xFF\xFE";
  for (std::string_view line : SplitLines(text)) {
    for (char c : line) {
      // An ASCII character's UTF-16LE unit is its own byte followed by a zero byte. This doesn't
      // hold for other characters, which is why the text must be ASCII.
      out.push_back(c);
      out.push_back('\0');
    }
    // The explicit length is needed because the literal contains zero bytes, at the first of which
    // a plain append would stop. The last line gets this ending even when the source lacks one.
    out.append("\r\0\n\0", 4);
  }
  return out;
}

ControlRect ParseControlRect(std::string_view value) {
  ControlRect rect;
  std::vector<std::string_view> pieces;
  // Gives at least one piece, even for an empty value. "10,20,110,60,2" gives five: a rectangle
  // 100 wide and 40 high with style 2.
  while (true) {
    const size_t comma = value.find(',');
    pieces.push_back(value.substr(0, comma));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  // Missing pieces count as 0, so a short value such as "5,6" leaves right and bottom at 0.
  auto piece = [&](size_t i) { return i < pieces.size() ? LeadingInt(pieces[i]) : 0; };
  rect.left = piece(0);
  rect.top = piece(1);
  rect.right = piece(2);
  rect.bottom = piece(3);
  // A fourth comma with nothing behind it still makes a fifth, empty piece, so the style is then
  // present with the value 0 and not absent.
  if (pieces.size() > 4) rect.style = piece(4);
  return rect;
}

// Without a comma the outputs stay untouched. A second comma ends the height's digits, so
// "240,320,5" reads as 240 by 320.
bool ParseSize(std::string_view value, int& width, int& height) {
  const size_t comma = value.find(',');
  if (comma == std::string_view::npos) return false;
  width = LeadingInt(value.substr(0, comma));
  height = LeadingInt(value.substr(comma + 1));
  return true;
}

int ControlKind(const ControlRect& rect) {
  if (!rect.style) return 0;
  // Higher bits don't matter: style 0x102 has the low byte 2 and gives kind 2, while style 3 has
  // two bits set and gives 0.
  switch (*rect.style & 0xFF) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 8: return 4;
    case 16: return 5;
    case 32: return 6;
    case 64: return 7;
    case 128: return 8;
    default: return 0;
  }
}

bool ReadStrings(std::string_view text, const std::string& file, std::map<WORD, std::u16string>& out,
                 std::string& error) {
  out.clear();
  // Checked once for the whole text, ahead of the conversion to UTF-16 below. The search for tabs
  // and backslashes can then go byte by byte, since no part of a multi-byte UTF-8 character equals
  // an ASCII byte.
  if (!platform::IsValidUtf8(text)) {
    error = file + ": not UTF-8 text";
    return false;
  }
  // Remembers where each id was first given, so that the message about a second text can name both
  // lines.
  std::map<WORD, size_t> first_line;
  const std::vector<std::string_view> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (IsSkipped(line)) continue;
    // Only the first tab separates; later ones belong to the text. Blanks around the id are
    // refused by WholeNumber.
    const size_t tab = line.find('\t');
    long id;
    if (tab == std::string_view::npos || !WholeNumber(line.substr(0, tab), 0xFFFF, id)) {
      error = Where(file, i) + "expected a string id from 0 to 65535, a tab and the text";
      return false;
    }
    std::string decoded;
    const std::string_view raw = line.substr(tab + 1);
    // An escape consumes two characters, hence the extra ++k. Two backslashes followed by an n
    // therefore give a backslash and the letter n, not a line break.
    for (size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] != '\\') {
        decoded.push_back(raw[k]);
      } else if (k + 1 < raw.size() && raw[k + 1] == 'n') {
        decoded.push_back('\n');
        ++k;
      } else if (k + 1 < raw.size() && raw[k + 1] == '\\') {
        decoded.push_back('\\');
        ++k;
      } else {
        error = Where(file, i) + "string " + std::to_string(id) + ": a backslash starts \"\\n\" or \"\\\\\" only";
        return false;
      }
    }
    if (decoded.empty()) {
      error = Where(file, i) + "string " + std::to_string(id) + " has no text";
      return false;
    }
    // emplace leaves an existing entry alone, so `it` then points to the earlier line. Ids are
    // compared as numbers: "7" and "007" are the same id.
    const auto [it, inserted] = first_line.emplace(static_cast<WORD>(id), i);
    if (!inserted) {
      error = Where(file, i) + "string " + std::to_string(id) + " has a second text (line " +
              std::to_string(it->second + 1) + ")";
      return false;
    }
    out[static_cast<WORD>(id)] = platform::Utf8ToUtf16(decoded);
  }
  return true;
}

bool ReadAccelerators(std::string_view text, const std::string& file, std::map<WORD, std::vector<ACCEL>>& out,
                      std::string& error) {
  out.clear();
  const std::vector<std::string_view> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsSkipped(lines[i])) continue;
    const std::vector<std::string_view> words = Words(lines[i]);
    long table, command;
    if (words.size() != 3 || !WholeNumber(words[0], 0xFFFF, table) || !WholeNumber(words[2], 0xFFFF, command)) {
      error = Where(file, i) + "expected a table id, a key and a command id";
      return false;
    }
    std::string_view key = words[1];
    // FVIRTKEY marks the entry's key as a virtual-key code, which is what KeyCode returns, and not
    // as a character.
    BYTE flags = FVIRTKEY;
    const std::pair<std::string_view, BYTE> modifiers[] = {{"Ctrl+", FCONTROL}, {"Shift+", FSHIFT}, {"Alt+", FALT}};
    // Passes repeat until one removes nothing, so the prefixes may stand in any order:
    // "Shift+Ctrl+F5" loses "Shift+" in the first pass and "Ctrl+" in the second. A prefix given
    // twice stays in the key, which KeyCode then refuses.
    for (bool found = true; found;) {
      found = false;
      for (const auto& [prefix, flag] : modifiers) {
        if (key.substr(0, prefix.size()) == prefix && !(flags & flag)) {
          flags |= flag;
          key.remove_prefix(prefix.size());
          found = true;
        }
      }
    }
    const WORD code = KeyCode(key);
    if (code == 0) {
      error = Where(file, i) + "unknown key " + std::string(words[1]);
      return false;
    }
    std::vector<ACCEL>& entries = out[static_cast<WORD>(table)];
    // Key and modifiers together make the identity, so "A" and "Ctrl+A" can share a table, but
    // "Ctrl+Shift+A" and "Shift+Ctrl+A" can't, as both give the same flags.
    for (const ACCEL& entry : entries) {
      if (entry.key == code && entry.fVirt == flags) {
        error = Where(file, i) + "key " + std::string(words[1]) + " given twice in table " + std::to_string(table);
        return false;
      }
    }
    entries.push_back(ACCEL{flags, code, static_cast<WORD>(command)});
  }
  return true;
}

bool ReadPictureList(std::string_view text, const std::string& file, std::vector<PictureLine>& out,
                     std::string& error) {
  out.clear();
  // The argument count of each word.
  const std::map<std::string, size_t> arguments = {{"menu", 2},   {"button", 3},     {"plate", 3},
                                                   {"indicator", 2}, {"logo", 2},    {"icon", 2},
                                                   {"splash", 3}, {"background", 1}, {"dialog", 2},
                                                   {"metafile", 2}, {"vehicle", 2},  {"flag", 3},
                                                   {"arrow", 2},    {"skin", 4}};
  const std::vector<std::string_view> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsSkipped(lines[i])) continue;
    const std::vector<std::string_view> words = Words(lines[i]);
    // Lines of blanks get past IsSkipped; without this test words[0] would not exist and the count
    // below would wrap around.
    if (words.empty()) continue;
    const auto known = arguments.find(std::string(words[0]));
    if (known == arguments.end()) {
      error = Where(file, i) + "unknown picture kind " + std::string(words[0]);
      return false;
    }
    if (words.size() - 1 != known->second || known->second > kMaxPictureArguments) {
      error = Where(file, i) + known->first + " takes " + std::to_string(known->second) + " argument(s)";
      return false;
    }
    PictureLine picture{known->first, {}, static_cast<int>(i + 1)};
    // The words are views into the source text, so they are copied into strings that can outlive
    // it.
    for (size_t k = 1; k < words.size(); ++k) picture.args.emplace_back(words[k]);
    out.push_back(std::move(picture));
  }
  return true;
}

bool ReadSourceFile(const std::string& host_path, std::string& text, std::string& error) {
  // Binary mode keeps the bytes as they are on every host; SplitLines deals with CR LF itself.
  std::ifstream in(host_path, std::ios::binary);
  if (!in) {
    error = "cannot read " + host_path;
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + host_path;
    return false;
  }
  return true;
}

}  // namespace uidata
