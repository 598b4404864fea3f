// The GDI wrappers.
#include "platform/mfc/afx_gdi.h"

#include <memory>
#include <unordered_map>

#include "platform/mfc/afx_app.h"
#include "platform/mfc/afx_wnd.h"

namespace {

// Temporary wrappers of handles owned elsewhere, per thread: they never delete their handle.
struct KindedHandle {
  HGDIOBJ handle;
  // Tells apart wrappers of different classes for one handle: 0 is a plain CGdiObject, 1 a pen, 2
  // a brush, 3 a font and 4 a bitmap. A handle fetched both as CGdiObject and as CPen therefore
  // gets two wrappers.
  int kind;
  bool operator==(const KindedHandle&) const = default;
};
struct KindedHandleHash {
  size_t operator()(const KindedHandle& k) const {
    return std::hash<const void*>()(k.handle) ^ static_cast<size_t>(k.kind);
  }
};

struct TemporaryGdi {
  std::unordered_map<KindedHandle, std::unique_ptr<CGdiObject>, KindedHandleHash> objects;
  std::unordered_map<HDC, std::unique_ptr<CDC>> dcs;
  // The wrappers' own destructors delete any handle they still hold, so each one is emptied before
  // the maps free it.
  ~TemporaryGdi() {
    for (auto& [handle, object] : objects) object->Detach();
    for (auto& [handle, dc] : dcs) dc->Detach();
  }
};

TemporaryGdi& Temporaries() {
  thread_local TemporaryGdi temporaries;
  return temporaries;
}

}  // namespace

namespace afx_detail {
// `make` must build the class that belongs to `kind`, because the typed FromHandle functions cast
// the result without a check.
CGdiObject* TemporaryGdiObject(HGDIOBJ object, int kind, CGdiObject* (*make)()) {
  if (object == nullptr) return nullptr;
  auto& slot = Temporaries().objects[KindedHandle{object, kind}];
  if (!slot) {
    slot.reset(make());
    slot->m_hObject = object;
  }
  return slot.get();
}

// Pointers that FromHandle or SelectObject gave out earlier on this thread are invalid after this
// call, so they must not be stored across idle time.
void DeleteTemporaryGdiWrappers() {
  TemporaryGdi& t = Temporaries();
  for (auto& [handle, object] : t.objects) object->Detach();
  for (auto& [handle, dc] : t.dcs) dc->Detach();
  t.objects.clear();
  t.dcs.clear();
}
}  // namespace afx_detail

// Takes ownership and deletes the object held before. A null handle changes nothing, so a failed
// creation returns FALSE and keeps the earlier object.
BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (object == nullptr) return FALSE;
  DeleteObject();
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  m_hObject = nullptr;
  return object;
}

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  // Detach empties the wrapper first, so the member is null whether or not the deletion succeeds.
  return ::DeleteObject(Detach());
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
  return afx_detail::TemporaryGdiObject(object, 0, []() { return new CGdiObject; });
}

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
  return bitmap != nullptr && Attach(::CreatePatternBrush(HBITMAP(*bitmap)));
}

BOOL CFont::CreatePointFont(int tenths_of_point, LPCTSTR face, CDC* dc) {
  HDC screen = dc != nullptr ? dc->m_hDC : ::GetDC(nullptr);
  LOGFONTA font{};
  // There are 720 tenths of a point to the inch, and adding 360 rounds to the nearest pixel. With
  // 100 tenths at 96 dots per inch, (9600 + 360) / 720 gives 13. The minus sign asks for character
  // height instead of cell height.
  font.lfHeight = -((tenths_of_point * ::GetDeviceCaps(screen, LOGPIXELSY) + 360) / 720);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  if (face != nullptr) {
    // Stops one short of the array's size, so a long name is cut and the last zero from the
    // initialisation remains.
    for (size_t i = 0; face[i] != '\0' && i + 1 < sizeof font.lfFaceName; ++i) font.lfFaceName[i] = face[i];
  }
  if (dc == nullptr) ::ReleaseDC(nullptr, screen);
  return CreateFontIndirect(&font);
}

BOOL CBitmap::LoadBitmap(UINT id) { return Attach(::LoadBitmapA(AfxFindResourceHandle(MAKEINTRESOURCEA(id), RT_BITMAP), MAKEINTRESOURCEA(id))); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return dc != nullptr && Attach(::CreateCompatibleBitmap(dc->m_hDC, width, height));
}

// Deletes whatever is still held, so the derived classes that borrow a device context detach it in
// their own destructors, which run before this one.
CDC::~CDC() {
  if (m_hDC != nullptr) DeleteDC();
}

// Unlike CGdiObject::Attach, this does not delete a device context held before; the caller has to
// deal with that one first.
BOOL CDC::Attach(HDC dc) {
  if (dc == nullptr) return FALSE;
  m_hDC = m_hAttribDC = dc;
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  return dc;
}

BOOL CDC::DeleteDC() {
  if (m_hDC == nullptr) return FALSE;
  return ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC dc) {
  if (dc == nullptr) return nullptr;
  auto& slot = Temporaries().dcs[dc];
  if (!slot) {
    slot = std::make_unique<CDC>();
    slot->Attach(dc);
  }
  return slot.get();
}

CGdiObject* CDC::SelectObject(CGdiObject* object) {
  if (object == nullptr) return nullptr;
  return CGdiObject::FromHandle(::SelectObject(m_hDC, object->m_hObject));
}

CGdiObject* CDC::SelectStockObject(int index) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}

CSize CDC::GetTextExtent(LPCTSTR text, int length) const {
  SIZE size{};
  ::GetTextExtentPoint32A(m_hDC, text, length, &size);
  return size;
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color) {
  // An opaque text call without characters fills the rectangle with the background colour, so no
  // brush is needed; the old colour is put back afterwards.
  const COLORREF old = ::SetBkColor(m_hDC, color);
  ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  const CRect rect(x, y, x + cx, y + cy);
  FillSolidRect(&rect, color);
}

void CDC::Draw3dRect(const RECT* rect, COLORREF top_left, COLORREF bottom_right) {
  Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, top_left, bottom_right);
}

// The corners at top right and bottom left take the second colour. For a 10 by 5 box at 0,0 the
// top line covers x 0 to 8, the left line y 0 to 3, and the right and bottom lines run their full
// length.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF top_left, COLORREF bottom_right) {
  FillSolidRect(x, y, cx - 1, 1, top_left);
  FillSolidRect(x, y, 1, cy - 1, top_left);
  FillSolidRect(x + cx - 1, y, 1, cy, bottom_right);
  FillSolidRect(x, y + cy - 1, cx, 1, bottom_right);
}

CPoint CDC::MoveTo(int x, int y) {
  POINT previous{};
  ::MoveToEx(m_hDC, x, y, &previous);
  return previous;
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { Attach(::BeginPaint(m_hWnd, &m_ps)); }

CPaintDC::~CPaintDC() {
  // Empties the object before the base destructor runs, which would otherwise call DeleteDC on a
  // device context that EndPaint gives back.
  Detach();
  ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd != nullptr ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }

CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd != nullptr ? wnd->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }

CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
