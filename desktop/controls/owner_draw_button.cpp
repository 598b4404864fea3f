// The owner-drawn button (owner_draw_button.h).
#include "desktop/controls/owner_draw_button.h"

#include "desktop/controls/ui_resources.h"

namespace {

// The tip wraps at this width, so a long explanation stays readable beside the button.
constexpr int kTipWidth = 400;
// AddTool and UpdateTipText must name the same tool, and a tool with a rectangle needs an id other
// than 0.
constexpr UINT_PTR kTipTool = 1;

}  // namespace

BEGIN_MESSAGE_MAP(OwnerDrawButton, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_KILLFOCUS()
  ON_WM_CANCELMODE()
  ON_WM_ACTIVATE()
  ON_WM_ENABLE()
  ON_WM_SETCURSOR()
  ON_WM_SYSCOLORCHANGE()
  ON_WM_GETDLGCODE()
  ON_MESSAGE(BM_SETSTYLE, OnSetStyle)
  ON_MESSAGE(BM_SETCHECK, OnSetCheck)
  ON_MESSAGE(BM_GETCHECK, OnGetCheck)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

OwnerDrawButton::OwnerDrawButton() { ResetColors(FALSE); }

OwnerDrawButton::~OwnerDrawButton() {
  FreeImages();
  FreeBackground();
  if (m_tooltip.m_hWnd != nullptr) m_tooltip.DestroyWindow();
}

// The index is checked before the write; a bad one changes nothing and causes no repaint.
DWORD OwnerDrawButton::SetColor(int index, COLORREF color, BOOL repaint) {
  if (index < 0 || index >= kColorCount) return kBadIndex;
  m_colors[index] = color;
  Repaint(repaint);
  return kOk;
}

// The loop sets the first six colours, the even ones to the button face and the odd ones to the
// button text. The constructor passes FALSE because there is no window to repaint yet.
DWORD OwnerDrawButton::ResetColors(BOOL repaint) {
  for (int i = 0; i < 6; ++i) m_colors[i] = GetSysColor(i % 2 == 0 ? COLOR_BTNFACE : COLOR_BTNTEXT);
  Repaint(repaint);
  return kOk;
}

DWORD OwnerDrawButton::SetBorder(BOOL on, BOOL repaint) {
  m_border = on != FALSE;
  Repaint(repaint);
  return kOk;
}

DWORD OwnerDrawButton::SetFrame(BOOL on, BOOL repaint) {
  m_frame = on != FALSE;
  Repaint(repaint);
  return kOk;
}

DWORD OwnerDrawButton::SetFlatFocus(BOOL on, BOOL repaint) {
  m_flat_focus = on != FALSE;
  Repaint(repaint);
  return kOk;
}

// A button without a check style ignores the call and still reports kOk. The style is found in
// PreSubclassWindow, so attach the window before setting the state.
DWORD OwnerDrawButton::SetCheck(int checked, BOOL repaint) {
  if (m_check_style) {
    m_checked = checked != 0;
    Repaint(repaint);
  }
  return kOk;
}

// Dropping the old snapshot makes the next DrawItem take a new one from the parent.
DWORD OwnerDrawButton::SetTransparent(BOOL repaint) {
  m_transparent = true;
  FreeBackground();
  Repaint(repaint);
  return kOk;
}

// The bitmap must leave the DC before it is deleted, since GDI does not delete a bitmap that is
// still selected. Calling this without a snapshot does no harm, so callers need not check.
void OwnerDrawButton::FreeBackground() {
  if (m_background_dc.GetSafeHdc() != nullptr) {
    if (m_old_background != nullptr) ::SelectObject(m_background_dc.GetSafeHdc(), m_old_background);
    m_background_dc.DeleteDC();
  }
  m_old_background = nullptr;
  m_background.DeleteObject();
}

// Copies the part of the parent that lies under the button into a memory DC, from which DrawItem
// paints the background. `parent_dc` must use the parent's client coordinates, because the
// button's rectangle is converted to those.
DWORD OwnerDrawButton::UpdateBackground(CDC* parent_dc) {
  if (!m_transparent || parent_dc == nullptr || m_hWnd == nullptr) return kNoBackground;
  CRect client;
  GetClientRect(client);
  CRect window;
  GetWindowRect(window);
  GetParent()->ScreenToClient(window);
  FreeBackground();
  m_background_dc.CreateCompatibleDC(parent_dc);
  // Made compatible with the parent's DC, not the memory DC: a new memory DC holds a monochrome
  // bitmap, and the snapshot would lose its colours.
  m_background.CreateCompatibleBitmap(parent_dc, client.Width(), client.Height());
  // The handle, not the wrapper: a wrapper of a bitmap the button did not make is temporary and goes at idle time.
  m_old_background = ::SelectObject(m_background_dc.GetSafeHdc(), m_background.GetSafeHandle());
  m_background_dc.BitBlt(0, 0, client.Width(), client.Height(), parent_dc, window.left, window.top, SRCCOPY);
  return kOk;
}

void OwnerDrawButton::FreeImages() {
  for (Image& image : m_images) {
    if (image.bitmap != nullptr) DeleteObject(image.bitmap);
    if (image.mask != nullptr) DeleteObject(image.mask);
    image = Image{};
  }
}

DWORD OwnerDrawButton::SetBitmaps(UINT id1, COLORREF color1, UINT id2, COLORREF color2, UINT id3, COLORREF color3,
                                  UINT id4, COLORREF color4) {
  // One module is looked up, by id2 or else id1, and serves all four ids, so the bitmaps must sit
  // in the same module.
  const UINT module_id = id2 != 0 ? id2 : id1;
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEA(module_id), RT_BITMAP);
  auto load = [module](UINT id) -> HBITMAP {
    if (id == 0) return nullptr;
    return static_cast<HBITMAP>(LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, 0));
  };
  const UINT ids[4] = {id1, id2, id3, id4};
  HBITMAP bitmaps[4] = {};
  bool missing = false;
  for (int i = 0; i < 4; ++i) {
    bitmaps[i] = load(ids[i]);
    missing = missing || (ids[i] != 0 && bitmaps[i] == nullptr);
  }
  if (missing) {
    // An id that names no bitmap: no images at all, rather than a button showing some states only.
    for (HBITMAP bitmap : bitmaps) {
      if (bitmap != nullptr) DeleteObject(bitmap);
    }
    FreeImages();
    Repaint(TRUE);
    return kBadBitmapSize;
  }
  // The handles now belong to the other overload, which also deletes them when it fails.
  return SetBitmaps(bitmaps[0], color1, bitmaps[1], color2, bitmaps[2], color3, bitmaps[3], color4);
}

