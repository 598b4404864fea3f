/*
 * Keeps the trip logbook, a tab-separated text table with one row per trip start, stop or
 * intermediate check and a running continuation row. OnPosition adds up the distance under the
 * lock, while StartStopTrip and OnTimer decide which row is due and hand it to WriteRecord. That
 * method reads the whole table, appends the row or puts it in place of the last line, writes the
 * table back and repeats this on the add-on's copy. Dialogs, clock, texts and place lookup come
 * through LogbookServices, with the device's own versions defined here. A trip has to be started
 * before the timer or a stop writes anything.
 */
#include "handheld/navigation/trip_logbook.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/platform_wrappers.h"
#include "handheld/navigation/destination_list.h"
#include "handheld/toolkit/message_dialogs.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/files.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/systime.h"
#include "platform/user/input.h"
#include "platform/user/user_types.h"

namespace {

// Label and caption strings of the language library.
constexpr unsigned kFirstCaption = 1152;
constexpr unsigned kLastCaption = 1161;
constexpr unsigned kStartLabel = 1162;
constexpr unsigned kIntermediateLabel = 1163;
constexpr unsigned kContinuationLabel = 1164;
constexpr unsigned kEndLabel = 1165;
constexpr int32_t kEntryMessage = 1123;
constexpr int32_t kStopMessage = 1172;
// The strings are loaded into 64-character fields.
constexpr int kTextLimit = 64;
// Steps this short are the receiver's noise, not driving.
constexpr double kMinimumStepMetres = 1.5;
// A logbook larger than this is not read back into memory to extend it: years of daily trips take a few MB.
constexpr uintmax_t kMaxLogbookBytes = 64u << 20;
// An add-on copy whose first bytes hold a zero byte is no text table.
constexpr size_t kTextProbeBytes = 4096;

void DebugLine(const std::string& text) {
  OutputDebugStringW(platform::Utf8ToUtf16("logbook: " + text).c_str());
}

// Widens byte by byte, which is right for plain ASCII; the callers pass digits, signs and points.
std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// A value that is not finite is written as zero, and one too long for the buffer as "0", so a cell
// always holds a number. Fixed(48.123456, 5) gives "48.12346". The decimal sign is a point
// whatever the locale.
std::u16string Fixed(double value, int decimals) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, std::isfinite(value) ? value : 0.0, std::chars_format::fixed,
                    decimals);
  return result.ec == std::errc() ? Ascii(std::string_view(buffer, result.ptr - buffer)) : u"0";
}

// Kilometres with one decimal and a decimal comma.
std::u16string Kilometres(double metres) {
  // 12345 m becomes 12.345, then "12.3", then "12,3".
  std::u16string text = Fixed(metres / 1000.0, 1);
  const size_t point = text.find(u'.');
  if (point != std::u16string::npos) text[point] = u',';
  return text;
}

// A missing file is fine and starts a new table. An unusable one must not be written over, so the
// caller drops the row or skips the copy.
enum class FileState { kMissing, kRead, kUnusable };

