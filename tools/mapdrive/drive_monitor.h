// mapdrive's view of the server while a drive plays: the replay paced one fix per step of the fake clock, and the
// positions, advice and routes the receivers saw, as log lines for the main thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/link.h"
#include "handheld/guidance/advice.h"
#include "handheld/positioning/gps_data.h"
#include "handheld/positioning/gps_receivers.h"
#include "routing/access/routing_module.h"
#include "tools/mapdrive/log_text.h"

namespace mapdrive {

inline bool SameFix(const GpsFix& a, const GpsFix& b) {
  return a.tick == b.tick && a.utc_time == b.utc_time && a.longitude == b.longitude && a.latitude == b.latitude &&
         a.position_flag == b.position_flag;
}

// What the receivers saw, handed from the feeding threads to the main thread.
class DriveMonitor {
 public:
  HandlerList& Links() { return m_links; }
  void SetReplay(SentenceGpsReceiverPtr replay) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_replay = std::move(replay);
  }

  // The replay's thread: one fix read from the file (the GPS component has it queued already).
  void OnRecord(const GpsFix* fix) {
    if (fix == nullptr) return;
    std::unique_lock<std::mutex> lock(m_lock);
    // The tool paces the replay itself: the receiver's own pacing (which opening the file set) goes, on the
    // replay's thread before it reads on.
    if (m_replay && m_replay->GetReplayRate() != 0.0f) m_replay->SetReplayRate(0.0f);
    m_last_record = *fix;
    ++m_records;
    // The component had the fix before this receiver: its position may have come already.
    if (m_has_position && SameFix(*fix, m_last_position.fix)) m_positions_for = m_records;
    m_changed.notify_all();
    // The next fix is read only once the main thread lets it: one fix per step of the fake clock.
    m_changed.wait(lock, [this] { return m_released || m_granted > m_records; });
  }

  // Main thread: lets the replay read fix `count`.
  void Grant(size_t count) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_granted = count;
    m_changed.notify_all();
  }
  // Lets the replay run free (before it is stopped or the monitor goes).
  void Release() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_released = true;
    m_changed.notify_all();
  }

  // The dispatch thread, after the page's receivers: the fix's advice and any new route came before it.
  void OnPosition(const GpsData* data) {
    if (data == nullptr) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_last_position = *data;
    m_has_position = true;
    if (m_records > 0 && SameFix(data->fix, m_last_record)) m_positions_for = m_records;
    // The speed the automatic zoom reads: the fix's own unless its speed state says it has none.
    const double zoom_speed = static_cast<int16_t>(data->fix.speed_flag) < 0 ? data->speed : data->fix.speed;
    m_lines.push_back("position\t" + Number(data->matched.x, 6) + "," + Number(data->matched.y, 6) + "\t" +
                      std::to_string(data->segment_id_copy) + "\t" + std::to_string(data->on_street) + "\t" +
                      std::to_string(data->speed) + "\t" + Number(data->fix.hdop, 1) + "\t" +
                      Number(data->direction, 1) + "\t" + Number(zoom_speed, 1));
    m_changed.notify_all();
  }

  void OnAdvice(const guidance::AdvicePtr* advice) {
    if (advice == nullptr || !*advice || !(*advice)->HasContent()) return;
    const guidance::AdviceRecord& record = (*advice)->Current();
    std::lock_guard<std::mutex> guard(m_lock);
    m_advice_distance = record.distance;
    m_advice_junction = record.junction_element;
    m_advice_kind = record.icon;
    m_metres_left = record.remaining_length;
    // The script as the screen speaks it, then what chose the sentence and its distances.
    const guidance::SpokenAdvicePtr spoken = (*advice)->CreateSpokenAdvice();
    m_lines.push_back("advice\t" + std::to_string(record.distance) + "\t" + std::to_string(record.icon) + "\t" +
                      U8(spoken ? spoken->GetScript() : u"") + "\t" + U8(record.junction_kind.Text()) + "\t" +
                      U8(record.street_type.Text()));
  }

  void OnRoute(const RouteResult* result) {
    if (result == nullptr) return;
    size_t items = 0;
    for (RouteCursorPtr cursor = result->route ? result->route->Rewind() : RouteCursorPtr();
         cursor && cursor->IsValid(); cursor->Next()) {
      ++items;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back("route\t" + std::to_string(static_cast<int>(result->kind)) + "\t" +
                      std::to_string(result->length) + "\t" + std::to_string(items));
    m_metres_left = result->length;
  }

  // Waits until record `count` has come and its position was handed on; false after `seconds` of real time.
  bool WaitForFix(size_t count, double seconds) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::duration<double>(seconds),
                              [&] { return m_records >= count && m_positions_for >= count; });
  }

  std::string Progress() {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::to_string(m_records) + " fixes read, " + std::to_string(m_positions_for) + " handed on";
  }
  std::vector<std::string> TakeLines() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> lines;
    lines.swap(m_lines);
    return lines;
  }
  size_t Records() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_records;
  }
  GpsData LastPosition() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_last_position;
  }
  struct AdviceState {
    int32_t distance = -1;
    int32_t junction = 0;
    int32_t kind = -1;
    int32_t metres_left = 0;
  };
  AdviceState Advice() {
    std::lock_guard<std::mutex> guard(m_lock);
    return AdviceState{m_advice_distance, m_advice_junction, m_advice_kind, m_metres_left};
  }

 private:
  HandlerList m_links;
  std::mutex m_lock;
  std::condition_variable m_changed;
  GpsFix m_last_record;
  size_t m_records = 0;
  size_t m_positions_for = 0;
  GpsData m_last_position;
  bool m_has_position = false;
  SentenceGpsReceiverPtr m_replay;
  size_t m_granted = 1;
  bool m_released = false;
  std::vector<std::string> m_lines;
  int32_t m_advice_distance = -1;
  int32_t m_advice_junction = 0;
  int32_t m_advice_kind = -1;
  int32_t m_metres_left = 0;
};

}  // namespace mapdrive
