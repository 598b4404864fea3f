// The route panel and the route options dialog (route_action.h).
#include "desktop/loxbridgezed/route_action.h"

#include <utility>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "desktop/controls/ui_resources.h"
#include "desktop/loxbridgezed/panel_support.h"
#include "desktop/resources/kit_resources.h"
#include "desktop/resources/loxbridgezed_resources.h"
#include "desktop/resources/map_view_resources.h"
#include "desktop/resources/route_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/route_corridor.h"
#include "display/map_projection.h"

namespace dr = desktop_resources;

namespace {

// Runs a side panel that holds a list of route points, asks listeners through signals to calculate
// a route from them, and shows the length, time and size estimate that come back. Two members tie
// the handlers together: m_route_shown says that the last calculation still fits the inputs, and
// m_estimate holds its size or -1. Adding, moving or deleting a point, or changing the width or
// the options, resets both through RouteInvalid; OnShowCorridor sets them again. OnCreateMap
// builds on that, calculating first when needed, and then hands over to the PanelOwner. The
// options dialog is filled by Preset before it opens and read back by Apply after OK.
constexpr COLORREF kTransparent = RGB(255, 0, 255);
// A COLORREF written in hex reads blue, green, red from left to right, the reverse of RGB():
// kMarkerText 0x00CCFF is red 255, green 204, blue 0.
constexpr COLORREF kTotalsFrame = 0xDFECDD;
constexpr COLORREF kEditFrame = 0x654032;
constexpr COLORREF kMarkerText = 0x00CCFF;
// Tied to the list's height in kPlaces: 140 pixels hold exactly five rows of 28.
constexpr int kListItemHeight = 28;

// A control's place in the panel, in pixels.
struct Place {
  int id;
  // Relative to the panel's client area, as MoveWindow expects for a child window.
  int x;
  int y;
  int width;
  int height;
};
// Neighbouring entries share edges, so a change to one usually moves others. The list starts at y
// 91 where the headers end (73 + 18) and ends at 231 where the totals header begins. The two width
// arrows, 10 high each, stack beside the 20-high edit at x 193 (158 + 35). Help and the main menu
// button are absent because OnSize places them from the panel's size.
constexpr Place kPlaces[] = {
    {dr::kIdcRoutePlaceSearch, 25, 31, 34, 34},
    {dr::kIdcRouteHeaderFirst, 4, 73, 19, 18},
    {dr::kIdcRouteHeaderFirst + 1, 23, 73, 148, 18},
    {dr::kIdcRouteHeaderFirst + 2, 171, 73, 55, 18},
    {dr::kIdcRouteHeaderFirst + 3, 229, 73, 51, 18},
    {dr::kIdcRouteList, 4, 91, 294, 140},
    {dr::kIdcRouteUp, 302, 92, 28, 34},
    {dr::kIdcRouteDelete, 302, 126, 28, 34},
    {dr::kIdcRouteShowPoint, 302, 160, 28, 34},
    {dr::kIdcRouteDown, 302, 194, 28, 34},
    {dr::kIdcRouteHeaderFirst + 4, 4, 231, 147, 28},
    {dr::kIdcRouteTotals, 152, 232, 73, 26},
    {dr::kIdcRouteOptions, 25, 277, 178, 28},
    {dr::kIdcRouteWidth, 158, 312, 35, 20},
    {dr::kIdcRouteWidthUp, 193, 312, 10, 10},
    {dr::kIdcRouteWidthDown, 193, 322, 10, 10},
    {dr::kIdcRouteShowCorridor, 25, 339, 178, 28},
    {dr::kIdcRouteName, 25, 466, 196, 20},
    {dr::kIdcRouteExport, 25, 493, 178, 28},
};

// A rectangle one pixel outside a control, in the panel's coordinates.
CRect FrameAround(CWnd* panel, CWnd* control) {
  CRect rect;
  control->GetWindowRect(&rect);
  // GetWindowRect answers in screen coordinates, while the frame is painted in the panel's. The
  // name edit at (25, 466), 196 by 20, ends up as the rectangle (24, 465) to (222, 487).
  panel->ScreenToClient(&rect);
  rect.InflateRect(1, 1);
  return rect;
}

void DrawFrame(CDC* dc, const CRect& rect, COLORREF color) {
  // FrameRect paints a border one pixel thick inside the rectangle. With the one pixel added by
  // FrameAround it surrounds the control without being covered by it. The brush is freed when it
  // goes out of scope.
  CBrush brush;
  brush.CreateSolidBrush(color);
  dc->FrameRect(&rect, &brush);
}

}  // namespace

