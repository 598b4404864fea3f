// The route calculator's implementation: all search state of one calculator and the operations of a leg. Split by
// concern over several sources: the cost model (route_cost.cpp), endpoint seeding (route_seeding.cpp), the
// single-level and multi-level searches (route_search.cpp), the leg (route_leg.cpp) and the extraction of the route
// items (route_extraction.cpp). Only the calculator's own sources and the tests include this header.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "routing/calculation/label_table.h"
#include "routing/calculation/route_calculator.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/routing_profile.h"

// Sets of references ordered by element id, then part, then the middle word.
struct ElementRefLess {
  bool operator()(const ElementRef& a, const ElementRef& b) const {
    if (a.id != b.id) return a.id < b.id;
    if (a.part != b.part) return a.part < b.part;
    return a.reserved < b.reserved;
  }
};
using ElementRefSet = std::set<ElementRef, ElementRefLess>;
// The crossing below each crossing a search lifted into an upper level, in the order of the lifts; the first lift
// into a crossing is the one kept. Asked only a few times per leg (once per level as the route is assembled), so a
// list that grows without a node per lift.
class DownwardMap {
 public:
  void Add(const ElementRef& upper, const ElementRef& lower) { m_lifts.push_back({upper, lower}); }
  // The crossing below `upper` of its first lift; null when it was never lifted into.
  const ElementRef* Find(const ElementRef& upper) const {
    for (const Lift& lift : m_lifts) {
      if (lift.upper == upper) return &lift.lower;
    }
    return nullptr;
  }
  void clear() { m_lifts.clear(); }

 private:
  struct Lift {
    ElementRef upper;
    ElementRef lower;
  };
  std::vector<Lift> m_lifts;
};

// Whether two positions are the same in all six fields (floats compared exactly).
bool SamePosition(const RoutePosition& a, const RoutePosition& b);

// Travel time in seconds of `metres` at `kmh`, truncated; 0 for a speed of 0. The desktop computes in extended
// precision, the handheld in single precision, so the two builds may differ by a second.
int32_t TravelSeconds(float metres, float kmh);

// The default profile, built once: a new calculator copies it instead of building its speed table again.
const RoutingProfile& DefaultRouteProfile();

class RouteCalculatorImpl final : public RouteCalculator {
 public:
  static constexpr int kLevels = 3;
  static constexpr int kForward = 1;
  static constexpr int kBackward = 0;

  RouteCalculatorImpl();
  ~RouteCalculatorImpl() override;

  // ---- The interface ----
  RouteCode Calculate(const RoutePosition& start, const RoutePosition& destination,
                    const RouteRequestFlags& flags) override;
  CalculatedRoutePtr GetResult(int32_t item, bool build) override;
  float GetDuration() override;
  float GetLength() override;
  void SetProfile(const RoutingProfile& profile) override { m_profile = profile; }
  RoutingProfile& GetProfile() override { return m_profile; }
  void SetObserver(IPercentConsumer* observer) override { m_observer = observer; }
  IPercentConsumer* GetObserver() const override { return m_observer; }
  void SetNetwork(const NetworkStorePtr& network) override;
  NetworkStorePtr GetNetwork() const override { return m_network; }
  RouteCode CalculateRoute(RouteTreeRequest* request) override;
  // The route tree's restart and traced upward search (route_tree.cpp).
  RouteCode RestartAt(const RoutePosition& position, const ElementRef* element);
  RouteCode TracedUpwardSearch(int from, int next);
  RoutingProfile ProfileFromSettings(const RouteOptions& options) const override;
  RouteOptions SettingsFromProfile(const RoutingProfile& profile) const override;

  // Back to the state the constructor leaves, for the next request (see ResetRouteCalculatorForReuse): the network,
  // its piece counts and parts, the profile, the label budget divisor and the working objects stay; so does work
  // storage up to a bound.
  void ResetForReuse();

