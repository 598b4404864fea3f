// The route options page: the choices as clicks leave them and as the state pictures show them, the focus moves,
// where each variant's buttons lead its controller (with the logbook trip before guidance), and the value dialog.
#include "handheld/navigation/route_options_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/tests/recording_page_controller.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

// The layout of one variant: each choice has a picture and a label beside it. The fixture derives
// the other variant's section from this text, so a key added here reaches both.
constexpr char kSections[] =
    "[NavOptPage]\nSize=240,320\nStatus=8,4,232,32\nRoutingOptions=8,36,232,54\nQuickest=12,60,32,80\n"
    "statTextQuickest=36,60,232,80,2\nShortest=12,84,32,104\nstatTextShortest=36,84,232,104,2\n"
    "OptPossible=8,110,232,128\nHighWays=12,132,32,152\nUseHighWays=36,132,232,152,2\nFerries=12,156,32,176\n"
    "UseFerries=36,156,232,176,2\nMaudStreets=12,180,32,200\nUseMaudStreets=36,180,232,200,2\n"
    "NavStart=8,210,232,236,2\nMainMenu=8,242,116,266,2\nCancel=124,242,232,266,2\nRealGPS=8,290,88,308\n"
    "RealLOGO=150,270,230,320\n";

using Page = RoutingOptions;

// Records the calls a page makes, as its base does, but answers the start-failure question from a
// field the test sets.
class Controller : public mapviews_test::RecordingPageController {
 public:
  bool IsStartFailure() override {
    // The base is called for its record alone and its answer is dropped; without this call
    // "IsStartFailure" would be missing from Joined().
    RecordingPageController::IsStartFailure();
    return start_failure;
  }
  bool start_failure = false;
};

class RouteOptionsPageTest : public toolkit_test::HostedToolkit {
 protected:
  // Copies the section for the tour variant, renaming the header and the action button's key. The
  // counts 12 and 9 are the lengths of "[NavOptPage]" and "NavStart=", so they must change
  // together with those strings. If either text were no longer found, replace would throw.
  RouteOptionsPageTest() {
    // Both variants read the same layout here.
    const std::string text = kSections;
    std::string tour = text;
    tour.replace(tour.find("[NavOptPage]"), 12, "[RouteOptPage]");
    tour.replace(tour.find("NavStart="), 9, "ShowInMap=");
    WriteDescription(text + tour);
  }
  // TX.ini lies in the program folder, which must lie below the device root.
  platform::ScopedSetting m_root{"device_root", m_folder.Path()};

