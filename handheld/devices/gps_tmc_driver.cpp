/*
 * Connects the program to the receiver driver gpstmc.dll, which is loaded at run time and
 * announces news by messages to a hidden window. The message map leads each message to a handler,
 * which fetches the details from the driver, stores them under a lock and emits a signal. Traffic
 * groups and position sentences go into bounded queues instead, which callers empty by polling.
 * Init must succeed before tuning, and it needs the window and the function table that the
 * constructor sets up. Without a usable driver the object still exists, and its calls report
 * failure or zero.
 */
#include "handheld/devices/gps_tmc_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/kernel/debug.h"
#include "platform/kernel/module.h"
#include "platform/user/user.h"

using namespace gpstmc;

namespace {

constexpr char16_t kSeparators[] = u" .-(;,/";

// The loop ends at the terminator, so 0 itself is not a separator.
bool IsSeparator(char16_t c) {
  for (const char16_t* s = kSeparators; *s != 0; ++s) {
    if (*s == c) return true;
  }
  return false;
}

// ASCII and Latin-1 letters; the multiplication and division signs and the German sharp s have no partner.
char16_t Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // These small letters lie 32 above their capitals: 0xF6 becomes 0xD6. 0xFF is left out because
  // its capital is not in Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}
char16_t Lower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

// The cast checks nothing, so Fn must match the exported function's real signature. A name that is
// not found stays null, which LoadDriver tests for.
template <class Fn>
Fn Bind(HMODULE module, const char16_t* name) {
  return reinterpret_cast<Fn>(GetProcAddressW(module, name));
}

// Appends text to a queue and drops from its front down to `limit` bytes, a whole `unit` at a time.
void AppendBounded(std::string& queue, const char* text, size_t length, size_t limit, size_t unit) {
  queue.append(text, length);
  if (queue.size() <= limit) return;
  size_t excess = queue.size() - limit;
  // Rounds up to whole units so that no partial line is left by the cut: 5 bytes too many with a
  // unit of 17 become (5 + 16) / 17 * 17 = 17. The queue may therefore end up below the limit.
  if (unit > 1) excess = (excess + unit - 1) / unit * unit;
  // Rounding up can exceed what is there, hence the minimum. The oldest data goes and the newest
  // stays.
  queue.erase(0, std::min(excess, queue.size()));
}

}  // namespace

// Capitalises the first letter and each letter after a separator and lowers the rest, in place:
// "BAD-TÖLZ (SÜD)" becomes "Bad-Tölz (Süd)". Text behind an embedded NUL is left as it was.
void NormaliseName(std::u16string& name) {
  bool after_separator = true;
  for (char16_t& c : name) {
    if (c == 0) break;
    c = after_separator ? Upper(c) : Lower(c);
    after_separator = IsSeparator(c);
  }
  const size_t length = std::char_traits<char16_t>::length(name.c_str());
  // Undoes the lowering for names that begin with AD, AK or AS as a word of its own: "AK KÖLN" is
  // "Ak Köln" after the loop and "AK Köln" here. At least one character must follow the space.
  if (length > 3 && name[0] == u'A' && name[2] == u' ' && (name[1] == u'd' || name[1] == u'k' || name[1] == u's')) {
    name[1] = Upper(name[1]);
  }
}

// A null begin gives an empty string. With end null or before begin, the text is read up to its
// terminator, so the caller must then make sure there is one.
std::u16string WideStringFromRange(const char16_t* begin, const char16_t* end) {
  if (begin == nullptr) return std::u16string();
  std::u16string copy = end != nullptr && end >= begin ? std::u16string(begin, end) : std::u16string(begin);
  NormaliseName(copy);
  return copy;
}

namespace {
struct ProcessBinding {
  std::mutex mutex;
  six::RefCntPtr<GpsTmcDriver> binding;
};
// A local static is built on first use, and the language guards that against concurrent first
// calls.
ProcessBinding& TheProcessBinding() {
  static ProcessBinding holder;
  return holder;
}
}  // namespace

