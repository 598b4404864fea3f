// The trip logbook: a tab-separated table of a driver's trips in the language's logbook file (Log.txt, ...) and,
// when the logbook add-on is installed, in its copy. A trip begins with an empty line and a caption line; each
// event (start, intermediate check, continuation, end) adds a row with the place at the matched position, the date
// and time, the leg's and the trip's duration and distance, and the position. A continuation row opens a new leg
// and is provisional: the next continuation or leg-end row takes its line, counting the leg from the replaced row's
// start and its distance with it.
//
// Threads: OnPosition runs on the thread that delivers matched positions; everything else on the user-interface
// thread. The lock guards the position, the distances and the times only: no dialog and no file write runs under
// it.
//
// Files: every row replaces the whole file (platform::ReplaceFileContents) with its text plus the row, or with its
// last line replaced, so a killed program leaves the old table or the new one. The texts are Windows-1252. A file
// that cannot be written (read-only, a folder, too large to read) drops the row with one debug line; recording
// goes on. An add-on copy that is not text (a program's header, or a zero byte in its first 4 KB) is never written.
//
// Distances are great-circle metres on the sphere of geo_point.h (radius 6,367,444 m), the logbook's own measure;
// the positioning measures on its own sphere.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/counted_lock.h"
#include "handheld/navigation/navigation_seam.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/positioning/gps_data.h"
#include "platform/kernel/types.h"

// The place columns of a row.
struct LogbookPlace {
  std::u16string city;
  std::u16string street;
  std::u16string house_number;  // empty when none is known
};

// How the check dialog ended.
enum class LogbookCheck { kStopLog, kEnterCheck, kCancelled };

// What the logbook needs besides its files: the map, the language's texts, the clock and the dialogs. Tests
// replace it.
class LogbookServices {
 public:
  virtual ~LogbookServices() = default;
  virtual LogbookPlace PlaceAt(int32_t element_id) = 0;
  virtual std::u16string Text(unsigned id) = 0;
  virtual uint32_t Now() = 0;
  virtual std::u16string Date() = 0;
  virtual std::u16string Time() = 0;
  // The start dialog: the typed text on OK, nothing when cancelled.
  virtual std::optional<std::u16string> AskStart(HWND owner) = 0;
  // The confirmed stop: true on OK.
  virtual bool ConfirmStop(HWND owner) = 0;
  virtual LogbookCheck AskCheck(HWND owner, std::u16string& text) = 0;
  virtual bool AddOnInstalled() = 0;
};

// The device's services: the server's map, the language library, CurrentTimeSeconds, the short date and time
// formats, the toolkit's ValueDlg1 and StopLogDlg, and the add-on's registry value.
class DeviceLogbookServices final : public LogbookServices {
 public:
  // The server is asked for at each place lookup: the logbook is made before the server exists.
  explicit DeviceLogbookServices(std::function<Onboard::IOnboardServerPtr()> server);
  LogbookPlace PlaceAt(int32_t element_id) override;
  std::u16string Text(unsigned id) override;
  uint32_t Now() override;
  std::u16string Date() override;
  std::u16string Time() override;
  std::optional<std::u16string> AskStart(HWND owner) override;
  bool ConfirmStop(HWND owner) override;
  LogbookCheck AskCheck(HWND owner, std::u16string& text) override;
  bool AddOnInstalled() override;

 private:
  std::function<Onboard::IOnboardServerPtr()> m_server;
};

// The add-on's registry value: HKEY_LOCAL_MACHINE "SOFTWARE\Apps\Ardwyn Pellaton" "Instl".
bool IsLogbookAddOnInstalled();

// "HH:MM:SS", the hours at least two digits.
std::u16string FormatLogbookDuration(uint32_t seconds);

class Logbook final : public TripLogbook {
 public:
  explicit Logbook(LogbookServices& services);
  ~Logbook() override;

  // TripLogbook: an event is (stop, with dialog, intermediate) as three values; a point is a counted fix; the
  // timer writes a continuation row while a trip is recorded.
  void RecordEvent(HWND main_window, const GpsData& position, int32_t kind, int32_t value1, int32_t value2) override;
  void RecordPoint(float longitude, float latitude) override;
  void OnTimer(HWND main_window, const GpsData& position) override;
  bool Recording() const override;

  // Counts the step from the last position: false when none was stored (the position is stored), else true;
  // steps of 1.5 m or less add nothing.
  bool OnPosition(float longitude, float latitude);
  // A logbook request; true when a trip is recorded afterwards (false after a check dialog that neither stops
  // nor enters a check).
  bool StartStopTrip(HWND owner, const GpsData& position, bool stop, bool with_dialog, bool intermediate);
  // Builds one row and writes it; false when it was dropped.
  bool WriteRecord(const GpsData& position, bool continuation, const std::u16string& value, std::u16string label,
                   bool leg_end);
  void Reset();

  double TripDistance() const;

 private:
  std::u16string TripHeader();

  LogbookServices& m_services;
  mutable CountedLock m_lock;
  // Guarded by m_lock.
  float m_last_longitude = 0;
  float m_last_latitude = 0;
  double m_trip_distance = 0;
  double m_distance_at_last_row = 0;
  double m_last_leg_distance = 0;
  uint32_t m_trip_start = 0;
  uint32_t m_leg_start = 0;
  uint32_t m_previous_leg_start = 0;
  int32_t m_continuations = 0;
  // User-interface thread only.
  std::atomic<bool> m_recording{false};
  bool m_provisional = false;
  size_t m_replaced_width = 0;
  bool m_add_on = false;
};

// The logbook of the device with its own services, for the main window's creation function.
std::unique_ptr<TripLogbook> CreateDeviceLogbook(std::function<Onboard::IOnboardServerPtr()> server);
