// The controller a page of the navigation belongs to, as the page sees it: the navigation, tour and moving-map
// controllers implement it (handheld/navigation), the navigation screen and the map pages call it. It is declared
// here, below the controllers, because the navigation screen lives in this folder. The slot order is the
// controllers' own order of operations; every operation but the destructor is pure.
//
// All operations run on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "handheld/mapviews/map_destination.h"
#include "handheld/positioning/gps_data.h"
#include "platform/user/user.h"
#include "routing/access/routing_module.h"
#include "routing/calculation/route_calculator.h"

// A routable destination with its two texts; defined with the destination lists of the navigation.
struct DestinationEntry;

class IPageController {
 public:
  virtual ~IPageController() = default;

  virtual void Show() = 0;
  // Ends the controller: the main window deletes it. `apply` takes the settings of open option pages.
  virtual void Hide(bool apply) = 0;
  virtual void ShowHelp() = 0;
  // Hands an arrow key to the map window of each visible page; true when one took it.
  virtual bool OnArrowKey(WPARAM key) = 0;
  virtual bool CalculateRoute(bool add_to_recent, bool stepping) = 0;
  // Files the current destination in the destination list `list` (at most `max_count` entries); `label` may be null.
  virtual void SaveDestination(std::u16string_view list, int32_t max_count, const char16_t* label) = 0;
  virtual bool HasGpsFix() = 0;
  // The pages' command entry: `command` is one of the controller's page commands, `page_window` the sender.
  virtual void SwitchPage(int32_t command, HWND page_window) = 0;
  virtual bool HasRecent() = 0;
  virtual bool HasPersonal() = 0;
  virtual bool HasMapSpecific(std::u16string_view ini_path) = 0;
  virtual bool CanCalculateTour() = 0;
  virtual void SetPageText(std::u16string_view text) = 0;
  virtual std::u16string GetPageText() = 0;
  virtual bool IsStartFailure() = 0;
  // Kept for the slot order: no controller gives it a meaning.
  virtual void NoOperation() = 0;
  // The main window's last fix; not owned.
  virtual const GpsData* GetGpsData() = 0;
  virtual bool HasTourPoints() = 0;
  virtual void SetTourIndex(int32_t index) = 0;
  virtual bool StartStopTrip(HWND window, bool stop, bool with_dialog, bool intermediate) = 0;
  virtual void ShowRouteLeg(int32_t index) = 0;
  virtual void RefreshEntryPage(int32_t a, int32_t b) = 0;
  // With `query_only`, whether a tour point follows; else moves on to it and calculates its leg.
  virtual bool NextTourPoint(bool query_only) = 0;
  virtual void DisconnectServerSignal() = 0;
  virtual void SetWorkerSuspended(int32_t a, int32_t b) = 0;
  virtual void StartOwnerTimer() = 0;
  virtual void RestartGpsReceiver(int32_t a, int32_t b) = 0;
  // Fills `record` from the server's current options and the controller's choices; returns it.
  virtual RouteOptions& GetRouteOptions(RouteOptions& record) = 0;
  virtual std::u16string DestinationText(const DestinationEntry& entry, bool is_start) = 0;
  virtual void OnRouteFailure(RouteResultKind kind, const DestinationEntry& destination, const DestinationEntry& start,
                              int32_t leg_index, bool stepping) = 0;
  // The destination picked on the map, which the controller keeps for its pages.
  virtual MapDestination& PickedDestination() = 0;
};
