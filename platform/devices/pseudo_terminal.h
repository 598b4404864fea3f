// A pseudo-terminal pair standing for a serial receiver in tests and tools: the program under test opens the slave
// side as "COM<n>:" (the layer's com.<n> setting names it), the feeder writes sentences into the master side, and
// can go silent or close the master as an unplugged receiver does (pty_feeder.h paces a whole drive).
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace platform {

class PseudoTerminal {
 public:
  PseudoTerminal() { Open(); }
  ~PseudoTerminal() { CloseMaster(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // Opens a new pair (closing an open master first); false when the host has none to give.
  bool Open() {
    CloseMaster();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0) return false;
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
      CloseMaster();
      return false;
    }
    const char* name = ::ptsname(m_master);
    m_slave = name != nullptr ? name : "";
    // Writes never block: a feeder with nobody reading drops what does not fit, as a receiver on an idle line does.
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Raw on the master side too, so the bytes reach the slave as written.
    termios settings{};
    if (::tcgetattr(m_master, &settings) == 0) {
      ::cfmakeraw(&settings);
      ::tcsetattr(m_master, TCSANOW, &settings);
    }
    return !m_slave.empty();
  }
  bool IsOpen() const { return m_master >= 0; }
  const std::string& SlavePath() const { return m_slave; }
  // Writes all bytes; false when the master is closed, the write fails or the line's buffer is full.
  bool Write(std::string_view bytes) {
    size_t done = 0;
    while (m_master >= 0 && done < bytes.size()) {
      const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return done == bytes.size();
  }
  // Writes what the line takes now; the count written (0 when the master is closed or the buffer is full).
  size_t WriteSome(std::string_view bytes) {
    if (m_master < 0 || bytes.empty()) return 0;
    const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  // Reads what the program wrote to the port (init sentences); "" when nothing is waiting.
  std::string ReadAvailable() {
    std::string out;
    if (m_master < 0) return out;
    char buffer[256];
    for (;;) {
      const ssize_t n = ::read(m_master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  void CloseMaster() {
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
  }

 private:
  int m_master = -1;
  std::string m_slave;
};

}  // namespace platform
