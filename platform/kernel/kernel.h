// The kernel half of the platform layer in one include, for code written against the Win32 kernel functions.
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/mapping.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/serial.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/stream_object.h"
#include "platform/kernel/types.h"