  // ---- Reached by tests ----
  const RouteSearchStatistics& Statistics() const { return m_stats; }
  void SetBudgetDivisor(uint32_t divisor) { m_budget_divisor = divisor == 0 ? 1 : divisor; }
  void SetMarksEnabled(bool enabled) { m_marks_enabled = enabled; }
  void SetLinkPieceCounts(LinkPieceCountsPtr counts) { m_link_pieces = std::move(counts); }
  LabelTable& Table(int level) { return m_tables[level]; }
  SearchState& OpenList(int level) { return *m_open[level]; }
  EntryPool& Pool() { return m_pool; }
  float StopFactor() const { return m_stop_factor; }
  int32_t TopLevel() const { return m_top_level; }

  // ---- Cost model (route_cost.cpp) ----
  float SpeedForClass(uint32_t class_word) const;
  float ProfileSpeed(uint32_t class_word, bool apply_factor) const;
  float ClassFactor(uint32_t class_word) const;
  const MarkValue* FindMarkByte(const NetworkCursor& cursor, bool forward) const;
  float LinkSpeed(const NetworkCursor& cursor, bool forward, bool apply_factor) const;
  // LinkSpeed for a link whose road class (cursor.GetRoadClass()) the caller has read already.
  float LinkSpeedOfClass(const NetworkCursor& cursor, uint32_t class_word, bool forward, bool apply_factor) const;
  // The cost of the cursor's link: its length at the link's speed, plus 1.0 for each road piece it stands for when
  // its class is below 16. An upper-level link that merges a chain of pieces costs what the pieces cost together,
  // so a route found on the upper levels is the one that is cheapest on the detailed level.
  float LinkCost(const NetworkCursor& cursor, bool forward);
  // LinkCost of a link whose target (cursor.GetTargetRef()), road class (cursor.GetRoadClass()) and length
  // (cursor.GetLength()) the caller has read already, and, when `target_header` is not null, the header word of the
  // target's record, checked as an element checks it, in the file the link costs read (MayCarryRuleBlock then
  // answers by its rule-block bit). `marked_level`: whether the level of the link holds marks (MarkedLevel);
  // `optimised_from`: OptimisedFrom of the link's part. Inline: the searches cost every link they relax through it.
  float LinkCost(const NetworkCursor& cursor, bool forward, const ElementRef& target, uint32_t class_word,
                 int32_t length, const RecordHeader* target_header, bool marked_level, uint32_t optimised_from);
  // Whether the level `part` holds marks: a level without needs no look-up (the store answers none for it as well).
  bool MarkedLevel(uint16_t part) const {
    const RoadNetworkStore* network = m_network.Get();
    return network != nullptr && network->GetMarkCount(part) != 0;
  }
  // The cost of one metre at `speed` (not 0) under the profile's cost mode.
  float LinkRate(float speed) const;
  // Whether link costs look for rules that slow a restricted link down (not for the vehicles without them).
  bool LegChecksRules() const;
  void BeginLegClassSpeeds();
  void EndLegClassSpeeds() { m_class_speeds_valid = false; }
  // The number of road pieces the cursor's link stands for: the length of its chain for an optimised link, else 1.
  uint32_t LinkPieces(const NetworkCursor& cursor, uint16_t part);
  // LinkPieces of a link that lies in its part's range of optimised identifiers.
  uint32_t OptimisedLinkPieces(int32_t id);
  // The store's CoversSourceId, through the answers the network's piece counts keep.
  bool ChainCovers(int32_t source_id, int32_t id);
  // The cost of `metres` at `kmh` under the profile's cost mode; 0 for a speed of 0.
  float PartCost(float kmh, float metres) const;
  bool IsLinkBlockedByMark(const NetworkCursor& cursor, int mark_direction) const;
  // Whether the record at `ref` may hold a rule block (its header says so, or the header cannot be read here):
  // IsRestrictedLink is false for every other crossing, so LinkCost need not place an element there.
  bool MayCarryRuleBlock(const ElementRef& ref) const {
    NetworkFile* file = PartViewOf(ref.part).file;
    if (file == nullptr) return false;
    // A header that is not whole inside its page is left to the element's own checks.
    if (ref.id.offset + kRecordHeaderBytes > file->PageSize()) return true;
    const uint8_t* record = file->Address(ref.id);
    return record == nullptr || RecordHeader{LoadU32(record)}.HasRuleBlock();
  }
  // The rule block of a crossing read in place (without lists for an invalid crossing or one without a block):
  // the counted block GetRuleBlock makes cost the search an allocation for every crossing it asked.
  static RuleBlock RulesOf(const NetworkElement& element) {
    if (!element.IsValid()) return RuleBlock(std::span<const uint8_t>{});
    const NetworkRecord record = element.Handle().Record();
    if (!record.Layout().HasRuleBlock()) return RuleBlock(std::span<const uint8_t>{});
    return RuleBlock(record);
  }
  // Aims a kept working element at `ref`, making it on first use; false when none can be made.
  bool AimKept(ElementPtr& kept, const ElementRef& ref) {
    if (kept) {
      kept->MoveTo(ref);
    } else {
      kept = m_network->GetElement(ref);
    }
    return static_cast<bool>(kept);
  }
  bool IsRestrictedLink(NetworkElement& element, int32_t link_id);
  bool IsCarLikeVehicle() const {
    switch (m_profile.VehicleType()) {
      case 1: case 4: case 5: case 6: case 7: case 8: case 10: case 11:
        return true;
      default:
        return false;
    }
  }
  int32_t CursorVehicle() const { return IsCarLikeVehicle() ? 2 : m_profile.VehicleType(); }
  int32_t VehicleForNode(bool forward, bool plain) const;
  ElementRefSet CollectRestrictedRegion(NetworkElement& element, int32_t link_id);
  float SpeedForClassCode(uint8_t byte0, uint8_t byte1) const;
  static void ClassCode(uint32_t class_word, uint8_t& byte0, uint8_t& byte1);
  static void LinkClassCode(const NetworkCursor& cursor, uint8_t& byte0, uint8_t& byte1);
  static void LinkClassCodeOfClass(const NetworkCursor& cursor, uint32_t class_word, uint8_t& byte0, uint8_t& byte1);

