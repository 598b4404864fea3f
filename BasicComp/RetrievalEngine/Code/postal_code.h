// A postal code as the map files and the compiler's source interface hand it out.
#pragma once

#include <cstddef>
#include <string>

// A postal code: at most 16 bytes of text, zero-padded; a code of exactly 16 characters has no terminator, so
// every reader takes it as 16 bounded bytes.
struct PostalCode {
  char text[16] = {};
  std::string Text() const;
  static PostalCode From(const std::string& text);
  friend bool operator==(const PostalCode&, const PostalCode&) = default;
};

inline std::string PostalCode::Text() const {
  size_t n = 0;
  while (n < sizeof(text) && text[n] != '\0') ++n;
  return std::string(text, n);
}

inline PostalCode PostalCode::From(const std::string& value) {
  PostalCode code;
  for (size_t i = 0; i < value.size() && i < sizeof(code.text); ++i) code.text[i] = value[i];
  return code;
}
