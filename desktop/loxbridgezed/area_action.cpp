// The area panel (area_action.h).
#include "desktop/loxbridgezed/area_action.h"

#include <cmath>
#include <utility>

#include "desktop/controls/ui_resources.h"
#include "desktop/loxbridgezed/panel_support.h"
#include "desktop/resources/kit_resources.h"
#include "desktop/resources/loxbridgezed_resources.h"
#include "desktop/resources/shell_resources.h"

namespace dr = desktop_resources;

namespace {

// Runs the area panel: it turns the marked rectangle into a size text, shows the estimate of its
// extract and passes the user's commands to the frame. OnSelectionChanged brings a new rectangle
// and estimate, OnEstimate asks for an estimate through a signal, and both rebuild lines of
// m_size_block, which OnDraw paints. These paths share m_estimate with OnCreateMap, where -1
// stands for no estimate. OnInitialUpdate has to attach and place the controls before the panel is
// used.
constexpr double kEarthRadius = 6367444.0;
constexpr double kDegree = 3.14159265358979323846 / 180.0;
constexpr COLORREF kCheckBack = RGB(75, 105, 146);
constexpr COLORREF kTransparent = RGB(255, 0, 255);
constexpr int kSizeBlockWidth = 270;
constexpr int kSizeBlockHeight = 81;

// Takes the cosine of the angle between two points seen from the earth's centre and gives their
// distance cut to tenths of a km: 12345 m becomes 123.45, then 123, then 12.3.
double Kilometres(double c) {
  // Rounding can push the cosine for two equal points just over 1, where acos gives NaN.
  c = std::fmax(-1.0, std::fmin(1.0, c));
  const double metres = std::fmax(0.0, std::acos(c) * kEarthRadius);
  return std::trunc(metres * 0.01) * 0.1;
}

}  // namespace

// The height is the arc along one meridian, so one degree of latitude gives 111132.9 m, hence
// 111.1 km.
AreaSize MarkedAreaSize(double x1, double y1, double x2, double y2) {
  const double height = Kilometres(std::sin(y1 * kDegree) * std::sin(y2 * kDegree) +
                                   std::cos(y1 * kDegree) * std::cos(y2 * kDegree));
  // The width is the distance between two points at latitude y2, so it depends on which corner
  // comes second: one degree of longitude gives 55.5 km at y2 = 60 but 111.1 km at y2 = 0.
  const double s = std::sin(y2 * kDegree);
  const double c = std::cos(y2 * kDegree);
  const double width = Kilometres(s * s + c * c * std::cos((x2 - x1) * kDegree));
  return {width, height};
}

// The product uses the tenths, not the rounded numbers shown: 1.4 by 1.4 reads as 1 x 1 = 2. The
// leading space parts the text from m_size_prefix.
CString AreaSizeText(const AreaSize& size) {
  CString text;
  // "km\xb2": the squared sign in Windows-1252, as every text of the program.
  text.Format(" %.0fkm x %.0fkm = %.0fkm\xb2", size.width_km, size.height_km, size.width_km * size.height_km);
  return text;
}

IMPLEMENT_DYNCREATE(CAreaAction, CQuorvilFormView)

BEGIN_MESSAGE_MAP(CAreaAction, CQuorvilFormView)
  ON_WM_SIZE()
END_MESSAGE_MAP()

CAreaAction::CAreaAction() : CQuorvilFormView(dr::kIddAreaAction) {
  m_check_brush.CreateSolidBrush(kCheckBack);
  m_picture.Load(dr::kGifType, dr::kPanelRightPictureName);
}

CAreaAction::~CAreaAction() = default;

void CAreaAction::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, dr::kIdcAreaName, m_map_name);
  DDX_Check(dx, dr::kIdcAreaAutoEstimate, m_auto_estimate);
}