six::RefCntPtr<GpsTmcDriver> GpsTmcDriver::Instance() {
  // Whoever else holds a reference keeps the binding until they let go.
  ProcessBinding& holder = TheProcessBinding();
  std::lock_guard<std::mutex> guard(holder.mutex);
  // Created under the lock, so that concurrent first callers share one binding. The GpsTmcDriver
  // constructor must not call Instance(), as this mutex cannot be locked twice by the same thread.
  if (!holder.binding) holder.binding = six::RefCntPtr<GpsTmcDriver>(new GpsTmcDriver());
  return holder.binding;
}

void GpsTmcDriver::ReleaseInstance() {
  six::RefCntPtr<GpsTmcDriver> last;
  {
    ProcessBinding& holder = TheProcessBinding();
    std::lock_guard<std::mutex> guard(holder.mutex);
    // The copy keeps the count above zero while the holder is cleared. A later Instance() makes a
    // new binding even if someone still holds the old one.
    last = holder.binding;
    holder.binding = six::RefCntPtr<GpsTmcDriver>();
  }
  // `last` goes here, outside the lock: the binding's end unloads the driver and may wait for its threads.
}

GpsTmcDriver::GpsTmcDriver() : m_window(DisplayFlavour::kHandheld) {
  // The handlers are connected before the window exists and before the driver is loaded, so no
  // message can arrive without its handler.
  MessageMap& messages = m_window.Messages();
  messages.Connect(kMsgFrequency, this, &GpsTmcDriver::OnFrequency);
  messages.Connect(kMsgNoFix, this, &GpsTmcDriver::OnNoFix);
  messages.Connect(kMsgRdsGroup, this, &GpsTmcDriver::OnRdsGroup);
  messages.Connect(kMsgRadiotext, this, &GpsTmcDriver::OnRadiotext);
  messages.Connect(kMsgStation, this, &GpsTmcDriver::OnStation);
  messages.Connect(kMsgAltFrequencies, this, &GpsTmcDriver::OnAltFrequencies);
  messages.Connect(kMsgSentences, this, &GpsTmcDriver::OnSentences);
  const RECT rect{0, 0, 1, 1};
  if (HWND window = m_window.Create(0, 0, rect, nullptr, nullptr); window != nullptr) {
    SetWindowTextW(window, u"GpsTmcNotify");
    ShowWindow(window, SW_HIDE);
  } else {
    OutputDebugStringA("GpsTmcDriver: cannot create the notification window\n");
  }
  LoadDriver();
}

GpsTmcDriver::~GpsTmcDriver() {
  // The driver is shut down while its code is still loaded, and the window goes last because Init
  // gave the driver its handle.
  Uninit();
  if (m_library != nullptr) FreeLibrary(m_library);
  m_library = nullptr;
  m_links.Clear();
  m_window.Destroy();
}

