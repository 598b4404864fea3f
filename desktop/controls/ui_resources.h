// The desktop look: the colours of every panel and dialog, the process-wide fonts and brushes (UiResources), the
// colour answers and button schemes built from them (PanelColors), and GIF pictures stored as program resources
// (GifPicture). Both desktop programs and the progress window draw with these, through the one desktop_kit
// library, so a process holds one set of fonts.
#pragma once

#include "platform/controls/ole_picture.h"
#include "platform/mfc/afx.h"

// Colours of the look.
constexpr COLORREF kPanelColor = RGB(92, 126, 171);   // panel and dialog background, button face
constexpr COLORREF kFrameColor = RGB(75, 105, 146);   // frames, hover, filled text boxes
constexpr COLORREF kPaleColor = RGB(221, 236, 223);   // button text and frame
constexpr COLORREF kDarkColor = RGB(50, 64, 101);     // edit text, pressed button face
constexpr COLORREF kAmberColor = RGB(255, 204, 0);    // text of a pressed button
constexpr COLORREF kWhiteColor = RGB(255, 255, 255);  // text on panels, edit background
// A disabled owner-drawn button, whatever its scheme.
constexpr COLORREF kDisabledFaceColor = RGB(65, 80, 101);
constexpr COLORREF kDisabledTextColor = RGB(165, 180, 201);

class OwnerDrawButton;

// The fonts and brushes of the look, made on first use and deleted at process exit. Slots 0 to 5: Verdana of 10,
// 11 and 12 pixels, each normal then bold; 6 to 8: the three WingDings fonts (made, never drawn: the layer falls
// back to its default face); 9: the panel brush; 10: the white brush.
class UiResources {
 public:
  static constexpr int kObjectCount = 11;
  // Font types of GetFont.
  static constexpr int kBold = 0;
  static constexpr int kNormal = 1;
  static constexpr int kWingDings = 2;
  static constexpr int kWingDings2 = 3;
  static constexpr int kWingDings3 = 4;

  static UiResources& Instance();
  UiResources(const UiResources&) = delete;
  UiResources& operator=(const UiResources&) = delete;

  // Types 2, 3 and 4: the WingDings fonts whatever the size. Otherwise size 0, 1, 2 is Verdana 10, 11, 12 pixels,
  // bold for type 0 and normal for any other type; a size outside 0 to 2 gives null.
  CFont* GetFont(int type, int size);
  CBrush* PanelBrush() { return &m_panel_brush; }
  CBrush* WhiteBrush() { return &m_white_brush; }
  // The object of a slot (0 to 10), null outside.
  CGdiObject* Object(int slot);

 private:
  UiResources();
  ~UiResources();
  CFont m_fonts[9];
  CBrush m_panel_brush;
  CBrush m_white_brush;
};

// The colour operations of the look, on the one UiResources instance.
class PanelColors {
 public:
  // WM_CTLCOLOR of panels and dialogs: edits dark on white, list boxes and statics white on the panel, the dialog
  // itself the panel; null for any other kind (the caller falls back to its default handling).
  static HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
  // Scheme 0 (pale text), 1 (white text) or 2 (frame-coloured face); any other number sets only colour 8 and the
  // switches (focus rectangle on, border off, frame on). Each setting repaints.
  static void ApplyToButton(OwnerDrawButton& button, int scheme);
};

// A GIF (or BMP) picture held as an OLE picture object, loaded from a resource of the program's own module.
class GifPicture {
 public:
  GifPicture() = default;
  ~GifPicture();
  GifPicture(const GifPicture&) = delete;
  GifPicture& operator=(const GifPicture&) = delete;

  // Releases a loaded picture first; true when the resource `name` of type `type` gave a picture. A missing, empty
  // or damaged resource leaves the object empty.
  bool Load(const CString& type, const CString& name);
  // The whole picture at (x, y) in its natural size; false without a picture or when rendering fails.
  bool Draw(CDC* dc, int x, int y);
  // The whole picture stretched into the pixel rectangle.
  bool Draw(CDC* dc, int x, int y, int width, int height);
  // Pixels at the DC's resolution; (0, 0) without a picture.
  CSize GetSize(CDC* dc) const;
  bool IsLoaded() const { return m_picture != nullptr; }

 private:
  void Release();
  IPicture* m_picture = nullptr;
};
