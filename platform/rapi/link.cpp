// The emulated link's connection: its state and faults, the start and end of a connection, and the buffered writes
// every call flushes.
#include "platform/rapi/link.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/kernel/clock.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/sync.h"

namespace fs = std::filesystem;

namespace platform::rapi {

Fault ParseFault(std::string_view text) {
  Fault fault;
  auto number = [](std::string_view digits, auto& out) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return error == std::errc() && end == digits.data() + digits.size();
  };
  if (text.empty() || text == "none") return fault;
  if (text == "no_answer") return {Fault::kNoAnswer};
  if (text == "refuse") return {Fault::kRefuse};
  if (text.starts_with("full_after:") && number(text.substr(11), fault.bytes)) {
    fault.kind = Fault::kFullAfter;
    return fault;
  }
  if (text.starts_with("drop_after:")) {
    std::string_view rest = text.substr(11);
    const size_t comma = rest.find(',');
    std::string_view back;
    if (comma != std::string_view::npos) {
      back = rest.substr(comma + 1);
      rest = rest.substr(0, comma);
    }
    if (number(rest, fault.bytes) &&
        (back.empty() || (back.starts_with("back_after:") && number(back.substr(11), fault.back_after)))) {
      fault.kind = Fault::kDropAfter;
      return fault;
    }
  }
  // A test that misspells a fault must not pass by a working link.
  return {Fault::kRefuse};
}

Link& TheLink() {
  static auto* link = new Link;  // never destroyed: calls may come during exit
  return *link;
}

bool NotConnected(Link& link) {
  if (link.connected && !link.dropped) return false;
  SetLastError(ERROR_NOT_CONNECTED);
  return true;
}

std::u16string WideString(LPCWSTR text) {
  if (text == nullptr) return {};
  std::u16string out;
  // Bounded: a path beyond the limit is refused anyway, so reading one more character than allowed suffices.
  for (size_t i = 0; text[i] != 0 && i <= kMaxDevicePath; ++i) out.push_back(text[i]);
  return out;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EFBIG: return ERROR_DISK_FULL;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;  // a link in the way, which the device never follows
    default: return ERROR_ACCESS_DENIED;
  }
}

void SetErrno() { SetLastError(ErrorFromErrno(errno)); }

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;  // a write that takes nothing would loop for ever
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

DWORD FlushPending(OpenFile& file) {
  if (file.failure == ERROR_SUCCESS && !file.pending.empty() &&
      !WriteAll(file.fd, file.pending.data(), file.pending.size())) {
    file.failure = ErrorFromErrno(errno);
  }
  file.pending.clear();
  return file.failure;
}

void FlushAll(Link& link) {
  for (auto& [id, file] : link.files) FlushPending(file);
}

void SetWriteHook(WriteHook hook) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  link.hook = std::move(hook);
}

}  // namespace platform::rapi

using namespace platform::rapi;

HRESULT CeRapiInitEx(RAPIINIT* init) {
  if (init == nullptr || init->cbSize != sizeof(RAPIINIT)) return E_INVALIDARG;
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  const std::string fault_text = platform::Setting("rapi.fault", "none");
  if (fault_text != link.fault_text) {
    link.fault_text = fault_text;
    link.fault = ParseFault(fault_text);
    link.stored = 0;
    link.dropped = false;
    link.drop_spent = false;
  }
  std::string device = platform::Setting("rapi.device", "");
  if (device.empty()) device = platform::Setting("device_root", "");
  std::error_code error;
  const bool device_ok = !device.empty() && fs::is_directory(device, error);

  init->heRapiInit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  init->hrRapiInit = E_FAIL;
  link.connected = false;
  if (link.dropped) {
    const uint64_t now = platform::CurrentClock().MonotonicMs();
    if (link.fault.back_after < 0 || now < link.dropped_at_ms + static_cast<uint64_t>(link.fault.back_after)) {
      return S_OK;  // no answer while the device is away
    }
    link.dropped = false;
  }
  if (link.fault.kind == Fault::kNoAnswer) return S_OK;
  if (link.fault.kind == Fault::kRefuse || !device_ok) {
    SetEvent(init->heRapiInit);
    return S_OK;
  }
  link.device = fs::path(device).lexically_normal().string();
  while (link.device.size() > 1 && link.device.back() == '/') link.device.pop_back();
  link.connected = true;
  link.written_since_connect = 0;
  init->hrRapiInit = S_OK;
  SetEvent(init->heRapiInit);
  return S_OK;
}

HRESULT CeRapiUninit() {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  // The writes of files left open reach the host as they would have unbuffered; nobody is left to hear a failure.
  for (auto& [id, file] : link.files) {
    FlushPending(file);
    ::close(file.fd);
  }
  link.files.clear();
  link.finds.clear();
  link.keys.clear();
  const bool was = link.connected;
  link.connected = false;
  return was ? S_OK : E_FAIL;
}

DWORD CeGetLastError() { return GetLastError(); }

