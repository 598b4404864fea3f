// Views and the static splitter of the MFC subset. A view is a child window made by class (CreateObject) that
// deletes itself after its window is gone; CFormView is a view made from a child dialog template, with the dialog
// manager's keyboard navigation. CSplitterWnd lays out one static grid of panes (ids AFX_IDW_PANE_FIRST + row x 16
// + column) with 7-pixel dividers; a column or row whose ideal size is below its minimum gets no room. Only the
// first m_nRows x m_nCols panes are laid out, so a derived splitter hides a column by parking its pane under
// another id and lowering m_nCols.
#pragma once

#include "platform/mfc/afx_dialog.h"
#include "platform/mfc/afx_frame.h"

constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)

 public:
  BOOL Create(LPCTSTR class_name, LPCTSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  virtual void OnDraw(CDC* dc) = 0;
  virtual void OnInitialUpdate() {}
  void PostNcDestroy() override { delete this; }

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};

// Scroll sizes are not used by the programs: the view lays out its own content on resizing.
class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy) { CWnd::OnSize(type, cx, cy); }
  DECLARE_MESSAGE_MAP()
};

class CFormView : public CView {
  DECLARE_DYNAMIC(CFormView)

 public:
  explicit CFormView(UINT template_id) : m_lpszTemplateName(MAKEINTRESOURCEA(template_id)) {}
  // The view is the child dialog of the template, placed at `rect` with the id; the template's own frame and
  // position are replaced.
  BOOL Create(LPCTSTR class_name, LPCTSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  void OnDraw(CDC*) override {}
  // Fills the controls from the members (UpdateData(FALSE)).
  void OnInitialUpdate() override;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  LPCTSTR m_lpszTemplateName;
};

struct CRowColInfo {
  int nMinSize = 0;
  int nIdealSize = 0;
  int nCurSize = 0;
};

class CSplitterWnd : public CWnd {
  DECLARE_DYNAMIC(CSplitterWnd)

 public:
  CSplitterWnd() = default;
  ~CSplitterWnd() override;

  BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                    UINT id = AFX_IDW_PANE_FIRST);
  // Makes the pane by class; the ideal size of its row and column becomes `initial`.
  virtual BOOL CreateView(int row, int col, CRuntimeClass* view_class, SIZE initial, CCreateContext* context);
  CWnd* GetPane(int row, int col) const;
  int IdFromRowCol(int row, int col) const { return static_cast<int>(AFX_IDW_PANE_FIRST) + row * 16 + col; }
  void SetColumnInfo(int col, int ideal, int min);
  void GetColumnInfo(int col, int& current, int& min) const;
  void SetRowInfo(int row, int ideal, int min);
  void GetRowInfo(int row, int& current, int& min) const;
  virtual void RecalcLayout();
  // The pane holding the focus (with its row and column), or null.
  virtual CWnd* GetActivePane(int* row = nullptr, int* col = nullptr);
  virtual void SetActivePane(int row, int col, CWnd* wnd = nullptr);

  int m_nRows = 0;
  int m_nCols = 0;
  int m_nMaxRows = 0;
  int m_nMaxCols = 0;
  CRowColInfo* m_pRowInfo = nullptr;
  CRowColInfo* m_pColInfo = nullptr;
  int m_cxSplitterGap = 7;
  int m_cySplitterGap = 7;

 protected:
  // The divider tracking a derived class may bypass by handling these messages itself.
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message);
  afx_msg void OnCancelMode();
  DECLARE_MESSAGE_MAP()

  // The column divider under the point (the column to its left), else -1; the same for rows.
  int ColumnDividerAt(int x) const;
  int RowDividerAt(int y) const;

  int m_tracking_col = -1;
  int m_tracking_row = -1;

 private:
  void Layout(CRowColInfo* info, int count, int extent, int gap);
};
