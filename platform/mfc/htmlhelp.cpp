// HtmlHelpA: the request goes to the debug log; no viewer opens.
#include "platform/mfc/htmlhelp.h"

#include <string>

#include "platform/kernel/debug.h"

HWND HtmlHelpA(HWND, LPCSTR file, UINT command, DWORD_PTR data) {
  if (command == HH_CLOSE_ALL) return nullptr;
  std::string line = "HtmlHelp ";
  line += file != nullptr ? file : "";
  if (command == HH_HELP_CONTEXT) line += " context " + std::to_string(data);
  OutputDebugStringA(line.c_str());
  return nullptr;
}
