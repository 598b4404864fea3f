// The binding of the combined GPS and FM/RDS-TMC receiver driver ("gpstmc.dll", installed with the device outside
// the delivered files). It loads the driver at run time, owns the hidden window the driver posts its notifications
// to, turns them into queued text (GPS sentences for the sentence receiver, RDS groups for the traffic receiver)
// and signals (station, radiotext, alternative frequencies, tuner frequency, service rejected, no fix), and offers
// the tuner operations. One binding per process (Instance); tests may make their own.
//
// Threads: the hidden window belongs to the thread that made the binding, and notifications are handled only while
// that thread runs a message loop (the program makes it on the user-interface thread; tools and tests on the thread
// that pumps messages). The signals are emitted there. The sentence receiver's and the traffic reader's threads
// take text from the two queues, each under its own lock.
//
// Without the driver (no library in the program folder, one of the thirteen names missing) the binding still
// works: Init answers false, the tuner and health operations 0, the readers -1.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "display/window_base.h"
#include "foundation/counted_lock.h"
#include "foundation/link.h"
#include "foundation/refcnt.h"
#include "foundation/signal.h"
#include "platform/devices/gpstmc_api.h"

class IGpsTmcDriver {
 public:
  // When the driver is initialised: clears the stored frequency, PI code, radiotext and station name and asks the
  // driver to tune (mode 1 to `frequency`, 0 to retune, 64 to search upward). False without an initialised driver.
  virtual bool Tune(int mode, int frequency) = 0;
  virtual bool Retune() = 0;
  // The driver's current frequency (units of 100 kHz), stored; 0 without an initialised driver.
  virtual int GetTunerFrequency() = 0;
  // 2 marks a good TMC station; 0 without an initialised driver.
  virtual int GetTmcHealth() = 0;
  virtual int GetRdsHealth() = 0;
  // True once a group other than TMC system information arrived since the last station check began.
  virtual bool HasRdsGroups() = 0;
  virtual ~IGpsTmcDriver() = default;
  // Stores the arguments and starts the driver (port + 0x20 when `log`); after a success tunes to `frequency`
  // (880 when 0). The result: the driver is initialised.
  virtual bool Init(int port, int baud, bool log, int frequency) = 0;
  virtual void Uninit() = 0;
  // Uninit and Init again with the stored arguments; false when Init was never called.
  virtual bool Reinit() = 0;
  // Take up to `size` bytes from the front of the queue: the count taken (0 when empty), or -1 when nothing was
  // ever received from the driver.
  virtual int ReadRdsGroups(char* buffer, int size) = 0;
  virtual int ReadSentences(char* buffer, int size) = 0;
};

class GpsTmcDriver final : public IGpsTmcDriver {
 public:
  // Queue limits: the sentence queue keeps its newest bytes, the group queue its newest whole group lines, so a
  // reader that falls behind (or none at all) never lets them grow without bound.
  static constexpr size_t kSentenceQueueLimit = 500;
  static constexpr size_t kGroupQueueLimit = 64 * 1024;
  static constexpr size_t kGroupLineBytes = 17;  // 16 hexadecimal digits and a line feed

  // The process-wide binding, made on first use on the calling thread.
  static six::RefCntPtr<GpsTmcDriver> Instance();
  // Drops the process-wide reference (the program does so at its end, while its window and threads still exist);
  // the binding goes with its last holder, and a later Instance() makes a new one.
  static void ReleaseInstance();

  // Makes the hidden window on the calling thread and loads the driver.
  GpsTmcDriver();
  ~GpsTmcDriver() override;
  GpsTmcDriver(const GpsTmcDriver&) = delete;
  GpsTmcDriver& operator=(const GpsTmcDriver&) = delete;

  bool Tune(int mode, int frequency) override;
  bool Retune() override;
  int GetTunerFrequency() override;
  int GetTmcHealth() override;
  int GetRdsHealth() override;
  bool HasRdsGroups() override;
  bool Init(int port, int baud, bool log, int frequency) override;
  void Uninit() override;
  bool Reinit() override;
  int ReadRdsGroups(char* buffer, int size) override;
  int ReadSentences(char* buffer, int size) override;

  bool HasDriver() const { return m_library != nullptr; }
  bool IsInitialised() const { return m_initialised; }
  HWND Window() const { return m_window.Handle(); }
  std::u16string StationName();
  std::u16string Radiotext();
  int PiCode();

  // Station (frequency, PI code, name): from a station notification, or (1080, 0, "") when a search reached the
  // end of the band.
  LockedSignal<int, int, const std::u16string&> station;
  LockedSignal<const std::u16string&> radiotext;
  LockedSignal<const std::vector<int>&> alternative_frequencies;
  LockedSignal<int> frequency;
  // The TMC system information after tuning carries location table 0: the station offers no usable service.
  LockedSignal<> service_rejected;
  LockedSignal<> no_fix;

  HandlerList& Links() { return m_links; }

 private:
  struct Functions {
    gpstmc::InitFn init = nullptr;
    gpstmc::UninitFn uninit = nullptr;
    gpstmc::ControlTunerFn control_tuner = nullptr;
    gpstmc::GetTunerFrequencyFn get_tuner_frequency = nullptr;
    gpstmc::GetRdsStationFn get_rds_station = nullptr;
    gpstmc::GetRdsAfFn get_rds_af = nullptr;
    gpstmc::GetRdsHealthFn get_rds_health = nullptr;
    gpstmc::GetRadiotextFn get_radiotext = nullptr;
    gpstmc::GetRdsTimeFn get_rds_time = nullptr;
    gpstmc::ReadRawFn read_raw_gga = nullptr;
    gpstmc::ReadRawFn read_raw_vtg = nullptr;
    gpstmc::ReadRawFn read_raw_rmc = nullptr;
    gpstmc::GetTmcHealthFn get_tmc_health = nullptr;
  };

  bool Ready() const { return m_library != nullptr && m_initialised; }
  void LoadDriver();
  int TakeQueued(std::string& queue, CountedLock& lock, char* buffer, int size);

  void OnFrequency(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnNoFix(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnRdsGroup(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnRadiotext(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnStation(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnAltFrequencies(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnSentences(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);

  HandlerList m_links;
  WindowBase m_window;

  CountedLock m_state_lock;  // the stored frequency, PI code, station name and radiotext
  int m_frequency = 0;
  int m_pi = 0;
  std::u16string m_station_name;
  std::u16string m_radiotext;

  std::atomic<bool> m_initialised{false};
  std::atomic<bool> m_data_received{false};

  HMODULE m_library = nullptr;
  Functions m_fn;

  CountedLock m_group_lock;
  std::string m_groups;
  CountedLock m_sentence_lock;
  std::string m_sentences;

  int m_port = 0;
  int m_baud = 0;
  int m_last_frequency = -1;
  bool m_log = false;

  std::atomic<bool> m_checking{true};
  std::atomic<bool> m_suppress{true};
  std::atomic<bool> m_groups_seen{false};
};

// Title case for names received or read from tables: a character is upper-cased when it is the first or follows
// one of " .-(;,/", lower-cased otherwise; then a name longer than three characters that starts "Ad ", "Ak " or
// "As " keeps its second letter capital ("AS NORDKREUZ" -> "AS Nordkreuz"). Case mapping covers ASCII and
// Latin-1.
void NormaliseName(std::u16string& name);
// A normalised copy of [begin, end), or up to the terminator when `end` is null; "" for a null `begin`.
std::u16string WideStringFromRange(const char16_t* begin, const char16_t* end);
