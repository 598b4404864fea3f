// Labels, wrapping labels, message text blocks and text fitting (text_controls.h).
#include "desktop/controls/text_controls.h"

#include <algorithm>
#include <vector>

namespace {

// Caption and lines stand this far from the box's left edge; the fitted width leaves the same room on the right.
constexpr int kTextInset = 10;
constexpr int kLineStep = 13;

}  // namespace

bool FitText(CDC* dc, CString& text, int max_width, bool ellipsis) {
  const int length = text.GetLength();
  if (length < 2) return false;
  // Every prefix's width from one measurement (the width after each character): a panel fits its texts at every
  // paint after a change, and a line has up to some hundred characters. The corners go to device units in one
  // call, each mapped as the prefix's own extent.
  std::vector<int> extents(static_cast<size_t>(length));
  SIZE whole{};
  // A DC that cannot measure leaves every width 0, as a failed single measurement did.
  ::GetTextExtentExPointA(dc->GetSafeHdc(), text, length, 0, nullptr, extents.data(), &whole);
  std::vector<POINT> corners(static_cast<size_t>(length));
  for (size_t i = 0; i < corners.size(); ++i) corners[i] = POINT{extents[i], whole.cy};
  POINT origin{0, 0};
  dc->LPtoDP(corners.data(), length);
  dc->LPtoDP(&origin);
  for (int kept = 1; kept < length; ++kept) {
    if (corners[static_cast<size_t>(kept - 1)].x - origin.x < max_width) continue;
    CString cut = text.Left(kept);
    if (ellipsis) {
      // Only the characters the prefix has are replaced: a prefix of one or two keeps no room for three dots.
      for (int i = std::max(0, kept - 3); i < kept; ++i) cut.SetAt(i, '.');
    }
    text = cut;
    return true;
  }
  return false;
}

void TextLabel::Draw(CDC* dc) {
  const int old_mode = dc->SetBkMode(TRANSPARENT);
  const COLORREF old_color = dc->SetTextColor(m_text_color);
  CFont* old_font = m_font != nullptr ? dc->SelectObject(m_font) : nullptr;
  dc->TextOut(m_x, m_y, m_text);
  if (old_font != nullptr) dc->SelectObject(old_font);
  dc->SetTextColor(old_color);
  dc->SetBkMode(old_mode);
}

void WrappingLabel::Layout(CDC* dc) {
  if (!m_changed) return;
  m_lines.clear();
  CFont* old_font = m_font != nullptr ? dc->SelectObject(m_font) : nullptr;
  CString rest = m_text;
  CString piece = rest;
  while (FitText(dc, piece, m_wrap_width, false)) {
    const int space = piece.ReverseFind(' ');
    if (space < 0) {
      m_lines.push_back(std::make_unique<CString>(piece));
      rest = rest.Mid(piece.GetLength());
    } else {
      m_lines.push_back(std::make_unique<CString>(piece.Left(space)));
      rest = rest.Mid(space + 1);
    }
    piece = rest;
  }
  if (!rest.IsEmpty()) m_lines.push_back(std::make_unique<CString>(rest));
  if (old_font != nullptr) dc->SelectObject(old_font);
  m_line_count = static_cast<int>(m_lines.size());
  m_width = m_wrap_width + 2 * kTextInset;
  m_height = kLineStep * m_line_count + kTextInset;
  m_changed = false;
}

void WrappingLabel::Draw(CDC* dc) {
  Layout(dc);
  const int old_mode = dc->SetBkMode(TRANSPARENT);
  const COLORREF old_color = dc->SetTextColor(m_text_color);
  CFont* old_font = m_font != nullptr ? dc->SelectObject(m_font) : nullptr;
  for (int i = 0; i < m_line_count; ++i) {
    dc->TextOut(m_x + kTextInset, m_y + 7 + kLineStep * i, *m_lines[static_cast<size_t>(i)]);
  }
  if (old_font != nullptr) dc->SelectObject(old_font);
  dc->SetTextColor(old_color);
  dc->SetBkMode(old_mode);
}

MessageText::MessageText(int line_count)
    : m_lines(static_cast<size_t>(std::max(0, line_count))),
      m_line_count(std::max(0, line_count)),
      m_lines_set(m_lines.size(), true) {
  m_frame_brush.CreateSolidBrush(kWhiteColor);
  m_fill_brush.CreateSolidBrush(kFrameColor);
}

void MessageText::SetLine(const char* text, int index) {
  if (index < 0 || index >= m_line_count) return;
  m_lines[static_cast<size_t>(index)] = text;
  m_lines_set[static_cast<size_t>(index)] = true;
  m_changed = true;
}

const CString& MessageText::Line(int index) const {
  static const CString kEmpty;
  return index >= 0 && index < m_line_count ? m_lines[static_cast<size_t>(index)] : kEmpty;
}

int MessageText::LineTop(int index) const { return (m_caption.IsEmpty() ? m_y + 7 : m_y + 22) + kLineStep * index; }

void MessageText::Draw(CDC* dc) {
  if (m_changed) {
    // A fitted text that is fitted again may lose more characters to its dots: each text is fitted once per
    // setting, as a paint of one changed line need not measure the others.
    const int width = m_width - kTextInset;
    const bool all = width != m_fitted_width;
    if (all || m_caption_set) FitText(dc, m_caption, width, true);
    for (size_t i = 0; i < m_lines.size(); ++i) {
      if (all || m_lines_set[i]) FitText(dc, m_lines[i], width, true);
    }
    m_caption_set = false;
    std::fill(m_lines_set.begin(), m_lines_set.end(), false);
    m_fitted_width = width;
    m_changed = false;
  }
  const int old_mode = dc->SetBkMode(TRANSPARENT);
  const RECT box = GetRect();
  dc->FillRect(&box, &m_fill_brush);
  dc->FrameRect(&box, &m_frame_brush);
  const COLORREF old_color = dc->SetTextColor(m_text_color);
  // Whether a text drawn at `y` in the selected font `font` reaches into the clip area (it may reach past the box's
  // right edge by a character); true when the font cannot tell its height.
  const auto reaches = [dc, &box](Cell& cell, CFont* font, int y) {
    if (cell.font != font || font == nullptr) {
      TEXTMETRICA metrics{};
      if (!dc->GetTextMetrics(&metrics)) return true;
      cell = Cell{font, metrics.tmHeight, metrics.tmMaxCharWidth};
    }
    const RECT extent{box.left, y, box.right + cell.max_width, y + cell.height};
    return dc->RectVisible(&extent) != FALSE;
  };
  CFont* caption_font = m_resources->GetFont(UiResources::kBold, 0);
  CFont* old_font = caption_font != nullptr ? dc->SelectObject(caption_font) : nullptr;
  const int x0 = m_x + kTextInset;
  if (!m_caption.IsEmpty() && reaches(m_caption_cell, caption_font, m_y + 7)) dc->TextOut(x0, m_y + 7, m_caption);
  CFont* line_font = m_resources->GetFont(UiResources::kNormal, 1);
  if (line_font != nullptr) {
    CFont* previous = dc->SelectObject(line_font);
    if (old_font == nullptr) old_font = previous;
  }
  for (int i = 0; i < m_line_count; ++i) {
    const int y = LineTop(i);
    if (reaches(m_line_cell, line_font, y)) dc->TextOut(x0, y, m_lines[static_cast<size_t>(i)]);
  }
  if (old_font != nullptr) dc->SelectObject(old_font);
  dc->SetTextColor(old_color);
  dc->SetBkMode(old_mode);
}
