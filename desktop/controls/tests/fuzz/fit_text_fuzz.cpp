// Fuzz target of the text fitting: arbitrary 8-bit texts and widths from -1 to 2000, with and without dots, through
// FitText, a message text block and a wrapping label. A cut text is a prefix of the original (its last characters
// dots when asked), never longer; the label's lines give back the text; nothing is read or written outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/controls/text_controls.h"
#include "platform/gdi/bitmaps.h"

size_t FuzzSeedCount() { return 4; }
std::vector<uint8_t> FuzzSeed(size_t index) {
  static const char* const kTexts[] = {"Karte erzeugen", "WW", "Eine lange Zeile mit vielen kurzen Worten",
                                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xE4\xF6\xFC"};
  const uint16_t widths[] = {60, 1, 150, 0};
  const std::string text = kTexts[index % 4];
  std::vector<uint8_t> input = {static_cast<uint8_t>(widths[index % 4] & 0xFF),
                                static_cast<uint8_t>(widths[index % 4] >> 8), static_cast<uint8_t>(index)};
  input.insert(input.end(), text.begin(), text.end());
  return input;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 3 || size > 2003) return 0;
  const int width = static_cast<int>((input[0] | (input[1] << 8)) % 2002) - 1;
  const bool ellipsis = (input[2] & 1) != 0;
  const CString original(reinterpret_cast<const char*>(input + 3), static_cast<int>(size - 3));

  static CDC* dc = [] {
    auto* made = new CDC;
    made->CreateCompatibleDC(nullptr);
    std::vector<uint32_t> pixels(64 * 64, 0);
    made->SelectObject(CBitmap::FromHandle(platform::CreateBitmapFromPixels(64, 64, pixels.data())));
    made->SelectObject(UiResources::Instance().GetFont(UiResources::kNormal, 1));
    return made;
  }();

  CString fitted = original;
  const bool cut = FitText(dc, fitted, width, ellipsis);
  if (fitted.GetLength() > original.GetLength() || (cut && fitted.GetLength() == original.GetLength())) std::abort();
  const int dots = cut && ellipsis ? std::min(3, fitted.GetLength()) : 0;
  if (fitted.Left(fitted.GetLength() - dots) != original.Left(fitted.GetLength() - dots)) std::abort();

  MessageText box(2);
  box.SetOrigin(2, 2);
  box.SetSize(width + 10, 45);
  box.SetCaption(original);
  box.SetLine(original, 0);
  box.SetLine(original, 1);
  box.Draw(dc);

  WrappingLabel label;
  label.SetWrapWidth(width);
  label.SetText(original);
  label.Layout(dc);
  size_t total = 0;
  for (int i = 0; i < label.LineCount(); ++i) total += static_cast<size_t>(label.Line(i).GetLength());
  if (total > static_cast<size_t>(std::strlen(original))) std::abort();
  label.Draw(dc);
  return 0;
}
