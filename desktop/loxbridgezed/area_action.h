// The area panel beside the map view: the size of the marked area and the estimate of its extract, the estimate on
// request or automatically, the name of the new map and the start of its export through the frame.
#pragma once

#include "desktop/controls/owner_draw_button.h"
#include "desktop/controls/text_controls.h"
#include "desktop/loxbridgezed/panel_owner.h"
#include "desktop/shell/form_view.h"
#include "foundation/signal.h"

// Width and height in km of a marked area (degrees), each cut to whole hundreds of metres.
struct AreaSize {
  double width_km;
  double height_km;
};
AreaSize MarkedAreaSize(double x1, double y1, double x2, double y2);
// " %.0fkm x %.0fkm = %.0fkm²" of a size, in the program's 8-bit texts.
CString AreaSizeText(const AreaSize& size);

class CAreaAction : public CQuorvilFormView {
  DECLARE_DYNCREATE(CAreaAction)

 public:
  CAreaAction();
  ~CAreaAction() override;

  HandlerList& Links() { return m_links; }
  void SetOwner(PanelOwner* owner) { m_owner = owner; }
  Signal<bool> AutoEstimateChanged;
  Signal<float*> EstimateRequested;
  Signal<> FocusMapRequested;

  void OnInitialUpdate() override;
  void LoadTexts();
  void OnLanguageChanged(int) { LoadTexts(); }
  void OnSelectionChanged(float x1, float y1, float x2, float y2, float megabytes);
  void OnBusy(bool busy);
  void OnBusyChanged(bool busy) { OnBusy(busy); }
  void OnExportRunning(bool running) { OnBusy(running); }
  HBRUSH ControlColor(CDC* dc, CWnd* control, UINT type) override;

  CString m_map_name;
  int m_auto_estimate = 0;
  float Estimate() const { return m_estimate; }
  const MessageText& SizeBlock() const { return m_size_block; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnDraw(CDC* dc) override;
  BOOL OnCommand(WPARAM w_param, LPARAM l_param) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  void OnCreateMap();
  void OnEstimate();
  void OnAutoEstimate();
  void ShowEstimateLine();
  void RepaintSizeBlock();

  HandlerList m_links;
  PanelOwner* m_owner = nullptr;
  OwnerDrawButton m_create;
  OwnerDrawButton m_main_menu;
  OwnerDrawButton m_help;
  OwnerDrawButton m_estimate_button;
  bool m_initialised = false;
  float m_estimate = -1.0f;
  TextLabel m_title;
  MessageText m_size_block{2};
  TextLabel m_name_prompt;
  CBrush m_check_brush;
  CString m_size_prefix;
  CString m_estimate_prefix;
  CString m_unknown;
};
