// GPS receivers: objects that run on their own thread, read bytes from a source, feed them to the sentence parser
// and emit one GpsFix per complete cycle of sentences, with state codes describing the source's health.
// - SerialGpsReceiver reads a serial port ("COM<n>:", mapped by the layer's com.<n> setting to a host tty), detects
//   which receiver type answers on which port and keeps reopening a lost port once a second.
// - SentenceGpsReceiver reads a recorded file, an open handle or the receiver driver's sentence queue.
// Both read their receiver descriptions from the settings file ("spgps.ini", in the program folder).
//
// Every failure emits an empty fix (hdop -2.0), so the position chain sees that no receiver data arrive.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/counted_lock.h"
#include "foundation/refcnt.h"
#include "foundation/signal.h"
#include "handheld/devices/gps_tmc_driver.h"
#include "handheld/positioning/sentence_parser.h"
#include "platform/kernel/serial.h"

// Receiver states, emitted on the state signal.
enum ReceiverState : int32_t {
  kStateReceiving = 0,
  kStateDetected = 1,
  kStateSilent = 2,    // a read returned nothing after the whole time-out
  kStateNoReceiver = 3,  // the port or file is closed or cannot be opened
  kStatePortError = 4,   // a read or write failed, or returned nothing before the time-out
  kStateNoValidData = 5, // bytes but no complete cycle within the time-out
};

// The fix emitted when no data arrive: cleared, hdop -2.
GpsFix EmptyFix();

// The receiver types the settings file lists for detection, in order: [Default GPS] GPS1, GPS2, ... (GPS alone when
// there is no list).
std::vector<std::u16string> ListedReceiverTypes(std::u16string_view settings_file);

// The receiver type a recording was made with: of `types`, the one whose cycle completes first in `recording` (fed
// line by line from its start), the first listed when several complete on the same line; empty when none does.
// The file replay takes it, as port detection takes the first listed type that answers, so a recording of GGA and
// RMC, or of a GN talker, replays whatever type the settings name.
std::u16string RecordedReceiverType(std::u16string_view settings_file, const std::vector<std::u16string>& types,
                                    std::string_view recording);

class IGpsReceiver {
 public:
  virtual ~IGpsReceiver();
  // The thread body; returns soon after Stop.
  virtual void Run() = 0;
  virtual bool Stop();
  void SetReplayRate(float rate) { m_parser.SetReplayRate(rate); }
  float GetReplayRate() { return m_parser.GetReplayRate(); }
  bool OpenLog(std::u16string_view path) { return m_parser.OpenLog(path); }
  void CloseLog() { m_parser.CloseLog(); }
  SentenceParser& Parser() { return m_parser; }

  // The fix of every complete cycle (the pointer is valid during the emission only), and state codes.
  LockedSignal<const GpsFix*> record;
  LockedSignal<int> state;

 protected:
  explicit IGpsReceiver(std::u16string_view settings_file);
  void EmitRecord(const GpsFix& fix) { record.Emit(&fix); }
  void EmitState(int code) { state.Emit(code); }

  std::u16string m_settings;  // the settings file as a handheld path
  HANDLE m_stop = nullptr;    // manual reset: seen by every wait until the receiver ends
  SentenceParser m_parser;
};

// The port settings of one section of the settings file.
struct PortSettings {
  int port = 1;
  int timeout = 5;  // seconds; below 1 counts as 1
  int baud_rate = 4800;
  std::map<std::u16string, int> ints;            // the carried keys that act on nothing
  std::map<std::u16string, std::u16string> texts;

  PortSettings();
  // Overlays the section: missing keys keep the current values.
  void Read(std::u16string_view file, std::u16string_view section);
  // Every key except "Timeout".
  void Write(std::u16string_view file, std::u16string_view section) const;
  int TimeoutSeconds() const { return timeout < 1 ? 1 : timeout; }
};

struct SerialPortStatus {
  int port = 0;
  int timeout = 0;
  int baud_rate = 0;
  std::u16string parity;
  std::u16string stop_bits;
  std::u16string receiver_name;
  int state = kStateNoReceiver;
};

// The port object; a seam for tests (a pseudo-terminal cannot return an early empty read).
class SerialPort {
 public:
  enum Status { kGood = 0, kClosed = 1, kEmpty = 2, kFailed = 4 };
  virtual ~SerialPort();
  // Opens "COM<n>:" when closed, then 8N1 without flow control at the settings' baud rate when it is a standard one
  // (else the rate the port had), read time-out Timeout seconds.
  virtual bool OpenAndConfigure(const PortSettings& settings);
  // Bytes read, 0 after the time-out with nothing, -1 on failure or a closed port.
  virtual int Read(char* buffer, int size);
  virtual bool Write(const char* bytes, int size);
  virtual void Close();
  bool IsOpen() const { return m_handle != nullptr; }
  int Status() const { return m_status; }
  // The rate the port actually runs at.
  DWORD BaudRate() const { return m_dcb.BaudRate; }