// Rounds to one decimal: 12345 metres become 12.345 and print as "12.3 km". The -1 that stands for
// "no route" is not handled here; OnShowCorridor tests for it before calling.
CString RouteLengthText(int32_t metres) {
  CString text;
  text.Format("%.1f km", metres * 0.001);
  return text;
}

CString RouteTimeText(int32_t seconds) { return HoursMinutesText(seconds) + " h"; }

// ---- RouteOptionsDialog ----

BEGIN_MESSAGE_MAP(RouteOptionsDialog, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

RouteOptionsDialog::RouteOptionsDialog(CWnd* parent, HINSTANCE language)
    : CDialog(dr::kIddRouteOptions, parent), m_language(language) {
  m_background.CreateSolidBrush(kPanelColor);
  m_white.CreateSolidBrush(kWhiteColor);
}

// Must run before DoModal, since the members reach the controls when the dialog is initialised.
// Motorways are judged by the first entry of class_factor_index alone, and a distance weight other
// than kFastFactor shows as the short route.
void RouteOptionsDialog::Preset(const RouteOptions& options) {
  m_avoid_ferries = options.factor_index10 == RouteCorridor::kAvoided ? 1 : 0;
  m_avoid_motorways = options.class_factor_index[0] == RouteCorridor::kAvoided ? 1 : 0;
  m_avoid_tolls = options.factor_index20 == RouteCorridor::kAvoided ? 1 : 0;
  m_route_kind = options.distance_weight == RouteCorridor::kFastFactor ? 0 : 1;
}

// Reads the members, not the controls, so it is meant for after DoModal has returned IDOK; by then
// the dialog's OK handling has copied the controls into them. All four settings are written,
// changed or not.
void RouteOptionsDialog::Apply(RouteCorridor& corridor) const {
  corridor.SetAvoidMotorways(m_avoid_motorways != 0);
  corridor.SetAvoidFerries(m_avoid_ferries != 0);
  corridor.SetAvoidTolls(m_avoid_tolls != 0);
  corridor.SetRouteFactor(m_route_kind == 0 ? RouteCorridor::kFastFactor : RouteCorridor::kShortFactor);
}

void RouteOptionsDialog::DoDataExchange(CDataExchange* dx) {
  DDX_Check(dx, dr::kIdcOptionsFerries, m_avoid_ferries);
  DDX_Check(dx, dr::kIdcOptionsMotorways, m_avoid_motorways);
  DDX_Check(dx, dr::kIdcOptionsTolls, m_avoid_tolls);
  // DDX_Radio takes the first button of the group and exchanges a zero-based index, so
  // kIdcOptionsFast gives 0 and the next button in the group 1. An index of -1 leaves the group
  // without a selection.
  DDX_Radio(dx, dr::kIdcOptionsFast, m_route_kind);
}

BOOL RouteOptionsDialog::OnInitDialog() {
  // The base class runs UpdateData(FALSE), which puts the values from Preset into the check boxes
  // and radio buttons.
  CDialog::OnInitDialog();
  m_ok.SubclassDlgItem(IDOK, this);
  m_cancel.SubclassDlgItem(IDCANCEL, this);
  PanelColors::ApplyToButton(m_ok, 0);
  PanelColors::ApplyToButton(m_cancel, 0);
  UiResources& resources = UiResources::Instance();
  for (int id : {dr::kIdcOptionsFast, dr::kIdcOptionsShort, dr::kIdcOptionsMotorways, dr::kIdcOptionsFerries,
                 dr::kIdcOptionsTolls}) {
    if (CWnd* control = GetDlgItem(id)) control->SetFont(resources.GetFont(UiResources::kNormal, 0));
  }
  m_ok.SetFont(resources.GetFont(UiResources::kBold, 0));
  m_cancel.SetFont(resources.GetFont(UiResources::kBold, 0));
  SetWindowText(LoadLanguageText(m_language, dr::kIdsOptionsTitle));
  // IDOK is not in the table, so that button keeps the caption from the dialog template.
  const std::pair<int, UINT> texts[] = {{dr::kIdcOptionsFast, dr::kIdsOptionsFast},
                                        {dr::kIdcOptionsShort, dr::kIdsOptionsShort},
                                        {dr::kIdcOptionsMotorways, dr::kIdsOptionsMotorways},
                                        {dr::kIdcOptionsFerries, dr::kIdsOptionsFerries},
                                        {dr::kIdcOptionsTolls, dr::kIdsOptionsTolls},
                                        {IDCANCEL, dr::kIdsCancel}};
  for (const auto& [id, text] : texts) ::SetDlgItemTextA(m_hWnd, id, LoadLanguageText(m_language, text));
  return TRUE;
}

HBRUSH RouteOptionsDialog::OnCtlColor(CDC* dc, CWnd* control, UINT type) {
  // The base goes first so that colours PanelColors sets on the dc are not overwritten by default
  // handling. Its brush is used only when PanelColors returns none for the control.
  const HBRUSH fallback = CDialog::OnCtlColor(dc, control, type);
  const HBRUSH brush = PanelColors::OnCtlColor(dc, control, type);
  return brush != nullptr ? brush : fallback;
}

// ---- CRouteAction ----

IMPLEMENT_DYNCREATE(CRouteAction, CQuorvilFormView)

BEGIN_MESSAGE_MAP(CRouteAction, CQuorvilFormView)
  ON_WM_SIZE()
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CRouteAction::CRouteAction() : CQuorvilFormView(dr::kIddRouteAction) {
  m_picture.Load(dr::kGifType, dr::kPanelRightPictureName);
  // The bitmap may live in a resource module other than the running one, so the module that holds
  // it is looked up first.
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEA(dr::kIdbRouteMarker), RT_BITMAP);
  HBITMAP source = ::LoadBitmapA(module, MAKEINTRESOURCEA(dr::kIdbRouteMarker));
  // Created even if the bitmap could not be loaded: InvalidateMarker and PaintMarkers use m_marker
  // without a null test. Pixels in kTransparent are the ones to leave out when drawing.
  m_marker = std::make_unique<TransparentBitmap>(source, kTransparent);
  if (source != nullptr) ::DeleteObject(source);
}

