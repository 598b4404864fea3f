// Bitmaps, metafiles and text faces of the toolkit's pictures.
#include "handheld/toolkit/bitmap_image.h"

#include <string>

#include "handheld/frame/shell_wrappers.h"
#include "handheld/toolkit/picture_problems.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user_types.h"
#include "platform/wince/shell.h"

namespace {

// COLORREF keeps blue in the high byte: 0x78571E is red 30, green 87, blue 120.
constexpr COLORREF kFaceFrame = 0x78571E;
constexpr COLORREF kFaceFill = 0xC3B08B;
constexpr COLORREF kWhite = 0xFFFFFF;
// DT_VCENTER has an effect only together with DT_SINGLELINE.
constexpr UINT kSingleLineCentred = DT_SINGLELINE | DT_VCENTER;

// A selected radio face keeps white text because its dot shows the selection; other faces change
// colour. Disabled marker faces use the same grey as MarkerColour, so text and marker match.
COLORREF TextColour(const ButtonFace& face, int state) {
  switch (state) {
    case kFaceSelected: return face.radio ? kWhite : 0x06AFF4;
    case kFaceFocused: return 0x00B4FF;
    case kFaceDisabled: return face.mode != ButtonFace::kPlain ? 0x6E6E6E : 0xC0C0C0;
    default: return kWhite;
  }
}

COLORREF MarkerColour(int state) {
  switch (state) {
    case kFaceFocused: return 0x00B4FF;
    case kFaceDisabled: return 0x6E6E6E;
    default: return 0x06AFF4;
  }
}

// Folds ASCII letters only, which is enough for the extensions compared below and does not depend
// on the locale.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

// Caption and state are ignored here; classes with a text face override this.
bool Image::DrawButton(HDC dc, const RECT& rect, const std::u16string&, int) { return Draw(dc, rect, SRCCOPY, false); }

BitmapHolder::~BitmapHolder() {
  // The transparent form was made from m_bitmap, so it goes first; left to the member destructors
  // it would outlive the bitmap.
  m_transparent.reset();
  if (m_bitmap != nullptr) DeleteObject(m_bitmap);
}

void BitmapHolder::EnsureLoaded() {
  if (m_tried) return;
  // Set before loading, so a failed picture is neither loaded nor reported again at each paint.
  m_tried = true;
  m_bitmap = Load();
  BITMAP info{};
  // A bitmap without a usable size counts as missing: it is deleted, and m_size stays 0 x 0.
  if (m_bitmap == nullptr || GetObjectW(m_bitmap, sizeof(info), &info) == 0 || info.bmWidth <= 0 ||
      info.bmHeight <= 0) {
    if (m_bitmap != nullptr) DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    ReportPictureProblem(Describe());
    return;
  }
  m_size = SIZE{info.bmWidth, info.bmHeight};
}

// The handle stays the holder's, which deletes it in its destructor; it is null after a failed
// load.
HBITMAP BitmapHolder::Bitmap() {
  EnsureLoaded();
  return m_bitmap;
}

SIZE BitmapHolder::GetSize() {
  EnsureLoaded();
  return m_size;
}

bool BitmapHolder::Draw(HDC dc, const RECT& rect, DWORD rop, bool transparent) {
  EnsureLoaded();
  if (m_bitmap == nullptr) return false;
  // The transparent way ignores `rop`. The keyed form is built on the first such draw and kept for
  // later ones.
  if (transparent) {
    if (m_transparent == nullptr) {
      m_transparent = std::make_unique<TransparentBitmap>(m_bitmap, TransparentBitmap::kCornerKey);
    }
    DrawTransparentStretched(m_transparent->Picture(), dc, rect);
    return true;
  }
  HDC memory = CreateCompatibleDC(dc);
  if (memory == nullptr) return false;
  HGDIOBJ old = SelectObject(memory, m_bitmap);
  const BOOL drawn = StretchBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory, 0, 0,
                                m_size.cx, m_size.cy, rop);
  // The bitmap must leave the memory DC before that DC is deleted; while selected it could not be
  // selected elsewhere or deleted.
  SelectObject(memory, old);
  DeleteDC(memory);
  return drawn != FALSE;
}