  static void Click(Page& page, int id) { SendMessageW(page.GetHwnd(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  // Asks the page to move the focus on from the given control, without clicking it.
  static void Advance(Page& page, int id) {
    SendMessageW(page.GetHwnd(), WM_COMMAND, MAKEWPARAM(id, kFocusAdvance), 0);
  }
  // The choices as "quickest,open,highways,ferries,toll" and the pictures as "Q S H F T" lit or "-".
  static std::string Choices(const Page& page) {
    // Each bool prints as 0 or 1, so the result has five digits in a fixed order: "10000" is
    // quickest with the route type chosen and nothing avoided.
    return std::to_string(page.Quickest()) + std::to_string(page.RouteTypeOpen()) +
           std::to_string(page.AvoidHighways()) + std::to_string(page.AvoidFerries()) +
           std::to_string(page.AvoidToll());
  }
  static std::string Pictures(const Page& page) {
    std::string shown;
    const std::pair<int, char> pictures[] = {{Page::kQuickestPictureId, 'Q'}, {Page::kShortestPictureId, 'S'},
                                             {Page::kHighwaysPictureId, 'H'}, {Page::kFerriesPictureId, 'F'},
                                             {Page::kTollPictureId, 'T'}};
    // A picture that is not shown leaves a dash, which keeps every letter at its own position.
    for (const auto& [id, letter] : pictures) shown += page.PictureShown(id) ? letter : '-';
    return shown;
  }
};

TEST_F(RouteOptionsPageTest, ClicksSetTheChoicesAndThePicturesShowThem) {
  struct Case {
    const char* what;
    std::vector<int> clicks;
    const char* choices;  // quickest, open, highways, ferries, toll
    const char* pictures;
  };
  // While the route type is open the quickest flag is set but neither type picture is lit, so the
  // start reads "11000" and "-----". The first click on a route type clears the open flag; clicks
  // on the avoid choices leave it. A route type click sets, so a repeat changes nothing, while an
  // avoid click toggles, so a second one undoes the first.
  const Case cases[] = {
      {"nothing chosen yet: neither route type lit", {}, "11000", "-----"},
      {"quickest twice stays quickest", {Page::kQuickestLabelId, Page::kQuickestLabelId}, "10000", "Q----"},
      {"shortest by its picture", {Page::kShortestPictureId}, "00000", "-S---"},
      {"shortest, then quickest by its picture", {Page::kShortestLabelId, Page::kQuickestPictureId}, "10000",
       "Q----"},
      {"highways twice is as before", {Page::kHighwaysLabelId, Page::kHighwaysPictureId}, "11000", "-----"},
      {"ferries and toll by label and picture", {Page::kFerriesPictureId, Page::kTollLabelId}, "11011", "---FT"},
      {"every avoid choice", {Page::kHighwaysPictureId, Page::kFerriesLabelId, Page::kTollPictureId}, "11111",
       "--HFT"},
  };
  for (const Case& c : cases) {
    // The arguments give the start state "11000": quickest set, nothing avoided, route type still
    // open. Each case makes its own page, so no choice carries over.
    NavOptPage page(true, false, false, false, true);
    Controller owner;
    page.SetOwner(&owner);
    ShowPage(page, true);
    for (int id : c.clicks) Click(page, id);
    EXPECT_EQ(Choices(page), c.choices) << c.what;
    EXPECT_EQ(Pictures(page), c.pictures) << c.what;
    EXPECT_EQ(owner.Joined(), "") << c.what;  // choosing never reaches the controller
  }
}

TEST_F(RouteOptionsPageTest, FocusMovesOnFromTheRouteTypeAndBackFromCancel) {
  NavOptPage page;
  ShowPage(page, true);
  EXPECT_EQ(page.GetFocusId(), Page::kNavStartId);
  // Both route type labels form one stop, so moving on from the second leads to the first avoid
  // choice.
  Advance(page, Page::kShortestLabelId);
  EXPECT_EQ(page.GetFocusId(), Page::kHighwaysLabelId);
  // From Cancel the focus goes to the chosen route type's label.
  Advance(page, Page::kCancelId);
  EXPECT_EQ(page.GetFocusId(), Page::kQuickestLabelId);
  // Changes the chosen type, so that the same move from Cancel must now end at the other label.
  Click(page, Page::kShortestLabelId);
  Advance(page, Page::kCancelId);
  EXPECT_EQ(page.GetFocusId(), Page::kShortestLabelId);
  // Up and Down between the two labels choose as they go.
  SendMessageW(page.GetHwnd(), WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(page.GetFocusId(), Page::kQuickestLabelId);
  EXPECT_TRUE(page.Quickest());
  SendMessageW(page.GetHwnd(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(page.GetFocusId(), Page::kShortestLabelId);
  EXPECT_FALSE(page.Quickest());
  // Down on the shortest label is no route-type key.
  SendMessageW(page.GetHwnd(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(page.GetFocusId(), Page::kShortestLabelId);
}

TEST_F(RouteOptionsPageTest, EachVariantsButtonsLeadItsController) {
  struct Case {
    const char* what;
    bool tour;
    // The cases share one TX.ini and a written value stays, so the case that needs the setting
    // absent has to remain first.
    int nav_setting;  // TX.ini [Preferences] "Nav", -1 left as it is (absent in the first case)
    bool start_failure;
    int button;
    const char* calls;
    bool hidden_by_page;
  };
  // The trip call appears only for guidance with the setting at 1; Cancel and the tour variant
  // ignore it. The tour's Cancel asks the controller first and picks page 0 or 1 by the answer.
  const Case cases[] = {
      {"guidance, no setting", false, -1, false, Page::kNavStartId, "SwitchPage(4)", false},
      {"guidance with the logbook", false, 1, false, Page::kNavStartId, "StartStopTrip(0,1,0)|SwitchPage(4)", false},
      {"guidance without the logbook", false, 0, false, Page::kNavStartId, "SwitchPage(4)", false},
      {"back to the entry", false, 1, false, Page::kCancelId, "Show", true},
      {"main menu", false, 0, false, Page::kMainMenuId, "Hide(1)", false},
      {"calculate the tour", true, 1, false, Page::kShowInMapId, "SwitchPage(3)", true},
      {"back to the tour list", true, 0, false, Page::kCancelId, "IsStartFailure|SwitchPage(1)", true},
      {"back to the entry after a start failure", true, 0, true, Page::kCancelId, "IsStartFailure|SwitchPage(0)",
       true},
      {"tour main menu", true, 0, false, Page::kMainMenuId, "Hide(1)", false},
  };
  for (const Case& c : cases) {
    if (c.nav_setting >= 0) {
      // IniWriteInt gives 1 on success; going on after a failed write would test the previous
      // case's setting.
      ASSERT_EQ(IniWriteInt(u"Preferences", u"Nav", c.nav_setting, SettingsIniPath()), 1);
    }
    Controller owner;
    owner.start_failure = c.start_failure;
    NavOptPage navigation;
    RouteOptPage tour;
    // The two variants are different classes, so one side is cast to the common base to give the
    // conditional expression a single type.
    Page& page = c.tour ? static_cast<Page&>(tour) : navigation;
    page.SetOwner(&owner);
    ShowPage(page, true);
    Click(page, c.button);
    EXPECT_EQ(owner.Joined(), c.calls) << c.what;
    // The controller only records and hides nothing, so a window that is gone was hidden by the
    // page itself.
    EXPECT_EQ(IsWindowVisible(page.GetHwnd()) == FALSE, c.hidden_by_page) << c.what;
  }
}

TEST_F(RouteOptionsPageTest, ClosingTowardsTheRouteDisablesTheChoicesUntilThePageHasTheFocusAgain) {
  NavOptPage page;
  Controller owner;
  page.SetOwner(&owner);
  ShowPage(page, true);
  Click(page, Page::kNavStartId);
  // One control of each kind is sampled: a label, a picture, Cancel and the action button.
  for (int id : {Page::kQuickestLabelId, Page::kHighwaysPictureId, Page::kCancelId, Page::kNavStartId}) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page.GetHwnd(), id))) << id;
  }
  // Gaining the focus is what enables the controls again, so a page that is returned to can be
  // used.
  SendMessageW(page.GetHwnd(), WM_SETFOCUS, 0, 0);
  for (int id : {Page::kQuickestLabelId, Page::kHighwaysPictureId, Page::kCancelId, Page::kNavStartId}) {
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page.GetHwnd(), id))) << id;
  }
  // The action button kept the focus.
  EXPECT_EQ(page.GetFocusId(), Page::kNavStartId);
}

TEST_F(RouteOptionsPageTest, TheValueDialogReadsANumberAndCancelKeepsTheValue) {
  struct Case {
    const char16_t* text;
    float value;
  };
  const Case cases[] = {{u"2.5", 2.5f},      {u"-0.75", -0.75f}, {u"abc", 0.0f},    {u"", 0.0f},
                        {u"1e999", 0.0f},    {u"nan", 0.0f},     {u"12abc", 12.0f},
                        // Only 16 characters are read.
                        {u"12345678901234567", 1234567890123456.0f}};
  // Text after a number is ignored, while text without a number, a value out of range and "nan"
  // all give 0. In the last case the seventeenth character, the 7, is cut off before conversion.
  for (const Case& c : cases) EXPECT_EQ(Page::ParseTuningValue(c.text), c.value);

  NavOptPage page;
  ShowPage(page, true);
  EXPECT_EQ(page.TuningValue(), -1.0f);
  // The answer is queued first because EditTuningValue returns only once the dialog has closed. A
  // count of 0 afterwards proves that the dialog did open and took the answer.
  m_driver.AnswerNextModal(IDCANCEL);
  page.EditTuningValue();
  EXPECT_EQ(m_driver.PendingAnswers(), 0u);
  EXPECT_EQ(page.TuningValue(), -1.0f);
  // OK takes the field as shown: the value printed and read back.
  m_driver.AnswerNextModal(IDOK);
  page.EditTuningValue();
  EXPECT_EQ(page.TuningValue(), -1.0f);
  // Ctrl+Shift+R opens it; R alone does not.
  m_driver.AnswerNextModal(IDCANCEL);
  // Without the modifier keys no dialog opens, so the queued answer is still pending and serves
  // the second attempt below.
  SendMessageW(page.GetHwnd(), WM_KEYDOWN, 'R', 0);
  EXPECT_EQ(m_driver.PendingAnswers(), 1u);
  m_driver.KeyDown(VK_CONTROL);
  m_driver.KeyDown(VK_SHIFT);
  SendMessageW(page.GetHwnd(), WM_KEYDOWN, 'R', 0);
  m_driver.KeyUp(VK_SHIFT);
  m_driver.KeyUp(VK_CONTROL);
  EXPECT_EQ(m_driver.PendingAnswers(), 0u);
}

}  // namespace
