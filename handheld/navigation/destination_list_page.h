// The page of one stored destination list (Recent, Personal or a map's MapSpecific list): the entries with their
// country line, narrowed by typing, deleted, renamed (the personal list only) and chosen. A chosen entry becomes the
// parts of an address selection again (country, city, street, house-number text, route point), or the map's pick
// for a destination that was picked on the map. The address entry page runs it modally and reads the result.
//
// The list box and the page's records stay in step: every change of the file fills both again from the file, so a
// Delete, Rename or choice always reaches the entry shown.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "BasicComp/RetrievalEngine/Code/city_record.h"
#include "BasicComp/RetrievalEngine/Code/cookie_tables.h"
#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/navigation/record_list.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/navigation/list_page.h"
#include "platform/gdi/gdi_types.h"
#include "routing/access/position_query.h"

class EditControl;
class ListBoxControl;

// What the page asks the user; tests replace it.
class AddressPageQuestions {
 public:
  virtual ~AddressPageQuestions() = default;
  // The rename dialog with `label` as its text: the new label, or nothing when the user cancelled.
  virtual std::optional<std::u16string> AskLabel(HWND owner, const std::u16string& label) = 0;
};

// The program's dialog ("PersonalDestDlg").
class DeviceAddressPageQuestions final : public AddressPageQuestions {
 public:
  std::optional<std::u16string> AskLabel(HWND owner, const std::u16string& label) override;
};

// The descriptor with its label set to `label`: a labelled value gets its label field replaced, a value without a
// label gets one inserted after its position and becomes labelled, every other field unchanged. Nothing when the
// value has fewer than four separators (no label field to work on).
std::optional<std::u16string> RelabelDescriptor(std::u16string_view descriptor, std::u16string_view label);

class AddressPage : public ListPage {
 public:
  static constexpr int kListId = 100;
  static constexpr int kSearchId = 101;
  static constexpr int kDeleteId = 528;
  static constexpr int kCancelId = 320;
  static constexpr int kOkId = 1047;
  static constexpr int kRenameId = 1248;
  // Two further commands that choose the selected entry, as OK does.
  static constexpr int kSelectId = 360;
  static constexpr int kChooseId = 501;
  // The title string ids of the three lists; the personal list's also allows renaming.
  static constexpr int kRecentTitle = 103;
  static constexpr int kPersonalTitle = 521;
  static constexpr int kMapSpecificTitle = 525;

  // `picked` is the controller's pick on the map, which a chosen entry replaces (null: none); it must outlive the
  // page. `list_name` is the section; `ini_path` empty reads TX.ini. `questions` null uses the program's dialogs;
  // else it must outlive the page.
  AddressPage(Onboard::IOnboardServerPtr server, MapDestination* picked, std::u16string list_name,
              int32_t title_string_id, int32_t owner_title_id, std::u16string ini_path = {},
              AddressPageQuestions* questions = nullptr);
  ~AddressPage() override;

  int GetTitleId() const override { return m_owner_title_id; }

  // The result of a choice; a chosen destination exists when City() is set.
  const CountryRecordPtr& Country() const { return m_country; }
  const CityRecordPtr& City() const { return m_city; }
  const GeoMoleculePtr& Street() const { return m_street; }
  const std::u16string& HouseNumberText() const { return m_house_number_text; }
  const PositionQueryPtr& Point() const { return m_point; }

  // 2, raised to 3 by an entry with a label and to 4 by one picked on the map; never lowered.
  int32_t LinesPerEntry() const { return m_lines_per_entry; }
  const RecordList& Records() const { return m_records; }
  const std::u16string& IniPath() const { return m_ini_path; }

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSize(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommand(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*);
  void OnActivate(WPARAM, LPARAM, LRESULT*, bool*);

  bool Renames() const { return m_title_string_id == kPersonalTitle; }
  void Fill();
  void Search();
  void ShowMatches();
  void EnableChoice(bool enable);
  void Delete();
  void Rename();
  // False when the page stays open (the map object of the stored point is gone).
  bool Choose();
  // The country line of a position: the country of the first map object there that has one.
  std::u16string CountryLine(float x, float y);
  // The value of the selected entry's key (empty when none) and that key.
  std::u16string SelectedValue(int32_t& key) const;

  Onboard::IOnboardServerPtr m_server;
  MapDestination* m_picked;
  std::unique_ptr<EditControl> m_search;
  std::u16string m_list_name;
  std::u16string m_ini_path;
  int32_t m_title_string_id;
  int32_t m_owner_title_id;
  HPEN m_separator_pen = nullptr;
  int32_t m_lines_per_entry = 2;
  CountryRecordPtr m_country;
  CityRecordPtr m_city;
  GeoMoleculePtr m_street;
  std::u16string m_house_number_text;
  PositionQueryPtr m_point;
  RecordList m_records;
  bool m_renaming = false;
  DeviceAddressPageQuestions m_device_questions;
  AddressPageQuestions* m_questions;
};
