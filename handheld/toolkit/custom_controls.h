// The handheld's own child controls, drawn in the program's colours and driven with the stylus: a list box with its
// own scroll bar, a combo box made of an edit, a drop-down button and a pop-up list, an edit and a static text.
// Each creates its window, binds it and its parent through the subclass registries and answers the colour and key
// messages every control shares. The list and combo are whole controls on classes of their own that understand
// the LB_ and CB_ messages the pages send and notify their parent with WM_COMMAND like the system controls.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/link.h"
#include "handheld/toolkit/subclass.h"
#include "platform/gdi/gdi_types.h"
#include "platform/kernel/types.h"

// Private message of every control: wParam is the new text colour.
constexpr UINT kSetTextColour = WM_USER + 5;
// Private messages of the combo box: the number of visible rows, and EM_SETREADONLY for its edit.
constexpr UINT kComboSetVisibleRows = 0x160;
constexpr UINT kComboSetReadOnly = WM_USER + 6;
// Private message of the combo box: appends wParam texts from the array of std::u16string at lParam in one step, as
// that many CB_ADDSTRING would, with one layout and one repaint of the list. Returns the count of items after it; a box
// that does not know the message returns 0.
constexpr UINT kComboAddStrings = WM_USER + 7;

class CustomControl {
 public:
  CustomControl(HWND parent, int id, COLORREF background, const WCHAR* class_name, DWORD extra_style,
                COLORREF text_colour);
  virtual ~CustomControl();
  CustomControl(const CustomControl&) = delete;
  CustomControl& operator=(const CustomControl&) = delete;

  HWND GetHwnd() const { return m_hwnd; }
  int Id() const { return m_id; }
  COLORREF TextColour() const { return m_text_colour; }
  COLORREF Background() const { return m_background; }
  HandlerList& Links() { return m_links; }

 protected:
  MessageMap& Own() { return m_own.Messages(); }
  HWND Parent() const { return m_parent_window; }
  // Destroys the window and unbinds it and its parent. Every derived destructor calls it first, so no message of
  // the destruction (a focus change) reaches a handler of a part already gone.
  void DestroyControl();