  // ---- Labels (label_table.cpp is the structures; these are the calculator's uses) ----
  void PrepareLabelTables();
  int32_t TopLevelForDistance(float metres) const;

 private:
  friend class RouteCalculatorTestAccess;

  struct StartEntry {
    ElementId id;
    int16_t link_index;
  };
  // One usable end of an endpoint's link.
  struct EndpointEnd {
    bool used = false;
    ElementRef ref;
    uint32_t node = 0;
    float cost = 0.0f;
    int32_t entry_link = NodeLabel::kNoEntry;  // index by which the end is entered from the endpoint
  };
  struct EndpointLink {
    int32_t direction = 0;
    uint32_t class_word = 0;
    float length = 0.0f;
    float speed = 0.0f;  // km/h along the link without class factor (the other way when that is 0)
    EndpointEnd t;  // the link's target
    EndpointEnd e;  // the endpoint's own element
  };
  struct SavedSearch {
    bool none = true;
    LabelTable tables[2];
    RoutingProfile profile = DefaultRouteProfile();
    int32_t top_level = 0;
    RoutePosition destination;
    float distance = 0.0f;
    int32_t percentage = 0;
  };

  // ---- Seeding (route_seeding.cpp) ----
  RouteCode EvaluateEndpoint(NetworkElement& element, const RoutePosition& position, bool is_start,
                           const RouteRequestFlags& flags, EndpointLink& out);
  static RouteCode EndpointLinkCode(uint32_t class_word, bool is_start);
  RouteCode InitBackward(NetworkElement& start_element, const RoutePosition& start, NetworkElement& destination_element,
                       const RoutePosition& destination, const RouteRequestFlags& flags);
  RouteCode InitForward(NetworkElement& start_element, const RoutePosition& start, const RoutePosition& destination,
                      const RouteRequestFlags& flags);
  // Seeds an end: a new entry with its cost, the label's word, entry link and bit 2, pushed on its level's list.
  RouteCode SeedEnd(const EndpointEnd& end, uint8_t extra_bits);

