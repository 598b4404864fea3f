/*
 * Turns a calculated route into advices in two stages. The walk classifies one route item after
 * another, looks up the decision for it and appends a record where an advice is due, pausing once
 * enough are found; a later request resumes where it stopped. CreateAdvice then finds the records
 * ahead of the vehicle, extends the list when fewer than two are there, and replaces the walk's
 * distances by those from the vehicle. The configuration and the decision tables are shared by the
 * whole process and must be loaded before the first walk.
 */
#include "handheld/guidance/advisor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/polyline_geometry.h"
#include "handheld/guidance/vocabulary.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "routing/access/position_query.h"

namespace guidance {

namespace {

// What the process loaded last.
struct LoadedConfiguration {
  bool loaded = false;
  bool any_variant = true;  // nothing loaded yet: every variant differs
  uint8_t variant = 0;
  int32_t sentence_column = -1;
  int32_t distance_column = -1;
  size_t reported_problems = 0;  // of the configuration's problems, those already reported
};

LoadedConfiguration& Loaded() {
  static LoadedConfiguration loaded;
  return loaded;
}

// Brings the shared configuration in line with the settings, loading only what differs. The
// variant comes first because its reset puts both columns back to -1, which makes the column test
// further down load the sentence and distance tables again.
void LoadConfiguration(const std::u16string& folder, const GuidanceSettings& settings) {
  GuidanceConfiguration& configuration = GuidanceConfiguration::Instance();
  LoadedConfiguration& loaded = Loaded();
  if (loaded.any_variant || settings.variant != loaded.variant) {
    configuration.Reset();  // also empties the decision tables loaded for the old variant
    DecisionTableSet::Instance().Clear();
    loaded.loaded = false;
    loaded.any_variant = false;
    loaded.variant = settings.variant;
    loaded.sentence_column = -1;
    loaded.distance_column = -1;
    loaded.reported_problems = 0;
  }
  if (!loaded.loaded) {
    configuration.SetLocation(folder);
    configuration.LoadGeneralProperties();
    configuration.LoadDecisionTables(DecisionTableSet::Instance());
    loaded.loaded = true;
  }
  if (settings.sentence_column != loaded.sentence_column || settings.distance_column != loaded.distance_column) {
    configuration.LoadSentenceTables(settings.sentence_column);
    configuration.LoadDistanceTable(settings.distance_column);
    loaded.sentence_column = settings.sentence_column;
    loaded.distance_column = settings.distance_column;
  }
  // A damaged configuration changes every advice: said once per load, not once per advice and not never.
  const std::vector<std::u16string>& problems = configuration.Problems();
  // The counter outlives the call: with two problems reported and a third added since, only the
  // third is written.
  for (; loaded.reported_problems < problems.size(); ++loaded.reported_problems) {
    const std::u16string message = u"guidance: configuration: " + problems[loaded.reported_problems];
    OutputDebugStringW(message.c_str());
  }
}

}  // namespace

Advisor::Advisor(RouteEnginePtr engine, const RouteResult& route, std::u16string configuration_folder,
                 const GuidanceSettings& settings, std::unique_ptr<StreetObjectSource> objects)
    : m_engine(std::move(engine)),
      m_route(route),
      m_builder(GuidanceConfiguration::Instance()),
      m_settings(settings) {
  // Without a found route nothing is loaded and m_walk stays null; BuildAdvices and CreateAdvice
  // test the same kind and answer empty.
  if (m_route.kind != RouteResultKind::kFound) return;
  m_folder = std::move(configuration_folder);
  LoadConfiguration(m_folder, m_settings);
  const GuidanceConfiguration& configuration = GuidanceConfiguration::Instance();
  m_analyser.Configure(configuration.General());
  if (objects) {
    m_analyser.SetObjectSource(std::move(objects));
  } else {
    m_analyser.SetRetrievalEngine(m_engine);
  }
  m_analyser.SetRoute(m_route);
  m_walk = m_route.route ? m_route.route->Rewind() : RouteCursorPtr();
  m_second = m_route.route ? m_route.route->Rewind() : RouteCursorPtr();
  if (m_settings.mode != 3 && m_settings.mode != 5) m_crossings = configuration.GeneralInteger(u"Crossings", 0);
  // At least two, also for modes 3 and 5, which do not read the property; CreateAdvice looks for a
  // pair of records.
  if (m_crossings < 2) m_crossings = 2;
  m_builder.SetSettings(m_settings);
  BuildAdvices();
}

AdvicePtr Advisor::BuildAdvices() {
  if (m_route.kind != RouteResultKind::kFound) return {};
  ExtendAdvices();
  return AdvicePtr(new Advice(m_advices, &GuidanceConfiguration::Instance().Sentences()));
}

void Advisor::ExtendAdvices() {
  // A new version makes the places remembered by FindAhead stale, even when the walk then adds
  // nothing.
  ++m_advices_version;
  m_current_kind.clear();
  if (m_reset_pending) {
    m_walk_index = 0;
    m_reset_pending = false;
    m_advices.Clear();
    m_junction_records.clear();
  }
  WalkJunctions();
  if (m_settings.mode == 3) m_builder.BuildStaticSentences(m_advices);
}

void Advisor::AppendJunctionRecord(const std::u16string& kind) {
  JunctionRecord record;
  record.kind = kind;
  record.parameters = std::move(m_parameters);  // each walked item fills a new set
  // A table that was moved from need not be empty, hence the clear.
  m_parameters.clear();
  record.number = m_analyser.IconCode();
  m_junction_records.push_back(std::move(record));
}

// Writes each missing kind and key once per advisor. The key is for reading only: it joins the
// values in the order of the parameters with a dot after each, such as "Left.Yes.", whereas
// Evaluate follows the table's conditions and puts dots only between them.
void Advisor::LogMissingRow(const JunctionRecord& record) {
  std::u16string key;
  for (const auto& [condition, value] : record.parameters) key += value + u".";
  std::u16string entry = record.kind + u"|" + key;
  if (std::find(m_logged_rows.begin(), m_logged_rows.end(), entry) != m_logged_rows.end()) return;
  m_logged_rows.push_back(entry);
  std::u16string message = u"guidance: no row for " + record.kind + u" key '" + key + u"'";
  OutputDebugStringW(message.c_str());
}

// Walks on from where m_walk stands until enough advices are counted, the destination is reached
// or the route runs out. An ordinary junction is analysed, its condition values are collected and
// stored as a junction record, the decision is evaluated, and ComputeAdviceRecord adds to the
// totals or appends an advice.
void Advisor::WalkJunctions() {
  const DecisionTableSet& tables = DecisionTableSet::Instance();
  // A single advice already held counts towards the limit: with m_crossings at 2 the walk then
  // stops after one more, otherwise after two.
  int32_t count = m_advices.Count() == 1 ? 1 : 0;
  bool done = false;
  while (m_walk && m_walk->IsValid() && !done) {
    const RouteItem& walked = m_walk->Current();
    // True only for an item not recorded before, so a position in these lists equals the item's
    // index on the route, which CreateAdvice relies on.
    if (m_walk->Index() == static_cast<int32_t>(m_item_lengths.size())) {
      m_item_lengths.push_back(walked.length);
      m_item_times.push_back(walked.travel_time);
    }
    m_current_kind = m_analyser.AnalyseJunction(StreetItem::From(walked));
    const bool along_destination = AlongTheDestinationStreet();
    m_parameters.clear();
    if (m_current_kind.empty()) {
      // Every walked item gets a record, so walk index and record index stay in step.
      AppendJunctionRecord(m_current_kind);
    } else {
      if (m_current_kind != words::kIgnoreJunction) {
        for (const std::u16string& condition : tables.ConditionsOf(m_current_kind)) {
          m_parameters.emplace(condition, m_analyser.GetConditionValue(condition));
        }
      }
      AppendJunctionRecord(m_current_kind);
      const JunctionRecord& record = m_junction_records.back();
      std::u16string result;
      const bool evaluated = m_current_kind != words::kIgnoreJunction && !record.parameters.empty();
      if (evaluated) {
        result = tables.Evaluate(record);
        if (result.empty()) LogMissingRow(record);
        // A junction along the destination street gives no advice: the walk goes on to the route's end.
        if (!along_destination && m_current_kind == words::kDestination) {
          // This steps past the limit, to 3 for a limit of 2, so the equality test below does not
          // fire; the destination test at the end of the pass stops the walk instead.
          count = m_crossings + 1;
        } else if (!along_destination && result != words::kNoAdvice) {
          ++count;
        }
      }
      // The decision is handed over so that the table is not searched twice; with null,
      // ComputeAdviceRecord evaluates the junction itself.
      ComputeAdviceRecord(m_walk_index, evaluated ? &result : nullptr);
      if (m_crossings != 0 && count == m_crossings) done = true;
    }
    m_walk->Next();
    ++m_walk_index;
    if (m_current_kind == words::kDestination && !along_destination) done = true;
  }
}

bool Advisor::AlongTheDestinationStreet() const {
  // Without a next item the answer is false, so the route's end can still get its advice.
  return m_current_kind == words::kDestination && m_analyser.HasNext() &&
         m_analyser.GetConditionValue(words::kKindOfApproachingDestination) == words::kIsIsPartOfDs;
}

// Adds the current item to the running totals and, where an advice is due, appends its record. The
// totals come before the early returns so that items without advice count towards the next one:
// 300 m without advice and then 200 m with one give that record a distance of 500.
void Advisor::ComputeAdviceRecord(int32_t index, const std::u16string* evaluated) {
  if (index < 0 || index >= static_cast<int32_t>(m_junction_records.size())) return;
  const JunctionRecord& junction = m_junction_records[static_cast<size_t>(index)];
  const RouteItem item = m_walk->Current();
  int32_t length = ParseInteger(Field(u"Length"));
  int32_t duration = ParseInteger(Field(u"Duration"));
  m_distance_since_advice += length;
  m_distance_walked += length;
  m_time_since_advice += duration;
  m_time_walked += duration;
  if (junction.kind == words::kIgnoreJunction || AlongTheDestinationStreet()) {
    m_length_without_advice += item.length;
    return;
  }
  const bool destination = m_analyser.TakenIsPartOfDestination();
  std::u16string sentence = evaluated ? *evaluated : DecisionTableSet::Instance().Evaluate(junction);
  const bool no_advice = sentence.empty() || sentence == words::kNoAdvice;
  if (no_advice) {
    m_length_without_advice += item.length;
    if (!destination) return;
  }
  AdviceRecord record;
  record.from_street.Set(Field(u"FromStreet"));
  record.to_street.Set(Field(u"ToStreet"));
  record.distance = m_distance_since_advice;
  record.time = static_cast<float>(m_time_since_advice);
  record.manoeuvre_time = m_time_since_advice;
  // Measured from the last advice, not from this junction: with 300 m passed without advice, this
  // item of 200 m and 1000 m beyond, it is 300 + 1200 = 1500.
  record.remaining_length = static_cast<int32_t>(m_length_without_advice + LengthToEnd());
  // The time walked already contains the time since the last record, so that part is added back:
  // 600 - 200 + 50 leaves 450 s.
  record.remaining_time = static_cast<float>(m_route.duration - m_time_walked + m_time_since_advice);
  m_analyser.SecondaryText(record.secondary_text.units, 64);
  m_analyser.IntersectionName(record.intersection_name.units, 64);
  std::vector<GeoPoint> shape;
  if (m_walk->GetLinkShape(item, shape) && !shape.empty()) record.junction_point = shape.back();
  record.junction_cursor = m_walk->Clone();
  record.junction_element = item.link_id;
  // A clone looks one item ahead, since moving m_walk would make WalkJunctions skip an item. -1
  // marks the route's end, which EndsRoute tests.
  RouteCursorPtr after = m_walk->Clone();
  record.next_element = after && after->Next() ? after->Current().link_id : -1;
  record.exit_number = static_cast<int16_t>(ParseInteger(Field(u"exit_number")));
  record.junction_kind.Set(junction.kind);
  m_street_type = m_analyser.StreetTypeValue();
  if (m_analyser.IsConnectingHighway(StreetItem::From(item))) record.flags |= AdviceRecord::kConnectingHighway;
  record.roundabout_direction.Set(u"");
  record.route_number_ahead.Set(m_analyser.RouteNumberAhead());
  record.signpost_info.Set(Field(u"SignpostInfo"));
  std::u16string street_type = Field(u"StreetType");
  record.street_type.Set(street_type.empty() ? u"Ac" : street_type);
  record.next_direction.Set(Field(u"NextDirection"));
  record.route_number.Set(m_analyser.NextRouteNumber());
  RouteCursorPtr before = m_walk->Clone();
  if (before && before->Previous()) {
    record.previous_route_number.Set(m_analyser.RouteNumberOf(StreetItem::From(before->Current())));
  }
  std::u16string side;
  bool drives_left = m_analyser.DrivingSide(StreetItem::From(item), side) && side == words::kLeft;
  // DirectionIcon reads the junction kind, exit number and next direction, so those must be set by
  // now. It also cuts the "+" suffix off the sentence, so the text may be stored only afterwards.
  record.icon = DirectionIcon(sentence, record, drives_left);
  record.advice_number = index;
  record.manoeuvre_distance = m_distance_since_advice;
  if (destination) record.flags |= AdviceRecord::kTakenIsDestination;
  record.text = sentence;
  m_advices.Append(record);
  // A destination item recorded without an advice keeps this total running, while the distance and
  // time since the last record restart in either case.
  if (!no_advice) m_length_without_advice = 0;
  m_distance_since_advice = 0;
  m_time_since_advice = 0;
}

// Answers from sums built once from the back: item lengths 300, 200 and 500 give 1000, 700, 500
// and a closing 0. The extra entry also keeps the table non-empty for a route without items, so it
// is not built again.
int64_t Advisor::LengthToEnd() {
  if (m_lengths_to_end.empty()) {
    std::vector<int32_t> lengths;
    for (RouteCursorPtr item = m_walk->Rewind(); item && item->IsValid(); item->Next()) {
      lengths.push_back(item->Current().length);
    }
    m_lengths_to_end.assign(lengths.size() + 1, 0);
    for (size_t i = lengths.size(); i-- > 0;) m_lengths_to_end[i] = m_lengths_to_end[i + 1] + lengths[i];
  }
  const int32_t place = m_walk->Index();
  if (place < 0 || static_cast<size_t>(place) >= m_lengths_to_end.size()) return 0;
  return m_lengths_to_end[static_cast<size_t>(place)];
}

bool Advisor::FindAhead(const RouteCursorPtr& cursor, AdviceList& ahead, bool& found_second) const {
  ahead.Clear();
  found_second = false;
  int32_t first = -1, second = -1;
  const int32_t item = cursor->Index();
  bool by_place = false;
  // m_advices_version starts at 1 and the remembered version at 0, so the first request cannot
  // match by accident.
  if (m_found_ahead.version == m_advices_version && m_found_ahead.item == item) {
    first = m_found_ahead.first;
    second = m_found_ahead.second;
    by_place = true;
  } else if (m_advices.FindTwoFromItem(item, first, second)) {
    m_found_ahead = FoundAhead{m_advices_version, item, first, second};
    by_place = true;
  }
  if (by_place) {
    if (first < 0) return false;
    ahead.Append(m_advices.At(first));
    found_second = second >= 0;
    if (found_second) ahead.Append(m_advices.At(second));
    return true;
  }
  AdviceRecord record;
  RouteCursorPtr walk = cursor->Clone();
  if (!walk || !m_advices.FindAtCursor(*walk, record)) return false;
  ahead.Append(record);
  found_second = m_advices.FindAtCursor(*walk, record);
  if (found_second) ahead.Append(record);
  return true;
}

AdvicePtr Advisor::CreateAdvice(const GpsData& position, const RouteCursorPtr& cursor, bool on_request) {
  if (!cursor || m_route.kind != RouteResultKind::kFound) return {};
  const int32_t vehicle_item = cursor->Index();
  AdviceList pair;
  pair.Reserve(2);
  bool found_second = false;
  bool found_first = FindAhead(cursor, pair, found_second);
  // One record alone may just mean that the list ends there, so the walk is continued first. Only
  // when that yields no record ahead at all is the list cleared and filled again.
  if (!found_second) {
    m_reset_pending = false;
    ExtendAdvices();
    found_first = FindAhead(cursor, pair, found_second);
    if (!found_first) {
      m_reset_pending = true;
      ExtendAdvices();
      found_first = FindAhead(cursor, pair, found_second);
    }
  }
  if (!found_first) {
    OutputDebugStringW(u"Create Adv returns null\n");
    return {};
  }
  // An empty record, for which IsValid is false, fills the second place, so the builder gets two
  // records either way.
  if (!found_second) pair.Append(AdviceRecord());
  AdviceRecord& first = pair.At(0);
  const RouteItem& current = cursor->Current();
  cursor->GetLinkShape(current, m_shape);
  if (m_shape != m_measured_shape) {
    m_measured_shape = m_shape;
    m_segment_metres.assign(m_shape.size(), 0.0);
    for (size_t i = 1; i < m_shape.size(); ++i) m_segment_metres[i] = GreatCircleDistance(m_shape[i - 1], m_shape[i]);
  }
  // The leading :: picks the polyline function, not the member of the same name. Adding 0.5 rounds
  // to whole metres, 349.6 to 350. The time below is the same share of the item's: 50 of 200 m at
  // 20 s gives 5 s.
  int32_t d = static_cast<int32_t>(::LengthToEnd(position.matched, m_shape, &m_segment_metres) + 0.5);
  // An item of length 0 gives t = 0 rather than not-a-number.
  float t = current.length > 0 ? static_cast<float>(d) / static_cast<float>(current.length) * current.travel_time : 0.0f;
  const int32_t junction_item = first.junction_cursor ? first.junction_cursor->Index() : -1;
  // The rest of the vehicle's own item is already in d, so the sum starts one further: from item 4
  // to a junction on item 6 it adds items 5 and 6.
  if (junction_item > vehicle_item && junction_item < static_cast<int32_t>(m_item_lengths.size())) {
    // The items after the vehicle's up to the junction item, all walked already.
    for (int32_t k = vehicle_item + 1; k <= junction_item; ++k) {
      d += m_item_lengths[static_cast<size_t>(k)];
      t += static_cast<float>(m_item_times[static_cast<size_t>(k)]);
    }
  } else if (current.link_id != first.junction_element) {
    // Without a usable place in the measured lists the route is walked instead, on a clone so that
    // the caller's cursor stays put.
    RouteCursorPtr walk = cursor->Clone();
    while (walk && walk->Next()) {
      d += walk->Current().length;
      t += static_cast<float>(walk->Current().travel_time);
      if (walk->Current().link_id == first.junction_element) break;
    }
  }
  // Swaps the walk's stretch for the vehicle's: 1500 m remaining, 500 m of it up to the manoeuvre,
  // and a vehicle 350 m away give 1350.
  first.remaining_length = first.remaining_length - first.manoeuvre_distance + d;
  first.remaining_time = first.remaining_time - static_cast<float>(first.manoeuvre_time) + t;
  first.distance = d;
  first.time = t;
  m_builder.BuildSentence(pair, on_request);
  return AdvicePtr(new Advice(std::move(pair), &GuidanceConfiguration::Instance().Sentences()));
}

size_t Advisor::EncodeNextAdvice(uint8_t* buffer, size_t capacity) {
  m_advices.LoadCodes(m_folder + u"\\ConfigFiles\\encode.properties");
  if (m_encode_index >= m_advices.Count()) return 0;
  size_t written = m_advices.Encode(m_encode_index, buffer, capacity);
  // A result of 0 leaves the index alone, so the next call tries the same record again, for
  // instance with a larger buffer.
  if (written > 1 || (written == 1 && buffer != nullptr)) ++m_encode_index;
  return written;
}

bool Advisor::DecodeAdvices(const uint8_t* buffer, size_t length) {
  m_advices.LoadCodes(m_folder + u"\\ConfigFiles\\encode.properties");
  // Raised whatever the outcome of decoding, so that FindAhead does not apply remembered places to
  // a changed list.
  ++m_advices_version;
  return m_advices.Decode(buffer, length);
}

AdvisorPtr CreateAdvisorHolder(RouteEnginePtr engine, const RouteResult& route,
                               const std::u16string& configuration_folder, const GuidanceSettings& settings) {
  return AdvisorPtr(new Advisor(std::move(engine), route, configuration_folder, settings));
}

AdvisorList::AdvisorList(RouteEnginePtr engine, const std::vector<RouteResult>& legs, const std::u16string& folder,
                         const GuidanceSettings& settings) {
  // The settings are the same for each leg, so the shared configuration is loaded at most once
  // here and reused by the later legs.
  for (const RouteResult& leg : legs) m_advisors.push_back(CreateAdvisorHolder(engine, leg, folder, settings));
}

const std::vector<AdvicePtr>& AdvisorList::Advices() {
  if (m_advices.size() < m_advisors.size()) {
    // A leg without a route adds an empty advice, so place i in the list still belongs to leg i.
    // Later calls return the filled list without building again.
    for (AdvisorPtr& advisor : m_advisors) m_advices.push_back(advisor->BuildAdvices());
  }
  return m_advices;
}

}  // namespace guidance
