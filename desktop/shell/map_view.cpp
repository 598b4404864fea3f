// The map view of the desktop programs (map_view.h).
#include "desktop/shell/map_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "BasicComp/RetrievalEngine/Code/engine_lock.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "desktop/controls/text_controls.h"
#include "desktop/resources/map_view_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/form_view.h"
#include "desktop/shell/shell_dialogs.h"
#include "platform/gdi/dc.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/module.h"
#include "platform/mfc/afx_app.h"
#include "platform/user/input.h"

namespace dr = desktop_resources;

namespace {

constexpr double kSphereMetres = 6367444.0;
constexpr double kPi = 3.14159265358979323846;
// The estimate fits its selection onto a screen of this many pixels on each side.
constexpr double kEstimateScreenPixels = 240.0;
constexpr uint32_t kEngineCacheKb = 16384;
// The entries stand in the order of the button ids, id 1 first, and are read with id - 1. A new
// button needs its place here, in kButtonImages and in the table of LayoutButtons.
constexpr WORD kTooltipIds[CMapView::kButtonCount] = {
    dr::kIdsMoveUp,    dr::kIdsMoveRight,        dr::kIdsMoveDown, dr::kIdsMoveLeft, dr::kIdsZoomTool,
    dr::kIdsPanTool,   dr::kIdsMarkTool,         dr::kIdsRoutePointTool, dr::kIdsZoomIn, dr::kIdsZoomOut,
    dr::kIdsZoomToArea, dr::kIdsWholeMap,       dr::kIdsPlaceSearch};
// The buttons' pictures: normal, hovered, pressed and, where there is one, checked.
constexpr UINT kButtonImages[CMapView::kButtonCount][4] = {
    {199, 227, 213, 0}, {198, 226, 212, 0}, {196, 224, 210, 0}, {197, 225, 211, 0}, {204, 232, 218, 0},
    {203, 231, 217, 0}, {201, 229, 215, 246}, {205, 233, 219, 245}, {241, 239, 243, 0}, {240, 238, 242, 0},
    {208, 236, 222, 273}, {200, 228, 214, 0}, {206, 234, 220, 0}};

// Metres along a meridian between two latitudes, and along a parallel between two longitudes, on the estimate's
// sphere (the arc cosine argument clamped, a negative distance taken as 0).
double ArcMetres(double lon1, double lat1, double lon2, double lat2) {
  const double r = kPi / 180.0;
  double c = std::sin(lat1 * r) * std::sin(lat2 * r) + std::cos(lat1 * r) * std::cos(lat2 * r) * std::cos((lon2 - lon1) * r);
  // For two equal points rounding can give a cosine just above 1, for which acos would return NaN.
  c = std::clamp(c, -1.0, 1.0);
  return std::max(0.0, std::acos(c) * kSphereMetres);
}

// The metres per pixel that fit `box` onto the estimate's screen.
double FittingScale(const DegreeRect& box) {
  // The width is measured at the middle latitude because parallels get shorter towards the poles.
  // The sum is made in double, so the float coordinates lose nothing.
  const double middle = (static_cast<double>(box.y1) + box.y2) / 2.0;
  const double height = ArcMetres(box.x1, box.y1, box.x1, box.y2);
  const double width = ArcMetres(box.x1, middle, box.x2, middle);
  // The longer side decides: a box of 48 km by 24 km gives 48000 / 240 = 200 metres per pixel.
  return std::max(width, height) / kEstimateScreenPixels;
}

// Integer division cuts towards zero: 103 becomes 100 and -7 becomes -4.
int TruncateTo4(int value) { return value / 4 * 4; }

// The application's wait cursor (a view made without an application has none).
void BeginWait() {
  if (CWinApp* app = AfxGetApp()) app->BeginWaitCursor();
}
void EndWait() {
  if (CWinApp* app = AfxGetApp()) app->EndWaitCursor();
}

}  // namespace

// The canvas as the route corridor's converter.
class CMapView::CanvasConverter : public CoordinateConverter {
 public:
  explicit CanvasConverter(MapCanvas& canvas) : m_canvas(canvas) {}
  POINT MapToScreen(GeoPoint point) const override { return m_canvas.WorldToScreen(point); }
  GeoPoint ScreenToMap(POINT pixel) const override { return m_canvas.ScreenToWorld(pixel); }

 private:
  // Held by reference, so a converter must not outlive the canvas; OnEndDraw makes one just for
  // its Draw call.
  MapCanvas& m_canvas;
};

IMPLEMENT_DYNCREATE(CMapView, CScrollView)

BEGIN_MESSAGE_MAP(CMapView, CScrollView)
  ON_WM_SIZE()
  ON_WM_SETCURSOR()
  ON_WM_MOUSEWHEEL()
  ON_WM_SETFOCUS()
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CMapView::CMapView()
    : m_locator(CreateDataSourceLocator("")), m_buttons(kButtonCount), m_engine(CreateLevelEngine(kEngineCacheKb)),
      m_corridor(std::make_unique<RouteCorridor>()) {
  ResetMarking();
  // OnSetCursor uses these by place: 0 for the pan tool at rest, 1 while dragging, 2 while busy, 3
  // for picking route points.
  const WORD cursors[4] = {dr::kIdcPanCursor, dr::kIdcPanningCursor, dr::kIdcBusyCursor, dr::kIdcRoutePointCursor};
  for (int i = 0; i < 4; ++i) {
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEA(cursors[i]), RT_CURSOR);
    m_cursors[i] = LoadCursorA(module, MAKEINTRESOURCEA(cursors[i]));
  }
}

CMapView::~CMapView() {
  // The place search holds the engine, so it goes before the engine is closed.
  ClosePlaceSearch();
  if (m_engine) m_engine->Close();
}

