// Dialog templates in memory: a bounded reader of both template forms and the builder of the classic form.
#include "platform/controls/dialog_template.h"

#include <cstring>

#include "platform/kernel/byte_order.h"

namespace platform {
namespace {

// Reads dialog templates from raw memory and builds classic ones. Parsing runs a bounded cursor
// over the data: header, menu, class, title, optional font, then the items one after another,
// stopping at the first failure with a message for the caller. The builder collects a header and
// pending items through chained calls and serializes them in the same order. Reader and builder
// must agree on field order, on the 4-byte alignment of items and on DS_SETFONT announcing the
// font block, since the format has no other markers for these.
constexpr WORD kExtendedSignature = 0xFFFF;

// A forward cursor over borrowed memory, which must outlive the reader. Numeric reads either
// succeed whole or leave the cursor unmoved; a failed string read can leave it partway, so parsing
// should stop at the first false.
class TemplateReader {
 public:
  TemplateReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}

  bool Word(WORD& value) { return Copy(&value, sizeof value); }
  bool Dword(DWORD& value) { return Copy(&value, sizeof value); }
  bool Short(short& value) { return Copy(&value, sizeof value); }
  bool Byte(BYTE& value) { return Copy(&value, sizeof value); }

  // A NUL-ended UTF-16 string.
  bool String(std::u16string& out) {
    out.clear();
    for (;;) {
      WORD c = 0;
      if (!Word(c)) return false;
      if (c == 0) return true;
      // Tested after the terminator check, so a string of exactly kMaxDialogString units still
      // passes. The limit also bounds the growth of the output when a terminator is missing.
      if (out.size() >= kMaxDialogString) return false;
      out.push_back(static_cast<char16_t>(c));
    }
  }

  // 0 = none, 0xFFFF + ordinal, or a string.
  bool StringOrOrdinal(std::u16string& text, bool& is_ordinal, WORD& ordinal) {
    text.clear();
    is_ordinal = false;
    ordinal = 0;
    WORD first = 0;
    // The first word may already be the string's first character, so its position is kept and the
    // cursor goes back there before String reads it again.
    size_t start = m_offset;
    if (!Word(first)) return false;
    if (first == 0) return true;
    if (first == 0xFFFF) {
      is_ordinal = true;
      return Word(ordinal);
    }
    m_offset = start;
    return String(text);
  }

  // Rounds up relative to the template's start, not the memory address: 18 becomes 20, and 20
  // stays. The result may lie past the end; the next Copy catches that.
  void AlignDword() { m_offset = (m_offset + 3) & ~static_cast<size_t>(3); }
  // Compares with the remaining size rather than adding to the offset, which avoids overflow. Skip
  // and Left need the cursor to be within the data, as it is after a successful read.
  bool Skip(size_t bytes) {
    if (bytes > m_size - m_offset) return false;
    m_offset += bytes;
    return true;
  }
  const BYTE* Here() const { return m_data + m_offset; }
  size_t Left() const { return m_size - m_offset; }

 private:
  bool Copy(void* out, size_t bytes) {
    // The first test must come first: after alignment the offset can exceed the size, and the
    // unsigned subtraction would wrap to a huge value.
    if (m_offset > m_size || bytes > m_size - m_offset) return false;
    std::memcpy(out, m_data + m_offset, bytes);
    m_offset += bytes;
    return true;
  }

