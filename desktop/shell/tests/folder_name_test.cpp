// The folder-name rule of the name dialogs: the refused characters and the names that are no names.
#include "desktop/shell/folder_name.h"

#include <gtest/gtest.h>

namespace {

TEST(FolderName, RefusesWhatWouldClimbSeparateOrMatch) {
  struct Case {
    const char* name;
    bool usable;
  };
  const Case cases[] = {
      {"Bindlach", true},
      {"Karte 2", true},
      {"Stra\xDF" "e", true},
      {".hidden", true},  // leading dots are the map-name rule's to judge
      {"a/b", false},
      {"a\\b", false},
      {"..", false},
      {". .", false},
      {"   ", false},
      {"", false},
      {"C:", false},
      {"*", false},
      {"a<b", false},
      {"a>b", false},
      {"a|b", false},
      {"tab\there", false},
      {"del\x7F", false},
      {"\xA7" "1", false},
      {"x\xB2", false},
      {"{x}", false},
      {"50%", false},
      {"\"q\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsUsableFolderName(c.name), c.usable);
  }
  int refused = 0;
  for (int c = 1; c < 256; ++c) refused += IsRefusedNameCharacter(static_cast<unsigned char>(c)) ? 1 : 0;
  EXPECT_EQ(refused, 19 + 5 + 31 + 1) << "the 19 of the name check, : * < > |, the control characters and DEL";
}

}  // namespace
