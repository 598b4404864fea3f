// The map-name rule (see map_name.h).
#include "desktop/export/map_name.h"

#include <cctype>
#include <cstdio>

namespace {

// What the name dialog refuses while typing (Windows-1252: 0xA7 the section sign, 0xB2 and 0xB3 superscript two
// and three), then what no folder name on the handheld may hold.
constexpr char kRefused[] = "\"!\xA7$%&()=?\xB2\xB3{[]}~/\\:*<>|";

// The bytes Windows-1252 leaves undefined.
bool IsUndefinedInCodePage(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

std::string Upper(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The device names the handheld and the desktop resolve to a device instead of a file, whatever follows the first
// dot ("con.txt" is the console too).
bool IsReservedDeviceName(const std::string& name) {
  std::string stem = Upper(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
         stem[3] <= '9';
}

std::string Quoted(unsigned char byte) {
  char text[32];
  if (byte < 0x20 || byte == 0x7F || byte >= 0x80) {
    std::snprintf(text, sizeof text, "the byte 0x%02X", byte);
  } else {
    std::snprintf(text, sizeof text, "the character '%c'", byte);
  }
  return text;
}

}  // namespace

std::string CheckMapName(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name == "." || name == "..") return "the name \"" + name + "\" names a folder itself";
  if (name.size() > kMaxMapNameLength) {
    return "the name has " + std::to_string(name.size()) + " characters, more than " +
           std::to_string(kMaxMapNameLength);
  }
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return "the name holds a control character (" + Quoted(byte) + ")";
    if (IsUndefinedInCodePage(byte)) return "the name holds " + Quoted(byte) + ", which Windows-1252 leaves undefined";
    for (const char* refused = kRefused; *refused != '\0'; ++refused) {
      if (c == *refused) return "the name must not hold " + Quoted(byte);
    }
  }
  if (name.front() == '.' || name.front() == ' ') return "the name must not begin with a dot or a blank";
  if (name.back() == '.' || name.back() == ' ') return "the name must not end with a dot or a blank";
  if (IsReservedDeviceName(name)) return "the name \"" + name + "\" is reserved for a device";
  return {};
}
