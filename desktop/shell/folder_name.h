// The rule for a folder name typed by the user (the new-folder and rename dialogs of both programs): the name becomes
// a device path and a folder name on disk, so characters that would climb, separate, match or redirect are refused
// while typing, and a name made only of dots and blanks is no name. Reserved device names, leading and trailing dots
// and blanks and the length are the map-name rule's (the export tool's), not this one's.
#pragma once

#include "platform/mfc/afx_string.h"

// The characters refused while typing (Windows-1252 bytes): / \ ! " § $ % & ( ) = ? ² ³ { [ ] } ~ (the set the
// export's map names refuse too), : * < > | and the control characters.
bool IsRefusedNameCharacter(unsigned char c);
// True when the text holds a refused character.
bool HasRefusedNameCharacter(const CString& text);
// A name the dialog may hand on: not empty, not only dots and blanks, no refused character.
bool IsUsableFolderName(const CString& name);
