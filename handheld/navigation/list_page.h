// What the navigation's list pages share: the list box at "Items" in the pages' colour, its bold font after every
// size change, the GPS indicator and the logo, the selection and the keys that move it. The pages add their own
// controls, commands and results. Each page's destructor calls ReleaseListPage first, so no message of the list
// box's end reaches a handler of a page already half gone.
#pragma once

#include <memory>
#include <string_view>

#include "foundation/link.h"
#include "handheld/toolkit/page_window.h"
#include "platform/gdi/gdi_types.h"

class ListBoxControl;

class ListPage : public PageWindow {
 public:
  static constexpr COLORREF kListColour = 0x78571E;
  // The title text's control id: the page's title font goes to it.
  static constexpr int kTitleTextId = 1;

  HandlerList& Links() { return m_links; }

 protected:
  explicit ListPage(std::u16string_view section);
  ~ListPage() override;

  // Cuts the page's handlers, destroys the list box and deletes its font; later calls do nothing.
  void ReleaseListPage();

  // The list box (child of the page, id `id`) placed at "Items".
  void CreateList(int id);
  // The GPS indicator, which becomes the one GpsStatus repaints, and the logo box.
  void CreateIndicatorAndLogo();
  // The indicator becomes GpsStatus's again (the page was activated).
  void ShowIndicator();
  // WM_SIZE with a size: the title font to the title text, the bold font to the list.
  void ApplySize(LPARAM l_param);
  // WM_COMMAND's focus-advance notification: from the sending control (lParam), else from the command's id.
  void AdvanceFocus(WPARAM w_param, LPARAM l_param);
  // Tab moves the focus on; Up and Down move the selection, stopping at the ends. True for one of these keys.
  bool OnMoveKey(WPARAM key);

  ListBoxControl* List() const { return m_list.get(); }
  int Count() const;
  int Selection() const;
  void Select(int index);
  // Posts WM_CLOSE to the page: a modal run ends.
  void Close();

 private:
  HandlerList m_links;
  std::unique_ptr<ListBoxControl> m_list;
  HFONT m_list_font = nullptr;
  HWND m_gps_indicator = nullptr;
};
