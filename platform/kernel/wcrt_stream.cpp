// Wide text streams over FILE*: encoding detection, text-mode line ends, and the registry of stream modes.

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/wcrt.h"

namespace {

// Enough text to tell UTF-8 from 1252 in any settings or data file; larger files are rarely mixed.
constexpr size_t kDetectBytes = 64 * 1024;

using platform::WideTextEncoding;

// What the layer remembers of one stream. Changed only while the stream is locked (flockfile), so two threads
// using two streams never wait for each other.
struct StreamState {
  bool text = false;
  bool identified = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool detected = false;
  WideTextEncoding encoding = WideTextEncoding::kCp1252;
  // Bytes read ahead while detecting the encoding of a stream that cannot seek back.
  std::string lookahead;
  size_t lookahead_pos = 0;
  bool last_from_lookahead = false;
  // Decoded characters read ahead (a low surrogate that did not fit, a character after '\r'); last is next.
  std::u16string pending;
};

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<FILE*, std::shared_ptr<StreamState>>& Registry() {
  static auto* registry = new std::unordered_map<FILE*, std::shared_ptr<StreamState>>;
  return *registry;
}

bool Identify(FILE* file, dev_t& device, ino_t& inode) {
  struct stat info {};
  const int fd = fileno(file);
  if (fd < 0 || fstat(fd, &info) != 0) return false;
  device = info.st_dev;
  inode = info.st_ino;
  return true;
}

std::shared_ptr<StreamState> FreshState(FILE* file) {
  auto state = std::make_shared<StreamState>();
  state->identified = Identify(file, state->device, state->inode);
  return state;
}

// The state of `file`; a fresh one when the entry belonged to a file that has since been closed.
std::shared_ptr<StreamState> StateOf(FILE* file) {
  dev_t device = 0;
  ino_t inode = 0;
  const bool identified = Identify(file, device, inode);
  std::lock_guard lock(RegistryMutex());
  auto& entry = Registry()[file];
  if (entry == nullptr || entry->identified != identified ||
      (identified && (entry->device != device || entry->inode != inode))) {
    entry = std::make_shared<StreamState>();
    entry->identified = identified;
    entry->device = device;
    entry->inode = inode;
  }
  return entry;
}

int GetByte(StreamState& state, FILE* file) {
  if (state.lookahead_pos < state.lookahead.size()) {
    state.last_from_lookahead = true;
    return static_cast<unsigned char>(state.lookahead[state.lookahead_pos++]);
  }
  state.last_from_lookahead = false;
  return getc(file);
}

void UngetByte(StreamState& state, FILE* file, int byte) {
  if (state.last_from_lookahead) {
    --state.lookahead_pos;
  } else {
    ungetc(byte, file);
  }
}

void Detect(StreamState& state, FILE* file) {
  state.detected = true;
  state.pending.clear();
  state.lookahead.clear();
  state.lookahead_pos = 0;
  size_t bom = 0;
  const long position = ftell(file);
  if (position >= 0 && fseek(file, 0, SEEK_SET) == 0) {
    // Not zeroed: only the bytes fread gives are looked at, and a short file touches a page or two of it.
    const auto start = std::make_unique_for_overwrite<unsigned char[]>(kDetectBytes);
    const size_t got = fread(start.get(), 1, kDetectBytes, file);
    state.encoding = platform::DetectWideTextEncoding(start.get(), got, &bom);
    clearerr(file);
    fseek(file, position > static_cast<long>(bom) ? position : static_cast<long>(bom), SEEK_SET);
    return;
  }
  // A pipe or terminal cannot be read twice: only a byte-order mark can tell; without one it is 1252.
  unsigned char start[3];
  size_t got = 0;
  for (int c; got < sizeof start && (c = getc(file)) != EOF;) start[got++] = static_cast<unsigned char>(c);
  state.encoding = platform::DetectWideTextEncoding(start, got, &bom);
  if (bom == 0) state.encoding = WideTextEncoding::kCp1252;
  state.lookahead.assign(reinterpret_cast<const char*>(start) + bom, got - bom);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The next UTF-16 unit of the stream, or -1 at its end.
int NextUnit(StreamState& state, FILE* file) {
  if (!state.pending.empty()) {
    const char16_t unit = state.pending.back();
    state.pending.pop_back();
    return unit;
  }
  const int byte = GetByte(state, file);
  if (byte == EOF) return -1;
  switch (state.encoding) {
    case WideTextEncoding::kCp1252:
      return platform::Cp1252ToUnicode(static_cast<unsigned char>(byte));
    case WideTextEncoding::kUtf16Le: {
      const int high = GetByte(state, file);
      // A file cut in the middle of a character ends before it.
      if (high == EOF) return -1;
      return byte | (high << 8);
    }
    case WideTextEncoding::kUtf8:
      break;
  }
  if (byte < 0x80) return byte;
  const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
  std::string sequence(1, static_cast<char>(byte));
  while (sequence.size() < length) {
    const int next = GetByte(state, file);
    if (next == EOF) break;
    if ((next & 0xC0) != 0x80) {
      UngetByte(state, file, next);
      break;
    }
    sequence += static_cast<char>(next);
  }
  const std::u16string units = platform::Utf8ToUtf16(sequence);
  if (units.size() == 2 && IsHighSurrogate(units[0]) && !IsHighSurrogate(units[1]) && units[1] != 0xFFFD) {
    state.pending.push_back(units[1]);
    return units[0];
  }
  // A malformed sequence is one replacement character, however many bytes it spans.
  return units.size() == 1 ? units[0] : 0xFFFD;
}

}  // namespace

namespace platform {

WideTextEncoding DetectWideTextEncoding(const unsigned char* data, size_t size, size_t* bom_bytes) {
  size_t bom = 0;
  WideTextEncoding encoding = WideTextEncoding::kCp1252;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    bom = 2;
    encoding = WideTextEncoding::kUtf16Le;
  } else if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    bom = 3;
    encoding = WideTextEncoding::kUtf8;
  } else {
    bool multibyte = false;
    for (size_t i = 0; i < size && !multibyte; ++i) multibyte = data[i] >= 0x80;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (multibyte && size >= kDetectBytes) {
      // The sample may end inside a character: leave out a lead byte and its continuation bytes at the end.
      size_t lead = size;
      while (lead > 0 && size - lead < 4 && (data[lead - 1] & 0xC0) == 0x80) --lead;
      if (lead > 0 && data[lead - 1] >= 0xC0) text = text.substr(0, lead - 1);
    }
    if (multibyte && IsValidUtf8(text)) encoding = WideTextEncoding::kUtf8;
  }
  if (bom_bytes != nullptr) *bom_bytes = bom;
  return encoding;
}

