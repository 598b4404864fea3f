// The traffic receiver: a reader thread turns RDS group text from the receiver driver, a recorded file or an open
// handle into RdsTmcMessage records and emits each on the message signal. The state signal carries 3 when a file
// cannot be opened and 4 when reading it fails. While the driver is the source and the search is on, the tuner
// steers the driver's radio.
//
// Pacing: with a replay rate r (messages per second) at most one message is emitted per 1000 / r ms. The reader
// never spins: a file that is rewound without a byte read since the last rewind (an empty file) waits a second on
// the stop event, and a driver with nothing queued waits at least 100 ms.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/counted_lock.h"
#include "foundation/refcnt.h"
#include "foundation/signal.h"
#include "handheld/devices/gps_tmc_driver.h"
#include "handheld/frame/platform_wrappers.h"
#include "handheld/traffic/rds_tmc_decoder.h"
#include "handheld/traffic/tmc_tuner.h"

namespace traffic {

class TmcReceiver {
 public:
  static constexpr int kStateOpenFailed = 3;
  static constexpr int kStateReadFailed = 4;
  // Only with SetReplayOnce: the file has been read to its end and closed.
  static constexpr int kStateEndOfSource = 5;
  static constexpr DWORD kEmptyFileWaitMs = 1000;
  static constexpr DWORD kIdleDriverWaitMs = 100;
  static constexpr DWORD kNoDriverDataWaitMs = 5000;

  TmcReceiver();
  virtual ~TmcReceiver();
  TmcReceiver(const TmcReceiver&) = delete;
  TmcReceiver& operator=(const TmcReceiver&) = delete;

  // The reader loop; runs on the reader thread until Stop.
  void Run();
  void Stop();
  bool StartRawLog(const WCHAR* path);
  void StopRawLog();
  // A handle the caller owns (not closed here) becomes the source.
  void SetSourceHandle(HANDLE handle);
  // Opens the file as the source; on failure emits state 3 and waits for the next source.
  bool OpenFile(const WCHAR* path);
  void Seek(uint32_t position);
  uint32_t Tell();
  // The process-wide receiver driver becomes the source; `search` binds the tuner to it and starts its thread.
  void UseDriver(bool search);
  // Test seam: the given driver binding (and optional stand-in for its tuner calls) instead of the process-wide one.
  void UseDriverBinding(six::RefCntPtr<GpsTmcDriver> driver, bool search, IGpsTmcDriver* operations = nullptr);
  bool RestartSearch();
  // A file source is read once: at its end the reader closes it, emits state 5 and waits for the next source,
  // instead of replaying it from the start (tools that replay a recording once).
  void SetReplayOnce(bool once);
  void SetReplayRate(float rate);
  float GetReplayRate();

  LockedSignal<const RdsTmcMessage*> message;
  LockedSignal<int> state;

  RdsTmcDecoder& Decoder() { return m_decoder; }
  TmcTuner& Tuner() { return m_tuner; }

 private:
  void CloseSource();
  // Paces, then emits the finished record; false when the stop event ended the wait.
  bool EmitPaced(uint32_t& last_emission);

  CountedLock m_lock;
  CountedLock m_rate_lock;
  Event m_source_changed{false, false};
  Event m_stop{false, false};
  HANDLE m_handle = INVALID_HANDLE_VALUE;
  bool m_own_handle = false;
  float m_rate = 0.0f;
  bool m_once = false;
  std::u16string m_settings = u"TMC.ini";  // a name only: no key of it is read
  RdsTmcDecoder m_decoder;
  TmcTuner m_tuner;
  six::RefCntPtr<GpsTmcDriver> m_driver;
  IGpsTmcDriver* m_reader = nullptr;
};

using TmcReceiverPtr = six::RefCntPtr<TmcReceiver>;
TmcReceiverPtr CreateTmcReceiver();

// Runs a receiver's reader loop on a thread of its own, once; Stop ends it and waits.
class TmcReaderThread {
 public:
  explicit TmcReaderThread(TmcReceiverPtr receiver) : m_receiver(std::move(receiver)) {}
  ~TmcReaderThread() { Stop(); }
  TmcReaderThread(const TmcReaderThread&) = delete;
  TmcReaderThread& operator=(const TmcReaderThread&) = delete;
  bool Start();
  void Stop();

 private:
  static DWORD Entry(LPVOID self);
  TmcReceiverPtr m_receiver;
  std::unique_ptr<WorkerThread> m_thread;
};

}  // namespace traffic
