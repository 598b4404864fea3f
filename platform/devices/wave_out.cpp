#include "platform/devices/wave_out.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/kernel/clock.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/settings.h"

namespace {

std::atomic<uint64_t> g_bytes_written{0};

// One WAV file shared by every device that writes to it: its format is fixed by the first open.
struct WavFile {
  std::mutex mutex;
  std::FILE* file = nullptr;
  WORD channels = 0;
  DWORD rate = 0;
  uint32_t data_bytes = 0;
};

std::mutex g_files_mutex;
std::map<std::string, std::shared_ptr<WavFile>>& Files() {
  static auto* files = new std::map<std::string, std::shared_ptr<WavFile>>();
  return *files;
}

void PutU32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void WriteHeader(WavFile& wav) {
  unsigned char header[40] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                              1,   0,   0,   0,   0, 0, 0, 0, 0,   0,   0,   0,   0,   0,   16,  0,   'd', 'a', 't', 'a'};
  PutU32(header + 4, 36 + wav.data_bytes);
  header[22] = static_cast<unsigned char>(wav.channels);
  PutU32(header + 24, wav.rate);
  PutU32(header + 28, wav.rate * wav.channels * 2);
  header[32] = static_cast<unsigned char>(wav.channels * 2);
  unsigned char size[4];
  PutU32(size, wav.data_bytes);
  std::fseek(wav.file, 0, SEEK_SET);
  std::fwrite(header, 1, sizeof(header), wav.file);
  std::fwrite(size, 1, 4, wav.file);
  std::fseek(wav.file, 0, SEEK_END);
  std::fflush(wav.file);
}

}  // namespace

struct WaveOutDevice {
  WAVEFORMATEX format{};
  bool paced = true;
  std::shared_ptr<WavFile> wav;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<WAVEHDR*> queue;
  uint64_t play_end_ms = 0;  // when the last queued block ends on the layer clock
  std::deque<uint64_t> due;  // the end time of each queued block
  bool stopping = false;
  std::thread pacer;

  void Pace() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
      if (queue.empty()) {
        wake.wait(lock);
        continue;
      }
      if (platform::CurrentClock().MonotonicMs() >= due.front()) {
        queue.front()->dwFlags = (queue.front()->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
        queue.pop_front();
        due.pop_front();
        continue;
      }
      // The layer clock may be a fake one that tests move: look again soon.
      wake.wait_for(lock, std::chrono::milliseconds(2));
    }
  }
};

MMRESULT waveOutOpen(HWAVEOUT* device, UINT device_id, const WAVEFORMATEX* format, DWORD_PTR, DWORD_PTR, DWORD) {
  if (device == nullptr || format == nullptr) return MMSYSERR_INVALPARAM;
  *device = nullptr;
  if (device_id != 0 && device_id != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  if (format->wFormatTag != WAVE_FORMAT_PCM || format->wBitsPerSample != 16 || format->nChannels == 0 ||
      format->nChannels > 2 || format->nSamplesPerSec == 0) {
    return WAVERR_BADFORMAT;
  }
  std::string sink = platform::Setting("audio", "wav");
  if (sink != "wav" && sink != "null") {
    OutputDebugStringA(("wave-out: audio sink '" + sink + "' is not available").c_str());
    return MMSYSERR_NODRIVER;
  }
  auto made = std::make_unique<WaveOutDevice>();
  made->format = *format;
  made->paced = platform::Setting("audio.pace", "clock") != "none";
  std::string path = sink == "wav" ? platform::Setting("audio.wav", "") : std::string();
  if (!path.empty()) {
    std::lock_guard<std::mutex> guard(g_files_mutex);
    std::shared_ptr<WavFile>& wav = Files()[path];
    if (!wav) {
      wav = std::make_shared<WavFile>();
      std::string host = platform::HostPathA(path.c_str(), platform::LastComponent::kAsNamed);
      wav->file = host.empty() ? nullptr : std::fopen(host.c_str(), "w+b");
      if (wav->file == nullptr) {
        OutputDebugStringA(("wave-out: cannot write " + path).c_str());
        Files().erase(path);
        return MMSYSERR_NODRIVER;
      }
      wav->channels = format->nChannels;
      wav->rate = format->nSamplesPerSec;
      WriteHeader(*wav);
    } else if (wav->channels != format->nChannels || wav->rate != format->nSamplesPerSec) {
      OutputDebugStringA(("wave-out: " + path + " holds " + std::to_string(wav->rate) + " Hz, " +
                          std::to_string(wav->channels) + " channel(s); a clip of " +
                          std::to_string(format->nSamplesPerSec) + " Hz, " + std::to_string(format->nChannels) +
                          " channel(s) is refused")
                             .c_str());
      return WAVERR_BADFORMAT;
    }
    made->wav = wav;
  }
  WaveOutDevice* raw = made.release();
  raw->pacer = std::thread([raw] { raw->Pace(); });
  *device = raw;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr) return MMSYSERR_INVALPARAM;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || (header->lpData == nullptr && header->dwBufferLength != 0)) return MMSYSERR_INVALPARAM;
  if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  if (device->wav) {
    WavFile& wav = *device->wav;
    std::lock_guard<std::mutex> guard(wav.mutex);
    std::fwrite(header->lpData, 1, header->dwBufferLength, wav.file);
    wav.data_bytes += header->dwBufferLength;
    WriteHeader(wav);
  }
  g_bytes_written += header->dwBufferLength;
  std::lock_guard<std::mutex> lock(device->mutex);
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  if (!device->paced) {
    header->dwFlags = (header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
    return MMSYSERR_NOERROR;
  }
  uint64_t now = platform::CurrentClock().MonotonicMs();
  uint64_t bytes_per_second = static_cast<uint64_t>(device->format.nSamplesPerSec) * device->format.nChannels * 2;
  uint64_t start = device->play_end_ms > now ? device->play_end_ms : now;
  device->play_end_ms = start + header->dwBufferLength * 1000 / bytes_per_second;
  device->queue.push_back(header);
  device->due.push_back(device->play_end_ms);
  device->wake.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(device->mutex);
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT device) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> lock(device->mutex);
  for (WAVEHDR* header : device->queue) header->dwFlags = (header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
  device->queue.clear();
  device->due.clear();
  device->play_end_ms = 0;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> lock(device->mutex);
    if (!device->queue.empty()) return WAVERR_STILLPLAYING;
    device->stopping = true;
    device->wake.notify_all();
  }
  device->pacer.join();
  delete device;
  return MMSYSERR_NOERROR;
}

namespace platform {

uint64_t WaveOutBytesWritten() { return g_bytes_written.load(); }

}  // namespace platform
