// The guidance state: the route's traffic situation. It keeps the identifiers of every traffic message with a jam
// event (the message set), enters each message's road elements into the routing module's element marks, collects
// the messages that lie on the current route (the on-route set) and, a minute after the last change on the route,
// raises a jam notice (or an all-clear when a message on the route went away). A burst of changes gives one notice.
//
// Threads and locks:
// - The traffic receivers run on the TMC reader thread and the manager's expiry thread, called under the manager's
//   lock (so never two at once); SetRoute runs under the server lock on the calculating thread; the progress
//   receiver on the GPS dispatch thread; the notices on the delayed-call queue's timer thread.
// - Lock A guards the route cursor and the message set, lock B the on-route set; A is always taken before B. The
//   traffic-message manager's lock comes before both: SetRoute and UseTrafficMessages read the messages through the
//   manager first and take A and B afterwards.
// - Scheduling the notice and the pending identifier are serialised by a lock of their own, never held while a
//   notice runs (the queue stops its timer thread, waiting for a running call, inside Schedule and Reschedule).
// - The notice signals run on the timer thread: their receivers only copy and post. A receiver that calculated a
//   route there would wait on the queue it runs on.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "foundation/counted_lock.h"
#include "foundation/link.h"
#include "foundation/refcnt.h"
#include "foundation/signal.h"
#include "handheld/onboard/delayed_call_queue.h"
#include "handheld/positioning/gps_data.h"
#include "handheld/traffic/tmc_manager.h"
#include "routing/access/routing_module.h"

namespace server {

class GuidanceState {
 public:
  // How long after the last change on the route the notice runs.
  static constexpr uint32_t kNoticeDelayMs = 60000;
  // The mark value every known message's elements get when traffic messages are switched on again.
  static constexpr uint8_t kTrafficOnValue = 2;

  GuidanceState(RoutingModulePtr module, traffic::TmcManagerPtr manager);
  // Cuts the connections first (waiting for an emission in progress on another thread), then stops the queue.
  ~GuidanceState();
  GuidanceState(const GuidanceState&) = delete;
  GuidanceState& operator=(const GuidanceState&) = delete;

  // The cursor starts at the result's route; with traffic on and a found route, every known message on it enters
  // the on-route set, and a new entry schedules the jam notice when `jam_notice` is set.
  void SetRoute(const RouteResult& result, bool jam_notice);
  // Switches traffic messages on (every known message's elements marked with value 2) or off (their marks
  // removed); the on-route set is emptied either way.
  void UseTrafficMessages(bool use);

  // Receivers.
  void OnRouteProgress(const RouteCursorPtr* cursor, const GpsData* position);
  void OnTmcMessageAdded(traffic::TmcMessage* message);
  void OnTmcMessageRemoved(traffic::TmcMessage* message);
  void OnTmcMessageReplaced(traffic::TmcMessage* old_message, traffic::TmcMessage* new_message);

  // Copies of the two sets, each taken under its lock.
  std::set<uint32_t> Messages();
  std::set<uint32_t> OnRouteMessages();
  bool TrafficOn() const { return m_traffic.load(); }
  // Whether a notice is scheduled.
  bool NoticePending() const { return m_pending.load() >= 0; }

  // Whether a traffic location reference hits a route link (element id in bits 0-27, a direction code in bits 30
  // and 31: 1 hits the link travelled along its digitised direction, 3 against it, 2 either; 0 hits nothing).
  static bool MessageLocatedOnLink(const RouteItem& link, uint32_t reference);
  // The first hit of a location list on a link.
  static bool ListHitsLink(const RouteItem& link, const std::vector<uint32_t>& references);

  HandlerList& Links() { return m_links; }

  // "Jam!" and 0 when messages on the route changed; 0 when one on the route went away. Timer thread.
  LockedSignal<const char16_t*, int32_t> jam_notice;
  LockedSignal<int32_t> all_clear;

 private:
  // The location lists of the stored messages with a jam event, by identifier (the first stored message of each).
  std::map<uint32_t, std::vector<uint32_t>> KnownLocations();
  // Whether the location list hits a link of the route from `cursor` on.
  static bool ListHitsRoute(const RouteCursorPtr& cursor, const std::vector<uint32_t>& references);
  void ScheduleJamNotice(uint8_t argument);
  void OnJamNoticeDue(uint8_t argument);
  static std::vector<int32_t> References(const std::vector<uint32_t>& list);

  HandlerList m_links;
  CountedLock m_lock_a;
  RoutingModulePtr m_module;
  RouteCursorPtr m_cursor;
  traffic::TmcManagerPtr m_manager;
  std::set<uint32_t> m_messages;
  CountedLock m_lock_b;
  std::set<uint32_t> m_on_route;
  std::atomic<bool> m_traffic{true};
  std::mutex m_schedule_lock;
  std::atomic<int64_t> m_pending{-1};
  DelayedCallQueue m_queue;  // last: its timer thread ends before the rest goes
};
using GuidanceStatePtr = six::RefCntPtr<GuidanceState, six::PlainModel>;

}  // namespace server
