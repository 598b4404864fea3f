// The standard-maps panel and the schematic view: created with the frame and given their places in the splitter,
// but no mode shows them; the panel's one button returns to the main menu.
#pragma once

#include "desktop/loxbridgezed/panel_owner.h"
#include "desktop/shell/form_view.h"
#include "platform/mfc/afx.h"

class CStdMapsAction : public CQuorvilFormView {
  DECLARE_DYNCREATE(CStdMapsAction)

 public:
  CStdMapsAction();

  void SetOwner(PanelOwner* owner) { m_owner = owner; }

 protected:
  BOOL OnCommand(WPARAM w_param, LPARAM l_param) override;

 private:
  PanelOwner* m_owner = nullptr;
};

class CStdMapsView : public CView {
  DECLARE_DYNCREATE(CStdMapsView)

 public:
  void OnDraw(CDC* dc) override;
};
