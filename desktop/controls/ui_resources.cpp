// Fonts, brushes, colour answers and GIF pictures of the desktop look (ui_resources.h).
#include "desktop/controls/ui_resources.h"

#include <cstring>

#include "desktop/controls/owner_draw_button.h"

namespace {

// One row holds the LOGFONT fields that differ between the fonts. A negative height asks GDI for a
// character height, not a cell height, so -11 means characters of 11 units.
struct FontRow {
  const char* face;
  int height;
  int weight;
};

// A row's position is its slot number: GetFont and Object index m_fonts directly, so the rows must
// keep this order, with each Verdana size as normal then bold.
constexpr FontRow kFontRows[9] = {
    {"Verdana", -10, FW_NORMAL},    {"Verdana", -10, FW_BOLD},       {"Verdana", -11, FW_NORMAL},
    {"Verdana", -11, FW_BOLD},      {"Verdana", -12, FW_NORMAL},     {"Verdana", -12, FW_BOLD},
    {"WingDings", -26, FW_NORMAL},  {"WingDings 2", -24, FW_NORMAL}, {"WingDings 3", -25, FW_NORMAL},
};

// A HIMETRIC unit is 0.01 mm, and an inch is 25.4 mm.
constexpr LONG kHimetricPerInch = 2540;

}  // namespace

UiResources& UiResources::Instance() {
  // Made on first use, deleted at process exit after every window is gone.
  static UiResources instance;
  return instance;
}

UiResources::UiResources() {
  for (int i = 0; i < 9; ++i) {
    LOGFONTA font{};
    font.lfHeight = kFontRows[i].height;
    font.lfWeight = kFontRows[i].weight;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH;
    // At most 31 characters are copied; the zeroed LOGFONT keeps the last byte as terminator.
    std::strncpy(font.lfFaceName, kFontRows[i].face, sizeof font.lfFaceName - 1);
    m_fonts[i].CreateFontIndirect(&font);
  }
  m_panel_brush.CreateSolidBrush(kPanelColor);
  m_white_brush.CreateSolidBrush(kWhiteColor);
}

UiResources::~UiResources() = default;

CFont* UiResources::GetFont(int type, int size) {
  switch (type) {
    case kWingDings: return &m_fonts[6];
    case kWingDings2: return &m_fonts[7];
    case kWingDings3: return &m_fonts[8];
    default: break;
  }
  if (size < 0 || size > 2) return nullptr;
  // Example: kBold with size 1 gives 1 * 2 + 1 = 3, the bold -11 row.
  return &m_fonts[size * 2 + (type == kBold ? 1 : 0)];
}

CGdiObject* UiResources::Object(int slot) {
  if (slot >= 0 && slot < 9) return &m_fonts[slot];
  if (slot == 9) return &m_panel_brush;
  if (slot == 10) return &m_white_brush;
  return nullptr;
}

// The brushes returned stay owned by UiResources, so the caller must not delete them. An unhandled
// kind leaves the DC untouched.
HBRUSH PanelColors::OnCtlColor(CDC* dc, CWnd*, UINT kind) {
  UiResources& resources = UiResources::Instance();
  switch (kind) {
    case CTLCOLOR_EDIT:
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(kDarkColor);
      return *resources.WhiteBrush();
    case CTLCOLOR_LISTBOX:
    case CTLCOLOR_STATIC:
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(kWhiteColor);
      return *resources.PanelBrush();
    case CTLCOLOR_DLG:
      dc->SetBkMode(TRANSPARENT);
      return *resources.PanelBrush();
    default:
      return nullptr;
  }
}

