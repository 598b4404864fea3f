// The route panel beside the map view: the route points (picked on the map or found by the place search) in their
// list, each with its radius; the corridor width and the route options; the calculation of the route with its
// corridor, its totals and the estimate of its extract; the name of the new map and the start of its export. The
// calculation, painting and description of the corridor are the map view's; the panel drives them by signals.
#pragma once

#include <memory>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "desktop/controls/owner_draw_button.h"
#include "desktop/controls/step_controls.h"
#include "desktop/controls/text_controls.h"
#include "desktop/loxbridgezed/panel_owner.h"
#include "desktop/loxbridgezed/route_list.h"
#include "desktop/shell/form_view.h"
#include "desktop/shell/route_point.h"
#include "display/transparent_bitmap.h"
#include "foundation/signal.h"

class MapProjection;
class RouteCorridor;
struct RouteOptions;

// The totals as the panel shows them: "12.3 km" and "0:59 h".
CString RouteLengthText(int32_t metres);
CString RouteTimeText(int32_t seconds);

// The route options dialog: fast or short, and which roads to avoid.
class RouteOptionsDialog : public CDialog {
 public:
  RouteOptionsDialog(CWnd* parent, HINSTANCE language);

  // The switches as the corridor's options give them, and back.
  void Preset(const RouteOptions& options);
  void Apply(RouteCorridor& corridor) const;

  int m_avoid_ferries = 0;
  int m_avoid_motorways = 0;
  int m_avoid_tolls = 0;
  int m_route_kind = -1;  // 0 fast, 1 short

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
  DECLARE_MESSAGE_MAP()

 private:
  OwnerDrawButton m_ok;
  OwnerDrawButton m_cancel;
  HINSTANCE m_language;
  CBrush m_background;
  CBrush m_white;
};

class CRouteAction : public CQuorvilFormView {
  DECLARE_DYNCREATE(CRouteAction)

 public:
  CRouteAction();
  ~CRouteAction() override;

  HandlerList& Links() { return m_links; }
  void SetOwner(PanelOwner* owner) { m_owner = owner; }
  Signal<> RoutePointsChanged;
  Signal<GeoPoint, RECT> MarkerInvalidated;
  Signal<float, float> CentreOnPointRequested;
  Signal<> FocusMapRequested;
  Signal<const std::vector<RoutePoint*>&, float, int32_t*, int32_t*> RouteRequested;
  Signal<> PlaceSearchRequested;
  Signal<RouteCorridor**> RouteCorridorRequested;
  Signal<> ZoomToRouteRequested;
  Signal<float*> EstimateRequested;
  Signal<int> MapToolSelected;

  void OnInitialUpdate() override;
  // Slots.
  void OnRoutePointPicked(RoutePoint point);
  void PaintMarkers(HDC dc, MapProjection* projection);
  void OnBusyChanged(bool busy);
  void OnLanguageChanged(int) { SetTexts(); }
  void SetTexts();
  void InvalidateRoute(int);

  RouteListBox& List() { return m_list; }
  NumericEdit& WidthEdit() { return m_width; }
  bool IsRouteShown() const { return m_route_shown; }
  float Estimate() const { return m_estimate; }
  const MessageText& SizeLabel() const { return m_size_label; }
  CString TotalsText() const;

  CString m_map_name;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnDraw(CDC* dc) override;
  BOOL OnCommand(WPARAM w_param, LPARAM l_param) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSetFocus(CWnd* old);
  DECLARE_MESSAGE_MAP()

 private:
  void OnMoveUp();
  void OnMoveDown();
  void OnDeletePoint();
  void OnShowPoint();
  void OnReset();
  void OnShowCorridor();
  void OnCreateMap();
  void OnRouteOptions();
  void ClearLegValues();
  void EmptyTotals();
  void RouteInvalid();
  void UpdateSizeLabel();
  void InvalidateMarker(float longitude, float latitude);
  void ShowMessage(const CString& line);

  HandlerList m_links;
  PanelOwner* m_owner = nullptr;
  std::unique_ptr<TransparentBitmap> m_marker;
  float m_estimate = -1.0f;
  bool m_initialised = false;
  bool m_route_shown = false;
  MessageText m_size_label{1};
  CString m_total_length;
  CString m_total_time;
  CString m_size_prefix;
  CString m_size_unknown;
  CString m_too_few_points;
  TextLabel m_heading;
  TextLabel m_width_label;
  TextLabel m_name_label;
  NumericEdit m_width;
  ScrollArrowButton m_width_up{false};
  ScrollArrowButton m_width_down{true};
  OwnerDrawButton m_place_search;
  OwnerDrawButton m_header_buttons[5];
  OwnerDrawButton m_up;
  OwnerDrawButton m_delete;
  OwnerDrawButton m_show;
  OwnerDrawButton m_down;
  OwnerDrawButton m_options;
  OwnerDrawButton m_show_corridor;
  OwnerDrawButton m_create;
  OwnerDrawButton m_help;
  OwnerDrawButton m_main_menu;
  CEdit m_totals;
  RouteListBox m_list;
};