// Takes over all four handles, whatever the result. The old images are deleted first, so pass
// neither a handle the button already holds nor the same handle twice. Without bitmap1 the others
// are deleted and the button has no images. A failure in one slot removes the images of all slots.
DWORD OwnerDrawButton::SetBitmaps(HBITMAP bitmap1, COLORREF color1, HBITMAP bitmap2, COLORREF color2,
                                  HBITMAP bitmap3, COLORREF color3, HBITMAP bitmap4, COLORREF color4) {
  FreeImages();
  const HBITMAP bitmaps[4] = {bitmap1, bitmap2, bitmap3, bitmap4};
  const COLORREF colors[4] = {color1, color2, color3, color4};
  DWORD result = kOk;
  if (bitmap1 != nullptr) {
    for (int i = 0; i < 4 && result == kOk; ++i) {
      if (bitmaps[i] == nullptr) continue;
      Image& image = m_images[i];
      image.bitmap = bitmaps[i];
      image.transparent = colors[i];
      BITMAP info{};
      // Rejects a handle that is not a bitmap before its size is used for the mask.
      if (GetObjectA(bitmaps[i], sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) {
        result = kBadBitmapSize;
        break;
      }
      image.width = info.bmWidth;
      image.height = info.bmHeight;
      // The mask is white where the transparent colour is; those pixels become black in the image, so that AND
      // with the mask and OR with the image leave the background there.
      image.mask = CreateBitmap(image.width, image.height, 1, 1, nullptr);
      HDC image_dc = CreateCompatibleDC(nullptr);
      HDC mask_dc = CreateCompatibleDC(nullptr);
      if (image.mask == nullptr || image_dc == nullptr || mask_dc == nullptr) {
        if (image_dc != nullptr) DeleteDC(image_dc);
        if (mask_dc != nullptr) DeleteDC(mask_dc);
        result = kBadMask;
        break;
      }
      HGDIOBJ old_image = SelectObject(image_dc, image.bitmap);
      HGDIOBJ old_mask = SelectObject(mask_dc, image.mask);
      // Copying from colour to monochrome turns pixels of the source's background colour white and
      // the others black. With magenta as the transparent colour, a magenta pixel gives 1 in the
      // mask and a red one 0.
      SetBkColor(image_dc, image.transparent);
      BitBlt(mask_dc, 0, 0, image.width, image.height, image_dc, 0, 0, SRCCOPY);
      // Copying back from monochrome, 1 takes the background colour and 0 the text colour. Black
      // and white here make the AND blacken the magenta pixel and leave the red one as it was.
      SetBkColor(image_dc, RGB(0, 0, 0));
      SetTextColor(image_dc, RGB(255, 255, 255));
      BitBlt(image_dc, 0, 0, image.width, image.height, mask_dc, 0, 0, SRCAND);
      // Both bitmaps must be out of these DCs, because DrawBitmap selects them into another one
      // and a bitmap can be in only one DC at a time.
      SelectObject(mask_dc, old_mask);
      SelectObject(image_dc, old_image);
      DeleteDC(mask_dc);
      DeleteDC(image_dc);
    }
  }
  // Bitmaps handed in but not taken are still ours to delete.
  for (int i = 0; i < 4; ++i) {
    if (bitmaps[i] != nullptr && m_images[i].bitmap != bitmaps[i]) DeleteObject(bitmaps[i]);
  }
  // Runs after the loop above, which compares with m_images to tell taken handles from untaken
  // ones; freeing first would make it delete the taken handles again.
  if (result != kOk) FreeImages();
  Repaint(TRUE);
  return result;
}

// Gives the window the size of the normal image; text gets no room of its own. The margins stay 0
// afterwards, so text drawn later starts right at the image's edge. The -1 position is ignored
// because of SWP_NOMOVE.
DWORD OwnerDrawButton::SizeToContent() {
  if (m_images[kBitmapNormal].bitmap != nullptr && m_hWnd != nullptr) {
    m_margin_x = 0;
    m_margin_y = 0;
    SetWindowPos(nullptr, -1, -1, m_images[kBitmapNormal].width, m_images[kBitmapNormal].height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  }
  return kOk;
}

// Does nothing without a text or a window, and still reports kOk. The tool's rectangle is the
// client area at the first successful call, so give the button its size before that.
DWORD OwnerDrawButton::SetTooltipText(LPCTSTR text, BOOL activate) {
  if (text == nullptr || m_hWnd == nullptr) return kOk;
  if (m_tooltip.m_hWnd == nullptr) {
    if (!m_tooltip.Create(this)) return kOk;
    m_tooltip.Activate(FALSE);
    m_tooltip.SetMaxTipWidth(kTipWidth);
  }
  // Tested apart from the creation above, because PreTranslateMessage may have created the tip
  // window without a tool.
  if (m_tooltip.GetToolCount() == 0) {
    CRect client;
    GetClientRect(client);
    m_tooltip.AddTool(this, text, client, kTipTool);
  }
  m_tooltip.UpdateTipText(text, this, kTipTool);
  m_tooltip.Activate(activate);
  return kOk;
}

BOOL OwnerDrawButton::PreTranslateMessage(MSG* msg) {
  if (m_tooltip.m_hWnd == nullptr && m_hWnd != nullptr) {
    if (m_tooltip.Create(this)) {
      m_tooltip.Activate(FALSE);
      m_tooltip.SetMaxTipWidth(kTipWidth);
    }
  }
  // The tip does not see the button's mouse messages by itself; without the relay it would not
  // know when to appear.
  if (m_tooltip.m_hWnd != nullptr) m_tooltip.RelayEvent(msg);
  // Quick clicks count twice: the second press of a double click is a press.
  if (msg->message == WM_LBUTTONDBLCLK && msg->hwnd == m_hWnd) msg->message = WM_LBUTTONDOWN;
  return CButton::PreTranslateMessage(msg);
}

void OwnerDrawButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  // The type has to be read before ModifyStyle below overwrites it. BS_OWNERDRAW uses the same
  // bits as the check and default types, so from then on the class itself must remember whether it
  // is a check button, whether it is checked and whether it is the default.
  m_style_type = GetStyle() & 0x1F;
  m_check_style = (m_style_type & 2) != 0;
  if ((m_style_type & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
    m_default = true;
    m_style_type = 0;
  }
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW, SWP_FRAMECHANGED);
}

// Paints in layers: background, edge, image, text, focus rectangle. The state is first stored in
// members, which the helpers read, so they must not run before these assignments.
void OwnerDrawButton::DrawItem(LPDRAWITEMSTRUCT item) {
  CDC* dc = CDC::FromHandle(item->hDC);
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  // A checked button looks pressed even while the mouse is up.
  m_pressed = m_check_style ? selected || m_checked : selected;
  m_focused = (item->itemState & ODS_FOCUS) != 0;
  m_disabled = (item->itemState & ODS_DISABLED) != 0;
  const CRect rect(item->rcItem);
  // Letters are drawn without a box behind them, so the face colour or the parent's snapshot shows
  // through.
  dc->SetBkMode(TRANSPARENT);

  if (m_transparent) {
    if (m_background_dc.GetSafeHdc() == nullptr) {
      CWnd* parent = GetParent();
      if (parent != nullptr) {
        CClientDC parent_dc(parent);
        UpdateBackground(&parent_dc);
      }
    }
    if (m_background_dc.GetSafeHdc() != nullptr) {
      dc->BitBlt(0, 0, rect.Width(), rect.Height(), &m_background_dc, 0, 0, SRCCOPY);
    }
  } else {
    DrawBackground(dc, rect);
  }

  // A pressed button shows the border, or the frame if the border is off. Otherwise the border
  // appears only under the mouse, and the frame takes its place at other times.
  if (m_pressed) {
    if (m_border) {
      DrawBorder(dc, rect);
    } else if (m_frame) {
      DrawFrame(dc, rect);
    }
  } else if (m_hovered && m_border) {
    DrawBorder(dc, rect);
  } else if (m_frame) {
    DrawFrame(dc, rect);
  }

  CString text;
  GetWindowText(text);
  // DrawBitmap moves the left edge of this copy past the image, so the image must be drawn before
  // the text.
  CRect text_rect = rect;
  DrawIcon();
  if (m_images[kBitmapNormal].bitmap != nullptr) {
    dc->SetBkColor(kWhiteColor);
    DrawBitmap(dc, !text.IsEmpty(), rect, text_rect, m_pressed, m_disabled);
  }
  if (!text.IsEmpty()) DrawButtonText(dc, text, rect, text_rect, m_pressed, m_disabled);

  if (m_focused && m_flat_focus) {
    CRect focus = rect;
    focus.DeflateRect(3, 3);
    dc->DrawFocusRect(focus);
  }
}

// The first state that applies wins: disabled, pressed, hovered, focused, normal. A focused button
// under the mouse therefore shows the hover colour.
void OwnerDrawButton::DrawBackground(CDC* dc, const CRect& rect) {
  COLORREF color = m_colors[kNormalBack];
  if (m_disabled) {
    color = kDisabledFaceColor;
  } else if (m_pressed) {
    color = m_colors[kPressedBack];
  } else if (m_hovered) {
    color = m_colors[kHoverBack];
  } else if (m_focused) {
    color = m_colors[kFocusBack];
  }
  dc->FillSolidRect(rect, color);
}

// Light at the top left and shadow at the bottom right look raised; swapping the two when pressed
// makes the button look sunken.
void OwnerDrawButton::DrawBorder(CDC* dc, const CRect& rect) {
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  if (m_pressed) {
    dc->Draw3dRect(rect, shadow, highlight);
  } else {
    dc->Draw3dRect(rect, highlight, shadow);
  }
}

void OwnerDrawButton::DrawFrame(CDC* dc, const CRect& rect) {
  CBrush brush(m_pressed ? m_colors[kPressedText] : m_colors[kFrame]);
  dc->FrameRect(rect, &brush);
}

// A state without an image of its own falls back to the normal one, which the caller has checked.
// In a 100 by 30 button with a margin of 4, a 16 by 16 image beside text stands at x 4, y 7, and
// the text starts at 24; without text the image stands at x 42.
void OwnerDrawButton::DrawBitmap(CDC* dc, bool has_text, const CRect& item_rect, CRect& text_rect, bool pressed,
                                 bool disabled) {
  int slot = kBitmapNormal;
  if (disabled) {
    slot = m_images[kBitmapDisabled].bitmap != nullptr ? kBitmapDisabled : kBitmapNormal;
  } else if (pressed) {
    slot = m_images[kBitmapPressed].bitmap != nullptr ? kBitmapPressed : kBitmapNormal;
  } else if (m_hovered) {
    slot = m_images[kBitmapHovered].bitmap != nullptr ? kBitmapHovered : kBitmapNormal;
  }
  const Image& image = m_images[slot];
  int x = 0;
  if (has_text) {
    x = item_rect.left + m_margin_x;
    text_rect.left = x + image.width + m_margin_x;
  } else {
    x = item_rect.left + (item_rect.Width() - image.width) / 2;
  }
  const int y = item_rect.top + (item_rect.Height() - image.height) / 2;
  CDC memory;
  memory.CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, image.mask);
  // These colours replace the mask's bits during the copy: 0 becomes black and clears the pixel, 1
  // becomes white and keeps the background. The OR with the image then fills only the cleared
  // pixels.
  const COLORREF old_text = dc->SetTextColor(RGB(0, 0, 0));
  const COLORREF old_back = dc->SetBkColor(kWhiteColor);
  dc->BitBlt(x, y, image.width, image.height, &memory, 0, 0, SRCAND);
  SelectObject(memory, image.bitmap);
  dc->BitBlt(x, y, image.width, image.height, &memory, 0, 0, SRCPAINT);
  dc->SetTextColor(old_text);
  dc->SetBkColor(old_back);
  // The images outlive this DC and must not stay selected in it.
  SelectObject(memory, old);
  memory.DeleteDC();
}

