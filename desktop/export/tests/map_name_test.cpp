// The map-name rule: every kind of refused name, the names users give, and the edges of the length and code page.
#include <gtest/gtest.h>

#include <string>

#include "desktop/export/map_name.h"

namespace {

// Where a name breaks several rules, its row also fixes which one is reported: ".." is the folder
// itself rather than a leading dot, and "x(1)" names '(' rather than ')'.
TEST(CheckMapName, RefusesWhatCannotBeAPlainFolderName) {
  const struct {
    // Not a C string, because the row with a zero byte passes its length, 8, to keep what follows
    // the zero.
    std::string name;
    const char* reason;  // a part of the reason given
  } cases[] = {
      {"", "empty"},
      {".", "folder itself"},
      {"..", "folder itself"},
      {".hidden", "begin with a dot"},
      {" x", "begin with a dot or a blank"},
      {"x.", "end with a dot"},
      {"x ", "end with a dot or a blank"},
      {"a\\b", "'\\'"},
      {"a/b", "'/'"},
      {"a|b", "'|'"},
      {"a:b", "':'"},
      {"a*b", "'*'"},
      {"a<b", "'<'"},
      {"a>b", "'>'"},
      {"a!b", "'!'"},
      {"a\"b", "'\"'"},
      {"x(1)", "'('"},
      {"a=b", "'='"},
      {"a?b", "'?'"},
      {"a{b}", "'{'"},
      {"a[b]", "'['"},
      {"a~b", "'~'"},
      {"a$b", "'$'"},
      {"a%b", "'%'"},
      {"a&b", "'&'"},
      {"a\xA7" "b", "0xA7"},
      {"m\xB2", "0xB2"},
      {"m\xB3", "0xB3"},
      {"two\nlines", "control character"},
      {"two\r\nlines", "control character"},
      {"tab\there", "control character"},
      {std::string("nul\0byte", 8), "control character"},
      {"del\x7F", "control character"},
      {"a\x81z", "undefined"},
      {"a\x9Dz", "undefined"},
      {"CON", "reserved"},
      {"con", "reserved"},
      {"con.txt", "reserved"},
      {"Nul.tar.gz", "reserved"},
      {"PRN", "reserved"},
      {"aux", "reserved"},
      {"COM1", "reserved"},
      {"lpt9.x", "reserved"},
      {std::string(121, 'a'), "121 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reason = CheckMapName(c.name);
    // A name accepted by mistake fails here too: its reason is empty, so the fragment is not
    // found.
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

// Several of these are near misses of the refusals above: 120 characters against 121, byte 0x80
// against 0x81, COM0 and LPT10 against COM1 and lpt9, and a reserved word that is only a prefix
// (CONSOLE) or stands after the dot (x.con).
TEST(CheckMapName, AcceptsOrdinaryNames) {
  for (const std::string& name : {std::string("Bindlach-Ost"), std::string("Bad Berneck 2"), std::string("M\xFCller"),
                                  std::string("Karte 2"), std::string("a\x80z"), std::string("v1.2"),
                                  std::string("CONSOLE"), std::string("COM0"), std::string("LPT10"),
                                  std::string("x.con"), std::string(120, 'a'), std::string("a")}) {
    EXPECT_EQ(CheckMapName(name), "") << name;
  }
}

}  // namespace
