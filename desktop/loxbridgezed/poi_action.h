// The POI mode's panel: the POI sets of the POI folder with their sizes, the transfer of the selected set into
// the handheld's POI folder over the remote API, and the deletion of a set from the desktop. A POI set is a folder
// of the POI folder holding each of the five map file kinds.
//
// The rules below the panel have no window: which folders are sets and their sizes, the deletion (checked whole
// before anything goes) and the transfer (asked, then file by file on the progress window).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/controls/owner_draw_button.h"
#include "desktop/controls/text_controls.h"
#include "desktop/loxbridgezed/panel_owner.h"
#include "desktop/shell/form_view.h"
#include "desktop/shell/rapi_session.h"
#include "foundation/progress_consumer.h"
#include "foundation/signal.h"

// A POI set as the list shows it: the folder's name and the total size of its files ("%.2fkb").
struct PoiSetRecord {
  CString name;
  CString size;
};

// The handheld program's registry key whose "InstallDir" holds the POI folder.
inline constexpr char16_t kHandheldProgramKey[] = u"\\Software\\Apps\\Kolvo Ostrel";

// True when among the entries of `folder` each of "lvl", "dat", "mpl", "nam" and "rid" ends a name (the last three
// characters, without regard to case).
bool IsPoiSetFolder(const CString& folder);
// The sets among the folders of `poi_folder`, in the order found; names ending in "." are not sets.
std::vector<PoiSetRecord> FindPoiSets(const CString& poi_folder);
// Kilobytes with two decimals: 1536 bytes give "1.50kb".
CString PoiSetSizeText(uint64_t bytes);

// Deletes a set folder with its files. Nothing is deleted, and false comes back with the reason, when the folder is
// a link or no folder, or when any entry in it is a sub-folder or read-only; links in it are removed as names,
// never followed.
bool DeletePoiSet(const CString& set_folder, std::string* reason);

enum class PoiTransferResult {
  kDone,
  kDeclined,   // the handheld folder exists and the user kept it: nothing copied
  kFailed,     // a file could not be written; the files before it stay on the handheld
  kCancelled,  // the progress window's cancel: no message
};

// Copies the files of `set_folder` (names not beginning with ".", in the order found; a sub-folder counts as a file
// and fails) into `target` on the handheld through the connected `rapi` (the target and its parent folder are made
// when missing), one progress step each after the first step, which shows `first_step_text`. `ask_overwrite` is
// asked with `target` when it exists; `failed_file` gets the file that failed.
PoiTransferResult TransferPoiSet(RapiSession& rapi, const CString& set_folder, const CString& target,
                                 const CString& first_step_text, IExtendedProgressConsumer* progress,
                                 const std::function<bool(const CString&)>& ask_overwrite, CString* failed_file);

class CPoiAction : public CQuorvilFormView {
  DECLARE_DYNCREATE(CPoiAction)

 public:
  CPoiAction();
  ~CPoiAction() override;

  HandlerList& Links() { return m_links; }
  void SetOwner(PanelOwner* owner) { m_owner = owner; }
  // The selected set's folder followed by "\", or empty after a deletion.
  Signal<CString> PoiSetSelected;
  // True while a transfer or a deletion runs (the transfer pumps messages through the progress window).
  Signal<bool> BusyChanged;

  // Stores the POI folder and lists its sets.
  void SetPoiFolder(CString folder);
  const CString& PoiFolder() const { return m_poi_folder; }
  void OnInitialUpdate() override;
  void LoadTexts();
  void OnLanguageChanged(int) { LoadTexts(); }

 protected:
  void OnDraw(CDC* dc) override;
  BOOL OnCommand(WPARAM w_param, LPARAM l_param) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  class BusyScope;
  void ClearList();
  // The record of the selected entry; null when none is selected.
  PoiSetRecord* SelectedRecord() const;
  void OnSelectionChanged();
  void OnDelete();
  void OnTransfer();
  void Transfer(const CString& name, const CString& device_folder);
  void EnableControls(bool enable);
  // A message dialog on the panel's texts: mode 1 asks (true for OK), mode 2 tells.
  bool Message(UINT title, const CString& caption, const CString& line1, const CString& line2, int height,
               int mode);
  CString Text(UINT id) const;

  HandlerList m_links;
  PanelOwner* m_owner = nullptr;
  RapiSession m_rapi;
  CString m_poi_folder;
  std::vector<std::unique_ptr<PoiSetRecord>> m_records;
  TextLabel m_heading;
  OwnerDrawButton m_main_menu;
  OwnerDrawButton m_help;
  OwnerDrawButton m_delete;
  OwnerDrawButton m_transfer;
  bool m_initialised = false;
};
