// Tests of serial ports over a pseudo-terminal pair: the port opens the slave side through its com.<n> setting,
// the test plays the device on the master side.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/serial.h"
#include "platform/kernel/settings.h"

namespace {

using namespace std::chrono_literals;

// How long a call may take before the test calls it hung. Only a bound for failing, never a measured duration.
constexpr auto kHang = 10s;

struct ReadResult {
  BOOL ok;
  DWORD error;
  std::string bytes;
};

class SerialPort : public ::testing::Test {
 protected:
  void SetUp() override {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(m_master, 0);
    ASSERT_EQ(::grantpt(m_master), 0);
    ASSERT_EQ(::unlockpt(m_master), 0);
    char name[128] = {};
    ASSERT_EQ(::ptsname_r(m_master, name, sizeof name), 0);
    m_setting.emplace("com.7", name);
    m_handles_before = platform::OpenHandleCount();
  }
  void TearDown() override {
    EXPECT_EQ(platform::OpenHandleCount(), m_handles_before) << "a handle leaked";
    m_setting.reset();
    ::close(m_master);
  }

  static HANDLE Open(const char16_t* name = u"COM7:") {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }

  static void SetTimeouts(HANDLE port, DWORD interval, DWORD multiplier, DWORD constant) {
    COMMTIMEOUTS timeouts{interval, multiplier, constant, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  }

  // What the device sends.
  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // What the device received, waiting for `count` bytes.
  std::string Receive(size_t count) {
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{m_master, POLLIN, 0};
      if (::poll(&fd, 1, 100) <= 0) continue;
      char chunk[256];
      const ssize_t got = ::read(m_master, chunk, std::min(sizeof chunk, count - bytes.size()));
      if (got > 0) bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
  }

  // Waits until the port has `count` bytes queued, so a read finds them waiting (the pseudo-terminal hands bytes
  // over asynchronously).
  static bool AwaitQueued(HANDLE port, DWORD count) {
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    while (std::chrono::steady_clock::now() < deadline) {
      COMSTAT status{};
      DWORD errors = 0;
      if (!ClearCommError(port, &errors, &status)) return false;
      if (status.cbInQue >= count) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  // Waits until some thread of this process sits in poll(), which is where a read blocks waiting for bytes.
  static bool AwaitReaderBlocked() {
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "syscall");
        long number = -1;
        if (!(in >> number)) continue;
#ifdef SYS_poll
        if (number == SYS_poll) return true;
#endif
        if (number == SYS_ppoll) return true;
      }
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  // Starts a ReadFile of `size` bytes on another thread.
  static std::future<ReadResult> StartRead(HANDLE port, DWORD size) {
    return std::async(std::launch::async, [port, size] {
      std::string buffer(size, '\0');
      DWORD read = 0;
      const BOOL ok = ReadFile(port, buffer.data(), size, &read, nullptr);
      const DWORD error = GetLastError();
      buffer.resize(read);
      return ReadResult{ok, error, buffer};
    });
  }

  static ReadResult Finish(std::future<ReadResult>& pending) {
    if (pending.wait_for(kHang) != std::future_status::ready) {
      ADD_FAILURE() << "ReadFile hung";
      std::abort();  // The reader thread cannot be abandoned safely.
    }
    return pending.get();
  }

  static ReadResult Read(HANDLE port, DWORD size) {
    auto pending = StartRead(port, size);
    return Finish(pending);
  }

  int m_master = -1;
  std::optional<platform::ScopedSetting> m_setting;
  size_t m_handles_before = 0;
};

// The receivers' readers set ReadIntervalTimeout = ReadTotalTimeoutMultiplier = MAXDWORD and a constant T.
TEST_F(SerialPort, ReaderTimeoutsReturnWaitingBytesElseFirstArrivalElseNothing) {
  HANDLE port = Open();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  SetTimeouts(port, MAXDWORD, MAXDWORD, 150);

  // Waiting bytes come back at once, up to the buffer size; the rest stays for the next read.
  Send("$GPGGA,1*00\r\n");
  ASSERT_TRUE(AwaitQueued(port, 13));
  ReadResult first = Read(port, 6);
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.bytes, "$GPGGA");
  ReadResult rest = Read(port, 4096);
  EXPECT_TRUE(rest.ok);
  EXPECT_EQ(rest.bytes, ",1*00\r\n");

  // Nothing arrives: TRUE with no bytes once the time-out has passed (real time: a serial line is real I/O).
  const auto start = std::chrono::steady_clock::now();
  ReadResult none = Read(port, 4096);
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.bytes, "");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms) << "gave up well before the time-out";

