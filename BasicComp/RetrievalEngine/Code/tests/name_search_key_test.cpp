// Tests of the name search key (class table, digraphs, blank runs), the word-by-word capitalisation of names and
// the owned name strings.
#include <gtest/gtest.h>

#include <string>

#include "BasicComp/RetrievalEngine/Code/name_search_key.h"

namespace {

TEST(MakeNameSearchKey, FoldsLettersDigraphsAndBlankRuns) {
  struct Case {
    std::string text, key;
  };
  const Case cases[] = {
      {"M\xFCller", "MULLER"},            // u-umlaut from the class table
      {"Mueller", "MULLER"},              // UE digraph
      {"Stra\xDF" "e", "STRASE"},         // sharp s is S
      {"Strasse", "STRASE"},              // SS digraph
      {"St.-Johann", "ST JOHANN"},        // a run of punctuation is one blank
      {"--", ""},                         // a key of one blank is empty
      {" x", " X"},                       // a leading blank stays
      {"Berlin ", "BERLIN "},             // and a trailing one
      {"a  \t", "A \t"},                  // control characters are their own class
      {"\xC6r\xF8", "ARO"},               // AE ligature and o-slash from the class table alone
      {"ae", "A"}, {"Ae", "A"}, {"aE", "A"},  // digraphs compare classes
      {"\xC4" "e", "A"},                  // A-umlaut then e: the classes make AE
      {"AEE", "AE"},
      {"SSS", "SS"},
      {"Oeuvre", "OUVRE"},
      {"\xDE" "x\xF0", " X "},            // thorn and eth are no letters here
      {"\xD7\xF7", ""},                   // multiplication and division signs
      {"A7 Nord", "A7 NORD"},
      {"\xC9" "cole", "ECOLE"},
      {std::string("ab\0cd", 5), "AB"},   // the text ends at its NUL
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeNameSearchKey(c.text), c.key) << c.text;
}

TEST(CapitaliseName, EveryWordStartsUpperCase) {
  struct Case {
    std::string text, capitalised;
  };
  const Case cases[] = {
      {"M\xDCLLER STR", "M\xFCller Str"},  // the Windows-1252 case mapping lowers U-umlaut
      {"hans-peter", "Hans-Peter"},
      {"st.johann", "St.Johann"},
      {"(nord);s\xFC" "d,west/ost", "(Nord);S\xFC" "d,West/Ost"},
      {"o'neil", "O'neil"},                // an apostrophe starts no word
      {"\xC9" "COLE", "\xC9" "cole"},
      {"as berg", "AS Berg"},              // "As ", "Ad ", "Ak " are written in capitals
      {"ad x", "AD X"},
      {"AK Y", "AK Y"},
      {"as ", "As "},                      // only names longer than three characters
      {"am see", "Am See"},
      {"bad ems", "Bad Ems"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    CapitaliseName(text);
    EXPECT_EQ(text, c.capitalised) << c.text;
  }
}

TEST(CapitaliseName, StopsAtTheEndPointerOrTheNul) {
  char text[] = "HELLO WORLD";
  CapitaliseName(text, text + 3);
  EXPECT_STREQ(text, "HelLO WORLD");
  char with_nul[] = "AB\0CD";
  CapitaliseName(with_nul);
  EXPECT_EQ(std::string(with_nul, 5), std::string("Ab\0CD", 5));
  CapitaliseName(static_cast<char*>(nullptr));
}

TEST(CapitaliseName, Utf16FormTakesOnlyAsciiSeparators) {
  std::u16string text = u"bad \u00C9MS a\u012Eb";
  CapitaliseName(text);
  // U+012E shares its low byte with '.', but is no separator.
  EXPECT_EQ(text, u"Bad \u00C9ms A\u012Eb");
  std::u16string short_form = u"as berg";
  CapitaliseName(short_form);
  EXPECT_EQ(short_form, u"AS Berg");
}

TEST(NameString, OwnsACapitalisedCopy) {
  EXPECT_EQ(NameString("").Text(), nullptr);
  EXPECT_TRUE(NameString(static_cast<const char*>(nullptr)).IsEmpty());
  EXPECT_STREQ(NameString("hans M\xDCLLER").Text(), "Hans M\xFCller");
  const char* text = "hans-peter";
  EXPECT_EQ(NameString(text, text + 4).Str(), "Hans");
  EXPECT_EQ(NameString(std::string_view("rue de la paix")).Str(), "Rue De La Paix");
  EXPECT_EQ(WideNameString(u"bad ems").Str(), u"Bad Ems");
  EXPECT_EQ(WideNameString(u"").Text(), nullptr);
}

}  // namespace
