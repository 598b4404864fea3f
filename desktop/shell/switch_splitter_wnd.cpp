// SwitchSplitterWnd: view lists per pane, pane swapping by control id, hidden columns and rows parked.
#include "desktop/shell/switch_splitter_wnd.h"

// Works by control ids: the child that holds a grid position's id is the one CSplitterWnd lays out
// there, so swapping, hiding and showing a pane all come down to renumbering children and then
// calling RecalcLayout. Create has to run first, since it makes the window and the size arrays the
// other steps use. AddView and ShowView change the occupant of a pane, and OccupantId tells
// ShowView which id that occupant holds while a column or row is hidden. HideColumn and
// ShowColumn, with their row twins, also shift the size records and the grid count, and share one
// saved size because at most one column or row is hidden at a time.
BEGIN_MESSAGE_MAP(SwitchSplitterWnd, CSplitterWnd)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

BOOL SwitchSplitterWnd::Create(CWnd* parent, CRuntimeClass* first_view, CRuntimeClass* second_view,
                               CCreateContext* context, bool columns, UINT id) {
  m_columns = columns;
  if (!CreateStatic(parent, columns ? 1 : 2, columns ? 2 : 1, WS_CHILD | WS_VISIBLE | WS_BORDER, id)) return FALSE;
  CRuntimeClass* classes[kPanes] = {first_view, second_view};
  for (int pane = 0; pane < kPanes; ++pane) {
    if (classes[pane] == nullptr) continue;
    int row = 0;
    int col = 0;
    PanePosition(pane, row, col);
    if (!CreateView(row, col, classes[pane], CSize(100, 100), context)) return FALSE;
    m_views[pane].push_back(GetPane(row, col));
    m_shown[pane] = 0;
  }
  return TRUE;
}

void SwitchSplitterWnd::PanePosition(int pane, int& row, int& col) const {
  row = m_columns ? 0 : pane;
  col = m_columns ? pane : 0;
}

// With column 0 of two hidden, m_nCols is 1: pane 0 is parked at column 2 (1 + 1) and pane 1 sits
// at place 0. With column 1 hidden, pane 0 keeps place 0 and pane 1 is the parked one.
int SwitchSplitterWnd::OccupantId(int pane) const {
  const int hidden = m_columns ? m_hidden_col : m_hidden_row;
  if (hidden == pane) {
    // Parked: the count before hiding is the current one plus one.
    return m_columns ? IdFromRowCol(0, m_nCols + 1) : IdFromRowCol(m_nRows + 1, 0);
  }
  // A hidden pane before this one moved it one place towards the start.
  const int place = hidden >= 0 && hidden < pane ? pane - 1 : pane;
  return m_columns ? IdFromRowCol(0, place) : IdFromRowCol(place, 0);
}

CWnd* SwitchSplitterWnd::AddView(int pane, CRuntimeClass* view_class, int width, int height, CCreateContext* context,
                                 int& index) {
  index = -1;
  // A pane whose column is hidden has no grid position to make the view in.
  if (!ValidPane(pane) || m_hWnd == nullptr || IsHidden(pane) || IsHidden(1 - pane)) return nullptr;
  int row = 0;
  int col = 0;
  PanePosition(pane, row, col);
  CWnd* former = GetPane(row, col);
  // CreateView refuses a position whose id is already in use, so the former view must give up the
  // id first. It stays in the list for ShowView.
  if (former != nullptr) DetachPane(row, col);
  if (!CreateView(row, col, view_class, CSize(width, height), context)) {
    // Puts the former view back, so a failed creation leaves the pane, its list and its shown
    // index as they were.
    if (former != nullptr) AttachPane(row, col, former);
    return nullptr;
  }
  CWnd* view = GetPane(row, col);
  m_views[pane].push_back(view);
  m_shown[pane] = static_cast<int>(m_views[pane].size()) - 1;
  AttachPane(row, col, view);
  Redraw();
  index = m_shown[pane];
  return view;
}