void CAreaAction::OnInitialUpdate() {
  // A repeated initial update would subclass the same controls a second time.
  if (m_initialised) return;
  m_initialised = true;
  CQuorvilFormView::OnInitialUpdate();
  m_help.SubclassDlgItem(dr::kIdcAreaHelp, this);
  m_main_menu.SubclassDlgItem(dr::kIdcMainMenu, this);
  m_create.SubclassDlgItem(dr::kIdcAreaExport, this);
  m_estimate_button.SubclassDlgItem(dr::kIdcAreaEstimate, this);
  PanelColors::ApplyToButton(m_help, 0);
  PanelColors::ApplyToButton(m_main_menu, 1);
  PanelColors::ApplyToButton(m_create, 0);
  PanelColors::ApplyToButton(m_estimate_button, 0);
  UiResources& resources = UiResources::Instance();
  m_estimate_button.SetFont(resources.GetFont(UiResources::kNormal, 0));
  m_main_menu.SetFont(resources.GetFont(UiResources::kBold, 0));
  m_create.SetFont(resources.GetFont(UiResources::kBold, 0));
  m_help.SetBitmaps(dr::kIdbHelp[0], kTransparent, dr::kIdbHelp[1], kTransparent, dr::kIdbHelp[2], kTransparent);

  m_title.SetFont(resources.GetFont(UiResources::kBold, 1));
  m_title.SetOrigin(25, 12);
  m_title.SetTextColor(RGB(255, 255, 255));
  m_size_block.SetOrigin(25, 58);
  m_size_block.SetSize(kSizeBlockWidth, kSizeBlockHeight);
  // The check box, estimate button, name field and create button are placed from this rectangle,
  // so a change to the block's origin or size moves them too.
  const RECT block = m_size_block.GetRect();
  const int b = static_cast<int>(block.bottom);
  const int r = static_cast<int>(block.right);
  if (CWnd* check = GetDlgItem(dr::kIdcAreaAutoEstimate)) {
    check->SetFont(resources.GetFont(UiResources::kNormal, 0));
    CRect rect;
    check->GetWindowRect(&rect);
    check->MoveWindow(35, b + 36, rect.Width(), rect.Height());
  }
  m_estimate_button.MoveWindow(r - 55, b + 34, 75, 18);
  m_name_prompt.SetOrigin(25, b + 76);
  m_name_prompt.SetFont(resources.GetFont(UiResources::kBold, 0));
  m_name_prompt.SetTextColor(RGB(255, 255, 255));
  if (CWnd* edit = GetDlgItem(dr::kIdcAreaName)) {
    edit->MoveWindow(25, b + 94, 196, 20);
    CentreEditText(edit);
    edit->SendMessage(EM_LIMITTEXT, kMaxNameEditLength, 0);
  }
  m_create.MoveWindow(25, b + 121, 178, 28);
  LoadTexts();
  CRect client;
  GetClientRect(&client);
  OnSize(0, client.Width(), client.Height());
}

void CAreaAction::LoadTexts() {
  HINSTANCE language = LanguageLibrary();
  auto text = [language](UINT id) { return LoadLanguageText(language, id); };
  m_title.SetText(text(dr::kIdsAreaTitle));
  m_size_block.SetCaption(text(dr::kIdsAreaInfo));
  m_name_prompt.SetText(text(dr::kIdsAreaNamePrompt));
  m_size_prefix = text(dr::kIdsAreaSizePrefix);
  m_estimate_prefix = text(dr::kIdsAreaEstimatePrefix);
  m_unknown = text(dr::kIdsAreaUnknown);
  // Without a window only the stored texts can be set; OnInitialUpdate calls this again once the
  // controls are there.
  if (m_hWnd == nullptr) return;
  const std::pair<int, UINT> controls[] = {{dr::kIdcAreaAutoEstimate, dr::kIdsAreaAutoEstimate},
                                           {dr::kIdcAreaEstimate, dr::kIdsAreaEstimate},
                                           {dr::kIdcAreaExport, dr::kIdsCreateMap},
                                           {dr::kIdcMainMenu, dr::kIdsMainMenu}};
  for (const auto& [id, text_id] : controls) ::SetDlgItemTextA(m_hWnd, id, text(text_id));
  // The numbers of a size already shown are not kept in a member, so only an empty line may be
  // replaced by the bare prefix. The estimate line can be rebuilt from m_estimate.
  if (m_size_block.Line(0).IsEmpty()) m_size_block.SetLine(m_size_prefix, 0);
  ShowEstimateLine();
  Invalidate();
}

void CAreaAction::OnSize(UINT type, int cx, int cy) {
  CQuorvilFormView::OnSize(type, cx, cy);
  PlaceCornerButtons(m_help, m_main_menu, cx, cy);
}

