// The frame every option page of the presettings shares: the page selector that lists the five option pages and
// switches between them, the GPS indicator and logo, Ok and Cancel that close the presettings with or without taking
// over the changes, and the keyboard focus ring (the page's own groups, Ok, Cancel, the selector). The option page
// last chosen is one index for all pages; Ok and Cancel set it back to 0, so the presettings open at the first.
#pragma once

#include <cstdint>
#include <string>

#include "handheld/toolkit/page_window.h"

// What an option page reports to the presettings.
class OptionPageParent {
 public:
  virtual ~OptionPageParent() = default;
  // Ok (true) or Cancel (false).
  virtual void Close(bool ok) = 0;
  // The page chosen in a selector; indices outside 0 to 4 are the parent's to ignore.
  virtual void SelectPage(int index) = 0;
};

class OptionPage : public PageWindow {
 public:
  static constexpr int kSelectorId = 100;
  static constexpr int kOkId = 542;
  static constexpr int kCancelId = 320;
  static constexpr int kPageCount = 5;
  // The selector's entries: navigation display, map, GPS port, volume, units and time format.
  static constexpr int kPageTitleIds[kPageCount] = {420, 430, 510, 1197, 1219};

  // The page of the screen-description section `section`; the window is made on its first show.
  OptionPage(OptionPageParent* parent, std::u16string_view section);
  ~OptionPage() override;

  int GetTitleId() const override { return 551; }
  HandlerList& Links() { return m_links; }
  // Moves the focus onto the selected choice of the page's group that holds the current focus id.
  virtual void SetInitialFocus() = 0;

  // The index shared by every option page.
  static int CurrentPageIndex();
  static void SetCurrentPageIndex(int index);

 protected:
  // A derived page calls it first in its WM_CREATE, before its own controls.
  void CreateFrameControls();
  // A derived page calls it first in its WM_COMMAND with the command's wParam; true when the frame took it.
  bool OnFrameCommand(WPARAM w_param);
  // The page's last group hands the focus on to Ok.
  void FocusOk();
  void SelectPage();
  void FillSelector();
  HWND Selector() const { return m_selector; }

 private:
  void OnSize(WPARAM, LPARAM, LRESULT*, bool*);
  void OnShowWindow(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*);
  void OnActivate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnClose(WPARAM, LPARAM, LRESULT*, bool*);
  void FocusControl(int id);

  HandlerList m_links;
  OptionPageParent* m_parent;
  HWND m_selector = nullptr;
  HWND m_gps_indicator = nullptr;
};