void GpsTmcDriver::LoadDriver() {
  // The layer resolves the bare name in the program folder only, so no other folder can plant a driver.
  HMODULE library = LoadLibraryW(u"gpstmc.dll");
  if (library == nullptr) {
    OutputDebugStringA("GpsTmcDriver: no gpstmc.dll in the program folder; working without the receiver driver\n");
    return;
  }
  // Filled in a local table first, so that m_fn and m_library are set together or not at all. The
  // handlers rely on this: a non-null m_library means that every function pointer is valid.
  Functions fn;
  fn.init = Bind<InitFn>(library, u"GpsTmc_Init");
  fn.uninit = Bind<UninitFn>(library, u"GpsTmc_Uninit");
  fn.control_tuner = Bind<ControlTunerFn>(library, u"GpsTmc_ControlTuner");
  fn.get_tuner_frequency = Bind<GetTunerFrequencyFn>(library, u"GpsTmc_GetTunerFrequency");
  fn.get_rds_station = Bind<GetRdsStationFn>(library, u"GpsTmc_GetRdsStation");
  fn.get_rds_af = Bind<GetRdsAfFn>(library, u"GpsTmc_GetRdsAF");
  fn.get_rds_health = Bind<GetRdsHealthFn>(library, u"GpsTmc_GetRdsHealth");
  fn.get_radiotext = Bind<GetRadiotextFn>(library, u"GpsTmc_GetRadiotext");
  fn.get_rds_time = Bind<GetRdsTimeFn>(library, u"GpsTmc_GetRdsTime");
  fn.read_raw_gga = Bind<ReadRawFn>(library, u"GpsTmc_ReadRawGGA");
  fn.read_raw_vtg = Bind<ReadRawFn>(library, u"GpsTmc_ReadRawVTG");
  fn.read_raw_rmc = Bind<ReadRawFn>(library, u"GpsTmc_ReadRawRMC");
  fn.get_tmc_health = Bind<GetTmcHealthFn>(library, u"GpsTmc_GetTmcHealth");
  const bool complete = fn.init && fn.uninit && fn.control_tuner && fn.get_tuner_frequency && fn.get_rds_station &&
                        fn.get_rds_af && fn.get_rds_health && fn.get_radiotext && fn.get_rds_time &&
                        fn.read_raw_gga && fn.read_raw_vtg && fn.read_raw_rmc && fn.get_tmc_health;
  if (!complete) {
    OutputDebugStringA("GpsTmcDriver: gpstmc.dll lacks one of the driver functions; working without it\n");
    FreeLibrary(library);
    return;
  }
  m_fn = fn;
  m_library = library;
}

bool GpsTmcDriver::Tune(int mode, int frequency_value) {
  if (!Ready()) return false;
  {
    // The old station's data is cleared before the driver is told to tune; clearing it afterwards
    // could wipe what a message had already stored for the new one.
    CountedLockGuard lock(m_state_lock);
    m_frequency = 0;
    m_pi = 0;
    m_radiotext.clear();
    m_station_name.clear();
  }
  m_fn.control_tuner(mode, frequency_value);
  return true;
}

bool GpsTmcDriver::Retune() {
  if (!Ready()) return false;
  int current = 0;
  {
    CountedLockGuard lock(m_state_lock);
    // Copied out first, because Tune sets m_frequency to 0 and takes the same lock.
    current = m_frequency;
  }
  return Tune(kTuneRetune, current);
}

int GpsTmcDriver::GetTunerFrequency() {
  if (!Ready()) return 0;
  int value = 0;
  m_fn.get_tuner_frequency(&value);
  CountedLockGuard lock(m_state_lock);
  m_frequency = value;
  return value;
}

// A result of 0 can also mean that the driver is not ready.
int GpsTmcDriver::GetTmcHealth() { return Ready() ? m_fn.get_tmc_health() : 0; }
int GpsTmcDriver::GetRdsHealth() { return Ready() ? m_fn.get_rds_health() : 0; }
bool GpsTmcDriver::HasRdsGroups() { return m_groups_seen; }

bool GpsTmcDriver::Init(int port, int baud, bool log, int frequency_value) {
  // The settings are stored before anything can fail, so that Reinit can repeat an attempt that
  // did not succeed.
  m_port = port;
  m_baud = baud;
  m_log = log;
  m_last_frequency = frequency_value;
  if (m_library == nullptr) return false;
  const int result = m_fn.init(m_window.Handle(), port + (log ? kPortLogFlag : 0), baud, kInitOptions);
  m_initialised = result == 0;
  // Set on success, so that reads return 0 for an empty queue from the start instead of -1.
  m_data_received = result == 0;
  // A frequency of 0 means that none is given, and tuning starts at 880. The result of Init does
  // not depend on this step.
  if (m_initialised) Tune(kTuneTo, frequency_value != 0 ? frequency_value : 880);
  return m_initialised;
}

