/*
 * Shows the tour points as a list the user can extend, reorder and delete, and keeps three copies
 * of the tour in step: the rows of the list control, the controller's vector of entries and the
 * stored list in the tour points ini file. Positions match across the three, so each edit is
 * applied to all of them at the same index. Buttons and keys either edit here or send a command to
 * the controller, which later calls AddPoint with the finished record. LoadPoints goes the other
 * way and rebuilds rows and vector from the stored list. UpdateButtons follows each change, since
 * the row count decides which buttons work.
 */
#include "handheld/navigation/tour_list_page.h"

#include <algorithm>
#include <utility>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/mapviews/page_controller.h"
#include "handheld/navigation/destination_list.h"
#include "handheld/navigation/tour_points.h"
#include "handheld/toolkit/custom_controls.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/message_dialogs.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/controls/control_types.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/debug.h"
#include "platform/user/input.h"
#include "platform/user/user.h"
#include "platform/user/user_types.h"

namespace {

constexpr COLORREF kTitleColour = 0xFFFFFF;
constexpr int kTitleStringId = 471;
constexpr int kDeleteAllQuestion = 1120;
constexpr int kNotFoundMessage = 1149;
// The controller's commands this page sends.
constexpr int32_t kCommandOptions = 2;
constexpr int32_t kCommandEnterPoint = 6;
constexpr int32_t kCommandTourOptions = 12;

}  // namespace

bool DeviceTourListQuestions::ConfirmDeleteAll(HWND owner) {
  // The dialog ends with 1 for its Yes button, 2 for No.
  YesNoDlg dialog(kDeleteAllQuestion);
  return dialog.DoModal(owner) == 1;
}

void DeviceTourListQuestions::TellNotFound(HWND owner, const std::u16string& text) {
  MsgBox dialog(kNotFoundMessage, text, u"MsgBox");
  dialog.DoModal(owner);
}

// `points` is borrowed, not owned, and must outlive the page. Without `questions` the page falls
// back on its own m_device_questions, so m_questions is never null.
TourList::TourList(Onboard::IOnboardServerPtr server, IPageController* controller,
                   std::vector<DestinationEntry>* points, TourListQuestions* questions)
    : ListPage(u"TourList"),
      m_server(std::move(server)),
      m_controller(controller),
      m_points(points),
      m_questions(questions != nullptr ? questions : &m_device_questions) {
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &TourList::OnCreate);
  messages.Connect(WM_SIZE, this, &TourList::OnSize);
  messages.Connect(WM_COMMAND, this, &TourList::OnCommand);
  messages.Connect(WM_KEYDOWN, this, &TourList::OnKeyDown);
  messages.Connect(WM_SETFOCUS, this, &TourList::OnSetFocus);
  messages.Connect(WM_ACTIVATE, this, &TourList::OnActivate);
}

TourList::~TourList() { ReleaseListPage(); }

// Looks only at key "0", the first entry; a missing or empty value there means that no tour is
// stored.
bool TourList::HasStoredTour() {
  std::u16string value;
  IniReadString(value, kTourSection, u"0", TourPointsIniPath(), u"");
  return !value.empty();
}

void TourList::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  CreateTextStatic(LoadResourceString(kTitleStringId, 64), u"Title", kTitleTextId, kTitleColour,
                   static_cast<COLORREF>(-1), 0);
  // AddPoint and LoadPoints depend on this control and return without effect until it exists.
  CreateList(kListId);
  CreateControl(u"Calculate", kCalculateId, true, false, 0, 0);
  CreateControl(u"Input", kInputId, true, false, 0, 0);
  CreateControl(u"Delete", kDeleteId, true, false, 0, 0);
  CreateControl(u"MainMenu", kMainMenuId, true, false, 0, 0);
  CreateControl(u"NavStart", kNavStartId, true, false, 0, 0);
  CreateControl(u"DeleteAll", kDeleteAllId, true, false, 0, 0);
  CreateControl(u"MoveUp", kMoveUpId, true, false, 0, 0);
  CreateControl(u"MoveDown", kMoveDownId, true, false, 0, 0);
  CreateIndicatorAndLogo();
  // The move buttons are reached by tapping only.
  FocusList() = {kListId, kCalculateId, kNavStartId, kMainMenuId, kDeleteAllId, kDeleteId, kInputId};
  SetFocusId(kListId);
  // Points added before the window existed.
  if (m_points != nullptr) UpdateButtons();
}

