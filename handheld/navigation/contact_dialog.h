// The contact dialog: every postal address of the handheld's contacts as a searchable list; the one chosen is looked
// up on the map (the city, then its street) and becomes the controller's address selection. Where a city or street
// name fits several places, the user picks one in the list dialog. The navigation and tour controllers each own one
// and show it as their "ExtContactDlg" page; it leaves through the controller's SwitchPage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/city_record.h"
#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/navigation/contacts_access.h"
#include "handheld/navigation/destination.h"
#include "handheld/navigation/record_list.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/navigation/list_page.h"

class EditControl;
class ListBoxControl;
class ListDlg;

// What the dialog needs of the controller that owns it.
class ContactDialogOwner {
 public:
  virtual ~ContactDialogOwner() = default;
  // Shows page `page` of the controller in place of `from` (the entry page is 13).
  virtual void SwitchPage(int page, HWND from) = 0;
  // The entry page shows the controller's address selection again.
  virtual void RefreshEntryPage() = 0;
  // The destination picked on the map, which a found contact address replaces.
  virtual MapDestination& PickedDestination() = 0;
};

// What the dialog asks the user; tests replace it.
class ContactDialogQuestions {
 public:
  virtual ~ContactDialogQuestions() = default;
  // The index the user picks among `items` under `message`, or -1 for a cancel.
  virtual int Choose(const std::vector<std::u16string>& items, const std::u16string& message) = 0;
  // A notice with the string `message_id`.
  virtual void Tell(HWND owner, int32_t message_id) = 0;
};

// An address as the dialog looks it up on the map: the four texts of one contact address.
struct ContactAddress {
  std::u16string city;
  std::u16string street;
  std::u16string postal_code;
  std::u16string house_number;
};

// The texts of the three kinds of address, before their records are built.
struct ContactAddressKinds {
  std::u16string company;  // placed before the company's name
  std::u16string second;
  std::u16string third;
};

// One record per address of each contact whose city is not blank, in the order: the company's address, the second,
// the third. Texts: 0 the name ("last, first"), 1 the kind, 2 the street and a blank, 3 the house number, 4 the postal
// code and a blank, 5 the city; a CR LF in any text becomes one blank.
std::vector<RecordList::Record> BuildContactRecords(const std::vector<ContactRecord>& contacts,
                                                    const ContactAddressKinds& kinds);

// The address a record stands for (city; street and postal code trimmed; house number).
ContactAddress AddressOfRecord(const RecordList::Record& record);

// What stands before the lines of the list's rows: the name, the street and the city line's prefix.
struct ContactLinePrefixes {
  std::u16string name;
  std::u16string street;
  std::u16string city;
};

// A record's row in the list: four lines, the name, the kind, the street with its house number, the postal code
// with the city, each with its prefix.
std::u16string ContactListText(const RecordList::Record& record, const ContactLinePrefixes& prefixes);
// How many lines that row has (line feeds in the texts make more than four).
int ContactListLines(const RecordList::Record& record, const ContactLinePrefixes& prefixes);
// Fills `list` with a row per match of `records`, in the matches' order, made as they are shown. `lines` is the
// most lines of any record's row. `records` and `prefixes` must outlive the rows: the next filter is followed by
// the next fill.
void FillContactList(ListBoxControl& list, const RecordList& records, const ContactLinePrefixes& prefixes,
                     int lines);

class ExtContactDlg : public ListPage {
 public:
  static constexpr int kListId = 210;
  static constexpr int kSearchId = 211;
  static constexpr int kCancelId = 320;
  static constexpr int kOkId = 1047;
  // A second command that chooses the selection, as OK does.
  static constexpr int kSelectId = 360;
  // The controller's entry page, to which the dialog returns.
  static constexpr int kEntryPage = 13;
  static constexpr int kNoCityMessage = 1137;

  // `record` is the controller's address selection, written by a successful lookup; it and `owner` must outlive
  // the page. `questions` null uses the program's dialogs.
  ExtContactDlg(Onboard::IOnboardServerPtr server, ContactDialogOwner* owner, DestinationRecord* record,
                int32_t title_id, ContactDialogQuestions* questions = nullptr);
  ~ExtContactDlg() override;

  int GetTitleId() const override { return m_title_id; }
  bool ActivateSubPage() override;

  // 2: city and street found; 1: the city only, or no street given; 0: no city; -1: the user cancelled a choice.
  int ResolveContactAddress(const ContactAddress& address);

  const RecordList& Records() const { return m_records; }
  // Runs the list dialog as the sub-page the dialog's activation brings forward (the program's Choose).
  int RunListDialog(const std::vector<std::u16string>& items, const std::u16string& message);

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSize(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommand(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyUp(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*);
  void OnActivate(WPARAM, LPARAM, LRESULT*, bool*);

  void Load();
  void FillList();
  void Search();
  void Choose();
  void Leave();
  void JumpToLetter(char16_t letter);

  std::vector<CityRecordPtr> FindCities(RetrievalEngine::IRetrievalEngine& engine, const ContactAddress& address);
  std::vector<GeoMoleculePtr> FindStreets(RetrievalEngine::IRetrievalEngine& engine, const CityRecord& city,
                                          const ContactAddress& address);
  int ChooseCity(RetrievalEngine::IRetrievalEngine& engine, const std::vector<CityRecordPtr>& cities,
                 const ContactAddress& address);
  int ChooseStreet(RetrievalEngine::IRetrievalEngine& engine, const std::vector<GeoMoleculePtr>& streets,
                   const ContactAddress& address);

  std::unique_ptr<EditControl> m_search;
  ContactDialogOwner* m_owner;
  Onboard::IOnboardServerPtr m_server;
  DestinationRecord* m_record;
  int32_t m_title_id;
  bool m_load_pending = true;
  ListDlg* m_sub_page = nullptr;
  RecordList m_records;
  ContactLinePrefixes m_prefixes;
  int m_row_lines = 1;  // the most lines of any record's row
  std::unique_ptr<ContactDialogQuestions> m_device_questions;
  ContactDialogQuestions* m_questions;
};
