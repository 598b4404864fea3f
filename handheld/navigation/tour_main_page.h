// The tour controller's entry page: an address composed as on the navigation's entry page (address_entry_page.h)
// becomes a tour point with TakeOn; CurrentPos takes the street where the vehicle stands; Cancel returns to the tour
// list.
#pragma once

#include <string>

#include "handheld/navigation/address_entry_page.h"

class TourMainPage final : public AddressEntryPage {
 public:
  static constexpr int kTitleId = 431;

  TourMainPage(Onboard::IOnboardServerPtr server, CityRecordPtr* city, MapObjectHandlePtr* second,
               AddressObjectPtr* street, std::u16string* house_number_text, PositionQueryPtr* point,
               CountryRecordPtr* country, IPageController* controller, AddressEntryQuestions* questions = nullptr);

 protected:
  void CreateBottomControls() override;
  void SetFocusOrder() override;
  void EnableDestinationButtons(bool ready) override;
  void ApplyGpsState(int state) override;
};
