// The folder-name rule of the name dialogs.
#include "desktop/shell/folder_name.h"

#include <cstring>

bool IsRefusedNameCharacter(unsigned char c) {
  static const char kRefused[] = "/\\!\"\xA7$%&()=?\xB2\xB3{[]}~:*<>|";
  // strchr compares as char, so the byte 0xA7 matches the one in the table.
  return c < 0x20 || c == 0x7F || (c != '\0' && std::strchr(kRefused, c) != nullptr);
}

bool HasRefusedNameCharacter(const CString& text) {
  for (unsigned char c : text.Str()) {
    if (IsRefusedNameCharacter(c)) return true;
  }
  return false;
}

bool IsUsableFolderName(const CString& name) {
  if (name.IsEmpty() || HasRefusedNameCharacter(name)) return false;
  // "..." or ". ." holds nothing else and is refused; ".a" passes.
  return name.Str().find_first_not_of(". ") != std::string::npos;
}
