// Internal to platform/controls: the per-dialog record of the dialog manager (font, base units, default button,
// end state, remembered focus), shared by the dialog functions and the message box.
#pragma once

#include <memory>
#include <vector>

#include "platform/controls/control_types.h"

namespace platform {

struct DialogRecord {
  HFONT font = nullptr;
  bool own_font = false;
  int base_x = 8;
  int base_y = 16;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  WORD default_id = 0;  // 0: not set, looked up among the buttons.
  HWND saved_focus = nullptr;
  std::vector<HBITMAP> item_images;  // pictures of static items loaded from the template, freed with the dialog
};

// The record of a dialog created by the dialog functions, or nullptr.
std::shared_ptr<DialogRecord> FindDialogRecord(HWND dialog);

// The dialog base units of a font: the average width of the letters ((extent of A-Z a-z / 26 + 1) / 2) and the
// cell height. Left unchanged when the font cannot be measured.
void FontBaseUnits(HFONT font, int& base_x, int& base_y);

}  // namespace platform
