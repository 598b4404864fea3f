// The route calculator: finds a leg between two route positions on one road network with one cost profile, by a
// bidirectional label search over up to three network levels, and hands the route out as route items with length
// and travel time. The routing module creates it with CreateRouteCalculator, gives it the network, a profile and a
// progress observer, calls Calculate and reads the result.
//
// Threads: Calculate holds the calculator's lock for the whole leg; the setters and getters take no lock and are
// called by the thread that then calls Calculate. The observer is called on the calculating thread. The handle is
// counted atomically (the module and route cursors on other threads hold it). Each leg's result lives in its own
// counted holder, so a later leg never changes a list an older route cursor reads.
//
// Every outcome is a result code (RouteCode); nothing is thrown out of Calculate.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "foundation/counted_lock.h"
#include "foundation/progress_consumer.h"
#include "foundation/refcnt.h"
#include "routing/network/network_flavour.h"
#include "routing/network/network_types.h"
#include "routing/network/road_network_store.h"

class NetworkCursor;
class RoutingProfile;
struct RouteTreeRequest;

// ---- Result codes -------------------------------------------------------------------------------------------------
// The codes of Calculate. "Internal" codes never leave a leg; they are listed so that one table names them all.
// Only RouteCodeNumber turns a code into its number, for what prints or compares it as one.
enum class RouteCode : int32_t {
  kCancelled = 0,                 // the observer asked to cancel during a search
  kOpenListEmpty = 1,             // internal: an open list ran empty
  kRouteFound = 6,                // a route was found (internally also: a phase ended successfully)
  kContinue = 7,                  // internal: go on with the next node
  kStartMarkReached = 9,          // internal: a backward level search reached a start mark; retry one level lower
  kBackwardLabelsFull = 10,       // a label table cannot serve a node in the backward phase (desktop: out of memory);
                                  // internally also: a label table is full in either phase
  kNetworkIoError = 12,           // desktop: input/output error of the network files
  kLevelFinished = 15,            // internal: a level of the multi-level search is finished
  kNetworkFailure = 16,           // desktop: the network files' third failure flag (never set)
  kStartClosedByMark = 17,        // the start's link is closed by a mark of value 0 and no end of it is usable
  kDestinationClosedByMark = 18,  // the same for the destination
  kForwardLabelsFull = 19,        // a label table cannot serve a node in the forward phase
  kNoRoute = 20,                  // an open list ran empty
  kStartNotSnapped = 21,          // the start lies more than 5000 m from the network
  kDestinationNotSnapped = 22,    // the destination lies more than 5000 m from the network
  kStartDeadEnd = 23,             // first attempt, and the start's link leads into a dead end
  kStartClosed = 24,              // the start's link is closed for the vehicle
  kStartClass24 = 25,             // the start's link has road class 24
  kStartClass26 = 26,             // the start's link has road class 26 or 28
  kDestinationClosed = 27,        // the destination's link is closed for the vehicle
  kDestinationClass24 = 28,       // the destination's link has road class 24
  kDestinationClass26 = 29,       // the destination's link has road class 26 or 28
  kSamePosition = 30,             // start and destination are the same position (the result is empty)
  kStartUnusable = 31,            // the start's link is usable at neither end
  kDestinationUnusable = 32,      // the destination's link is usable at neither end
  kStartLinkMissing = 33,         // the start's link is not among the links of its reference node
  kDestinationLinkMissing = 34,   // the destination's link is not among the links of its reference node
  kNoRouteAnyLevel = 35,          // the top-level search emptied its list down to level 0
  kNoRouteGraph = 36,             // the route tree operation was given no route graph
};

struct RouteCodeInfo {
  RouteCode code;
  const char* text;
};

