/*
 * Fills in the tour's own parts of the shared address entry page: the bottom buttons, the focus
 * order and the rules that enable CurrentPos and TakeOn. The base class does the rest with the
 * record members handed to it, and ApplyGpsState brings both buttons up to date when the
 * receiver's state is passed in.
 */
#include "handheld/navigation/tour_main_page.h"

#include <utility>

namespace {

// The GpsStatus state at which the vehicle's position can be taken.
constexpr int kGpsFix = 2;

}  // namespace

TourMainPage::TourMainPage(Onboard::IOnboardServerPtr server, CityRecordPtr* city, MapObjectHandlePtr* second,
                           AddressObjectPtr* street, std::u16string* house_number_text, PositionQueryPtr* point,
                           CountryRecordPtr* country, IPageController* controller, AddressEntryQuestions* questions)
    : AddressEntryPage(u"TourMainPage", kTitleId, std::move(server),
                       EntryRecordMembers{city, second, street, house_number_text, point, country}, controller,
                       questions) {}

void TourMainPage::CreateBottomControls() {
  CreateControl(u"CurrentPos", kCurrentPositionId, true, false, 0, 0);
  CreateControl(u"TakeOn", kTakeOnId, true, false, 0, 0);
  CreateControl(u"Cancel", kTourCancelId, true, false, 0, 0);
}

void TourMainPage::SetFocusOrder() {
  FocusList() = {kCountryBoxId, kCityBoxId,    kTypeBoxId,   kStreetBoxId, kHouseNumberId, kTakeOnId, kCurrentPositionId,
                 kSaveAsId,     kTourCancelId, kNearestPoiId, kContactId,  kPersonalId,    kRecentId};
  SetFocusId(kCityBoxId);
}

void TourMainPage::EnableDestinationButtons(bool ready) { Enable(kTakeOnId, ready); }

// TakeOn is set again from the address alone, so a lost position fix disables CurrentPos but
// leaves a complete address ready to be taken.
void TourMainPage::ApplyGpsState(int state) {
  Enable(kCurrentPositionId, state >= kGpsFix);
  EnableDestinationButtons(IsDestinationComplete());
}