// The file's bytes, when it can be read and rewritten.
FileState ReadTable(const std::u16string& path, std::string& bytes, std::string& why) {
  const std::string host = platform::HostPathW(path);
  std::error_code error;
  // The link itself is examined, not its target, so a symbolic link is refused below as not being
  // a regular file.
  const std::filesystem::file_status status = std::filesystem::symlink_status(host, error);
  if (error || status.type() == std::filesystem::file_type::not_found) {
    bytes.clear();
    return FileState::kMissing;
  }
  if (status.type() != std::filesystem::file_type::regular) {
    why = "not a file";
    return FileState::kUnusable;
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    why = "read-only";
    return FileState::kUnusable;
  }
  const uintmax_t size = std::filesystem::file_size(host, error);
  if (error || size > kMaxLogbookBytes) {
    why = error ? "unreadable" : "too large";
    return FileState::kUnusable;
  }
  std::ifstream in(host, std::ios::binary);
  if (!in) {
    why = "unreadable";
    return FileState::kUnusable;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return FileState::kRead;
}

bool LooksLikeText(const std::string& bytes) {
  if (bytes.rfind("MZ", 0) == 0 || bytes.rfind("\x7F" "ELF", 0) == 0) return false;
  // A text without a zero byte gives npos, which is larger than the limit and so passes. A first
  // zero at offset 4095 fails, one at 4096 passes, and an empty file counts as text.
  return bytes.find('\0') >= kTextProbeBytes;
}

// Where the last line of the table starts (after the line feed before it, or at the file start) and N, the bytes
// from that line feed to the end.
size_t LastLineStart(const std::string& text, size_t& n) {
  // For "ab\ncd\n" the closing feed is skipped, the feed at 2 is found, the start is 3 and n is 4,
  // which counts the feeds on both sides of "cd". With a single line "cd\n" the start is 0 and n
  // is 3.
  size_t end = text.size();
  if (end > 0 && text[end - 1] == '\n') --end;
  const size_t feed = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
  if (feed == std::string::npos) {
    n = text.size();
    return 0;
  }
  n = text.size() - feed;
  return feed + 1;
}

// The table with the row appended, or in place of its last line. A table that does not end with a line feed gets
// one first, so the row always stands on its own line.
std::string WithRow(const std::string& text, const std::string& row, bool replace) {
  // Replacing in "ab\ncd\n" with row "ef" gives "ab\nef\n". An empty table has no line to replace,
  // so the row is appended instead.
  if (replace && !text.empty()) {
    size_t n = 0;
    const size_t start = LastLineStart(text, n);
    return text.substr(0, start) + row + "\n";
  }
  std::string out = text;
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out + row + "\n";
}

// One debug line per row written, naming its label's string id: the flows follow the rows by them.
void Logged(bool written, unsigned label) {
  if (written) DebugLine(std::to_string(label));
}

bool Store(const std::u16string& path, const std::string& bytes) {
  // The logbook is a location history: a new one is the owner's alone (a replaced one keeps its own mode).
  constexpr uint32_t kOwnerOnly = 0600;
  if (platform::ReplaceFileContents(platform::HostPathW(path), bytes, kOwnerOnly)) return true;
  DebugLine("row dropped: cannot write " + platform::Utf16ToUtf8(path));
  return false;
}

}  // namespace

// ---- device services ----

DeviceLogbookServices::DeviceLogbookServices(std::function<Onboard::IOnboardServerPtr()> server)
    : m_server(std::move(server)) {}

// Each lookup that fails returns what has been gathered so far, so a row can still be written with
// empty place cells.
LogbookPlace DeviceLogbookServices::PlaceAt(int32_t element_id) {
  LogbookPlace place;
  const Onboard::IOnboardServerPtr server = m_server ? m_server() : Onboard::IOnboardServerPtr();
  if (!server || element_id == -1) return place;
  RouteEnginePtr engine = server->QueryRetrievalEngine();
  if (!engine) return place;
  MapObjectHandlePtr object = engine->GetObjectByKey(element_id);
  if (!object) return place;
  place.street = object->NameText();
  const int32_t city = CityAreaOf(*object);
  if (city != -1) place.city = engine->GetAreaName(city);
  HouseNumberInfo numbers;
  if (object->GetHouseNumbers(numbers)) {
    // The right side's numbers are preferred and the left side's serve when there are none on the
    // right. The first number of that side stands for the whole street piece.
    const HouseNumberArray& side = !numbers.right.empty() ? numbers.right : numbers.left;
    if (!side.empty() && side.front().IsValid()) place.house_number = Ascii(std::to_string(side.front().number));
  }
  return place;
}

std::u16string DeviceLogbookServices::Text(unsigned id) { return LoadResourceString(id, kTextLimit); }

uint32_t DeviceLogbookServices::Now() { return static_cast<uint32_t>(CurrentTimeSeconds()); }

std::u16string DeviceLogbookServices::Date() {
  WCHAR buffer[128] = {};
  // A null time means the current date, and user overrides are ignored, so personal settings do
  // not change the format within the table. The zeroed buffer yields an empty text if the call
  // fails.
  GetDateFormatW(LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, nullptr, nullptr, buffer, 128);
  return buffer;
}

std::u16string DeviceLogbookServices::Time() {
  WCHAR buffer[128] = {};
  GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, nullptr, nullptr, buffer, 128);
  return buffer;
}

std::optional<std::u16string> DeviceLogbookServices::AskStart(HWND owner) {
  ValueDlg1 dialog(kEntryMessage, u"", u"ValueDlg");
  if (dialog.DoModal(owner) != IDOK) return std::nullopt;
  return dialog.Text();
}

bool DeviceLogbookServices::ConfirmStop(HWND owner) {
  StopLogDlg dialog(kStopMessage);
  return dialog.DoModal(owner) == IDOK;
}

