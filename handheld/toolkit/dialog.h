// Screen-description dialogs: a dialog window without child windows whose texts and buttons are items it draws and
// hit-tests itself, laid out from its section (design pixels), run modally through the one dialog procedure of all
// dialogs. The message dialogs, the GPS dialog and the progress dialog derive from it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "handheld/toolkit/bitmap_image.h"
#include "handheld/toolkit/custom_controls.h"
#include "platform/controls/control_types.h"
#include "platform/gdi/gdi_types.h"
#include "platform/kernel/types.h"

class Dialog {
 public:
  // One drawn item: a button when it has an image, else a static text.
  struct Item {
    RECT rect{0, 0, 0, 0};
    std::u16string text;
    std::unique_ptr<Image> image;
  };

  // Reads the section's size (converted to dialog units) and background picture.
  explicit Dialog(std::u16string_view section);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // A static item: the key's rectangle and string `text_id`.
  void AddStatic(std::u16string_view key, int32_t text_id);
  // A button item: the key's rectangle and the picture its kind makes for `command_id`.
  void AddButton(std::u16string_view key, int32_t command_id);
  // "O.K." for id 1, string 320 for id 2, string `id` otherwise; a second item with an id is dropped.
  void AddItem(int32_t id, const RECT& rect, std::unique_ptr<Image> image);

  // Runs the dialog modally over `owner`; its EndDialog result.
  INT_PTR DoModal(HWND owner);

  // Centres `window` in its parent's window rectangle (the screen for a top-level window without parent), kept
  // inside that area.
  static void CenterWindow(HWND window);
  // Pixels to dialog units at the layer's base units.
  static SIZE SizeToDialogUnits(SIZE pixels);
  // The one procedure of every dialog window.
  static INT_PTR DialogProc(HWND window, UINT message, WPARAM w_param, LPARAM l_param);

  void NextHighlight();
  // Takes the id to draw pressed. It changes nothing: the message dialogs name their first button and Tab moves
  // to the next, but the highlight stays where it is.
  void SetHighlightId(int32_t id);

  HWND GetHwnd() const { return m_hwnd; }
  const std::u16string& Name() const { return m_name; }
  SIZE DialogSize() const { return m_size; }
  const std::map<int32_t, Item>& Items() const { return m_items; }
  Item* FindItem(int32_t id);
  // The first button item containing the point (left and top inside, right and bottom outside), or -1.
  int32_t HitTest(POINT point) const;
  // The screen description file every dialog reads.
  std::u16string File() const { return m_file; }

 protected:
  // WM_INITDIALOG: centred twice; TRUE.
  virtual BOOL Center(LPARAM l_param);
  // Ids 1 to 7 end the dialog with that id.
  virtual BOOL OnCommand(int id, HWND control, int code);
  virtual void EndDialog(INT_PTR result);
  virtual INT_PTR HandleMessage(UINT message, WPARAM w_param, LPARAM l_param);
  // Transparent, black, word-wrapped.
  virtual void DrawItemText(HDC dc, int32_t id, const RECT& rect, const std::u16string& text);
  // Selects a font for the item and returns the one it replaced, or null when it selects none.
  virtual HFONT SelectItemFont(HDC dc, int32_t id);

  // The template the dialog window is made from: 1024 zero bytes with the dialog's style and size.
  std::vector<uint8_t> MakeTemplate() const;
  void RedrawItem(int32_t id);
  // The dialog's one edit (the value dialogs): an EditControl in the program's colours at `rect`, with `font` and
  // `text`. It goes with the dialog's window.
  EditControl* CreateEdit(int id, const RECT& rect, HFONT font, const std::u16string& text);
  void PaintItems(HDC dc);
  std::vector<int32_t>& FocusOrder() { return m_focus_order; }

  HWND m_hwnd = nullptr;

 private:
  std::u16string m_name;
  std::u16string m_file;
  SIZE m_size{0, 0};
  std::unique_ptr<Image> m_background;
  std::map<int32_t, Item> m_items;
  int32_t m_highlight_id = -1;
  std::vector<int32_t> m_focus_order;
  int32_t m_pressed = -1;
  std::unique_ptr<EditControl> m_edit;
};
