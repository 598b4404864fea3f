// The onboard server: the one object through which the handheld's user interface reaches routing, guidance,
// positioning, traffic messages and the address database. The main window makes it with CreateIOnboardServer over
// the level engine and the dataset locator; the server makes its components, wires their signals, opens the
// current dataset (network, address database, map, traffic tables), starts the GPS component and from then on
// follows the vehicle: every matched position is checked against the route (RouteState), gives advice on it or a
// recalculation off it, and traffic messages on the route give a jam notice a minute after the last change
// (GuidanceState).
//
// Threads:
// - user-interface thread: construction, CalculateRoute, StopNavigation, dataset selection, destruction;
// - GPS dispatch thread: the position chain (OnGpsPosition, the route state, automatic advice and recalculation);
// - the navigation screen's advice thread (GetAdvice) and street-block thread (RecalculateRoute);
// - TMC reader and expiry threads: the guidance state's traffic receivers;
// - the guidance state's delayed-call timer thread: jam notices and the traffic signal.
// Receivers of the four signals run on those threads: they copy what they get under a lock of their own and post
// it; they never call the server (the traffic signal's receivers run on the timer thread, the others inside the
// position chain or a calculation).
//
// Lock order (a lock is only ever taken while holding those before it):
//   1. the position chain's emission locks: the GPS component's position signal, then the route state's progress
//      and off-route signals;
//   2. the server lock (held for a whole calculation; code holding it never waits for the dispatch thread);
//   3. the route-state lock;
//   4. the traffic-message manager's lock, then guidance lock A, then guidance lock B;
//   5. the routing module's lock; the map matcher's lock;
//   6. the route and advice signals' locks (emission, then list).
//   The address database's lock comes before its description lock and the table locks, a table lock before the
//   file pool's locks. The guidance settings record has a small lock of its own, taken alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "foundation/counted_lock.h"
#include "foundation/link.h"
#include "foundation/refcnt.h"
#include "foundation/signal.h"
#include "handheld/address/address_database.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/guidance/advice.h"
#include "handheld/guidance/advisor.h"
#include "handheld/onboard/guidance_state.h"
#include "handheld/onboard/route_state.h"
#include "handheld/onboard/server_configuration.h"
#include "handheld/positioning/gps_component.h"
#include "handheld/traffic/tmc_manager.h"
#include "handheld/traffic/tmc_receiver.h"
#include "routing/access/routing_module.h"
#include "routing/calculation/route_calculator.h"

class IPercentConsumer;

namespace Onboard {

// The guidance settings as the main window fills them: 0, the guidance language (the advisor's sentence column),
// the miles flag (1 when distances are not in kilometres) and the radio-muting flag, whose low byte selects the
// guidance configuration's variant.
struct GuidanceSettingsRecord {
  int32_t mode = 0;
  int32_t language = 0;
  int32_t miles = 0;
  int32_t radio_muting = 0;
};

// The address database the server opens with each dataset.
using AddressDatabasePtr = server::IAddressDatabasePtr;

class IOnboardServer {
 public:
  virtual ~IOnboardServer() = default;

  // The routing module's operations, in its order.
  // Always false: the server opens its network from its configuration.
  virtual bool OpenNetwork(const NetworkPath& path) = 0;
  // The common route calculation from `start` (a matched position) to `destination`, under the server lock: the
  // result goes to the route state, the guidance state, the GPS component, a new advisor and the route signal.
  virtual RouteResult CalculateRoute(const GpsData* start, PositionQueryPtr destination, bool jam_notice,
                                     IPercentConsumer* observer) = 0;
  // One leg between each two consecutive points; the route signal once per result, in order. The route state is
  // not changed.
  virtual std::vector<RouteResult> CalculateMultiLeg(std::vector<PositionQueryPtr> points,
                                                     IPercentConsumer* observer) = 0;
  // A route between two points; the route signal with it. The route state is not changed.
  virtual RouteResult CalculateRouteBetween(PositionQueryPtr start, PositionQueryPtr destination,
                                            IPercentConsumer* observer) = 0;
  // The routing module's route-point factories, unchanged (empty without a module).
  virtual PositionQueryPtr CreateRoutePoint(AddressObjectPtr address, int32_t house_number) = 0;
  virtual PositionQueryPtr CreateRoutePointFromObject(std::unique_ptr<IElementList> list) = 0;
  virtual PositionQueryPtr CreateRoutePointFromValues(GeoPoint point, int32_t element_id) = 0;
  virtual PositionQueryPtr CreateRoutePointFromValue(int32_t element_id) = 0;
  virtual void SetRouteOptions(const RouteOptions& options) = 0;
  virtual RouteOptions GetRouteOptions() = 0;
  // Element marks: each element's mark byte = value / 2 with the flag bit set (SetElementMark) or clear
  // (SetElementValue); false without a routing module.
  virtual bool SetElementMark(const std::vector<int32_t>& references, uint8_t value) = 0;
  virtual bool SetElementValue(const std::vector<int32_t>& references, uint8_t value) = 0;
  virtual bool RemoveElementMarks(const std::vector<int32_t>& references) = 0;

