// The route list, its rows and the small arrow buttons (route_list.h).
#include "desktop/loxbridgezed/route_list.h"

#include "desktop/controls/text_controls.h"
#include "desktop/controls/ui_resources.h"

namespace {

// Keeps the table of route points as owner-drawn lines with live child controls on them. Each list
// item stores a pointer to a heap-allocated row, which the list owns and frees. An arrow click
// steps the row's radius edit; the edit's change signal updates the point and passes through the
// row to the list's RowsChanged. Painting a row also moves its edit and arrows into place, after
// which the list hides the controls of rows scrolled out of view.
constexpr COLORREF kSelectedBack = RGB(50, 64, 101);
constexpr COLORREF kSelectedText = RGB(255, 204, 0);
constexpr COLORREF kGridColor = RGB(221, 235, 223);
constexpr COLORREF kCellFrame = RGB(50, 64, 101);

}  // namespace

// ---- ScrollArrowButton ----

BEGIN_MESSAGE_MAP(ScrollArrowButton, AutoRepeatButton)
  ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
  ON_CONTROL_REFLECT(BN_DOUBLECLICKED, OnClicked)
END_MESSAGE_MAP()

void ScrollArrowButton::OnClicked() {
  // Double clicks arrive here too, so the second of two quick clicks still counts as a step.
  if (m_target == nullptr) return;
  if (m_down) {
    m_target->Decrement();
  } else {
    m_target->Increment();
  }
  m_target->Commit();
}

void ScrollArrowButton::DrawItem(LPDRAWITEMSTRUCT item) {
  UINT state = m_down ? DFCS_SCROLLDOWN : DFCS_SCROLLUP;
  if ((item->itemState & ODS_SELECTED) != 0 && (item->itemAction & ODA_SELECT) != 0) state |= DFCS_PUSHED;
  RECT rect = item->rcItem;
  ::DrawFrameControl(item->hDC, &rect, DFC_SCROLL, state);
}

// ---- RouteListRow ----

RouteListRow::RouteListRow(RouteListBox* list, CFont* font) : m_list(list) {
  m_point.leg_length = 0;
  m_point.leg_time = 0;
  const CRect nowhere(0, 0, kArrowWidth, kArrowWidth);
  // Both arrows are created without WS_VISIBLE and stay hidden until Paint has given them a place.
  m_down.Create("", WS_CHILD | BS_OWNERDRAW, nowhere, list, kDownButtonId);
  m_up.Create("", WS_CHILD | BS_OWNERDRAW, nowhere, list, kUpButtonId);
  // Shown when the row is first painted in its place.
  m_radius.Create(WS_CHILD | ES_MULTILINE | ES_AUTOHSCROLL, CRect(0, 0, 40, 20), list, kRadiusEditId);
  if (font != nullptr) m_radius.SetFont(font);
  m_radius.SetLimits(static_cast<float>(m_point.radius_min_km), static_cast<float>(m_point.radius_max_km));
  m_radius.SetKilometres(m_point.radius_km);
  m_down.SetTarget(&m_radius);
  m_up.SetTarget(&m_radius);
  // Connected last, so a signal raised while the limits and the first value are set finds no
  // listener.
  m_radius.changed.Connect(this, &RouteListRow::OnRadiusChanged);
}

RouteListRow::~RouteListRow() {
  // Both signals are cut before the windows go, so nothing the closing edit sends can reach a
  // half-destroyed row.
  m_radius.changed.Clear();
  ValueChanged.Clear();
  if (m_radius.m_hWnd != nullptr) m_radius.DestroyWindow();
  if (m_up.m_hWnd != nullptr) m_up.DestroyWindow();
  if (m_down.m_hWnd != nullptr) m_down.DestroyWindow();
}

void RouteListRow::OnRadiusChanged(int value) {
  // The point is updated before the signal goes out, so a listener reading the point finds the new
  // radius.
  m_point.radius_km = value;
  ValueChanged.Emit(value);
}

// The leading colons select the shared free function; without them the call would look for a match
// in this class.
void RouteListRow::FitText(CDC* dc, CString& text, int width) { ::FitText(dc, text, width, true); }

