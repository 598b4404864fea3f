// CView, CScrollView, CFormView and CSplitterWnd.
#include "platform/mfc/afx_view.h"

#include <algorithm>

#include "platform/mfc/afx_app.h"
#include "platform/mfc/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CView::Create(LPCTSTR class_name, LPCTSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                   CCreateContext* context) {
  if (class_name == nullptr) {
    class_name = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                     reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  }
  return CWnd::Create(class_name, window_name, style, rect, parent, id, context);
}

void CView::OnPaint() {
  CPaintDC dc(this);
  OnDraw(&dc);
}

IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
  ON_WM_SIZE()
END_MESSAGE_MAP()

IMPLEMENT_DYNAMIC(CFormView, CView)

BOOL CFormView::Create(LPCTSTR, LPCTSTR, DWORD style, const RECT& rect, CWnd* parent, UINT id, CCreateContext*) {
  if (m_hWnd != nullptr || parent == nullptr) return FALSE;
  // Makes this object the thread's pending one, so that AttachPendingWindow can bind it while the
  // dialog is being created. The m_hWnd test below passes only if that binding took place.
  CWnd* outer = afx_detail::ExchangeCreating(this);
  HWND dialog = ::CreateDialogParamA(AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG), m_lpszTemplateName,
                                     parent->m_hWnd, &AfxDlgProc, 0);
  // Runs on failure too, so an object that was never bound does not stay pending for some later
  // window.
  afx_detail::ExchangeCreating(outer);
  if (dialog == nullptr || m_hWnd != dialog) {
    if (dialog != nullptr) ::DestroyWindow(dialog);
    return FALSE;
  }
  // A child of the splitter or frame, whatever the template says about its frame.
  ModifyStyle(WS_POPUP | WS_CAPTION | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME, WS_CHILD);
  ::SetParent(m_hWnd, parent->m_hWnd);
  // The splitter finds panes through GetDlgItem, so the view must carry the id it was given.
  SetDlgCtrlID(static_cast<int>(id));
  MoveWindow(&rect, FALSE);
  if ((style & WS_VISIBLE) != 0) ShowWindow(SW_SHOWNA);
  return TRUE;
}

void CFormView::OnInitialUpdate() { UpdateData(FALSE); }

// IsDialogMessageA also dispatches what it processes, so a TRUE result means the message must not
// be dispatched again. Messages other than keyboard ones, or for windows outside this view, are
// left to the caller.
BOOL CFormView::PreTranslateMessage(MSG* msg) {
  if (m_hWnd == nullptr || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  return ::IsDialogMessageA(m_hWnd, msg);
}

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_SETCURSOR()
  ON_WM_CANCELMODE()
END_MESSAGE_MAP()

CSplitterWnd::~CSplitterWnd() {
  delete[] m_pRowInfo;
  delete[] m_pColInfo;
}

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id) {
  // Sixteen panes a row or column: the pane ids give each row 16 columns.
  if (parent == nullptr || rows < 1 || cols < 1 || rows > 16 || cols > 16 || m_hWnd != nullptr) return FALSE;
  // The Max counts give the array sizes and bound the index checks; m_nRows and m_nCols say how
  // much of the grid is laid out and may be lowered later.
  m_nRows = m_nMaxRows = rows;
  m_nCols = m_nMaxCols = cols;
  delete[] m_pRowInfo;
  delete[] m_pColInfo;
  // The arrays exist before the window does, so an OnSize that arrives during creation can already
  // run a layout.
  m_pRowInfo = new CRowColInfo[static_cast<size_t>(rows)];
  m_pColInfo = new CRowColInfo[static_cast<size_t>(cols)];
  CRect client;
  parent->GetClientRect(&client);
  LPCTSTR class_name = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1));
  return CWnd::Create(class_name, nullptr, style, client, parent, id);
}

BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* view_class, SIZE initial, CCreateContext* context) {
  if (row < 0 || row >= m_nMaxRows || col < 0 || col >= m_nMaxCols || view_class == nullptr) return FALSE;
  if (GetPane(row, col) != nullptr) return FALSE;
  // Sizes belong to the whole column and row, so the latest pane wins: creating (0,0) with height
  // 100 and then (0,1) with height 50 leaves row 0 with an ideal height of 50.
  m_pColInfo[col].nIdealSize = initial.cx;
  m_pRowInfo[row].nIdealSize = initial.cy;
  CObject* object = view_class->CreateObject();
  if (object == nullptr || !object->IsKindOf(RUNTIME_CLASS(CWnd))) {
    delete object;
    return FALSE;
  }
  auto* pane = static_cast<CWnd*>(object);
  const CRect rect(0, 0, std::max(0L, static_cast<long>(initial.cx)), std::max(0L, static_cast<long>(initial.cy)));
  if (!pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, this, static_cast<UINT>(IdFromRowCol(row, col)),
                    context)) {
    // A view deletes itself when its window goes; one that never got a window is deleted here.
    if (pane->m_hWnd == nullptr) delete pane;
    return FALSE;
  }
  return TRUE;
}

// A child without a permanent object comes back as a temporary CWnd from FromHandle, so the result
// is not necessarily of the view's class.
CWnd* CSplitterWnd::GetPane(int row, int col) const {
  HWND pane = ::GetDlgItem(m_hWnd, IdFromRowCol(row, col));
  return pane != nullptr ? FromHandle(pane) : nullptr;
}

// Only stores the values; the panes stay where they are until the next RecalcLayout. The check
// against m_nMaxCols lets a column outside the laid-out range be set as well.
void CSplitterWnd::SetColumnInfo(int col, int ideal, int min) {
  if (col < 0 || col >= m_nMaxCols) return;
  m_pColInfo[col].nIdealSize = ideal;
  m_pColInfo[col].nMinSize = min;
}

// An index out of range leaves both outputs untouched, so callers should initialise them. The
// current size is the one from the last layout.
void CSplitterWnd::GetColumnInfo(int col, int& current, int& min) const {
  if (col < 0 || col >= m_nMaxCols) return;
  current = m_pColInfo[col].nCurSize;
  min = m_pColInfo[col].nMinSize;
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int min) {
  if (row < 0 || row >= m_nMaxRows) return;
  m_pRowInfo[row].nIdealSize = ideal;
  m_pRowInfo[row].nMinSize = min;
}

void CSplitterWnd::GetRowInfo(int row, int& current, int& min) const {
  if (row < 0 || row >= m_nMaxRows) return;
  current = m_pRowInfo[row].nCurSize;
  min = m_pRowInfo[row].nMinSize;
}

// Hands out the extent from first to last. With extent 500, gap 7, ideals 120 and 40 and a minimum
// of 50 for the second, the sizes are 120, 0 and, for the third, 500 - 127 - 7 = 366. A collapsed
// entry still uses up its gap, and the last entry ignores its ideal and minimum.
void CSplitterWnd::Layout(CRowColInfo* info, int count, int extent, int gap) {
  int left = extent;
  for (int i = 0; i < count; ++i) {
    if (i == count - 1) {
      info[i].nCurSize = std::max(0, left);  // the last one takes the rest
      break;
    }
    int size = std::min(info[i].nIdealSize, left);
    if (size < info[i].nMinSize) size = 0;
    // The space left can already be negative once earlier entries and gaps have used up the
    // extent.
    size = std::max(0, size);
    info[i].nCurSize = size;
    left -= size + gap;
  }
}

void CSplitterWnd::RecalcLayout() {
  if (m_hWnd == nullptr || m_nRows < 1 || m_nCols < 1) return;
  CRect client;
  GetClientRect(&client);
  Layout(m_pColInfo, m_nCols, client.Width(), m_cxSplitterGap);
  Layout(m_pRowInfo, m_nRows, client.Height(), m_cySplitterGap);
  int y = 0;
  for (int row = 0; row < m_nRows; ++row) {
    int x = 0;
    const int height = m_pRowInfo[row].nCurSize;
    for (int col = 0; col < m_nCols; ++col) {
      const int width = m_pColInfo[col].nCurSize;
      if (HWND pane = ::GetDlgItem(m_hWnd, IdFromRowCol(row, col))) {
        ::MoveWindow(pane, x, y, width, height, TRUE);
      }
      x += width + m_cxSplitterGap;
    }
    y += height + m_cySplitterGap;
  }
  Invalidate();
}

