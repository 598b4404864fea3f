// A full-screen page that shows a message and a list of texts and lets the user pick one entry or cancel: the
// contact dialog asks with it when a contact's city or street matches several places of the map. The caller runs
// it modally (RunPageModal), then reads the chosen index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "handheld/navigation/list_page.h"

class ListDlg : public ListPage {
 public:
  static constexpr int kListId = 210;
  static constexpr int kOkId = 1047;
  static constexpr int kCancelId = 1130;
  // A second command that takes the selection, as OK does.
  static constexpr int kSelectId = 360;

  // `items` stays the caller's and must outlive the page.
  ListDlg(const std::vector<std::u16string>* items, std::u16string message, int title_id);
  ~ListDlg() override;

  int GetTitleId() const override { return m_title_id; }
  // The chosen entry, -1 for a cancel (or OK on an empty list).
  int32_t GetResult() const { return m_result; }

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSize(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommand(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*);
  void OnActivate(WPARAM, LPARAM, LRESULT*, bool*);

  void Finish(int32_t result);
  // Selects the next entry beginning with `letter` after the selection (when that one begins with it too), else
  // the first from the top; nothing found leaves the selection.
  void JumpToLetter(char16_t letter);

  int m_title_id;
  std::u16string m_message;
  const std::vector<std::u16string>* m_items;
  int32_t m_result = -1;
  bool m_fill_pending = true;
};