void MarkWideTextStream(FILE* file, bool text) {
  if (file == nullptr) return;
  auto state = FreshState(file);
  state->text = text;
  std::lock_guard lock(RegistryMutex());
  Registry()[file] = std::move(state);
}

void ForgetWideStream(FILE* file) {
  std::lock_guard lock(RegistryMutex());
  Registry().erase(file);
}

bool IsWideTextStream(FILE* file) { return file != nullptr && StateOf(file)->text; }

}  // namespace platform

WCHAR* fgetws(WCHAR* buffer, int count, FILE* file) {
  if (buffer == nullptr || file == nullptr || count <= 0) {
    errno = EINVAL;
    return nullptr;
  }
  const auto state_ptr = StateOf(file);
  StreamState& state = *state_ptr;
  flockfile(file);
  const bool at_start = state.pending.empty() && state.lookahead_pos >= state.lookahead.size() && ftell(file) == 0;
  if (!state.detected || at_start) Detect(state, file);
  int n = 0;
  while (n < count - 1) {
    int unit = NextUnit(state, file);
    if (unit < 0) break;
    if (state.text && unit == '\r') {
      const int next = NextUnit(state, file);
      if (next == '\n') {
        unit = '\n';
      } else if (next >= 0) {
        state.pending.push_back(static_cast<char16_t>(next));
      }
    }
    buffer[n++] = static_cast<WCHAR>(unit);
    if (unit == '\n') break;
  }
  const bool failed = ferror(file) != 0;
  funlockfile(file);
  buffer[n] = 0;
  if (failed || (n == 0 && count > 1)) return nullptr;
  return buffer;
}

int fputws(const WCHAR* text, FILE* file) {
  if (text == nullptr || file == nullptr) {
    errno = EINVAL;
    return EOF;
  }
  const auto state = StateOf(file);
  std::string bytes = platform::Utf16ToCp1252(std::u16string_view(text, wcslen(text)));
  if (state->text) {
    std::string translated;
    translated.reserve(bytes.size() + bytes.size() / 16);
    for (char c : bytes) {
      if (c == '\n') translated += '\r';
      translated += c;
    }
    bytes.swap(translated);
  }
  flockfile(file);
  // Whatever was read ahead belongs to the old position; C requires a seek between reading and writing anyway.
  state->pending.clear();
  const size_t written = fwrite(bytes.data(), 1, bytes.size(), file);
  funlockfile(file);
  return written == bytes.size() ? 0 : EOF;
}

int vfwprintf(FILE* file, const WCHAR* format, va_list args) {
  if (file == nullptr || format == nullptr) {
    errno = EINVAL;
    return -1;
  }
  std::u16string text;
  if (!platform::FormatWideText(text, format, args)) return -1;
  if (fputws(text.c_str(), file) == EOF) return -1;
  return static_cast<int>(text.size());
}

int fwprintf(FILE* file, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vfwprintf(file, format, args);
  va_end(args);
  return result;
}