HBITMAP ResourceBitmap::Load() {
  // A null module would make LoadBitmapW look among the system's predefined bitmaps.
  if (m_instance == nullptr) return nullptr;
  return LoadBitmapW(m_instance, MAKEINTRESOURCEW(m_id));
}

std::u16string ResourceBitmap::Describe() const {
  const std::string number = std::to_string(m_id);
  return u"bitmap resource " + std::u16string(number.begin(), number.end());
}

HBITMAP FileBitmap::Load() { return SHLoadDIBitmap(m_path.c_str()); }

bool IsBitmapName(const std::u16string& name) {
  const size_t dot = name.rfind(u'.');
  // The last dot and three letters make 4: "back.BMP" has its dot at 4 and size 8. "a.b.2bp" is
  // judged by its last dot, and a name without a dot is no bitmap.
  if (dot == std::u16string::npos || name.size() - dot != 4) return false;
  std::u16string extension;
  for (size_t i = dot + 1; i < name.size(); ++i) extension += Lower(name[i]);
  return extension == u"bmp" || extension == u"2bp";
}

// m_bitmap_flag is declared before m_name, so IsBitmapName reads `name` before it is moved from.
// Keep that order of the members.
BitmapImage::BitmapImage(std::u16string folder, std::u16string name)
    : m_bitmap_flag(IsBitmapName(name)), m_folder(std::move(folder)), m_name(std::move(name)) {}

BitmapImage::BitmapImage(HINSTANCE instance, WORD id) : m_bitmap_flag(true), m_instance(instance), m_resource_id(id) {}

// Made on first use and kept until SetName. A non-zero resource id chooses the resource; otherwise
// folder and name are joined without adding a separator.
BitmapHolder* BitmapImage::Holder() {
  if (m_holder == nullptr) {
    if (m_resource_id != 0) {
      m_holder = std::make_unique<ResourceBitmap>(m_instance, m_resource_id);
    } else {
      m_holder = std::make_unique<FileBitmap>(m_folder + m_name);
    }
  }
  return m_holder.get();
}

bool BitmapImage::Draw(HDC dc, const RECT& rect, DWORD rop, bool transparent) {
  if (m_bitmap_flag) return Holder()->Draw(dc, rect, rop, transparent);
  // A metafile is tried once for each name. It is played into `rect` without regard to `rop` or
  // `transparent`.
  if (!m_metafile_tried) {
    m_metafile_tried = true;
    m_metafile = std::make_unique<EmfPicture>();
    const std::u16string path = m_folder + m_name;
    if (!m_metafile->Load(path.c_str())) ReportPictureProblem(path);
  }
  return m_metafile->Draw(dc, rect);
}

// A metafile answers 0 x 0 without being loaded.
SIZE BitmapImage::GetSize() { return m_bitmap_flag ? Holder()->GetSize() : SIZE{0, 0}; }

bool BitmapImage::SetName(const std::u16string& name) {
  // A resource picture always takes the new name. Its folder is empty, so that name has to be a
  // whole path.
  if (name == m_name && m_resource_id == 0) return false;
  // Everything loaded from the old name is dropped, and clearing the tried flag lets the next draw
  // load, and if need be report, the new file.
  m_holder.reset();
  m_metafile.reset();
  m_metafile_tried = false;
  m_resource_id = 0;
  m_name = name;
  m_bitmap_flag = IsBitmapName(name);
  return true;
}

