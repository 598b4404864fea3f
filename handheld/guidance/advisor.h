// The advisor of one calculated route: walks the route ahead of the vehicle, lets the junction analyser classify
// each junction, records the manoeuvres that earn an advice, and answers the advice at the vehicle's position
// (the next manoeuvre, its distance and time from the vehicle, and the word script to speak).
//
// The guidance configuration is process-wide: the first advisor loads it, a change of the variant byte reloads it
// (decision tables included), a change of the sentence or distance column reloads those tables only.
//
// No lock: callers serialise (in the program the onboard server's lock; here, a tool's single thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/refcnt.h"
#include "handheld/guidance/advice.h"
#include "handheld/guidance/advice_list.h"
#include "handheld/guidance/decision_table.h"
#include "handheld/guidance/guidance_settings.h"
#include "handheld/guidance/junction_analyser.h"
#include "handheld/guidance/sentence_builder.h"
#include "handheld/positioning/gps_data.h"
#include "routing/access/routing_module.h"

namespace guidance {

class Advisor {
 public:
  // `objects` replaces the engine as the source of map objects (tests); null uses the engine.
  Advisor(RouteEnginePtr engine, const RouteResult& route, std::u16string configuration_folder,
          const GuidanceSettings& settings, std::unique_ptr<StreetObjectSource> objects = nullptr);
  Advisor(const Advisor&) = delete;
  Advisor& operator=(const Advisor&) = delete;

  // The advice at the vehicle's matched point, with `cursor` on the item the vehicle is on; empty when there is
  // none ahead even after rebuilding the window of advices.
  AdvicePtr CreateAdvice(const GpsData& position, const RouteCursorPtr& cursor, bool on_request);
  // Extends the window of advices (or rebuilds it when a reset is pending) and answers all of it.
  AdvicePtr BuildAdvices();
  // The advice byte format of the next record; 0 when all were written or the buffer is too small.
  size_t EncodeNextAdvice(uint8_t* buffer, size_t capacity);
  bool DecodeAdvices(const uint8_t* buffer, size_t length);

  const AdviceList& Advices() const { return m_advices; }
  const JunctionRecordList& JunctionRecords() const { return m_junction_records; }
  JunctionAnalyser& Analyser() { return m_analyser; }
  int32_t Crossings() const { return m_crossings; }

 private:
  // Appends to `ahead` the record ahead of the vehicle on `cursor`'s item and, when there is one, the record after
  // it; false when none is ahead.
  bool FindAhead(const RouteCursorPtr& cursor, AdviceList& ahead, bool& found_second) const;
  // BuildAdvices without the advice over the whole list.
  void ExtendAdvices();
  void WalkJunctions();
  void AppendJunctionRecord(const std::u16string& kind);
  // `evaluated`: the decision the walk already took for the record at `index`, when it took one.
  void ComputeAdviceRecord(int32_t index, const std::u16string* evaluated = nullptr);
  // The junction just analysed lies on the destination street before the route's end: the destination was announced
  // where the route entered the street, and the advice of the route's end follows.
  bool AlongTheDestinationStreet() const;
  std::u16string Field(std::u16string_view name) { return m_analyser.GetItemField(m_walk, name); }
  void LogMissingRow(const JunctionRecord& record);
  // The metres from the walk's current item to the route's end (that item included).
  int64_t LengthToEnd();

  RouteEnginePtr m_engine;
  RouteResult m_route;
  std::u16string m_folder;
  JunctionAnalyser m_analyser;
  std::u16string m_current_kind;
  AdviceList m_advices;
  SentenceBuilder m_builder;
  RouteCursorPtr m_walk;
  RouteCursorPtr m_second;
  int32_t m_distance_since_advice = 0;
  int32_t m_time_since_advice = 0;
  int32_t m_distance_walked = 0;
  int32_t m_time_walked = 0;
  int32_t m_length_without_advice = 0;
  int32_t m_encode_index = 0;
  JunctionRecordList m_junction_records;
  std::u16string m_street_type;
  KeyedTable m_parameters;
  bool m_reset_pending = true;
  int32_t m_walk_index = 0;
  int32_t m_crossings = 0;
  GuidanceSettings m_settings;
  std::vector<std::u16string> m_logged_rows;
  // Length (m) and travel time (s) of every walked route item, by its index on the route: the distance from the
  // vehicle to its next advice is summed from them rather than by walking the route again at every request.
  std::vector<int32_t> m_item_lengths;
  std::vector<int32_t> m_item_times;
  std::vector<GeoPoint> m_shape;  // the vehicle's item, reused by every request
  // The shape of the vehicle's item at the last request and its segments' lengths: a vehicle asks several times on
  // one item.
  std::vector<GeoPoint> m_measured_shape;
  std::vector<double> m_segment_metres;
  // The records ahead found at the last request: for the same vehicle item and an unchanged list (m_advices_version
  // counts its changes) the search is not repeated.
  struct FoundAhead {
    uint64_t version = 0;
    int32_t item = -1;
    int32_t first = -1;
    int32_t second = -1;
  };
  mutable FoundAhead m_found_ahead;
  uint64_t m_advices_version = 1;
  // The metres from each item's start to the route's end, summed once over the whole route when the first record
  // needs them (each record gives the length that remains).
  std::vector<int64_t> m_lengths_to_end;
};

using AdvisorPtr = six::RefCntPtr<Advisor>;

// The advisor of `route`, as the onboard server keeps it after each calculation (also for a result without a
// route). The name is the one the server calls; the advisor is handed out itself, since a holder around it would
// only forward its four operations.
AdvisorPtr CreateAdvisorHolder(RouteEnginePtr engine, const RouteResult& route,
                               const std::u16string& configuration_folder, const GuidanceSettings& settings);

// The advisors of the legs of a multi-leg route and their advices.
class AdvisorList {
 public:
  AdvisorList(RouteEnginePtr engine, const std::vector<RouteResult>& legs, const std::u16string& folder,
              const GuidanceSettings& settings);
  // When it holds fewer advices than advisors: BuildAdvices of every advisor, in order, appended.
  const std::vector<AdvicePtr>& Advices();

 private:
  std::vector<AdvisorPtr> m_advisors;
  std::vector<AdvicePtr> m_advices;
};

}  // namespace guidance
