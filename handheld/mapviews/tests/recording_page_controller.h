// The page controller of the map views' tests and of mapdrive: every call is recorded as one line of text, so a
// whole sequence is one comparison; NextTourPoint is answered from a list of legs, everything else is empty.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "handheld/mapviews/page_controller.h"

namespace mapviews_test {

// One mutex guards the calls, the legs and the callback, so views may call from more than one
// thread. The picked destination is outside it: callers get a reference to it and keep to its own
// lock.
class RecordingPageController : public IPageController {
 public:
  // Legs NextTourPoint hands out in order; `on_next_leg` receives each leg when NextTourPoint(false) moves on.
  void SetLegs(std::vector<RouteResult> legs, std::function<void(const RouteResult&)> on_next_leg) {
    // Replaces legs still left from an earlier call, together with the callback. Recorded calls
    // are kept.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_legs.assign(legs.begin(), legs.end());
    m_on_next_leg = std::move(on_next_leg);
  }

  // Answers a copy taken under the lock, so a test can compare it while other threads go on
  // recording.
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_calls;
  }
  // The calls joined by "|".
  std::string Joined() const {
    // Works on the copy from Calls, so the mutex is not held while the text is built. Show
    // followed by Hide(true) gives "Show|Hide(1)", and no calls give an empty string.
    std::string out;
    for (const std::string& call : Calls()) out += (out.empty() ? "" : "|") + call;
    return out;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calls.clear();
  }

  void Show() override { Record("Show"); }
  void Hide(bool apply) override { Record("Hide(" + Flag(apply) + ")"); }
  void ShowHelp() override { Record("ShowHelp"); }
  bool OnArrowKey(WPARAM key) override {
    Record("OnArrowKey(" + std::to_string(key) + ")");
    return false;
  }
  bool CalculateRoute(bool add_to_recent, bool stepping) override {
    Record("CalculateRoute(" + Flag(add_to_recent) + "," + Flag(stepping) + ")");
    return false;
  }
  void SaveDestination(std::u16string_view, int32_t max_count, const char16_t*) override {
    // The count alone enters the line. The list name and the label are dropped, so a test cannot
    // tell from it which list was meant.
    Record("SaveDestination(" + std::to_string(max_count) + ")");
  }
  bool HasGpsFix() override {
    Record("HasGpsFix");
    return false;
  }
  // The window handle is left out, since it may differ from run to run and would spoil the
  // comparison.
  void SwitchPage(int32_t command, HWND) override { Record("SwitchPage(" + std::to_string(command) + ")"); }
  // The comma operator records first and then yields the value behind it, which is the answer. The
  // getters below use the same form.
  bool HasRecent() override { return Record("HasRecent"), false; }
  bool HasPersonal() override { return Record("HasPersonal"), false; }
  bool HasMapSpecific(std::u16string_view) override { return Record("HasMapSpecific"), false; }
  bool CanCalculateTour() override { return Record("CanCalculateTour"), false; }
  void SetPageText(std::u16string_view) override { Record("SetPageText"); }
  std::u16string GetPageText() override { return Record("GetPageText"), std::u16string(); }
  bool IsStartFailure() override { return Record("IsStartFailure"), false; }
  void NoOperation() override { Record("NoOperation"); }
  // Null means that there is no position, so a caller has to handle that case in these tests.
  const GpsData* GetGpsData() override { return Record("GetGpsData"), nullptr; }
  bool HasTourPoints() override { return Record("HasTourPoints"), false; }
  void SetTourIndex(int32_t index) override { Record("SetTourIndex(" + std::to_string(index) + ")"); }
  bool StartStopTrip(HWND, bool stop, bool with_dialog, bool intermediate) override {
    Record("StartStopTrip(" + Flag(stop) + "," + Flag(with_dialog) + "," + Flag(intermediate) + ")");
    return false;
  }
  void ShowRouteLeg(int32_t index) override { Record("ShowRouteLeg(" + std::to_string(index) + ")"); }
  void RefreshEntryPage(int32_t a, int32_t b) override {
    Record("RefreshEntryPage(" + std::to_string(a) + "," + std::to_string(b) + ")");
  }
  // A query leaves the list alone and tells whether a leg is waiting; otherwise the first leg is
  // taken out. With two legs, calls with true, false, false and false answer true, true, true and
  // false, and the callback runs for the two middle ones.
  bool NextTourPoint(bool query_only) override {
    RouteResult leg;
    std::function<void(const RouteResult&)> on_next_leg;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_calls.push_back("NextTourPoint(" + Flag(query_only) + ")");
      if (m_legs.empty()) return false;
      if (query_only) return true;
      leg = std::move(m_legs.front());
      m_legs.pop_front();
      // The callback is copied and runs after the block has released the mutex. It may call this
      // controller again, and std::mutex is not recursive, so a call under the lock would block
      // for good.
      on_next_leg = m_on_next_leg;
    }
    if (on_next_leg) on_next_leg(leg);
    return true;
  }
  void DisconnectServerSignal() override { Record("DisconnectServerSignal"); }
  void SetWorkerSuspended(int32_t a, int32_t b) override {
    Record("SetWorkerSuspended(" + std::to_string(a) + "," + std::to_string(b) + ")");
  }
  void StartOwnerTimer() override { Record("StartOwnerTimer"); }
  void RestartGpsReceiver(int32_t a, int32_t b) override {
    Record("RestartGpsReceiver(" + std::to_string(a) + "," + std::to_string(b) + ")");
  }
  // Gives back the caller's own record unchanged, so the options a test has set stay in force.
  RouteOptions& GetRouteOptions(RouteOptions& record) override { return Record("GetRouteOptions"), record; }
  std::u16string DestinationText(const DestinationEntry&, bool is_start) override {
    return Record("DestinationText(" + Flag(is_start) + ")"), std::u16string();
  }
  void OnRouteFailure(RouteResultKind kind, const DestinationEntry&, const DestinationEntry&, int32_t leg_index,
                      bool stepping) override {
    Record("OnRouteFailure(" + std::to_string(static_cast<int32_t>(kind)) + "," + std::to_string(leg_index) + "," +
           Flag(stepping) + ")");
  }
  // Adds no line to the calls. The reference is to the one member, so what a view writes there is
  // seen by the next caller.
  MapDestination& PickedDestination() override { return m_picked; }

 private:
  static std::string Flag(bool value) { return value ? "1" : "0"; }
  // Takes the mutex itself, so it must not be called by code that already holds it; NextTourPoint
  // therefore appends its line directly.
  void Record(std::string call) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calls.push_back(std::move(call));
  }

  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
  std::deque<RouteResult> m_legs;
  std::function<void(const RouteResult&)> m_on_next_leg;
  MapDestination m_picked;
};

}  // namespace mapviews_test
