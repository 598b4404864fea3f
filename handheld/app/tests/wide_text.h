// The program's ini files as the device writes them: UTF-16LE with its byte-order mark, from ASCII text.
#pragma once

#include <string>

inline std::string Widened(const std::string& text) {
  std::string bytes("\xFF\xFE", 2);
  for (char c : text) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}