 protected:
  HANDLE m_handle = nullptr;
  DCB m_dcb{};
  int m_status = kClosed;
};

// Asked by DetectPort between tries: true stops the tries of the current port.
class DetectionCancel {
 public:
  virtual ~DetectionCancel() = default;
  virtual bool ShouldCancel() = 0;
};

class SerialGpsReceiver final : public IGpsReceiver {
 public:
  // `port` null: the platform's serial port.
  explicit SerialGpsReceiver(std::u16string_view settings_file, std::unique_ptr<SerialPort> port = nullptr);
  ~SerialGpsReceiver() override;

  void Run() override;
  // port: -2 the configured one, -1 scan 1 to PortCount, n that port. Writes what it found back to the settings.
  bool DetectPort(DetectionCancel* cancel, int port, const char16_t* receiver_name, const char16_t* test_section);
  SerialPortStatus Status();
  int State();

  LockedSignal<const SerialPortStatus*> status_signal;

 private:
  std::vector<std::u16string> ProbeTypes(const char16_t* receiver_name);
  // The first type whose cycle completes on the open port within the time-out; "" when none.
  std::u16string Probe(const std::vector<std::u16string>& types, int timeout_ms);
  void RefreshStatusLocked();
  void OpenAndProbeLocked(const std::u16string& device_section);
  void AdoptTypeLocked(const std::u16string& type);

  HANDLE m_connected = nullptr;
  CountedLock m_port_lock;
  std::unique_ptr<SerialPort> m_port;
  PortSettings m_settings_record;
  SerialPortStatus m_status;
  std::u16string m_type;
};

class SentenceGpsReceiver final : public IGpsReceiver {
 public:
  // The opening of a recording that names its receiver type: its first cycles, however many satellite sentences
  // come between them (a cycle with every GSV of three systems stays below 4 KB).
  static constexpr DWORD kOpeningBytes = 64 * 1024;

  explicit SentenceGpsReceiver(std::u16string_view settings_file);
  ~SentenceGpsReceiver() override;

  void Run() override;
  // The handle and the driver are read with the configured type ([Default GPS] GPS).
  void UseHandle(HANDLE handle);
  // False (state 3) when the file cannot be opened. The file is read with the listed type its opening was recorded
  // with (RecordedReceiverType over its first kOpeningBytes), else with the type in use.
  bool OpenFile(std::u16string_view path);
  void UseDriver();
  bool Seek(uint32_t position);
  uint32_t Tell();
  void FormatSentences(const GpsFix& fix, std::vector<std::u16string>* out) { m_parser.FormatGpsFields(fix, out); }

 private:
  void ReleaseDriverLocked();
  void UseTypeLocked(const std::u16string& type);
  void ProcessBytes(const char* bytes, int count, uint64_t* pacing, GpsFix* fix, bool* stop);

  CountedLock m_source_lock;
  HANDLE m_data = nullptr;
  HANDLE m_source = INVALID_HANDLE_VALUE;
  six::RefCntPtr<GpsTmcDriver> m_driver;
  IGpsTmcDriver* m_reader = nullptr;
  std::u16string m_configured;  // [Default GPS] GPS
};

using SerialGpsReceiverPtr = six::RefCntPtr<SerialGpsReceiver>;
using SentenceGpsReceiverPtr = six::RefCntPtr<SentenceGpsReceiver>;
SerialGpsReceiverPtr CreateSerialGpsReceiver(std::u16string_view settings_file);
SentenceGpsReceiverPtr CreateSentenceGpsReceiver(std::u16string_view settings_file);

// The serial ports of HKEY_LOCAL_MACHINE\Drivers\Active ("COM<n>:" names), for the GPS port page.
// The port number of an active driver's "Name" value such as "COM3:", or -1 when the value names no serial port.
int ComPortNumber(std::u16string_view name);

class SerialPortList {
 public:
  void ListSerialPorts();
  bool Next();
  int Port() const;
  std::u16string Description() const;
  std::u16string Text(std::u16string_view prefix) const;
  size_t Size() const { return m_ports.size(); }

 private:
  std::map<int, std::u16string> m_ports;
  std::map<int, std::u16string>::const_iterator m_cursor = m_ports.end();
};
