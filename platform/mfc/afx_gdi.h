// The GDI wrappers of the MFC subset: CDC and its paint and client forms, and the object wrappers CGdiObject,
// CFont, CBrush, CPen, CBitmap and CRgn. A wrapper owns its handle (deleted with it) unless the handle was only
// attached for the moment (FromHandle).
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/mfc/afx_object.h"
#include "platform/mfc/afx_string.h"
#include "platform/mfc/afx_types.h"
#include "platform/user/user.h"

// Wraps GDI handles in classes whose methods mostly pass straight on to the GDI function of the
// same name. The create and load methods go through Attach, which makes the wrapper the owner, and
// the destructor deletes what is held. FromHandle takes another path: it returns a cached wrapper,
// one per thread, handle and kind, that never deletes. SelectObject returns the previous object in
// this way, so callers select it back before the next idle clean-up and before their own object is
// destroyed.
class CWnd;
class CGdiObject;

namespace afx_detail {
// The calling thread's temporary wrapper of `object` of the kind `kind`, made by `make` the first time.
CGdiObject* TemporaryGdiObject(HGDIOBJ object, int kind, CGdiObject* (*make)());
}  // namespace afx_detail

class CGdiObject : public CObject {
 public:
  CGdiObject() = default;
  // This deletes the handle, so select the previous object back into the device context before the
  // wrapper goes out of scope.
  ~CGdiObject() override { DeleteObject(); }
  // Copying is forbidden because two owners would delete the same handle.
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  HGDIOBJ m_hObject = nullptr;
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL Attach(HGDIOBJ object);
  // Ownership passes to the caller, who then has to delete the handle.
  HGDIOBJ Detach();
  BOOL DeleteObject();
  int GetObject(int size, LPVOID buffer) const { return ::GetObjectA(m_hObject, size, buffer); }
  // A wrapper for a handle the caller keeps; lives until the thread's next idle clean-up (or for good when the
  // handle is a stock object).
  static CGdiObject* FromHandle(HGDIOBJ object);
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  // A constructor cannot report failure; test m_hObject for null when it matters whether the pen
  // was made.
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
  static CPen* FromHandle(HPEN pen) {
    // The cast holds because kind 1 is used with this factory only. A new wrapper class needs a
    // number of its own, or it could be handed a wrapper of another class.
    return static_cast<CPen*>(afx_detail::TemporaryGdiObject(pen, 1, [] () -> CGdiObject* { return new CPen; }));
  }
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
  BOOL CreatePatternBrush(class CBitmap* bitmap);
  // Copies the colour of this moment into a solid brush that the wrapper owns, so a later change
  // of the system colours does not reach it.
  BOOL CreateSysColorBrush(int index) { return CreateSolidBrush(GetSysColor(index)); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  static CBrush* FromHandle(HBRUSH brush) {
    return static_cast<CBrush*>(
        afx_detail::TemporaryGdiObject(brush, 2, [] () -> CGdiObject* { return new CBrush; }));
  }
};

class CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONTA* font) { return Attach(::CreateFontIndirectA(font)); }
  // The size is in tenths of a point, so 90 means 9 points. Without a device context the screen's
  // resolution is used.
  BOOL CreatePointFont(int tenths_of_point, LPCTSTR face, class CDC* dc = nullptr);
  int GetLogFont(LOGFONTA* font) const { return GetObject(sizeof(LOGFONTA), font); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  static CFont* FromHandle(HFONT font) {
    return static_cast<CFont*>(afx_detail::TemporaryGdiObject(font, 3, [] () -> CGdiObject* { return new CFont; }));
  }
};

class CBitmap : public CGdiObject {
 public:
  // From the current resource handle's bitmaps.
  BOOL LoadBitmap(UINT id);
  // The bitmap takes the format of what is selected in `dc`. A new memory device context holds a
  // monochrome bitmap, so pass the window's or screen's context to get colour.
  BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
  int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
  static CBitmap* FromHandle(HBITMAP bitmap) {
    return static_cast<CBitmap*>(
        afx_detail::TemporaryGdiObject(bitmap, 4, [] () -> CGdiObject* { return new CBitmap; }));
  }
};

