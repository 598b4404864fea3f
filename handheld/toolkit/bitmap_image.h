// The pictures of the handheld's screens behind one Image interface: backgrounds named by the screen description,
// the pictures of skinned buttons and the faces of buttons that are only text. A name ending in "bmp" or "2bp"
// (any letter case) is a device-independent bitmap of the picture folder, any other name a metafile played by
// EmfPicture; a number is a bitmap resource of the language bundle. Pictures load on first draw or size query.
//
// A missing or undecodable picture draws nothing (the caller's background stays) and is reported once through
// picture_problems.h, never with a box from inside a paint.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "display/transparent_bitmap.h"
#include "handheld/toolkit/emf_picture.h"
#include "platform/gdi/gdi_types.h"
#include "platform/kernel/types.h"

// The state a button face is drawn in.
enum ButtonFaceState : int {
  kFaceNormal = 0,
  kFaceSelected = 1,  // selected or pressed
  kFaceFocused = 2,
  kFaceDisabled = 3,
};

class Image {
 public:
  virtual ~Image() = default;
  // Draws the picture stretched into `rect` with the raster operation; with `transparent`, a bitmap leaves the
  // background visible wherever it has its top-left pixel's colour. True when something was drawn.
  virtual bool Draw(HDC dc, const RECT& rect, DWORD rop, bool transparent) = 0;
  // A button face: the picture, copied.
  virtual bool DrawButton(HDC dc, const RECT& rect, const std::u16string& text, int state);
  // The picture's size; 0 x 0 when it has none.
  virtual SIZE GetSize() = 0;
  // Gives the picture another file; false when the name is the same.
  virtual bool SetName(const std::u16string& name) = 0;
};

// A loaded bitmap, its size, and the transparent form made on its first transparent draw.
class BitmapHolder {
 public:
  virtual ~BitmapHolder();
  BitmapHolder(const BitmapHolder&) = delete;
  BitmapHolder& operator=(const BitmapHolder&) = delete;

  // Loads once; with `transparent` the colour of the top-left pixel is left out (TransparentBitmap's corner key,
  // drawn stretched), otherwise the bitmap is stretched with `rop`. False, and nothing drawn, without a bitmap.
  bool Draw(HDC dc, const RECT& rect, DWORD rop, bool transparent);
  SIZE GetSize();
  HBITMAP Bitmap();

 protected:
  BitmapHolder() = default;
  // The bitmap, or null when it is missing or damaged.
  virtual HBITMAP Load() = 0;
  // The picture's name in problem reports.
  virtual std::u16string Describe() const = 0;

 private:
  void EnsureLoaded();

  bool m_tried = false;
  HBITMAP m_bitmap = nullptr;
  SIZE m_size{0, 0};
  std::unique_ptr<TransparentBitmap> m_transparent;
};

// Bitmap `id` of a module (the language bundle).
class ResourceBitmap : public BitmapHolder {
 public:
  ResourceBitmap(HINSTANCE instance, WORD id) : m_instance(instance), m_id(id) {}

 protected:
  HBITMAP Load() override;
  std::u16string Describe() const override;

 private:
  HINSTANCE m_instance;
  WORD m_id;
};

// A ".bmp" or ".2bp" file loaded through the shell's picture loader (a device path).
class FileBitmap : public BitmapHolder {
 public:
  explicit FileBitmap(std::u16string path) : m_path(std::move(path)) {}

 protected:
  HBITMAP Load() override;
  std::u16string Describe() const override { return m_path; }

 private:
  std::u16string m_path;
};

// True for names whose extension is "bmp" or "2bp" in any letter case.
bool IsBitmapName(const std::u16string& name);

// A picture of the picture folder by name, or a bitmap resource by id.
class BitmapImage : public Image {
 public:
  // `folder` is the picture folder (a device path ending in "\").
  BitmapImage(std::u16string folder, std::u16string name);
  BitmapImage(HINSTANCE instance, WORD id);

  bool Draw(HDC dc, const RECT& rect, DWORD rop, bool transparent) override;
  SIZE GetSize() override;
  bool SetName(const std::u16string& name) override;

  bool IsBitmap() const { return m_bitmap_flag; }

 private:
  BitmapHolder* Holder();

  bool m_bitmap_flag;
  std::u16string m_folder;
  std::u16string m_name;
  HINSTANCE m_instance = nullptr;
  WORD m_resource_id = 0;  // non-zero: a resource bitmap
  std::unique_ptr<EmfPicture> m_metafile;
  bool m_metafile_tried = false;
  std::unique_ptr<BitmapHolder> m_holder;
};

// The style of a text face: plain, with a ">" marker (modes 1 and 2), a radio circle, or right-aligned text.
struct ButtonFace {
  enum Mode : int32_t { kPlain = 0, kMarker = 1, kMarker2 = 2 };
  int32_t mode = kPlain;
  bool radio = false;
  bool right_aligned = false;

  // Draws the text (two lines at its first CR or LF, the first in the upper half) in the state's colour, with the
  // face's marker or circle, on a transparent background.
  void Draw(HDC dc, const RECT& rect, const std::u16string& text, int state) const;
};

// A face of text only: no picture.
class TextImage : public Image {
 public:
  explicit TextImage(ButtonFace face) : m_face(face) {}
  bool Draw(HDC, const RECT&, DWORD, bool) override { return false; }
  bool DrawButton(HDC dc, const RECT& rect, const std::u16string& text, int state) override;
  SIZE GetSize() override { return SIZE{0, 0}; }
  bool SetName(const std::u16string&) override { return false; }
  const ButtonFace& Face() const { return m_face; }

 private:
  ButtonFace m_face;
};

// A resource bitmap with a plain text face drawn over it.
class BitmapTextImage : public BitmapImage {
 public:
  BitmapTextImage(HINSTANCE instance, WORD id) : BitmapImage(instance, id) {}
  bool DrawButton(HDC dc, const RECT& rect, const std::u16string& text, int state) override;

 private:
  ButtonFace m_face;
};

// Button picture kinds of the screen descriptions.
enum ButtonKind : int {
  kButtonBitmap = 0,      // resource bitmap
  kButtonBitmapText = 1,  // resource bitmap with a plain text face
  kButtonText = 2,        // plain text face
  kButtonMarker = 3,      // ">" marker
  kButtonRadio = 5,       // radio circle
  kButtonMarker2 = 7,     // ">" marker, second mode
  kButtonRightText = 8,   // right-aligned text
};

// The picture of a button of `kind` with resource `id` of `instance`; null for kinds without a picture (4, 6 and
// unknown kinds).
std::unique_ptr<Image> MakeButtonImage(HINSTANCE instance, WORD id, int kind);
// A picture of the picture folder by file name.
std::unique_ptr<Image> MakeNamedImage(const std::u16string& folder, const std::u16string& name);
