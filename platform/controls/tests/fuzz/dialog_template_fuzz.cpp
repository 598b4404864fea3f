// Fuzz target of the dialog template reader: any bytes give a template or a clear error, never an overread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/controls/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::DialogTemplate parsed;
  std::string error;
  platform::ParseDialogTemplate(data, size, parsed, &error);
  return 0;
}

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  platform::DialogTemplateBuilder builder(WS_POPUP | WS_CAPTION, 0, 0, 120, 60, u"Seed");
  if (index == 1) builder.Font(8, u"MS Sans Serif");
  builder.Item(kDialogClassButton, u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 40, 40, 14)
      .Item(u"Edit", u"text", 100, WS_BORDER | WS_TABSTOP, 10, 10, 100, 12)
      .PictureItem(7, 101, SS_BITMAP, 60, 40, 10, 10);
  return builder.Bytes();
}