  // The server's own operations.
  virtual AddressDatabasePtr GetDatasets() = 0;
  virtual RouteEnginePtr QueryRetrievalEngine() = 0;
  virtual traffic::TmcManagerPtr GetTmcManager() = 0;
  // The advice for the current matched position on the current route; empty when there is none.
  virtual guidance::AdvicePtr GetAdvice() = 0;
  virtual server::MapDatasetListPtr GetDatasetList() = 0;
  virtual SentenceGpsReceiverPtr UseAlternativeGpsReceiver() = 0;
  virtual void DropAlternativeGpsReceiver() = 0;
  // Made on first use, its reader thread started once.
  virtual traffic::TmcReceiverPtr GetTmcReceiver() = 0;
  virtual bool DetectGpsPort(int16_t port) = 0;
  // Lifts the previous street block; with block_metres > 0 blocks the route ahead over that distance (element
  // references with bit 31 set); with `recalculate`, drives around it. Returns a copy of the block list taken
  // under the server lock.
  virtual std::vector<int32_t> RecalculateRoute(int32_t block_metres, IPercentConsumer* observer,
                                                bool recalculate) = 0;
  virtual void UseTrafficMessages(bool use) = 0;
  // 1 English, 2 German, 3 French, 4 Spanish, 5 Italian, 6 Dutch.
  virtual int32_t GetLanguage() = 0;
  virtual void SetGuidanceSettings(const GuidanceSettingsRecord* settings) = 0;
  virtual void StopNavigation() = 0;

  // Beyond the numbered operations: what a client without the server's own type needs (navserver-cli).
  // The common route calculation (CalculateRoute) from a vehicle standing at `point`: placed on the street where a
  // route from there to `destination` begins, heading the way it goes (at `point` itself, on no street, when no
  // such route is found).
  virtual RouteResult CalculateRouteFromPoint(GeoPoint point, PositionQueryPtr destination, bool jam_notice,
                                              IPercentConsumer* observer) = 0;
  // The GPS component's current matched position; cleared (no element, no fix) without a component.
  virtual GpsData GetPosition() = 0;
  // The route being followed, at its first item; empty when there is none.
  virtual RouteCursorPtr GetRoute() = 0;
  // One line per step of the last reopening of the dataset ("network: opened <path>", ...).
  virtual std::vector<std::string> ReopenSteps() = 0;

  // Emitted by automatic advice (dispatch thread) and after a street block; the advice lives during the emission.
  LockedSignal<const guidance::AdvicePtr*> advice;
  // Every matched position (dispatch thread).
  LockedSignal<const GpsData*> position;
  // After every route calculation (the calculating thread).
  LockedSignal<const RouteResult*> route;
  // When a jam notice falls due (timer thread): a copy of the identifiers of the traffic messages on the route,
  // valid during the emission. Receivers copy and post only.
  LockedSignal<const std::set<uint32_t>*> traffic;
};

using IOnboardServerPtr = six::RefCntPtr<IOnboardServer>;

}  // namespace Onboard

namespace server {

class OnboardServer final : public Onboard::IOnboardServer {
 public:
  // The mark value of a street block: mark byte 2, flag clear.
  static constexpr uint8_t kBlockValue = 5;
  // Advice and recalculation from progress positions wait this long after an automatic recalculation ended.
  static constexpr uint32_t kRecalculationHoldOffMs = 2000;
  // A block-list entry: the element id with bit 31 (both directions).
  static constexpr uint32_t kBlockBit = 0x80000000;

  OnboardServer(const RouteEnginePtr& engine, IDatasetsPtr datasets);
  ~OnboardServer() override;
  OnboardServer(const OnboardServer&) = delete;
  OnboardServer& operator=(const OnboardServer&) = delete;