void CAreaAction::OnDraw(CDC* dc) {
  CQuorvilFormView::OnDraw(dc);
  m_size_block.Draw(dc);
  m_name_prompt.Draw(dc);
  m_title.Draw(dc);
}

HBRUSH CAreaAction::ControlColor(CDC* dc, CWnd* control, UINT type) {
  if (control != nullptr && control->GetDlgCtrlID() == dr::kIdcAreaAutoEstimate) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    // Windows paints with this handle after the return, so the brush must be a member and not a
    // local.
    return static_cast<HBRUSH>(m_check_brush.GetSafeHandle());
  }
  return CQuorvilFormView::ControlColor(dc, control, type);
}

BOOL CAreaAction::OnCommand(WPARAM w_param, LPARAM l_param) {
  if (HIWORD(w_param) != BN_CLICKED) return CQuorvilFormView::OnCommand(w_param, l_param);
  switch (LOWORD(w_param)) {
    case dr::kIdcAreaExport:
      OnCreateMap();
      return TRUE;
    case dr::kIdcAreaEstimate:
      OnEstimate();
      return TRUE;
    case dr::kIdcAreaAutoEstimate:
      OnAutoEstimate();
      return TRUE;
    case dr::kIdcAreaEnter:
    case IDOK:
      FocusMapRequested.Emit();
      return TRUE;
    case dr::kIdcMainMenu:
      if (m_owner != nullptr) m_owner->ShowMainMenu();
      return TRUE;
    case dr::kIdcAreaHelp:
      if (m_owner != nullptr) m_owner->ShowHelp();
      return TRUE;
    default:
      return CQuorvilFormView::OnCommand(w_param, l_param);
  }
}

void CAreaAction::OnCreateMap() {
  // -1 is exact in a float, so == is enough. If it is still there after the request, no estimate
  // came and the creation ends silently.
  if (m_estimate == -1.0f) {
    OnEstimate();
    if (m_estimate == -1.0f) return;
  }
  if (m_owner == nullptr) return;
  switch (m_owner->CheckNewMap(m_estimate, MapNameText(this, dr::kIdcAreaName))) {
    case PanelOwner::NewMapCheck::kAccepted:
      // StartAreaExport reads m_map_name, so the typed name must be copied there first.
      UpdateData(TRUE);
      m_owner->StartAreaExport(0);
      break;
    case PanelOwner::NewMapCheck::kNameTaken:
      // Writes the last stored name back over the typed one; after kRefused the typed name stays.
      UpdateData(FALSE);
      break;
    case PanelOwner::NewMapCheck::kRefused:
      break;
  }
}

void CAreaAction::OnEstimate() {
  // The handler writes through the pointer and must have done so when Emit returns, because the
  // next line shows m_estimate.
  EstimateRequested.Emit(&m_estimate);
  ShowEstimateLine();
  RepaintSizeBlock();
}

void CAreaAction::OnAutoEstimate() {
  UpdateData(TRUE);
  m_estimate_button.EnableWindow(TRUE);
  AutoEstimateChanged.Emit(m_auto_estimate != 0);
}

void CAreaAction::ShowEstimateLine() { m_size_block.SetLine(EstimateLine(m_estimate_prefix, m_unknown, m_estimate), 1); }

void CAreaAction::RepaintSizeBlock() {
  if (m_hWnd == nullptr) return;
  const RECT rect = m_size_block.GetRect();
  InvalidateRect(&rect, FALSE);
}

void CAreaAction::OnSelectionChanged(float x1, float y1, float x2, float y2, float megabytes) {
  m_size_block.SetLine(m_size_prefix + AreaSizeText(MarkedAreaSize(x1, y1, x2, y2)), 0);
  m_estimate = megabytes;
  ShowEstimateLine();
  RepaintSizeBlock();
}

void CAreaAction::OnBusy(bool busy) {
  for (int id : {dr::kIdcAreaExport, dr::kIdcMainMenu, dr::kIdcAreaAutoEstimate, dr::kIdcAreaName}) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(!busy);
  }
  if (busy) {
    m_estimate_button.EnableWindow(FALSE);
  } else {
    // Besides enabling the estimate button, this reads the check box again and announces its
    // state, so listeners hear the setting anew after a busy phase.
    OnAutoEstimate();
  }
}