// One row per code, in the order of the enum.
inline constexpr std::array<RouteCodeInfo, 29> kRouteCodeTable{{
    {RouteCode::kCancelled, "cancelled"},
    {RouteCode::kOpenListEmpty, "open list empty (internal)"},
    {RouteCode::kRouteFound, "route found"},
    {RouteCode::kContinue, "continue (internal)"},
    {RouteCode::kStartMarkReached, "backward search reached a start mark (internal)"},
    {RouteCode::kBackwardLabelsFull, "label table full in the backward phase"},
    {RouteCode::kNetworkIoError, "network file input/output error"},
    {RouteCode::kLevelFinished, "level finished (internal)"},
    {RouteCode::kNetworkFailure, "network file failure"},
    {RouteCode::kStartClosedByMark, "start link closed by a mark"},
    {RouteCode::kDestinationClosedByMark, "destination link closed by a mark"},
    {RouteCode::kForwardLabelsFull, "label table full in the forward phase"},
    {RouteCode::kNoRoute, "no route"},
    {RouteCode::kStartNotSnapped, "start not on the network within 5000 m"},
    {RouteCode::kDestinationNotSnapped, "destination not on the network within 5000 m"},
    {RouteCode::kStartDeadEnd, "start link leads into a dead end"},
    {RouteCode::kStartClosed, "start link closed for the vehicle"},
    {RouteCode::kStartClass24, "start link of road class 24"},
    {RouteCode::kStartClass26, "start link of road class 26 or 28"},
    {RouteCode::kDestinationClosed, "destination link closed for the vehicle"},
    {RouteCode::kDestinationClass24, "destination link of road class 24"},
    {RouteCode::kDestinationClass26, "destination link of road class 26 or 28"},
    {RouteCode::kSamePosition, "start and destination are the same position"},
    {RouteCode::kStartUnusable, "start link usable at neither end"},
    {RouteCode::kDestinationUnusable, "destination link usable at neither end"},
    {RouteCode::kStartLinkMissing, "start link not at its reference node"},
    {RouteCode::kDestinationLinkMissing, "destination link not at its reference node"},
    {RouteCode::kNoRouteAnyLevel, "no route at any top level"},
    {RouteCode::kNoRouteGraph, "no route graph"},
}};

namespace route_code_detail {
constexpr bool TableMatchesEnum() {
  constexpr int32_t kCodes[] = {0, 1, 6, 7, 9, 10, 12, 15, 16, 17, 18, 19, 20, 21, 22,
                                23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
  if (std::size(kCodes) != kRouteCodeTable.size()) return false;
  for (size_t i = 0; i < kRouteCodeTable.size(); ++i) {
    if (static_cast<int32_t>(kRouteCodeTable[i].code) != kCodes[i]) return false;
    if (kRouteCodeTable[i].text == nullptr || kRouteCodeTable[i].text[0] == '\0') return false;
  }
  return true;
}
}  // namespace route_code_detail
static_assert(route_code_detail::TableMatchesEnum(), "kRouteCodeTable must list every RouteCode once, in order");

// The number a code stands for where it leaves the program (tool output, logs): the one conversion to a number.
constexpr int32_t RouteCodeNumber(RouteCode code) { return static_cast<int32_t>(code); }

// The text of a code; "unknown route code" for a value outside the table.
const char* RouteCodeText(RouteCode code);

// ---- Options and flags --------------------------------------------------------------------------------------------
// The application's compact route options; ProfileFromSettings turns them into a full profile. Only factor5's
// default differs between the builds.
struct RouteOptions {
  static constexpr float kDefaultFactor5 = kHandheldNetwork ? 0.25f : 0.75f;

  RouteOptions() = default;
  RouteOptions(int32_t route_type_value, int32_t vehicle_type_value)
      : route_type(route_type_value), vehicle_type(vehicle_type_value) {}

  uint16_t class_speed[16] = {};         // km/h of road classes 0-15; 0 keeps the profile's speed
  int32_t class_factor_index[16] = {};   // per road class, an index into the profile's cost multipliers
  int32_t factor_index10 = 0;            // the index for road classes 16-31
  int32_t factor_index20 = 0;            // the index for links of the second attribute group
  int32_t route_type = 1;                // 0 distance, 1 travel time, 2 travel time with distance_weight
  float factor5 = kDefaultFactor5;       // the sixth cost multiplier
  float distance_weight = 0.3f;          // the distance share of route type 2
  int32_t vehicle_type = 1;
  uint8_t use_marks = 1;                 // look up element marks for every link
};

// The flags of one calculation, set by the routing module for each request.
struct RouteRequestFlags {
  uint8_t first_attempt = 0;  // never turn back behind the start; report a start link into a dead end (kStartDeadEnd)
  uint8_t reuse_search = 0;   // the backward phase of the previous leg may be reused
  int32_t reserved = 0;       // always 0; not read
  uint8_t use_marks = 1;      // link marks count
};

// ---- The result holder --------------------------------------------------------------------------------------------
// One leg's route, made anew for every leg and shared by the calculator and every route cursor over it. The route
// cursor fills an item's shape and attribute word once, under fill_lock, and then sets the item's flag (release
// order); readers test the flag with acquire order before they read what it guards.
class CalculatedRoute {
 public:
  CalculatedRoute() = default;
  CalculatedRoute(const CalculatedRoute&) = delete;
  CalculatedRoute& operator=(const CalculatedRoute&) = delete;