class CRgn : public CGdiObject {
 public:
  // The right and bottom edges lie outside the region: 0, 0, 10, 10 contains the point 9,9 but not
  // 10,10.
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
  BOOL CreateRectRgnIndirect(const RECT* rect) { return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom); }
  BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
  BOOL CreateEllipticRgnIndirect(const RECT* rect) {
    return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
  }
  // This object must already hold a region, because GDI replaces the contents of an existing one
  // and creates none. `a` must not be null; `b` may be null for RGN_COPY, which does not use it.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(a->m_hObject),
                        b != nullptr ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
  }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};

// Owns its device context and ends it with DeleteDC. That suits contexts made by
// CreateCompatibleDC; those from BeginPaint, GetDC or GetWindowDC go back another way, which the
// derived classes below take care of.
class CDC : public CObject {
 public:
  CDC() = default;
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  // Attach and Detach keep this equal to m_hDC; the methods of this class draw and query through
  // m_hDC.
  HDC m_hAttribDC = nullptr;
  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL Attach(HDC dc);
  HDC Detach();
  // A wrapper for a device context the caller keeps (see CGdiObject::FromHandle).
  static CDC* FromHandle(HDC dc);

  // A null reference gives a memory context that matches the screen. Select a bitmap into it
  // before drawing, since it starts with a single monochrome pixel.
  BOOL CreateCompatibleDC(CDC* reference) {
    return Attach(::CreateCompatibleDC(reference != nullptr ? reference->m_hDC : nullptr));
  }
  BOOL DeleteDC();
  int SaveDC() { return ::SaveDC(m_hDC); }
  // Takes the number SaveDC returned, or -1 for the latest save; states saved after the restored
  // one are dropped.
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
  void LPtoDP(LPPOINT points, int count = 1) const { ::LPtoDP(m_hDC, points, count); }
  // A RECT is laid out as two points, left and top followed by right and bottom, so it can be
  // converted as an array of two.
  void LPtoDP(LPRECT rect) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(rect), 2); }

  // Selection returns the previous object as a temporary wrapper.
  CGdiObject* SelectObject(CGdiObject* object);
  // The typed overloads can cast the old handle because GDI replaces an object with one of the
  // same type: selecting a pen returns a pen. For null nothing is selected and null comes back.
  CPen* SelectObject(CPen* pen) { return CPen::FromHandle(static_cast<HPEN>(Select(pen))); }
  CBrush* SelectObject(CBrush* brush) { return CBrush::FromHandle(static_cast<HBRUSH>(Select(brush))); }
  CFont* SelectObject(CFont* font) { return CFont::FromHandle(static_cast<HFONT>(Select(font))); }
  CBitmap* SelectObject(CBitmap* bitmap) { return CBitmap::FromHandle(static_cast<HBITMAP>(Select(bitmap))); }
  CGdiObject* SelectStockObject(int index);
  // Null removes the clipping. GDI works with a copy of the region, so the CRgn may be destroyed
  // afterwards.
  int SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, region != nullptr ? HRGN(*region) : nullptr); }
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  int IntersectClipRect(const RECT* rect) { return IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom); }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(const RECT* rect) { return ExcludeClipRect(rect->left, rect->top, rect->right, rect->bottom); }
  int GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }
  BOOL RectVisible(const RECT* rect) const { return ::RectVisible(m_hDC, rect); }

  // Returns the previous colour, which callers keep to restore it.
  COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
  UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }

  BOOL TextOut(int x, int y, LPCTSTR text, int length) { return ::TextOutA(m_hDC, x, y, text, length); }
  BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text, text.GetLength()); }
  BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, LPCTSTR text, UINT length, const INT* dx) {
    return ::ExtTextOutA(m_hDC, x, y, options, rect, text, length, dx);
  }
  CSize GetTextExtent(LPCTSTR text, int length) const;
  CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
  BOOL GetTextMetrics(LPTEXTMETRICA metrics) const { return ::GetTextMetricsA(m_hDC, metrics); }
  // A length of -1 means the text ends at its zero character. The rectangle is not const because
  // DT_CALCRECT writes the measured size into it.
  int DrawText(LPCTSTR text, int length, LPRECT rect, UINT format) {
    return ::DrawTextA(m_hDC, text, length, rect, format);
  }
  int DrawText(const CString& text, LPRECT rect, UINT format) {
    return DrawText(text, text.GetLength(), rect, format);
  }

  // The brush is dereferenced and must not be null. The right column and bottom row of the
  // rectangle are not painted.
  void FillRect(const RECT* rect, CBrush* brush) { ::FillRect(m_hDC, rect, HBRUSH(*brush)); }
  void FillSolidRect(const RECT* rect, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  void FrameRect(const RECT* rect, CBrush* brush) { ::FrameRect(m_hDC, rect, HBRUSH(*brush)); }
  void Draw3dRect(const RECT* rect, COLORREF top_left, COLORREF bottom_right);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF top_left, COLORREF bottom_right);
  // Drawn by exclusive or, so a second call with the same rectangle removes the frame.
  void DrawFocusRect(const RECT* rect) { ::DrawFocusRect(m_hDC, rect); }
  BOOL DrawEdge(LPRECT rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }
  BOOL DrawFrameControl(LPRECT rect, UINT type, UINT state) { return ::DrawFrameControl(m_hDC, rect, type, state); }
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
  // Draws from the current position, which MoveTo sets, up to but not including the end point, and
  // then makes that the current position.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
  BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
  BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(const RECT* rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(const RECT* rect) { return Ellipse(rect->left, rect->top, rect->right, rect->bottom); }
  BOOL PaintRgn(CRgn* region) { return ::PaintRgn(m_hDC, HRGN(*region)); }
  BOOL FillRgn(CRgn* region, CBrush* brush) { return ::FillRgn(m_hDC, HRGN(*region), HBRUSH(*brush)); }
  // The source may be null for operations that read none, such as PATCOPY or BLACKNESS.
  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int src_x, int src_y, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, width, height, source != nullptr ? source->m_hDC : nullptr, src_x, src_y, rop);
  }
  BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int src_x, int src_y, int src_width,
                  int src_height, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, width, height, source != nullptr ? source->m_hDC : nullptr, src_x, src_y,
                        src_width, src_height, rop);
  }
  BOOL PatBlt(int x, int y, int width, int height, DWORD rop) { return ::PatBlt(m_hDC, x, y, width, height, rop); }
  COLORREF SetPixel(int x, int y, COLORREF color) { return ::SetPixel(m_hDC, x, y, color); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }

 private:
  // Returns the raw previous handle, which the typed overloads wrap. A null object leaves the
  // device context as it is.
  HGDIOBJ Select(CGdiObject* object) { return object != nullptr ? ::SelectObject(m_hDC, object->m_hObject) : nullptr; }
};

// BeginPaint / EndPaint for the life of the object.
class CPaintDC : public CDC {
 public:
  // Meant for WM_PAINT handlers, because BeginPaint also marks the update region as painted. The
  // window must not be null, unlike in the two classes below.
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  // rcPaint in here tells the handler which part needs drawing; EndPaint needs the same structure,
  // so it lives as long as the object.
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd;
};

// GetDC / ReleaseDC for the life of the object.
class CClientDC : public CDC {
 public:
  // A null window gives the device context of the whole screen.
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 protected:
  HWND m_hWnd;
};

// Holds GetWindowDC until destruction and then releases it. The context covers the title bar and
// borders too, with 0,0 at the window's top left corner, not the client area's.
class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd;
};

namespace afx_detail {
// Deletes the calling thread's temporary GDI wrappers (the application's idle time does it).
void DeleteTemporaryGdiWrappers();
}  // namespace afx_detail
