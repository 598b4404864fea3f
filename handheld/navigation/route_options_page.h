// The route options page: quickest or shortest, and whether motorways, ferries and toll roads are avoided, chosen
// before a route is calculated. The page only keeps the choices; its controller copies them when it next switches
// pages and turns them into the route options record. Two forms: the navigation controller's "NavOptPage" ends with
// "NavStart" (start guidance), the tour controller's "RouteOptPage" with "ShowInMap" (calculate the tour). The
// choices survive hiding and showing, so the user finds them as left.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/link.h"
#include "handheld/mapviews/page_controller.h"
#include "handheld/toolkit/bitmap_button.h"
#include "handheld/toolkit/page_window.h"

class RoutingOptions : public PageWindow {
 public:
  // Controls: the state pictures (no focus) and their labels (in the focus list), by screen-description key.
  static constexpr int kTitleTextId = 1023;       // "RoutingOptions"
  static constexpr int kQuickestPictureId = 1058;  // "Quickest"
  static constexpr int kQuickestLabelId = 579;     // "statTextQuickest"
  static constexpr int kShortestPictureId = 1061;  // "Shortest"
  static constexpr int kShortestLabelId = 580;     // "statTextShortest"
  static constexpr int kHighwaysPictureId = 1069;  // "HighWays"
  static constexpr int kHighwaysLabelId = 563;     // "UseHighWays"
  static constexpr int kFerriesPictureId = 1082;   // "Ferries"
  static constexpr int kFerriesLabelId = 564;      // "UseFerries"
  static constexpr int kTollPictureId = 1092;      // "MaudStreets"
  static constexpr int kTollLabelId = 565;         // "UseMaudStreets"
  static constexpr int kAvoidTextId = 1100;        // "OptPossible"
  static constexpr int kCancelId = 320;
  static constexpr int kMainMenuId = 561;
  static constexpr int kNavStartId = 501;   // "NavStart"
  static constexpr int kShowInMapId = 562;  // "ShowInMap"
  // The value dialog's message and edit field.
  static constexpr int kValueMessageId = 558;
  static constexpr int kValueEditId = 559;

  // The page of the screen-description `section`; the window is made on the controller's first show.
  RoutingOptions(std::u16string_view section, bool quickest, bool avoid_highways, bool avoid_ferries, bool avoid_toll,
                 bool route_type_open);
  ~RoutingOptions() override;

  // The controller, set right after construction; not owned.
  void SetOwner(IPageController* owner) { m_owner = owner; }
  IPageController* Owner() const { return m_owner; }

  // The choices the controller copies.
  bool Quickest() const { return m_quickest; }
  bool AvoidHighways() const { return m_avoid_highways; }
  bool AvoidFerries() const { return m_avoid_ferries; }
  bool AvoidToll() const { return m_avoid_toll; }
  // Neither route type shown as chosen (until the user picks one).
  bool RouteTypeOpen() const { return m_route_type_open; }
  // A developer's value (Ctrl+Shift+R), -1 until set; the controller copies it and nothing consumes it yet.
  float TuningValue() const { return m_tuning_value; }
  // Whether the state picture `id` shows its choice as made (false before the window exists).
  bool PictureShown(int id) const;

  // The variant's operations.
  // The id of the button that ends the page towards the route (made after the other controls).
  virtual int ActionButtonId() const = 0;
  // Fills the focus list and sets the focus id (the action button first).
  virtual void SetFocusOrder() = 0;
  virtual void FocusAfterRouteType();
  // The action button (true) or Cancel (false).
  virtual void Close(bool ok) = 0;
  virtual void OnMainMenu();

  // Shows the value dialog for the tuning value; the new value is taken when the dialog ends with OK.
  void EditTuningValue();
  // The value dialog's reading of its field: at most 16 characters as a decimal number; what does not convert is 0.
  static float ParseTuningValue(std::u16string_view text);

  HandlerList& Links() { return m_links; }

 protected:
  // Enables or disables every option control and button of the page.
  void EnableOptionControls(bool enable);
  // Repaints the control, gives it the keyboard focus and makes it the page's focus id.
  void FocusControl(int id);

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommand(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*);
  void OnActivate(WPARAM, LPARAM, LRESULT*, bool*);
  void CreateStatePicture(std::u16string_view key, int id);
  void ShowChoices();
  void FocusRouteType();

  HandlerList m_links;
  HWND m_gps_indicator = nullptr;
  IPageController* m_owner = nullptr;
  float m_tuning_value = -1.0f;
  bool m_quickest;
  bool m_avoid_highways;
  bool m_avoid_ferries;
  bool m_avoid_toll;
  bool m_route_type_open;
  // The state pictures are radio faces the page makes itself: their ids are no picture or caption ids.
  std::vector<std::unique_ptr<BitmapButton>> m_state_pictures;
};

// The navigation controller's page: NavStart starts guidance, after a logbook trip when TX.ini [Preferences] "Nav"
// is set; Cancel goes back to the destination entry.
class NavOptPage : public RoutingOptions {
 public:
  explicit NavOptPage(bool quickest = true, bool avoid_highways = false, bool avoid_ferries = false,
                      bool avoid_toll = false, bool route_type_open = false)
      : RoutingOptions(u"NavOptPage", quickest, avoid_highways, avoid_ferries, avoid_toll, route_type_open) {}

  int GetTitleId() const override { return 420; }
  int ActionButtonId() const override { return kNavStartId; }
  void SetFocusOrder() override;
  void Close(bool ok) override;
};

// The tour controller's page: ShowInMap calculates the tour; Cancel goes back to the tour list, or to the tour
// entry after a calculation that failed at its start.
class RouteOptPage : public RoutingOptions {
 public:
  explicit RouteOptPage(bool quickest = true, bool avoid_highways = false, bool avoid_ferries = false,
                        bool avoid_toll = false, bool route_type_open = false)
      : RoutingOptions(u"RouteOptPage", quickest, avoid_highways, avoid_ferries, avoid_toll, route_type_open) {}

  int GetTitleId() const override { return 560; }
  int ActionButtonId() const override { return kShowInMapId; }
  void SetFocusOrder() override;
  void Close(bool ok) override;
};
