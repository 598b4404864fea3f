// What the export tool's frame and panels share: the language library of their texts, the one "Problem" notice,
// the edit of the new map's name, the estimate line of the size block, and the help and main-menu buttons in a
// panel's corners.
#pragma once

#include <initializer_list>

#include "platform/mfc/afx.h"

// The loaded language library whose texts the frame and the panels show; null: the program's own texts.
HINSTANCE LanguageLibrary();
void SetLanguageLibrary(HINSTANCE library);

// The notice with the title "Problem" and one OK button over `owner`: the caption and its lines in a block of
// `width` x `height` pixels, in the texts of the loaded language.
void ShowProblem(CWnd* owner, const CString& caption, std::initializer_list<CString> lines, int width, int height);

// The longest map name an edit takes (the name rule refuses far shorter ones with its own message).
constexpr int kMaxNameEditLength = 1024;

// Centres the single line of an edit vertically in its font: its format rectangle keeps equal margins above and
// below the letters.
void CentreEditText(CWnd* edit);
// The text of a panel's name edit, at most kMaxNameEditLength characters.
CString MapNameText(CWnd* panel, int edit_id);
// "<prefix> 12.3MB" for an estimate in megabytes, or "<prefix> <unknown>" while there is none (-1).
CString EstimateLine(const CString& prefix, const CString& unknown, float megabytes);
// The help button at the top right and the main-menu button at the bottom right of a panel of cx x cy pixels.
void PlaceCornerButtons(CWnd& help, CWnd& main_menu, int cx, int cy);
