// The start of every desktop program: main() returns AfxWinMain(argc, argv), which takes the options all the
// project's programs share, starts the host, runs the application object's InitInstance, then the script or the
// message loop, and ends through ExitInstance:
//
//   PROGRAM [--host headless|sdl] [--script FILE] [--fake-clock START_MS] [--out FILE.png] [program options]
//
// --host overrides the `host` setting (else SDL2 when a display exists); --fake-clock installs the layer's fake
// clock at START_MS (its wall time START_MS after 1970-01-01 00:00 UTC), which only the script's `advance` moves.
// A headless run runs the script (or nothing), saves the screen to --out when given and ends: it has no user. With
// SDL2 the loop runs until the program or the user quits. Exit codes: 0 done; 1 a script command failed (its line on
// stderr, then the orderly end through ExitInstance) or InitInstance refused; 2 usage (an unknown or repeated
// option, a missing value or file), the usage on stderr; --help prints the usage on stdout and ends with 0.
//
// The script driver is attached before InitInstance: each command runs when the program's loop (CWinApp::Run or a
// modal loop) is idle, so scripted input passes PreTranslateMessage exactly as a user's, and the driver's own loops
// (wait, advance) offer each message to the application's PreTranslateMessage too. The desktop conditions and
// commands of afx_script.h are registered. A desktop program shows a screen of 1280 x 1024 x 32 bits at 96 dpi
// unless the `screen.*` settings give another, with one host window per top-level window.
#pragma once

int AfxWinMain(int argc, char** argv);
