// The country list and the auto-completing combo box over a map engine made of tables: the remembered country
// with its code-0 fallback, towns loaded 16 lines at a time as the list scrolls and as the second-to-last line is
// chosen, the postal-code rule, postal candidates, and streets without motorways.
#include <algorithm>
#include <filesystem>
#include <memory>

#include "desktop/controls/auto_combo_box.h"
#include "desktop/controls/country_combo_box.h"
#include "fake_engine.h"
#include "kit_fixture.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"

namespace kittest {
namespace {

class ComboTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    m_hkcu = std::make_unique<platform::ScopedSetting>("registry.hkcu", m_folder.Path() + "/registry.hkcu.txt");
    m_engine = six::RefCntPtr<FakeEngine>(new FakeEngine);
    m_access = EngineAccess(EngineInterfacePtr(m_engine));
  }
  void TearDown() override {
    KitTest::TearDown();
    m_hkcu.reset();
  }
  // The parent's notification of a control's change, which the control takes back through reflection.
  void Notify(HWND control, WORD code) {
    m_panel.SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
    Pump();
  }
  static DWORD StoredCountry() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvil\\Dorvane", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
      return 0xFFFFFFFF;
    }
    DWORD value = 0xFFFFFFFF;
    DWORD size = sizeof value;
    RegQueryValueExA(key, "CountryCode", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return value;
  }
  static void StoreCountry(DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quorvil\\Dorvane", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "CountryCode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
  int CommandsWith(WPARAM w_param) const {
    int count = 0;
    for (const auto& [w, l] : m_panel.commands) count += w == w_param;
    return count;
  }
  std::vector<CString> Lines(CComboBox& combo) {
    std::vector<CString> lines;
    for (int i = 0; i < combo.GetCount(); ++i) {
      CString text;
      combo.GetLBText(i, text);
      lines.push_back(text);
    }
    return lines;
  }

  platform::testing::TempFolder m_folder{"kit_combo"};
  std::unique_ptr<platform::ScopedSetting> m_hkcu;
  six::RefCntPtr<FakeEngine> m_engine;
  EngineAccess m_access;
};

