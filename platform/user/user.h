// The windowing half of the layer in one include: types, windows, messages, input, painting, system colours,
// scroll bars, menus and the classic 3-D drawing.
#pragma once

#include "platform/user/classic_drawing.h"
#include "platform/user/input.h"
#include "platform/user/menu.h"
#include "platform/user/messages.h"
#include "platform/user/modal_hook.h"
#include "platform/user/paint.h"
#include "platform/user/resources.h"
#include "platform/user/scroll_bars.h"
#include "platform/user/system_colors.h"
#include "platform/user/user_types.h"
#include "platform/user/window.h"
