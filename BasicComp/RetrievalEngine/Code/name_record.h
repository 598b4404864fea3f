// The writer's side of a ".nam" name record: {u8 length, text, u8 code} per entry, then '|'. The map compiler and
// the in-memory compile source encode names with it; NameFile reads them back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NameEntry {
  std::string text;  // 8-bit (Windows-1252)
  uint8_t code = 0;
};

// The record bytes of the entries, or an empty string when there is no entry, when a text is longer than 255
// bytes, or when an entry after the first has a text of 124 bytes: its length byte would read as the record's
// closing '|'.
std::string EncodeNameRecord(const std::vector<NameEntry>& entries);
