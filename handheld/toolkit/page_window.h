// Full-screen pages: a background screen bound to its own window record, with the page title drawn in its
// "Status" area, the keyboard focus walked through a list of control ids, the task bar hidden while the page is
// active and F1 starting the help viewer. The controllers and the main window create pages, show and hide them
// with ShowPage and run one modally with RunPageModal; a page's window is made on its first show and kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/window_base.h"
#include "handheld/toolkit/screen_object.h"

// The notification code (high word of WM_COMMAND's wParam) with which a control tells its window that the user moves
// the keyboard focus on from it; the window chooses the next control (a page through MoveFocus).
constexpr WORD kFocusAdvance = 1031;

// The window record comes first so the screen chain can register its handlers on it.
struct PageWindowRecord {
  WindowBase m_record;
};

class PageWindow : private PageWindowRecord, public BackgroundScreen {
 public:
  explicit PageWindow(std::u16string_view section);
  ~PageWindow() override;

  HWND GetHwnd() const override { return m_record.Handle(); }
  // String id of the page title.
  virtual int GetTitleId() const = 0;
  // Hooks of the owning controllers: nothing by default, and false (no sub-page activated).
  virtual void OnControllerHook() {}
  virtual bool ActivateSubPage() { return false; }

  WindowBase& Record() { return m_record; }
  int32_t GetFocusId() const { return m_focus_id; }
  void SetFocusId(int32_t id) { m_focus_id = id; }
  // Moves the keyboard focus from `current_id` to the next enabled control of the focus list, or to the first.
  void MoveFocus(int32_t current_id);
  static void InvalidateControl(HWND parent, int32_t id);

  const std::u16string& StatusText() const { return m_status_text; }
  // The title's font, made again at every WM_SIZE (null before the first); pages give it to their title controls.
  HFONT TitleFont() const { return m_status_font; }
  // The list pages' fonts after a size change: the title font to the title text (control `title_id`), and to
  // `list` a regular 12-pixel Arial, then the bold one the page keeps in `list_font` (the one it held is deleted;
  // the page deletes the last at its end).
  void ApplyListPageFonts(int title_id, HWND list, HFONT& list_font);
  HandlerList& PageLinks() { return m_page_links; }

 protected:
  std::vector<int32_t>& FocusList() { return m_focus_list; }

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSize(WPARAM, LPARAM, LRESULT*, bool*);
  void OnPaint(WPARAM, LPARAM, LRESULT*, bool*);
  void OnActivate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnEraseBackground(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnClose(WPARAM, LPARAM, LRESULT*, bool*);

  HandlerList m_page_links;
  COLORREF m_background_colour = 0x78571E;
  COLORREF m_text_colour = 0xC3B08B;
  HFONT m_status_font = nullptr;
  HBRUSH m_background_brush;
  std::u16string m_status_text;
  std::vector<int32_t> m_focus_list;
  int32_t m_focus_id = 0;
};

// Makes the page's window on the first show (visible, full screen, sized with one WM_SIZE); afterwards only shows
// or hides it. Hiding a page that was never shown makes nothing.
void ShowPage(PageWindow& page, bool show);
// Shows the page and runs a message loop until WM_CLOSE is posted to it (not dispatched) or WM_QUIT arrives (posted
// again, so the program's own loop ends too); hides it afterwards.
void RunPageModal(PageWindow& page);
void DestroyPageWindow(HWND& window);

// The help viewer with "file:" and the TX.ini help path; a viewer started before is terminated first.
void StartHelpViewer();
