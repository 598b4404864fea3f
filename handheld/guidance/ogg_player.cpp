/*
 * Decodes an in-memory Ogg Vorbis clip and plays it on the wave-out device, blocking the caller
 * until playback ends. Play points the clip source at the caller's bytes, and the decoder pulls
 * from it through the Read, Seek and Tell callbacks, which share its position. Decoded PCM goes
 * into consecutive slices of one buffer, and each slice is queued as soon as it is filled, so
 * sound can begin before decoding is finished. The device reads those slices directly, so buffer
 * and headers must stay in place until the wait is over. Cleanup then runs in a fixed order:
 * unprepare the headers, close the device, clear the decoder.
 */
#include "handheld/guidance/ogg_player.h"

#include <tremor/ivorbisfile.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/devices/wave_out.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug.h"

namespace guidance {

namespace {

void Log(const std::string& text) { OutputDebugStringA(text.c_str()); }

const char* UnprepareText(MMRESULT result) {
  switch (result) {
    case MMSYSERR_INVALHANDLE: return "Specified device handle is invalid.";
    case MMSYSERR_NODRIVER: return "No device driver is present.";
    case MMSYSERR_NOMEM: return "Unable to allocate or lock memory.";
    case WAVERR_STILLPLAYING: return "Data block pointed to by the pwh parameter is still in the queue.";
    default: return "waveOutUnprepareHeader() FAILED";
  }
}

// The clip's memory belongs to the caller, so there is nothing to release.
int CloseCallback(void*) { return 0; }

}  // namespace

// Reserves 4100 * 54 = 221,400 bytes once, so playing a clip needs no new PCM buffer.
OggPlayer::OggPlayer() : m_pcm(kBlockBytes * kBlockCount) {}

// Follows fread: the result counts whole items, not bytes, and 0 means the end. A zero item size
// returns early because the last line divides by it.
size_t OggPlayer::Read(void* destination, size_t item_size, size_t item_count, void* source) {
  auto* clip = static_cast<MemoryClipSource*>(source);
  if (item_size == 0 || clip->position >= clip->size) return 0;
  size_t want = item_size * item_count;
  size_t left = clip->size - clip->position;
  size_t copied = want < left ? want : left;
  std::memcpy(destination, clip->data + clip->position, copied);
  clip->position += static_cast<uint32_t>(copied);
  return copied / item_size;
}

// Follows fseek: 0 counts from the start, 1 from the current position, 2 from the end. In a clip
// of 100 bytes, offset -10 from the end gives 90. A target equal to the size is allowed, since the
// decoder seeks to the end to learn the length; a refused seek leaves the position unchanged.
int OggPlayer::Seek(void* source, int64_t offset, int origin) {
  auto* clip = static_cast<MemoryClipSource*>(source);
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = clip->position; break;
    case 2: base = clip->size; break;
    default: return -1;
  }
  int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(clip->size)) return -1;
  clip->position = static_cast<uint32_t>(target);
  return 0;
}

long OggPlayer::Tell(void* source) { return static_cast<long>(static_cast<MemoryClipSource*>(source)->position); }

// The clip's bytes are not copied, so they must stay valid until this returns.
int OggPlayer::Play(const uint8_t* data, uint32_t size, const char* name) {
  m_source = MemoryClipSource{data, 0, size};
  OggVorbis_File decoder;
  ov_callbacks callbacks;
  callbacks.read_func = &OggPlayer::Read;
  callbacks.seek_func = [](void* source, ogg_int64_t offset, int origin) { return Seek(source, offset, origin); };
  callbacks.close_func = &CloseCallback;
  callbacks.tell_func = &OggPlayer::Tell;
  if (data == nullptr || ov_open_callbacks(&m_source, &decoder, nullptr, 0, callbacks) < 0) {
    Log(std::string("ov_open_callbacks FAILED! ") + name);
    return 0;
  }
  vorbis_info* info = ov_info(&decoder, -1);
  // For mono at 22,050 Hz the block align is 1 * 16 / 8 = 2 and the byte rate 44,100. The wait
  // below derives the clip's duration from that rate.
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = info ? static_cast<WORD>(info->channels) : 0;
  format.nSamplesPerSec = info && info->rate > 0 ? static_cast<DWORD>(info->rate) : 0;
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<WORD>(format.nChannels * 16 / 8);
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  format.cbSize = 0;
  HWAVEOUT device = nullptr;
  MMRESULT opened = waveOutOpen(&device, 0, &format, 0, 0, CALLBACK_NULL);
  WAVEHDR headers[kBlockCount];
  size_t written = 0;
  uint64_t written_bytes = 0;
  if (opened != MMSYSERR_NOERROR) {
    Log(std::string("waveOutOpen() FAILED for ") + name + " (" + std::to_string(opened) + ")");
  } else {
    bool ended = false;
    for (size_t i = 0; i < kBlockCount && !ended; ++i) {
      char* block = reinterpret_cast<char*>(m_pcm.data() + i * kBlockBytes);
      size_t length = 0;
      // Up to four reads, each asking only for the room left in the block.
      for (int read = 0; read < 4; ++read) {
        if (length >= kBlockBytes) break;
        int bitstream = 0;
        long got = ov_read(&decoder, block + length, static_cast<int>(kBlockBytes - length), &bitstream);
        // Zero is the normal end and a negative value a decoding error. Either way, what this
        // block already holds is still queued.
        if (got <= 0) {
          if (got < 0) Log(std::string("speech: ") + name + " is damaged; it ends at its last good block");
          ended = true;
          break;
        }
        length += static_cast<size_t>(got);
      }
      std::memset(&headers[i], 0, sizeof(WAVEHDR));
      headers[i].lpData = block;
      headers[i].dwBufferLength = static_cast<DWORD>(length);
      if (waveOutPrepareHeader(device, &headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) break;
      if (waveOutWrite(device, &headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        // This header was prepared but is not counted in written, so the cleanup loop would miss
        // it.
        waveOutUnprepareHeader(device, &headers[i], sizeof(WAVEHDR));
        break;
      }
      ++written;
      written_bytes += length;
    }
    if (written > 0) {
      // At 44,100 bytes per second, a full buffer of 221,400 bytes lasts 5020 ms, so the deadline
      // lies 7020 ms ahead.
      uint64_t duration_ms = format.nAvgBytesPerSec ? written_bytes * 1000 / format.nAvgBytesPerSec : 0;
      uint64_t deadline = platform::CurrentClock().MonotonicMs() + duration_ms + kStallGraceMs;
      bool stalled = false;
      // Blocks finish in the order they were written, so the last header stands for all of them.
      while (!platform::WaveHeaderDone(headers[written - 1])) {
        if (platform::CurrentClock().MonotonicMs() > deadline) {
          Log(std::string("wave-out stalled playing ") + name);
          // Reset hands the queued blocks back as done; without it they could be neither
          // unprepared nor released by closing the device.
          waveOutReset(device);
          stalled = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      // Scripts wait on this line for a clip to be heard to its end before they go on.
      if (!stalled) Log(std::string("speech: played ") + name);
    }
    for (size_t i = 0; i < written; ++i) {
      MMRESULT result = waveOutUnprepareHeader(device, &headers[i], sizeof(WAVEHDR));
      if (result != MMSYSERR_NOERROR) Log(UnprepareText(result));
    }
    if (waveOutClose(device) != MMSYSERR_NOERROR) Log("waveOutClose() FAILED");
  }
  // Reached also when the device did not open, since the decoder holds memory from the moment the
  // clip was opened.
  if (ov_clear(&decoder) != 0) Log("ov_clear() FAILED");
  return 0;
}

}  // namespace guidance