 private:
  void OnCtlColor(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCtlColorStatic(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCtlColorBtn(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetTextColour(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyUp(WPARAM, LPARAM, LRESULT*, bool*);
  void OnChar(WPARAM, LPARAM, LRESULT*, bool*);
  void AddColourHandlers(MessageMap& map);

  HandlerList m_links;
  HWND m_hwnd = nullptr;
  HWND m_parent_window = nullptr;
  COLORREF m_background;
  HBRUSH m_brush = nullptr;
  COLORREF m_text_colour;
  bool m_edit;
  WindowSubclass m_own;
  ParentSubclass m_parent_table;
  int m_id;
};

class ComboBoxControl;

class ListBoxControl : public CustomControl {
 public:
  ListBoxControl(HWND parent, int id, COLORREF colour, DWORD style, std::vector<int32_t> columns = {});
  ~ListBoxControl() override;

  int Count() const { return static_cast<int>(m_items.size()); }
  const std::u16string& ItemText(int index) const;
  // Copies at most `count` - 1 characters of the item's text and terminates; the length copied, or LB_ERR.
  int GetItemText(int index, WCHAR* buffer, int count) const;
  int Selection() const { return m_selection; }
  void SetSelection(int index) {
    m_selection = index;
    m_hot = index;
  }
  int HotIndex() const { return m_hot; }
  void SetHotIndex(int index) { m_hot = index; }
  int TopIndex() const { return m_top; }
  int ItemHeight() const { return m_item_height; }
  void SetItemHeight(int height) { m_item_height = height; }
  int VisibleRows() const;
  int MaxTopIndex() const;
  int ArrowUnit() const { return m_unit; }
  void SetScrollUnit(int unit);
  void SetOwner(ComboBoxControl* owner) { m_owner = owner; }
  ComboBoxControl* Owner() const { return m_owner; }
  COLORREF ScrollColour() const { return m_scroll_colour; }
  void SetScrollColour(COLORREF colour) { m_scroll_colour = colour; }
  void SetMinimumThumb(int pixels) { m_min_thumb = pixels; }
  void SetAutoRepeat(UINT period) { m_period = period; }
  void SetScrollStep(int step) { m_step = step; }
  bool HasScrollBar() const { return m_track.bottom > m_track.top; }
  const RECT& UpArrow() const { return m_up; }
  const RECT& DownArrow() const { return m_down; }
  const RECT& Track() const { return m_track; }
  const RECT& Thumb() const { return m_thumb; }

  // Makes the text of row `row` of a list filled with SetRows.
  using RowTextSource = std::function<std::u16string(size_t row)>;
  // Replaces every item in one step with `count` rows whose texts `source` makes when a row is first painted or
  // read, so a page with thousands of matches builds only the rows shown. As LB_RESETCONTENT followed by
  // LB_ADDSTRING for each text would, without a layout and a repaint per row: no selection, the first row on top,
  // the rows grown for `lines` (the most lines any row has), one layout, and the list invalidated, so the next
  // paint (the message loop's, or the repaint of a selection set next) shows the new rows once. No notification.
  // `source` answers for every row below `count` until the list is filled or emptied again; LB_ADDSTRING,
  // LB_INSERTSTRING and LB_DELETESTRING make the rows not yet made first.
  void SetRows(size_t count, int lines, RowTextSource source);
  // Appends `count` texts as that many LB_ADDSTRING would, with one layout and one repaint.
  void AddRows(const std::u16string* texts, size_t count);

  void ScrollUp(int n);
  void ScrollDown(int n);
  bool IsVisible(int index) const;
  void EnsureVisible(int index);
  void Repaint();

 private:
  friend class ComboBoxControl;
  void Notify(WORD code);
  void Layout(int width, int height);
  void Paint(HDC dc, const RECT& client);
  void ReachedEnd();
  // Grows the rows for an item of `lines` lines, as adding it does.
  void FitLines(int lines);
  // Adds one made row at the end, its lines fitted.
  void AppendRow(std::u16string_view text);
  // Row `index` (below Count()), made by the row source first if it was not yet.
  const std::u16string& Row(size_t index) const;
  // Makes every row not yet made and lets the row source go: the rows are then plain items.
  void MakeAllRows();
  // The layout for the window's current size.
  void Relayout();

  void OnPaint(WPARAM, LPARAM, LRESULT*, bool*);
  void OnButtonDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnButtonUp(WPARAM, LPARAM, LRESULT*, bool*);
  void OnMouseMove(WPARAM, LPARAM, LRESULT*, bool*);
  void OnTimer(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSize(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetFont(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnDoubleClick(WPARAM, LPARAM, LRESULT*, bool*);
  void OnAddString(WPARAM, LPARAM, LRESULT*, bool*);
  void OnInsertString(WPARAM, LPARAM, LRESULT*, bool*);
  void OnDeleteString(WPARAM, LPARAM, LRESULT*, bool*);
  void OnResetContent(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetCurSel(WPARAM, LPARAM, LRESULT*, bool*);
  void OnGetCurSel(WPARAM, LPARAM, LRESULT*, bool*);
  void OnGetText(WPARAM, LPARAM, LRESULT*, bool*);
  void OnGetTextLen(WPARAM, LPARAM, LRESULT*, bool*);
  void OnGetCount(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetItemHeight(WPARAM, LPARAM, LRESULT*, bool*);

  std::vector<int32_t> m_columns;
  DWORD m_style;
  ComboBoxControl* m_owner = nullptr;
  int m_item_height = 12;
  int m_pressed = -1;
  int m_hot = -1;
  COLORREF m_scroll_colour = 0xAB9567;
  COLORREF m_line_colour = 0xAB9567;
  COLORREF m_thumb_colour = 0xAB9567;
  COLORREF m_item_colour = 0xFFFFFF;
  COLORREF m_selected_colour = 0x00E1FF;
  int m_unit = 0;
  int m_top = 0;
  int m_selection = -1;
  RECT m_up{0, 0, 0, 0};
  RECT m_down{0, 0, 0, 0};
  RECT m_track{0, 0, 0, 0};
  RECT m_thumb{0, 0, 0, 0};
  int m_step = 1;
  // The rows' texts; those of a SetRows fill are made on first use, so they change under const access.
  mutable std::vector<std::u16string> m_items;
  mutable std::vector<bool> m_unmade;  // empty, or one flag per item: its text is still to be made by m_source
  RowTextSource m_source;
  UINT m_period = 150;
  POINT m_press{-1, -1};
  double m_pixels_per_item = 0.0;
  HFONT m_font = nullptr;
  int m_min_thumb = 5;
  int m_line_count = 1;
};

class EditControl : public CustomControl {
 public:
  EditControl(HWND parent, int id, COLORREF colour, DWORD extra_style);
  ~EditControl() override { DestroyControl(); }
  void SetOwner(ComboBoxControl* owner) { m_owner = owner; }
  bool TapPending() const { return m_pending; }

 private:
  void OnButtonDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnButtonUp(WPARAM, LPARAM, LRESULT*, bool*);
  void OnMouseMove(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKillFocus(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*);
  void OnDoubleClick(WPARAM, LPARAM, LRESULT*, bool*);
  void OnTimer(WPARAM, LPARAM, LRESULT*, bool*);
  void Forward(UINT message, WPARAM w_param, LPARAM l_param);

  ComboBoxControl* m_owner = nullptr;
  bool m_pending = false;
  POINT m_tap{-1, -1};
};

class StaticControl : public CustomControl {
 public:
  // `background` -1: transparent.
  StaticControl(HWND parent, int id, COLORREF background, COLORREF text_colour, DWORD extra_style);
  ~StaticControl() override { DestroyControl(); }
};

class ComboBoxControl : public CustomControl {
 public:
  ComboBoxControl(HWND parent, int id, COLORREF colour, DWORD style);
  ~ComboBoxControl() override;

  ListBoxControl* List() const { return m_list.get(); }
  EditControl* Edit() const { return m_edit.get(); }
  bool DroppedDown() const { return m_dropped; }
  int Selection() const { return m_selection; }
  const RECT& Button() const { return m_button; }
  // Copies at most `count` - 1 characters of item `index`; the length copied, or CB_ERR.
  int GetItemText(int index, WCHAR* buffer, int count) const;

  // What the edit and the list hand on: keys, and stylus messages with the point in screen coordinates.
  void OnChildInput(UINT message, WPARAM w_param, LPARAM l_param);
  void SelectAndClose();
  void Refresh();
  void Notify(WORD code);
  void ShowDropDown(bool show);

 private:
  void CancelDropDown();
  void PaintButton(HDC dc);

  void OnPaint(WPARAM, LPARAM, LRESULT*, bool*);
  void OnButtonDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnButtonUp(WPARAM, LPARAM, LRESULT*, bool*);
  void OnMouseMove(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSize(WPARAM, LPARAM, LRESULT*, bool*);
  void OnGetText(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetText(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetFont(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKillFocus(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*);
  void OnEnable(WPARAM, LPARAM, LRESULT*, bool*);
  void OnAddString(WPARAM, LPARAM, LRESULT*, bool*);
  void OnAddStrings(WPARAM, LPARAM, LRESULT*, bool*);
  void OnDeleteString(WPARAM, LPARAM, LRESULT*, bool*);
  void OnGetCount(WPARAM, LPARAM, LRESULT*, bool*);
  void OnGetCurSel(WPARAM, LPARAM, LRESULT*, bool*);
  void OnGetLbText(WPARAM, LPARAM, LRESULT*, bool*);
  void OnGetLbTextLen(WPARAM, LPARAM, LRESULT*, bool*);
  void OnResetContent(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetCurSel(WPARAM, LPARAM, LRESULT*, bool*);
  void OnShowDropDown(WPARAM, LPARAM, LRESULT*, bool*);
  // The first item the drop-down list shows (paged lists keep the selected item in view).
  void OnSetTopIndex(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetVisibleRows(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetReadOnly(WPARAM, LPARAM, LRESULT*, bool*);

  DWORD m_style;
  RECT m_button{0, 0, 0, 0};
  std::unique_ptr<ListBoxControl> m_list;
  std::unique_ptr<EditControl> m_edit;
  COLORREF m_colour;
  bool m_dropped = false;
  int m_selection = -1;
  bool m_button_pressed = false;
  int m_drop_height = 0;
  int m_rows = 3;
  COLORREF m_arrow_colour = 0xAB9567;
};
