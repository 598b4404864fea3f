// The start-up check of the program's data: the screen description, the pictures it and the main menu name, the
// language bundle's strings, and the three settings files. Damage found at start-up is shown in one box in fixed
// English (the bundle may be the damaged thing) instead of surfacing later as blank buttons or a menu without Quit.
// Values that merely make no sense (Language=abc) are no damage: the readers' defaults and clamps take them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct StartupFindings {
  // One line per problem, in the order found: a file or picture path, "bitmap resource N", "string N", or a section
  // and key with what is wrong.
  std::vector<std::u16string> problems;
  // The screen description is missing, unreadable, or its [Screen] lacks a usable Size or RealQuit: no menu the
  // user could leave can be shown.
  bool fatal = false;
};

// What is wrong with the bytes of an ini file: NUL bytes in an 8-bit file, NUL characters or an odd byte count in
// a UTF-16 one; empty when neither. A missing file is no damage (every key takes its default).
std::u16string IniFileDamage(std::string_view bytes);

// The box text: "Damaged program data:", up to kMaxDamageLines problems one per line, then "and N more".
inline constexpr size_t kMaxDamageLines = 10;
std::u16string DamageText(const std::vector<std::u16string>& problems);

// Checks the device through the program's file locations, the loaded screen description cache and the language
// bundle. Picture problems are also queued as already reported (picture_problems.h), so a later paint of the
// same picture opens no second box.
StartupFindings CheckProgramData();

// Runs the check and shows at most one box (caption "Error", MB_ICONHAND | MB_OK). False when the program must end.
bool RunStartupCheck();