void SwitchSplitterWnd::ShowView(int pane, int index) {
  if (!ValidPane(pane) || m_views[pane].empty()) return;
  const int count = static_cast<int>(m_views[pane].size());
  // With three views and index 2 shown, (2 + 1) % 3 gives 0; a pane with a single view gets that
  // view again.
  if (index == -1) index = (m_shown[pane] + 1) % count;
  if (index < 0 || index >= count) return;
  const int id = OccupantId(pane);
  CWnd* view = m_views[pane][static_cast<size_t>(index)];
  // The former view loses the id before the new one receives it, otherwise two children would
  // answer to the same id. When the requested view is already the occupant it is left visible.
  if (HWND former = ::GetDlgItem(m_hWnd, id); former != nullptr && former != view->m_hWnd) {
    ::SetDlgCtrlID(former, 0);
    ::ShowWindow(former, SW_HIDE);
  }
  view->SetDlgCtrlID(id);
  if (!IsHidden(pane)) view->ShowWindow(SW_SHOW);
  m_shown[pane] = index;
  // A view without a pane id is passed over by the layout, so the new occupant may still have an
  // outdated size until this call.
  RecalcLayout();
  Redraw();
}

BOOL SwitchSplitterWnd::DetachPane(int row, int col) {
  CWnd* pane = GetPane(row, col);
  if (pane == nullptr) return FALSE;
  pane->SetDlgCtrlID(0);
  pane->ShowWindow(SW_HIDE);
  return TRUE;
}

void SwitchSplitterWnd::AttachPane(int row, int col, CWnd* window) {
  if (window == nullptr) return;
  window->SetDlgCtrlID(IdFromRowCol(row, col));
  window->ShowWindow(SW_SHOW);
}

bool SwitchSplitterWnd::IsHidden(int index) const {
  return index >= 0 && index == (m_columns ? m_hidden_col : m_hidden_row);
}

// Serves both layouts: the index means a row when the splitter is made of rows.
void SwitchSplitterWnd::ToggleColumn(int index) {
  const int hidden = m_columns ? m_hidden_col : m_hidden_row;
  if (hidden < 0) {
    if (m_columns) {
      HideColumn(index);
    } else {
      HideRow(index);
    }
  } else if (index == hidden) {
    if (m_columns) {
      ShowColumn();
    } else {
      ShowRow();
    }
  }
}

void SwitchSplitterWnd::Renumber(int from, int to) {
  if (HWND window = ::GetDlgItem(m_hWnd, from)) ::SetDlgCtrlID(window, to);
}

void SwitchSplitterWnd::HideColumn(int col) {
  if (m_hidden_col >= 0 || m_hidden_row >= 0 || col < 0 || col >= m_nCols || m_nCols < 2) return;
  m_hidden_col = col;
  int active_row = -1;
  int active_col = -1;
  // Activation moves to the neighbour while the ids still match the grid, because SetActivePane
  // finds its window by position. For column 1 of two, (1 + 1) % 2 gives column 0.
  if (GetActivePane(&active_row, &active_col) != nullptr && active_col == col) {
    SetActivePane(active_row, (col + 1) % m_nCols);
  }
  for (int row = 0; row < m_nRows; ++row) {
    if (HWND pane = ::GetDlgItem(m_hWnd, IdFromRowCol(row, col))) {
      ::ShowWindow(pane, SW_HIDE);
      ::SetDlgCtrlID(pane, IdFromRowCol(row, m_nCols));
    }
    // Runs upwards so that each target id has just been vacated, first by the parked pane and then
    // by the column moved before.
    for (int c = col + 1; c < m_nCols; ++c) Renumber(IdFromRowCol(row, c), IdFromRowCol(row, c - 1));
  }
  // The columns after the hidden one take its place, their sizes with them; its own width waits for ShowColumn.
  m_hidden_size = m_pColInfo[col].nCurSize;
  for (int c = col + 1; c < m_nCols; ++c) m_pColInfo[c - 1] = m_pColInfo[c];
  --m_nCols;
  // After the decrement this index is the first one past the visible columns, so the layout does
  // not read it.
  m_pColInfo[m_nCols].nIdealSize = m_hidden_size;
  RecalcLayout();
}

void SwitchSplitterWnd::ShowColumn() {
  if (m_hidden_col < 0) return;
  ++m_nCols;
  for (int row = 0; row < m_nRows; ++row) {
    HWND parked = ::GetDlgItem(m_hWnd, IdFromRowCol(row, m_nCols));
    // Runs downwards, the reverse of hiding, so no two windows hold one id. With column 0 hidden,
    // the window at 0 moves to 1, and only then does the parked one take 0.
    for (int c = m_nCols - 2; c >= m_hidden_col; --c) Renumber(IdFromRowCol(row, c), IdFromRowCol(row, c + 1));
    if (parked != nullptr) {
      ::SetDlgCtrlID(parked, IdFromRowCol(row, m_hidden_col));
      ::ShowWindow(parked, SW_SHOWNA);
    }
  }
  for (int c = m_nCols - 1; c > m_hidden_col; --c) m_pColInfo[c] = m_pColInfo[c - 1];
  // The layout computes current sizes from ideal ones, so the saved size goes into nIdealSize: a
  // first column hidden at 200 pixels asks for 200 again.
  m_pColInfo[m_hidden_col].nIdealSize = m_hidden_size;
  m_hidden_col = -1;
  RecalcLayout();
}