  // ---- Search (route_search.cpp) ----
  // What relaxing reads for every node of one level that stays the same while a search runs there: worked out
  // once per level of a search, not once per node. The facts of a part are those of the part of the last node
  // relaxed (a level's crossings share one part; a node of another part works them out again).
  struct RelaxScope {
    RelaxScope(RouteCalculatorImpl& calculator, int direction, int level, bool meet_on_relax);
    static constexpr uint32_t kNoPart = ~0u;
    int level;
    bool forward;
    bool meet_on_relax;
    uint8_t own_bit;
    uint8_t other_bit;
    int32_t vehicle;
    LabelPathTracker* tracker;
    LabelTable* table;
    SearchState* open;
    // The statistics' counters of the running phase and the level.
    uint64_t* relaxed;
    uint32_t* open_list_peak;
    uint32_t part = kNoPart;
    bool marked_level = false;
    bool additional_attributes = false;
    uint32_t optimised_from = ~0u;
    NetworkFile* part_file = nullptr;
  };
  RouteCode RelaxNode(RelaxScope& scope);
  // True when the crossing's record carries rules that depend on the link by which it is entered.
  static bool HasTurnRules(const NetworkElement& element);
  void RelaxIntoSettled(int level, NetworkCursor& cursor);
  bool TurnAllowed(NetworkElement& node, int32_t entry, int32_t exit, int32_t vehicle);
  // Probe cursor `i` (0 or 1), kept for the leg and aimed anew by each use; null without memory.
  NetworkCursor* Probe(int i) {
    NetworkCursor* cursor = m_probe[i].Get();
    return cursor != nullptr ? cursor : MakeProbe(i);
  }
  NetworkCursor* MakeProbe(int i);
  float EndpointPartCost(const ElementRef& target, int32_t start_link_index);
  RouteCode SingleLevelSearch(int direction, int level);
  // Called after every settled node: the common case (no observer) inline.
  // kContinue, or kCancelled when the observer asks to cancel.
  RouteCode ProgressTick(uint32_t& last) {
    return m_observer == nullptr ? RouteCode::kContinue : ObservedProgressTick(last);
  }
  RouteCode ObservedProgressTick(uint32_t& last);
  bool ManoeuvreWalkProhibits(const NodeLabel& backward_label, int32_t vehicle);
  RouteCode SettleNext(int direction, int level);
  RouteCode SettleAndLift(int direction, int level, int next);
  int32_t MapArrivalAcrossLevels(NetworkElement& lower, NetworkElement& upper);
  RouteCode UpwardSearch(int direction, int from, int next, bool forward_phase);
  RouteCode TopLevelSearch(int direction, int level);
  bool CheckTermination(int direction, int level, bool level_search);
  // kRouteFound when a meeting was chosen, kOpenListEmpty when none, kForwardLabelsFull when a label could not be
  // served before any meeting was found.
  RouteCode BestTopLevelMeeting(int direction, int level);
  static void RecordTransition(DownwardMap& map, const ElementRef& lower, const ElementRef& upper);
  // Pops the cheapest entry and makes its node current; false on the dummy label (the node cannot be labelled).
  bool PopCurrent(int level, uint32_t& entry);
  // The saved backward label of a node of `level` (0 or 1); a fresh label when it has none.
  NodeLabel SavedBackwardLabel(int level, uint32_t node) const;
  // The label's queue entry, when its word names a live one of this node and level; else 0.
  uint32_t LiveEntry(const NodeLabel& label, uint32_t node, uint16_t level) const {
    // A settled label's word is a cost, and an open list cleared under a label leaves its word behind: only a
    // word that names this node's live entry counts.
    return m_pool.Holds(label.word, node, level) ? label.word : 0;
  }
  static uint32_t Tick();

