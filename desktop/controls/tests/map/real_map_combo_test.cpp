// The town entry on the real base map of the north of Bayreuth (fixture north_bayreuth_base_map): typing the
// beginning of a town's name lists it.
#include <filesystem>

#include "desktop/controls/auto_combo_box.h"
#include "display/level_engine.h"
#include "desktop/controls/tests/kit_fixture.h"

namespace kittest {
namespace {

class RealMapComboTest : public KitTest {};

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

}  // namespace
}  // namespace kittest