CRouteAction::~CRouteAction() {
  // Both signals were connected to this panel in OnInitialUpdate. They are cleared while the
  // object is still whole, so that the list and the edit cannot call InvalidateRoute during the
  // destruction of the members.
  m_width.changed.Clear();
  m_list.RowsChanged.Clear();
}


void CRouteAction::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, dr::kIdcRouteName, m_map_name); }

void CRouteAction::OnInitialUpdate() {
  // The framework can call this more than once for a view, but a control may be subclassed only
  // once and the signals should be connected only once.
  if (m_initialised) return;
  m_initialised = true;
  CQuorvilFormView::OnInitialUpdate();
  UiResources& resources = UiResources::Instance();
  CFont* normal = resources.GetFont(UiResources::kNormal, 0);
  CFont* bold = resources.GetFont(UiResources::kBold, 0);

  // Subclassing comes first: until then m_list has no window, and the font and item height are set
  // by messages to that window.
  m_list.SubclassDlgItem(dr::kIdcRouteList, this);
  m_list.SetFont(normal);
  m_list.SetItemHeight(kListItemHeight);
  m_list.RowsChanged.Connect(this, &CRouteAction::InvalidateRoute);
  m_totals.SubclassDlgItem(dr::kIdcRouteTotals, this);
  m_totals.SetFont(bold);
  m_width.SubclassDlgItem(dr::kIdcRouteWidth, this);
  m_width.SetFont(normal);
  m_width.SetLimits(2.0f, 99.0f);
  m_width.changed.Connect(this, &CRouteAction::InvalidateRoute);
  m_width_up.SubclassDlgItem(dr::kIdcRouteWidthUp, this);
  m_width_down.SubclassDlgItem(dr::kIdcRouteWidthDown, this);
  // Both arrows act on the same edit; their direction was fixed by the bool given to them in the
  // header, false for up and true for down.
  m_width_up.SetTarget(&m_width);
  m_width_down.SetTarget(&m_width);
  if (CWnd* name = GetDlgItem(dr::kIdcRouteName)) {
    name->SetFont(bold);
    // EM_LIMITTEXT restricts what the user types or pastes. Text set by the program, such as
    // m_map_name through UpdateData(FALSE), is not shortened by it.
    name->SendMessage(EM_LIMITTEXT, kMaxNameEditLength, 0);
  }

  // One row of the wiring table below. A null font or null bitmaps means that the step is skipped
  // for that button; otherwise bitmaps points to three resource ids, handed to SetBitmaps in that
  // order.
  struct Button {
    OwnerDrawButton* button;
    int id;
    int scheme;
    CFont* font;
    const WORD* bitmaps;
  };
  const Button buttons[] = {
      {&m_place_search, dr::kIdcRoutePlaceSearch, 0, nullptr, dr::kIdbRoutePlaceSearch},
      {&m_header_buttons[0], dr::kIdcRouteHeaderFirst, 2, normal, nullptr},
      {&m_header_buttons[1], dr::kIdcRouteHeaderFirst + 1, 2, normal, nullptr},
      {&m_header_buttons[2], dr::kIdcRouteHeaderFirst + 2, 2, normal, nullptr},
      {&m_header_buttons[3], dr::kIdcRouteHeaderFirst + 3, 2, normal, nullptr},
      {&m_header_buttons[4], dr::kIdcRouteHeaderFirst + 4, 2, normal, nullptr},
      {&m_up, dr::kIdcRouteUp, 3, nullptr, dr::kIdbRouteUp},
      {&m_delete, dr::kIdcRouteDelete, 3, nullptr, dr::kIdbRouteDelete},
      {&m_show, dr::kIdcRouteShowPoint, 3, nullptr, dr::kIdbRouteShow},
      {&m_down, dr::kIdcRouteDown, 3, nullptr, dr::kIdbRouteDown},
      {&m_options, dr::kIdcRouteOptions, 0, bold, nullptr},
      {&m_show_corridor, dr::kIdcRouteShowCorridor, 0, bold, nullptr},
      {&m_create, dr::kIdcRouteExport, 0, bold, nullptr},
      {&m_help, dr::kIdcRouteHelp, 0, nullptr, dr::kIdbHelp},
      {&m_main_menu, dr::kIdcMainMenu, 1, bold, nullptr},
  };
  for (const Button& b : buttons) {
    b.button->SubclassDlgItem(static_cast<UINT>(b.id), this);
    PanelColors::ApplyToButton(*b.button, b.scheme);
    if (b.font != nullptr) b.button->SetFont(b.font);
    if (b.bitmaps != nullptr) {
      b.button->SetBitmaps(b.bitmaps[0], kTransparent, b.bitmaps[1], kTransparent, b.bitmaps[2], kTransparent);
    }
  }
  for (const Place& place : kPlaces) {
    // A control missing from the dialog template is passed over instead of stopping the layout.
    if (CWnd* control = GetDlgItem(place.id)) control->MoveWindow(place.x, place.y, place.width, place.height);
  }
  m_place_search.ShowWindow(SW_HIDE);

  m_heading.SetFont(resources.GetFont(UiResources::kBold, 1));
  m_heading.SetOrigin(25, 38);
  m_width_label.SetFont(bold);
  m_width_label.SetOrigin(25, 315);
  m_name_label.SetFont(bold);
  m_name_label.SetOrigin(25, 450);
  for (TextLabel* label : {&m_heading, &m_width_label, &m_name_label}) label->SetTextColor(kWhiteColor);
  m_size_label.SetOrigin(25, 386);
  m_size_label.SetSize(294, 46);
  SetTexts();

  // The tab order follows the z-order.
  HWND after = HWND_TOP;
  // Each control is put directly behind the one before it, starting at the top of the z-order. A
  // missing control is skipped without moving "after", so the chain continues from the last one
  // found. A new control that should take part in this order needs its id here.
  for (int id : {dr::kIdcRouteList, dr::kIdcRouteUp, dr::kIdcRouteDelete, dr::kIdcRouteShowPoint, dr::kIdcRouteDown,
                 dr::kIdcRouteOptions, dr::kIdcRouteWidth, dr::kIdcRouteShowCorridor, dr::kIdcRouteName,
                 dr::kIdcRouteExport, dr::kIdcMainMenu, dr::kIdcRouteHelp}) {
    HWND control = ::GetDlgItem(m_hWnd, id);
    if (control == nullptr) continue;
    ::SetWindowPos(control, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = control;
  }
  m_width.SetKilometres(RouteCorridor::kDefaultWidthKm);
  ::SetWindowTextA(m_width.m_hWnd, "10km");
  m_width.CenterTextVertically();
  CentreEditText(GetDlgItem(dr::kIdcRouteName));
  CRect client;
  GetClientRect(&client);
  // A WM_SIZE that came earlier found the help and main menu buttons not yet subclassed, so the
  // layout is repeated with the present client size. The type 0 is SIZE_RESTORED.
  OnSize(0, client.Width(), client.Height());
}

// Runs at start-up and again on a change of language. The stored strings and label texts are
// refreshed even without a window; captions and tooltips of controls need one and follow after the
// test of m_hWnd.
void CRouteAction::SetTexts() {
  HINSTANCE language = LanguageLibrary();
  auto text = [language](UINT id) { return LoadLanguageText(language, id); };
  m_size_prefix = text(dr::kIdsAreaEstimatePrefix);
  m_size_unknown = text(dr::kIdsAreaUnknown);
  m_too_few_points = text(dr::kIdsRouteTooFewPoints);
  m_heading.SetText(text(dr::kIdsRouteHeading));
  m_width_label.SetText(text(dr::kIdsRouteWidthLabel));
  m_name_label.SetText(text(dr::kIdsAreaNamePrompt));
  m_size_label.SetCaption(text(dr::kIdsRouteSizeCaption));
  // The prefix and the "unknown" text must already be loaded, because the label's line is put
  // together from them and the current estimate.
  UpdateSizeLabel();
  if (m_hWnd == nullptr) return;
  // Pairs of control id and string id. Where both are the same constant, one number serves as the
  // control's id and as the id of its text in the language library.
  const std::pair<int, UINT> controls[] = {{dr::kIdcRouteHeaderFirst, dr::kIdcRouteHeaderFirst},
                                           {dr::kIdcRouteHeaderFirst + 1, dr::kIdcRouteHeaderFirst + 1},
                                           {dr::kIdcRouteHeaderFirst + 2, dr::kIdcRouteHeaderFirst + 2},
                                           {dr::kIdcRouteHeaderFirst + 3, dr::kIdcRouteHeaderFirst + 3},
                                           {dr::kIdcRouteHeaderFirst + 4, dr::kIdcRouteHeaderFirst + 4},
                                           {dr::kIdcRouteOptions, dr::kIdcRouteOptions},
                                           {dr::kIdcRouteShowCorridor, dr::kIdcRouteShowCorridor},
                                           {dr::kIdcRouteExport, dr::kIdsCreateMap},
                                           {dr::kIdcMainMenu, dr::kIdsMainMenu}};
  for (const auto& [id, text_id] : controls) ::SetDlgItemTextA(m_hWnd, id, text(text_id));
  const std::pair<OwnerDrawButton*, UINT> tips[] = {{&m_place_search, dr::kIdsPlaceSearch},
                                                    {&m_up, dr::kIdsRouteTipUp},
                                                    {&m_delete, dr::kIdsRouteTipDelete},
                                                    {&m_show, dr::kIdsRouteTipShow},
                                                    {&m_down, dr::kIdsRouteTipDown}};
  for (const auto& [button, tip] : tips) {
    if (button->m_hWnd != nullptr) button->SetTooltipText(text(tip));
  }
  Invalidate();
}

void CRouteAction::OnSize(UINT type, int cx, int cy) {
  CQuorvilFormView::OnSize(type, cx, cy);
  PlaceCornerButtons(m_help, m_main_menu, cx, cy);
}

void CRouteAction::OnSetFocus(CWnd* old) {
  // Focus that passes from the width edit to the panel itself is sent on to the corridor button,
  // so the keyboard user lands on the next useful control. In other cases the default handling
  // applies.
  if (old != nullptr && m_width.m_hWnd != nullptr && old->m_hWnd == m_width.m_hWnd) {
    if (CWnd* show = GetDlgItem(dr::kIdcRouteShowCorridor)) {
      show->SetFocus();
      return;
    }
  }
  Default();
}

void CRouteAction::OnDraw(CDC* dc) {
  CQuorvilFormView::OnDraw(dc);
  m_size_label.Draw(dc);
  if (m_totals.m_hWnd != nullptr) DrawFrame(dc, FrameAround(this, &m_totals), kTotalsFrame);
  if (m_width.m_hWnd != nullptr) {
    CRect width = FrameAround(this, &m_width);
    // The frame takes in the arrows as well. With the places above, the edit alone gives (157,
    // 311) to (194, 333); taking the right edge from the up arrow's frame widens it to 204. The
    // down arrow lies below the up arrow within the same height, so it needs no step of its own.
    if (m_width_up.m_hWnd != nullptr) width.right = FrameAround(this, &m_width_up).right;
    DrawFrame(dc, width, kEditFrame);
  }
  if (CWnd* name = GetDlgItem(dr::kIdcRouteName)) DrawFrame(dc, FrameAround(this, name), kEditFrame);
  m_heading.Draw(dc);
  m_width_label.Draw(dc);
  m_name_label.Draw(dc);
}

BOOL CRouteAction::OnCommand(WPARAM w_param, LPARAM l_param) {
  // Notifications such as EN_CHANGE or list selection changes carry another code in the high word
  // and go to the base class. BN_CLICKED is 0, so a menu command with one of the ids below is
  // handled too.
  if (HIWORD(w_param) != BN_CLICKED) return CQuorvilFormView::OnCommand(w_param, l_param);
  switch (LOWORD(w_param)) {
    case dr::kIdcRouteUp: OnMoveUp(); return TRUE;
    case dr::kIdcRouteDown: OnMoveDown(); return TRUE;
    case dr::kIdcRouteDelete: OnDeletePoint(); return TRUE;
    case dr::kIdcRouteShowPoint: OnShowPoint(); return TRUE;
    case dr::kIdcRouteReset: OnReset(); return TRUE;
    case dr::kIdcRouteShowCorridor: OnShowCorridor(); return TRUE;
    case dr::kIdcRouteExport: OnCreateMap(); return TRUE;
    case dr::kIdcRouteOptions: OnRouteOptions(); return TRUE;
    case dr::kIdcRoutePlaceSearch: PlaceSearchRequested.Emit(); return TRUE;
    case dr::kIdcRouteEnter:
    // The Enter key arrives as IDOK in a dialog-based window; here it gives the focus to the map.
    case IDOK:
      FocusMapRequested.Emit();
      return TRUE;
    case dr::kIdcMainMenu:
      if (m_owner != nullptr) m_owner->ShowMainMenu();
      return TRUE;
    case dr::kIdcRouteHelp:
      if (m_owner != nullptr) m_owner->ShowHelp();
      return TRUE;
    default:
      return CQuorvilFormView::OnCommand(w_param, l_param);
  }
}

CString CRouteAction::TotalsText() const {
  if (m_totals.m_hWnd == nullptr) return CString();
  CString text;
  m_totals.GetWindowText(text);
  return text;
}

void CRouteAction::EmptyTotals() {
  m_total_length.Empty();
  m_total_time.Empty();
  // DoDataExchange covers only the map name, so the totals control has to be emptied directly;
  // UpdateData(FALSE) would leave its old text.
  if (m_totals.m_hWnd != nullptr) m_totals.SetWindowText("");
}

// Changes only the two state members: it emits nothing and repaints nothing, so callers announce
// the change with RoutePointsChanged themselves.
void CRouteAction::RouteInvalid() {
  m_route_shown = false;
  m_estimate = -1.0f;
}

void CRouteAction::ClearLegValues() {
  for (int i = 0; i < m_list.GetCount(); ++i) {
    if (RouteListRow* row = m_list.Row(i)) {
      // -1 marks a leg without a calculated value. The lengths belong to the old sequence of
      // points and mean nothing once a point is added, moved or removed.
      row->Point().leg_length = -1;
      row->Point().leg_time = -1;
    }
  }
  EmptyTotals();
  m_list.Invalidate();
}

void CRouteAction::OnRoutePointPicked(RoutePoint point) {
  RoutePoint& added = m_list.AddRow();
  added = point;
  if (RouteListRow* row = m_list.Row(m_list.GetCount() - 1)) {
    // The limits go in before the value, so that the radius is set against this point's own range
    // and not against whatever range a new row starts with.
    row->RadiusEdit().SetLimits(static_cast<float>(added.radius_min_km), static_cast<float>(added.radius_max_km));
    row->RadiusEdit().SetKilometres(added.radius_km);
    row->TextsChanged();
  }
  EmptyTotals();
  UpdateData(FALSE);
  RoutePointsChanged.Emit();
  ClearLegValues();
  RouteInvalid();
}

void CRouteAction::OnMoveUp() {
  // False means that nothing moved; the route on display then still fits and is kept.
  if (!m_list.MoveUp()) return;
  RoutePointsChanged.Emit();
  ClearLegValues();
  EmptyTotals();
  UpdateData(FALSE);
  RouteInvalid();
}

void CRouteAction::OnMoveDown() {
  if (!m_list.MoveDown()) return;
  RoutePointsChanged.Emit();
  ClearLegValues();
  EmptyTotals();
  UpdateData(FALSE);
  RouteInvalid();
}

void CRouteAction::OnDeletePoint() {
  const int selection = m_list.GetCurSel();
  RouteListRow* row = m_list.Row(selection);
  if (row == nullptr) return;
  // Copied now because the row is gone after DeleteString, while the marker's place on the map is
  // still needed for repainting.
  const float longitude = row->Point().longitude;
  const float latitude = row->Point().latitude;
  // The corridor lets go of the points before one of them is freed.
  RoutePointsChanged.Emit();
  m_list.DeleteString(static_cast<UINT>(selection));
  EmptyTotals();
  UpdateData(FALSE);
  InvalidateMarker(longitude, latitude);
  // The second signal tells listeners about the shortened list; the first one only made them drop
  // the old points.
  RoutePointsChanged.Emit();
  ClearLegValues();
  const int count = m_list.GetCount();
  // The selection stays at the same index and so falls on the following point. Deleting index 3 of
  // four rows leaves a count of 3, and the selection moves back to 2, the new last row.
  if (count > 0) m_list.SetCurSel(selection < count ? selection : count - 1);
  RouteInvalid();
}

void CRouteAction::OnShowPoint() {
  RouteListRow* row = m_list.Row(m_list.GetCurSel());
  if (row == nullptr) return;
  CentreOnPointRequested.Emit(row->Point().longitude, row->Point().latitude);
  FocusMapRequested.Emit();
}

void CRouteAction::OnReset() {
  for (int i = 0; i < m_list.GetCount(); ++i) {
    // The markers' positions can be read only while the rows exist, so this loop precedes
    // ResetContent. The signal is sent on both sides of the emptying for the same reason as in
    // OnDeletePoint.
    if (RouteListRow* row = m_list.Row(i)) InvalidateMarker(row->Point().longitude, row->Point().latitude);
  }
  RoutePointsChanged.Emit();
  m_list.ResetContent();
  EmptyTotals();
  UpdateData(FALSE);
  RoutePointsChanged.Emit();
  FocusMapRequested.Emit();
}

void CRouteAction::OnShowCorridor() {
  if (!UpdateData(TRUE)) return;
  // Nothing has changed since the last calculation, so the button only brings the route back into
  // view.
  if (m_route_shown) {
    ZoomToRouteRequested.Emit();
  } else {
    m_estimate = -1.0f;
    // Pointers into the rows, not copies: the receiver of RouteRequested can write the leg values
    // straight into the points shown in the list. They hold only as long as no row is removed.
    std::vector<RoutePoint*> points;
    for (int i = 0; i < m_list.GetCount(); ++i) {
      if (RouteListRow* row = m_list.Row(i)) points.push_back(&row->Point());
    }
    // Both are filled by the receiver before Emit returns. The -1 remains if nobody is connected
    // or no route is found, and the length alone decides between failure and success.
    int32_t length = -1;
    int32_t time = -1;
    RouteRequested.Emit(points, static_cast<float>(m_width.GetKilometres()), &length, &time);
    if (length == -1) {
      m_total_length.Empty();
      m_total_time.Empty();
      m_route_shown = false;
      // No route, no size: the label must not go on showing the estimate of an earlier route.
      UpdateSizeLabel();
    } else {
      m_total_length = RouteLengthText(length);
      m_total_time = RouteTimeText(time);
      // Asked only once a route exists. An estimate that is not delivered stays at -1, and
      // OnCreateMap asks again.
      EstimateRequested.Emit(&m_estimate);
      UpdateSizeLabel();
      m_route_shown = true;
    }
    UpdateData(FALSE);
    // An edit control breaks lines only at "\r\n", which gives for example "12.3 km" above "0:59
    // h".
    if (m_totals.m_hWnd != nullptr) m_totals.SetWindowText(m_total_length + "\r\n" + m_total_time);
    // The legs' lengths and times came with the route.
    m_list.Invalidate();
    const std::string line = "loxbridgezed: route totals " + std::string(static_cast<const char*>(m_total_length)) +
                             " " + std::string(static_cast<const char*>(m_total_time)) + "\n";
    ::OutputDebugStringA(line.c_str());
  }
  FocusMapRequested.Emit();
}

void CRouteAction::UpdateSizeLabel() {
  // With m_estimate at -1 there is no size to show, which is what the "unknown" text is passed
  // for. The line is stored even without a window; only the repaint needs one.
  m_size_label.SetLine(EstimateLine(m_size_prefix, m_size_unknown, m_estimate), 0);
  if (m_hWnd == nullptr) return;
  const RECT rect = m_size_label.GetRect();
  InvalidateRect(&rect, FALSE);
}

void CRouteAction::ShowMessage(const CString& line) {
  ShowProblem(this, LoadLanguageText(LanguageLibrary(), dr::kIdsExportFailed), {line}, 400, 45);
}

void CRouteAction::OnCreateMap() {
  // A route needs a start and a destination, so fewer than two points end here with a message
  // before a calculation is tried.
  if (m_list.GetCount() < 2) {
    ShowMessage(m_too_few_points);
    return;
  }
  if (!m_route_shown) {
    // As m_route_shown is false, this call calculates and does not zoom. If the flag is still
    // false afterwards there is no route, and no export either.
    OnShowCorridor();
    if (!m_route_shown) return;
  }
  // The exact comparison works because -1.0f is assigned as a marker and is not the result of
  // arithmetic.
  if (m_estimate == -1.0f) {
    EstimateRequested.Emit(&m_estimate);
    UpdateSizeLabel();
    if (m_estimate == -1.0f) return;
  }
  if (m_owner == nullptr) return;
  const PanelOwner::NewMapCheck check = m_owner->CheckNewMap(m_estimate, MapNameText(this, dr::kIdcRouteName));
  // A refusal leaves the panel as it is. With an answer that is neither refused nor accepted, no
  // export starts, but the name field is refreshed and map tool 0 is selected all the same.
  if (check == PanelOwner::NewMapCheck::kRefused) return;
  if (check == PanelOwner::NewMapCheck::kAccepted) {
    // Brings the typed name into m_map_name, which StartRouteExport reads; without this step it
    // would use an older name.
    UpdateData(TRUE);
    m_owner->StartRouteExport();
  }
  UpdateData(FALSE);
  MapToolSelected.Emit(0);
}

void CRouteAction::OnRouteOptions() {
  // The receiver of the signal fills in the pointer. It stays null when there is no corridor, and
  // the dialog is then not opened.
  RouteCorridor* corridor = nullptr;
  RouteCorridorRequested.Emit(&corridor);
  if (corridor == nullptr) return;
  RouteOptionsDialog dialog(this, LanguageLibrary());
  dialog.Preset(corridor->Options());
  if (dialog.DoModal() != IDOK) return;
  dialog.Apply(*corridor);
  // Reached only after OK; cancelling keeps both the options and the calculated route.
  RouteInvalid();
  RoutePointsChanged.Emit();
}

// Slot for the list's RowsChanged and the width edit's changed signal. The int is what those
// signals pass and is not needed.
void CRouteAction::InvalidateRoute(int) {
  RouteInvalid();
  RoutePointsChanged.Emit();
}

void CRouteAction::InvalidateMarker(float longitude, float latitude) {
  // The rectangle has only the marker's size, starting at (0, 0); the receiver gets the position
  // separately, in degrees.
  const RECT rect{0, 0, m_marker->Width(), m_marker->Height()};
  MarkerInvalidated.Emit(GeoPoint{longitude, latitude}, rect);
}

void CRouteAction::PaintMarkers(HDC dc, MapProjection* projection) {
  if (dc == nullptr || projection == nullptr || m_list.m_hWnd == nullptr) return;
  CDC* cdc = CDC::FromHandle(dc);
  CFont* old_font = cdc->SelectObject(UiResources::Instance().GetFont(UiResources::kBold, 1));
  const COLORREF old_color = cdc->SetTextColor(kMarkerText);
  const int old_mode = cdc->SetBkMode(TRANSPARENT);
  const int w = m_marker->Width();
  const int h = m_marker->Height();
  for (int i = 0; i < m_list.GetCount(); ++i) {
    const RouteListRow* row = m_list.Row(i);
    if (row == nullptr) continue;
    const IntPoint screen = projection->WorldToScreen(
        IntPoint{DegreesToMapUnits(row->Point().longitude), DegreesToMapUnits(row->Point().latitude)});
    // Half a width to the right of the point and half a height above it: for a marker of 32 by 32
    // and a point at (100, 200) the centre is (116, 184).
    const POINT centre{static_cast<LONG>(screen.x + w / 2), static_cast<LONG>(screen.y - h / 2)};
    m_marker->Draw(dc, centre);
    CString number;
    // Numbers follow the list's order and start at 1, so moving a row renumbers the markers at the
    // next painting.
    number.Format("%d", i + 1);
    cdc->TextOut(centre.x - 4, centre.y - 12, number);
  }
  // The dc belongs to the caller, so its mode, colour and font are put back as they were found.
  cdc->SetBkMode(old_mode);
  cdc->SetTextColor(old_color);
  if (old_font != nullptr) cdc->SelectObject(old_font);
}

void CRouteAction::OnBusyChanged(bool busy) {
  // Ids without a control in the dialog are skipped. A control added to the panel stays usable
  // during an export unless its id is listed here.
  for (int id : {dr::kIdcRoutePlaceSearch, dr::kIdcRouteHelp, dr::kIdcRouteOptions, dr::kIdcMainMenu,
                 dr::kIdcRouteUp, dr::kIdcRouteReset, dr::kIdcRouteDown, dr::kIdcRouteDelete, dr::kIdcRouteShowPoint,
                 dr::kIdcRouteExport, dr::kIdcRouteShowCorridor, dr::kIdcRouteWidthUp, dr::kIdcRouteWidthDown,
                 dr::kIdcRouteList, dr::kIdcRouteName, dr::kIdcRouteWidth}) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(!busy);
  }
  if (!busy) m_list.Invalidate();
}