  bool OpenNetwork(const NetworkPath& path) override;
  RouteResult CalculateRoute(const GpsData* start, PositionQueryPtr destination, bool jam_notice,
                             IPercentConsumer* observer) override;
  std::vector<RouteResult> CalculateMultiLeg(std::vector<PositionQueryPtr> points,
                                             IPercentConsumer* observer) override;
  RouteResult CalculateRouteBetween(PositionQueryPtr start, PositionQueryPtr destination,
                                    IPercentConsumer* observer) override;
  PositionQueryPtr CreateRoutePoint(AddressObjectPtr address, int32_t house_number) override;
  PositionQueryPtr CreateRoutePointFromObject(std::unique_ptr<IElementList> list) override;
  PositionQueryPtr CreateRoutePointFromValues(GeoPoint point, int32_t element_id) override;
  PositionQueryPtr CreateRoutePointFromValue(int32_t element_id) override;
  void SetRouteOptions(const RouteOptions& options) override;
  RouteOptions GetRouteOptions() override;
  bool SetElementMark(const std::vector<int32_t>& references, uint8_t value) override;
  bool SetElementValue(const std::vector<int32_t>& references, uint8_t value) override;
  bool RemoveElementMarks(const std::vector<int32_t>& references) override;
  Onboard::AddressDatabasePtr GetDatasets() override;
  RouteEnginePtr QueryRetrievalEngine() override;
  traffic::TmcManagerPtr GetTmcManager() override;
  guidance::AdvicePtr GetAdvice() override;
  MapDatasetListPtr GetDatasetList() override;
  SentenceGpsReceiverPtr UseAlternativeGpsReceiver() override;
  void DropAlternativeGpsReceiver() override;
  traffic::TmcReceiverPtr GetTmcReceiver() override;
  bool DetectGpsPort(int16_t port) override;
  std::vector<int32_t> RecalculateRoute(int32_t block_metres, IPercentConsumer* observer, bool recalculate) override;
  void UseTrafficMessages(bool use) override;
  int32_t GetLanguage() override;
  void SetGuidanceSettings(const Onboard::GuidanceSettingsRecord* settings) override;
  void StopNavigation() override;
  RouteResult CalculateRouteFromPoint(GeoPoint point, PositionQueryPtr destination, bool jam_notice,
                                      IPercentConsumer* observer) override;
  GpsData GetPosition() override;
  RouteCursorPtr GetRoute() override;
  std::vector<std::string> ReopenSteps() override;

  // The metres left on the link of a matched position, in its direction of travel; 0 when they cannot be found.
  int32_t DistanceToLinkEnd(const GpsData& position);
  // Whether a TMC reader thread runs (tests).
  bool TmcReaderRunning();

  // Receivers.
  void OnGpsPosition(const GpsData* position);
  void OnRouteProgress(const RouteCursorPtr* cursor, const GpsData* position);
  void RecalculateFromPosition();
  void OnTrafficNotice(const char16_t* text, int32_t flag);
  void OnTrafficCleared(int32_t flag);
  void OnConfigurationChanged();

  HandlerList& Links() { return m_links; }
  // Test seams.
  GpsComponent* Gps() { return m_gps.Get(); }
  RouteState* Route() { return m_route_state.Get(); }
  GuidanceState* Guidance() { return m_guidance_state.Get(); }
  RoutingModule* Module() { return m_routing.Get(); }

 private:
  // The common calculation; the server lock is held.
  RouteResult DoCalculateRoute(const GpsData* start, const PositionQueryPtr& destination, bool jam_notice,
                               IPercentConsumer* observer);
  void ClearRoute();
  void Step(const std::string& line);
  GpsData CurrentPosition();

  HandlerList m_links;
  CountedLock m_server_lock;
  RouteEnginePtr m_engine;
  // The same engine's second interface, kept alive by the engine holder.
  six::IntfPtr<ObjectQuerySource> m_objects;
  GpsComponentPtr m_gps;
  Onboard::AddressDatabasePtr m_address_database;
  RoutingModulePtr m_routing;
  traffic::TmcManagerPtr m_tmc_manager;
  RouteStatePtr m_route_state;
  GuidanceStatePtr m_guidance_state;
  guidance::AdvisorPtr m_advisor;
  std::vector<int32_t> m_block_list;
  std::mutex m_settings_lock;
  Onboard::GuidanceSettingsRecord m_settings;
  std::unique_ptr<ServerConfiguration> m_configuration;
  uint32_t m_last_recalculation = 0;
  std::mutex m_tmc_lock;
  traffic::TmcReceiverPtr m_tmc_receiver;
  std::unique_ptr<traffic::TmcReaderThread> m_tmc_reader;
  std::mutex m_steps_lock;
  std::vector<std::string> m_steps;
};

}  // namespace server

// The factories: without an engine the server makes no components and answers every operation with its empty
// result (route requests kind 6). Empty when memory runs out.
Onboard::IOnboardServerPtr CreateIOnboardServer(const RouteEnginePtr& engine);
Onboard::IOnboardServerPtr CreateIOnboardServer(const RouteEnginePtr& engine, const IDatasetsPtr& datasets);
