// The picture beside the POI panel: a generated GIF centred in the view on the view's deep blue.
#pragma once

#include "desktop/controls/ui_resources.h"
#include "platform/mfc/afx.h"

class CPoisView : public CView {
  DECLARE_DYNCREATE(CPoisView)

 public:
  CPoisView();

  void OnDraw(CDC* dc) override;
  CPoint PictureOrigin() const { return CPoint(m_x, m_y); }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  GifPicture m_picture;
  int m_x = 0;
  int m_y = 0;
};
