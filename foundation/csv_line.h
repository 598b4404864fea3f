// One line of the comma-separated files the tools write and read back (address truth files, fsrtool's rows):
// commas separate the values, double quotes enclose a value that holds commas, "" inside them is one quote, and a
// carriage return is dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline std::vector<std::string> SplitCsvLine(std::string_view line) {
  std::vector<std::string> values(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        values.back().push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        values.back().push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      values.emplace_back();
    } else if (c != '\r') {
      values.back().push_back(c);
    }
  }
  return values;
}