CString RouteListRow::FirstLineOf(const RoutePoint& point) {
  CString line;
  line.Format("%s %s", point.postal_code.c_str(),
              (point.district.empty() ? point.town : point.district).c_str());
  return line;
}

CString RouteListRow::SecondLineOf(const RoutePoint& point) {
  CString line;
  line.Format("%s %s", point.street.c_str(), point.house_number.c_str());
  return line;
}

CString RouteListRow::LegLengthText(const RoutePoint& point, int index) {
  CString text;
  // Whole kilometres, cut and not rounded: 12999 m gives "12 km".
  if (index > 0 && point.leg_length != -1) text.Format("%d km", point.leg_length / 1000);
  return text;
}

// Minutes are cut, not rounded: 5400 s is 1.5 hours and gives "1:30", while 59 s gives "0:00".
CString HoursMinutesText(int32_t seconds) {
  const double hours = seconds / 3600.0;
  const int h = static_cast<int>(hours);
  CString text;
  text.Format("%d:%02d", h, static_cast<int>((hours - h) * 60.0));
  return text;
}

CString RouteListRow::LegTimeText(const RoutePoint& point, int index) {
  // Tests the length, not the time, for the uncalculated mark, so both leg texts are empty
  // together and Paint need check only one.
  if (index <= 0 || point.leg_length == -1) return CString();
  return HoursMinutesText(point.leg_time);
}

void RouteListRow::Paint(const DRAWITEMSTRUCT& item) {
  if (m_list == nullptr || !::IsWindow(m_list->m_hWnd)) return;
  CDC* dc = CDC::FromHandle(item.hDC);
  const RECT& r = item.rcItem;
  const CRect text_area(r.left, r.top, r.left + kTextWidth, r.bottom);
  CRect cell(r.right - 53, r.top + 4, r.right - 2, r.bottom - 4);

  // The fitted lines are kept between paints, because fitting needs a device context and is needed
  // only after a text change.
  if (m_texts_changed) {
    m_first_line = FirstLineOf(m_point);
    m_second_line = SecondLineOf(m_point);
    FitText(dc, m_first_line, kLineWidth);
    FitText(dc, m_second_line, kLineWidth);
    m_texts_changed = false;
  }

  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  COLORREF text_color = RGB(255, 255, 255);
  if ((item.itemAction & ODA_SELECT) != 0) {
    dc->FillSolidRect(&text_area, selected ? kSelectedBack : kPanelColor);
    if (selected) text_color = kSelectedText;
  }
  if ((item.itemAction & ODA_FOCUS) != 0 && selected) {
    if ((item.itemState & ODS_FOCUS) != 0) dc->Draw3dRect(&text_area, RGB(255, 255, 255), RGB(0, 0, 0));
    dc->FillSolidRect(&text_area, kSelectedBack);
    text_color = kSelectedText;
  }
  if ((item.itemAction & ODA_DRAWENTIRE) != 0) {
    dc->FillSolidRect(&text_area, selected ? kSelectedBack : kPanelColor);
    if (selected) text_color = kSelectedText;
  }
  // Comes after the selection branches, so a disabled list shows grey text even on the selected
  // row.
  if ((item.itemState & ODS_DISABLED) != 0) text_color = ::GetSysColor(COLOR_BTNSHADOW);

  const int old_mode = dc->SetBkMode(TRANSPARENT);
  const COLORREF old_color = dc->SetTextColor(text_color);
  const int index = static_cast<int>(item.itemID);
  CString number;
  // The number comes from the item's position, not from the row, so it is right again after a
  // move: item 0 shows "1".
  number.Format("%d", index + 1);
  dc->TextOut(r.left + 4, r.top + 6, number);
  // The text starts at 26 and is fitted to 140 pixels, so it ends by the grid line at 166.
  dc->TextOut(r.left + 26, r.top, m_first_line);
  dc->TextOut(r.left + 26, r.top + 14, m_second_line);
  const CString length = LegLengthText(m_point, index);
  if (!length.IsEmpty()) {
    dc->TextOut(r.left + 170, r.top, length);
    dc->TextOut(r.left + 170, r.top + 14, LegTimeText(m_point, index));
  }
  dc->SetTextColor(old_color);
  dc->SetBkMode(old_mode);

  // The radius cell: a frame, the edit inside it and the two arrows on its right edge.
  CBrush frame;
  frame.CreateSolidBrush(kCellFrame);
  dc->FrameRect(&cell, &frame);
  cell.DeflateRect(1, 1);
  if (m_radius.m_hWnd != nullptr) {
    // The controls are real windows, so scrolling or reordering has to be followed by this
    // placement at each paint.
    m_radius.MoveWindow(cell.left, cell.top, cell.Width() - kArrowWidth, cell.Height());
    m_radius.CenterTextVertically();
    if (!m_radius.IsWindowVisible()) m_radius.ShowWindow(SW_SHOW);
  }
  // In a row 26 pixels high the cell is 18 high, 16 inside its frame, and each arrow gets 8.
  const int half = cell.Height() / 2;
  if (m_up.m_hWnd != nullptr) {
    m_up.MoveWindow(cell.right - kArrowWidth, cell.top, kArrowWidth, half);
    m_up.ShowWindow(SW_SHOW);
  }
  if (m_down.m_hWnd != nullptr) {
    m_down.MoveWindow(cell.right - kArrowWidth, cell.top + half, kArrowWidth, half);
    m_down.ShowWindow(SW_SHOW);
  }

  CPen pen(PS_SOLID, 1, kGridColor);
  CPen* old_pen = dc->SelectObject(&pen);
  dc->MoveTo(r.left, r.top);
  dc->LineTo(r.left + kTextWidth, r.top);
  dc->MoveTo(r.left, r.bottom - 1);
  dc->LineTo(r.left + kTextWidth, r.bottom - 1);
  for (int x : {0, 19, 166, kTextWidth}) {
    dc->MoveTo(r.left + x, r.top);
    dc->LineTo(r.left + x, r.bottom);
  }
  // The old pen goes back before the local one is destroyed, since a pen must not be deleted while
  // selected.
  dc->SelectObject(old_pen);
}