  const BYTE* m_data;
  size_t m_size;
  size_t m_offset = 0;
};

// The constant false lets callers record the message and fail in one return statement; a null
// error pointer just drops the text.
bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

// Reads one item from its header to the end of its creation data, leaving the cursor where the
// next item's alignment starts. The index serves only the error messages.
bool ReadItem(TemplateReader& reader, bool extended, size_t index, DialogItemTemplate& item, std::string* error) {
  const std::string where = "item " + std::to_string(index);
  reader.AlignDword();
  bool ok = true;
  if (extended) {
    WORD id_low = 0;
    WORD id_high = 0;
    // The && chains fix the read order and stop at the first short read. The extended form puts
    // the help id and extended style ahead of the style; the classic form starts with the style.
    ok = reader.Dword(item.help_id) && reader.Dword(item.ex_style) && reader.Dword(item.style) &&
         reader.Short(item.x) && reader.Short(item.y) && reader.Short(item.cx) && reader.Short(item.cy) &&
         reader.Word(id_low) && reader.Word(id_high);
    // The extended id is 32 bits wide, low word first: 0x0005 and 0x0001 give 0x00010005.
    item.id = MAKELONG(id_low, id_high);
  } else {
    WORD id = 0;
    ok = reader.Dword(item.style) && reader.Dword(item.ex_style) && reader.Short(item.x) && reader.Short(item.y) &&
         reader.Short(item.cx) && reader.Short(item.cy) && reader.Word(id);
    item.id = id;
  }
  if (!ok) return Fail(error, "truncated " + where + " header");
  bool class_is_atom = false;
  WORD atom = 0;
  if (!reader.StringOrOrdinal(item.class_name, class_is_atom, atom)) {
    return Fail(error, "truncated " + where + " class");
  }
  if (class_is_atom) {
    // Atoms are turned into names here, so a successfully read item has a non-empty class_name
    // whichever way the template named its class.
    item.class_name = PredefinedDialogClass(atom);
    if (item.class_name.empty()) return Fail(error, where + " names unknown class atom " + std::to_string(atom));
  } else if (item.class_name.empty()) {
    return Fail(error, where + " has no class");
  }
  if (!reader.StringOrOrdinal(item.title, item.title_is_ordinal, item.title_ordinal)) {
    return Fail(error, "truncated " + where + " title");
  }
  WORD extra = 0;
  if (!reader.Word(extra)) return Fail(error, "truncated " + where + " creation data size");
  // Must precede the assign below, which copies `extra` bytes straight from the buffer without
  // going through Copy.
  if (extra > reader.Left()) return Fail(error, "truncated " + where + " creation data");
  item.creation_data.assign(reader.Here(), reader.Here() + extra);
  reader.Skip(extra);
  return true;
}

// An empty text writes just the terminator, the same zero word that StringOrOrdinal reads as
// "none".
void PutString(std::vector<BYTE>& out, std::u16string_view text) {
  for (char16_t c : text) AppendU16(out, static_cast<WORD>(c));
  AppendU16(out, 0);
}

void PutBytes(std::vector<BYTE>& out, const void* data, size_t size) {
  if (size == 0) return;
  // Grown first and copied into, not inserted: GCC 12 reports a false overflow for an insert into the empty vector.
  const size_t at = out.size();
  out.resize(at + size);
  std::memcpy(out.data() + at, data, size);
}

void AlignDword(std::vector<BYTE>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

}  // namespace

// An empty result means the atom is unknown; ReadItem turns that into a parse failure.
std::u16string PredefinedDialogClass(WORD atom) {
  switch (atom) {
    case kDialogClassButton: return u"Button";
    case kDialogClassEdit: return u"Edit";
    case kDialogClassStatic: return u"Static";
    case kDialogClassListBox: return u"ListBox";
    case kDialogClassScrollBar: return u"ScrollBar";
    case kDialogClassComboBox: return u"ComboBox";
    default: return u"";
  }
}

// Resets `out` before anything else, and a failure can leave it partly filled, so its contents
// count only when this returns true.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out, std::string* error) {
  out = DialogTemplate{};
  if (!data) return Fail(error, "no template");
  TemplateReader reader(static_cast<const BYTE*>(data), size);
  WORD version = 0;
  WORD signature = 0;
  if (!reader.Word(version) || !reader.Word(signature)) return Fail(error, "truncated header");
  WORD count = 0;
  bool ok = true;
  // Both words must match. In the classic form these four bytes are the style itself, so they are
  // read before the form is known.
  if (version == 1 && signature == kExtendedSignature) {
    out.extended = true;
    ok = reader.Dword(out.help_id) && reader.Dword(out.ex_style) && reader.Dword(out.style) && reader.Word(count) &&
         reader.Short(out.x) && reader.Short(out.y) && reader.Short(out.cx) && reader.Short(out.cy);
  } else {
    // Rejoins the two halves, low word first: 0x0080 and 0x80C8 make the style 0x80C80080.
    out.style = MAKELONG(version, signature);
    ok = reader.Dword(out.ex_style) && reader.Word(count) && reader.Short(out.x) && reader.Short(out.y) &&
         reader.Short(out.cx) && reader.Short(out.cy);
  }
  if (!ok) return Fail(error, "truncated header");
  // Checked before the items are allocated, so the count in the data cannot force an oversized
  // resize.
  if (count > kMaxDialogItems) return Fail(error, "item count " + std::to_string(count) + " out of range");
  bool is_ordinal = false;
  if (!reader.StringOrOrdinal(out.menu, is_ordinal, out.menu_ordinal)) return Fail(error, "truncated menu");
  // The shared is_ordinal flag is overwritten by each call and not kept; the text and ordinal
  // fields carry the outcome for the menu and class.
  if (!reader.StringOrOrdinal(out.class_name, is_ordinal, out.class_ordinal)) return Fail(error, "truncated class");
  // Read only to move past it: a title given as an ordinal leaves out.title empty.
  WORD title_ordinal = 0;
  if (!reader.StringOrOrdinal(out.title, is_ordinal, title_ordinal)) return Fail(error, "truncated title");
  // The font block exists only with this style bit; reading it without the bit would consume the
  // first item's bytes.
  if (out.style & DS_SETFONT) {
    out.has_font = true;
    if (!reader.Word(out.point_size)) return Fail(error, "truncated font size");
    // Weight, italic and charset exist only in the extended form; the classic form goes from the
    // size straight to the face name.
    if (out.extended && !(reader.Word(out.weight) && reader.Byte(out.italic) && reader.Byte(out.charset))) {
      return Fail(error, "truncated font attributes");
    }
    if (!reader.String(out.face)) return Fail(error, "truncated font face");
  }
  out.items.resize(count);
  for (size_t i = 0; i < count; ++i) {
    if (!ReadItem(reader, out.extended, i, out.items[i], error)) return false;
  }
  return true;
}

