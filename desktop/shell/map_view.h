// The map view of the desktop programs: the base map through an engine-bound canvas, thirteen image buttons over
// it, the four mouse tools (pan, zoom rectangle, mark an area, set route points), the marked area with its size
// estimate, the route corridor's calculation and paint, and the corridor estimate. The export tool's frame makes
// one and wires it to its panels with signals; the viewer carries the same view with its viewer flag set (no route
// point pick and no notice for a missing "exportdata.ini").
//
// Everything runs on the user-interface thread. The estimate and the corridor calculation pump messages (the wait
// dialog, the progress window); meanwhile the view is busy: the buttons and mouse tools are off, BusyChanged tells
// the panels and the place search to lock themselves, and the route corridor refuses to drop its lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "desktop/controls/owner_draw_button.h"
#include "desktop/shell/data_source_locator.h"
#include "desktop/shell/map_estimate_figures.h"
#include "desktop/shell/route_corridor.h"
#include "desktop/shell/route_point.h"
#include "display/engine_canvas.h"
#include "display/level_engine.h"
#include "foundation/link.h"
#include "foundation/signal.h"
#include "platform/mfc/afx_tracker.h"
#include "platform/mfc/afx_view.h"
#include "routing/access/routing_module.h"

// What the last size estimate counted (the export start turns the duration into its expected export time).
struct EstimateStatistics {
  int64_t seconds = 0;
  uint64_t objects = 0;  // N
  uint64_t points = 0;   // S
  int coarser_levels = 0;
  double objects_per_point = 0.0;
  double object_kb = 0.0;
  double point_kb = 0.0;
  double megabytes = 0.0;
};

class CMapView : public CScrollView {
  DECLARE_DYNCREATE(CMapView)

 public:
  // The mouse tools.
  static constexpr int kToolPan = 0;
  static constexpr int kToolZoom = 1;
  static constexpr int kToolMark = 2;
  static constexpr int kToolRoutePoints = 3;
  // The panel modes the frame gives.
  static constexpr int kAreaPanel = 1;
  static constexpr int kRoutePanel = 2;
  // Buttons (and their commands) 1 to 13.
  static constexpr int kButtonCount = 13;
  static constexpr int kButtonSize = 40;
  // A rubber band smaller than this on either side keeps the earlier marking.
  static constexpr int kMinimumMark = 10;
  // Objects between two pumped messages of the estimate.
  static constexpr uint64_t kAreaPumpEvery = 10000;
  static constexpr uint64_t kCorridorPumpEvery = 1000;
  // The tracker's place while nothing is marked.
  static constexpr RECT kParkedTracker = {-20, -20, -9, -9};

  CMapView();
  ~CMapView() override;

  // Set by the viewer's frame before the window is made.
  void SetViewerMode(bool viewer) { m_viewer = viewer; }
  bool IsViewer() const { return m_viewer; }

  // Opens a base-map folder; the same folder again answers true at once, an empty one closes the map (false).
  bool SetBaseMap(const char* folder);
  bool IsMapOpen(const char* folder);
  void CloseMap();
  void SetLanguage(int code);
  void SetBusy(bool busy);
  bool IsBusy() const { return m_busy; }
  void SetPanelMode(int mode);
  void SetAutoEstimate(bool on) { m_auto_estimate = on; }
  void SelectTool(int index);
  int Tool() const { return m_tool; }

  // The marked area (degrees, x1 <= x2, y1 <= y2) and whether there is one.
  DegreeRect GetSelectedRect() const { return m_selection; }
  bool IsAreaMarked() const { return m_area_marked; }
  // Size estimates in MB: -1.0 without a marked area or when the user cancels; 0 when nothing was found.
  void EstimateSize(float* megabytes);
  void EstimateCorridorSize(float* megabytes);
  const EstimateStatistics& LastEstimate() const { return m_statistics; }
  const MapEstimateFigures& EstimateFigures() const { return m_figures; }

