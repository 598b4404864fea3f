#include "platform/devices/wave_out.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/settings.h"

#if TRAVONIX_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

std::atomic<uint64_t> g_bytes_written{0};

constexpr DWORD kFullVolume = 0xFFFFFFFF;

// Device 0's level: the setting `audio.volume` (low word left, high word right), so that tests and a device's
// settings file give it and waveOutSetVolume changes it for every device alike.
DWORD CurrentVolume() {
  const std::string text = platform::Setting("audio.volume", "");
  if (text.empty()) return kFullVolume;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || value > kFullVolume || text[0] == '-') {
    return kFullVolume;
  }
  return static_cast<DWORD>(value);
}

// The block's samples at `volume`, for every sink alike; empty when the level is full (the caller's bytes go as
// they are). A mono clip takes the left level. The caller's buffer is never changed.
std::vector<char> Scaled(const WAVEHDR& header, const WAVEFORMATEX& format, DWORD volume) {
  if (volume == kFullVolume || header.dwBufferLength == 0) return {};
  const uint32_t levels[2] = {volume & 0xFFFFu, volume >> 16};
  std::vector<char> out(header.lpData, header.lpData + header.dwBufferLength);
  const size_t samples = out.size() / 2;
  for (size_t i = 0; i < samples; ++i) {
    int16_t sample = 0;
    std::memcpy(&sample, out.data() + 2 * i, 2);
    const uint32_t level = format.nChannels == 2 ? levels[i % 2] : levels[0];
    sample = static_cast<int16_t>(int32_t{sample} * static_cast<int32_t>(level) / 0xFFFF);
    std::memcpy(out.data() + 2 * i, &sample, 2);
  }
  return out;
}

// A block's end: the caller polls the flags from its own thread while the device's thread sets them.
void MarkDone(WAVEHDR* header) {
  std::atomic_ref<DWORD> flags(header->dwFlags);
  flags.store((flags.load(std::memory_order_relaxed) | WHDR_DONE) & ~WHDR_INQUEUE, std::memory_order_release);
}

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

#if TRAVONIX_HAVE_SDL2
// The sound card through SDL. Opening a device costs tens of milliseconds and may click, so a closed device of the
// last format stays open, parked, for the next clip of that format.
struct ParkedSdlDevice {
  SDL_AudioDeviceID id = 0;
  WORD channels = 0;
  DWORD rate = 0;
};

// The format record SDL_OpenAudioDevice takes, named by its third parameter.
template <typename>
struct ThirdParameter;
template <typename R, typename A, typename B, typename C, typename... Rest>
struct ThirdParameter<R (*)(A, B, C, Rest...)> {
  using Type = std::remove_cv_t<std::remove_pointer_t<C>>;
};
using SdlAudioFormat = ThirdParameter<decltype(&SDL_OpenAudioDevice)>::Type;

std::mutex g_sdl_mutex;
ParkedSdlDevice g_parked;  // guarded by g_sdl_mutex

// SDL keeps data per calling thread (its error text) and frees it by itself only for the threads it made. Sounds are
// played from the program's own threads (the speech thread among them): each frees SDL's data as it ends, else every
// such thread leaves it behind (LeakSanitizer reports it at exit).
void FreeSdlThreadDataAtThreadEnd() {
  thread_local const struct Release {
    ~Release() { SDL_TLSCleanup(); }
  } release;
  (void)release;
}

bool StartSdlAudio() {
  FreeSdlThreadDataAtThreadEnd();
  std::lock_guard<std::mutex> guard(g_sdl_mutex);
  static const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  return started;
}

// A playback device in the clip's own format; 0 (logged) when SDL has none.
SDL_AudioDeviceID OpenSdlDevice(const WAVEFORMATEX& format) {
  if (!StartSdlAudio()) {
    OutputDebugStringA((std::string("wave-out: SDL audio does not start: ") + SDL_GetError()).c_str());
    return 0;
  }
  std::lock_guard<std::mutex> guard(g_sdl_mutex);
  if (g_parked.id != 0) {
    if (g_parked.channels == format.nChannels && g_parked.rate == format.nSamplesPerSec) {
      SDL_AudioDeviceID id = g_parked.id;
      g_parked = ParkedSdlDevice();
      return id;
    }
    SDL_CloseAudioDevice(g_parked.id);
    g_parked = ParkedSdlDevice();
  }
  SdlAudioFormat wanted{};
  wanted.freq = static_cast<int>(format.nSamplesPerSec);
  wanted.format = AUDIO_S16LSB;
  wanted.channels = static_cast<Uint8>(format.nChannels);
  wanted.samples = 1024;
  SdlAudioFormat obtained{};
  // No changes allowed: SDL converts to the card's format behind the queue, which keeps counting our bytes.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (id == 0) {
    OutputDebugStringA((std::string("wave-out: no SDL playback device: ") + SDL_GetError()).c_str());
    return 0;
  }
  SDL_PauseAudioDevice(id, 0);
  return id;
}

// Keeps an idle device for the next clip; the one parked before is closed.
void ParkSdlDevice(SDL_AudioDeviceID id, const WAVEFORMATEX& format) {
  FreeSdlThreadDataAtThreadEnd();
  SDL_ClearQueuedAudio(id);
  std::lock_guard<std::mutex> guard(g_sdl_mutex);
  if (g_parked.id != 0) SDL_CloseAudioDevice(g_parked.id);
  g_parked = ParkedSdlDevice{id, format.nChannels, format.nSamplesPerSec};
}