LogbookCheck DeviceLogbookServices::AskCheck(HWND owner, std::u16string& text) {
  ValueDlg1 dialog(true, kEntryMessage, u"");
  const INT_PTR result = dialog.DoModal(owner);
  // The text is handed back for each outcome, because StartStopTrip writes it into the row for a
  // check as well as for a stop.
  text = dialog.Text();
  // Enter is recorded as "EnterCheck", whatever the dialog returned.
  if (dialog.Result() == 1125) return LogbookCheck::kEnterCheck;
  if (result == 1124) return LogbookCheck::kStopLog;
  return LogbookCheck::kCancelled;
}

bool DeviceLogbookServices::AddOnInstalled() { return IsLogbookAddOnInstalled(); }

bool IsLogbookAddOnInstalled() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Apps\\Ardwyn Pellaton", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  DWORD type = 0;
  DWORD size = 0;
  // With no data buffer the query just tells whether the value exists; its type and content do not
  // matter.
  const bool present = RegQueryValueExW(key, u"Instl", nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return present;
}

// 3725 seconds give "01:02:05". Hours are not wrapped into days and may take more than two digits:
// 360000 seconds give "100:00:00".
std::u16string FormatLogbookDuration(uint32_t seconds) {
  const uint32_t hours = seconds / 3600;
  std::u16string text = hours < 10 ? u"0" : u"";
  text += Ascii(std::to_string(hours));
  const uint32_t minutes = seconds / 60 % 60;
  const uint32_t rest = seconds % 60;
  text += minutes < 10 ? u":0" : u":";
  text += Ascii(std::to_string(minutes));
  text += rest < 10 ? u":0" : u":";
  text += Ascii(std::to_string(rest));
  return text;
}

// ---- the logbook ----

Logbook::Logbook(LogbookServices& services) : m_services(services), m_add_on(services.AddOnInstalled()) {
  // The add-on is asked for once, during construction, so one installed later is noticed by the
  // next Logbook object.
  Reset();
}

Logbook::~Logbook() = default;

// Zero doubles as "not set yet": OnPosition takes the position 0/0 as having no previous point,
// and WriteRecord starts the clocks when m_trip_start is 0. The recording flag is not touched
// here; StartStopTrip switches it.
void Logbook::Reset() {
  CountedLockGuard guard(m_lock);
  m_last_longitude = 0;
  m_last_latitude = 0;
  m_trip_distance = 0;
  m_distance_at_last_row = 0;
  m_last_leg_distance = 0;
  m_trip_start = 0;
  m_leg_start = 0;
  m_previous_leg_start = 0;
  m_continuations = 0;
}

double Logbook::TripDistance() const {
  CountedLockGuard guard(m_lock);
  return m_trip_distance;
}

bool Logbook::Recording() const { return m_recording.load(); }

// The integers are read as flags: kind is stop, value1 asks for a dialog, value2 marks an
// intermediate stop. While recording, 1/0/0 thus ends the trip without a question and 0/0/1 writes
// an intermediate row.
void Logbook::RecordEvent(HWND main_window, const GpsData& position, int32_t kind, int32_t value1, int32_t value2) {
  StartStopTrip(main_window, position, kind != 0, value1 != 0, value2 != 0);
}

void Logbook::RecordPoint(float longitude, float latitude) { OnPosition(longitude, latitude); }

void Logbook::OnTimer(HWND, const GpsData& position) {
  if (m_recording) Logged(WriteRecord(position, true, u"", u"", false), kContinuationLabel);
}

bool Logbook::OnPosition(float longitude, float latitude) {
  if (!std::isfinite(longitude) || !std::isfinite(latitude)) return false;
  CountedLockGuard guard(m_lock);
  // The first position after a Reset just sets the starting point, so the way from 0/0 to the
  // vehicle is not counted as driven.
  if (m_last_longitude == 0 && m_last_latitude == 0) {
    m_last_longitude = longitude;
    m_last_latitude = latitude;
    return false;
  }
  if (m_last_longitude == longitude && m_last_latitude == latitude) return true;
  const double step = GreatCircleDistance(m_last_longitude, m_last_latitude, longitude, latitude);
  // A short step is left out of the sum, but the last position moves along all the same. Ten steps
  // of 1 m therefore add nothing, and the noise of a parked vehicle does not pile up.
  if (step > kMinimumStepMetres) m_trip_distance += step;
  m_last_longitude = longitude;
  m_last_latitude = latitude;
  return true;
}

