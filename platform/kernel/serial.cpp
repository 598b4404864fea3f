// Serial ports over host ttys: exclusive open, termios line settings, and the COMMTIMEOUTS read and write rules
// done with poll() and non-blocking read()/write().

#include "platform/kernel/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/stream_object.h"

namespace platform {

namespace {

struct BaudRate {
  DWORD rate;
  speed_t speed;
};

constexpr BaudRate kBaudRates[] = {
    {CBR_1200, B1200},   {CBR_2400, B2400},   {CBR_4800, B4800},   {CBR_9600, B9600},
    {CBR_19200, B19200}, {CBR_38400, B38400}, {CBR_57600, B57600}, {CBR_115200, B115200},
};

std::optional<speed_t> SpeedOf(DWORD rate) {
  for (const auto& entry : kBaudRates) {
    if (entry.rate == rate) return entry.speed;
  }
  return std::nullopt;
}

DWORD RateOf(speed_t speed) {
  for (const auto& entry : kBaudRates) {
    if (entry.speed == speed) return entry.rate;
  }
  return 0;
}

using SteadyClock = std::chrono::steady_clock;

// Milliseconds left until `deadline` as poll() takes them; -1 waits without limit.
int PollTimeout(const std::optional<SteadyClock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - SteadyClock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<long long>(left, 0x7FFFFFFF));
}

// Total time-out of a transfer of `bytes`: multiplier x bytes + constant, 0 meaning none. Saturates instead of
// wrapping, so a huge multiplier means "very long", not "short".
std::optional<SteadyClock::time_point> TotalDeadline(DWORD multiplier, DWORD constant, DWORD bytes) {
  const uint64_t total = static_cast<uint64_t>(multiplier) * bytes + constant;
  if (total == 0) return std::nullopt;
  return SteadyClock::now() + std::chrono::milliseconds(total);
}

class SerialPort : public StreamObject {
 public:
  SerialPort(int fd, int cancel_fd, DWORD access) : m_fd(fd), m_cancel_fd(cancel_fd), m_access(access) {}
  ~SerialPort() override {
    ::close(m_fd);
    ::close(m_cancel_fd);
  }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  bool Read(void* buffer, DWORD size, DWORD* transferred) override;
  bool Write(const void* buffer, DWORD size, DWORD* transferred) override;
  bool Flush() override;
  int Descriptor() const override { return m_fd; }

  // A read or write blocked in another thread ends with ERROR_OPERATION_ABORTED; the descriptor is closed when
  // the last user lets go of the object.
  bool Close() override {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(m_cancel_fd, &one, sizeof one);
    return true;
  }

  COMMTIMEOUTS Timeouts() {
    std::lock_guard lock(m_mutex);
    return m_timeouts;
  }
  void SetTimeouts(const COMMTIMEOUTS& timeouts) {
    std::lock_guard lock(m_mutex);
    m_timeouts = timeouts;
  }

 private:
  enum class Ready { kYes, kTimedOut, kFailed };
  // Waits for `events` on the port or for cancellation. Sets the last error when it fails.
  Ready Wait(short events, int timeout_ms);