// The item count starts at 0 and is filled in by Bytes once the items are known.
DialogTemplateBuilder::DialogTemplateBuilder(DWORD style, short x, short y, short cx, short cy,
                                             std::u16string_view title, DWORD ex_style)
    : m_header{style, ex_style, 0, x, y, cx, cy}, m_title(title) {}

DialogTemplateBuilder& DialogTemplateBuilder::Font(WORD point_size, std::u16string_view face) {
  m_has_font = true;
  m_point_size = point_size;
  m_face = face;
  return *this;
}

DialogTemplateBuilder& DialogTemplateBuilder::ClassName(std::u16string_view class_name) {
  m_class_name = class_name;
  return *this;
}

// Names the class by atom, leaving the class string empty. The atom must be non-zero, because
// Bytes takes 0 to mean that the class is given by name.
DialogTemplateBuilder& DialogTemplateBuilder::Item(WORD class_atom, std::u16string_view text, WORD id, DWORD style,
                                                   short x, short y, short cx, short cy, DWORD ex_style) {
  m_items.push_back({{style, ex_style, x, y, cx, cy, id}, class_atom, u"", std::u16string(text), false, 0});
  return *this;
}

// The zero atom makes Bytes write the class name as a string instead.
DialogTemplateBuilder& DialogTemplateBuilder::Item(std::u16string_view class_name, std::u16string_view text, WORD id,
                                                   DWORD style, short x, short y, short cx, short cy,
                                                   DWORD ex_style) {
  m_items.push_back(
      {{style, ex_style, x, y, cx, cy, id}, 0, std::u16string(class_name), std::u16string(text), false, 0});
  return *this;
}

// A static item whose title is the ordinal resource_id rather than text.
DialogTemplateBuilder& DialogTemplateBuilder::PictureItem(WORD resource_id, WORD id, DWORD style, short x, short y,
                                                          short cx, short cy) {
  m_items.push_back({{style, 0, x, y, cx, cy, id}, kDialogClassStatic, u"", u"", true, resource_id});
  return *this;
}

std::vector<BYTE> DialogTemplateBuilder::Bytes() {
  std::vector<BYTE> out;
  // Works on a copy, so the stored header stays as given and the builder can be extended and
  // serialized again.
  DLGTEMPLATE header = m_header;
  header.cdit = static_cast<WORD>(m_items.size());
  // The flag follows the font set on the builder, not the caller's style. If they disagreed, a
  // reader would take font data for an item or an item for font data.
  if (m_has_font) {
    header.style |= DS_SETFONT;
  } else {
    header.style &= ~DS_SETFONT;
  }
  // The structure's bytes go out as they lie in memory, so its layout has to match the format,
  // with no padding between fields.
  PutBytes(out, &header, sizeof header);
  AppendU16(out, 0);  // no menu
  if (m_class_name.empty()) {
    AppendU16(out, 0);
  } else {
    PutString(out, m_class_name);
  }
  PutString(out, m_title);
  if (m_has_font) {
    AppendU16(out, m_point_size);
    PutString(out, m_face);
  }
  for (const PendingItem& item : m_items) {
    // Pads before the item header, matching the alignment ReadItem performs before reading one.
    AlignDword(out);
    PutBytes(out, &item.header, sizeof item.header);
    // The 0xFFFF marker announces an ordinal; without it a reader would take the atom for the
    // first character of a class name.
    if (item.class_atom != 0) {
      AppendU16(out, 0xFFFF);
      AppendU16(out, item.class_atom);
    } else {
      PutString(out, item.class_name);
    }
    if (item.text_is_ordinal) {
      AppendU16(out, 0xFFFF);
      AppendU16(out, item.text_ordinal);
    } else {
      PutString(out, item.text);
    }
    AppendU16(out, 0);  // no creation data
  }
  return out;
}

const DLGTEMPLATE* DialogTemplateBuilder::Template() {
  std::vector<BYTE> bytes = Bytes();
  // Rounds up to whole 4-byte units, so 50 bytes take 13 units and the last two bytes stay zero.
  m_block.assign((bytes.size() + 3) / 4, 0);
  std::memcpy(m_block.data(), bytes.data(), bytes.size());
  // The pointer refers to the builder's own storage: it is valid only while the builder lives and
  // until the next call to Template, which refills the block.
  return reinterpret_cast<const DLGTEMPLATE*>(m_block.data());
}

}  // namespace platform
