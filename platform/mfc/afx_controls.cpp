// The control wrappers' out-of-line members: owner-draw reflection, texts and tree items.
#include "platform/mfc/afx_controls.h"

#include <vector>

// Holds the parts of the control wrappers that need more than one plain message. Owner-draw
// messages arrive through OnChildNotify and are turned into calls of the object's virtuals;
// whatever is not recognised goes on to CWnd. The text getters ask for a length first and then
// fill a CString, while the tree methods pack their arguments into an item structure whose mask
// says which fields count.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

BOOL CButton::OnChildNotify(UINT message, WPARAM w_param, LPARAM l_param, LRESULT* result) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, w_param, l_param, result);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(l_param));
  // Marks the message as handled for the sender; callers that need no result may pass null.
  if (result != nullptr) *result = TRUE;
  return TRUE;
}

namespace {

// The owner-draw messages of list and combo boxes go to the object's virtuals.
template <typename Box>
bool OwnerDraw(Box& box, UINT message, LPARAM l_param, LRESULT* result) {
  switch (message) {
    case WM_DRAWITEM: box.DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(l_param)); break;
    case WM_MEASUREITEM: box.MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(l_param)); break;
    case WM_DELETEITEM: box.DeleteItem(reinterpret_cast<DELETEITEMSTRUCT*>(l_param)); break;
    // False sends the message on to CWnd::OnChildNotify in both callers.
    default: return false;
  }
  if (result != nullptr) *result = TRUE;
  return true;
}

}  // namespace

BOOL CListBox::OnChildNotify(UINT message, WPARAM w_param, LPARAM l_param, LRESULT* result) {
  if (OwnerDraw(*this, message, l_param, result)) return TRUE;
  return CWnd::OnChildNotify(message, w_param, l_param, result);
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM w_param, LPARAM l_param, LRESULT* result) {
  if (OwnerDraw(*this, message, l_param, result)) return TRUE;
  return CWnd::OnChildNotify(message, w_param, l_param, result);
}

void CEdit::SetSel(int start, int end, BOOL no_scroll) {
  // By the edit control's convention, 0 and -1 select the whole text.
  SendMessage(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
  if (!no_scroll) SendMessage(EM_SCROLLCARET);
}

void CEdit::GetSel(int& start, int& end) const {
  DWORD first = 0;
  DWORD last = 0;
  // The positions come back through pointers because the message's own return value packs each
  // into 16 bits, too few beyond 65535.
  SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&first), reinterpret_cast<LPARAM>(&last));
  start = static_cast<int>(first);
  end = static_cast<int>(last);
}

void CListBox::GetText(int index, CString& text) const {
  const int length = GetTextLen(index);
  // An invalid index yields LB_ERR, which is -1; the caller then gets an empty string.
  if (length < 0) {
    text.Empty();
    return;
  }
  // The reported length leaves out the terminating null that the box also writes, hence the extra
  // byte.
  char* buffer = text.GetBufferSetLength(length + 1);
  const int copied = GetText(index, buffer);
  text.ReleaseBuffer(copied >= 0 ? copied : 0);
}

void CComboBox::GetLBText(int index, CString& text) const {
  const int length = GetLBTextLen(index);
  if (length < 0) {
    text.Empty();
    return;
  }
  char* buffer = text.GetBufferSetLength(length + 1);
  const int copied = GetLBText(index, buffer);
  // A failed copy becomes length 0, so -1 is not taken as a request to measure the buffer.
  text.ReleaseBuffer(copied >= 0 ? copied : 0);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) {
  // With TVIF_TEXT alone, the zeros for images, state and param are ignored.
  return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCTSTR text, int image, int selected_image, UINT state,
                                UINT state_mask, LPARAM param, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCTA insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = mask;
  // The structure serves reading and writing alike and so wants a non-const pointer; insertion
  // only reads the text.
  insert.item.pszText = const_cast<char*>(text);
  insert.item.iImage = image;
  insert.item.iSelectedImage = selected_image;
  insert.item.state = state;
  insert.item.stateMask = state_mask;
  insert.item.lParam = param;
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  TVITEMA data{};
  data.mask = TVIF_CHILDREN | TVIF_HANDLE;
  data.hItem = item;
  if (!SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data))) return FALSE;
  return data.cChildren != 0;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  // Tree texts are names of folders and places: 1024 bytes hold every one the programs show.
  std::vector<char> buffer(1024, '\0');
  TVITEMA data{};
  data.mask = TVIF_TEXT | TVIF_HANDLE;
  data.hItem = item;
  data.pszText = buffer.data();
  data.cchTextMax = static_cast<int>(buffer.size());
  if (!SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data))) return {};
  // Guarantees an end to the text: at most 1023 bytes are kept and longer texts are cut.
  buffer.back() = '\0';
  // Read through data.pszText, since a tree view may point it at text outside the buffer.
  return CString(data.pszText);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEMA data{};
  data.mask = TVIF_PARAM | TVIF_HANDLE;
  data.hItem = item;
  // A failed lookup returns 0, the same as an item whose stored data is 0.
  if (!SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data))) return 0;
  return static_cast<DWORD_PTR>(data.lParam);
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data_value) {
  TVITEMA data{};
  data.mask = TVIF_PARAM | TVIF_HANDLE;
  data.hItem = item;
  data.lParam = static_cast<LPARAM>(data_value);
  return static_cast<BOOL>(SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&data)));
}