// The leading feed leaves a blank line between trips. Ten captions plus Lon and Lat name the
// twelve cells WriteRecord builds, so a change to the columns has to be made in both places. The
// start label ends the text without a feed because it is the first cell of the start row.
std::u16string Logbook::TripHeader() {
  std::u16string header = u"\n";
  for (unsigned id = kFirstCaption; id <= kLastCaption; ++id) header += m_services.Text(id) + u"\t";
  header += u"Lon\tLat\n";
  return header + m_services.Text(kStartLabel);
}

bool Logbook::StartStopTrip(HWND owner, const GpsData& position, bool stop, bool with_dialog, bool intermediate) {
  if (GetCursor() == LoadCursorW(nullptr, MAKEINTRESOURCEW(kIdcWait))) SetCursor(nullptr);
  const bool recording = m_recording;
  if (!recording && !stop && !intermediate) {
    const std::optional<std::u16string> text = m_services.AskStart(owner);
    // A cancelled question returns before Reset, so the figures of the previous trip stay as they
    // were.
    if (!text) return false;
    Reset();
    Logged(WriteRecord(position, false, *text, TripHeader(), false), kStartLabel);
    // Set after the start row is handled, so a timer tick in the meantime cannot put a
    // continuation row ahead of it.
    m_recording = true;
    return true;
  }
  if (!recording) return false;
  if (stop) {
    if (with_dialog && !m_services.ConfirmStop(owner)) return true;
    Logged(WriteRecord(position, false, u"", m_services.Text(kEndLabel), true), kEndLabel);
    m_recording = false;
    return false;
  }
  if (!with_dialog) {
    if (!intermediate) {
      m_recording = false;
      return false;
    }
    // The intermediate row takes the place of the provisional continuation row, if there is one.
    // The continuation row written next is appended and opens the new leg, and the following timer
    // ticks then overwrite it.
    Logged(WriteRecord(position, false, u"", m_services.Text(kIntermediateLabel), true), kIntermediateLabel);
    Logged(WriteRecord(position, true, u"", u"", false), kContinuationLabel);
    return true;
  }
  std::u16string text;
  switch (m_services.AskCheck(owner, text)) {
    case LogbookCheck::kStopLog:
      Logged(WriteRecord(position, false, text, m_services.Text(kEndLabel), true), kEndLabel);
      m_recording = false;
      return false;
    case LogbookCheck::kEnterCheck:
      Logged(WriteRecord(position, false, text, m_services.Text(kIntermediateLabel), true), kIntermediateLabel);
      Logged(WriteRecord(position, true, u"", u"", false), kContinuationLabel);
      return true;
    case LogbookCheck::kCancelled:
      break;
  }
  return false;
}