  RouteItemList list;
  CountedLock fill_lock;

  // Sizes the filled flags to the list (all clear). Called by the calculator once the list is complete.
  void ResetFilledFlags();
  bool IsFilled(size_t item) const {
    return item < m_filled_count && m_filled[item].load(std::memory_order_acquire) != 0;
  }
  void MarkFilled(size_t item) {
    if (item < m_filled_count) m_filled[item].store(1, std::memory_order_release);
  }

 private:
  std::unique_ptr<std::atomic<uint8_t>[]> m_filled;
  size_t m_filled_count = 0;
};

using CalculatedRoutePtr = six::RefCntPtr<CalculatedRoute>;

// ---- The calculator -----------------------------------------------------------------------------------------------
class RouteCalculator {
 public:
  virtual ~RouteCalculator() = default;

  // Calculates a leg (see RouteCode). Holds the calculator's lock for the whole leg.
  virtual RouteCode Calculate(const RoutePosition& start, const RoutePosition& destination,
                              const RouteRequestFlags& flags) = 0;
  // The last leg's route, built on the first request after a successful leg. The two arguments have no effect
  // (callers pass -1 and true). After a failed leg: an empty route.
  virtual CalculatedRoutePtr GetResult(int32_t item = -1, bool build = true) = 0;
  // Hours and metres of the last route; -1.0 when the last leg found none (0 after kSamePosition).
  virtual float GetDuration() = 0;
  virtual float GetLength() = 0;
  virtual void SetProfile(const RoutingProfile& profile) = 0;
  // The calculator's own profile, to be changed in place.
  virtual RoutingProfile& GetProfile() = 0;
  // Not owned; may be null.
  virtual void SetObserver(IPercentConsumer* observer) = 0;
  virtual IPercentConsumer* GetObserver() const = 0;
  // Replaces the network and always drops the saved backward phase.
  virtual void SetNetwork(const NetworkStorePtr& network) = 0;
  virtual NetworkStorePtr GetNetwork() const = 0;
  // Builds a route tree into the request's graph (route_tree.h); kNoRouteGraph without one, touching nothing.
  virtual RouteCode CalculateRoute(RouteTreeRequest* request) = 0;
  virtual RoutingProfile ProfileFromSettings(const RouteOptions& options) const = 0;
  // Not the inverse of ProfileFromSettings: the class factors come back as multipliers, speeds stay 0 ("keep").
  virtual RouteOptions SettingsFromProfile(const RoutingProfile& profile) const = 0;
};

using RouteCalculatorPtr = six::RefCntPtr<RouteCalculator>;

// A new calculator with the default profile and no network; an empty handle when it cannot be made.
RouteCalculatorPtr CreateRouteCalculator();

// ---- Reached by tests, tools and benchmarks only (not part of the interface) -------------------------------------
// What the last leg did. Counters are cleared at the start of every Calculate.
struct RouteSearchStatistics {
  static constexpr int kLevels = 3;
  static constexpr int kBackward = 0;
  static constexpr int kForward = 1;

  uint64_t settled[2][kLevels] = {};     // [phase][level]
  uint64_t relaxed[2][kLevels] = {};     // links relaxed: [phase][level]
  uint64_t lifts[2] = {};                // nodes lifted to the next level, per phase
  uint32_t label_blocks[kLevels] = {};   // greatest number of label blocks allocated per level at a phase's end
  uint32_t open_list_peak[kLevels] = {}; // greatest open-list size per level
  uint64_t node_position_calls = 0;     // crossing positions the store computed during the leg (kept ones are free)
  int32_t top_level = -1;
  bool backward_reused = false;
};

// The number of road pieces each optimised link of one network stands for, read from the store's chains once and
// kept: the link cost adds 1.0 per piece, and a chain read per relaxed link would cost more than the search.
// Calculators made for one request each share the counts of their network through ShareLinkPieceCounts. Safe to
// use from several threads.
class LinkPieceCounts {
 public:
  LinkPieceCounts();
  ~LinkPieceCounts();
  LinkPieceCounts(const LinkPieceCounts&) = delete;
  LinkPieceCounts& operator=(const LinkPieceCounts&) = delete;