void RouteListRow::HideControls() {
  for (CWnd* control : {static_cast<CWnd*>(&m_radius), static_cast<CWnd*>(&m_up), static_cast<CWnd*>(&m_down)}) {
    // Reads the control's own style bit, which stays set even when a hidden parent makes the
    // control invisible.
    if (control->m_hWnd != nullptr && (control->GetStyle() & WS_VISIBLE) != 0) control->ShowWindow(SW_HIDE);
  }
}

// ---- RouteListBox ----

BEGIN_MESSAGE_MAP(RouteListBox, CListBox)
  ON_WM_ENABLE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

RouteListBox::~RouteListBox() {
  // Cleared first, so deleting the rows notifies nobody.
  RowsChanged.Clear();
  DeleteRows();
  PostNcDestroy();
}

void RouteListBox::PreSubclassWindow() {
  // The layer measured the fixed height when the window was made, before this object existed.
  SetItemHeight(kDefaultItemHeight);
  CListBox::PreSubclassWindow();
}

void RouteListBox::SetItemHeight(int height) {
  // Stored even without a window, because MeasureItem and the count of visible rows use it later.
  m_item_height = height;
  if (m_hWnd == nullptr) return;
  SendMessage(LB_SETITEMHEIGHT, 0, static_cast<LPARAM>(height));
  Invalidate();
}

void RouteListBox::MeasureItem(LPMEASUREITEMSTRUCT item) { item->itemHeight = static_cast<UINT>(m_item_height); }

void RouteListBox::SetFont(CFont* font) {
  // Rows take this font when they are created, so set it before the first AddRow.
  m_font = font;
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font->GetSafeHandle() : nullptr), TRUE);
}

RoutePoint& RouteListBox::AddRow() {
  const int index = AddString("dummy");
  // The row creates its controls as children of this list, so the list's window must exist by now.
  auto* row = new RouteListRow(this, m_font);
  SetItemDataPtr(index, row);
  row->ValueChanged.Connect(this, &RouteListBox::OnRowChanged);
  // The reference points into the heap row: it survives moves and ends with the item.
  return row->Point();
}

