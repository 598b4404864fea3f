// Name search keys (class table and digraphs), name capitalisation and owned name strings.
#include "BasicComp/RetrievalEngine/Code/name_search_key.h"

#include <array>
#include <cstdint>
#include <type_traits>

#include "platform/kernel/codepage.h"

namespace {

// Stands both for a real space and for every character that has no place in a key, so the two
// cannot be told apart after ClassOf.
constexpr char kBlank = ' ';

// The class of every 8-bit character: a key letter or digit, a control character as itself, or blank.
std::array<char, 256> MakeClassTable() {
  std::array<char, 256> table{};
  // The blank fill must come first, because the ranges after it overwrite their own entries.
  for (int c = 0; c < 256; ++c) table[c] = kBlank;
  for (int c = 0x00; c <= 0x1F; ++c) table[c] = static_cast<char>(c);
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<char>(c);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<char>(c - 'a' + 'A');
  struct Fold {
    int first, last;
    char letter;
  };
  // Latin-1 letters to their base letter; both cases. Eth, thorn and the multiplication and division signs are
  // no Latin letters with a base and stay blank.
  constexpr Fold kFolds[] = {
      {0xC0, 0xC6, 'A'}, {0xE0, 0xE6, 'A'}, {0xC7, 0xC7, 'C'}, {0xE7, 0xE7, 'C'}, {0xC8, 0xCB, 'E'},
      {0xE8, 0xEB, 'E'}, {0xCC, 0xCF, 'I'}, {0xEC, 0xEF, 'I'}, {0xD1, 0xD1, 'N'}, {0xF1, 0xF1, 'N'},
      {0xD2, 0xD6, 'O'}, {0xD8, 0xD8, 'O'}, {0xF2, 0xF6, 'O'}, {0xF8, 0xF8, 'O'}, {0xD9, 0xDC, 'U'},
      {0xF9, 0xFC, 'U'}, {0xDD, 0xDD, 'Y'}, {0xFD, 0xFD, 'Y'}, {0xFF, 0xFF, 'Y'}, {0xDF, 0xDF, 'S'},
  };
  for (const Fold& fold : kFolds) {
    for (int c = fold.first; c <= fold.last; ++c) table[c] = fold.letter;
  }
  return table;
}

// Built once, on the first call; the language makes that initialisation of a local static
// thread-safe.
const std::array<char, 256>& ClassTable() {
  static const std::array<char, 256> table = MakeClassTable();
  return table;
}

// The cast matters where char is signed: byte 0xC4 would otherwise index the table at -60.
char ClassOf(char c) { return ClassTable()[static_cast<unsigned char>(c)]; }

// German transcriptions, tried in this order.
struct Digraph {
  char first, second, result;
};
// Matched against classes, not raw characters, so spellings meet: "Mueller" and "Müller" both give
// "MULLER", "Strasse" and "Straße" both "STRASE".
constexpr Digraph kDigraphs[] = {{'A', 'E', 'A'}, {'O', 'E', 'O'}, {'U', 'E', 'U'}, {'S', 'S', 'S'}};

// Characters after which a new word starts.
constexpr std::string_view kWordBreaks = " .-(;,/";

char ToUpper(char c) { return static_cast<char>(platform::Cp1252Upper(static_cast<unsigned char>(c))); }
char ToLower(char c) { return static_cast<char>(platform::Cp1252Lower(static_cast<unsigned char>(c))); }
char16_t ToUpper(char16_t c) { return platform::Utf16Upper(c); }
char16_t ToLower(char16_t c) { return platform::Utf16Lower(c); }

template <class Char>
bool IsWordBreak(Char c) {
  const auto code = static_cast<std::make_unsigned_t<Char>>(c);
  // The bound of 0x80 comes before the narrowing to char; without it U+0120 would be cut to 0x20
  // and taken for a space.
  return code != 0 && code < 0x80 && kWordBreaks.find(static_cast<char>(code)) != std::string_view::npos;
}

template <class Char>
void Capitalise(Char* text, const Char* end) {
  if (text == nullptr) return;
  bool word_start = true;
  Char* cursor = text;
  // With a null `end` the cursor never equals it, so only the NUL stops the walk.
  for (; cursor != end && *cursor != 0; ++cursor) {
    *cursor = word_start ? ToUpper(*cursor) : ToLower(*cursor);
    word_start = IsWordBreak(*cursor);
  }
  // "Ad ", "Ak ", "As " start names whose abbreviation is written in capitals.
  const size_t length = static_cast<size_t>(cursor - text);
  // The loop has already lower-cased the second letter, so lower-case tests suffice: "AK 47"
  // became "Ak 47" and turns back into "AK 47" here.
  if (length > 3 && text[0] == 'A' && text[2] == ' ' && (text[1] == 'd' || text[1] == 'k' || text[1] == 's')) {
    text[1] = ToUpper(text[1]);
  }
}

template <class Char>
std::basic_string<Char> CopyToEnd(const Char* text, const Char* end) {
  if (text == nullptr) return {};
  const Char* cursor = text;
  while (cursor != end && *cursor != 0) ++cursor;
  return std::basic_string<Char>(text, cursor);
}

}  // namespace

std::string MakeNameSearchKey(std::string_view text) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::string key;
  key.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = ClassOf(text[i]);
    // A run such as ". - " becomes one blank. Control characters have their own class, so they end
    // a run and enter the key.
    if (c == kBlank) {
      while (i + 1 < text.size() && ClassOf(text[i + 1]) == kBlank) ++i;
      key.push_back(kBlank);
      continue;
    }
    char letter = c;
    if (i + 1 < text.size()) {
      const char next = ClassOf(text[i + 1]);
      for (const Digraph& digraph : kDigraphs) {
        if (c == digraph.first && next == digraph.second) {
          letter = digraph.result;
          // Skips the consumed second character, and the result is not paired again: "SSS" gives
          // "SS".
          ++i;
          break;
        }
      }
    }
    key.push_back(letter);
  }
  // Only a key that is nothing but one blank is cleared; a leading or trailing blank beside other
  // characters stays.
  if (key.size() == 1 && key[0] == kBlank) key.clear();
  return key;
}

void CapitaliseName(char* text, const char* end) { Capitalise(text, end); }

void CapitaliseName(char16_t* text, const char16_t* end) { Capitalise(text, end); }

void CapitaliseName(std::string& text) { Capitalise(text.data(), text.data() + text.size()); }

void CapitaliseName(std::u16string& text) { Capitalise(text.data(), text.data() + text.size()); }

template <class Char>
BasicNameString<Char>::BasicNameString(const Char* text, const Char* end) : m_text(CopyToEnd(text, end)) {
  CapitaliseName(m_text);
}

// A default-constructed view has null data, which CopyToEnd turns into an empty name.
template <class Char>
BasicNameString<Char>::BasicNameString(std::basic_string_view<Char> text)
    : m_text(CopyToEnd(text.data(), text.data() + text.size())) {
  CapitaliseName(m_text);
}

// The constructors are defined in this source file, so a further character type needs its own
// instantiation here to link.
template class BasicNameString<char>;
template class BasicNameString<char16_t>;
