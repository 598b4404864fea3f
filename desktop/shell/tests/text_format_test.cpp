// The one-value fill of the language library's texts both programs use for their messages.
#include "desktop/shell/text_format.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatWithText, ReplacesTheFirstPlaceholderOnly) {
  struct Case {
    const char* format;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"Karte %s erfolgreich", "a%sb", "Karte a%sb erfolgreich"},  // the value is never expanded again
      {"ohne", "x", "ohne"},
      {"%s", "", ""},
      {"%s und %s", "A", "A und %s"},
      {"50%d %s", "B", "50%d B"},  // not a printf format
      {"Ordner %s", "C:\\Karten\\%d", "Ordner C:\\Karten\\%d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatWithText(c.format, c.value), c.expected);
  }
}

}  // namespace
