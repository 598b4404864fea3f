// Name texts of the map data model: the search key under which the city and name indexes are sorted and searched,
// the capitalisation of names handed out by the lookups, and NameString, the owned capitalised copy of a name.
// The index writers and the name searches of both builds share MakeNameSearchKey, so both sides produce identical
// keys; the handheld converts its UTF-16 search text to 8-bit before making the key.
#pragma once

#include <string>
#include <string_view>

// The key of a place or street name: upper-case ASCII letters and digits; Latin-1 letters folded to their base
// letter; AE, OE, UE and SS (compared after that folding, so "ae" and "aE" too) folded to their first letter;
// every run of other characters one blank, a key of one blank empty. Control characters stay as they are. The
// text ends at its first NUL (fixed-size name fields are NUL-padded).
std::string MakeNameSearchKey(std::string_view text);

// Capitalises a name in place, word by word: the first character and every character after one of
// " .-(;,/" upper-case, the rest lower-case (the Windows-1252 case mapping). Then a name of more than three
// characters beginning "Ad ", "Ak " or "As " gets its second letter upper-case too. Walks to the first NUL, or to
// `end` when given; nothing for a null text. The UTF-16 form is the handheld's.
void CapitaliseName(char* text, const char* end = nullptr);
void CapitaliseName(char16_t* text, const char16_t* end = nullptr);
void CapitaliseName(std::string& text);
void CapitaliseName(std::u16string& text);

// An owned, capitalised copy of a name. An empty source holds no text: Text() is then null.
template <class Char>
class BasicNameString {
 public:
  BasicNameString() = default;
  // Copies up to `end` when given, else up to the NUL; a null text gives an empty name.
  explicit BasicNameString(const Char* text, const Char* end = nullptr);
  explicit BasicNameString(std::basic_string_view<Char> text);

  bool IsEmpty() const { return m_text.empty(); }
  // The NUL-terminated text, or null when empty.
  const Char* Text() const { return m_text.empty() ? nullptr : m_text.c_str(); }
  const std::basic_string<Char>& Str() const { return m_text; }

 private:
  std::basic_string<Char> m_text;
};

extern template class BasicNameString<char>;
extern template class BasicNameString<char16_t>;

using NameString = BasicNameString<char>;
using WideNameString = BasicNameString<char16_t>;