  // The route panel's requests.
  void CalculateCorridor(const std::vector<RoutePoint*>& points, float width_km, int32_t* length, int32_t* time);
  void GetCorridor(RouteCorridor** corridor) { *corridor = m_corridor.get(); }
  RouteCorridor& Corridor() { return *m_corridor; }
  void ZoomToCorridor();
  void ShowPoint(float x, float y);
  // A route point's label moved: `rect` (the label's box relative to its point) is invalidated where the point
  // now shows, its bottom edge on the point.
  void InvalidateLabel(GeoPoint point, RECT rect);
  void FocusMap();
  void OnRouteChanged();

  // What the export start reads.
  const LevelEnginePtr& GetEngine() const { return m_engine; }
  const DataSourceLocatorPtr& GetLocator() const { return m_locator; }
  EngineCanvas& GetCanvas() { return m_canvas; }
  const RoutingModulePtr& GetRoutingModule() const { return m_routing; }
  const std::string& OpenFolder() const { return m_open_folder; }
  OwnerDrawButton& Button(int id) { return m_buttons[static_cast<size_t>(id - 1)]; }
  const CRectTracker& Tracker() const { return m_tracker; }

  HandlerList& Links() { return m_links; }

  // x1, y1, x2, y2 (degrees) and the estimate in MB (-1.0 when not estimated).
  Signal<float, float, float, float, float> SelectionChanged;
  Signal<bool> BusyChanged;
  Signal<RoutePoint> RoutePointPicked;
  Signal<HDC, MapProjection*> PaintRoutePoints;
  Signal<HDC, MapProjection*> PaintSearchMarks;
  // Command 13 with an open map: the frame opens its place search.
  Signal<> PlaceSearchRequested;

  void OnDraw(CDC*) override {}
  void OnInitialUpdate() override;

 protected:
  BOOL OnCommand(WPARAM w_param, LPARAM l_param) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg void OnSetFocus(CWnd* old);
  DECLARE_MESSAGE_MAP()

 private:
  class CanvasConverter;

  void RunCommand(int id);
  void CheckToolButton(int checked);
  void LayoutButtons(int width, int height);
  void ResetMarking();
  void ComputeWorldRect();
  void RedrawTracker();
  void ShowWholeMap();
  void ShowLoadFailure(const char* folder);
  void ApplyPanelButtons();
  // The estimate's level walk over a rectangle or a region; false when cancelled.
  bool CountLevel(MapRetrievalEngine* level, const IntRect* rect, const ClipRegion* region, uint64_t pump_every,
                  class EstimateWaitDialog* wait);
  float Estimate(const DegreeRect& box, const IntRect* rect, const ClipRegion* region, uint64_t pump_every);
  void PickRoutePoint(POINT pixel);

  void OnButtonDown(WPARAM w_param, LPARAM l_param, bool* handled);
  void OnButtonUp(WPARAM w_param, LPARAM l_param, bool* handled);
  void OnMouseMove(WPARAM w_param, LPARAM l_param, bool* handled);
  void OnBeginDraw(HDC dc, uint32_t* answer);
  void OnAfterPaint();
  void OnEndDraw(HDC dc);

  HandlerList m_links;
  EngineCanvas m_canvas;
  DataSourceLocatorPtr m_locator;
  std::vector<OwnerDrawButton> m_buttons;
  CRectTracker m_tracker;
  HINSTANCE m_language = nullptr;
  std::string m_open_folder;
  LevelEnginePtr m_engine;
  RoutingModulePtr m_routing;
  std::unique_ptr<RouteCorridor> m_corridor;
  bool m_viewer = false;
  bool m_panning = false;
  bool m_area_marked = false;
  bool m_initialised = false;
  bool m_route_drawn = false;
  bool m_auto_estimate = false;
  bool m_busy = false;
  bool m_draw_wait = false;
  MapEstimateFigures m_figures;
  GeoPoint m_pan_anchor;
  DegreeRect m_selection;
  int m_tool = kToolMark;
  int m_panel_mode = 0;
  EstimateStatistics m_statistics;
  HCURSOR m_cursors[4] = {};  // pan, panning, busy, route points
};