// Focus on a control inside a pane counts as that pane. When null is returned, the row and column
// outputs are not written.
CWnd* CSplitterWnd::GetActivePane(int* row, int* col) {
  HWND focus = ::GetFocus();
  for (int r = 0; r < m_nRows; ++r) {
    for (int c = 0; c < m_nCols; ++c) {
      HWND pane = ::GetDlgItem(m_hWnd, IdFromRowCol(r, c));
      if (pane != nullptr && focus != nullptr && (pane == focus || ::IsChild(pane, focus))) {
        if (row != nullptr) *row = r;
        if (col != nullptr) *col = c;
        return FromHandle(pane);
      }
    }
  }
  return nullptr;
}

void CSplitterWnd::SetActivePane(int row, int col, CWnd* wnd) {
  CWnd* pane = wnd != nullptr ? wnd : GetPane(row, col);
  if (pane != nullptr) pane->SetFocus();
}

void CSplitterWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  RecalcLayout();
}

void CSplitterWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, ::GetSysColor(COLOR_3DFACE));
}

// With a first column of 100 and a gap of 7, x from 100 to 106 gives 0 and 107 already belongs to
// the next column. The last column has no divider after it.
int CSplitterWnd::ColumnDividerAt(int x) const {
  int right = 0;
  for (int col = 0; col + 1 < m_nCols; ++col) {
    right += m_pColInfo[col].nCurSize;
    if (x >= right && x < right + m_cxSplitterGap) return col;
    right += m_cxSplitterGap;
  }
  return -1;
}

int CSplitterWnd::RowDividerAt(int y) const {
  int bottom = 0;
  for (int row = 0; row + 1 < m_nRows; ++row) {
    bottom += m_pRowInfo[row].nCurSize;
    if (y >= bottom && y < bottom + m_cySplitterGap) return row;
    bottom += m_cySplitterGap;
  }
  return -1;
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint point) {
  m_tracking_col = ColumnDividerAt(point.x);
  // Where two dividers cross, the column wins, so a drag moves one axis only.
  m_tracking_row = m_tracking_col < 0 ? RowDividerAt(point.y) : -1;
  // Capture brings the button release here even when the pointer has left the window.
  if (m_tracking_col >= 0 || m_tracking_row >= 0) SetCapture();
}

void CSplitterWnd::OnMouseMove(UINT, CPoint) {}

void CSplitterWnd::OnLButtonUp(UINT, CPoint point) {
  if (m_tracking_col < 0 && m_tracking_row < 0) return;
  // The divider's new place: the left (top) edge of the gap follows the pointer.
  if (m_tracking_col >= 0) {
    int left = 0;
    // Sums what lies before the dragged column. With columns of 100 and gaps of 7, dropping
    // divider 1 at x = 250 gives left = 107 and an ideal width of 143. A result below the column's
    // minimum collapses it in the layout that follows.
    for (int col = 0; col < m_tracking_col; ++col) left += m_pColInfo[col].nCurSize + m_cxSplitterGap;
    m_pColInfo[m_tracking_col].nIdealSize = std::max(0, static_cast<int>(point.x) - left);
  } else {
    int top = 0;
    for (int row = 0; row < m_tracking_row; ++row) top += m_pRowInfo[row].nCurSize + m_cySplitterGap;
    m_pRowInfo[m_tracking_row].nIdealSize = std::max(0, static_cast<int>(point.y) - top);
  }
  m_tracking_col = m_tracking_row = -1;
  ::ReleaseCapture();
  RecalcLayout();
}

BOOL CSplitterWnd::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
  POINT point;
  ::GetCursorPos(&point);
  ScreenToClient(&point);
  if (hit_test == HTCLIENT && (ColumnDividerAt(point.x) >= 0 || RowDividerAt(point.y) >= 0)) {
    ::SetCursor(::LoadCursorA(nullptr, IDC_CROSS));
    return TRUE;
  }
  return CWnd::OnSetCursor(wnd, hit_test, message);
}

// Abandons the drag: the ideal sizes are written only on button release, so the layout stays as it
// was.
void CSplitterWnd::OnCancelMode() {
  if (m_tracking_col >= 0 || m_tracking_row >= 0) ::ReleaseCapture();
  m_tracking_col = m_tracking_row = -1;
  CWnd::OnCancelMode();
}