void ButtonFace::Draw(HDC dc, const RECT& rect, const std::u16string& text, int state) const {
  RECT box = rect;
  // A run of CR and LF counts as one break: "Start\r\nNow" gives "Start" and "Now", while
  // "Start\r\n" stays one line over the full height.
  const size_t line_end = text.find_first_of(u"\r\n");
  const std::u16string first = text.substr(0, line_end);
  std::u16string second;
  if (line_end != std::u16string::npos) {
    const size_t rest = text.find_first_not_of(u"\r\n", line_end);
    if (rest != std::u16string::npos) second = text.substr(rest);
  }
  if (!second.empty()) box.bottom = box.top + (box.bottom - box.top) / 2;
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF old_colour = GetTextColor(dc);
  LONG text_left = box.left;
  if (radio) {
    // The circle is six eighths of the box high and as wide: for a height of 40, d is 5, the
    // circle 30 x 30, and the text starts at 38.
    const LONG d = (box.bottom - box.top) / 8;
    HPEN pen = CreatePen(PS_SOLID, 2, kFaceFrame);
    HBRUSH fill = state == kFaceDisabled ? static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)) : CreateSolidBrush(kFaceFill);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, fill);
    Ellipse(dc, box.left, box.top + d, box.left + 6 * d, box.bottom - d);
    HBRUSH dot = nullptr;
    if (state == kFaceSelected) {
      dot = CreateSolidBrush(kFaceFrame);
      SelectObject(dc, dot);
      Ellipse(dc, box.left + 4, box.top + d + 4, box.left + 6 * d - 4, box.bottom - d - 4);
    }
    // Pen and brushes must be out of the DC before they are deleted.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    DeleteObject(fill);  // the stock brush is never deleted
    if (dot != nullptr) DeleteObject(dot);
    text_left = box.left + 6 * d + 8;
  } else if (mode != kPlain) {
    SetTextColor(dc, MarkerColour(state));
    RECT marker = box;
    DrawTextW(dc, u">", 1, &marker, kSingleLineCentred);
    text_left = box.left + 16;
  } else if (!right_aligned) {
    text_left = box.left + 16;
  }
  // Right-aligned text keeps 16 pixels free at the right edge; other text may run up to it.
  RECT line{text_left, box.top, right_aligned ? box.right - 16 : box.right, box.bottom};
  const UINT format = kSingleLineCentred | (right_aligned ? DT_RIGHT : 0);
  SetTextColor(dc, TextColour(*this, state));
  DrawTextW(dc, first.c_str(), static_cast<int>(first.size()), &line, format);
  if (!second.empty()) {
    // `box` is already the upper half here, so the second line gets an equal strip below it: a
    // height of 48 gives 0 to 24 and 24 to 48.
    const LONG half = box.bottom - box.top;
    RECT lower{text_left, box.bottom, line.right, box.bottom + half};
    DrawTextW(dc, second.c_str(), static_cast<int>(second.size()), &lower, format);
  }
  // Colour and background mode go back to the caller's values. The font is never set here: the
  // text uses the one selected in the DC.
  SetTextColor(dc, old_colour);
  SetBkMode(dc, old_mode);
}

bool TextImage::DrawButton(HDC dc, const RECT& rect, const std::u16string& text, int state) {
  m_face.Draw(dc, rect, text, state);
  return true;
}

// The bitmap goes first so that the text lies on top. A missing bitmap still leaves the caption
// readable, but the result is then false.
bool BitmapTextImage::DrawButton(HDC dc, const RECT& rect, const std::u16string& text, int state) {
  const bool drawn = Draw(dc, rect, SRCCOPY, true);
  m_face.Draw(dc, rect, text, state);
  return drawn;
}

// Only the two bitmap kinds use `instance` and `id`. Kinds 3 and 7 look alike, because
// ButtonFace::Draw only asks whether the mode is plain.
std::unique_ptr<Image> MakeButtonImage(HINSTANCE instance, WORD id, int kind) {
  switch (kind) {
    case kButtonBitmap: return std::make_unique<BitmapImage>(instance, id);
    case kButtonBitmapText: return std::make_unique<BitmapTextImage>(instance, id);
    case kButtonText: return std::make_unique<TextImage>(ButtonFace{ButtonFace::kPlain, false, false});
    case kButtonMarker: return std::make_unique<TextImage>(ButtonFace{ButtonFace::kMarker, false, false});
    case kButtonRadio: return std::make_unique<TextImage>(ButtonFace{ButtonFace::kPlain, true, false});
    case kButtonMarker2: return std::make_unique<TextImage>(ButtonFace{ButtonFace::kMarker2, false, false});
    case kButtonRightText: return std::make_unique<TextImage>(ButtonFace{ButtonFace::kPlain, false, true});
    default: return nullptr;
  }
}

// No file is opened here, so a wrong name shows up only at the first draw, or for a bitmap at a
// size query.
std::unique_ptr<Image> MakeNamedImage(const std::u16string& folder, const std::u16string& name) {
  return std::make_unique<BitmapImage>(folder, name);
}