void SwitchSplitterWnd::HideRow(int row) {
  if (m_hidden_col >= 0 || m_hidden_row >= 0 || row < 0 || row >= m_nRows || m_nRows < 2) return;
  m_hidden_row = row;
  int active_row = -1;
  int active_col = -1;
  if (GetActivePane(&active_row, &active_col) != nullptr && active_row == row) {
    SetActivePane((row + 1) % m_nRows, active_col);
  }
  // Ids step by 16 per row: hiding row 0 of two parks its pane at AFX_IDW_PANE_FIRST + 32 and
  // moves the other from + 16 to + 0.
  for (int col = 0; col < m_nCols; ++col) {
    if (HWND pane = ::GetDlgItem(m_hWnd, IdFromRowCol(row, col))) {
      ::ShowWindow(pane, SW_HIDE);
      ::SetDlgCtrlID(pane, IdFromRowCol(m_nRows, col));
    }
    for (int r = row + 1; r < m_nRows; ++r) Renumber(IdFromRowCol(r, col), IdFromRowCol(r - 1, col));
  }
  // Must be read before the shift below overwrites this entry. The current size is taken because
  // the last row fills the leftover space, whatever its ideal height.
  m_hidden_size = m_pRowInfo[row].nCurSize;
  for (int r = row + 1; r < m_nRows; ++r) m_pRowInfo[r - 1] = m_pRowInfo[r];
  --m_nRows;
  m_pRowInfo[m_nRows].nIdealSize = m_hidden_size;
  RecalcLayout();
}

void SwitchSplitterWnd::ShowRow() {
  if (m_hidden_row < 0) return;
  ++m_nRows;
  for (int col = 0; col < m_nCols; ++col) {
    HWND parked = ::GetDlgItem(m_hWnd, IdFromRowCol(m_nRows, col));
    for (int r = m_nRows - 2; r >= m_hidden_row; --r) Renumber(IdFromRowCol(r, col), IdFromRowCol(r + 1, col));
    if (parked != nullptr) {
      ::SetDlgCtrlID(parked, IdFromRowCol(m_hidden_row, col));
      ::ShowWindow(parked, SW_SHOWNA);
    }
  }
  // Copies from the end towards the hidden row, so no record is overwritten before it has been
  // moved.
  for (int r = m_nRows - 1; r > m_hidden_row; --r) m_pRowInfo[r] = m_pRowInfo[r - 1];
  m_pRowInfo[m_hidden_row].nIdealSize = m_hidden_size;
  m_hidden_row = -1;
  RecalcLayout();
}

void SwitchSplitterWnd::SetFirstColumnWidth(int width) {
  // While column 0 is hidden, index 0 describes the other pane, and the width would land on the
  // wrong column.
  if (!m_columns || m_hidden_col >= 0) return;
  SetColumnInfo(0, width, width);
  RecalcLayout();
}

CWnd* SwitchSplitterWnd::View(int pane, int index) const {
  if (!ValidPane(pane) || index < 0 || index >= static_cast<int>(m_views[pane].size())) return nullptr;
  return m_views[pane][static_cast<size_t>(index)];
}

int SwitchSplitterWnd::ViewCount(int pane) const {
  return ValidPane(pane) ? static_cast<int>(m_views[pane].size()) : 0;
}

// Also 0 for a pane that has no views yet; ViewCount tells the two cases apart.
int SwitchSplitterWnd::ShownIndex(int pane) const { return ValidPane(pane) ? m_shown[pane] : -1; }

void SwitchSplitterWnd::Redraw() { RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE); }

// Default passes the current message straight to the window procedure, skipping the CSplitterWnd
// handler that would start tracking the divider.
void SwitchSplitterWnd::OnLButtonDown(UINT, CPoint) { Default(); }

void SwitchSplitterWnd::OnMouseMove(UINT, CPoint) { Default(); }

BOOL SwitchSplitterWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
