// The town entry on a generated grid map (fixture desktop_controls_grid_map): 12 x 12 junctions, the western
// country 48 with the postal codes 70110 and 70120, the eastern 49 with 6030 and 6040, and 40 further towns named
// "Neustadt 1" to "Neustadt 40" once the generator's other town names are used up. The engine is the real one, so
// the chunks, the postal rule and the postal lines are checked against the map's own indexes.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "desktop/controls/auto_combo_box.h"
#include "desktop/controls/tests/kit_fixture.h"
#include "display/level_engine.h"

namespace kittest {
namespace {

class GridMapComboTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    const std::string lvl = std::string(DESKTOP_CONTROLS_GRID_MAP) + "/maps/basemap.lvl";
    if (!std::filesystem::exists(lvl)) GTEST_SKIP() << "no grid map (fixture desktop_controls_grid_map)";
    m_engine = CreateLevelEngine(4096);
    ASSERT_TRUE(m_engine);
    ASSERT_TRUE(m_engine->Open(lvl));
    m_access = EngineAccess(EngineInterfacePtr(m_engine));
  }
  HWND MakeCombo(AutoComboBox& combo, int id) {
    // About six lines show in the open list, as the chunk loading expects.
    HWND hwnd = Child("COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, id, 20, 20, 200, 110);
    EXPECT_TRUE(combo.SubclassWindow(hwnd));
    combo.SetSource(m_access);
    return hwnd;
  }
  void TypeInto(HWND combo, const std::string& text) {
    ::SetFocus(combo);
    Pump();
    for (const char c : text) {
      platform::InjectChar(static_cast<WCHAR>(static_cast<unsigned char>(c)));
      Pump();
    }
  }
  void Choose(AutoComboBox& combo, int line) {
    combo.SetCurSel(line);
    m_panel.SendMessage(WM_COMMAND, MAKEWPARAM(combo.GetDlgCtrlID(), CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(combo.m_hWnd));
    Pump();
  }
  static std::vector<std::string> Lines(CComboBox& combo) {
    std::vector<std::string> lines;
    for (int i = 0; i < combo.GetCount(); ++i) {
      CString text;
      combo.GetLBText(i, text);
      lines.emplace_back(text.Str());
    }
    return lines;
  }
  // The town a district is named after: the one town of the code that has an area of its own, of its name. The
  // other towns of the district carry its code too but no area (the index gives them none).
  std::string DistrictTown(const std::string& postal_code) const {
    std::set<std::string> found;
    for (char initial = 'A'; initial <= 'Z'; ++initial) {
      for (CityIteratorPtr it = m_access.FindCities(std::string(1, initial), 0); it && it->IsValid(); it->Next()) {
        CityRecordPtr town = it->Current();
        if (town && town->PostalCodeText() == postal_code && town->AreaId() != -1 &&
            m_access.LookupTextByKey(town->AreaId()) == town->Name()) {
          found.insert(town->Name());
        }
      }
    }
    // The town search finds a letter inside names too: a town met under several letters counts once.
    EXPECT_EQ(found.size(), 1u) << postal_code;
    return found.empty() ? std::string() : *found.begin();
  }
  // The town of exactly that name.
  CityRecordPtr Town(const std::string& name) const {
    for (CityIteratorPtr it = m_access.FindCities(name, 0); it && it->IsValid(); it->Next()) {
      if (it->Current() && it->Current()->Name() == name) return it->Current();
    }
    return {};
  }

  LevelEnginePtr m_engine;
  EngineAccess m_access;
};

TEST_F(GridMapComboTest, FortyTownsOfOnePrefixLoadSixteenAtATime) {
  AutoComboBox combo;
  HWND hwnd = MakeCombo(combo, 700);
  TypeInto(hwnd, "Neus");
  EXPECT_FALSE(combo.SearchedByPostalCode());
  EXPECT_EQ(combo.Loaded(), 16);
  EXPECT_EQ(combo.GetCount(), 16);
  EXPECT_TRUE(combo.GetDroppedState());

  // Scrolled to the end of the open list: the next sixteen.
  ASSERT_NE(combo.ListWindow(), nullptr);
  ::SendMessageA(combo.ListWindow(), WM_VSCROLL, SB_BOTTOM, 0);
  ::SendMessageA(combo.ListWindow(), WM_VSCROLL, SB_ENDSCROLL, 0);
  Pump();
  EXPECT_EQ(combo.Loaded(), 32);
  EXPECT_EQ(combo.GetCount(), 32);

  // The second-to-last line chosen: the rest, eight towns.
  Choose(combo, 30);
  EXPECT_EQ(combo.Loaded(), 40);
  EXPECT_EQ(combo.GetCount(), 40);
  const std::vector<std::string> lines = Lines(combo);
  CString typed;
  combo.GetWindowText(typed);
  EXPECT_EQ(std::string(typed.Str()), lines[30]);
  // The chosen line's town: its key (none: these towns have no area of their own) and its object.
  CityRecordPtr town = Town(lines[30].substr(0, lines[30].find(" (")));
  ASSERT_TRUE(town);
  EXPECT_EQ(combo.ChosenTown(), town->AreaId());
  EXPECT_EQ(combo.ChosenItem(), town->ObjectId());

  // Each town once, and nothing but them; a further scroll finds no more.
  std::set<std::string> names;
  for (const std::string& line : lines) names.insert(line.substr(0, line.find(" (")));
  std::set<std::string> expected;
  for (int n = 1; n <= 40; ++n) expected.insert("Neustadt " + std::to_string(n));
  EXPECT_EQ(names, expected);
  ::SendMessageA(combo.ListWindow(), WM_VSCROLL, SB_BOTTOM, 0);
  ::SendMessageA(combo.ListWindow(), WM_VSCROLL, SB_ENDSCROLL, 0);
  Pump();
  EXPECT_EQ(combo.GetCount(), 40);
}

// Whether a typed text searches postal codes, by country, and what each search lists on this map.
TEST_F(GridMapComboTest, PostalCodesByCountry) {
  const std::string west1 = DistrictTown("70110");
  const std::string west2 = DistrictTown("70120");
  const std::string east1 = DistrictTown("6030");
  ASSERT_FALSE(west1.empty());
  ASSERT_FALSE(west2.empty());
  ASSERT_FALSE(east1.empty());
  const struct {
    int country;
    const char* typed;
    bool postal;
    std::vector<std::string> lines;
  } cases[] = {
      // Country 48 reads the third character (or the last of a shorter text).
      {48, "ab1", true, {}},
      {48, "1", true, {}},
      {48, "12a", false, {}},
      {48, "701", true, {"70110 " + west1, "70120 " + west2}},
      {48, "70110", true, {"70110 " + west1}},
      {48, "7a", false, {}},
      // Other countries read the first character.
      {49, "603", true, {"6030 " + east1}},
      {49, "x60", false, {}},
      // Country 0 (every country) never: digits are the beginning of a town's name there.
      {0, "701", false, {}},
      {0, "6030", false, {}},
  };
  int id = 710;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.country) + " \"" + c.typed + "\"");
    AutoComboBox combo;
    HWND hwnd = MakeCombo(combo, id++);
    combo.SetCountry(c.country);
    TypeInto(hwnd, c.typed);
    EXPECT_EQ(combo.SearchedByPostalCode(), c.postal);
    EXPECT_EQ(Lines(combo), c.lines);
    ::DestroyWindow(hwnd);
  }
}

