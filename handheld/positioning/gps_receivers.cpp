// The receivers' shared base, the serial port and its settings, the serial receiver with its port detection, and
// the list of the device's serial ports. The sentence receiver is in sentence_gps_receiver.cpp.
#include "handheld/positioning/gps_receivers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "handheld/frame/ini_functions.h"
#include "handheld/positioning/receiver_settings.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/systime.h"
#include "platform/kernel/wcrt.h"

using namespace receiver_settings;

namespace {

std::u16string Ascii(const std::string& text) { return platform::Cp1252ToUtf16(text); }

constexpr const char16_t* kDetection = u"SerialPort Detection";
// How much shorter than the time-out an empty read may measure and still count as silence.
constexpr uint64_t kTimeoutSlackMs = 100;

// The keys carried with a port's settings that act on nothing: the port always runs 8N1 without flow control.
const struct {
  const char16_t* key;
  int fallback;
} kIntKeys[] = {
    {u"Binary mode, no EOF check", 0}, {u"Enable parity checking", 0}, {u"CTS output flow control", 0},
    {u"DSR output flow control", 0},   {u"DSR sensitivity", 0},        {u"XOFF continues Tx", 0},
    {u"XON/XOFF out flow control", 0}, {u"XON/XOFF in flow control", 0}, {u"Enable error replacement", 0},
    {u"Enable null stripping", 0},     {u"Abort reads/writes on error", 0}, {u"Transmit XON threshold", 0},
    {u"Transmit XOFF threshold", 0},   {u"Byte size", 8},              {u"Tx and Rx XON character", 0},
    {u"Tx and Rx XOFF character", 0},  {u"Error replacement character", 0}, {u"End of input character", 0},
    {u"Received event character", 0},
};
// Parity and StopBits are also copied into the port status for display, although the line itself
// stays at 8N1 whatever they say.
const struct {
  const char16_t* key;
  const char16_t* fallback;
} kTextKeys[] = {
    {u"DTR flow control type", u"enable"}, {u"RTS flow control", u"enable"}, {u"Parity", u"N"}, {u"StopBits", u"1"}};

// Decides whether a configured rate is handed to the driver; OpenAndConfigure keeps the previous
// rate for anything else.
bool IsStandardBaud(int baud) {
  switch (baud) {
    case 1200: case 2400: case 4800: case 9600: case 19200: case 38400: case 57600: case 115200:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Differs from a cleared fix only in its hdop marker. Run emits it whenever the port is missing,
// silent or failing, or delivers bytes without a complete cycle.
GpsFix EmptyFix() {
  GpsFix fix;
  fix.hdop = kHdopNoData;
  return fix;
}

// ---- IGpsReceiver ----

IGpsReceiver::IGpsReceiver(std::u16string_view settings_file)
    : m_settings(MakeProgramPath(settings_file)), m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

// Run waits on this event, so it must have returned before the receiver is destroyed.
IGpsReceiver::~IGpsReceiver() {
  if (m_stop != nullptr) CloseHandle(m_stop);
}

// Only signals; it does not wait for Run to end. The event is manual-reset, so the request stays
// set until Run looks at it, which can take as long as a pending read or probe. False when the
// event could not be created.
bool IGpsReceiver::Stop() { return m_stop != nullptr && SetEvent(m_stop); }

// ---- PortSettings ----

PortSettings::PortSettings() {
  // Read and Write loop over the entries already in these maps, so a key that is not entered here
  // is neither loaded nor saved.
  for (const auto& k : kIntKeys) ints[k.key] = k.fallback;
  for (const auto& k : kTextKeys) texts[k.key] = k.fallback;
}

// Each current value serves as the fallback for its own key, so sections can be layered: a second
// Read changes just the keys its section contains. DetectPort relies on this to lay a "SerialPort
// Try" section over the general test settings.
void PortSettings::Read(std::u16string_view file, std::u16string_view section) {
  port = IniReadInt(section, u"Port", file, port);
  timeout = IniReadInt(section, u"Timeout", file, timeout);
  baud_rate = IniReadInt(section, u"Baud Rate", file, baud_rate);
  for (auto& [key, value] : ints) value = IniReadInt(section, key, file, value);
  for (auto& [key, value] : texts) value = ReadText(file, section, key, value.c_str());
}

// The time-out is left out, so the one used during a detection does not replace the value
// configured in the section.
void PortSettings::Write(std::u16string_view file, std::u16string_view section) const {
  IniWriteInt(section, u"Port", port, file);
  IniWriteInt(section, u"Baud Rate", baud_rate, file);
  for (const auto& [key, value] : ints) IniWriteInt(section, key, value, file);
  for (const auto& [key, value] : texts) IniWriteString(section, key, value, file);
}

// ---- SerialPort ----

SerialPort::~SerialPort() { SerialPort::Close(); }

// Opens the port if there is no handle yet, otherwise reconfigures the open one. When the driver
// refuses the settings the handle stays open with status kFailed, so false does not mean closed;
// callers must check IsOpen or call Close.
bool SerialPort::OpenAndConfigure(const PortSettings& settings) {
  if (m_handle == nullptr) {
    const std::u16string name = u"COM" + Ascii(std::to_string(settings.port)) + u":";
    // Share mode 0 asks for exclusive use, so a port held by another program fails here. Port 3 is
    // opened as "COM3:".
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      m_status = kClosed;
      return false;
    }
    m_handle = handle;
    m_status = kGood;
    // Gives the first configuration a rate to fall back on when the settings name an unknown one.
    if (m_dcb.BaudRate == 0) m_dcb.BaudRate = CBR_4800;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // A rate the port does not know leaves the one it had.
  dcb.BaudRate = IsStandardBaud(settings.baud_rate) ? static_cast<DWORD>(settings.baud_rate) : m_dcb.BaudRate;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  if (!SetCommState(m_handle, &dcb)) {
    m_status = kFailed;
    return false;
  }
  // Stored only after the driver accepted it, so the fallback rate is one that has worked or the
  // initial 4800.
  m_dcb = dcb;
  COMMTIMEOUTS timeouts{};
  // With both of these at MAXDWORD and a constant between, a read returns at once with whatever
  // has arrived, or waits up to the constant for the first byte. An empty read therefore normally
  // means a whole time-out of silence: 5 seconds give 5000 ms.
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(settings.TimeoutSeconds()) * 1000;
  timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(settings.TimeoutSeconds()) * 1000;
  if (!SetCommTimeouts(m_handle, &timeouts)) {
    m_status = kFailed;
    return false;
  }
  return true;
}

// Returns the byte count, 0 when the time-out passed without data, and -1 when the port is closed
// or the read failed. The status set here is what RefreshStatusLocked turns into the receiver's
// state.
int SerialPort::Read(char* buffer, int size) {
  if (m_handle == nullptr) return -1;
  DWORD got = 0;
  if (!ReadFile(m_handle, buffer, static_cast<DWORD>(size), &got, nullptr)) {
    m_status = kFailed;
    return -1;
  }
  m_status = got == 0 ? kEmpty : kGood;
  return static_cast<int>(got);
}

// A partial write counts as failure too, but leaves the status at kEmpty rather than kFailed.
bool SerialPort::Write(const char* bytes, int size) {
  if (m_handle == nullptr) return false;
  DWORD written = 0;
  if (!WriteFile(m_handle, bytes, static_cast<DWORD>(size), &written, nullptr)) {
    m_status = kFailed;
    return false;
  }
  m_status = written == static_cast<DWORD>(size) ? kGood : kEmpty;
  return m_status == kGood;
}

// Replaces an earlier kFailed or kEmpty, so a caller that needs the reason must note it before
// closing. Closing twice is harmless.
void SerialPort::Close() {
  if (m_handle != nullptr) CloseHandle(m_handle);
  m_handle = nullptr;
  m_status = kClosed;
}

// ---- SerialGpsReceiver ----

SerialGpsReceiver::SerialGpsReceiver(std::u16string_view settings_file, std::unique_ptr<SerialPort> port)
    : IGpsReceiver(settings_file),
      m_connected(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_port(port != nullptr ? std::move(port) : std::make_unique<SerialPort>()) {
  // The default section names the receiver type, and that type names the section with its
  // description and display name; without a name the type itself is shown.
  m_type = ReadText(m_settings, kDefaultGps, u"GPS", u"NMEA");
  m_parser.Load(m_settings, m_type);
  m_status.receiver_name = ReadText(m_settings, m_type, u"Name", m_type.c_str());
  m_status.state = kStateNoReceiver;
}

SerialGpsReceiver::~SerialGpsReceiver() {
  {
    CountedLockGuard lock(m_port_lock);
    m_port->Close();
  }
  if (m_connected != nullptr) CloseHandle(m_connected);
}

// Returns a copy taken under the port lock. Run holds that lock during a read and DetectPort for
// its whole search, so the call can block for a time-out or much longer.
SerialPortStatus SerialGpsReceiver::Status() {
  CountedLockGuard lock(m_port_lock);
  return m_status;
}

int SerialGpsReceiver::State() {
  CountedLockGuard lock(m_port_lock);
  return m_status.state;
}

// The caller holds m_port_lock. The state is derived afresh from the port's status, which wipes
// out kStateDetected; DetectPort therefore sets that state after this call.
void SerialGpsReceiver::RefreshStatusLocked() {
  m_status.port = m_settings_record.port;
  m_status.timeout = m_settings_record.timeout;
  m_status.baud_rate = m_settings_record.baud_rate;
  m_status.parity = m_settings_record.texts[u"Parity"];
  m_status.stop_bits = m_settings_record.texts[u"StopBits"];
  switch (m_port->Status()) {
    case SerialPort::kGood: m_status.state = kStateReceiving; break;
    case SerialPort::kClosed: m_status.state = kStateNoReceiver; break;
    case SerialPort::kEmpty: m_status.state = kStateSilent; break;
    case SerialPort::kFailed: m_status.state = kStatePortError; break;
    default: break;
  }
}

// Reads GPS1, GPS2 and so on up to the first missing or empty entry, so with GPS1, GPS2 and GPS4
// present two types are returned. The single GPS key counts only when the numbered list is empty.
std::vector<std::u16string> ListedReceiverTypes(std::u16string_view settings_file) {
  std::vector<std::u16string> types;
  for (int n = 1;; ++n) {
    const std::u16string value = ReadText(settings_file, kDefaultGps, u"GPS" + Ascii(std::to_string(n)), nullptr);
    if (value.empty()) break;
    types.push_back(value);
  }
  if (types.empty()) {
    const std::u16string single = ReadText(settings_file, kDefaultGps, u"GPS", nullptr);
    if (!single.empty()) types.push_back(single);
  }
  return types;
}

std::vector<std::u16string> SerialGpsReceiver::ProbeTypes(const char16_t* receiver_name) {
  if (receiver_name != nullptr) return {receiver_name};
  return ListedReceiverTypes(m_settings);
}

// Tries the types in list order and returns the first whose parser completes a cycle, or an empty
// string. A separate parser is used, so m_parser keeps its description until a type is adopted. A
// failed write ends the whole probe, since the other types share the same port. The limit is
// checked between reads: with 5 seconds for both limits, a byte after 4.9 seconds allows another
// read of 5 seconds.
std::u16string SerialGpsReceiver::Probe(const std::vector<std::u16string>& types, int timeout_ms) {
  SentenceParser probe;
  for (const std::u16string& type : types) {
    probe.Load(m_settings, type);
    const std::u16string init = probe.InitText();
    if (!init.empty()) {
      const std::string bytes = platform::Utf16ToCp1252(init);
      if (!m_port->Write(bytes.data(), static_cast<int>(bytes.size()))) return std::u16string();
    }
    // Sentences collected for the previous type must not help to complete this one.
    probe.ResetCycle();
    const uint64_t start = NowMs();
    char buffer[256];
    while (NowMs() - start < static_cast<uint64_t>(timeout_ms)) {
      const int got = m_port->Read(buffer, sizeof buffer);
      if (got <= 0) break;
      probe.Feed(buffer, static_cast<size_t>(got));
      if (probe.IsComplete()) return type;
    }
  }
  return std::u16string();
}

void SerialGpsReceiver::AdoptTypeLocked(const std::u16string& type) {
  m_type = type;
  m_parser.Load(m_settings, m_type);
}

// The caller holds m_port_lock and reads the outcome from IsOpen: the port stays open only if a
// receiver type answered. The settings are read again at each attempt, so a changed file takes
// effect on the next retry.
void SerialGpsReceiver::OpenAndProbeLocked(const std::u16string& device_section) {
  if (m_port->IsOpen()) return;
  m_settings_record.Read(m_settings, device_section);
  if (!m_port->OpenAndConfigure(m_settings_record)) {
    m_port->Close();
    return;
  }
  const std::u16string found = Probe(ProbeTypes(nullptr), m_settings_record.TimeoutSeconds() * 1000);
  if (found.empty()) {
    m_port->Close();
  } else {
    AdoptTypeLocked(found);
  }
}

// Searches for a receiver: port -2 means the configured port, -1 means ports 1 to PortCount, and
// another value means that port. A given receiver name limits the probe to that type. The port
// lock is held throughout, which keeps Run from reading in the meantime.
bool SerialGpsReceiver::DetectPort(DetectionCancel* cancel, int port, const char16_t* receiver_name,
                                   const char16_t* test_section) {
  CountedLockGuard lock(m_port_lock);
  const std::u16string type = receiver_name != nullptr ? std::u16string(receiver_name)
                                                       : ReadText(m_settings, kDefaultGps, u"GPS", u"NMEA");
  const std::u16string device = ReadText(m_settings, type, u"Device", u"SerialPort");
  const std::u16string tests =
      test_section != nullptr ? std::u16string(test_section) : ReadText(m_settings, kDetection, u"Defaults", u"SerialPort");
  const std::vector<std::u16string> types = ProbeTypes(receiver_name);

  std::vector<int> ports;
  if (port == -2) {
    // A copy is read so that looking up the configured port leaves the current record alone.
    PortSettings configured = m_settings_record;
    configured.Read(m_settings, device);
    ports.push_back(configured.port);
  } else if (port == -1) {
    const int count = IniReadInt(kDetection, u"PortCount", m_settings, 6);
    for (int n = 1; n <= count; ++n) ports.push_back(n);
  } else {
    ports.push_back(port);
  }
  const int test_count = std::max(0, IniReadInt(kDetection, u"TestCount", m_settings, 4));

  m_settings_record.Read(m_settings, tests);
  bool found = false;
  std::u16string found_type;
  if (m_status.state == kStateReceiving && !ports.empty() && ports.front() == m_settings_record.port &&
      m_port->IsOpen()) {
    // Shortcut for a port that is already receiving: it is probed without being closed, and
    // success leaves the stored settings and the event untouched. If nothing answers, the full
    // search below follows.
    m_port->OpenAndConfigure(m_settings_record);
    found_type = Probe(types, m_settings_record.TimeoutSeconds() * 1000);
    if (!found_type.empty()) {
      AdoptTypeLocked(found_type);
      return true;
    }
  }
  m_status.receiver_name = u"Serial Port GPS";
  for (int candidate : ports) {
    m_port->Close();
    m_settings_record.port = candidate;
    // A port that cannot be opened is skipped. One that opened but refused these settings still
    // gets its attempts, because a later section may suit it.
    if (!m_port->OpenAndConfigure(m_settings_record) && !m_port->IsOpen()) continue;
    // Attempt 0 uses the test section alone and attempt n adds "SerialPort Try" n, so a TestCount
    // of 4 allows five attempts.
    for (int attempt = 0; attempt <= test_count && !found; ++attempt) {
      // Leaves only the attempts on this port. The next candidates are still opened but ask again
      // before probing, so the request must stay set to end the search.
      if (cancel != nullptr && cancel->ShouldCancel()) break;
      m_settings_record.Read(m_settings, tests);
      if (attempt > 0) m_settings_record.Read(m_settings, u"SerialPort Try" + Ascii(std::to_string(attempt)));
      // Set after both reads, because either section may contain a Port key that would replace the
      // candidate.
      m_settings_record.port = candidate;
      RefreshStatusLocked();
      const SerialPortStatus snapshot = m_status;
      status_signal.Emit(&snapshot);
      if (!m_port->OpenAndConfigure(m_settings_record)) continue;
      found_type = Probe(types, m_settings_record.TimeoutSeconds() * 1000);
      found = !found_type.empty();
    }
    if (found) break;
  }
  if (found) {
    RefreshStatusLocked();
    m_status.state = kStateDetected;
    m_status.receiver_name = ReadText(m_settings, found_type, u"Name", found_type.c_str());
    // Wakes Run from its one-second wait so that it takes over the open port at once. The event is
    // auto-reset, so it releases a single wait.
    SetEvent(m_connected);
    AdoptTypeLocked(found_type);
    // Links the type that answered to the device section, where the working port settings are then
    // saved, rather than to the section used for testing.
    IniWriteString(found_type, u"Device", device, m_settings);
    m_settings_record.Write(m_settings, device);
    return true;
  }
  RefreshStatusLocked();
  m_status.state = kStateNoReceiver;
  m_port->Close();
  m_settings_record.port = port;
  m_settings_record.Write(m_settings, device);
  return false;
}

// Body of the receiver thread. The first loop opens the port, the second reads, feeds the parser
// and emits a fix for each completed cycle, reopening the port after failures. The port lock
// covers port access and state but is released before each emission and wait, so that DetectPort
// can take the port in between.
void SerialGpsReceiver::Run() {
  const std::u16string type = ReadText(m_settings, kDefaultGps, u"GPS", u"NMEA");
  const std::u16string device = ReadText(m_settings, type, u"Device", u"SerialPort");
  uint64_t byte_ms_x1000 = 0;  // transmission time per byte in microseconds
  uint64_t silence_ms = 0;
  // Starts a new cycle and recomputes both durations, since a detection may have changed rate and
  // time-out. It reads the port and its settings, so it is called with the lock held. At 4800 baud
  // a byte takes 10000000 / 4800 = 2083 microseconds.
  const auto restart = [&] {
    m_parser.ResetCycle();
    // Ten bit times per byte at the rate the port really runs at (the settings may name one it refused).
    const DWORD baud = m_port->BaudRate() != 0 ? m_port->BaudRate() : CBR_4800;
    byte_ms_x1000 = 10000000ull / baud;
    silence_ms = static_cast<uint64_t>(m_settings_record.TimeoutSeconds()) * 1000;
  };
  const auto stop_requested = [&] { return WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0; };

  // Opens and probes the port until it answers or the receiver is stopped; false when stopped.
  m_port_lock.Enter();
  while (!m_port->IsOpen()) {
    OpenAndProbeLocked(device);
    if (m_port->IsOpen()) break;
    RefreshStatusLocked();
    m_port_lock.Leave();
    EmitState(kStateNoReceiver);
    EmitRecord(EmptyFix());
    // m_stop comes first because the wait reports the lowest signalled index, so a stop wins over
    // a simultaneous detection. Otherwise the next attempt follows after a second.
    const HANDLE handles[2] = {m_stop, m_connected};
    if (WaitForMultipleObjects(2, handles, FALSE, 1000) == WAIT_OBJECT_0) {
      EmitRecord(EmptyFix());
      return;
    }
    m_port_lock.Enter();
  }
  RefreshStatusLocked();
  restart();
  m_port_lock.Leave();
  uint64_t bytes_in_cycle = 0;
  uint64_t last_good = NowMs();

  char buffer[256];
  while (!stop_requested()) {
    m_port_lock.Enter();
    const int current = m_status.state;
    if (current == kStateSilent) {
      restart();
      bytes_in_cycle = 0;
      last_good = NowMs();
    } else if (current != kStateReceiving && current != kStateNoValidData) {
      m_port_lock.Leave();
      if (current == kStateNoReceiver) {
        EmitState(kStateNoReceiver);
        EmitRecord(EmptyFix());
      }
      const HANDLE handles[2] = {m_stop, m_connected};
      const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, 1000);
      if (woke == WAIT_OBJECT_0) break;
      m_port_lock.Enter();
      // Only a time-out calls for a new attempt. When m_connected ended the wait, DetectPort has
      // already opened the port and chosen the type.
      if (woke == WAIT_TIMEOUT) {
        OpenAndProbeLocked(device);
        RefreshStatusLocked();
        if (!m_port->IsOpen()) m_status.state = kStateNoReceiver;
      }
      // Bytes from before the interruption belong to a broken cycle and would falsify both the
      // parser's state and the transmission time.
      restart();
      bytes_in_cycle = 0;
      last_good = NowMs();
      if (!m_port->IsOpen()) {
        m_port_lock.Leave();
        continue;
      }
    }
    const uint64_t before = NowMs();
    const int got = m_port->Read(buffer, sizeof buffer);
    const uint64_t took = NowMs() - before;
    // Arriving bytes alone do not end kStateNoValidData; that takes a complete cycle, further
    // down.
    if (m_status.state != kStateNoValidData) RefreshStatusLocked();
    if (got == 0) {
      m_port->Close();
      RefreshStatusLocked();
      // A read that ends at the time-out is silence even when the layer clock measures it a few milliseconds short
      // (the port times out on the host's clock); a failing port answers at once.
      const bool early = took + kTimeoutSlackMs < silence_ms;
      m_port_lock.Leave();
      // With a time-out of 5000 ms, an empty read after 4950 ms is silence, as 4950 + 100 is not
      // below 5000, while one after 20 ms is a port error.
      if (early) {
        EmitState(kStatePortError);
      } else {
        EmitState(kStateSilent);
        last_good = NowMs();
      }
      EmitRecord(EmptyFix());
      continue;
    }
    if (got < 0) {
      m_port->Close();
      RefreshStatusLocked();
      m_port_lock.Leave();
      EmitState(kStatePortError);
      EmitRecord(EmptyFix());
      continue;
    }
    m_port_lock.Leave();
    m_parser.WriteLog(buffer, static_cast<size_t>(got));
    bytes_in_cycle += static_cast<uint64_t>(got);
    m_parser.Feed(buffer, static_cast<size_t>(got));
    if (m_parser.IsComplete()) {
      GpsFix fix;
      m_parser.ExtractGpsFields(&fix);
      // The fix was complete when its last byte left the receiver, not when the whole chunk had arrived here.
      const uint64_t transmission = (bytes_in_cycle * byte_ms_x1000 + 999) / 1000;
      // For 400 bytes at 4800 baud, 400 * 2083 microseconds round up to 834 ms, by which the tick
      // is moved back. Unsigned arithmetic keeps this right across the wrap of the tick counter.
      fix.tick -= static_cast<uint32_t>(transmission);
      m_parser.ResetCycle();
      bytes_in_cycle = 0;
      last_good = NowMs();
      {
        CountedLockGuard lock(m_port_lock);
        m_status.state = kStateReceiving;
      }
      EmitRecord(fix);
    } else if (NowMs() - last_good > silence_ms) {
      // Bytes arrive but no cycle has completed within the time-out. Restarting the interval
      // limits the empty record to one per time-out.
      last_good = NowMs();
      EmitRecord(EmptyFix());
      bool emit = false;
      {
        CountedLockGuard lock(m_port_lock);
        // A detection may have finished since the lock was released; its newly opened port is left
        // alone.
        if (m_status.state != kStateDetected) {
          m_status.state = kStateNoValidData;
          m_port->Close();
          RefreshStatusLocked();
          emit = true;
        }
      }
      if (emit) EmitState(kStateNoValidData);
    }
  }
}

// Yields a null pointer when the object cannot be allocated, so callers check before use.
SerialGpsReceiverPtr CreateSerialGpsReceiver(std::u16string_view settings_file) {
  return SerialGpsReceiverPtr(new (std::nothrow) SerialGpsReceiver(settings_file));
}

// ---- SerialPortList ----

int ComPortNumber(std::u16string_view name) {
  // "COM", decimal digits, ":" and nothing else. The number goes on as a signed 16-bit port (-1 and -2 mean no port
  // and every port), so a longer run of digits or a sign is not a port.
  constexpr std::u16string_view kPrefix = u"COM";
  if (name.size() < kPrefix.size() + 2 || name.substr(0, kPrefix.size()) != kPrefix || name.back() != u':') return -1;
  const std::u16string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - 1);
  // Five digits at most keep the sum below far from overflowing an int; the range check at the end
  // then rejects values such as 32768.
  if (digits.size() > 5) return -1;
  int number = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') return -1;
    number = number * 10 + (c - u'0');
  }
  return number <= 32767 ? number : -1;
}

// Rebuilds the list from the registry's active device entries and sets the cursor on the first
// port, so callers read that one before calling Next. If the registry key cannot be opened the
// list is empty.
void SerialPortList::ListSerialPorts() {
  m_ports.clear();
  HKEY active = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\Active", 0, KEY_READ, &active) != ERROR_SUCCESS) {
    m_cursor = m_ports.end();
    return;
  }
  const auto read_text = [](HKEY key, const char16_t* name) -> std::u16string {
    char16_t value[512] = {};
    // The size is in bytes and leaves out the last character, which keeps room for a terminator
    // the stored value may lack. A longer text makes the query fail and reads as empty.
    DWORD size = sizeof value - sizeof(char16_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      return std::u16string();
    }
    value[std::min<size_t>(size / sizeof(char16_t), 511)] = 0;
    return std::u16string(value);
  };
  for (DWORD index = 0;; ++index) {
    char16_t name[256] = {};
    // Set again on each pass, because the call overwrites it with the length of the name found.
    DWORD length = 255;
    if (RegEnumKeyExW(active, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY entry = nullptr;
    if (RegOpenKeyExW(active, name, 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
    const std::u16string port_name = read_text(entry, u"Name");
    const std::u16string key_path = read_text(entry, u"Key");
    RegCloseKey(entry);
    const int number = ComPortNumber(port_name);
    // Active entries also include drivers that are not serial ports; their names do not parse as
    // "COMn:".
    if (number < 0) continue;
    std::u16string description;
    if (!key_path.empty()) {
      HKEY device = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &device) == ERROR_SUCCESS) {
        description = read_text(device, u"FriendlyName");
        RegCloseKey(device);
        // Without a friendly name the last part of the key path is used: "Drivers\BuiltIn\Serial"
        // gives "Serial".
        if (description.empty()) {
          const size_t slash = key_path.rfind(u'\\');
          description = slash == std::u16string::npos ? key_path : key_path.substr(slash + 1);
        }
      }
    }
    m_ports.emplace(number, description);  // a port listed twice keeps its first description
  }
  RegCloseKey(active);
  m_cursor = m_ports.begin();
}

// False once the last port is passed, and again on further calls; the accessors then return -1 or
// empty text.
bool SerialPortList::Next() {
  if (m_cursor == m_ports.end()) return false;
  ++m_cursor;
  return m_cursor != m_ports.end();
}

int SerialPortList::Port() const { return m_cursor == m_ports.end() ? -1 : m_cursor->first; }

std::u16string SerialPortList::Description() const {
  return m_cursor == m_ports.end() ? std::u16string() : m_cursor->second;
}

// With the prefix "COM", port 1 described as "Serial" becomes "COM1: Serial".
std::u16string SerialPortList::Text(std::u16string_view prefix) const {
  if (m_cursor == m_ports.end()) return std::u16string();
  return std::u16string(prefix) + Ascii(std::to_string(m_cursor->first)) + u": " + m_cursor->second;
}
