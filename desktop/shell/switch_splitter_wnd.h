// A static splitter of two panes (one row of two columns, or two rows of one column) whose panes swap among views
// made once: each pane keeps a list of views, and showing a view hides the pane's current one and gives the new
// one the pane's id. A whole column (row) can be hidden and shown again with its width; the hidden panes are
// parked under the id AFX_IDW_PANE_FIRST + row x 16 + the column count before hiding (rows: + the row count x 16
// + column), where CSplitterWnd's layout never looks. The divider cannot be dragged: the widths follow only from
// SetFirstColumnWidth.
//
// Pane numbers: pane 0 is the first column (row), pane 1 the second. A view that does not occupy its pane is hidden
// and has the control id 0. The views are child windows of the splitter and go with it; the lists only refer to
// them. UI thread only.
#pragma once

#include <vector>

#include "platform/mfc/afx.h"

class SwitchSplitterWnd : public CSplitterWnd {
 public:
  SwitchSplitterWnd() = default;

  // CreateStatic with one row and two columns (`columns`) or two rows and one column, style WS_CHILD |
  // WS_VISIBLE | WS_BORDER and the id. Each view class given is made (100 x 100) as the first view of its pane.
  // False when the splitter or a view cannot be made.
  BOOL Create(CWnd* parent, CRuntimeClass* first_view, CRuntimeClass* second_view, CCreateContext* context,
              bool columns, UINT id = AFX_IDW_PANE_FIRST);
  // Makes a view of the class in the pane and shows it there (the pane's former occupant is hidden); `index` gets
  // its place in the pane's list. Null (index -1) when the pane does not exist, a column (row) is hidden or the view
  // cannot be made.
  CWnd* AddView(int pane, CRuntimeClass* view_class, int width, int height, CCreateContext* context, int& index);
  // Shows view `index` of the pane's list (-1: the one after the shown one, wrapping to 0), hiding the former one,
  // then lays out and redraws at once. In a hidden column (row) the view replaces the parked one and stays hidden
  // until the column is shown again. An index outside the list does nothing.
  void ShowView(int pane, int index);
  // The window at the position gets the id 0 and is hidden; false when there is none.
  BOOL DetachPane(int row, int col);
  // The window gets the position's id and is shown.
  void AttachPane(int row, int col, CWnd* window);

  bool IsHidden(int index) const;
  // Hides the column (row) when none is hidden, shows it again when it is the hidden one, else nothing.
  void ToggleColumn(int index);
  // Nothing while a column is already hidden, for a column that does not exist or for the last one left.
  void HideColumn(int col);
  // Nothing when no column is hidden.
  void ShowColumn();
  void HideRow(int row);
  void ShowRow();
  // Column 0's ideal and minimum width, in the columns layout while no column is hidden; otherwise nothing.
  void SetFirstColumnWidth(int width);

  int HiddenColumn() const { return m_hidden_col; }
  int HiddenRow() const { return m_hidden_row; }
  bool ColumnsLayout() const { return m_columns; }
  // The pane's view at `index` of its list, or null.
  CWnd* View(int pane, int index) const;
  int ViewCount(int pane) const;
  int ShownIndex(int pane) const;

 protected:
  // The plain window handling instead of the divider tracking and its sizing cursor.
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message);
  DECLARE_MESSAGE_MAP()

 private:
  static constexpr int kPanes = 2;
  bool ValidPane(int pane) const { return pane >= 0 && pane < kPanes; }
  // The grid position of a pane when nothing is hidden.
  void PanePosition(int pane, int& row, int& col) const;
  // The id the pane's occupant has now: its place in the grid, or the parking id while its column (row) is hidden.
  int OccupantId(int pane) const;
  // Moves the window with id `from` to id `to` (when there is one).
  void Renumber(int from, int to);
  void Redraw();

  int m_hidden_col = -1;
  int m_hidden_row = -1;
  bool m_columns = true;
  std::vector<CWnd*> m_views[kPanes];
  int m_shown[kPanes] = {0, 0};
  // The hidden column's (row's) current size, given back when it is shown.
  int m_hidden_size = 0;
};
