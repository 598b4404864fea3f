// Text carried by a window class's own messages: a class (the list box, combo box and edit controls) says which of
// its messages pass text in lParam, and the windowing layer converts that text between the 8-bit code page and
// UTF-16 when the message reaches a procedure of the other flavour, as it does for WM_SETTEXT / WM_GETTEXT.
#pragma once

#include "platform/user/user_types.h"

namespace platform {

enum class TextParam {
  kNone,          // no text, or this window keeps none (an owner-drawn list without strings)
  kInput,         // lParam is a zero-terminated string read by the window
  kOutput,        // lParam is a buffer the window fills; `length_message` (same wParam) gives the length first
  kOutputLength,  // the result is a text length in characters
  kLineOutput,    // lParam is a buffer whose first WORD holds its size in characters; the result is not terminated
};

struct TextParamInfo {
  TextParam kind = TextParam::kNone;
  UINT length_message = 0;  // for kOutput
};

// Called without layer locks held, so it may look at the window's style.
using TextParamClassifier = TextParamInfo (*)(HWND hwnd, UINT message);

// Installs the classifier of a registered class (by name); false when there is no such class.
bool SetClassTextParams(LPCWSTR class_name, TextParamClassifier classifier);

}  // namespace platform