void GpsTmcDriver::Uninit() {
  if (!Ready()) return;
  m_fn.uninit();
  m_initialised = false;
}

bool GpsTmcDriver::Reinit() {
  // With -1 as last frequency nothing happens, not even the shutdown. Otherwise the driver returns
  // to the frequency given to Init or a later one stored by OnStation.
  if (m_last_frequency == -1) return false;
  Uninit();
  return Init(m_port, m_baud, m_log, m_last_frequency);
}

// Returns -1 while no data has been received and 0 when there is nothing to copy. Otherwise it
// moves out up to `size` bytes without a terminator: 40 queued bytes and a buffer of 34 return 34
// and leave 6.
int GpsTmcDriver::TakeQueued(std::string& queue, CountedLock& lock, char* buffer, int size) {
  if (!m_data_received) return -1;
  if (buffer == nullptr || size <= 0) return 0;
  CountedLockGuard guard(lock);
  const size_t n = std::min(queue.size(), static_cast<size_t>(size));
  std::memcpy(buffer, queue.data(), n);
  queue.erase(0, n);
  return static_cast<int>(n);
}

int GpsTmcDriver::ReadRdsGroups(char* buffer, int size) { return TakeQueued(m_groups, m_group_lock, buffer, size); }
int GpsTmcDriver::ReadSentences(char* buffer, int size) {
  return TakeQueued(m_sentences, m_sentence_lock, buffer, size);
}

std::u16string GpsTmcDriver::StationName() {
  // The returned copy is made before the guard is released, so a handler cannot change the string
  // halfway.
  CountedLockGuard lock(m_state_lock);
  return m_station_name;
}
std::u16string GpsTmcDriver::Radiotext() {
  CountedLockGuard lock(m_state_lock);
  return m_radiotext;
}
int GpsTmcDriver::PiCode() {
  CountedLockGuard lock(m_state_lock);
  return m_pi;
}

void GpsTmcDriver::OnFrequency(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  m_data_received = true;
  if (m_library == nullptr) return;
  int value = 0;
  m_fn.get_tuner_frequency(&value);
  {
    CountedLockGuard lock(m_state_lock);
    m_frequency = value;
  }
  if (w_param != 0) {
    // A station check: groups stay back until the station's TMC system information has been seen.
    m_checking = true;
    m_suppress = true;
    m_groups_seen = false;
  }
  if (value == kBandEnd) {
    // The end of the band is reported through the station signal, with PI code 0 and no name, and
    // not as a frequency.
    station.Emit(kBandEnd, 0, std::u16string());
  } else {
    frequency.Emit(value);
  }
}

// Leaves m_data_received as it is, so this message alone does not turn a read's -1 into 0.
void GpsTmcDriver::OnNoFix(WPARAM, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  no_fix.Emit();
}