  // ---- Leg (route_leg.cpp) ----
  RouteCode CalculateLeg(const RoutePosition& start, const RoutePosition& destination, const RouteRequestFlags& flags);
  RouteCode CalculateLegBody(const RoutePosition& start, const RoutePosition& destination,
                             const RouteRequestFlags& flags, bool& from_phases);
  RouteCode RunPhases(const RouteRequestFlags& flags);
  // One backward and one forward phase; no code when a forward phase above level 0 found nothing (the leg then
  // repeats one level lower).
  std::optional<RouteCode> RunBothPhases(const RouteRequestFlags& flags, NetworkElement& start_element,
                                         NetworkElement& destination_element, const RoutePosition& destination);
  RouteCode BackwardSearch();
  void KeepLiftedCosts(int level);
  void SaveBackwardSearch(const RoutePosition& destination);
  bool IsReusable(int32_t top, float distance, const RoutePosition& destination) const;
  void BeginSavedSearch(float distance);
  void SetThresholdsFromQuality();
  // Whether the position lies within 5000 m of the network; `snapped` (may be null) receives the crossing found.
  bool SnapEndpoint(const RoutePosition& position, ElementPtr& element, ElementId* snapped = nullptr);
  void NewResult();
  // Records the label blocks allocated per level in the statistics.
  void NoteLabelBlocks();

  // ---- Extraction (route_extraction.cpp) ----
  void BuildResult();
  bool AssembleRoute(RouteItemList& out);
  // How a walk back along one level's labels ended.
  enum class BacktrackEnd {
    kBroken,         // a label or a link on the way could not be read: the walk stopped there
    kLevelStart,     // the walk ended at a seeded crossing (or at its step bound); `key` names where it stopped
    kJoinedStored,   // the walk met a link of the kept backward half, which was appended from there on
  };
  BacktrackEnd BacktrackLevel(RouteItemList& list, ElementRef& key, LabelTable& table, bool forward,
                              const std::set<int32_t>* known);
  RouteItem StartLinkItem(GeoPoint point);
  // What a route item of a link takes from the cursor on the link: its length, its time in seconds before any
  // rounding and its class bytes.
  struct LinkFacts {
    int32_t length = 0;
    double seconds = 0.0;
    uint8_t class_byte = 0;
    uint8_t attribute_byte = 0;
  };
  LinkFacts ReadLinkFacts(const NetworkCursor& cursor, bool along) const;
  LabelTable& SavedTableOf(uint16_t part);

  // ---- Members ----
  NetworkStorePtr m_network;
  RoutingProfile m_profile = DefaultRouteProfile();
  IPercentConsumer* m_observer = nullptr;

  EntryPool m_pool;
  LabelTable m_tables[kLevels];
  std::unique_ptr<SearchState> m_open[kLevels];
  std::unique_ptr<LabelPathTracker> m_trackers[kLevels];
  uint16_t m_budget_kb[kLevels] = {0, 0, 0};
  uint32_t m_budget_divisor = 1;

  // Working objects, made anew for every leg.
  ElementPtr m_node;          // the node being expanded
  CursorPtr m_link_cursor;    // over its links
  ElementPtr m_scratch[3];    // elements for look-ups beside the expansion
  CursorPtr m_node_cursor[3]; // node cursors over the scratch elements and the current node
  CursorPtr m_turn_cursor;    // the turn tests' cursor
  CursorPtr m_probe[2];       // single-link probes (flags, the arrival across levels), re-aimed for each use
  ElementPtr m_upper;         // the crossing above the node being lifted

