// The town entry on the real base map of the north of Bayreuth (fixture north_bayreuth_base_map): typing the
// beginning of a town's name lists it, and a postal code lists the town of its area (the map keeps no area
// hierarchy: a town's objects lie in the town's own area).
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/controls/auto_combo_box.h"
#include "display/level_engine.h"
#include "desktop/controls/tests/kit_fixture.h"

namespace kittest {
namespace {

class RealMapComboTest : public KitTest {
 protected:
  // The extract's base map opened by a level engine; empty (and the test skipped) without the fixture.
  LevelEnginePtr OpenBaseMap() {
    const std::string folder = NORTH_BAYREUTH_BASE_MAP;
    if (!std::filesystem::exists(folder + "/maps/basemap.lvl")) return {};
    LevelEnginePtr engine = CreateLevelEngine(4096);
    if (!engine || !engine->Open(folder + "/maps/basemap.lvl")) return {};
    return engine;
  }
  static int CountryOf(LevelEnginePtr& engine, const char* town) {
    for (CityIteratorPtr it = engine->FindCities(town, 0); it && it->IsValid(); it->Next()) {
      if (it->Current() && it->Current()->Name() == town) return it->Current()->CountryCode();
    }
    return 0;
  }
};

TEST_F(RealMapComboTest, TypingBindlListsBindlach) {
  const std::string folder = NORTH_BAYREUTH_BASE_MAP;
  if (!std::filesystem::exists(folder + "/maps/basemap.lvl")) {
    GTEST_SKIP() << "no north-bayreuth base map (fixture north_bayreuth_base_map)";
  }
  LevelEnginePtr engine = CreateLevelEngine(4096);
  ASSERT_TRUE(engine);
  ASSERT_TRUE(engine->Open(folder + "/maps/basemap.lvl"));
  AutoComboBox combo;
  HWND hwnd = Child("COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, 600, 20, 20, 200, 110);
  ASSERT_TRUE(combo.SubclassWindow(hwnd));
  combo.SetSource(EngineAccess(EngineInterfacePtr(engine)));
  ::SetFocus(hwnd);
  Pump();
  for (char c : std::string("Bindl")) {
    platform::InjectChar(static_cast<WCHAR>(c));
    Pump();
  }
  ASSERT_GT(combo.GetCount(), 0);
  bool listed = false;
  for (int i = 0; i < combo.GetCount(); ++i) {
    CString line;
    combo.GetLBText(i, line);
    listed = listed || line.Left(8) == "Bindlach";
  }
  EXPECT_TRUE(listed);
  combo.SetCurSel(0);
  m_panel.SendMessage(WM_COMMAND, MAKEWPARAM(600, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hwnd));
  EXPECT_NE(combo.ChosenItem(), -1);
}

TEST_F(RealMapComboTest, BindlachsPostalCodeListsBindlachAlone) {
  LevelEnginePtr engine = OpenBaseMap();
  if (!engine) GTEST_SKIP() << "no north-bayreuth base map (fixture north_bayreuth_base_map)";
  const int country = CountryOf(engine, "Bindlach");
  ASSERT_NE(country, 0) << "the extract's towns carry their country";
  const EngineAccess access{EngineInterfacePtr(engine)};

  PostalCodeSearch search;
  ASSERT_TRUE(search.Search(access, country, "95463"));
  // Only the town of the code: the neighbours that reach into its rectangle carry their own codes.
  std::vector<std::string> towns;
  for (; search.HasMore(); search.Advance()) towns.push_back(search.AreaName(search.CursorIndex()));
  EXPECT_EQ(towns, std::vector<std::string>{"Bindlach"});

  // Typed into the town entry of that country: the code and the town on one line.
  AutoComboBox combo;
  HWND hwnd = Child("COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, 601, 20, 20, 200, 110);
  ASSERT_TRUE(combo.SubclassWindow(hwnd));
  combo.SetSource(access);
  combo.SetCountry(country);
  ::SetFocus(hwnd);
  Pump();
  for (char c : std::string("95463")) {
    platform::InjectChar(static_cast<WCHAR>(c));
    Pump();
  }
  EXPECT_TRUE(combo.SearchedByPostalCode());
  bool listed = false;
  for (int i = 0; i < combo.GetCount(); ++i) {
    CString line;
    combo.GetLBText(i, line);
    listed = listed || line == "95463 Bindlach";
  }
  EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace kittest
