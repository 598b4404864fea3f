// The route panel's table of route points: an owner-drawn list box whose items each carry a row (the point, its
// radius edit with two small arrow buttons, and the painter of its line), and the small arrow button that steps a
// kilometre edit.
#pragma once

#include <cstdint>
#include <vector>

#include "desktop/controls/step_controls.h"
#include "desktop/shell/route_point.h"
#include "foundation/signal.h"
#include "platform/mfc/afx.h"

// A tiny up or down arrow that steps its target once per click; held, the auto-repeat clicks on.
class ScrollArrowButton : public AutoRepeatButton {
 public:
  explicit ScrollArrowButton(bool down) : m_down(down) {}

  void SetTarget(IStepTarget* target) { m_target = target; }
  IStepTarget* Target() const { return m_target; }
  bool IsDown() const { return m_down; }

  void DrawItem(LPDRAWITEMSTRUCT item) override;

 protected:
  afx_msg void OnClicked();
  DECLARE_MESSAGE_MAP()

 private:
  IStepTarget* m_target = nullptr;
  bool m_down;
};

class RouteListBox;

// A time in seconds as hours and whole minutes ("1:02" for 3725 s): the rows' leg times and the panel's total
// share it, so a leg alone and a route of that leg read the same.
CString HoursMinutesText(int32_t seconds);

// One line of the route list: the route point it owns, the radius edit and its arrows (children of the list box),
// and the two address lines, made at the first paint.
class RouteListRow : public CCmdTarget {
 public:
  static constexpr int kDownButtonId = 120;
  static constexpr int kUpButtonId = 119;
  static constexpr int kRadiusEditId = 1050;
  static constexpr int kArrowWidth = 10;
  static constexpr int kTextWidth = 221;
  static constexpr int kLineWidth = 140;

  RouteListRow(RouteListBox* list, CFont* font);
  ~RouteListRow() override;
  RouteListRow(const RouteListRow&) = delete;
  RouteListRow& operator=(const RouteListRow&) = delete;

  HandlerList& Links() { return m_links; }
  // The new radius.
  Signal<int> ValueChanged;

  RoutePoint& Point() { return m_point; }
  const RoutePoint& Point() const { return m_point; }
  NumericEdit& RadiusEdit() { return m_radius; }
  ScrollArrowButton& UpButton() { return m_up; }
  ScrollArrowButton& DownButton() { return m_down; }
  // Rebuild the address lines at the next paint (after the point's texts changed).
  void TextsChanged() { m_texts_changed = true; }
  const CString& FirstLine() const { return m_first_line; }
  const CString& SecondLine() const { return m_second_line; }

  void OnRadiusChanged(int value);
  void Paint(const DRAWITEMSTRUCT& item);
  // The radius edit and its arrows out of sight while the row is scrolled out of the list.
  void HideControls();
  // The text cut to `width` pixels, its last three kept characters turned into dots.
  static void FitText(CDC* dc, CString& text, int width);
  // The two address lines of a point before they are fitted: postal code and district (or town), street and
  // house number.
  static CString FirstLineOf(const RoutePoint& point);
  static CString SecondLineOf(const RoutePoint& point);
  // The leg's length and time as the row shows them ("12 km", "1:02"); empty for the first row and for a leg
  // not calculated.
  static CString LegLengthText(const RoutePoint& point, int index);
  static CString LegTimeText(const RoutePoint& point, int index);

 private:
  HandlerList m_links;
  ScrollArrowButton m_down{true};
  ScrollArrowButton m_up{false};
  RoutePoint m_point;
  RouteListBox* m_list;
  bool m_texts_changed = true;
  CString m_first_line;
  CString m_second_line;
  NumericEdit m_radius;
};

// The owner-drawn list of route points; every item is "dummy" with its row as item data, deleted with the item.
class RouteListBox : public CListBox {
 public:
  static constexpr int kDefaultItemHeight = 26;

  RouteListBox() = default;
  ~RouteListBox() override;

  HandlerList& Links() { return m_links; }
  // A row's value changed; the argument carries no meaning.
  Signal<int> RowsChanged;

  void SetItemHeight(int height);
  int ItemHeight() const { return m_item_height; }
  void SetFont(CFont* font);
  CFont* RowFont() const { return m_font; }
  // A new last row; its point is the caller's to fill.
  RoutePoint& AddRow();
  // The row of an item, null for none.
  RouteListRow* Row(int index) const;
  bool MoveUp();
  bool MoveDown();
  void OnRowChanged(int value);

  void DrawItem(LPDRAWITEMSTRUCT item) override;
  void MeasureItem(LPMEASUREITEMSTRUCT item) override;
  void DeleteItem(DELETEITEMSTRUCT* item) override;

 protected:
  void PreSubclassWindow() override;
  void PostNcDestroy() override;
  afx_msg void OnEnable(BOOL enable);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void Swap(int first, int second);
  void DeleteRows();
  // Rows outside the list's visible lines must not leave their edits where they were last painted.
  void HideRowsOutOfView();

  HandlerList m_links;
  // Rows whose windows are going with the list's: freed once the windows are gone.
  std::vector<RouteListRow*> m_parting_rows;
  int m_item_height = kDefaultItemHeight;
  CFont* m_font = nullptr;
};
