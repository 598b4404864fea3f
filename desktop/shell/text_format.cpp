// One value into a text of the language library (text_format.h).
#include "desktop/shell/text_format.h"

std::string FormatWithText(const std::string& format, const std::string& value) {
  std::string text = format;
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}
