// Whether the standard error stream is a terminal: tools redraw one progress line in place there and print one line
// per step anywhere else (a log, a pipe).
#pragma once

bool StandardErrorIsTerminal();