TEST_F(GridMapComboTest, ChoosingAPostalLineChoosesTheDistrictsTown) {
  AutoComboBox combo;
  HWND hwnd = MakeCombo(combo, 730);
  combo.SetCountry(48);
  TypeInto(hwnd, "701");
  ASSERT_EQ(combo.GetCount(), 2);
  Choose(combo, 1);
  EXPECT_EQ(std::string(combo.TownName().Str()), "70120");
  const std::string name = DistrictTown("70120");
  CityRecordPtr town = Town(name);
  ASSERT_TRUE(town);
  EXPECT_EQ(combo.ChosenTown(), town->AreaId());
  EXPECT_EQ(combo.ChosenItem(), town->ObjectId());
  EXPECT_EQ(combo.GetSelectedText(), name);
  MapObjectHandlePtr item = combo.CurrentItem();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Name(), name);
}

// The search the entry stands on, by itself: one town per code, the district's own, though the extra towns of the
// district carry the same code and lie inside its rectangle.
TEST_F(GridMapComboTest, PostalSearchGivesOneTownPerCode) {
  const struct {
    int country;
    const char* text;
    std::vector<std::string> towns;
  } cases[] = {
      {48, "70110", {DistrictTown("70110")}},
      {48, "70", {DistrictTown("70110"), DistrictTown("70120")}},
      {49, "6040", {DistrictTown("6040")}},
      {48, "99999", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.country) + " " + c.text);
    PostalCodeSearch search;
    EXPECT_EQ(search.Search(m_access, c.country, c.text), !c.towns.empty());
    std::vector<std::string> towns;
    for (; search.HasMore(); search.Advance()) {
      towns.push_back(search.AreaName(search.CursorIndex()));
      ASSERT_TRUE(search.Current());
      EXPECT_EQ(search.Current()->Name(), towns.back());
    }
    EXPECT_EQ(towns, c.towns);
  }
}

}  // namespace
}  // namespace kittest
