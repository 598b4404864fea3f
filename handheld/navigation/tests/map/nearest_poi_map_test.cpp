// The nearest-points page over the grid town's device: the boxes' entries, a search lists exactly what the engine
// finds in the chosen range and radius, in its order, and taking an entry gives its town as the destination's city.
// The grid carries no points of interest: a category of the street codes stands in for one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/frame/units.h"
#include "handheld/navigation/nearest_poi_page.h"
#include "handheld/navigation/tests/map/grid_server_device.h"
#include "handheld/toolkit/custom_controls.h"
#include "platform/controls/control_types.h"
#include "platform/kernel/codepage.h"
#include "platform/user/user.h"

namespace {

constexpr char kSection[] =
    "[NearestPOIPage]\r\nSize=240,320\r\nStatus=0,0,240,20\r\nTypeCb=8,24,232,40,8\r\nRadiusCb=8,44,232,60,8\r\n"
    "Items=8,64,232,230\r\nOK=8,264,116,290,2\r\nCancel=124,264,232,290,2\r\n";

class NoSource : public PoiCategorySource {
 public:
  int32_t Language() override { return 1; }
  std::set<int32_t> PoiTypeCodes(int32_t) override { return {}; }
};

class NearestPoiOnDevice : public navigation_test::GridServerDevice {
 protected:
  NearestPoiOnDevice() : GridServerDevice("nearest_poi") {}

  void SetUp() override {
    OpenDevice(kSection);
    m_types.SetRecords({{u"Every object", 0, 0x7FFFFFFF}, {u"Points", 100, 930}, {u"Streets", 1005, 1091},
                        {u"Nothing here", 0x7FFFFFF0, 0x7FFFFFFF}});
    m_position.fix.longitude = 11.51f;
    m_position.fix.latitude = 49.91f;
  }

  static HWND Child(NearestPOIPage& page, int id) { return GetDlgItem(page.GetHwnd(), id); }
  static std::vector<std::u16string> Texts(HWND box, UINT count_message, UINT text_message) {
    std::vector<std::u16string> texts;
    const LRESULT count = SendMessageW(box, count_message, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char16_t buffer[512] = {};
      SendMessageW(box, text_message, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
      texts.emplace_back(buffer);
    }
    return texts;
  }
  static void Choose(NearestPOIPage& page, int box, int entry) {
    SendMessageW(Child(page, box), CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    SendMessageW(page.GetHwnd(), WM_COMMAND, MAKEWPARAM(box, 9), 0);
  }
  static void Open(NearestPOIPage& page) {
    ShowPage(page, true);
    SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  }

  NoSource m_source;
  PoiTypeList m_types{m_source};
  GpsData m_position;
};

TEST_F(NearestPoiOnDevice, ASearchListsTheEnginesObjectsInItsOrderAndOkTakesTheTown) {
  NearestPOIPage page(m_server, m_types, &m_position);
  Open(page);
  const auto types = Texts(Child(page, NearestPOIPage::kTypeBoxId), CB_GETCOUNT, CB_GETLBTEXT);
  ASSERT_EQ(types.size(), 3u);  // the first entry, then the records from the third on
  EXPECT_EQ(types[1], u"Streets");
  EXPECT_EQ(types[2], u"Nothing here");
  EXPECT_EQ(Texts(Child(page, NearestPOIPage::kRadiusBoxId), CB_GETCOUNT, CB_GETLBTEXT),
            (std::vector<std::u16string>{frame::FormatDistanceText(5000, false), frame::FormatDistanceText(10000, false),
                                         frame::FormatDistanceText(15000, false)}));
  EXPECT_FALSE(page.IsControlEnabled(NearestPOIPage::kOkId));

  // What the engine finds for the streets' codes within 5 km, in its order.
  RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  QueryOptions options;
  options.type_low = 1005;
  options.type_end = 1091;
  engine->SetQueryOptions(options);
  std::vector<std::u16string> names;
  std::vector<int32_t> towns;
  for (ResultSetPtr it = engine->QueryAroundPoint(11.51f, 49.91f, 5000, EngineString()); it && it->IsValid();
       it->Next()) {
    names.push_back(ToEngineText(it->Current()->Name()));
    towns.push_back(it->Current()->AreaId());  // the grid's towns have no ancestors
  }
  engine->SetQueryOptions(QueryOptions());
  ASSERT_GE(names.size(), 3u);

  Choose(page, NearestPOIPage::kTypeBoxId, 1);  // one search; the radius is the first already
  const auto entries = Texts(Child(page, NearestPOIPage::kListId), LB_GETCOUNT, LB_GETTEXT);
  ASSERT_EQ(entries.size(), names.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].substr(0, entries[i].find(u'\n')), std::u16string(engine->GetAreaName(towns[i]))) << i;
    const size_t first = entries[i].find(u'\n');
    const size_t second = entries[i].find(u'\n', first + 1);
    ASSERT_NE(second, std::u16string::npos) << i;
    EXPECT_EQ(entries[i].substr(first + 1, second - first - 1), names[i]) << i;
    EXPECT_GT(entries[i].size(), second + 1) << "a distance line";
  }
  EXPECT_TRUE(page.IsControlEnabled(NearestPOIPage::kOkId));

  // A category without objects empties the list and disables OK; the first entry searches nothing.
  for (int entry : {2, 0}) {
    Choose(page, NearestPOIPage::kTypeBoxId, entry);
    EXPECT_EQ(SendMessageW(Child(page, NearestPOIPage::kListId), LB_GETCOUNT, 0, 0), 0) << entry;
    EXPECT_FALSE(page.IsControlEnabled(NearestPOIPage::kOkId)) << entry;
  }

  // Return takes the selected entry while OK is enabled.
  Choose(page, NearestPOIPage::kTypeBoxId, 1);
  SendMessageW(page.GetHwnd(), WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(page.GetHwnd(), WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(page.GetHwnd(), WM_KEYDOWN, VK_RETURN, 0);
  RunPageModal(page);
  ASSERT_TRUE(page.HasResult());
  EXPECT_EQ(ToEngineText(page.ResultPoi()->Name()), names[2]);
  EXPECT_EQ(page.ResultCity()->WideName(), std::u16string(engine->GetAreaName(towns[2])));
  EXPECT_TRUE(page.ResultCountry());
  // The type restriction is lifted again.
  EXPECT_EQ(engine->GetQueryOptions().type_low, -1);
}

TEST_F(NearestPoiOnDevice, MilesGiveThreeSixAndNineAndCancelGivesNoResult) {
  IniWriteInt(u"Preferences", u"DistanceUnitKilometres", 0, SettingsIniPath());
  frame::IniCache::Instance().ResetForTesting();
  NearestPOIPage page(m_server, m_types, &m_position);
  Open(page);
  EXPECT_EQ(NearestPOIPage::Radii(true), (std::vector<int32_t>{4828, 9656, 14484}));
  EXPECT_EQ(Texts(Child(page, NearestPOIPage::kRadiusBoxId), CB_GETCOUNT, CB_GETLBTEXT),
            (std::vector<std::u16string>{frame::FormatDistanceText(4828, true), frame::FormatDistanceText(9656, true),
                                         frame::FormatDistanceText(14484, true)}));
  Choose(page, NearestPOIPage::kTypeBoxId, 1);
  ASSERT_GT(SendMessageW(Child(page, NearestPOIPage::kListId), LB_GETCOUNT, 0, 0), 0);
  SendMessageW(page.GetHwnd(), WM_COMMAND, NearestPOIPage::kCancelId, 0);
  RunPageModal(page);
  EXPECT_FALSE(page.HasResult());
}

}  // namespace