  // Search variables.
  float m_current_cost = 0.0f;
  NodeLabel* m_current_label = nullptr;
  uint32_t m_current_node = 0;
  ElementRef m_meeting_ref = ElementRef::None();
  int32_t m_meeting_link = -1;
  ElementRef m_meeting_target = ElementRef::None();
  RouteItem m_meeting_item;
  float m_best_total = FLT_MAX;
  bool m_found = false;
  // The backward search expanded a crossing with turn rules (a turn block, mandatory or prohibited manoeuvres)
  // from a labelled entry link: links that rules refuse against that one entry may still lead on by another exit.
  bool m_backward_met_turn_rules = false;
  int32_t m_meetings = 0;
  int32_t m_forward_pops = 0;
  std::vector<StartEntry> m_start_entries;
  bool m_same_link = false;

  // Multi-level.
  int32_t m_top_level = 0;
  int32_t m_lifts = 0;
  uint32_t m_relaxed = 0;
  bool m_lift_into_backward = false;
  bool m_meeting_seen = false;
  uint32_t m_meeting_tick = 0;
  uint16_t m_reference_page = 0xFFFF;
  GeoPoint m_reference_point;
  float m_reference_cost = -1.0f;
  bool m_reference_pending = true;
  float m_stop_factor = 1.2f;
  float m_cost_threshold[2] = {80.0f, 200.0f};
  float m_count_threshold[2] = {3.0f, 3.0f};
  DownwardMap m_downward[2];  // [direction]

  // Leg.
  SavedSearch m_saved;
  bool m_result_valid = false;
  bool m_same_position = false;
  RoutePosition m_destination_input;            // the destination of the running leg
  ElementPtr m_start_element_for_phases;        // the snapped ends of the running leg (kept, aimed anew)
  ElementPtr m_destination_element_for_phases;
  ElementPtr m_forward_start;                   // the forward phase's start (kept, aimed anew)
  ElementPtr m_backtrack[2];                    // the label walk's two crossings (kept, aimed anew)
  ElementPtr m_endpoint_target;                 // the far crossing of an endpoint's link (kept, aimed anew)
  ElementPtr m_start_crossing;                  // the start link's crossing for its route item (kept, aimed anew)
  ElementRef m_start_ref = ElementRef::None();
  ElementId m_start_snap = ElementId::None();   // the crossing the start's snap found on level 0
  ElementRef m_destination_ref = ElementRef::None();
  RoutePosition m_start;
  RoutePosition m_destination;
  float m_distance = 0.0f;
  float m_estimate = 0.0f;
  int32_t m_last_percent = 0;
  int32_t m_forced_top_level = -1;
  ElementRefSet m_start_region;
  ElementRefSet m_destination_region;
  bool m_marks_enabled = true;
  uint32_t m_start_class = 0;
  float m_start_length = 0.0f;
  float m_start_speed = 0.0f;
  uint32_t m_destination_class = 0;
  float m_destination_length = 0.0f;
  float m_destination_speed = 0.0f;

  // Extraction.
  CalculatedRoutePtr m_result;
  bool m_result_built = false;
  RouteItemList m_work_a;
  RouteItemList m_work_b;
  std::set<int32_t> m_known_links;
  float m_length = 0.0f;
  float m_duration = 0.0f;
  RouteItemList m_stored_half;
  ElementRef m_stored_meeting = ElementRef::None();