void OwnerDrawButton::DrawButtonText(CDC* dc, const CString& text, const CRect&, const CRect& text_rect,
                                     bool pressed, bool disabled) {
  CRect measured = text_rect;
  // Only measures: the rectangle becomes the size of the wrapped text, and nothing is drawn.
  dc->DrawText(text, measured, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
  CRect centred = measured;
  // For a text area from x 24 to 96 and 30 high, a text of 40 by 13 moves right by 16 and down by
  // 8. Text higher than the area gets a negative shift and sticks out equally at the top and
  // bottom.
  centred.OffsetRect((text_rect.Width() - measured.Width()) / 2 + text_rect.left - measured.left,
                     (text_rect.Height() - measured.Height()) / 2 + text_rect.top - measured.top);
  if (disabled) {
    dc->SetTextColor(kDisabledTextColor);
  } else if (pressed) {
    dc->SetTextColor(m_colors[kPressedText]);
    dc->SetBkColor(m_colors[kPressedBack]);
  } else if (m_hovered) {
    dc->SetTextColor(m_colors[kHoverText]);
    dc->SetBkColor(m_colors[kHoverBack]);
  } else {
    dc->SetTextColor(m_colors[kNormalText]);
    dc->SetBkColor(m_colors[kNormalBack]);
  }
  dc->DrawText(text, centred, DT_WORDBREAK | DT_CENTER);
}

// Several messages can end the same hover; the early return keeps the later ones from repainting
// again.
void OwnerDrawButton::EndHover() {
  if (!m_hovered) return;
  m_hovered = false;
  if (m_hWnd != nullptr) Invalidate();
}

void OwnerDrawButton::OnMouseMove(UINT flags, CPoint point) {
  Default();
  // A drag that began elsewhere does not light the button as it passes over it.
  if ((flags & MK_LBUTTON) != 0 && !m_hovered) return;
  CPoint screen = point;
  ClientToScreen(&screen);
  // While the button is held down it has the mouse capture and gets moves from outside its area
  // too, so the window under the pointer is looked up.
  const HWND under = ::WindowFromPoint(screen);
  if (under == m_hWnd && (m_always_track || ::GetActiveWindow() != nullptr)) {
    if (!m_hovered) {
      m_hovered = true;
      Invalidate();
      // A leave request is good for one WM_MOUSELEAVE only, so it is made again at the start of
      // each hover.
      TRACKMOUSEEVENT track{};
      track.cbSize = sizeof track;
      track.dwFlags = TME_LEAVE;
      track.hwndTrack = m_hWnd;
      ::TrackMouseEvent(&track);
    }
  } else {
    EndHover();
  }
}

void OwnerDrawButton::OnMouseLeave() {
  EndHover();
  Default();
}

void OwnerDrawButton::OnKillFocus(CWnd*) {
  Default();
  EndHover();
}

void OwnerDrawButton::OnCancelMode() {
  Default();
  EndHover();
}

void OwnerDrawButton::OnActivate(UINT state, CWnd*, BOOL) {
  Default();
  if (state == WA_INACTIVE) EndHover();
}

// A disabled window cannot take keys, so the focus goes to the next tab stop. GetNextDlgTabItem
// can come back to this button when there is no other; then the parent gets the focus.
void OwnerDrawButton::OnEnable(BOOL enable) {
  Default();
  if (!enable) {
    CWnd* parent = GetParent();
    if (parent != nullptr) {
      CWnd* next = parent->GetNextDlgTabItem(this);
      if (next != nullptr && next->m_hWnd != m_hWnd) {
        next->SetFocus();
      } else {
        parent->SetFocus();
      }
    }
    EndHover();
  }
}

BOOL OwnerDrawButton::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }

