// The POI view (pois_view.h).
#include "desktop/loxbridgezed/pois_view.h"

#include "desktop/resources/kit_resources.h"
#include "desktop/resources/poi_resources.h"

namespace dr = desktop_resources;

IMPLEMENT_DYNCREATE(CPoisView, CView)

BEGIN_MESSAGE_MAP(CPoisView, CView)
  ON_WM_SIZE()
END_MESSAGE_MAP()

CPoisView::CPoisView() { m_picture.Load(dr::kGifType, dr::kPoisViewPictureName); }

void CPoisView::OnDraw(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, RGB(16, 60, 99));
  m_picture.Draw(dc, m_x, m_y);
}

void CPoisView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  CClientDC dc(this);
  const CSize size = m_picture.GetSize(&dc);
  // Centred; a picture larger than the view is cut evenly on both sides.
  m_x = -((size.cx - cx) / 2);
  m_y = -((size.cy - cy) / 2);
}
