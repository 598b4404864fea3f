// The tree view ("SysTreeView32"): items with text, parameter, children and expanded state, the TVM_ messages,
// TVN_ notifications through WM_NOTIFY, and the buttons / lines / lines-at-root styles. The folder browser
// builds its folder tree on it.
//
// Not reproduced: image lists, label editing, drag and drop, check boxes, custom draw and tool tips.
#pragma once

#include "platform/controls/control_types.h"

// Declares the Win32 tree view vocabulary that a program and the control share. A program fills a
// TVINSERTSTRUCTT or TVITEMT, sends it with a TVM_ message and keeps the HTREEITEM it gets back
// for later calls; changes come back as an NMTREEVIEWT carried by WM_NOTIFY. TREEITEM_ is only
// declared here, so users of this header can hold and compare handles but not look inside them.
struct TREEITEM_;
using HTREEITEM = TREEITEM_*;

// These four are markers, not items, and must be compared before a handle is dereferenced. Going
// through intptr_t sign-extends them, so in 64 bits TVI_ROOT is 0xFFFFFFFFFFFF0000. They are
// inline const because reinterpret_cast is not allowed in a constant expression.
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE));
inline HTREEITEM const TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFD));

constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_EDITLABELS = 0x0008;
constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;

// Bits of TVITEMT::mask, naming the fields that take part in a call; a field whose bit is clear is
// not to be relied on.
constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;

constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_BOLD = 0x0010;
constexpr UINT TVIS_EXPANDED = 0x0020;
constexpr UINT TVIS_EXPANDEDONCE = 0x0040;

constexpr int I_CHILDRENCALLBACK = -1;

constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
// Equals TVE_COLLAPSE | TVE_EXPAND, so compare the action as a whole value: testing the TVE_EXPAND
// bit alone would also match a toggle.
constexpr UINT TVE_TOGGLE = 0x0003;

constexpr UINT TVGN_ROOT = 0x0000;
constexpr UINT TVGN_NEXT = 0x0001;
constexpr UINT TVGN_PREVIOUS = 0x0002;
constexpr UINT TVGN_PARENT = 0x0003;
constexpr UINT TVGN_CHILD = 0x0004;
constexpr UINT TVGN_FIRSTVISIBLE = 0x0005;
constexpr UINT TVGN_NEXTVISIBLE = 0x0006;
constexpr UINT TVGN_PREVIOUSVISIBLE = 0x0007;
constexpr UINT TVGN_CARET = 0x0009;

constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_INSERTITEMA = TV_FIRST + 0;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;
constexpr UINT TVM_EXPAND = TV_FIRST + 2;
constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;
constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
constexpr UINT TVM_GETINDENT = TV_FIRST + 6;
constexpr UINT TVM_SETINDENT = TV_FIRST + 7;
constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;
constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;
constexpr UINT TVM_GETITEMA = TV_FIRST + 12;
constexpr UINT TVM_SETITEMA = TV_FIRST + 13;
constexpr UINT TVM_GETVISIBLECOUNT = TV_FIRST + 16;
constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
// The W form of a text message is its A form plus 50, as in 12 and 62 for reading an item.
constexpr UINT TVM_INSERTITEMW = TV_FIRST + 50;
constexpr UINT TVM_GETITEMW = TV_FIRST + 62;
constexpr UINT TVM_SETITEMW = TV_FIRST + 63;

constexpr UINT TVC_UNKNOWN = 0x0000;
constexpr UINT TVC_BYMOUSE = 0x0001;
constexpr UINT TVC_BYKEYBOARD = 0x0002;

// Notification codes count down from -400 in unsigned arithmetic, so the wraparound is intended. W
// codes lie 49 below their A codes: TVN_SELCHANGEDA is -402, TVN_SELCHANGEDW -451.
constexpr UINT TVN_FIRST = 0u - 400u;
constexpr UINT TVN_SELCHANGINGA = TVN_FIRST - 1;
constexpr UINT TVN_SELCHANGEDA = TVN_FIRST - 2;
constexpr UINT TVN_ITEMEXPANDINGA = TVN_FIRST - 5;
constexpr UINT TVN_ITEMEXPANDEDA = TVN_FIRST - 6;
constexpr UINT TVN_DELETEITEMA = TVN_FIRST - 9;
constexpr UINT TVN_SELCHANGINGW = TVN_FIRST - 50;
constexpr UINT TVN_SELCHANGEDW = TVN_FIRST - 51;
constexpr UINT TVN_ITEMEXPANDINGW = TVN_FIRST - 54;
constexpr UINT TVN_ITEMEXPANDEDW = TVN_FIRST - 55;
constexpr UINT TVN_DELETEITEMW = TVN_FIRST - 58;

template <typename Char>
struct TVITEMT {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  // Selects which bits of state are meant, so one flag can change without disturbing the others.
  UINT stateMask;
  Char* pszText;
  // Capacity of pszText in characters, not bytes, when text is read back.
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
using TVITEMA = TVITEMT<CHAR>;
using TVITEMW = TVITEMT<WCHAR>;
using LPTVITEMA = TVITEMA*;
using LPTVITEMW = TVITEMW*;

template <typename Char>
struct TVINSERTSTRUCTT {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMT<Char> item;
};
using TVINSERTSTRUCTA = TVINSERTSTRUCTT<CHAR>;
using TVINSERTSTRUCTW = TVINSERTSTRUCTT<WCHAR>;
using LPTVINSERTSTRUCTA = TVINSERTSTRUCTA*;
using LPTVINSERTSTRUCTW = TVINSERTSTRUCTW*;

template <typename Char>
struct NMTREEVIEWT {
  // Must stay first: WM_NOTIFY passes an NMHDR pointer, which the receiver casts to this type
  // after checking the code.
  NMHDR hdr;
  UINT action;
  TVITEMT<Char> itemOld;
  TVITEMT<Char> itemNew;
  POINT ptDrag;
};
using NMTREEVIEWA = NMTREEVIEWT<CHAR>;
using NMTREEVIEWW = NMTREEVIEWT<WCHAR>;
using LPNMTREEVIEWA = NMTREEVIEWA*;
using LPNMTREEVIEWW = NMTREEVIEWW*;
