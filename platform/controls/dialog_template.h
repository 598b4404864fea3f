// Dialog templates in memory: the reader of DLGTEMPLATE / DLGTEMPLATEEX blocks (as resources and the programs
// build them) and a builder that writes them, used by the message box, the tests and the programs' resources.
//
// Layout: the header, then three WORD arrays (menu, class, title: 0 = none, 0xFFFF + ordinal, else a NUL-ended
// UTF-16 string), then with DS_SETFONT the point size (and weight, italic, charset in the extended form) and the
// face name; then the items, each starting on a DWORD boundary: the item header, class (0xFFFF + a predefined
// atom 0x80..0x85, or a name), title (string or 0xFFFF + a resource ordinal), and a WORD byte count of creation
// data followed by that data.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/controls/control_types.h"

namespace platform {

struct DialogItemTemplate {
  DWORD style = 0;
  DWORD ex_style = 0;
  DWORD help_id = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  DWORD id = 0;
  std::u16string class_name;  // The predefined classes by name ("Button", ...).
  std::u16string title;
  bool title_is_ordinal = false;  // A resource id (a static's bitmap or icon) in `title_ordinal`.
  WORD title_ordinal = 0;
  std::vector<BYTE> creation_data;
};

struct DialogTemplate {
  bool extended = false;
  DWORD style = 0;
  DWORD ex_style = 0;
  DWORD help_id = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  std::u16string menu;
  WORD menu_ordinal = 0;
  std::u16string class_name;  // Empty: the dialog class.
  WORD class_ordinal = 0;
  std::u16string title;
  bool has_font = false;
  WORD point_size = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::u16string face;
  std::vector<DialogItemTemplate> items;
};

// More items than any real dialog has; a count beyond it marks a damaged template.
constexpr size_t kMaxDialogItems = 1024;
// The longest string read from a template, in characters.
constexpr size_t kMaxDialogString = 4096;

// Reads a template of at most `size` bytes. Returns false with `error` set ("truncated item 3 title", ...) when
// the block ends early, counts exceed the limits above or an ordinal class is not a predefined one.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out, std::string* error);

// The name of a predefined class atom (0x80 "Button" ... 0x85 "ComboBox"), or empty.
std::u16string PredefinedDialogClass(WORD atom);

// Writes DLGTEMPLATE blocks (the classic form with DS_SETFONT when a font is given):
//   DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 180, 60, u"Title");
//   b.Font(8, u"MS Sans Serif").Item(kDialogClassButton, u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 40, 50, 14);
//   DialogBoxIndirectParamW(nullptr, b.Template(), owner, Proc, 0);
class DialogTemplateBuilder {
 public:
  DialogTemplateBuilder(DWORD style, short x, short y, short cx, short cy, std::u16string_view title = u"",
                        DWORD ex_style = 0);
  DialogTemplateBuilder& Font(WORD point_size, std::u16string_view face);
  DialogTemplateBuilder& ClassName(std::u16string_view class_name);
  DialogTemplateBuilder& Item(WORD class_atom, std::u16string_view text, WORD id, DWORD style, short x, short y,
                              short cx, short cy, DWORD ex_style = 0);
  DialogTemplateBuilder& Item(std::u16string_view class_name, std::u16string_view text, WORD id, DWORD style,
                              short x, short y, short cx, short cy, DWORD ex_style = 0);
  // A static picture: the title is the ordinal of a bitmap resource.
  DialogTemplateBuilder& PictureItem(WORD resource_id, WORD id, DWORD style, short x, short y, short cx, short cy);

  // The template, valid until the builder changes or dies; DWORD-aligned as the dialog functions expect.
  const DLGTEMPLATE* Template();
  std::vector<BYTE> Bytes();

 private:
  struct PendingItem {
    DLGITEMTEMPLATE header;
    WORD class_atom;
    std::u16string class_name;
    std::u16string text;
    bool text_is_ordinal;
    WORD text_ordinal;
  };
  DLGTEMPLATE m_header;
  std::u16string m_title;
  std::u16string m_class_name;
  bool m_has_font = false;
  WORD m_point_size = 0;
  std::u16string m_face;
  std::vector<PendingItem> m_items;
  std::vector<DWORD> m_block;
};

}  // namespace platform
