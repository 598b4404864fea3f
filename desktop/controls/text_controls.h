// Texts the desktop panels draw themselves from their paint handlers, without windows: single-line labels,
// word-wrapping labels and the captioned text blocks of the message dialog and the progress window. The owner
// places them, sets their texts (which marks them changed, without repainting) and calls Draw. FitText cuts a
// text to a width, with "..." in place of its last characters when asked.
#pragma once

#include <memory>
#include <vector>

#include "desktop/controls/ui_resources.h"

// Cuts `text` in place to the shortest prefix whose extent in `dc` (device units) reaches `max_width`, when
// characters remain after it; with `ellipsis` the prefix's last three characters become "." (as many as the prefix
// has). True when it cut; a text that fits, or whose last character is the first to reach the width, stays whole.
bool FitText(CDC* dc, CString& text, int max_width, bool ellipsis);

// Position, size, look and the changed flag of every text object (a virtual base).
class ControlBase {
 public:
  virtual ~ControlBase() = default;
  virtual void SetOrigin(int x, int y) {
    m_x = x;
    m_y = y;
  }
  // Leaves the changed flag.
  virtual void SetSize(SIZE size) {
    m_width = size.cx;
    m_height = size.cy;
  }
  virtual void SetSize(int width, int height) {
    m_width = width;
    m_height = height;
    m_changed = true;
  }
  virtual SIZE GetSize() { return SIZE{m_width, m_height}; }
  virtual void SetTextColor(COLORREF color) { m_text_color = color; }
  virtual RECT GetRect() { return RECT{m_x, m_y, m_x + m_width, m_y + m_height}; }
  bool IsChanged() const { return m_changed; }

 protected:
  int m_x = 0;
  int m_y = 0;
  int m_width = 0;
  int m_height = 0;
  UiResources* m_resources = &UiResources::Instance();
  bool m_changed = true;
  COLORREF m_text_color = kWhiteColor;
};

// One line at the origin, Verdana 11 bold unless the owner sets another font.
class TextLabel : public virtual ControlBase {
 public:
  TextLabel() : m_font(m_resources->GetFont(UiResources::kBold, 1)) {}
  void SetText(const char* text) {
    m_text = text;
    m_changed = true;
  }
  const CString& GetText() const { return m_text; }
  void SetFont(CFont* font) { m_font = font; }
  virtual void Draw(CDC* dc);

 protected:
  CString m_text;
  CFont* m_font;
};

// Text broken at spaces into lines of at most the wrap width (a word wider than that is cut into pieces), in
// Verdana 11 normal, 10 pixels in and 13 pixels apart; it sizes itself to the lines.
class WrappingLabel : public virtual ControlBase, public virtual TextLabel {
 public:
  WrappingLabel() { m_font = m_resources->GetFont(UiResources::kNormal, 1); }
  void SetWrapWidth(int width) {
    m_wrap_width = width;
    m_changed = true;
  }
  RECT GetRect() override { return RECT{0, 0, m_width, m_height}; }
  // Lays the text out again when it changed (measured in `dc`).
  void Layout(CDC* dc);
  void Draw(CDC* dc) override;
  int LineCount() const { return m_line_count; }
  const CString& Line(int index) const { return *m_lines[static_cast<size_t>(index)]; }

 private:
  int m_wrap_width = 0;
  std::vector<std::unique_ptr<CString>> m_lines;
  int m_line_count = 0;
};

// A filled, framed box with a bold caption and `line_count` lines below it; texts that do not fit the box are
// cut with "...", and stay cut until set again.
class MessageText : public virtual ControlBase {
 public:
  explicit MessageText(int line_count);
  void SetCaption(const CString& caption) {
    m_caption = caption;
    m_caption_set = true;
    m_changed = true;
  }
  // An index outside 0 to line count - 1 is ignored.
  void SetLine(const CString& text, int index) { SetLine(static_cast<const char*>(text), index); }
  void SetLine(const char* text, int index);
  const CString& Caption() const { return m_caption; }
  const CString& Line(int index) const;
  int LineCount() const { return m_line_count; }
  // Where line `index` is drawn from, in the owner's coordinates: an owner that changes one line repaints the box
  // from there down.
  int LineTop(int index) const;
  // Fits the texts set since the last paint (all of them when the width changed) and draws the box; a text that
  // does not reach into the dc's clip area is not drawn.
  virtual void Draw(CDC* dc);

 private:
  CString m_caption;
  std::vector<CString> m_lines;
  int m_line_count;
  // The texts not fitted yet, and the width the others were fitted to.
  bool m_caption_set = true;
  std::vector<bool> m_lines_set;
  int m_fitted_width = -1;
  // The height and the widest character of a font the box drew with, measured once.
  struct Cell {
    CFont* font = nullptr;
    int height = 0;
    int max_width = 0;
  };
  Cell m_caption_cell;
  Cell m_line_cell;
  CBrush m_frame_brush;
  CBrush m_fill_brush;
};