  // The pieces of link `id` of the store: the length of its chain when the link is optimised (at least 1), else 1.
  uint32_t Pieces(const RoadNetworkStore& store, int32_t id);
  // store.CoversSourceId(source_id, id), the recent answers kept (a search lifting at a crossing asks it of each
  // upper link there, and the same crossings are lifted at again by the next requests).
  bool Covers(const RoadNetworkStore& store, int32_t source_id, int32_t id);

 private:
  // Ids below kDirectIds are kept in blocks of kBlockIds counts (0: not yet read), made on first use and read
  // without a lock; any other id in the map under the mutex. The table of blocks is made by the first count as
  // well: a request that asks none (a short route on level 0) writes none of its 32 KB.
  static constexpr uint32_t kBlockIds = 4096;
  static constexpr uint32_t kBlocks = 4096;
  static constexpr uint32_t kDirectIds = kBlockIds * kBlocks;
  using BlockSlot = std::atomic<std::atomic<uint32_t>*>;

  std::atomic<uint32_t>* BlockOf(uint32_t id, bool make);

  std::atomic<BlockSlot*> m_blocks{nullptr};
  std::unique_ptr<BlockSlot[]> m_blocks_owned;  // what m_blocks points to, once made
  std::mutex m_mutex;
  std::unordered_map<int32_t, uint32_t> m_pieces;

  // Covers answers, direct-mapped by the pair's hash: a bounded table, a newer pair replaces an older one; made by
  // the first question.
  struct KeptCover {
    int32_t source_id = -1;
    int32_t id = -1;
    bool used = false;
    bool covers = false;
  };
  static constexpr uint32_t kKeptCovers = 4096;
  std::mutex m_cover_mutex;
  std::unique_ptr<KeptCover[]> m_covers;
};
using LinkPieceCountsPtr = std::shared_ptr<LinkPieceCounts>;

// Gives a calculator made by CreateRouteCalculator the counts to use for its present network; a later SetNetwork
// with another network gives it counts of its own again. Does nothing for any other calculator or without counts.
void ShareLinkPieceCounts(RouteCalculator& calculator, const LinkPieceCountsPtr& counts);

// Sets a calculator made by CreateRouteCalculator back to what CreateRouteCalculator handed out, so that the next
// request on it finds what it would find on a new one: every route, search state and result of its earlier
// requests goes, the saved backward phase too (a later route cursor still walks the holder it was given). Its
// network with the piece counts, its label budget divisor and its work storage stay (storage a large search grew
// past a bound is returned), and so do the last request's statistics until the next Calculate clears them; its
// profile and observer are the caller's to set, as for every request. Takes the calculator's lock. False,
// changing nothing, for any other calculator.
bool ResetRouteCalculatorForReuse(RouteCalculator& calculator);

// The statistics of a calculator made by CreateRouteCalculator; null for any other.
const RouteSearchStatistics* GetRouteStatistics(const RouteCalculator& calculator);

// Divides every level's label budget by `divisor` (1 = normal), so that the full-table paths (kBackwardLabelsFull,
// kForwardLabelsFull) can be reached on small and real networks. For tests only.
void SetLabelBudgetDivisorForTests(RouteCalculator& calculator, uint32_t divisor);

// The cost model as the search applies it, under the calculator's profile and the marks setting of its last
// request (SetMarksEnabledForTests changes it). These signatures may change while the search is being built.
// LinkCost: FLT_MAX = impassable. LinkSpeed: km/h. PartCost: the cost of `metres` of the cursor's link.
float CalculatorLinkCost(RouteCalculator& calculator, const NetworkCursor& cursor, bool forward);
float CalculatorLinkSpeed(RouteCalculator& calculator, const NetworkCursor& cursor, bool forward, bool apply_factor);
float CalculatorPartCost(RouteCalculator& calculator, const NetworkCursor& cursor, bool forward, float metres);
void SetMarksEnabledForTests(RouteCalculator& calculator, bool enabled);