void TourList::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) { ApplySize(l_param); }

// m_current_row counts from 1 while Select counts from 0: a value of 3 selects row 2, and -1, no
// current row, selects the first. The buttons are refreshed on deactivation too.
void TourList::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (LOWORD(w_param) == WA_ACTIVE || LOWORD(w_param) == WA_CLICKACTIVE) {
    Select(m_current_row == -1 ? 0 : m_current_row - 1);
    OutputDebugStringA("page: TourList shown");
  }
  UpdateButtons();
  if (LOWORD(w_param) == WA_ACTIVE) ShowIndicator();
}

void TourList::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) {
  if (List()) SetFocus(List()->GetHwnd());
}

void TourList::SwitchPage(int32_t command) {
  if (m_controller != nullptr) m_controller->SwitchPage(command, GetHwnd());
}

void TourList::OnCommand(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  const int id = LOWORD(w_param);
  // Tested before the control id, because a focus notification carries an id as well and would
  // otherwise act like a press of that button.
  if (HIWORD(w_param) == kFocusAdvance) {
    AdvanceFocus(w_param, l_param);
    return;
  }
  // The first switch lets only this page's commands through and clears the set flag of the picked
  // destination for them. AddPoint later hands that same object to MakeTourPoint, so an earlier
  // pick must not still be marked as set. The second switch does the work.
  switch (id) {
    case kCalculateId:
    case kInputId:
    case kEnterId:
    case kNavStartId:
    case kDeleteId:
    case kMoveUpId:
    case kMoveDownId:
    case kDeleteAllId:
    case kMainMenuId:
    case kMenuId553:
    case kMenuId470:
      if (m_controller != nullptr) m_controller->PickedDestination().ClearSetFlag();
      break;
    default:
      return;
  }
  switch (id) {
    case kCalculateId:
      SwitchPage(kCommandOptions);
      break;
    case kInputId:
    case kEnterId:
      SwitchPage(kCommandEnterPoint);
      break;
    case kNavStartId:
      // The index has to be set before the switch, which hands control to the controller; it is
      // the selected row, counted from 0.
      if (m_controller != nullptr) m_controller->SetTourIndex(Selection());
      SwitchPage(kCommandTourOptions);
      break;
    case kDeleteId:
      Delete();
      break;
    case kMoveUpId:
      Move(-1);
      break;
    case kMoveDownId:
      Move(1);
      break;
    case kDeleteAllId:
      DeleteAll();
      break;
    // Only the main menu button and the two menu ids get here, as the first switch has returned
    // for unknown ids.
    default:
      if (m_controller != nullptr) m_controller->Hide(false);
      break;
  }
}

// Escape opens the entry of a point unconditionally, Return only while the enter control is
// enabled; other keys go to the list's key handling.
void TourList::OnKeyDown(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  switch (static_cast<int>(w_param)) {
    case VK_ESCAPE:
      SwitchPage(kCommandEnterPoint);
      break;
    case VK_RETURN:
      if (IsControlEnabled(kEnterId)) SwitchPage(kCommandEnterPoint);
      break;
    default:
      OnMoveKey(w_param);
      break;
  }
}

int TourList::RowCount() const { return Count(); }

std::u16string TourList::RowText(int index) const {
  if (!List() || index < 0 || index >= Count()) return {};
  return List()->ItemText(index);
}

// Appends the point for index -1, otherwise replaces the one at `index`, which must exist both as
// a row and in the vector. Returns false with nothing changed when the index is out of range or no
// point can be made from the record.
bool TourList::AddPoint(const DestinationRecord& record, int32_t index) {
  if (!List() || m_points == nullptr) return false;
  if (index != -1 && (index < 0 || index >= RowCount() || static_cast<size_t>(index) >= m_points->size())) {
    return false;
  }
  WaitCursor cursor;
  // Made before anything is touched, so a failure here leaves rows, vector and ini file alike.
  std::optional<TourPoint> point =
      MakeTourPoint(m_server, record, m_controller != nullptr ? &m_controller->PickedDestination() : nullptr);
  if (!point) return false;
  HWND list = List()->GetHwnd();
  if (index == -1) {
    m_points->push_back(point->entry);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(point->row.c_str()));
    // The count after adding is the new row's number from 1: with two rows before, it is 3, so row
    // 2 is selected and entry 2 is written.
    m_current_row = List()->Count();
  } else {
    (*m_points)[static_cast<size_t>(index)] = point->entry;
    // A list box has no message that changes a row's text, so the row is deleted and inserted
    // again at the same index.
    SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(point->row.c_str()));
    m_current_row = index + 1;
  }
  Select(m_current_row - 1);
  // Writes only the entry of this row. It relies on m_current_row still being the row's number
  // from 1 after Select.
  ReplaceDestinationListEntry(TourPointsIniPath(), kTourSection, m_current_row - 1, point->descriptor);
  UpdateButtons();
  return true;
}