  // Pieces per optimised link of the present network (made when first needed); replaced with the network.
  LinkPieceCountsPtr m_link_pieces;
  // The network's parts as the link costs read them for every link: the file (null past the last part) and the
  // first optimised identifier. A store's parts do not change once it is handed out; set with the network.
  struct PartView {
    NetworkFile* file = nullptr;
    uint32_t first_id = 0;
  };
  PartView m_part_view[RoadNetworkStore::kMaxParts];
  const PartView& PartViewOf(uint16_t part) const {
    static const PartView kNone;
    return part < std::size(m_part_view) ? m_part_view[part] : kNone;
  }
  // A cursor's IsOptimised for link `id` of a crossing of `part` of the present network (the store's
  // IsOptimisedIn), without the calls.
  bool IsOptimisedLink(int32_t id, uint16_t part) const {
    const PartView& view = PartViewOf(part);
    return view.file != nullptr && id != -1 && static_cast<uint32_t>(id) >= view.first_id;
  }
  // The first optimised link identifier of `part` of the present network; ~0u when there is no such part, so that
  // IsOptimisedLink(id, part) is id != -1 && id >= OptimisedFrom(part).
  uint32_t OptimisedFrom(uint16_t part) const {
    const PartView& view = PartViewOf(part);
    return view.file != nullptr ? view.first_id : ~0u;
  }
  // ProfileSpeed(class_word, true) (0.5 for class 24), kept per class word while a leg runs (the profile cannot
  // change then); worked out afresh outside a leg. A direct-mapped table (class word ~0u: an empty slot); beside
  // the speed, what LinkCost derives from the class alone: the cost of a metre and whether pieces are counted.
  struct KeptSpeed {
    uint32_t class_word = ~0u;
    float speed = 0.0f;
    float rate = 0.0f;
    bool pieces = false;
  };
  const KeptSpeed& LegClass(uint32_t class_word) {
    KeptSpeed& kept = m_class_speeds[class_word & (kKeptSpeeds - 1)];
    if (m_class_speeds_valid && kept.class_word == class_word) return kept;
    return FillLegClass(kept, class_word);
  }
  // Works the slot out for the class word (outside a leg: for this call only).
  const KeptSpeed& FillLegClass(KeptSpeed& kept, uint32_t class_word);
  static constexpr uint32_t kKeptSpeeds = 64;
  KeptSpeed m_class_speeds[kKeptSpeeds];
  bool m_class_speeds_valid = false;
  bool m_leg_checks_rules = false;  // LegChecksRules() for the running leg

  RouteSearchStatistics m_stats;
  int m_phase = 0;  // statistics phase of the running search
  CountedLock m_lock;
};

inline float RouteCalculatorImpl::LinkCost(const NetworkCursor& cursor, bool forward, const ElementRef& ref,
                                           uint32_t class_word, int32_t length, const RecordHeader* target_header,
                                           bool marked_level, uint32_t optimised_from) {
  // The class's speed and the cost of a metre at it are the same for every link of the class while the leg runs;
  // a rule or a mark below replaces them for one link.
  const KeptSpeed& kept = LegClass(class_word);
  float speed = kept.speed;
  bool own_speed = false;
  const bool checks_rules = m_class_speeds_valid ? m_leg_checks_rules : LegChecksRules();
  if (checks_rules && (target_header != nullptr ? target_header->HasRuleBlock() : MayCarryRuleBlock(ref))) {
    ElementPtr& target = m_scratch[2];
    if (AimKept(target, ref) && IsRestrictedLink(*target, cursor.GetLinkId())) {
      speed = 1.0f;
      own_speed = true;
    }
  }
  if (speed == 0.0f) return FLT_MAX;
  if (const MarkValue* mark = marked_level ? FindMarkByte(cursor, forward) : nullptr) {
    const uint8_t byte = mark->Load();
    if ((byte & MarkValue::kHalfValueMask) == 0) return FLT_MAX;
    const float value = static_cast<float>(2 * (byte & MarkValue::kHalfValueMask));
    speed = (byte & MarkValue::kSpeedMode) != 0 ? value : value * speed * 0.01f;
    own_speed = true;
  }
  const float rate = own_speed ? LinkRate(speed) : kept.rate;
  float cost = rate * static_cast<float>(length);
  if (kept.pieces) {
    // LinkPieces, its answer for a link that is no optimised one worked out here (a part is seen only while
    // there is a network).
    const int32_t id = cursor.GetLinkId();
    const bool optimised = id != -1 && static_cast<uint32_t>(id) >= optimised_from;
    cost += static_cast<float>(optimised ? OptimisedLinkPieces(id) : 1u);
  }
  return cost;
}