  // Nothing waiting when the read starts: the first bytes to arrive are returned without waiting for more.
  SetTimeouts(port, MAXDWORD, MAXDWORD, 60000);
  auto pending = StartRead(port, 4096);
  EXPECT_TRUE(AwaitReaderBlocked()) << "the read waits on an empty queue";
  Send("$GPRMC\r\n");
  ReadResult arrived = Finish(pending);
  EXPECT_TRUE(arrived.ok);
  EXPECT_EQ(arrived.bytes, "$GPRMC\r\n");
  EXPECT_TRUE(CloseHandle(port));
}

TEST_F(SerialPort, PlainWin32TimeoutCombinations) {
  HANDLE port = Open();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);

  // MAXDWORD / 0 / 0: only what is waiting, at once, even when that is nothing. The reader's combination with a
  // time-out of 0 behaves the same, rather than waiting without limit.
  for (DWORD multiplier : {DWORD{0}, MAXDWORD}) {
    SetTimeouts(port, MAXDWORD, multiplier, 0);
    EXPECT_EQ(Read(port, 64).bytes, "") << multiplier;
    Send("ab");
    ASSERT_TRUE(AwaitQueued(port, 2));
    EXPECT_EQ(Read(port, 64).bytes, "ab") << multiplier;
  }

  // All zero: blocks until the buffer is full, across separate arrivals.
  SetTimeouts(port, 0, 0, 0);
  Send("12");
  auto pending = StartRead(port, 5);
  EXPECT_TRUE(AwaitReaderBlocked()) << "the read has taken the first bytes and waits for the rest";
  Send("345");
  ReadResult full = Finish(pending);
  EXPECT_TRUE(full.ok);
  EXPECT_EQ(full.bytes, "12345");

  // A total time-out alone: what arrived by then, TRUE.
  SetTimeouts(port, 0, 0, 150);
  Send("xy");
  ReadResult partial = Read(port, 64);
  EXPECT_TRUE(partial.ok);
  EXPECT_EQ(partial.bytes, "xy");
  EXPECT_TRUE(CloseHandle(port));
}

TEST_F(SerialPort, RawLineCarriesEveryByteUnchangedBothWays) {
  HANDLE port = Open();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = CBR_4800;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  ASSERT_TRUE(SetCommState(port, &dcb));
  COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, 5000, 0, 5000};
  ASSERT_TRUE(SetCommTimeouts(port, &timeouts));

  // Interrupt, end-of-file, flow-control, erase and line-end characters that a cooked terminal would act on.
  const std::string special("\x03\x04\x11\x13\x7f\r\n\xff\x00z", 10);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(port, special.data(), static_cast<DWORD>(special.size()), &written, nullptr));
  EXPECT_EQ(written, special.size());
  EXPECT_EQ(Receive(special.size()), special);

  Send(special);
  ASSERT_TRUE(AwaitQueued(port, static_cast<DWORD>(special.size())));
  EXPECT_EQ(Read(port, 64).bytes, special);
  EXPECT_TRUE(CloseHandle(port));
}

