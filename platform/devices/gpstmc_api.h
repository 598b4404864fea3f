// The calling convention of the combined GPS and FM/RDS-TMC receiver driver ("gpstmc.dll"): the thirteen
// functions the handheld binds by name, their notification messages, and the one extra function of the layer's
// simulator of that driver (libgpstmc.so, built from this folder), through which tests read what it was asked.
//
// The driver posts its notifications to the window given to GpsTmc_Init, only between a successful GpsTmc_Init
// and GpsTmc_Uninit. Text buffers are filled within the sizes given here and always terminated.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user_types.h"

namespace gpstmc {

// Notification messages posted to the window given to GpsTmc_Init.
constexpr UINT kMsgFrequency = 0x9001;   // wParam 1: a station check begins
constexpr UINT kMsgNoFix = 0x9002;
constexpr UINT kMsgRdsGroup = 0x9018;    // wParam: block A | block B << 16; lParam: block C | block D << 16
constexpr UINT kMsgRadiotext = 0x9020;
constexpr UINT kMsgStation = 0x9023;
constexpr UINT kMsgAltFrequencies = 0x9024;
constexpr UINT kMsgSentences = 0x9030;

// Buffer sizes of the reading functions, terminator included.
constexpr int kStationNameChars = 9;
constexpr int kRadiotextChars = 65;
constexpr int kSentenceBytes = 255;
constexpr int kAltFrequencyCount = 25;

// The fourth argument of GpsTmc_Init and the flag added to the port number to make the driver keep a log.
constexpr int kInitOptions = 0x32F00;
constexpr int kPortLogFlag = 0x20;

// Tuner modes of GpsTmc_ControlTuner.
constexpr int kTuneRetune = 0;
constexpr int kTuneTo = 1;
constexpr int kTuneSearchUp = 64;

// Frequencies are in units of 100 kHz; the end of the band is reported by a search that found nothing more.
constexpr int kBandEnd = 1080;
constexpr int kBandStart = 875;

using InitFn = int (*)(HWND window, int port, int baud, int options);
using UninitFn = int (*)();
using ControlTunerFn = int (*)(int mode, int frequency);
using GetTunerFrequencyFn = int (*)(int* frequency);
using GetRdsStationFn = int (*)(int* pi, WCHAR* name);  // name: kStationNameChars
using GetRdsAfFn = int (*)(int* frequencies);           // kAltFrequencyCount ints
using GetRdsHealthFn = int (*)();
using GetRadiotextFn = int (*)(WCHAR* text);  // kRadiotextChars
using GetRdsTimeFn = int (*)(DWORD* seconds_since_2000);
using ReadRawFn = int (*)(char* buffer, int size);  // non-zero when a terminated sentence was stored
using GetTmcHealthFn = int (*)();

// Simulator only: copies the journal of the calls it received ("init port=33 baud=38400", "uninit",
// "tuner mode=1 frequency=880", one per line) into `buffer` (terminated, cut to size) and returns its full
// length. Before answering it runs the timeline up to the layer clock's present on the calling thread, so a test
// that advanced a fake clock finds every notification due by then already posted. `clear` non-zero empties the
// journal after the copy.
using SimJournalFn = int (*)(char* buffer, int size, int clear);
constexpr const char* kSimJournalName = "GpsTmcSim_Journal";

}  // namespace gpstmc
