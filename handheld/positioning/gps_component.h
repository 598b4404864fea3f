// The GPS component: the handheld's single source of positions. It owns the active receiver (the serial receiver,
// or on request the sentence receiver for replays and the receiver driver), queues every fix the receiver's thread
// emits, and runs a dispatch thread that hands each batch of queued fixes to the map matcher and emits the matched
// position. The onboard server (or, before it exists, a tool or test) creates it over the level engine's
// ObjectQuerySource, connects to `position`, calls Start and StartDispatchThread, and hands it every new route.
//
// The position chain runs inside the emission on the dispatch thread while the receiver keeps queueing; only the
// newest fix of a batch is matched.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "foundation/counted_lock.h"
#include "foundation/link.h"
#include "foundation/refcnt.h"
#include "foundation/signal.h"
#include "handheld/frame/platform_wrappers.h"
#include "handheld/positioning/gps_receivers.h"
#include "handheld/positioning/map_matcher.h"
#include "routing/access/routing_module.h"

// The route of a route result as a new cursor on its first item; empty when the result holds no route.
struct RouteHolder {
  static RouteCursorPtr GetRoute(const RouteResult& result);
};

// Runs one receiver's thread; the idle event is set while no thread runs.
class ReceiverRunner {
 public:
  ReceiverRunner();
  ~ReceiverRunner();
  void StartThread();
  // Asks the receiver to stop and waits until its thread has ended.
  void Stop();
  bool IsIdle() const;
  IGpsReceiver* receiver = nullptr;

 private:
  static DWORD ThreadMain(LPVOID parameter);
  HANDLE m_idle = nullptr;
  HANDLE m_thread = nullptr;
};

class GpsRecordQueue {
 public:
  GpsRecordQueue();
  ~GpsRecordQueue();
  // Connects the receiver's signals to the queue; nothing when a receiver thread runs.
  void Attach(IGpsReceiver* receiver);
  void Push(const GpsFix* fix);
  void SetState(int state);
  // Moves every queued fix out, oldest first.
  std::vector<GpsFix> TakeAll();
  HandlerList& Links() { return m_links; }

  ReceiverRunner runner;
  HANDLE record_event = nullptr;
  HANDLE state_event = nullptr;

 private:
  HandlerList m_links;
  CountedLock m_lock;
  std::list<GpsFix> m_records;
  int m_last_state = kStateNoReceiver;
};

class IGpsComponent {
 public:
  virtual ~IGpsComponent() = default;
  // Switches to the sentence receiver (made on first use) and returns it; empty when it cannot be made.
  virtual SentenceGpsReceiverPtr UseAlternativeReceiver() = 0;
  // Releases the sentence receiver and starts a serial receiver again (with a new GPS log when logging).
  virtual void DropAlternativeReceiver() = 0;
  // The serial receiver's port detection; false while the sentence receiver is active or without a serial one.
  virtual bool DetectPort(int16_t port) = 0;
  // Creates and starts the serial receiver; opens the GPS log when `log` is set (opt-in: it is location history).
  virtual void Start(bool log) = 0;
  virtual void GetPosition(GpsData* out) = 0;
  virtual void SetRoute(const RouteResult& result) = 0;
  // Starts the dispatch thread; true when it runs.
  virtual bool StartDispatchThread() = 0;
};

class GpsComponent final : public IGpsComponent {
 public:
  explicit GpsComponent(const six::IntfPtr<ObjectQuerySource>& engine);
  ~GpsComponent() override;

  SentenceGpsReceiverPtr UseAlternativeReceiver() override;
  void DropAlternativeReceiver() override;
  bool DetectPort(int16_t port) override;
  void Start(bool log) override;
  void GetPosition(GpsData* out) override;
  void SetRoute(const RouteResult& result) override;
  // A route given as any walk over its items (test fixtures).
  void SetRoute(RouteIterator* route);
  bool StartDispatchThread() override;

  SerialGpsReceiverPtr SerialReceiver() const { return m_serial; }
  // The queue between the receiver thread and the dispatch thread (tools and tests feed it directly).
  GpsRecordQueue& Queue() { return m_queue; }
  MapMatcher* Matcher() const { return m_matcher.Get(); }
  // The GPS log's name for the current UTC time: "/Windows/GPS Log <d>-<m>-<y> <h>-<min>.txt".
  static std::u16string GpsLogPath();
  // Wake-ups the dispatch thread has finished (a batch matched and emitted, or a state change passed by), counted
  // after each one: a waiter that sees the count pass a wake-up knows what it did, emission or none.
  uint64_t HandledWakeups() const { return m_handled_wakeups.load(std::memory_order_acquire); }

  // The matched position after each batch (the record lives during the emission only).
  LockedSignal<const GpsData*> position;

 private:
  static DWORD DispatchMain(LPVOID parameter);
  void Dispatch();

  SerialGpsReceiverPtr m_serial;
  SentenceGpsReceiverPtr m_alternative;
  GpsRecordQueue m_queue;
  MapMatcherPtr m_matcher;
  WorkerThread m_dispatch;
  std::atomic<uint64_t> m_handled_wakeups{0};
  bool m_log = false;
};

using GpsComponentPtr = six::RefCntPtr<GpsComponent>;
GpsComponentPtr CreateGpsComponent(const six::IntfPtr<ObjectQuerySource>& engine);