TEST_F(SerialPort, OpenIsExclusiveAndNeedsAMappedPort) {
  HANDLE port = Open();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  struct Case {
    const char* what;
    const char16_t* name;
    DWORD error;
  };
  platform::ScopedSetting unmapped("com.9", "");
  const Case cases[] = {
      {"second open of an open port", u"COM7:", ERROR_ACCESS_DENIED},
      {"second open without the colon", u"com7", ERROR_ACCESS_DENIED},
      {"port without a setting", u"COM9:", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(Open(c.name), INVALID_HANDLE_VALUE) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_EQ(CreateFileA("COM7:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(port));

  HANDLE again = Open();
  EXPECT_NE(again, INVALID_HANDLE_VALUE) << "closing the port releases it";
  EXPECT_TRUE(CloseHandle(again));
}

TEST_F(SerialPort, LineSettingsTakeTheSupportedRatesOnly) {
  HANDLE port = Open();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port, &dcb));
  for (DWORD rate : {CBR_1200, CBR_2400, CBR_4800, CBR_9600, CBR_19200, CBR_38400, CBR_57600, CBR_115200}) {
    dcb.BaudRate = rate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    EXPECT_TRUE(SetCommState(port, &dcb)) << rate;
    DCB back{};
    ASSERT_TRUE(GetCommState(port, &back));
    EXPECT_EQ(back.BaudRate, rate);
    EXPECT_EQ(back.ByteSize, 8);
    EXPECT_EQ(back.Parity, NOPARITY);
    EXPECT_EQ(back.StopBits, ONESTOPBIT);
    EXPECT_EQ(back.fOutxCtsFlow, 0u);
    EXPECT_EQ(back.fOutX, 0u);
  }

  struct Refused {
    const char* what;
    DWORD rate;
    BYTE byte_size;
    BYTE stop_bits;
  };
  const Refused refused[] = {
      {"300 baud", CBR_300, 8, ONESTOPBIT},           {"14400 baud", CBR_14400, 8, ONESTOPBIT},
      {"230400 baud", 230400, 8, ONESTOPBIT},         {"no rate", 0, 8, ONESTOPBIT},
      {"nine data bits", CBR_9600, 9, ONESTOPBIT},    {"one and a half stop bits", CBR_9600, 8, ONE5STOPBITS},
  };
  for (const auto& c : refused) {
    DCB bad{};
    bad.DCBlength = sizeof bad;
    bad.BaudRate = c.rate;
    bad.ByteSize = c.byte_size;
    bad.StopBits = c.stop_bits;
    SetLastError(0);
    EXPECT_FALSE(SetCommState(port, &bad)) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
  }
  DCB kept{};
  ASSERT_TRUE(GetCommState(port, &kept));
  EXPECT_EQ(kept.BaudRate, CBR_115200) << "a refused state changes nothing";

  COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, 3000, 0, 3000};
  ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  COMMTIMEOUTS read_back{};
  ASSERT_TRUE(GetCommTimeouts(port, &read_back));
  EXPECT_EQ(read_back.ReadTotalTimeoutConstant, 3000u);
  EXPECT_EQ(read_back.WriteTotalTimeoutConstant, 3000u);
  EXPECT_TRUE(SetupComm(port, 4096, 4096));

  HANDLE file_like = reinterpret_cast<HANDLE>(0x7770);
  EXPECT_FALSE(SetCommState(file_like, &kept));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(CloseHandle(port));
}

TEST_F(SerialPort, PurgeDiscardsWaitingInput) {
  HANDLE port = Open();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  SetTimeouts(port, MAXDWORD, 0, 0);
  Send("stale data");
  ASSERT_TRUE(AwaitQueued(port, 10));
  EXPECT_TRUE(PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR));
  COMSTAT status{};
  DWORD errors = 1;
  ASSERT_TRUE(ClearCommError(port, &errors, &status));
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(status.cbInQue, 0u);
  EXPECT_EQ(Read(port, 64).bytes, "");
  EXPECT_TRUE(CloseHandle(port));
}

// A reader thread blocked without a time-out must not keep the program from closing the port.
TEST_F(SerialPort, ClosingThePortEndsABlockedRead) {
  HANDLE port = Open();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  SetTimeouts(port, 0, 0, 0);
  auto pending = StartRead(port, 64);
  EXPECT_TRUE(AwaitReaderBlocked());
  EXPECT_TRUE(CloseHandle(port));
  ReadResult aborted = Finish(pending);
  EXPECT_FALSE(aborted.ok);
  EXPECT_TRUE(aborted.error == ERROR_OPERATION_ABORTED || aborted.error == ERROR_INVALID_HANDLE) << aborted.error;
}

}  // namespace