// The sink when no setting names one: the sound card, when SDL plays through a real driver (not its dummy or disk
// driver, which play nothing anyone hears); else the WAV sink.
std::string DefaultSink() {
  static const std::string sink = [] {
    if (!StartSdlAudio()) return std::string("wav");
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver == nullptr || std::string(driver) == "dummy" || std::string(driver) == "disk") return std::string("wav");
    WAVEFORMATEX probe{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    SDL_AudioDeviceID id = OpenSdlDevice(probe);
    if (id == 0) return std::string("wav");
    ParkSdlDevice(id, probe);
    return std::string("sdl");
  }();
  return sink;
}
#else
std::string DefaultSink() { return "wav"; }
#endif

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
#if TRAVONIX_HAVE_SDL2
  SDL_AudioDeviceID sdl = 0;
  uint64_t sdl_queued = 0;  // bytes handed to SDL since the open
  // How many bytes SDL has consumed since the open.
  uint64_t SdlConsumed() const { return sdl_queued - SDL_GetQueuedAudioSize(sdl); }
#endif

  // Whether the first queued block has been played.
  bool FrontDone() const {
#if TRAVONIX_HAVE_SDL2
    if (sdl != 0) return SdlConsumed() >= due.front();
#endif
    return platform::CurrentClock().MonotonicMs() >= due.front();
  }

  void Pace() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
      if (queue.empty()) {
        wake.wait(lock);
        continue;
      }
      if (FrontDone()) {
        MarkDone(queue.front());
        queue.pop_front();
        due.pop_front();
        continue;
      }
      // The layer clock may be a fake one that tests move, and SDL tells nothing when it has played: look again soon.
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
  std::optional<std::string> named = platform::Setting("audio");
  std::string sink = named ? *named : DefaultSink();
  if (sink != "wav" && sink != "null" && (sink != "sdl" || !TRAVONIX_HAVE_SDL2)) {
    OutputDebugStringA(("wave-out: audio sink '" + sink + "' is not available").c_str());
    return MMSYSERR_NODRIVER;
  }
  auto made = std::make_unique<WaveOutDevice>();
  made->format = *format;
  made->paced = platform::Setting("audio.pace", "clock") != "none";
#if TRAVONIX_HAVE_SDL2
  if (sink == "sdl") {
    // The card plays at its own pace.
    made->paced = true;
    made->sdl = OpenSdlDevice(*format);
    if (made->sdl == 0) return MMSYSERR_NODRIVER;
  }
#endif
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
  // The level in effect now is the block's: a later change does not reach a clip already queued.
  const std::vector<char> scaled = Scaled(*header, device->format, CurrentVolume());
  const char* samples = scaled.empty() ? header->lpData : scaled.data();
#if TRAVONIX_HAVE_SDL2
  if (device->sdl != 0) FreeSdlThreadDataAtThreadEnd();
  if (device->sdl != 0 && SDL_QueueAudio(device->sdl, samples, header->dwBufferLength) != 0) {
    OutputDebugStringA((std::string("wave-out: SDL refuses a block: ") + SDL_GetError()).c_str());
    return MMSYSERR_NOMEM;
  }
#endif
  if (device->wav) {
    WavFile& wav = *device->wav;
    std::lock_guard<std::mutex> guard(wav.mutex);
    std::fwrite(samples, 1, header->dwBufferLength, wav.file);
    wav.data_bytes += header->dwBufferLength;
    WriteHeader(wav);
  }
  g_bytes_written += header->dwBufferLength;
  std::lock_guard<std::mutex> lock(device->mutex);
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  if (!device->paced) {
    MarkDone(header);
    return MMSYSERR_NOERROR;
  }
#if TRAVONIX_HAVE_SDL2
  if (device->sdl != 0) {
    // Done once SDL has consumed every byte up to the block's end.
    device->sdl_queued += header->dwBufferLength;
    device->queue.push_back(header);
    device->due.push_back(device->sdl_queued);
    device->wake.notify_all();
    return MMSYSERR_NOERROR;
  }
#endif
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
  for (WAVEHDR* header : device->queue) MarkDone(header);
#if TRAVONIX_HAVE_SDL2
  if (device->sdl != 0) {
    SDL_ClearQueuedAudio(device->sdl);
    device->sdl_queued = 0;
  }
#endif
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
#if TRAVONIX_HAVE_SDL2
  if (device->sdl != 0) ParkSdlDevice(device->sdl, device->format);
#endif
  delete device;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT, LPDWORD volume) {
  if (volume == nullptr) return MMSYSERR_INVALPARAM;
  *volume = CurrentVolume();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT, DWORD volume) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(volume));
  platform::SetSetting("audio.volume", text);
  return MMSYSERR_NOERROR;
}

namespace platform {

uint64_t WaveOutBytesWritten() { return g_bytes_written.load(); }

bool WaveHeaderDone(WAVEHDR& header) {
  return (std::atomic_ref<DWORD>(header.dwFlags).load(std::memory_order_acquire) & WHDR_DONE) != 0;
}

}  // namespace platform
