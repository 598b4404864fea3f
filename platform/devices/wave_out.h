// Wave-out of the platform layer: 16-bit PCM blocks written to an output device in order, each reported done
// (WHDR_DONE in its header's flags) once played. No callbacks; callers poll the flags.
//
// The sink is chosen by the setting `audio` (PLATFORM_AUDIO):
//   sdl   the sound card through SDL, opened in the clip's own format; a block is done once the card has consumed
//         its bytes. A closed device stays open for the next clip of the same format.
//   wav   appends the PCM, in write order, to the file named by `audio.wav` (PLATFORM_AUDIO_WAV), patching the RIFF
//         sizes after every block so the file stays valid if the program is killed. The first open fixes the
//         format; an open with another rate or channel count is refused with WAVERR_BADFORMAT and a log line.
//         Without `audio.wav` nothing is kept.
//   null  counts and discards.
// wav and null are paced by `audio.pace`: `clock` (default; a block is done when its play time has passed on the layer
// clock, which tests drive with platform::FakeClock) or `none` (done at once). Without the setting the sink is `sdl`
// when SDL opens a playback device through a real driver (not its dummy or disk driver), else `wav`.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kernel/types.h"

struct WaveOutDevice;
using HWAVEOUT = WaveOutDevice*;
using MMRESULT = UINT;

struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

struct WAVEHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};

inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);
inline constexpr DWORD CALLBACK_NULL = 0;
inline constexpr DWORD WHDR_DONE = 0x00000001;
inline constexpr DWORD WHDR_PREPARED = 0x00000002;
inline constexpr DWORD WHDR_INQUEUE = 0x00000010;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

// Device 0 or WAVE_MAPPER, no callback, 16-bit PCM only.
MMRESULT waveOutOpen(HWAVEOUT* device, UINT device_id, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
// Marks every queued block done at once.
MMRESULT waveOutReset(HWAVEOUT device);
// WAVERR_STILLPLAYING while blocks are queued.
MMRESULT waveOutClose(HWAVEOUT device);
// The output level of device 0 (every handle, and a NULL one, name it): low word left, high word right, 0xFFFF
// full. It is the setting `audio.volume` (default 0xFFFFFFFF). The level in effect when waveOutWrite queues a block
// applies to that block's samples in every sink, so a clip keeps the gain it was queued with.
MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume);
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);

namespace platform {

// What the sinks have consumed, for tests: bytes of PCM written by every device since the process started.
uint64_t WaveOutBytesWritten();

// Whether a written block is done (WHDR_DONE), read safely while the device's own thread sets the flags.
bool WaveHeaderDone(WAVEHDR& header);

}  // namespace platform
