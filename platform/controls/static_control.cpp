// The "Static" class: text (left, centred, right, without wrapping, simple), rectangles, frames, etched lines,
// bitmaps set with STM_SETIMAGE and owner-drawn statics. Colours come from the parent's WM_CTLCOLORSTATIC; with
// SS_NOTIFY clicks become STN_CLICKED / STN_DBLCLK.
#include "platform/controls/control_support.h"
#include "platform/controls/controls.h"
#include "platform/controls/system_classes.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/rects.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace platform {
namespace {

// The image and icon handles belong to the program that set them: StaticProc hands the previous
// one back on a change and deletes neither.
struct StaticState {
  HBITMAP image = nullptr;
  HICON icon = nullptr;
  ControlFont font;
};

// Copies the bitmap at its own size, without scaling. A null handle, or one GetObjectW cannot
// describe, draws nothing and leaves the background as it is.
void DrawBitmap(HDC dc, HBITMAP image, const RECT& client, bool centre) {
  BITMAP info{};
  if (!image || !GetObjectW(image, sizeof info, &info)) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, image);
  int x = 0;
  int y = 0;
  if (centre) {
    // A 40-pixel bitmap in a 100-pixel client area starts at 30; a 120-pixel one starts at -10,
    // losing the same amount on both sides.
    x = (client.right - info.bmWidth) / 2;
    y = (client.bottom - info.bmHeight) / 2;
  }
  BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  // The bitmap outlives this paint, so it is taken out of the temporary DC before that is deleted.
  SelectObject(source, old);
  DeleteDC(source);
}

void Paint(HWND hwnd, StaticState* s) {
  ControlPaint paint(hwnd);
  HDC dc = paint.Dc();
  RECT client = paint.Client();
  const DWORD style = Style(hwnd);
  const DWORD type = style & SS_TYPEMASK;
  // The font goes in before the parent is asked for its colours, so the parent's handler finds it
  // already selected and its own choices come last.
  SelectObject(dc, s->font.Get());
  HBRUSH brush = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC);
  // The solid rectangles cover the whole client area themselves, so they return before the
  // background fill below.
  switch (type) {
    case SS_BLACKRECT:
      FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
      return;
    case SS_GRAYRECT:
      FillRect(dc, &client, GetSysColorBrush(COLOR_3DSHADOW));
      return;
    case SS_WHITERECT:
      FillRect(dc, &client, GetSysColorBrush(COLOR_3DHILIGHT));
      return;
    default:
      break;
  }
  // Paints over whatever was there before, which is why WM_SETTEXT and WM_ENABLE can invalidate
  // without asking for an erase.
  FillRect(dc, &client, brush);
  switch (type) {
    case SS_BLACKFRAME:
      FrameRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
      return;
    case SS_GRAYFRAME:
      FrameRect(dc, &client, GetSysColorBrush(COLOR_3DSHADOW));
      return;
    case SS_WHITEFRAME:
      FrameRect(dc, &client, GetSysColorBrush(COLOR_3DHILIGHT));
      return;
    case SS_ETCHEDFRAME:
      DrawEdge(dc, &client, EDGE_ETCHED, BF_RECT);
      return;
    case SS_ETCHEDHORZ:
      // Only the top edge is drawn, so the line stays at the top however tall the control is;
      // SS_ETCHEDVERT does the same on the left.
      DrawEdge(dc, &client, EDGE_ETCHED, BF_TOP);
      return;
    case SS_ETCHEDVERT:
      DrawEdge(dc, &client, EDGE_ETCHED, BF_LEFT);
      return;
    case SS_BITMAP:
      DrawBitmap(dc, s->image, client, style & SS_CENTERIMAGE);
      return;
    case SS_ICON:
      return;
    case SS_OWNERDRAW: {
      DRAWITEMSTRUCT item{};
      item.CtlType = ODT_STATIC;
      item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
      item.itemAction = ODA_DRAWENTIRE;
      item.itemState = IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED;
      item.hwndItem = hwnd;
      item.hDC = dc;
      item.rcItem = client;
      // The parent draws over the background filled above and must do so before returning, since
      // both the item and the DC are only good during this call. Without a parent just the
      // background shows.
      if (HWND parent = GetParent(hwnd)) SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
      return;
    }
    default:
      break;
  }
  const std::u16string text = WindowTextW(hwnd);
  if (text.empty()) return;
  UINT format = DT_NOCLIP;
  switch (type) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: format |= DT_SINGLELINE; break;
    default: format |= DT_LEFT | DT_WORDBREAK; break;
  }
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  // DT_VCENTER works only together with DT_SINGLELINE, so wrapping is given up here. The
  // horizontal alignment chosen above stays.
  if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  if (style & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
  // Has to follow ControlColor, or the parent's text colour would replace the grey.
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, format);
}

// Gives the control the bitmap's size, keeping its position and z-order. With SS_CENTERIMAGE the
// control keeps its own size, and DrawBitmap centres the bitmap in it.
void FitToImage(HWND hwnd, HBITMAP image) {
  BITMAP info{};
  if (!image || (Style(hwnd) & SS_CENTERIMAGE) || !GetObjectW(image, sizeof info, &info)) return;
  SetWindowPos(hwnd, nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  LRESULT common = 0;
  if (CommonControlMessage<StaticState>(hwnd, message, w_param, l_param, common)) return common;
  StaticState* s = ControlState<StaticState>(hwnd);
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_SETTEXT: {
      // The text must be stored before the repaint is requested, because Paint reads it back from
      // the window.
      const LRESULT result = DefWindowProcW(hwnd, message, w_param, l_param);
      InvalidateRect(hwnd, nullptr, FALSE);
      return result;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      if (Style(hwnd) & SS_NOTIFY) NotifyParent(hwnd, w_param ? STN_ENABLE : STN_DISABLE);
      return 0;
    case WM_LBUTTONDOWN:
      // Clicks are reported on the press, not the release. A double click therefore gives
      // STN_CLICKED for its first press and STN_DBLCLK for its second.
      if (Style(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (Style(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_DBLCLK);
      return 0;
    case STM_SETIMAGE: {
      // Other image types change nothing and answer 0, the same answer as when no bitmap was set
      // before.
      if (w_param != IMAGE_BITMAP) return 0;
      HBITMAP old = s->image;
      s->image = reinterpret_cast<HBITMAP>(l_param);
      // Other static types keep the handle for STM_GETIMAGE but are not resized, since Paint draws
      // the bitmap only for SS_BITMAP.
      if ((Style(hwnd) & SS_TYPEMASK) == SS_BITMAP) FitToImage(hwnd, s->image);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
      return w_param == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(s->image) : 0;
    case STM_SETICON: {
      HICON old = s->icon;
      s->icon = reinterpret_cast<HICON>(w_param);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(s->icon);
    default:
      return DefWindowProcW(hwnd, message, w_param, l_param);
  }
}


}  // namespace platform
