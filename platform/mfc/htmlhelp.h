// HTML Help for the desktop programs' help topics. No help files are delivered and no help viewer exists here:
// a request is recorded in the debug log as "HtmlHelp <file>" (the file as passed, "<path>::/<topic>" for a topic)
// and nothing opens, so tests and sessions see which topic a program asked for.
#pragma once

#include "platform/user/user_types.h"

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
constexpr UINT HH_HELP_FINDER = 0x0000;
constexpr UINT HH_DISPLAY_TOC = 0x0001;
constexpr UINT HH_HELP_CONTEXT = 0x000F;
constexpr UINT HH_CLOSE_ALL = 0x0012;

// Records the request; returns null (no help window is made).
HWND HtmlHelpA(HWND caller, LPCSTR file, UINT command, DWORD_PTR data);