bool Logbook::WriteRecord(const GpsData& position, bool continuation, const std::u16string& value,
                          std::u16string label, bool leg_end) {
  // The count tells the first continuation row of a leg, which is appended, from later ones, which
  // replace it. m_provisional notes that the table ends with such a row, so that the row ending
  // the leg can take its place.
  if (continuation) {
    label += m_services.Text(kContinuationLabel);
    m_provisional = true;
    ++m_continuations;
  } else if (leg_end) {
    m_continuations = 0;
  }

  LogbookPlace place;
  if (position.segment_id != -1) place = m_services.PlaceAt(position.segment_id);
  label += u"\t" + value + u"\t" + place.city + u"\t" + place.street;
  if (!place.house_number.empty()) label += u"  " + place.house_number;
  label += u"\t";

  const std::u16string path = LogbookFilePath(false);
  std::string table;
  std::string why;
  // Checked before the clocks and distances are advanced, so a row dropped here leaves its time
  // and metres to the next one.
  if (ReadTable(path, table, why) == FileState::kUnusable) {
    DebugLine("row dropped: " + platform::Utf16ToUtf8(path) + " is " + why);
    return false;
  }

  const std::u16string date = m_services.Date();
  const std::u16string time = m_services.Time();
  const uint32_t now = m_services.Now();
  bool replace = false;
  uint32_t trip_seconds = 0;
  uint32_t leg_seconds = 0;
  double leg_distance = 0;
  double trip_distance = 0;
  {
    CountedLockGuard guard(m_lock);
    if (m_trip_start == 0) m_trip_start = m_leg_start = m_previous_leg_start = now;
    // Two cases replace the last line: the second or a later continuation row of a leg, and a leg
    // end that follows a continuation row. Anything else is appended.
    replace = (continuation && m_continuations >= 2) || (leg_end && m_provisional);
    // A replacing row covers the whole leg, so its start is taken back to that of the replaced
    // row. With a trip start at 100, a row at 160 shows 60 s; the one at 220 replaces it, goes
    // back to 100 and shows 120 s.
    if (replace) m_leg_start = m_previous_leg_start;
    // The difference is taken in whichever order is positive, since the unsigned values would wrap
    // to a huge duration if the clock had been set back.
    trip_seconds = now >= m_trip_start ? now - m_trip_start : m_trip_start - now;
    leg_seconds = now >= m_leg_start ? now - m_leg_start : m_leg_start - now;
    m_previous_leg_start = m_leg_start;
    m_leg_start = now;
    leg_distance = m_trip_distance - m_distance_at_last_row;
    // The distance follows the same rule: after 500 m in the replaced row and 700 m since, the new
    // row shows 1200 m.
    if (replace) leg_distance += m_last_leg_distance;
    m_distance_at_last_row = m_trip_distance;
    m_last_leg_distance = leg_distance;
    trip_distance = m_trip_distance;
  }
  label += date + u"\t" + time + u"\t" + FormatLogbookDuration(leg_seconds) + u"\t" +
           FormatLogbookDuration(trip_seconds);
  label += u"\t" + Kilometres(leg_distance) + u"\t" + Kilometres(trip_distance);
  label += u"\t" + Fixed(position.matched.x, 5) + u"\t" + Fixed(position.matched.y, 5);

  // In code page 1252 a character is one byte, so the byte counts used for padding below are also
  // widths in characters.
  std::string row = platform::Utf16ToCp1252(label);
  if (replace) {
    if (leg_end && m_provisional) m_provisional = false;
    // The replacing row is padded so it is as wide as the line it takes, and every later one as wide as the widest.
    size_t n = 0;
    LastLineStart(table, n);
    // The first replacement is padded to n, which includes the line feeds: a 75-byte row replacing
    // an 80-byte line between two feeds becomes 82 bytes wide. That width is then the minimum for
    // later replacements and grows with any longer row.
    if (m_replaced_width == 0) {
      if (n > row.size()) row.resize(n, ' ');
      m_replaced_width = row.size();
    } else if (row.size() < m_replaced_width) {
      row.resize(m_replaced_width, ' ');
    } else {
      m_replaced_width = row.size();
    }
  }

  // If the main table cannot be written, the copy is left alone too, so it does not gain a row the
  // logbook lacks.
  if (!Store(path, WithRow(table, row, replace))) return false;
  if (m_add_on) {
    const std::u16string copy_path = LogbookFilePath(true);
    std::string copy;
    // The copy is read and extended by itself, with the same row and the same choice of append or
    // replace. A missing copy is created, and trouble with it does not change the result, which
    // speaks for the main table.
    const FileState state = ReadTable(copy_path, copy, why);
    if (state == FileState::kUnusable) {
      DebugLine("copy not written: " + platform::Utf16ToUtf8(copy_path) + " is " + why);
    } else if (state == FileState::kRead && !LooksLikeText(copy)) {
      DebugLine("copy not written: " + platform::Utf16ToUtf8(copy_path) + " is no text table");
    } else {
      Store(copy_path, WithRow(copy, row, replace));
    }
  }
  return true;
}

namespace {

// The logbook together with the services it refers to.
class DeviceLogbook final : public TripLogbook {
 public:
  explicit DeviceLogbook(std::function<Onboard::IOnboardServerPtr()> server)
      : m_services(std::move(server)), m_logbook(m_services) {}
  void RecordEvent(HWND main_window, const GpsData& position, int32_t kind, int32_t value1, int32_t value2) override {
    m_logbook.RecordEvent(main_window, position, kind, value1, value2);
  }
  void RecordPoint(float longitude, float latitude) override { m_logbook.RecordPoint(longitude, latitude); }
  void OnTimer(HWND main_window, const GpsData& position) override { m_logbook.OnTimer(main_window, position); }
  bool Recording() const override { return m_logbook.Recording(); }

 private:
  // The services must be declared before the logbook: its constructor already calls AddOnInstalled
  // on them, and it keeps a reference to them until it is destroyed.
  DeviceLogbookServices m_services;
  Logbook m_logbook;
};

}  // namespace

// The function is kept and called at each place lookup instead of once here, so the logbook can be
// made before a server exists. Without a server the rows simply have empty place cells.
std::unique_ptr<TripLogbook> CreateDeviceLogbook(std::function<Onboard::IOnboardServerPtr()> server) {
  return std::make_unique<DeviceLogbook>(std::move(server));
}
