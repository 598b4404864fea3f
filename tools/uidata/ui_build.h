// bin/uidata: the handheld program's user-interface files made from the text sources of data/handheld/ui.
//
// Output (into one folder, the `ui` folder beside bin/mkdevice, which copies it onto a device):
//   LangEngCE.res, LangGerCE.res   language bundles: the string tables, the accelerator tables, and the resource
//                                  pictures of pictures.txt drawn with that language's labels (RT_BITMAP, RT_ICON)
//   ScreenDescEngCE.dat, ScreenDescGerCE.dat   the screen descriptions as UTF-16LE with a byte-order mark, CR LF
//   Bitmaps/                       the picture files of pictures.txt, shared by both languages
// Pictures are drawn with the layer's GDI (Arial is Liberation Sans) and written with its BMP writer, so the same
// sources give the same bytes. Every file is replaced whole; a failure names the source file and line.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/uidata/ui_sources.h"

namespace uidata {

// The palette of the program's screens (COLORREF, 0x00BBGGRR): dark, light and middle.
inline constexpr COLORREF kDarkColour = 0x78571E;
inline constexpr COLORREF kLightColour = 0xC3B08B;
inline constexpr COLORREF kMiddleColour = 0x9C7129;

// The sources of the set, read and checked against each other: both screen descriptions hold the same sections
// and keys.
struct UiSources {
  std::map<std::string, std::string> screen_texts;         // by language code, as in the repository
  std::map<std::string, ScreenDescription> screens;        // by language code
  std::map<std::string, std::map<WORD, std::u16string>> strings;  // by language code
  std::map<WORD, std::vector<ACCEL>> accelerators;         // by table id
  std::vector<PictureLine> pictures;
};
bool ReadUiSources(const std::string& data_folder, UiSources& out, std::string& error);

// The text a dialog item shows: "O.K." for id 1, string 320 for id 2, otherwise the string of its id.
std::u16string DialogItemText(const std::map<WORD, std::u16string>& strings, int id);

// Makes every output file in `out_folder` (created when missing).
bool MakeUiData(const std::string& data_folder, const std::string& out_folder, std::string& error);

}  // namespace uidata
