// The standard-maps panel and the schematic view (std_maps.h).
#include "desktop/loxbridgezed/std_maps.h"

#include "desktop/resources/loxbridgezed_resources.h"

namespace dr = desktop_resources;

// Turns a click on the panel's menu button into a call to its owner, and draws the schematic
// view's fixed caption.
IMPLEMENT_DYNCREATE(CStdMapsAction, CQuorvilFormView)

CStdMapsAction::CStdMapsAction() : CQuorvilFormView(dr::kIddStdMapsAction) {}

BOOL CStdMapsAction::OnCommand(WPARAM w_param, LPARAM l_param) {
  if (LOWORD(w_param) == dr::kIdcMainMenu && HIWORD(w_param) == BN_CLICKED) {
    // Without an owner the click still counts as handled and does nothing.
    if (m_owner != nullptr) m_owner->ShowMainMenu();
    return TRUE;
  }
  return CQuorvilFormView::OnCommand(w_param, l_param);
}

IMPLEMENT_DYNCREATE(CStdMapsView, CView)

void CStdMapsView::OnDraw(CDC* dc) { dc->TextOut(20, 20, "Schematische Kartenansicht"); }