TEST_F(ComboTest, CountryChoiceIsRememberedAndAMissingOneFallsBackToCodeZero) {
  m_engine->countries = {{"Deutschland", 49}, {"Alle", 0}, {"Österreich", 43}, {"Europa", 0}};
  CountryComboBox first;
  ASSERT_TRUE(first.SubclassWindow(Child("COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 400, 20, 20, 150, 120)));
  first.SetEngine(m_access);
  first.Init();
  EXPECT_EQ(Lines(first), (std::vector<CString>{"Europa", "Deutschland", "Österreich"}));
  EXPECT_EQ(first.GetSelectedText(), "Europa");
  EXPECT_EQ(first.GetSelectedCode(), 0);
  EXPECT_EQ(StoredCountry(), 0u);
  EXPECT_EQ(CommandsWith(CountryComboBox::kSelectionChanged), 1);

  first.SetCurSel(2);
  Notify(first.m_hWnd, CBN_SELCHANGE);
  EXPECT_EQ(first.GetSelectedCode(), 43);
  EXPECT_EQ(StoredCountry(), 43u);

  CountryComboBox second;
  ASSERT_TRUE(second.SubclassWindow(Child("COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 401, 20, 60, 150, 120)));
  second.SetEngine(m_access);
  second.Init();
  EXPECT_EQ(second.GetSelectedText(), "Österreich");
  EXPECT_EQ(second.GetSelectedCode(), 43);

  // A stored country the map no longer has: the code-0 entry, and its 0 written back.
  StoreCountry(31);
  second.Init();
  EXPECT_EQ(second.GetSelectedText(), "Europa");
  EXPECT_EQ(StoredCountry(), 0u);

  // A map without index data leaves the list as it is.
  m_engine->open = false;
  CountryComboBox closed;
  ASSERT_TRUE(closed.SubclassWindow(Child("COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 402, 20, 100, 150, 120)));
  closed.SetEngine(m_access);
  closed.Init();
  EXPECT_EQ(closed.GetCount(), 0);
  EXPECT_EQ(closed.GetSelectedCode(), 0);
}

TEST(AutoComboRule, PostalCodeTextByCountry) {
  struct Case {
    int country;
    const char* text;
    bool postal;
  };
  const Case cases[] = {
      {48, "ab1", true}, {48, "1", true},    {48, "12a", false}, {48, "a1", true},   {48, "1a", false},
      {0, "12345", false}, {0, "", false},   {49, "9", true},    {49, "x9", false},  {49, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AutoComboBox::IsPostalCodeText(c.country, c.text), c.postal) << c.text;
}

class AutoComboTest : public ComboTest {
 protected:
  HWND MakeCombo(AutoComboBox& combo, int id) {
    // About six lines show in the open list, as the chunk loading expects.
    HWND hwnd = Child("COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, id, 20, 20, 200, 110);
    EXPECT_TRUE(combo.SubclassWindow(hwnd));
    combo.SetSource(m_access);
    return hwnd;
  }
  void TypeInto(HWND combo, const char* text) {
    ::SetFocus(combo);
    Pump();
    for (const char* c = text; *c != '\0'; ++c) {
      platform::InjectChar(static_cast<WCHAR>(static_cast<unsigned char>(*c)));
      Pump();
    }
  }
};

TEST_F(AutoComboTest, TownsLoadSixteenAtATimeAsTheListScrollsAndAsTheEndIsChosen) {
  for (int i = 1; i <= 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Neudorf %02d", i);
    m_engine->towns.push_back({name, 1000 + i, 5000 + i, 49});
    if (i % 2 == 1) m_engine->area_levels[{1000 + i, 3}] = 77;
  }
  m_engine->towns.push_back({"Neustadt", 2000, 6000, 49});
  m_engine->area_names[77] = "Oberfranken";
  AutoComboBox combo;
  HWND hwnd = MakeCombo(combo, 500);
  TypeInto(hwnd, "Neud");
  EXPECT_EQ(combo.Loaded(), 16);
  EXPECT_EQ(combo.GetCount(), 16);
  EXPECT_TRUE(combo.GetDroppedState());
  EXPECT_EQ(CommandsWith(AutoComboBox::kSearched), 4);  // one search per typed character
  const std::vector<CString> lines = Lines(combo);
  EXPECT_EQ(lines[0], "Neudorf 01 (Oberfranken)");
  EXPECT_EQ(lines[1], "Neudorf 02");
  CString typed;
  combo.GetWindowText(typed);
  EXPECT_EQ(typed, "Neud");

  ASSERT_NE(combo.ListWindow(), nullptr);
  ::SendMessageA(combo.ListWindow(), WM_VSCROLL, SB_BOTTOM, 0);
  ::SendMessageA(combo.ListWindow(), WM_VSCROLL, SB_ENDSCROLL, 0);
  Pump();
  EXPECT_EQ(combo.Loaded(), 32);

  combo.SetCurSel(30);  // the second-to-last line loaded
  Notify(hwnd, CBN_SELCHANGE);
  EXPECT_EQ(combo.Loaded(), 40);
  EXPECT_EQ(combo.ChosenTown(), 1031);
  EXPECT_EQ(combo.ChosenItem(), 5031);
  EXPECT_EQ(CommandsWith(AutoComboBox::kSelectionChanged), 1);
  combo.GetWindowText(typed);
  EXPECT_EQ(typed, "Neudorf 31 (Oberfranken)");

  combo.Reset();
  EXPECT_EQ(combo.GetCount(), 0);
  EXPECT_EQ(combo.ChosenTown(), -1);
}

TEST_F(AutoComboTest, PostalCodesFindTheTownsOfTheirAreas) {
  m_engine->towns = {{"Bindlach", 300, 7000, 49}, {"Bindlacher Berg", 301, 7001, 49}};
  m_engine->area_names = {{300, "Bindlach"}, {301, "Bindlacher Berg"}};
  m_engine->postal_codes = {"95463", "95469"};
  m_engine->objects = {
      {1, "Bindlach", 10, 300, {-1, 300}, "95463"},
      {2, "Bindlacher Berg", 10, 301, {301}, "95463"},
      {3, "Ohne Ort", 10, 999, {999}, "95469"},  // an area without a town of its name
  };
  m_engine->area_names[999] = "Ohne Ort";
  AutoComboBox combo;
  HWND hwnd = MakeCombo(combo, 501);
  combo.SetCountry(49);
  TypeInto(hwnd, "954");
  EXPECT_TRUE(combo.SearchedByPostalCode());
  EXPECT_EQ(Lines(combo), (std::vector<CString>{"95463 Bindlach", "95463 Bindlacher Berg"}));
  combo.SetCurSel(1);
  Notify(hwnd, CBN_SELCHANGE);
  EXPECT_EQ(combo.TownName(), "95463");
  EXPECT_EQ(combo.ChosenTown(), 301);
  EXPECT_EQ(combo.GetSelectedText(), "Bindlacher Berg");

  // Country 0 never searches postal codes: digits are a town name then.
  AutoComboBox names;
  HWND names_hwnd = Child("COMBOBOX", CBS_DROPDOWN | WS_VSCROLL, 502, 20, 150, 200, 110);
  ASSERT_TRUE(names.SubclassWindow(names_hwnd));
  names.SetSource(m_access);
  TypeInto(names_hwnd, "954");
  EXPECT_FALSE(names.SearchedByPostalCode());
  EXPECT_EQ(names.GetCount(), 0);
}

TEST_F(AutoComboTest, StreetsOfTheChosenTownWithoutMotorwaysOrEmptyNames) {
  m_engine->area_names = {{300, "Bindlach"}, {301, "Benk"}};
  m_engine->objects = {
      {10, "Hauptstraße", 1050, 300, {300}, ""},
      {11, "Hauptautobahn", 1010, 300, {300}, ""},
      {12, "", 1050, 300, {300}, ""},
      {13, "Hauptweg", 1070, 301, {301, 301}, ""},
      {14, "Hauptplatz", 1050, 400, {400}, ""},  // another town
  };
  m_engine->area_levels[{301, 0}] = 300;
  m_engine->objects[3].ancestors = {300, 301};
  AutoComboBox streets;
  HWND hwnd = MakeCombo(streets, 503);
  streets.SetTownEntry(false);
  streets.SetTypeRange(1000, 1100);
  streets.SetQuery(300, "");
  TypeInto(hwnd, "Haupt");
  EXPECT_EQ(Lines(streets), (std::vector<CString>{"Hauptstraße", "Hauptweg (Benk)"}));
  EXPECT_EQ(m_engine->options.type_low, 1000);
  EXPECT_EQ(m_engine->options.type_end, 1101);
  streets.SetCurSel(0);
  Notify(hwnd, CBN_SELCHANGE);
  EXPECT_EQ(streets.ChosenItem(), 10);
  EXPECT_TRUE(streets.HasHouseNumbers());
  double x = 0;
  double y = 0;
  ASSERT_TRUE(streets.GetPosition(5, x, y));
  EXPECT_NEAR(x, 11.005, 1e-6);
  EXPECT_NEAR(y, 49.5, 1e-6);
  ASSERT_TRUE(streets.GetPosition(-3, x, y));  // a negative number counts as 0
  EXPECT_NEAR(x, 11.0, 1e-6);
}

// A base map's engine answers a street query with every named object in the bounds of the town, whatever was
// typed: the entry lists the same names as over an extract's name lists (the typed text at the start, or later in
// the name, as search keys; the chosen town's streets only), so a street far down the list is offered at once.
TEST_F(AutoComboTest, StreetsAnswerTheTypedTextAlsoWhenTheEngineDoesNotFilter) {
  m_engine->objects = {
      {10, "Heinersreuth", 1050, 300, {300}, ""}, {11, "St\xF6" "ckigstra\xDF" "e", 1050, 300, {300}, ""},
      {12, "Am Sportplatz", 1050, 300, {300}, ""}, {13, "Am Rain", 1050, 300, {300}, ""},
      {14, "Oberer Rain", 1050, 300, {300}, ""}, {15, "Rainweg", 1050, 300, {300}, ""},
      {16, "Am Rain", 1050, 400, {400}, ""},  // the neighbour's
  };
  const struct {
    const char* typed;
    std::vector<CString> lines;
  } cases[] = {
      {"Am R", {"Am Rain"}},
      {"am rain", {"Am Rain"}},
      {"Rain", {"Am Rain", "Oberer Rain", "Rainweg"}},
      {"Stoeckig", {"St\xF6" "ckigstra\xDF" "e"}},  // Windows-1252, as the map's names
      {"Xyz", {}},
  };
  for (const bool filtered_by_engine : {true, false}) {
    m_engine->ignores_filter_text = !filtered_by_engine;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.typed) + (filtered_by_engine ? " (engine filters)" : " (engine lists all)"));
      AutoComboBox streets;
      HWND hwnd = MakeCombo(streets, 504);
      streets.SetTownEntry(false);
      streets.SetQuery(300, "");
      TypeInto(hwnd, c.typed);
      std::vector<CString> lines = Lines(streets);
      std::sort(lines.begin(), lines.end());
      if (filtered_by_engine) {
        // The fake's own filter keeps only names that begin with the text: the entry drops none of them.
        for (const CString& line : lines) EXPECT_EQ(std::string(line.Str()).rfind(c.typed, 0), 0u) << line.Str();
      } else {
        EXPECT_EQ(lines, c.lines);
      }
      ::DestroyWindow(hwnd);
    }
  }
}

}  // namespace
}  // namespace kittest
