// mapdrive's navigation controller: the page's calls recorded, nothing answered.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "handheld/mapviews/page_controller.h"

namespace mapdrive {

// The controller's side: every call is recorded as one line of text; a drive has no further tour point, and nothing
// else is answered. (The tests' recording controller is test support, which a tool does not include.)
class DriveController : public IPageController {
 public:
  // Hands out a copy taken under the lock, so the caller can walk it while other threads go on
  // recording. The lines stand in the order in which Record appended them.
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }
  // Joins the copy from Calls() and takes no lock itself: Calls() locks m_lock, and a std::mutex
  // must not be locked twice by one thread. Show() followed by Hide(true) gives "Show|Hide(1)";
  // with nothing recorded the result is empty.
  std::string Joined() const {
    std::string out;
    for (const std::string& call : Calls()) out += (out.empty() ? "" : "|") + call;
    return out;
  }

  void Show() override { Record("Show"); }
  void Hide(bool apply) override { Record("Hide(" + Flag(apply) + ")"); }
  void ShowHelp() override { Record("ShowHelp"); }
  // Record returns nothing, so the comma operator runs it first and then yields the answer, here
  // false. The other overrides that return a value in one statement work the same way.
  bool OnArrowKey(WPARAM key) override { return Record("OnArrowKey(" + std::to_string(key) + ")"), false; }
  bool CalculateRoute(bool, bool) override { return Record("CalculateRoute"), false; }
  void SaveDestination(std::u16string_view, int32_t, const char16_t*) override { Record("SaveDestination"); }
  bool HasGpsFix() override { return Record("HasGpsFix"), false; }
  void SwitchPage(int32_t command, HWND) override { Record("SwitchPage(" + std::to_string(command) + ")"); }
  bool HasRecent() override { return Record("HasRecent"), false; }
  bool HasPersonal() override { return Record("HasPersonal"), false; }
  bool HasMapSpecific(std::u16string_view) override { return Record("HasMapSpecific"), false; }
  bool CanCalculateTour() override { return Record("CanCalculateTour"), false; }
  void SetPageText(std::u16string_view) override { Record("SetPageText"); }
  std::u16string GetPageText() override { return Record("GetPageText"), std::u16string(); }
  bool IsStartFailure() override { return Record("IsStartFailure"), false; }
  void NoOperation() override { Record("NoOperation"); }
  const GpsData* GetGpsData() override { return Record("GetGpsData"), nullptr; }
  bool HasTourPoints() override { return Record("HasTourPoints"), false; }
  void SetTourIndex(int32_t index) override { Record("SetTourIndex(" + std::to_string(index) + ")"); }
  // The window is left out of the line; the flags follow in parameter order, so stop = true,
  // with_dialog = false, intermediate = true is recorded as "StartStopTrip(1,0,1)".
  bool StartStopTrip(HWND, bool stop, bool with_dialog, bool intermediate) override {
    return Record("StartStopTrip(" + Flag(stop) + "," + Flag(with_dialog) + "," + Flag(intermediate) + ")"), false;
  }
  void ShowRouteLeg(int32_t index) override { Record("ShowRouteLeg(" + std::to_string(index) + ")"); }
  void RefreshEntryPage(int32_t, int32_t) override { Record("RefreshEntryPage"); }
  bool NextTourPoint(bool query_only) override { return Record("NextTourPoint(" + Flag(query_only) + ")"), false; }
  void DisconnectServerSignal() override { Record("DisconnectServerSignal"); }
  void SetWorkerSuspended(int32_t, int32_t) override { Record("SetWorkerSuspended"); }
  void StartOwnerTimer() override { Record("StartOwnerTimer"); }
  void RestartGpsReceiver(int32_t a, int32_t b) override {
    Record("RestartGpsReceiver(" + std::to_string(a) + "," + std::to_string(b) + ")");
  }
  // Returns the caller's own record unchanged, so whatever options it held before the call remain
  // in force.
  RouteOptions& GetRouteOptions(RouteOptions& record) override { return Record("GetRouteOptions"), record; }
  std::u16string DestinationText(const DestinationEntry&, bool) override {
    return Record("DestinationText"), std::u16string();
  }
  // Only the kind reaches the line, as its number; the destinations and the last two arguments
  // leave no trace.
  void OnRouteFailure(RouteResultKind kind, const DestinationEntry&, const DestinationEntry&, int32_t, bool) override {
    Record("OnRouteFailure(" + std::to_string(static_cast<int32_t>(kind)) + ")");
  }
  // Unlike the other overrides this one records nothing. What the caller writes through the
  // reference stays in m_picked for the next call.
  MapDestination& PickedDestination() override { return m_picked; }

 private:
  static std::string Flag(bool value) { return value ? "1" : "0"; }
  // The text is complete before the lock is taken, so the lock covers just the append.
  void Record(std::string call) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(std::move(call));
  }

  // Guards m_calls; mutable because the const Calls() has to lock it too.
  mutable std::mutex m_lock;
  std::vector<std::string> m_calls;
  MapDestination m_picked;
};

}  // namespace mapdrive
