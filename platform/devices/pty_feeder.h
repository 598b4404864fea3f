// The pty feeder: a serial receiver on a pseudo-terminal for tests and tools. It writes a drive's sentences into
// the master side at the pace of a baud rate, one second of sentences per second of the drive (or faster by a
// factor), on a thread of its own. The slave is reached through a link, as udev names devices, so the receiver
// can be unplugged (the master closed) and plugged in again (a new pair behind the same link). It can also go
// silent (paused, or muted while the drive goes on) or send garbage, as a receiver at the wrong baud rate does.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/devices/pseudo_terminal.h"

namespace platform {

class PtyFeeder {
 public:
  struct Options {
    uint32_t baud = 115200;
    double speed = 1.0;  // seconds of the drive per second
    bool loop = true;    // after the last second, the first again
  };

  // Splits NMEA text into seconds of a drive: a second begins with each GGA sentence.
  static std::vector<std::string> SplitSeconds(std::string_view nmea) {
    std::vector<std::string> seconds;
    size_t start = 0;
    for (size_t at = nmea.find('$'); at != std::string_view::npos; at = nmea.find('$', at + 1)) {
      if (at + 6 > nmea.size() || nmea.substr(at + 3, 3) != "GGA" || at == start) continue;
      seconds.emplace_back(nmea.substr(start, at - start));
      start = at;
    }
    if (start < nmea.size()) seconds.emplace_back(nmea.substr(start));
    return seconds;
  }

  // The feeder starts paused, with the link pointing at a fresh pair; Resume starts the drive.
  PtyFeeder(std::vector<std::string> seconds, std::string link, Options options)
      : m_seconds(std::move(seconds)), m_link(std::move(link)), m_options(options) {
    Plug();
    m_thread = std::thread([this] { Run(); });
  }
  ~PtyFeeder() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_end = true;
    }
    m_changed.notify_all();
    m_thread.join();
    ::unlink(m_link.c_str());
  }
  PtyFeeder(const PtyFeeder&) = delete;
  PtyFeeder& operator=(const PtyFeeder&) = delete;

  // False when the host gave no pair or the link could not be made.
  bool IsPlugged() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pty != nullptr && m_pty->IsOpen();
  }
  const std::string& Link() const { return m_link; }

  void Pause() { Set(m_paused, true); }
  void Resume() { Set(m_paused, false); }
  // While on, each second of the drive is replaced by as many bytes without a sentence.
  void SendGarbage(bool on) { Set(m_garbage, on); }
  // While on, the drive's seconds pass without a byte on the line: the vehicle moves on while the receiver is
  // silent (Pause holds the drive where it is).
  void Mute(bool on) { Set(m_muted, on); }
  // The receiver is unplugged: the master closes and the link goes, as udev removes the device's name (a link
  // left dangling could meet a new pair of another program under the same number).
  void Unplug() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pty != nullptr) m_pty->CloseMaster();
    ::unlink(m_link.c_str());
  }
  // A receiver appears at the same link: a new pair.
  bool Plug() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pty = std::make_unique<PseudoTerminal>();
    if (!m_pty->IsOpen()) return false;
    ::unlink(m_link.c_str());
    return ::symlink(m_pty->SlavePath().c_str(), m_link.c_str()) == 0;
  }
  // Writes bytes now, outside the pace (an answer the receiver must see before the drive starts).
  bool WriteNow(std::string_view bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pty != nullptr && m_pty->Write(bytes);
  }

  // The drive's bytes that reached the line (garbage excluded), and the seconds written so far.
  std::string Fed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fed;
  }
  size_t SecondsFed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seconds_fed;
  }
  // Waits (in host time, up to `limit`) until `count` seconds are written; false on time-out.
  bool WaitForSeconds(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_seconds_fed >= count; });
  }

 private:
  void Set(bool& flag, bool value) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      flag = value;
    }
    m_changed.notify_all();
  }

  static std::string Garbage(size_t size, uint32_t& state) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
      state = state * 1103515245u + 12345u;
      c = static_cast<char>((state >> 16) & 0xFF);
      if (c == '$') c = '#';  // never the start of a sentence
    }
    return bytes;
  }

  void Run() {
    using Clock = std::chrono::steady_clock;
    const auto second =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / m_options.speed));
    // Ten bit times per byte; written in small pieces so that the pace holds within a second.
    const auto per_byte = std::chrono::duration<double>(10.0 / m_options.baud);
    constexpr size_t kPiece = 16;
    uint32_t noise = 1;
    size_t next = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_changed.wait(lock, [&] { return m_end || (!m_paused && (m_options.loop || next < m_seconds.size())); });
      if (m_end) return;
      const auto began = Clock::now();
      const bool garbage = m_garbage;
      const bool muted = m_muted;
      const std::string bytes = m_seconds.empty() || muted ? std::string()
                                : garbage         ? Garbage(m_seconds[next % m_seconds.size()].size(), noise)
                                                  : m_seconds[next % m_seconds.size()];
      for (size_t done = 0; done < bytes.size() && !m_end;) {
        const std::string_view piece = std::string_view(bytes).substr(done, kPiece);
        const size_t written = m_pty != nullptr ? m_pty->WriteSome(piece) : 0;
        if (!garbage) m_fed.append(piece.data(), written);
        done += piece.size();
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(per_byte * piece.size()));
        lock.lock();
      }
      if (!garbage && !muted) ++m_seconds_fed;
      ++next;
      m_changed.notify_all();
      m_changed.wait_until(lock, began + second, [&] { return m_end; });
    }
  }

  std::vector<std::string> m_seconds;
  const std::string m_link;
  const Options m_options;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::unique_ptr<PseudoTerminal> m_pty;
  bool m_paused = true;
  bool m_garbage = false;
  bool m_muted = false;
  bool m_end = false;
  std::string m_fed;
  size_t m_seconds_fed = 0;
  std::thread m_thread;
};

}  // namespace platform
