// The route list page on the user-interface data the build ships (bin/ui), in both languages: its title fits its
// control in the page's title font, and a tour of two legs shows both legs and the totals at once, each entry's
// lines within its row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handheld/navigation/route_list_page.h"
#include "handheld/navigation/tests/shipped_ui_data.h"
#include "handheld/toolkit/gps_status.h"
#include "platform/user/user.h"

namespace {

class RouteListShippedData : public navigation_test::ShippedUiData {
 protected:
  ~RouteListShippedData() override {
    // The page's GPS indicator went with the page.
    GpsStatus::Instance().Reset();
  }

  // The extent of `text` drawn in `font` as the controls draw it (line feeds start new lines).
  static SIZE TextExtent(HWND window, HFONT font, const std::u16string& text) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    RECT rect{0, 0, 1000, 0};
    DrawTextW(dc, text.c_str(), -1, &rect, DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
  }
};

TEST_F(RouteListShippedData, TheTitleAndTwoLegsWithTheTotalsFitInBothLanguages) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.code);
    UseLanguage(language.code, language.bundle);
    RouteResult leg;
    leg.kind = RouteResultKind::kFound;
    leg.length = 63080;
    leg.duration = 4530;
    const std::vector<RouteListItem> legs = {{leg, u"Bindlach, Heisenstein", u"Bindlach, Hauptstraße 12"},
                                             {leg, u"Bindlach, Hauptstraße 12", u"Bindlach, Zum Bahnhof"}};
    RouteList page(Onboard::IOnboardServerPtr(), nullptr, LevelEnginePtr(), 431);
    int32_t length = 0;
    int32_t duration = 0;
    page.SetLegs(legs, length, duration);
    ShowPage(page, true);
    SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);

    HWND title = GetDlgItem(page.GetHwnd(), RouteList::kTitleTextId);
    ASSERT_NE(title, nullptr);
    WCHAR text[130] = {};
    const int count = GetWindowTextW(title, text, 129);
    ASSERT_GT(count, 0);
    RECT box{};
    GetClientRect(title, &box);
    const SIZE drawn = TextExtent(title, page.TitleFont(), std::u16string(text, static_cast<size_t>(count)));
    EXPECT_LE(drawn.cx, box.right - box.left) << "the title is cut at its right";
    EXPECT_LE(drawn.cy, box.bottom - box.top) << "the title is cut at its foot";

    ListBoxControl* list = page.List();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_FALSE(list->HasScrollBar());
    for (int entry = 0; entry < list->Count(); ++entry) {
      EXPECT_TRUE(list->IsVisible(entry)) << "entry " << entry;
      EXPECT_LE(TextExtent(list->GetHwnd(), page.ListFont(), list->ItemText(entry)).cy, list->ItemHeight())
          << "entry " << entry;
    }
    ShowPage(page, false);
  }
}

}  // namespace