// A column of the table is the button's colour index, so the order within a row matters. Colour 8
// is the same for every scheme and is set apart from the table.
void PanelColors::ApplyToButton(OwnerDrawButton& button, int scheme) {
  struct Scheme {
    COLORREF colors[8];
  };
  static constexpr Scheme kSchemes[3] = {
      {{kFrameColor, kWhiteColor, kPanelColor, kPaleColor, kPanelColor, kPaleColor, kDarkColor, kAmberColor}},
      {{kFrameColor, kWhiteColor, kPanelColor, kWhiteColor, kPanelColor, kWhiteColor, kDarkColor, kAmberColor}},
      {{kFrameColor, kWhiteColor, kFrameColor, kWhiteColor, kFrameColor, kWhiteColor, kFrameColor, kWhiteColor}},
  };
  if (scheme >= 0 && scheme < 3) {
    for (int i = 0; i < 8; ++i) button.SetColor(i, kSchemes[scheme].colors[i], TRUE);
  }
  button.SetColor(8, kPaleColor, TRUE);
  button.SetFlatFocus(TRUE, TRUE);
  button.SetBorder(FALSE, TRUE);
  button.SetFrame(TRUE, TRUE);
}

GifPicture::~GifPicture() { Release(); }

// Clearing the pointer makes a second call harmless; both Load and the destructor come through
// here.
void GifPicture::Release() {
  if (m_picture != nullptr) m_picture->Release();
  m_picture = nullptr;
}

// Copies the resource into global memory, wraps that in a stream and lets OLE decode it. Since the
// old picture goes first, every early return leaves the object empty.
bool GifPicture::Load(const CString& type, const CString& name) {
  Release();
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC resource = FindResourceA(module, name, type);
  if (resource == nullptr) return false;
  const DWORD size = SizeofResource(module, resource);
  // A failed LoadResource passes null on to LockResource, which returns null, so the one check
  // below covers both.
  const void* bytes = LockResource(LoadResource(module, resource));
  if (bytes == nullptr || size == 0) return false;
  // CreateStreamOnHGlobal needs a movable block.
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, size);
  if (global == nullptr) return false;
  void* copy = GlobalLock(global);
  if (copy == nullptr) {
    GlobalFree(global);
    return false;
  }
  std::memcpy(copy, bytes, size);
  GlobalUnlock(global);
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, which frees it on its final release. Only when no stream
  // was made must it be freed here.
  if (FAILED(CreateStreamOnHGlobal(global, TRUE, &stream))) {
    GlobalFree(global);
    return false;
  }
  void* picture = nullptr;
  const HRESULT loaded = OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture, &picture);
  // Released before the result is checked, so success and failure both drop this reference.
  stream->Release();
  if (FAILED(loaded) || picture == nullptr) return false;
  m_picture = static_cast<IPicture*>(picture);
  return true;
}

CSize GifPicture::GetSize(CDC* dc) const {
  if (m_picture == nullptr || dc == nullptr) return CSize(0, 0);
  OLE_XSIZE_HIMETRIC width = 0;
  OLE_YSIZE_HIMETRIC height = 0;
  m_picture->get_Width(&width);
  m_picture->get_Height(&height);
  // Example: a width of 1270 at 96 pixels per inch gives 1270 * 96 / 2540 = 48 pixels.
  return CSize(MulDiv(width, dc->GetDeviceCaps(LOGPIXELSX), kHimetricPerInch),
               MulDiv(height, dc->GetDeviceCaps(LOGPIXELSY), kHimetricPerInch));
}

bool GifPicture::Draw(CDC* dc, int x, int y) {
  const CSize size = GetSize(dc);
  // Without a picture the size is (0, 0), and the overload's own null check returns false.
  return Draw(dc, x, y, size.cx, size.cy);
}

bool GifPicture::Draw(CDC* dc, int x, int y, int width, int height) {
  if (m_picture == nullptr || dc == nullptr) return false;
  OLE_XSIZE_HIMETRIC picture_width = 0;
  OLE_YSIZE_HIMETRIC picture_height = 0;
  m_picture->get_Width(&picture_width);
  m_picture->get_Height(&picture_height);
  // HIMETRIC source coordinates run upwards, so the source starts at the picture's full height and
  // extends by a negative height; otherwise the image would come out upside down.
  return SUCCEEDED(m_picture->Render(*dc, x, y, width, height, 0, picture_height, picture_width, -picture_height,
                                     nullptr));
}
