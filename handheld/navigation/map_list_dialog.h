// The main menu's dataset page: the map datasets the onboard server knows, the current one selected; OK makes the
// chosen one current (the dataset entry itself switches the server over to it). The main window runs the page
// modally until it posts WM_CLOSE to itself, then deletes it.
//
// FileChoiceDialog: the system's file-open dialog with which the data-folder prompts let the user point at a file
// in the wanted folder.
#pragma once

#include <memory>
#include <string>

#include "handheld/navigation/list_page.h"
#include "handheld/navigation/navigation_seam.h"
#include "handheld/onboard/onboard_server.h"
#include "platform/controls/common_dialogs.h"
#include "platform/gdi/gdi_types.h"

class MapListDlg : public ListPage, public DatasetListHandle {
 public:
  static constexpr int kTitleId = 585;
  static constexpr int kListId = 120;
  static constexpr int kCancelId = 320;
  static constexpr int kOkId = 1047;
  // A second command that takes the selection, as OK does.
  static constexpr int kSelectId = 360;

  explicit MapListDlg(Onboard::IOnboardServerPtr server);
  ~MapListDlg() override;

  int GetTitleId() const override { return kTitleId; }
  PageWindow& Page() override { return *this; }

  // A dataset folder as the list shows it: its last separator (either kind) becomes a line break, the parent path
  // above the dataset's own name; a folder without a separator stays on one line.
  static std::u16string ListText(const std::u16string& folder);

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSize(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommand(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*);
  void OnActivate(WPARAM, LPARAM, LRESULT*, bool*);

  void FillList();
  // Makes the selected dataset current (under the wait cursor) and closes the page; without a selection it closes.
  void TakeSelection();

  Onboard::IOnboardServerPtr m_server;
  server::MapDatasetListPtr m_datasets;
};

// The dataset page as the main menu's creation function makes it.
std::unique_ptr<DatasetListHandle> CreateMapListDlg(const Onboard::IOnboardServerPtr& server);

class FileChoiceDialog {
 public:
  static constexpr size_t kTextLength = 260;

  // A null prompt gives an empty one; a longer one is cut to fit.
  FileChoiceDialog(HWND owner, const char16_t* prompt);

  // True when the user chose a file; a cancel or a failure leaves the path as it was.
  bool Run();
  std::u16string GetPath() const { return m_path; }

 private:
  OPENFILENAMEW m_request{};
  char16_t m_prompt[kTextLength] = {};
  char16_t m_path[kTextLength] = {};
};
