// Filling a text of the language library with one value, for the messages and step texts of both desktop programs.
#pragma once

#include <string>

// `format` with its first "%s" replaced by `value`; a format without "%s" comes back as it is. A text of the
// language library is never a printf format: other "%" sequences stay, and a "%s" in `value` is not expanded.
std::string FormatWithText(const std::string& format, const std::string& value);