RouteListRow* RouteListBox::Row(int index) const {
  if (m_hWnd == nullptr || index < 0 || index >= GetCount()) return nullptr;
  const DWORD_PTR data = GetItemData(index);
  // GetItemData reports failure as LB_ERR, which must not be taken for a pointer.
  if (data == static_cast<DWORD_PTR>(LB_ERR)) return nullptr;
  return reinterpret_cast<RouteListRow*>(data);
}

// Exchanges only the row pointers; the items and their "dummy" strings stay where they are.
void RouteListBox::Swap(int first, int second) {
  const DWORD_PTR a = GetItemData(first);
  const DWORD_PTR b = GetItemData(second);
  SetItemData(first, b);
  SetItemData(second, a);
}

bool RouteListBox::MoveUp() {
  const int selection = GetCurSel();
  // Covers both the first row and no selection, which is -1.
  if (selection < 1) return false;
  Swap(selection - 1, selection);
  // The selection follows the moved row, so repeated calls carry the same point further up.
  SetCurSel(selection - 1);
  Invalidate();
  return true;
}

bool RouteListBox::MoveDown() {
  const int selection = GetCurSel();
  // With three rows, selection 2 is already the last and stays.
  if (selection < 0 || selection >= GetCount() - 1) return false;
  Swap(selection, selection + 1);
  SetCurSel(selection + 1);
  Invalidate();
  return true;
}

void RouteListBox::DeleteItem(DELETEITEMSTRUCT* item) {
  delete reinterpret_cast<RouteListRow*>(item->itemData);
  if (m_hWnd != nullptr && static_cast<int>(item->itemID) < GetCount()) {
    // Clears the pointer if the item is still counted, so Row cannot hand out the freed row.
    SetItemData(static_cast<int>(item->itemID), 0);
  }
  CListBox::DeleteItem(item);
}

void RouteListBox::DrawItem(LPDRAWITEMSTRUCT item) {
  // An item number of -1 means an empty list being drawn for its focus, with no row to paint.
  if (item->itemID == static_cast<UINT>(-1)) return;
  if (RouteListRow* row = reinterpret_cast<RouteListRow*>(item->itemData)) row->Paint(*item);
  HideRowsOutOfView();
}

void RouteListBox::HideRowsOutOfView() {
  CRect client;
  GetClientRect(&client);
  const int top = static_cast<int>(SendMessage(LB_GETTOPINDEX));
  // Rounded up so that a partly visible last row keeps its controls: 100 pixels at 26 each give
  // 125 / 26 = 4.
  const int shown = m_item_height > 0 ? (client.Height() + m_item_height - 1) / m_item_height : 0;
  for (int i = 0; i < GetCount(); ++i) {
    if (i >= top && i < top + shown) continue;
    if (RouteListRow* row = Row(i)) row->HideControls();
  }
}

void RouteListBox::OnRowChanged(int value) { RowsChanged.Emit(value); }

void RouteListBox::OnEnable(BOOL) {
  // The list box handles the change first; the repaint then lets each visible row choose its text
  // colour anew.
  Default();
  Invalidate();
}

void RouteListBox::DeleteRows() {
  // The list's window sends no deletion notices when it goes: the rows are freed here.
  if (m_hWnd == nullptr) return;
  for (int i = 0; i < GetCount(); ++i) {
    delete Row(i);
    // Later deletion notices then find null, and deleting null does nothing.
    SetItemData(i, 0);
  }
}

void RouteListBox::OnDestroy() {
  // The rows' windows are children of the list and are destroyed with it, after this: the rows wait for that.
  for (int i = 0; i < GetCount(); ++i) {
    if (RouteListRow* row = Row(i)) m_parting_rows.push_back(row);
    // Ownership has passed to m_parting_rows, so a cleared item prevents a second deletion.
    SetItemData(i, 0);
  }
  Default();
}

void RouteListBox::PostNcDestroy() {
  // By now the child windows are gone, so the row destructors find no handles to destroy. The
  // destructor calls this as well; the cleared vector makes a second run harmless.
  for (RouteListRow* row : m_parting_rows) delete row;
  m_parting_rows.clear();
}
