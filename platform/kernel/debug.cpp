// The message sink: debug-text recorder and log file, recorded and scripted message boxes, FormatMessage.

#include "platform/kernel/debug.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/settings.h"

namespace platform {

namespace {

constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;
// The highest button set in the table of DefaultMessageBoxAnswer; larger values are turned away
// before they index it.
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;

// Everything the sink remembers, guarded by `mutex`. `texts` and `boxes` drop their oldest entries
// beyond kDebugLogCapacity; `script` holds answers not yet used, the next one in front.
struct SinkState {
  std::mutex mutex;
  std::deque<std::string> texts;
  uint64_t written = 0;  // texts recorded since the process started, clearing or not
  std::deque<MessageBoxRecord> boxes;
  std::deque<int> script;
  MessageBoxHandler handler;
};

SinkState& Sink() {
  static SinkState* state = new SinkState;  // Never destroyed: static destructors may still report.
  return *state;
}

void AppendToLogFile(const std::string& path, std::string_view text) {
  std::string line(text);
  // Gives each text its own line in the file; an empty text becomes a blank line. The copy kept in
  // memory is not changed.
  if (line.empty() || line.back() != '\n') line += '\n';
  // O_APPEND places each write at the current end of the file, so writers sharing the log do not
  // overwrite one another.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  // A log that cannot be opened is passed over silently; the caller still records the text in
  // memory.
  if (fd < 0) return;
  // One write per text keeps lines whole when several threads or processes share the log.
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(fd);
}

void OutputDebugUtf8(std::string text) {
  auto& sink = Sink();
  const auto log_path = Setting("debug_log");
  // Held across the file write as well, so the file and the recorder get this process's texts in
  // the same order.
  std::lock_guard lock(sink.mutex);
  if (log_path && !log_path->empty()) AppendToLogFile(*log_path, text);
  sink.texts.push_back(std::move(text));
  // Neither trimming nor clearing lowers this count, which is what lets DebugLogSince work from an
  // old mark.
  ++sink.written;
  while (sink.texts.size() > kDebugLogCapacity) sink.texts.pop_front();
}

// Logs the box, then takes its answer from the script, else the handler, else the default button.
// The box is recorded only once it is answered, so a box shown from inside a handler is recorded
// before the outer one.
int ShowMessageBox(HWND owner, std::string text, std::string caption, UINT type) {
  OutputDebugUtf8("MessageBox " + caption + ": " + text + "\n");
  auto& sink = Sink();
  int answer = 0;
  bool answered = false;
  MessageBoxHandler handler;
  {
    std::lock_guard lock(sink.mutex);
    if (!sink.script.empty()) {
      answer = sink.script.front();
      sink.script.pop_front();
      answered = true;
    } else {
      // Copied so that it can run after the lock is released: a handler that logs or shows another
      // box takes the same non-recursive mutex.
      handler = sink.handler;
    }
  }
  if (!answered) answer = handler ? handler(owner, text, caption, type) : DefaultMessageBoxAnswer(type);
  std::lock_guard lock(sink.mutex);
  // The strings are moved only here, after the handler has had its use of them.
  sink.boxes.push_back(MessageBoxRecord{std::move(caption), std::move(text), type, answer});
  while (sink.boxes.size() > kDebugLogCapacity) sink.boxes.pop_front();
  return answer;
}

// FormatMessage's text processing for either character width. Returns false (last error set) for what the layer
// does not support.
template <class Char>
bool ExpandMessage(std::basic_string_view<Char> pattern, DWORD flags, va_list* arguments,
                   std::basic_string<Char>* out) {
  const bool ignore_inserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
  const bool argument_array = (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0;
  size_t i = 0;
  while (i < pattern.size()) {
    const Char c = pattern[i];
    // A lone '%' at the very end has nothing to escape and is copied as it is.
    if (c != '%' || i + 1 == pattern.size()) {
      out->push_back(c);
      ++i;
      continue;
    }
    const Char next = pattern[i + 1];
    if (next >= '1' && next <= '9') {
      size_t end = i + 2;
      unsigned number = static_cast<unsigned>(next - '0');
      // At most two digits belong to the number: "%123" is insert 12 followed by the character
      // '3'.
      if (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9') {
        number = number * 10 + static_cast<unsigned>(pattern[end] - '0');
        ++end;
      }
      // Keeps "%1" in the text as written. Escapes such as "%n" are still expanded further down.
      if (ignore_inserts) {
        out->append(pattern.substr(i, end - i));
        i = end;
        continue;
      }
      // Only string inserts from an argument array: a va_list cannot be indexed by insert number.
      const bool has_format = end < pattern.size() && pattern[end] == '!';
      if (!argument_array || arguments == nullptr || has_format) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
      }
      const auto* array = reinterpret_cast<const DWORD_PTR*>(arguments);
      // Inserts count from 1 and the array from 0. The array carries no length, so the caller must
      // supply an element for the highest number used, each a terminated string of this character
      // width or null.
      const auto* insert = reinterpret_cast<const Char*>(array[number - 1]);
      if (insert != nullptr) out->append(insert);
      i = end;
      continue;
    }
    switch (next) {
      case '0':
        // "%0" ends the message here: the rest of the pattern, a final line break included, is
        // dropped.
        return true;
      case 'n':
        out->push_back('\r');
        out->push_back('\n');
        break;
      case 'r':
        out->push_back('\r');
        break;
      case 't':
        out->push_back('\t');
        break;
      default:  // "%%", "%.", "%!", "% " and any other escaped character stand for themselves.
        out->push_back(next);
        break;
    }
    i += 2;
  }
  return true;
}

// Expands the pattern and delivers it to the caller's buffer or to a new block. `size` counts
// characters, not bytes, and the result leaves out the terminator. An empty text returns 0 as
// well, so 0 alone does not prove a failure.
template <class Char>
DWORD WriteMessage(DWORD flags, std::basic_string<Char> pattern, va_list* arguments, Char* buffer,
                            DWORD size) {
  std::basic_string<Char> text;
  if (!ExpandMessage<Char>(pattern, flags, arguments, &text)) return 0;
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    if (buffer == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // With an allocated buffer `size` is the minimum to allocate, not a limit. The caller's
    // `buffer` is then really the address of a pointer, which receives the block; the caller
    // releases it with LocalFree.
    const size_t count = std::max<size_t>(text.size() + 1, size);
    auto* block = static_cast<Char*>(LocalAlloc(LMEM_FIXED, count * sizeof(Char)));
    if (block == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::copy(text.begin(), text.end(), block);
    block[text.size()] = 0;
    *reinterpret_cast<Char**>(buffer) = block;
    return static_cast<DWORD>(text.size());
  }
  if (buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A text of 5 characters needs a size of 6. With a size of 4 the buffer gets the first 3 and a
  // terminator, and the call still returns 0. The check for 0 keeps size - 1 from wrapping around.
  if (text.size() + 1 > size) {
    if (size > 0) {
      std::copy(text.begin(), text.begin() + (size - 1), buffer);
      buffer[size - 1] = 0;
    }
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

// The second parameter carries no value; its type alone picks the overload that matches the
// caller's character width.
std::string SystemText(const std::string& utf8, char) { return Utf8ToCp1252(utf8); }
std::u16string SystemText(const std::string& utf8, WCHAR) { return Utf8ToUtf16(utf8); }

// FormatMessageA and FormatMessageW: 8-bit texts are Windows-1252, wide ones UTF-16.
template <class Char>
DWORD FormatMessageText(DWORD flags, LPCVOID source, DWORD message_id, Char* buffer, DWORD size,
                        va_list* arguments) {
  std::basic_string<Char> pattern;
  // Tested first, so a caller's string wins when both source flags are set. It must be terminated
  // and of the width of the function called.
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    if (source == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    pattern = static_cast<const Char*>(source);
  } else if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
    pattern = SystemText(std::string(ErrorText(message_id)) + "\r\n", Char());
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return WriteMessage<Char>(flags, std::move(pattern), arguments, buffer, size);
}

}  // namespace

std::vector<std::string> DebugLog() {
  auto& sink = Sink();
  std::lock_guard lock(sink.mutex);
  return {sink.texts.begin(), sink.texts.end()};
}

// A position to keep and later hand to DebugLogSince, which then returns what was recorded after
// it.
uint64_t DebugLogWritten() {
  auto& sink = Sink();
  std::lock_guard lock(sink.mutex);
  return sink.written;
}

std::vector<std::string> DebugLogSince(uint64_t mark) {
  auto& sink = Sink();
  std::lock_guard lock(sink.mutex);
  // With 10 texts written and 4 still held, mark 7 gives 3 texts and mark 2 gives the 4 that
  // remain. The inner min keeps a mark beyond the count from wrapping the subtraction; such a mark
  // gives none.
  const uint64_t count = std::min<uint64_t>(sink.written - std::min(mark, sink.written), sink.texts.size());
  return {sink.texts.end() - static_cast<std::ptrdiff_t>(count), sink.texts.end()};
}

void ClearDebugLog() {
  auto& sink = Sink();
  std::lock_guard lock(sink.mutex);
  sink.texts.clear();
}

std::vector<MessageBoxRecord> RecordedMessageBoxes() {
  auto& sink = Sink();
  std::lock_guard lock(sink.mutex);
  return {sink.boxes.begin(), sink.boxes.end()};
}

// Adds a box that did not pass through ShowMessageBox: no debug text is written and no scripted
// answer is used up.
void RecordMessageBox(MessageBoxRecord record) {
  auto& sink = Sink();
  std::lock_guard lock(sink.mutex);
  sink.boxes.push_back(std::move(record));
  while (sink.boxes.size() > kDebugLogCapacity) sink.boxes.pop_front();
}

// Also discards the scripted answers not yet used; the handler stays installed.
void ClearRecordedMessageBoxes() {
  auto& sink = Sink();
  std::lock_guard lock(sink.mutex);
  sink.boxes.clear();
  sink.script.clear();
}

// Answers queue up, and each box shown takes one, ahead of the handler. The value is returned as
// given, without a check against the buttons of the box.
void ScriptMessageBoxAnswer(int answer) {
  auto& sink = Sink();
  std::lock_guard lock(sink.mutex);
  sink.script.push_back(answer);
}

void ClearScriptedMessageBoxAnswers() {
  auto& sink = Sink();
  std::lock_guard lock(sink.mutex);
  sink.script.clear();
}

// An empty handler brings back the default-button answers.
void SetMessageBoxHandler(MessageBoxHandler handler) {
  auto& sink = Sink();
  std::lock_guard lock(sink.mutex);
  sink.handler = std::move(handler);
}

int DefaultMessageBoxAnswer(UINT type) {
  // Indexed by the button-set bits of the type, so the rows must stay in the order of the MB_
  // values. A 0 marks a button the set does not have.
  static constexpr int kButtons[][3] = {
      {IDOK, 0, 0},                  // MB_OK
      {IDOK, IDCANCEL, 0},           // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},  // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},       // MB_YESNOCANCEL
      {IDYES, IDNO, 0},              // MB_YESNO
      {IDRETRY, IDCANCEL, 0},        // MB_RETRYCANCEL
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
  };
  const UINT set = type & MB_TYPEMASK;
  if (set > MB_CANCELTRYCONTINUE) return IDOK;
  // The default-button bits count in steps of 0x100: MB_YESNO with 0x100 gives index 1, IDNO. With
  // 0x200 the slot is 0, so the first button, IDYES, is the answer.
  const UINT index = (type & MB_DEFMASK) >> 8;
  if (index >= 3 || kButtons[set][index] == 0) return kButtons[set][0];
  return kButtons[set][index];
}

}  // namespace platform

// A null text is recorded as an empty one, so it still counts in DebugLogWritten.
void OutputDebugStringA(LPCSTR text) { platform::OutputDebugUtf8(text ? platform::Cp1252ToUtf8(text) : ""); }

void OutputDebugStringW(LPCWSTR text) { platform::OutputDebugUtf8(text ? platform::Utf16ToUtf8(text) : ""); }

// Both widths are turned into UTF-8 first, so records and handlers see one encoding. A null
// caption becomes "Error", as on Windows.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return platform::ShowMessageBox(owner, text ? platform::Cp1252ToUtf8(text) : "",
                                  caption ? platform::Cp1252ToUtf8(caption) : "Error", type);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return platform::ShowMessageBox(owner, text ? platform::Utf16ToUtf8(text) : "",
                                  caption ? platform::Utf16ToUtf8(caption) : "Error", type);
}

// The unnamed parameter is the language id, which has no effect here.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD message_id, DWORD, LPSTR buffer, DWORD size,
                     va_list* arguments) {
  return platform::FormatMessageText<char>(flags, source, message_id, buffer, size, arguments);
}

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD, LPWSTR buffer, DWORD size,
                     va_list* arguments) {
  return platform::FormatMessageText<WCHAR>(flags, source, message_id, buffer, size, arguments);
}