  int m_fd;
  int m_cancel_fd;
  DWORD m_access;
  std::mutex m_mutex;
  COMMTIMEOUTS m_timeouts{};  // All zero at open, as on Windows: reads wait until the buffer is full.
};

SerialPort::Ready SerialPort::Wait(short events, int timeout_ms) {
  pollfd fds[2] = {{m_fd, events, 0}, {m_cancel_fd, POLLIN, 0}};
  for (;;) {
    const int result = ::poll(fds, 2, timeout_ms);
    if (result < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno();
      return Ready::kFailed;
    }
    if (result == 0) return Ready::kTimedOut;
    if (fds[1].revents != 0) {
      SetLastError(ERROR_OPERATION_ABORTED);
      return Ready::kFailed;
    }
    if ((fds[0].revents & events) != 0) return Ready::kYes;
    // Hang-up or error without data: the device went away (a pseudo-terminal whose other side closed).
    SetLastError(ERROR_GEN_FAILURE);
    return Ready::kFailed;
  }
}

bool SerialPort::Read(void* buffer, DWORD size, DWORD* transferred) {
  *transferred = 0;
  if ((m_access & GENERIC_READ) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (size == 0) return true;
  const COMMTIMEOUTS timeouts = Timeouts();
  auto* bytes = static_cast<uint8_t*>(buffer);

  // MAXDWORD interval with zero totals: only what is waiting. MAXDWORD interval and multiplier with a constant:
  // what is waiting, else the first bytes to arrive within the constant (a constant of 0 waits for nothing, so a
  // configured time-out of zero cannot hang the reader; MAXDWORD waits without limit). Otherwise the general
  // rule: until the buffer is full, the total time-out passes, or the interval time-out passes between two bytes.
  const bool interval_max = timeouts.ReadIntervalTimeout == MAXDWORD;
  const bool first_bytes = interval_max && timeouts.ReadTotalTimeoutMultiplier == MAXDWORD;
  const bool immediate = interval_max && timeouts.ReadTotalTimeoutConstant == 0 &&
                         (timeouts.ReadTotalTimeoutMultiplier == 0 || first_bytes);
  std::optional<SteadyClock::time_point> deadline;
  if (first_bytes) {
    if (timeouts.ReadTotalTimeoutConstant != MAXDWORD) {
      deadline = SteadyClock::now() + std::chrono::milliseconds(timeouts.ReadTotalTimeoutConstant);
    }
  } else if (!immediate) {
    deadline = TotalDeadline(timeouts.ReadTotalTimeoutMultiplier, timeouts.ReadTotalTimeoutConstant, size);
  }

  DWORD done = 0;
  while (done < size) {
    int wait_ms = immediate ? 0 : PollTimeout(deadline);
    if (done > 0 && !interval_max && timeouts.ReadIntervalTimeout != 0) {
      const int interval = static_cast<int>(std::min<DWORD>(timeouts.ReadIntervalTimeout, 0x7FFFFFFF));
      wait_ms = wait_ms < 0 ? interval : std::min(wait_ms, interval);
    }
    const Ready ready = Wait(POLLIN, wait_ms);
    if (ready == Ready::kFailed) {
      *transferred = done;
      return false;
    }
    if (ready == Ready::kTimedOut) break;
    const ssize_t got = ::read(m_fd, bytes + done, size - done);
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      *transferred = done;
      SetLastErrorFromErrno();
      return false;
    }
    if (got == 0) {
      // Readable with nothing to read: the line was hung up.
      *transferred = done;
      SetLastError(ERROR_GEN_FAILURE);
      return false;
    }
    done += static_cast<DWORD>(got);
    if (immediate || first_bytes) break;
  }
  *transferred = done;
  return true;
}

bool SerialPort::Write(const void* buffer, DWORD size, DWORD* transferred) {
  *transferred = 0;
  if ((m_access & GENERIC_WRITE) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const COMMTIMEOUTS timeouts = Timeouts();
  const auto deadline = TotalDeadline(timeouts.WriteTotalTimeoutMultiplier, timeouts.WriteTotalTimeoutConstant, size);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  DWORD done = 0;
  while (done < size) {
    const Ready ready = Wait(POLLOUT, PollTimeout(deadline));
    if (ready == Ready::kFailed) {
      *transferred = done;
      return false;
    }
    if (ready == Ready::kTimedOut) break;
    const ssize_t put = ::write(m_fd, bytes + done, size - done);
    if (put < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      *transferred = done;
      SetLastErrorFromErrno();
      return false;
    }
    done += static_cast<DWORD>(put);
  }
  *transferred = done;
  return true;
}

bool SerialPort::Flush() {
  if (::tcdrain(m_fd) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

std::shared_ptr<SerialPort> PortOf(HANDLE handle) {
  auto port = HandleObjectAs<SerialPort>(handle);
  if (!port) SetLastError(ERROR_INVALID_HANDLE);
  return port;
}

// Raw mode: no echo, no line editing, no character translation, reads return whatever arrived.
void MakeRaw(termios& settings) {
  ::cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
}

}  // namespace

HANDLE OpenSerialPort(unsigned port, DWORD access) {
  const auto device = Setting("com." + std::to_string(port));
  if (!device || device->empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // GENERIC_ALL grants both directions, as it does for files.
  if (access & GENERIC_ALL) access |= GENERIC_READ | GENERIC_WRITE;
  const bool read = (access & GENERIC_READ) != 0;
  const bool write = (access & GENERIC_WRITE) != 0;
  const int mode = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  const int fd = ::open(device->c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return INVALID_HANDLE_VALUE;
  }
  // The lock keeps out every other opener, in this process or another (TIOCEXCL alone does not stop root).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    // Not a terminal: a serial port must be one.
    ::close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  ::ioctl(fd, TIOCEXCL);
  MakeRaw(settings);
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
    const DWORD error = ErrorFromErrno(errno);
    ::close(fd);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  const int cancel_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (cancel_fd < 0) {
    const DWORD error = ErrorFromErrno(errno);
    ::close(fd);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return NewHandle(std::make_shared<SerialPort>(fd, cancel_fd, access));
}

}  // namespace platform

using platform::PortOf;

BOOL GetCommState(HANDLE port, DCB* dcb) {
  auto object = PortOf(port);
  if (!object) return FALSE;
  if (dcb == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  termios settings{};
  if (::tcgetattr(object->Descriptor(), &settings) != 0) {
    platform::SetLastErrorFromErrno();
    return FALSE;
  }
  *dcb = DCB{};
  dcb->DCBlength = sizeof(DCB);
  dcb->BaudRate = platform::RateOf(::cfgetospeed(&settings));
  dcb->fBinary = 1;
  dcb->fParity = (settings.c_cflag & PARENB) != 0;
  const bool hardware_flow = (settings.c_cflag & CRTSCTS) != 0;
  dcb->fOutxCtsFlow = hardware_flow;
  dcb->fRtsControl = hardware_flow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb->fDtrControl = DTR_CONTROL_ENABLE;
  dcb->fOutX = (settings.c_iflag & IXON) != 0;
  dcb->fInX = (settings.c_iflag & IXOFF) != 0;
  switch (settings.c_cflag & CSIZE) {
    case CS5: dcb->ByteSize = 5; break;
    case CS6: dcb->ByteSize = 6; break;
    case CS7: dcb->ByteSize = 7; break;
    default: dcb->ByteSize = 8; break;
  }
  dcb->Parity = (settings.c_cflag & PARENB) == 0 ? NOPARITY : (settings.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  dcb->StopBits = (settings.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  dcb->XonChar = static_cast<char>(settings.c_cc[VSTART]);
  dcb->XoffChar = static_cast<char>(settings.c_cc[VSTOP]);
  return TRUE;
}

BOOL SetCommState(HANDLE port, const DCB* dcb) {
  auto object = PortOf(port);
  if (!object) return FALSE;
  if (dcb == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto speed = platform::SpeedOf(dcb->BaudRate);
  tcflag_t size_flag = 0;
  switch (dcb->ByteSize) {
    case 5: size_flag = CS5; break;
    case 6: size_flag = CS6; break;
    case 7: size_flag = CS7; break;
    case 8: size_flag = CS8; break;
    default: break;
  }
  const bool parity_ok = dcb->Parity == NOPARITY || dcb->Parity == ODDPARITY || dcb->Parity == EVENPARITY;
  const bool stop_ok = dcb->StopBits == ONESTOPBIT || dcb->StopBits == TWOSTOPBITS;
  if (!speed || size_flag == 0 || !parity_ok || !stop_ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  termios settings{};
  if (::tcgetattr(object->Descriptor(), &settings) != 0) {
    platform::SetLastErrorFromErrno();
    return FALSE;
  }
  platform::MakeRaw(settings);
  ::cfsetispeed(&settings, *speed);
  ::cfsetospeed(&settings, *speed);
  settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  settings.c_cflag |= size_flag;
  if (dcb->Parity != NOPARITY) settings.c_cflag |= PARENB;
  if (dcb->Parity == ODDPARITY) settings.c_cflag |= PARODD;
  if (dcb->StopBits == TWOSTOPBITS) settings.c_cflag |= CSTOPB;
  if (dcb->fOutxCtsFlow || dcb->fRtsControl == RTS_CONTROL_HANDSHAKE) settings.c_cflag |= CRTSCTS;
  settings.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (dcb->fOutX) settings.c_iflag |= IXON;
  if (dcb->fInX) settings.c_iflag |= IXOFF;
  if (dcb->fOutX || dcb->fInX) {
    settings.c_cc[VSTART] = static_cast<cc_t>(dcb->XonChar);
    settings.c_cc[VSTOP] = static_cast<cc_t>(dcb->XoffChar);
  }
  if (::tcsetattr(object->Descriptor(), TCSANOW, &settings) != 0) {
    platform::SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) {
  auto object = PortOf(port);
  if (!object) return FALSE;
  if (timeouts == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *timeouts = object->Timeouts();
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts) {
  auto object = PortOf(port);
  if (!object) return FALSE;
  if (timeouts == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  object->SetTimeouts(*timeouts);
  return TRUE;
}

BOOL PurgeComm(HANDLE port, DWORD flags) {
  auto object = PortOf(port);
  if (!object) return FALSE;
  // Reads and writes are synchronous, so there is never a pending operation to abort: only the queues matter.
  const bool input = (flags & PURGE_RXCLEAR) != 0;
  const bool output = (flags & PURGE_TXCLEAR) != 0;
  if (!input && !output) return TRUE;
  const int queue = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
  if (::tcflush(object->Descriptor(), queue) != 0) {
    platform::SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL SetupComm(HANDLE port, DWORD, DWORD) { return PortOf(port) ? TRUE : FALSE; }

BOOL ClearCommError(HANDLE port, DWORD* errors, COMSTAT* status) {
  auto object = PortOf(port);
  if (!object) return FALSE;
  // The host driver does not report line errors to a raw reader; none are ever pending.
  if (errors != nullptr) *errors = 0;
  if (status != nullptr) {
    *status = COMSTAT{};
    int waiting = 0;
    if (::ioctl(object->Descriptor(), FIONREAD, &waiting) == 0 && waiting > 0) {
      status->cbInQue = static_cast<DWORD>(waiting);
    }
    int queued = 0;
    if (::ioctl(object->Descriptor(), TIOCOUTQ, &queued) == 0 && queued > 0) {
      status->cbOutQue = static_cast<DWORD>(queued);
    }
  }
  return TRUE;
}

BOOL EscapeCommFunction(HANDLE port, DWORD function) {
  auto object = PortOf(port);
  if (!object) return FALSE;
  const int fd = object->Descriptor();
  int result = 0;
  int line = 0;
  switch (function) {
    case SETDTR: line = TIOCM_DTR; result = ::ioctl(fd, TIOCMBIS, &line); break;
    case CLRDTR: line = TIOCM_DTR; result = ::ioctl(fd, TIOCMBIC, &line); break;
    case SETRTS: line = TIOCM_RTS; result = ::ioctl(fd, TIOCMBIS, &line); break;
    case CLRRTS: line = TIOCM_RTS; result = ::ioctl(fd, TIOCMBIC, &line); break;
    case SETBREAK: result = ::ioctl(fd, TIOCSBRK); break;
    case CLRBREAK: result = ::ioctl(fd, TIOCCBRK); break;
    case SETXOFF: result = ::tcflow(fd, TCIOFF); break;
    case SETXON: result = ::tcflow(fd, TCION); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  if (result != 0) {
    platform::SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}
