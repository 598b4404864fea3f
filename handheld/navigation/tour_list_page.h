// The tour list page: the points of a tour in order, one multi-line row each, added, deleted, moved and calculated.
// The rows, the tour controller's point vector and the stored tour (Routenpunkte.ini [DestList], tour_points.h)
// describe the same points in the same order after every operation; each change of the stored tour is one rewrite
// of its section, so a killed program leaves the tour before or after the change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "handheld/navigation/destination.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/navigation/list_page.h"

class IPageController;

// What the page asks and tells the user; tests replace it.
class TourListQuestions {
 public:
  virtual ~TourListQuestions() = default;
  // DeleteAll's question: true for Yes.
  virtual bool ConfirmDeleteAll(HWND owner) = 0;
  // A stored point the map cannot place, with its text.
  virtual void TellNotFound(HWND owner, const std::u16string& text) = 0;
};

// The program's dialogs.
class DeviceTourListQuestions final : public TourListQuestions {
 public:
  bool ConfirmDeleteAll(HWND owner) override;
  void TellNotFound(HWND owner, const std::u16string& text) override;
};

class TourList : public ListPage {
 public:
  static constexpr int kListId = 210;
  static constexpr int kCalculateId = 581;
  static constexpr int kInputId = 472;
  static constexpr int kDeleteId = 528;
  static constexpr int kMainMenuId = 561;
  static constexpr int kNavStartId = 501;
  static constexpr int kDeleteAllId = 1119;
  static constexpr int kMoveUpId = 1111;
  static constexpr int kMoveDownId = 1113;
  // Commands handled though this page creates no control for them: 360 enters a point as Input does; 470 and 553
  // return to the main menu.
  static constexpr int kEnterId = 360;
  static constexpr int kMenuId470 = 470;
  static constexpr int kMenuId553 = 553;
  static constexpr int kTitleId = 431;

  // `controller` and `points` (the controller's tour point vector) must outlive the page; `questions` null uses the
  // program's dialogs, else it must outlive the page.
  TourList(Onboard::IOnboardServerPtr server, IPageController* controller, std::vector<DestinationEntry>* points,
           TourListQuestions* questions = nullptr);
  ~TourList() override;

  int GetTitleId() const override { return kTitleId; }

  // Whether Routenpunkte.ini holds a stored tour (key "0" not empty).
  static bool HasStoredTour();

  // The destination composed on the entry page (or the map's pick) as a tour point: appended for index -1, else
  // replacing the point at `index`. Nothing when the record gives no route point, or the index names no point.
  bool AddPoint(const DestinationRecord& record, int32_t index);
  // The list and the point vector made anew from the stored tour; points the map cannot place are told and removed
  // from the file. While no map is open nothing changes.
  void LoadPoints();

  // One past the row last added or replaced; -1 before any.
  int32_t CurrentRow() const { return m_current_row; }
  int RowCount() const;
  std::u16string RowText(int index) const;

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSize(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommand(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*);
  void OnActivate(WPARAM, LPARAM, LRESULT*, bool*);

  void Delete();
  void Move(int step);
  void DeleteAll();
  void UpdateButtons();
  void SwitchPage(int32_t command);

  Onboard::IOnboardServerPtr m_server;
  IPageController* m_controller;
  std::vector<DestinationEntry>* m_points;
  int32_t m_current_row = -1;
  DeviceTourListQuestions m_device_questions;
  TourListQuestions* m_questions;
};