void OwnerDrawButton::OnSysColorChange() {
  Default();
  // The snapshot was painted in the old system colours, so it goes before the repaint that
  // ResetColors asks for.
  FreeBackground();
  ResetColors(TRUE);
}

UINT OwnerDrawButton::OnGetDlgCode() {
  UINT code = static_cast<UINT>(Default());
  // The dialog finds its default button through these two bits. An owner-drawn type does not carry
  // them, so they are replaced according to m_default.
  code &= ~static_cast<UINT>(DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
  return code | static_cast<UINT>(m_default ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

// A dialog moves the default mark by sending a new style. BS_DEFPUSHBUTTON sets m_default, but
// what goes on to Windows is BS_OWNERDRAW with the other bits kept; otherwise the button would
// stop being drawn by DrawItem.
LRESULT OwnerDrawButton::OnSetStyle(WPARAM style, LPARAM redraw) {
  const UINT type = static_cast<UINT>(style) & BS_TYPEMASK;
  if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) m_default = type == BS_DEFPUSHBUTTON;
  const WPARAM owner_drawn = (style & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW;
  return DefWindowProc(BM_SETSTYLE, owner_drawn, redraw);
}

LRESULT OwnerDrawButton::OnSetCheck(WPARAM check, LPARAM) {
  if (m_check_style) {
    // There is no third look: an indeterminate state is kept as checked, and OnGetCheck then
    // answers BST_CHECKED.
    m_checked = check == BST_CHECKED || check == BST_INDETERMINATE;
    Invalidate();
  }
  return 0;
}

LRESULT OwnerDrawButton::OnGetCheck(WPARAM, LPARAM) { return m_checked ? BST_CHECKED : BST_UNCHECKED; }

// An owner-drawn button does not change its check state by itself, so it is flipped here, before
// the parent handles the click and may ask for it.
BOOL OwnerDrawButton::OnClicked() {
  SetFocus();
  if (m_check_style) {
    m_checked = !m_checked;
    Invalidate();
  }
  // FALSE: the parent gets the click as well.
  return FALSE;
}

// A hollow brush fills nothing, so no background colour flashes up before DrawItem paints.
HBRUSH OwnerDrawButton::CtlColor(CDC*, UINT) { return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)); }
