// The progress window library's own dialogs: the progress window and its cancel question. The library registers
// them as resources of its module when it loads, so every program finds them through the resource chain.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kernel/types.h"

namespace desktop_resources {

constexpr WORD kIddProgress = 276;
constexpr WORD kIddCancelConfirm = 3000;
// Controls of the progress window.
constexpr int kIdcProgressCancel = 3009;
constexpr int kIdcTotalBar = 1109;
constexpr int kIdcPartialBar = 1108;

// The templates as RT_DIALOG bytes; the window places its controls in pixels, so the template coordinates only
// give the controls a start.
std::vector<uint8_t> ProgressDialogTemplate();
std::vector<uint8_t> CancelConfirmTemplate();

}  // namespace desktop_resources
