// The push and check button of the desktop programs and the progress window: a CButton subclass attached to a
// button of a dialog template (or created), drawn flat in nine colours, lit while the mouse is over it, with up to
// four state bitmaps drawn with a transparent colour, an optional copy of the parent's background under it, and a
// tool tip. A button whose style is a check-box style toggles on its click; every click is then passed on to the
// parent as well.
#pragma once

#include "platform/mfc/afx.h"

class OwnerDrawButton : public CButton {
 public:
  // Colour indices.
  static constexpr int kHoverBack = 0;
  static constexpr int kHoverText = 1;
  static constexpr int kNormalBack = 2;
  static constexpr int kNormalText = 3;
  static constexpr int kFocusBack = 4;
  static constexpr int kFocusText = 5;  // kept, never drawn
  static constexpr int kPressedBack = 6;
  static constexpr int kPressedText = 7;  // also the frame of a pressed button
  static constexpr int kFrame = 8;
  static constexpr int kColorCount = 9;
  // Bitmap slots.
  static constexpr int kBitmapNormal = 0;
  static constexpr int kBitmapHovered = 1;
  static constexpr int kBitmapPressed = 2;
  static constexpr int kBitmapDisabled = 3;
  // Results of the setters.
  static constexpr DWORD kOk = 0;
  static constexpr DWORD kBadBitmapSize = 1;
  static constexpr DWORD kBadMask = 2;
  static constexpr DWORD kBadIndex = 3;
  static constexpr DWORD kNoBackground = 5;

  OwnerDrawButton();
  ~OwnerDrawButton() override;

  DWORD SetColor(int index, COLORREF color, BOOL repaint = TRUE);
  COLORREF GetColor(int index) const { return index >= 0 && index < kColorCount ? m_colors[index] : 0; }
  DWORD ResetColors(BOOL repaint = TRUE);
  DWORD SetBorder(BOOL on, BOOL repaint = TRUE);
  DWORD SetFrame(BOOL on, BOOL repaint = TRUE);
  DWORD SetFlatFocus(BOOL on, BOOL repaint = TRUE);
  // Check-style buttons only.
  DWORD SetCheck(int checked, BOOL repaint = TRUE);
  int GetCheck() const { return m_checked ? 1 : 0; }
  bool IsCheckStyle() const { return m_check_style; }
  bool IsDefault() const { return m_default; }
  bool IsHovered() const { return m_hovered; }
  DWORD SetTransparent(BOOL repaint = TRUE);
  // Copies the parent's pixels under the button from `parent_dc` (the parent's client coordinates).
  DWORD UpdateBackground(CDC* parent_dc);
  // Bitmap resources by id (0: none), found in the module that holds `id2`, else the one holding `id1`; an id that
  // names no bitmap leaves the button without images (1).
  DWORD SetBitmaps(UINT id1, COLORREF color1, UINT id2 = 0, COLORREF color2 = 0, UINT id3 = 0, COLORREF color3 = 0,
                   UINT id4 = 0, COLORREF color4 = 0);
  // Takes the bitmaps (deleted with the button); without bitmap 1 nothing is set. On any failure all images go.
  DWORD SetBitmaps(HBITMAP bitmap1, COLORREF color1, HBITMAP bitmap2 = nullptr, COLORREF color2 = 0,
                   HBITMAP bitmap3 = nullptr, COLORREF color3 = 0, HBITMAP bitmap4 = nullptr, COLORREF color4 = 0);
  bool HasBitmaps() const { return m_images[kBitmapNormal].bitmap != nullptr; }
  DWORD SizeToContent();
  // Null text: nothing happens.
  DWORD SetTooltipText(LPCTSTR text, BOOL activate = TRUE);
  CToolTipCtrl* ToolTip() { return m_tooltip.m_hWnd != nullptr ? &m_tooltip : nullptr; }

  void DrawItem(LPDRAWITEMSTRUCT item) override;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void PreSubclassWindow() override;
  virtual void DrawBackground(CDC* dc, const CRect& rect);
  virtual void DrawBorder(CDC* dc, const CRect& rect);
  virtual void DrawFrame(CDC* dc, const CRect& rect);
  virtual void DrawIcon() {}
  virtual void DrawBitmap(CDC* dc, bool has_text, const CRect& item_rect, CRect& text_rect, bool pressed,
                          bool disabled);
  virtual void DrawButtonText(CDC* dc, const CString& text, const CRect& item_rect, const CRect& text_rect,
                              bool pressed, bool disabled);

  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg void OnCancelMode();
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  afx_msg void OnEnable(BOOL enable);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  afx_msg void OnSysColorChange();
  afx_msg UINT OnGetDlgCode();
  afx_msg LRESULT OnSetStyle(WPARAM style, LPARAM redraw);
  afx_msg LRESULT OnSetCheck(WPARAM check, LPARAM);
  afx_msg LRESULT OnGetCheck(WPARAM, LPARAM);
  afx_msg BOOL OnClicked();
  afx_msg HBRUSH CtlColor(CDC* dc, UINT type);
  DECLARE_MESSAGE_MAP()

 private:
  struct Image {
    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
    HBITMAP mask = nullptr;
    COLORREF transparent = 0;
  };
  void EndHover();
  void FreeImages();
  void FreeBackground();
  void Repaint(BOOL repaint) {
    if (repaint && m_hWnd != nullptr) Invalidate();
  }

  int m_margin_x = 3;
  int m_margin_y = 3;
  bool m_flat = true;
  bool m_hovered = false;
  bool m_pressed = false;
  bool m_focused = false;
  bool m_disabled = false;
  bool m_transparent = false;
  bool m_default = false;
  bool m_check_style = false;
  bool m_checked = false;
  bool m_border = true;
  bool m_frame = false;
  bool m_flat_focus = true;
  COLORREF m_colors[kColorCount]{};
  bool m_always_track = true;
  CToolTipCtrl m_tooltip;
  CDC m_background_dc;
  CBitmap m_background;
  HGDIOBJ m_old_background = nullptr;
  Image m_images[4];
  UINT m_style_type = 0;
};