void CMapView::OnInitialUpdate() {
  // The framework may send the initial update more than once; a second pass would create the
  // canvas again and connect each handler twice.
  if (m_initialised) return;
  m_initialised = true;
  CScrollView::OnInitialUpdate();
  ResetMarking();
  CRect client;
  GetClientRect(&client);
  m_canvas.Create(m_hWnd, &client, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER);
  m_canvas.ButtonDown.Connect(this, &CMapView::OnButtonDown);
  m_canvas.ButtonUp.Connect(this, &CMapView::OnButtonUp);
  m_canvas.MouseMove.Connect(this, &CMapView::OnMouseMove);
  m_canvas.AfterPaint.Connect(this, &CMapView::OnAfterPaint);
  m_canvas.onBeginDraw.Connect(this, &CMapView::OnBeginDraw);
  m_canvas.onEndDraw.Connect(this, &CMapView::OnEndDraw);
  for (int id = 1; id <= kButtonCount; ++id) {
    OwnerDrawButton& button = Button(id);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    // The four tools are check boxes, so that the chosen one can stay pressed; CheckToolButton
    // keeps them exclusive.
    if (id >= 5 && id <= 8) style |= BS_AUTOCHECKBOX;
    button.Create("", style, CRect(0, 0, kButtonSize, kButtonSize), this, static_cast<UINT>(id));
    ::SetWindowPos(button.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    const COLORREF transparent = id <= 4 ? RGB(255, 255, 255) : RGB(255, 0, 255);
    const UINT* images = kButtonImages[id - 1];
    button.SetBitmaps(images[0], transparent, images[1], transparent, images[2], transparent, images[3], transparent);
    if (id <= 4) {
      button.SetBorder(FALSE, FALSE);
      button.SetTransparent(FALSE);
    }
  }
  // This follows the creation of the buttons, because SetLanguage skips the tooltips of buttons
  // that have no window yet.
  SetLanguage(2);
  LayoutButtons(client.Width(), client.Height());
  RunCommand(5);
}

void CMapView::SetLanguage(int code) {
  m_language_code = code;
  // Code 2 and the codes not listed below keep this library.
  const char* library = "German.dll";
  switch (code) {
    case 1: library = "English.dll"; break;
    case 3: library = "French.dll"; break;
    case 4: library = "Spanish.dll"; break;
    case 5: library = "Italian.dll"; break;
    case 6: library = "Dutch.dll"; break;
    case -1: library = "Language.dll"; break;
    default: break;
  }
  HINSTANCE loaded = LoadLibraryA(library);
  m_language = loaded;
  HINSTANCE previous = AfxGetResourceHandle();
  // If the library could not be loaded, the tooltips come from the resources current at the call,
  // and the corridor is handed a null library below.
  if (m_language != nullptr) AfxSetResourceHandle(m_language);
  for (int id = 1; id <= kButtonCount; ++id) {
    if (Button(id).m_hWnd == nullptr) continue;
    CString tip;
    tip.LoadString(kTooltipIds[id - 1]);
    Button(id).SetTooltipText(tip);
  }
  if (m_language != nullptr && previous != nullptr) AfxSetResourceHandle(previous);
  m_corridor->SetLanguage(m_language);
}

void CMapView::LayoutButtons(int w, int h) {
  if (Button(1).m_hWnd == nullptr) return;
  // The up and down arrows stand near the middle, but below a width of 468 they give way to the
  // tool row, which starts at w - 209: a width of 800 gives 380, a width of 400 gives 146 instead
  // of 180.
  const int x = std::min(w - 254, w / 2 - 20);
  const POINT places[kButtonCount] = {{x, 6},          {w - 46, h / 2 - 20}, {x, h - 46},     {6, h / 2 - 20},
                                      {w - 209, 4},    {w - 169, 4},         {w - 129, 4},    {w - 89, 4},
                                      {w - 44, 49},    {w - 44, 89},         {w - 44, 129},   {w - 44, 169},
                                      {w - 44, 4}};
  for (int id = 1; id <= kButtonCount; ++id) {
    Button(id).SetWindowPos(nullptr, places[id - 1].x, places[id - 1].y, kButtonSize, kButtonSize,
                            SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CMapView::OnSize(UINT type, int cx, int cy) {
  CScrollView::OnSize(type, cx, cy);
  // A minimised window reports an empty client area; laying out for it would give the canvas no
  // size and push the buttons to negative places.
  if (type == SIZE_MINIMIZED) return;
  // Size messages also arrive before OnInitialUpdate has made the canvas; LayoutButtons has the
  // same guard for the buttons.
  if (m_canvas.GetWindow() != nullptr) ::MoveWindow(m_canvas.GetWindow(), 0, 0, cx, cy, TRUE);
  LayoutButtons(cx, cy);
}

BOOL CMapView::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
  if (hit_test == HTCLIENT) {
    // Busy comes before the tools, so the busy cursor shows whichever tool is chosen.
    if (m_busy) {
      ::SetCursor(m_cursors[2]);
      return TRUE;
    }
    if (m_tool == kToolPan) {
      ::SetCursor(m_cursors[m_panning ? 1 : 0]);
      return TRUE;
    }
    // The tracker sets a cursor only over its frame and handles; elsewhere the default below
    // applies.
    if (m_tool == kToolMark && m_tracker.SetCursor(this, hit_test)) return TRUE;
    if (m_tool == kToolRoutePoints && !m_viewer) {
      ::SetCursor(m_cursors[3]);
      return TRUE;
    }
  }
  return CScrollView::OnSetCursor(wnd, hit_test, message);
}

BOOL CMapView::OnMouseWheel(UINT, short delta, CPoint) {
  // One message is one zoom step whatever its delta: 120 and 240 both zoom in once, and 0 does
  // nothing.
  if (delta < 0) RunCommand(10);
  if (delta > 0) RunCommand(9);
  return TRUE;
}

void CMapView::OnSetFocus(CWnd*) { FocusMap(); }

void CMapView::FocusMap() {
  if (m_canvas.GetWindow() != nullptr) ::SetFocus(m_canvas.GetWindow());
}

BOOL CMapView::OnCommand(WPARAM w_param, LPARAM l_param) {
  const int id = LOWORD(w_param);
  // Id 14 goes to the base class. Ids 15 to 18 are second ids for the arrows, in the order up,
  // down, left, right, which differs from that of the buttons 1 to 4.
  if ((id >= 1 && id <= 13) || (id >= 15 && id <= 18)) {
    RunCommand(id);
    return TRUE;
  }
  return CScrollView::OnCommand(w_param, l_param);
}

void CMapView::CheckToolButton(int checked) {
  for (int id = 5; id <= 8; ++id) {
    // An automatic check box flips itself when clicked, so a second click on the chosen tool would
    // clear it; setting all four here puts that right.
    if (Button(id).m_hWnd != nullptr) Button(id).SetCheck(id == checked ? 1 : 0);
  }
}

void CMapView::RunCommand(int id) {
  HWND canvas = m_canvas.GetWindow();
  switch (id) {
    case 1: case 15:
      // The arrows send the canvas ordinary scroll messages, so a button moves the map exactly as
      // a scroll line does.
      if (canvas) ::SendMessageA(canvas, WM_VSCROLL, SB_LINEUP, 0);
      break;
    case 2: case 18:
      if (canvas) ::SendMessageA(canvas, WM_HSCROLL, SB_LINERIGHT, 0);
      break;
    case 3: case 16:
      if (canvas) ::SendMessageA(canvas, WM_VSCROLL, SB_LINEDOWN, 0);
      break;
    case 4: case 17:
      if (canvas) ::SendMessageA(canvas, WM_HSCROLL, SB_LINELEFT, 0);
      break;
    case 5:
      m_tool = kToolZoom;
      m_panning = false;
      CheckToolButton(5);
      break;
    case 6:
      m_tool = kToolPan;
      m_panning = false;
      CheckToolButton(6);
      break;
    case 7:
      m_tool = kToolMark;
      m_panning = false;
      CheckToolButton(7);
      break;
    case 8:
      if (m_viewer) break;  // the viewer picks no route points
      m_tool = kToolRoutePoints;
      CheckToolButton(8);
      break;
    case 9:
      m_canvas.ZoomIn();
      break;
    case 10:
      m_canvas.ZoomOut();
      break;
    case 11:
      if (m_area_marked) {
        // A tenth of the size is added on each side: a selection from 8.0 to 9.0 is shown from 7.9
        // to 9.1.
        const float dx = (m_selection.x2 - m_selection.x1) * 0.1f;
        const float dy = (m_selection.y2 - m_selection.y1) * 0.1f;
        m_canvas.ShowArea(m_selection.x1 - dx, m_selection.y1 - dy, m_selection.x2 + dx, m_selection.y2 + dy);
      }
      break;
    case 12:
      ShowWholeMap();
      break;
    case 13:
      if (IsMapOpen(m_open_folder.c_str())) {
        // The dialog is opened before the signal, so a listener can already work with it.
        OpenPlaceSearch();
        PlaceSearchRequested.Emit();
      }
      break;
    default:
      break;
  }
  // A clicked button takes the keyboard focus; it goes back to the map after each command, so that
  // the keys reach the canvas again.
  FocusMap();
}

void CMapView::SelectTool(int index) {
  // The caller's order differs from the buttons': 0 pan, 1 zoom, 2 mark, 3 route points. Other
  // indexes are ignored.
  static constexpr int kCommands[4] = {6, 5, 7, 8};
  if (index >= 0 && index < 4) RunCommand(kCommands[index]);
}

void CMapView::SetBusy(bool busy) {
  // Listeners are told before m_busy changes, so a handler that reads the view's own flag still
  // finds the old state.
  BusyChanged.Emit(busy);
  // This is a flag and not a count: one SetBusy(false) ends the busy state however often it was
  // set, so busy operations must not be nested.
  m_busy = busy;
  for (int id = 1; id <= kButtonCount; ++id) {
    if (Button(id).m_hWnd != nullptr) Button(id).EnableWindow(!busy);
  }
  // The loop has just enabled all the buttons, also those the panel or the viewer forbids; this
  // takes them back.
  if (!busy) ApplyPanelButtons();
}

void CMapView::ApplyPanelButtons() {
  if (Button(1).m_hWnd == nullptr) return;
  if (m_panel_mode == kAreaPanel) {
    Button(8).EnableWindow(FALSE);
    Button(7).EnableWindow(TRUE);
    Button(11).EnableWindow(m_area_marked);
  } else if (m_panel_mode == kRoutePanel) {
    Button(8).EnableWindow(!m_viewer);
    Button(7).EnableWindow(FALSE);
    Button(11).EnableWindow(FALSE);
  }
  // The viewer's rule comes last and holds in any panel mode, also in one that neither branch
  // above handles.
  if (m_viewer) Button(8).EnableWindow(FALSE);
}

void CMapView::SetPanelMode(int mode) {
  m_panel_mode = mode;
  ClearSearchMarks();
  // Other modes only lose the search marks; their tool and buttons stay as they are.
  if (mode != kAreaPanel && mode != kRoutePanel) return;
  ApplyPanelButtons();
  // The tool used so far may belong to a button just disabled, so each of the two panels starts
  // with the zoom tool.
  RunCommand(5);
}

void CMapView::ResetMarking() {
  m_tracker.m_nStyle = CRectTracker::solidLine | CRectTracker::resizeOutside | CRectTracker::hatchInside;
  m_tracker.m_nHandleSize = 8;
  // OnButtonDown reads a negative top as a parked frame, so the parked rectangle must keep one.
  m_tracker.m_rect = CRect(kParkedTracker);
  m_area_marked = false;
}

void CMapView::CloseMap() {
  if (m_engine) m_engine->Close();
  // The empty name also makes SetBaseMap open the same folder again instead of returning at once.
  m_open_folder.clear();
  ResetMarking();
}

bool CMapView::IsMapOpen(const char* folder) {
  // The names are compared byte for byte: another spelling of the same folder, such as one with a
  // trailing separator, does not count as open.
  return folder != nullptr && !m_open_folder.empty() && m_open_folder == folder && m_engine && m_engine->HasMaps();
}

void CMapView::ShowLoadFailure(const char* folder) {
  HINSTANCE previous = AfxGetResourceHandle();
  if (m_language != nullptr) AfxSetResourceHandle(m_language);
  CString caption;
  CString format;
  CString title;
  caption.LoadString(dr::kIdsLoadFailedCaption);
  format.LoadString(dr::kIdsLoadFailedLine);
  title.LoadString(dr::kIdsProblemTitle);
  // Set back before the dialog is made, so that its template comes from the program and only the
  // texts from the language library.
  if (m_language != nullptr && previous != nullptr) AfxSetResourceHandle(previous);
  CString line;
  line.Format(format, folder);
  MessageText text(1);
  text.SetCaption(caption);
  text.SetLine(line, 0);
  text.SetOrigin(10, 10);
  text.SetSize(400, 45);
  MessageDialog dialog(this, dr::kIddMessage);
  dialog.SetText(&text);
  dialog.SetTitle(title);
  dialog.SetMode(MessageDialog::kOkOnly);
  // A quit while the message is up destroys the frame and this view with it; window handles are never reused.
  const HWND window = m_hWnd;
  dialog.DoModal();
  if (!::IsWindow(window)) return;
  FocusMap();
}

bool CMapView::SetBaseMap(const char* folder) {
  const std::string wanted = folder != nullptr ? folder : "";
  // The folder already open keeps its engine, route and view. An empty name never matches: it goes
  // on, closes the map and returns false.
  if (!wanted.empty() && wanted == m_open_folder) return true;
  // Each return from here on needs its EndWait, or the wait cursor stays; a new early return must
  // keep to this.
  BeginWait();
  ClearSearchMarks();
  if (m_engine) m_engine->Close();
  m_open_folder.clear();
  // The place search holds the engine of the closed map: it goes with it.
  ClosePlaceSearch();
  m_auto_estimate = false;
  // Route and network belong to the map just closed. The corridor and the view each hold the
  // module, so both must let go of it.
  m_corridor->Clear();
  m_corridor->SetRoutingModule(RoutingModulePtr());
  m_routing = RoutingModulePtr();
  // A marked area outlives the change of map: its degrees are read from the frame once more before
  // the canvas gets the new map and a new view.
  if (m_area_marked) ComputeWorldRect();
  // The -1 tells the listeners that there is no estimate for the selection; the one they show
  // belongs to the old map.
  SelectionChanged.Emit(m_selection.x1, m_selection.y1, m_selection.x2, m_selection.y2, -1.0f);
  if (wanted.empty()) {
    EndWait();
    return false;
  }
  const bool located = m_locator->SetPath(wanted.c_str());
  // The order counts: the level list is read only after SetPath has accepted the folder, and
  // opened only when there is an engine.
  if (!located || !m_engine || !m_engine->Open(m_locator->GetLevelList())) {
    if (m_engine) {
      std::string reason = "map view: cannot open " + wanted + ": " +
                           (located ? m_engine->LastOpenError().Describe() : std::string("no kwa or maps folder"));
      OutputDebugStringA((reason + "\n").c_str());
      m_engine->Close();
    }
    EndWait();
    ShowLoadFailure(wanted.c_str());
    return false;
  }
  // The canvas gets the engine first, because the routing module below is made from the canvas's
  // engine interface.
  m_canvas.SetEngine(m_engine);
  m_canvas.SetRoadNumbers(m_engine->HasCountryIndex());
  m_open_folder = wanted;

  m_routing = CreateRoutingModule(m_canvas.GetEngineInterface());
  if (m_routing) {
    const std::string network = m_locator->GetNetworkDescription();
    if (network.empty() || !m_routing->OpenNetwork(NetworkPath(network))) {
      OutputDebugStringA(("map view: no road network for " + wanted + "\n").c_str());
      // Every custom extract carries its road network: the viewer refuses one whose network is damaged, as it
      // refuses damaged maps. The export tool's base map opens without one (a corridor then fails on its own).
      if (m_viewer) {
        m_routing = RoutingModulePtr();
        m_engine->Close();
        // Without this a second try with the same folder would return true at the top although the
        // engine is closed.
        m_open_folder.clear();
        EndWait();
        ShowLoadFailure(wanted.c_str());
        return false;
      }
    }
  }
  m_corridor->SetRoutingModule(m_routing);

  // The read stands first in the condition, so the viewer gets its figures too, the defaults if
  // the file cannot be read; only the message is left to the export tool.
  if (!ReadMapEstimateFigures(wanted + "/maps/exportdata.ini", m_figures) && !m_viewer) {
    MessageBoxA(m_hWnd,
                "Konnte kartenspezifische Daten nicht lesen.\nSch\xE4tzwerte f\xFCr Kartengr\xF6sse k\xF6nnen ungenau "
                "sein.",
                "Hinweis", MB_OK);
  }
  ShowWholeMap();
  // This must follow ShowWholeMap: the upper limit is twice the scale that shows the whole map, so
  // 500 there allows up to 1000.
  m_canvas.SetScaleLimits(0.55, 2.0 * m_canvas.GetScale());
  FocusMap();
  EndWait();
  return true;
}

void CMapView::ShowWholeMap() {
  if (!m_engine || !m_engine->HasMaps() || m_canvas.GetProjection() == nullptr) return;
  const DegreeRect bounds = m_engine->GetBounds();
  const POINT a = m_canvas.WorldToScreen(GeoPoint{bounds.x1, bounds.y1});
  const POINT b = m_canvas.WorldToScreen(GeoPoint{bounds.x2, bounds.y2});
  // The map's own shape decides, measured in pixels at the present scale: 600 x 400 fits the
  // width, while 400 x 600 or a square fits the height.
  if (std::abs(a.y - b.y) < std::abs(a.x - b.x)) {
    m_canvas.FitWidth();
  } else {
    m_canvas.FitHeight();
  }
}

void CMapView::ComputeWorldRect() {
  CRect rect = m_tracker.m_rect;
  // A frame dragged across itself has its edges swapped, which would exchange the corners below.
  rect.NormalizeRect();
  const GeoPoint a = m_canvas.ScreenToWorld(POINT{rect.left, rect.top});
  const GeoPoint b = m_canvas.ScreenToWorld(POINT{rect.right, rect.bottom});
  // Pixels grow downwards and latitudes upwards, so the upper left corner has the larger y; taking
  // minimum and maximum keeps x1 <= x2 and y1 <= y2, on which the margins and RedrawTracker rely.
  m_selection = DegreeRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void CMapView::RedrawTracker() {
  if (m_panel_mode != kAreaPanel || !m_area_marked || m_canvas.GetWindow() == nullptr) return;
  const POINT a = m_canvas.WorldToScreen(GeoPoint{m_selection.x1, m_selection.y1});
  const POINT b = m_canvas.WorldToScreen(GeoPoint{m_selection.x2, m_selection.y2});
  // Point a is the south-west corner, so its y is the bottom of the frame and b's the top. The
  // edges are cut to multiples of 4 pixels; m_selection itself is not changed.
  m_tracker.m_rect = CRect(TruncateTo4(a.x), TruncateTo4(b.y), TruncateTo4(b.x), TruncateTo4(a.y));
  HDC dc = ::GetDC(m_canvas.GetWindow());
  RECT clip{};
  GetClipBox(dc, &clip);
  const CRect& r = m_tracker.m_rect;
  // A frame wholly outside the canvas is not drawn, for instance after the map was moved away from
  // it.
  if (r.left <= clip.right - clip.left && r.top <= clip.bottom - clip.top && r.right >= 0 && r.bottom >= 0) {
    m_tracker.Draw(CDC::FromHandle(dc));
  }
  ::ReleaseDC(m_canvas.GetWindow(), dc);
}

void CMapView::OnButtonDown(WPARAM, LPARAM l_param, bool* handled) {
  // An estimate or a route calculation pumps messages, so clicks still arrive here; they are
  // swallowed, or a new mark could change the selection under the running count.
  if (m_busy) {
    *handled = true;
    return;
  }
  // The halves are signed: with the mouse captured the pointer can be left of or above the canvas,
  // and 0xFFFF must be read as -1, not 65535.
  const POINT pixel{static_cast<int16_t>(LOWORD(l_param)), static_cast<int16_t>(HIWORD(l_param))};
  if (m_tool == kToolPan) {
    // The anchor is a place on the map, not a pixel; OnMouseMove keeps this place under the
    // pointer.
    m_pan_anchor = m_canvas.ScreenToWorld(pixel);
    m_panning = true;
    ::SetCapture(m_canvas.GetWindow());
    ::SetCursor(m_cursors[1]);
    *handled = true;
  } else if (m_tool == kToolMark) {
    CWnd* canvas = CWnd::FromHandle(m_canvas.GetWindow());
    CRect old_true;
    m_tracker.GetTrueRect(&old_true);
    // Taken before tracking, which changes the frame, and one pixel larger, because an invalid
    // rectangle leaves out its right and bottom edge.
    old_true.right += 1;
    old_true.bottom += 1;
    const CRect kept = m_tracker.m_rect;
    const bool was_parked = kept.top < 0;
    // A press off the frame draws a new one; a press on it moves or resizes the old one in the
    // branch below.
    if (m_tracker.HitTest(CPoint(pixel.x, pixel.y)) == CRectTracker::hitNothing) {
      if (m_tracker.TrackRubberBand(canvas, CPoint(pixel.x, pixel.y), TRUE)) {
        m_tracker.m_rect.NormalizeRect();
        // A mark this small counts as a slip of the hand: the former frame comes back and no
        // listener is told.
        if (m_tracker.m_rect.Width() < kMinimumMark || m_tracker.m_rect.Height() < kMinimumMark) {
          m_tracker.m_rect = kept;
        } else {
          // Flag and degrees are set before the estimate, because EstimateSize answers -1 without
          // a marked area and measures m_selection.
          m_area_marked = true;
          ComputeWorldRect();
          float estimate = -1.0f;
          if (m_auto_estimate) EstimateSize(&estimate);
          SelectionChanged.Emit(m_selection.x1, m_selection.y1, m_selection.x2, m_selection.y2, estimate);
          if (Button(11).m_hWnd != nullptr && m_panel_mode == kAreaPanel) Button(11).EnableWindow(TRUE);
          ::InvalidateRect(m_canvas.GetWindow(), &old_true, TRUE);
          // A first mark leaves no old frame to repaint, so it is drawn at once; a later one is
          // drawn again by OnAfterPaint when the old frame's place is repainted.
          if (was_parked) RedrawTracker();
        }
      } else {
        m_tracker.m_rect = kept;
      }
    } else if (m_tracker.Track(canvas, CPoint(pixel.x, pixel.y), FALSE) && m_tracker.m_rect != kept) {
      ComputeWorldRect();
      float estimate = -1.0f;
      if (m_auto_estimate) EstimateSize(&estimate);
      SelectionChanged.Emit(m_selection.x1, m_selection.y1, m_selection.x2, m_selection.y2, estimate);
      ::InvalidateRect(m_canvas.GetWindow(), &old_true, TRUE);
    }
    *handled = true;
  } else if (m_tool == kToolRoutePoints) {
    *handled = true;
  }
}

void CMapView::OnMouseMove(WPARAM, LPARAM l_param, bool* handled) {
  if (m_tool != kToolPan || !m_panning) return;
  const POINT pixel{static_cast<int16_t>(LOWORD(l_param)), static_cast<int16_t>(HIWORD(l_param))};
  const GeoPoint here = m_canvas.ScreenToWorld(pixel);
  const GeoPoint centre = m_canvas.GetCentre();
  // The centre moves by the distance between anchor and pointer: with the anchor at 8.50, the
  // pointer over 8.48 and the centre at 8.40, the new centre is 8.42 and 8.50 lies under the
  // pointer again.
  m_canvas.SetCentre(GeoPoint{centre.x + (m_pan_anchor.x - here.x), centre.y + (m_pan_anchor.y - here.y)});
  *handled = true;
}

void CMapView::OnButtonUp(WPARAM, LPARAM l_param, bool* handled) {
  // The drag is tested before the tool, so its release ends the capture and never counts as a
  // route point.
  if (m_panning) {
    m_panning = false;
    ::ReleaseCapture();
    *handled = true;
    return;
  }
  // The point is picked on release; OnButtonDown has only marked the press as handled.
  if (m_tool == kToolRoutePoints && !m_busy && !m_viewer) {
    PickRoutePoint(POINT{static_cast<int16_t>(LOWORD(l_param)), static_cast<int16_t>(HIWORD(l_param))});
    *handled = true;
  }
}

namespace {

// The name of the object's area at `level`, through the engine's text of the area key; empty when there is none.
std::string AreaName(const EngineInterfacePtr& engine, const MapObjectHandlePtr& object, int32_t level) {
  if (!object || !engine) return {};
  const int32_t area = object->AreaAncestor(level);
  if (area <= 0) return {};
  return engine->LookupTextByKey(std::to_string(area));
}

}  // namespace

void CMapView::PickRoutePoint(POINT pixel) {
  if (!IsMapOpen(m_open_folder.c_str())) return;
  const GeoPoint world = m_canvas.ScreenToWorld(pixel);
  PositionQueryPtr snapped;
  // Without a routing module there is no road to snap to, and only a point object under the click
  // can then be picked.
  if (m_routing) snapped = m_routing->CreatePositionQueryForPoint(world, -1);
  MapObjectHandlePtr road;
  GeoPoint road_position = world;
  // Just one record is accepted; with none or several the click counts as having found no road.
  if (snapped && snapped->GetCount() == 1) {
    const RoutePosition& record = *snapped->GetRecords();
    road = m_canvas.QueryEngine(record.link_id);
    road_position = GeoPoint{record.x, record.y};
  }
  // A point object under the click is the place itself; otherwise the road the click snaps to.
  const RECT square{pixel.x - 7, pixel.y - 7, pixel.x + 8, pixel.y + 8};
  // The square reaches 7 pixels to each side of the click: at x = 100 it covers 93 up to, but not
  // including, 108.
  MapObjectHandlePtr object = m_canvas.CollectObjects(square);
  GeoPoint position;
  // Lines and areas under the click have two points or more and are passed over in favour of the
  // road.
  if (object && object->PointCount() < 2) {
    object->PointDegrees(0, position.x, position.y);
  } else if (road) {
    object = road;
    position = road_position;
  } else {
    return;
  }
  // Forbidden ground: objects of this type take no route point.
  constexpr uint32_t kRefusedType = 1100;
  if (object->TypeCode() == kRefusedType) return;

  const EngineInterfacePtr engine = m_canvas.GetEngineInterface();
  RoutePoint point;
  point.place[1] = object->Id();
  point.place[2] = object->IndexEntryWord();
  point.user_defined = 1;
  // The town is looked up at level 2 and the district at level 1. The town comes from the place,
  // then from the road, then from the fixed word, so it is never empty.
  point.town = AreaName(engine, object, 2);
  if (point.town.empty() && road) point.town = AreaName(engine, road, 2);
  if (point.town.empty()) point.town = "Unbekannt";
  point.district = AreaName(engine, object, 1);
  point.street = object->Name();
  point.postal_code = object->GetPostalCode().Text();
  point.longitude = position.x;
  point.latitude = position.y;
  // What the place itself does not name comes from the road it lies on.
  if (road && road != object) {
    if (point.street.empty()) {
      point.street = road->Name();
      road->PointDegrees(0, point.longitude, point.latitude);
    }
    // Postal code and district come from the road as a pair, and only if the place has neither, so
    // the code of one is not joined to the district of the other.
    if (point.postal_code.empty() && point.district.empty()) {
      point.postal_code = road->GetPostalCode().Text();
      point.district = AreaName(engine, road, 1);
    }
  }
  RoutePointPicked.Emit(point);
  // The 50 x 50 pixels right of and above the click are repainted, and OnEndDraw then lets the
  // listeners paint their points: a click at 200, 300 gives x 200 to 250 and y 250 to 300.
  const RECT invalid{pixel.x, pixel.y - 50, pixel.x + 50, pixel.y};
  ::InvalidateRect(m_canvas.GetWindow(), &invalid, TRUE);
}

void CMapView::OnEndDraw(HDC dc) {
  // The order sets what lies on top: the corridor first, then the search marks, and the route
  // points last.
  if (m_panel_mode == kRoutePanel && m_corridor->HasRoute()) {
    RECT client{};
    ::GetClientRect(m_canvas.GetWindow(), &client);
    m_corridor->Draw(dc, CanvasConverter(m_canvas), client);
    // OnRouteChanged repaints the whole canvas only if a corridor was really drawn on it.
    m_route_drawn = true;
  }
  DrawSearchMarks(dc);
  PaintSearchMarks.Emit(dc, m_canvas.GetProjection());
  if (m_panel_mode == kRoutePanel) PaintRoutePoints.Emit(dc, m_canvas.GetProjection());
}

void CMapView::OnBeginDraw(HDC, uint32_t* answer) {
  // The view's drawing option: the end of the drawing, where its overlays are painted, and the passes.
  *answer = EngineListener::kWantEndDraw | EngineListener::kWantPasses;
  // Panning redraws continuously: no wait cursor flickering under the hand.
  if (m_tool != kToolPan && !m_draw_wait) {
    BeginWait();
    // The flag pairs this with the EndWait in OnAfterPaint, also when the tool changes in between
    // or drawing begins twice before the paint ends.
    m_draw_wait = true;
  }
}

void CMapView::OnAfterPaint() {
  if (m_draw_wait) {
    EndWait();
    m_draw_wait = false;
  }
  // The frame is drawn straight onto the window, so it must come after the map or the paint would
  // cover it.
  RedrawTracker();
}

void CMapView::OnRouteChanged() {
  // Invalidating only marks the canvas; the paint comes later, when the corridor has been cleared,
  // and so wipes it off.
  if (m_route_drawn && m_canvas.GetWindow() != nullptr) ::InvalidateRect(m_canvas.GetWindow(), nullptr, TRUE);
  m_corridor->Clear();
  m_route_drawn = false;
  // If no corridor was drawn, no repaint was asked for above, so the points are also painted
  // directly here.
  if (m_panel_mode == kRoutePanel && m_canvas.GetWindow() != nullptr) {
    HDC dc = ::GetDC(m_canvas.GetWindow());
    PaintRoutePoints.Emit(dc, m_canvas.GetProjection());
    ::ReleaseDC(m_canvas.GetWindow(), dc);
  }
}

void CMapView::ShowPoint(float x, float y) {
  // The scale lies just above the lower limit of 0.55 that SetBaseMap sets, close to the nearest
  // view allowed.
  m_canvas.SetScale(0.6);
  m_canvas.SetCentre(GeoPoint{x, y});
}

void CMapView::InvalidateLabel(GeoPoint point, RECT rect) {
  if (m_canvas.GetWindow() == nullptr) return;
  // The label's lower left corner is put on the point: a rectangle of 0, 0, 80, 20 with the point
  // at 300, 200 becomes 300, 180, 380, 200.
  const POINT screen = m_canvas.WorldToScreen(point);
  ::OffsetRect(&rect, screen.x, rect.top + screen.y - rect.bottom);
  ::InvalidateRect(m_hWnd, &rect, TRUE);
}

void CMapView::ZoomToCorridor() {
  const DegreeRect& box = m_corridor->RouteBox();
  // The margin is a tenth of the size on each side, as for the marked area in command 11.
  const float dx = (box.x2 - box.x1) * 0.1f;
  const float dy = (box.y2 - box.y1) * 0.1f;
  m_canvas.ShowArea(box.x1 - dx, box.y1 - dy, box.x2 + dx, box.y2 + dy);
}

void CMapView::CalculateCorridor(const std::vector<RoutePoint*>& points, float width_km, int32_t* length,
                                 int32_t* time) {
  SetBusy(true);
  m_corridor->SetLanguage(m_language);
  // The width is cut to whole kilometres, so 2.9 counts as 2. If the calculation fails, `length`
  // and `time` keep the caller's values and the map is not moved.
  if (m_corridor->Calculate(points, static_cast<int32_t>(width_km))) {
    if (length != nullptr) *length = m_corridor->TotalLength();
    if (time != nullptr) *time = m_corridor->TotalDuration();
    ZoomToCorridor();
  }
  SetBusy(false);
  // Run after the busy state has ended, so the view comes back with the zoom tool and the buttons
  // its panel allows.
  RunCommand(5);
}

bool CMapView::CountLevel(MapRetrievalEngine* level, const IntRect* rect, const ClipRegion* region,
                          uint64_t pump_every, EstimateWaitDialog* wait) {
  // One walk serves both query types. It adds to m_statistics, so the levels of one estimate sum
  // up, and it gives false only when the user cancelled.
  const auto visit = [&](auto& query) {
    for (; query.IsValid(); query.Next(), query.Advance()) {
      const MapObjectPtr& object = query.Object();
      if (!object) continue;
      ++m_statistics.objects;
      m_statistics.points += object->PointCount();
      // `pump_every` must not be 0. The count runs on from level to level, so the wait dialog's
      // number does not start again.
      if (m_statistics.objects % pump_every != 0) continue;
      if (wait != nullptr) {
        // The dialog takes an int, so a larger count is shown as the greatest one.
        wait->SetCount(static_cast<int>(std::min<uint64_t>(m_statistics.objects, INT32_MAX)));
        wait->UpdateWindow();
      }
      MSG message;
      // At most one message is handled per interval; a click on the wait dialog's Cancel is seen
      // only through this.
      if (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
      }
      if (wait != nullptr && wait->IsCancelled()) return false;
    }
    return true;
  };
  // The reader side is held until the walk ends, including the time in which messages are handled.
  ReaderLockGuard guard(level->Lock(), ReaderLock::Side::kReader);
  // A region takes precedence; without one `rect` is dereferenced, so a caller must give one of
  // the two.
  if (region != nullptr) {
    RegionQuery query = level->QueryRegion(*region);
    return visit(query);
  }
  RectQuery query = level->QueryRect(*rect);
  return visit(query);
}

float CMapView::Estimate(const DegreeRect& box, const IntRect* rect, const ClipRegion* region, uint64_t pump_every) {
  // Set before the first message is pumped, so the map's buttons and mouse cannot start a second
  // estimate inside this one.
  SetBusy(true);
  EstimateWaitDialog wait(m_language, this);
  const std::time_t start = std::time(nullptr);
  m_statistics = EstimateStatistics();
  float result = 0.0f;
  bool cancelled = false;
  float level_scale = 0.0f;
  MapRetrievalEngine* finest = m_engine ? m_engine->SelectLevel(0.0f, &level_scale) : nullptr;
  if (finest != nullptr) {
    cancelled = !CountLevel(finest, rect, region, pump_every, &wait);
    const double fitting = FittingScale(box);
    float d = 0.0f;
    while (!cancelled && fitting > d) {
      // Each round asks for a level coarser than the last. With a fitting scale of 200, if 1
      // yields a level of 50, the next request is 51; if that yields 400, it is counted too and
      // the loop ends, as 200 is not above 400.
      const float wanted = d + 1.0f;
      MapRetrievalEngine* level = m_engine->SelectLevel(wanted, &d);
      // A scale below the one asked for means there is no coarser level; without this test the
      // loop would get the same level for ever.
      if (d < wanted || level == nullptr) break;
      // The finest level is already counted; d has moved on, so the next round asks for a coarser
      // one.
      if (level == finest) continue;
      ++m_statistics.coarser_levels;
      cancelled = !CountLevel(level, rect, region, pump_every, &wait);
    }
  }
  // The wait dialog goes before the answer is looked at, so a cancelled and a finished count both
  // leave no window behind.
  wait.EndDialog(0);
  wait.DestroyWindow();
  if (cancelled) {
    SetBusy(false);
    // The same -1 stands for "no estimate" in EstimateSize and in the selection signal.
    return -1.0f;
  }
  m_statistics.seconds = static_cast<int64_t>(std::time(nullptr) - start);
  // An empty selection would divide by zero below; it gives 0 without the fixed part.
  if (m_statistics.points > 0) {
    const double n = static_cast<double>(m_statistics.objects);
    const double s = static_cast<double>(m_statistics.points);
    m_statistics.objects_per_point = n / s * 2.857143;
    m_statistics.object_kb = n * 2.857143 * 5 / 1024;
    m_statistics.point_kb = s * 5.21 / 1024;
    // 1000 objects with 10000 points give about 13.95 KB and 50.88 KB, together 0.063 MB; with the
    // default fixed part of 0.65 the result is about 0.71 MB.
    m_statistics.megabytes = (m_statistics.point_kb + m_statistics.object_kb) / 1024 + m_figures.fixed_mb;
    result = static_cast<float>(m_statistics.megabytes);
  }
  SetBusy(false);
  FocusMap();
  return result;
}

void CMapView::EstimateSize(float* megabytes) {
  if (!m_area_marked) {
    *megabytes = -1.0f;
    return;
  }
  const IntRect rect = m_selection.ToMapUnits();
  *megabytes = Estimate(m_selection, &rect, nullptr, kAreaPumpEvery);
}

void CMapView::EstimateCorridorSize(float* megabytes) {
  // The corridor's lists stay as they are while the walk pumps messages.
  m_corridor->BeginUse();
  const ClipRegion region = MakeCorridorRegion(m_corridor->BuildCorridorDescription());
  // Only objects of the corridor's region are counted; the box around the route serves just for
  // the fitting scale.
  const DegreeRect box = m_corridor->RouteBox();
  *megabytes = Estimate(box, nullptr, &region, kCorridorPumpEvery);
  m_corridor->EndUse();
}

// ---- place search ----

void CMapView::OpenPlaceSearch() {
  if (m_search && m_search->m_hWnd != nullptr) {
    // An open dialog is brought up to date and to the front; its signals are connected already,
    // and connecting them again would run each handler twice.
    m_search->SetLanguageLibrary(m_language);
    m_search->SetLanguage(m_language_code);
    m_search->SetPoiFolder(m_install_folder);
    m_search->ShowRoutePointButton(m_panel_mode == kRoutePanel);
    ::SetWindowPos(m_search->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    return;
  }
  m_search = std::make_unique<PlaceSearchDialog>();
  m_search->SetLanguageLibrary(m_language);
  m_search->SetLanguage(m_language_code);
  m_search->SetPoiFolder(m_install_folder);
  m_search->SetSearchSource(EngineAccess(m_canvas.GetEngineInterface()));
  m_search->ShowObjectRequested.Connect(this, &CMapView::OnShowFoundObject);
  m_search->ZoomToObjectRequested.Connect(this, &CMapView::OnZoomToObject);
  m_search->ZoomToAreaRequested.Connect(this, &CMapView::OnZoomToArea);
  m_search->FocusMapRequested.Connect(this, &CMapView::FocusMap);
  m_search->RoutePointChosen.Connect(this, &CMapView::OnSearchRoutePoint);
  m_search->HelpFileRequested.Connect(this, &CMapView::OnSearchHelp);
  PaintSearchMarks.Connect(m_search.get(), &PlaceSearchDialog::OnPaintSearchMarks);
  // While the view pumps messages for an estimate or a route, the search must not hand over a route point.
  BusyChanged.Connect(m_search.get(), &PlaceSearchDialog::SetBusy);
  if (!m_search->Create(this)) {
    // A dialog without a window is dropped at once, so the next command starts afresh.
    m_search.reset();
    return;
  }
  m_search->ShowRoutePointButton(m_panel_mode == kRoutePanel);
}

void CMapView::ClosePlaceSearch() {
  if (!m_search) return;
  if (m_search->m_hWnd != nullptr) {
    m_search->ShowWindow(SW_HIDE);
    m_search->DestroyWindow();
  }
  m_search.reset();
}

void CMapView::OnShowWindow(BOOL show, UINT status) {
  CScrollView::OnShowWindow(show, status);
  // The search belongs to the visible map: hiding the view closes it, and the next search command
  // makes a new one.
  if (!show) ClosePlaceSearch();
}

void CMapView::ClearSearchMarks() {
  m_search_keys.clear();
  // A position of -1, -1 means that no house is placed; DrawSearchMarks then draws the found
  // objects instead of the ring.
  m_found_position = GeoPoint{-1.0f, -1.0f};
}

void CMapView::OnShowFoundObject(int32_t key, int32_t house_number) {
  const EngineAccess engine(m_canvas.GetEngineInterface());
  GeoMoleculePtr molecule = engine.GetGeoMolecule(static_cast<uint32_t>(key), 0);
  if (!molecule) return;
  if (house_number > 0) {
    HouseNumber number;
    // The number is held to what the 16-bit field takes here: 70000 becomes 65534 instead of
    // wrapping round to 4464.
    number.number = static_cast<uint16_t>(std::clamp(house_number, 1, 65534));
    const MoleculePosition placed = molecule->LocateHouseNumber(number);
    // The cookie -1 means the number was not found; the search then shows all members, as it does
    // without a number.
    if (placed.cookie != -1) {
      m_found_position = GeoPoint{placed.x, placed.y};
      m_search_keys = {placed.cookie};
      ShowPoint(placed.x, placed.y);
      return;
    }
  }
  m_found_position = GeoPoint{-1.0f, -1.0f};
  m_search_keys.clear();
  DegreeRect box;
  bool any = false;
  for (uint32_t member : molecule->MemberIds()) {
    // The key is kept even if its object cannot be fetched now; DrawSearchMarks asks for it again
    // at each paint and skips it while it is absent.
    m_search_keys.push_back(static_cast<int32_t>(member));
    MapObjectHandlePtr object = engine.GetObjectById(static_cast<int32_t>(member));
    if (!object) continue;
    const DegreeRect bounds = object->BoundsDegrees();
    if (!any) {
      // The first object's bounds start the box, because an initial box of fixed corners would be
      // included in the area shown.
      box = bounds;
      any = true;
    } else {
      box.x1 = std::min(box.x1, bounds.x1);
      box.y1 = std::min(box.y1, bounds.y1);
      box.x2 = std::max(box.x2, bounds.x2);
      box.y2 = std::max(box.y2, bounds.y2);
    }
  }
  // The margin gives even a single point an area to show, 0.0016 degrees wide and high.
  if (any) m_canvas.ShowArea(box.x1 - 0.0008f, box.y1 - 0.0008f, box.x2 + 0.0008f, box.y2 + 0.0008f);
  // The new marks need a paint also when no object could be fetched and the map therefore did not
  // move.
  if (m_canvas.GetWindow() != nullptr) ::InvalidateRect(m_canvas.GetWindow(), nullptr, TRUE);
}

void CMapView::OnZoomToObject(MapObjectHandlePtr object) {
  if (!object) return;
  const DegreeRect box = object->BoundsDegrees();
  m_canvas.ShowArea(box.x1 - 0.0001f, box.y1 - 0.0001f, box.x2 + 0.0001f, box.y2 + 0.0001f);
}

void CMapView::OnZoomToArea(PostalCodeRecordPtr area) {
  if (!area) return;
  float box[4] = {0, 0, 0, 0};
  area->GetBounds(box);
  m_canvas.ShowArea(box[0] - 0.0001f, box[1] - 0.0001f, box[2] + 0.0001f, box[3] + 0.0001f);
}

// A point from the search leaves by the same signal as one clicked on the map, so a listener
// handles both alike.
void CMapView::OnSearchRoutePoint(RoutePoint point) { RoutePointPicked.Emit(point); }

void CMapView::OnSearchHelp(CString* path) { HelpFileRequested.Emit(path); }

void CMapView::DrawSearchMarks(HDC dc) {
  if (m_search_keys.empty()) return;
  // Both coordinates must be -1 to mean "no house"; a real position with one of them at -1 is
  // still drawn.
  if (m_found_position.x != -1.0f || m_found_position.y != -1.0f) {
    // The placed house: a red ring in a black one.
    const POINT centre = m_canvas.WorldToScreen(m_found_position);
    HGDIOBJ old_brush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    const struct {
      COLORREF colour;
      int radius;
    } rings[] = {{RGB(0, 0, 0), 8}, {RGB(255, 0, 0), 6}};
    // Black comes first with the larger radius, so the red ring lies over its inner part and black
    // remains only as a rim. Each pen is deselected before it is deleted, as GDI requires.
    for (const auto& ring : rings) {
      HPEN pen = ::CreatePen(PS_SOLID, 16, ring.colour);
      HGDIOBJ old_pen = ::SelectObject(dc, pen);
      ::Ellipse(dc, centre.x - ring.radius, centre.y - ring.radius, centre.x + ring.radius, centre.y + ring.radius);
      ::SelectObject(dc, old_pen);
      ::DeleteObject(pen);
    }
    ::SelectObject(dc, old_brush);
    return;
  }
  // Each object found, in red: a point as a ring, a line as its polyline, an area as its outline.
  constexpr uint32_t kMostPoints = 499;
  const EngineAccess engine(m_canvas.GetEngineInterface());
  HPEN pen = ::CreatePen(PS_SOLID, 24, RGB(255, 0, 0));
  HGDIOBJ old_pen = ::SelectObject(dc, pen);
  // The empty brush leaves rings and areas unfilled, so the map stays visible inside them.
  HGDIOBJ old_brush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  std::vector<POINT> points;
  for (int32_t key : m_search_keys) {
    MapObjectHandlePtr object = engine.GetObjectById(key);
    if (!object || object->PointCount() == 0) continue;
    // A longer object is cut to its first 499 points: its line ends early, and an area is closed
    // straight from the last point kept to the first.
    const uint32_t count = std::min(object->PointCount(), kMostPoints);
    points.clear();
    for (uint32_t i = 0; i < count; ++i) {
      GeoPoint point{0.0f, 0.0f};
      object->PointDegrees(i, point.x, point.y);
      points.push_back(m_canvas.WorldToScreen(point));
    }
    if (object->Kind() == 0) {
      ::Ellipse(dc, points[0].x - 10, points[0].y - 10, points[0].x + 10, points[0].y + 10);
    } else if (object->Kind() == 2) {
      ::Polygon(dc, points.data(), static_cast<int>(points.size()));
    } else {
      ::Polyline(dc, points.data(), static_cast<int>(points.size()));
    }
  }
  ::SelectObject(dc, old_brush);
  ::SelectObject(dc, old_pen);
  ::DeleteObject(pen);
}