void GpsTmcDriver::OnRdsGroup(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  *handled = true;
  m_data_received = true;
  // Each parameter carries two 16-bit blocks, the earlier one in the low half. The masks remove
  // any sign extension of the LPARAM.
  const auto wide = static_cast<uint64_t>(w_param);
  const auto long_value = static_cast<uint64_t>(l_param);
  const unsigned block_a = wide & 0xFFFF;
  const unsigned block_b = (wide >> 16) & 0xFFFF;
  const unsigned block_c = long_value & 0xFFFF;
  const unsigned block_d = (long_value >> 16) & 0xFFFF;
  const unsigned type = block_b >> 8;  // group type code in bits 7-4, version bit 3
  // The mask drops the low three bits, which are not part of the group type: block B 0x3536 gives
  // 0x35 and then 0x30, a 3A group, whereas 0x38 would be 3B.
  const bool is_3a = (type & 0xF8) == 0x30;
  if (!m_groups_seen || m_checking) {
    if (!is_3a && block_c < 0x4000) m_groups_seen = true;
    if (is_3a && m_checking) {
      // The first 3A group decides the station check, and later ones are not examined. Bits 6 to
      // 11 of block C hold the table number: 0x0050 gives 1 and is accepted, and that group is
      // itself queued below. After a rejection groups stay back until a later check accepts a
      // station.
      m_checking = false;
      if (((block_c >> 6) & 0x3F) == 0) {
        // Location table 0: no usable traffic service on this station.
        m_suppress = true;
        service_rejected.Emit();
        return;
      }
      m_suppress = false;
    }
  }
  if (m_suppress) return;
  char line[kGroupLineBytes + 1];
  // Sixteen hex digits and a line feed; the terminator needs the extra byte in the buffer but is
  // not queued.
  std::snprintf(line, sizeof line, "%04X%04X%04X%04X\n", block_a, block_b, block_c, block_d);
  CountedLockGuard lock(m_group_lock);
  AppendBounded(m_groups, line, kGroupLineBytes, kGroupQueueLimit, kGroupLineBytes);
}

void GpsTmcDriver::OnRadiotext(WPARAM, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  m_data_received = true;
  if (m_library == nullptr) return;
  // The driver's terminator is not trusted: the buffer is zeroed and its last element forced to 0.
  char16_t buffer[kRadiotextChars] = {};
  m_fn.get_radiotext(buffer);
  buffer[kRadiotextChars - 1] = 0;
  std::u16string text = WideStringFromRange(buffer, nullptr);
  {
    CountedLockGuard lock(m_state_lock);
    m_radiotext = text;
  }
  // Emitted from the local copy after the lock is released, so a receiver that calls back into
  // this object does not do so with the lock held.
  radiotext.Emit(text);
}

void GpsTmcDriver::OnStation(WPARAM, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  m_data_received = true;
  if (m_library == nullptr) return;
  int pi = 0;
  char16_t buffer[kStationNameChars] = {};
  m_fn.get_rds_station(&pi, buffer);
  buffer[kStationNameChars - 1] = 0;
  std::u16string name = WideStringFromRange(buffer, nullptr);
  int value = 0;
  m_fn.get_tuner_frequency(&value);
  {
    CountedLockGuard lock(m_state_lock);
    m_pi = pi;
    m_station_name = name;
    m_frequency = value;
  }
  station.Emit(value, pi, name);
  // Only a station with TMC health 2 becomes the one that Reinit returns to.
  if (GetTmcHealth() == 2) m_last_frequency = value;
}

void GpsTmcDriver::OnAltFrequencies(WPARAM, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  m_data_received = true;
  if (m_library == nullptr) return;
  int values[kAltFrequencyCount] = {};
  m_fn.get_rds_af(values);
  std::vector<int> list;
  for (int value : values) {
    // The first value below 881 ends the list, as the zeros in unfilled slots do: 895, 1012, 0
    // gives two entries. An empty list is emitted too.
    if (value < 881) break;
    list.push_back(value);
  }
  alternative_frequencies.Emit(list);
}

void GpsTmcDriver::OnSentences(WPARAM, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  m_data_received = true;
  if (m_library == nullptr) return;
  char buffer[kSentenceBytes];
  // Held over both reads, so that a polling reader cannot take the queue between the two
  // sentences.
  CountedLockGuard lock(m_sentence_lock);
  for (ReadRawFn read : {m_fn.read_raw_gga, m_fn.read_raw_vtg}) {
    std::memset(buffer, 0, sizeof buffer);
    if (read(buffer, kSentenceBytes) == 0) continue;
    buffer[kSentenceBytes - 1] = 0;
    // The forced terminator bounds strlen. With a unit of 1 the limit may cut through a sentence,
    // so the front of a full queue can begin in the middle of one.
    AppendBounded(m_sentences, buffer, std::strlen(buffer), kSentenceQueueLimit, 1);
  }
}