void TourList::LoadPoints() {
  if (!List() || m_points == nullptr) return;
  WaitCursor cursor;
  // Called back while the points are being loaded. The normal cursor is put back first, so the
  // user does not answer the message under a wait cursor.
  const auto tell = [this, &cursor](const std::u16string& text) {
    cursor.Restore();
    m_questions->TellNotFound(GetHwnd(), text);
  };
  std::optional<std::vector<TourPoint>> points = LoadTourPoints(m_server, tell);
  // No map open: the list shown and the stored tour stay as they are.
  if (!points) return;
  HWND list = List()->GetHwnd();
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  m_points->clear();
  // The stored list is not written back here. Only the entry is moved out; the row text is passed
  // to the control before that.
  for (TourPoint& point : *points) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(point.row.c_str()));
    m_points->push_back(std::move(point.entry));
  }
  Select(0);
  UpdateButtons();
}

void TourList::Delete() {
  const int row = Selection();
  if (!List() || row < 0 || row >= RowCount()) return;
  SendMessageW(List()->GetHwnd(), LB_DELETESTRING, static_cast<WPARAM>(row), 0);
  int index = row;
  if (static_cast<size_t>(row) < m_points->size()) {
    m_points->erase(m_points->begin() + row);
  } else if (!m_points->empty()) {
    m_points->pop_back();
    index = static_cast<int>(m_points->size());
  }
  DeleteDestinationListEntry(TourPointsIniPath(), kTourSection, index);
  const int count = RowCount();
  // The selection stays at the same position, or goes to the new last row: deleting row 2 of three
  // leaves two rows and selects 1. An emptied list gets -1.
  Select(count > 0 ? std::min(row, count - 1) : -1);
  UpdateButtons();
}

// `step` must be -1 or 1. Taking a row out and putting it back one place further equals a swap, A
// B C becoming B A C, and that is what the vector and the ini file do. A step of 2 would give B C
// A in the list but C B A in the other two.
void TourList::Move(int step) {
  const int row = Selection();
  const int count = RowCount();
  const int target = row + step;
  // Covers a missing selection and a move past either end, so the buttons need no disabling at the
  // first or last row.
  if (count < 2 || row < 0 || target < 0 || target >= count) return;
  // The row's text is taken whole, whatever its length.
  const std::u16string text = List()->ItemText(row);
  HWND list = List()->GetHwnd();
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
  SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(target), reinterpret_cast<LPARAM>(text.c_str()));
  Select(target);
  if (static_cast<size_t>(row) < m_points->size() && static_cast<size_t>(target) < m_points->size()) {
    std::swap((*m_points)[static_cast<size_t>(row)], (*m_points)[static_cast<size_t>(target)]);
  }
  SwapDestinationListEntries(TourPointsIniPath(), kTourSection, row, target);
  UpdateButtons();
}

void TourList::DeleteAll() {
  // Nothing is touched before the user agrees; after that the rows, the vector and the stored list
  // are emptied together.
  if (!m_questions->ConfirmDeleteAll(GetHwnd())) return;
  if (List()) SendMessageW(List()->GetHwnd(), LB_RESETCONTENT, 0, 0);
  m_points->clear();
  ClearDestinationList(TourPointsIniPath(), kTourSection);
  UpdateButtons();
}

void TourList::UpdateButtons() {
  const int count = RowCount();
  EnableControl(kDeleteId, count >= 1);
  EnableControl(kNavStartId, count >= 1);
  EnableControl(kDeleteAllId, count >= 1);
  // A route needs a start and a destination, the same minimum of two points that CalculateTour
  // demands.
  EnableControl(kCalculateId, count >= 2);
}
