// The route mode's pieces: the destination strings and data.ini of a route export, the list rows' and totals'
// texts, and the route panel on the headless host, wired to a stand-in for the map view that counts what it is
// asked and answers a fixed route.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "desktop/loxbridgezed/route_action.h"
#include "desktop/loxbridgezed/route_export.h"
#include "desktop/loxbridgezed/route_list.h"
#include "desktop/resources/resource_catalog.h"
#include "desktop/resources/route_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/route_corridor.h"
#include "platform/host/headless_host.h"
#include "platform/kernel/debug.h"
#include "platform/mfc/afx_app.h"
#include "platform/testing/temp_folder.h"
#include "platform/user/modal_hook.h"
#include "platform/user/window_host.h"

namespace dr = desktop_resources;

namespace {

// Every point shares town, district and postal code, so a test sees only the street and position
// it passes in. House number, radius, leg figures and the user-defined mark keep RoutePoint's
// defaults unless the test sets them.
RoutePoint Point(const std::string& street, float longitude, float latitude) {
  RoutePoint point;
  point.town = "Bindlach";
  point.town_name = "Bindlach";
  point.district = "Benk";
  point.street = street;
  point.postal_code = "95463";
  point.longitude = longitude;
  point.latitude = latitude;
  return point;
}

// Read in binary so that line ends arrive as written. A file that cannot be opened gives an empty
// string, which then shows up as a failed search in the caller.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RouteDestination, FieldsInTheHandheldsOrderWithFiveDecimalsAndNoSeparatorsInTexts) {
  RoutePoint house = Point("Hauptstraße", 11.60331f, 49.97182f);
  house.house_number = "12";
  // The emptied district must stay an empty field here; the list row, by contrast, falls back to
  // the town. The user-defined mark fills the tenth field with <UDD>, and a longitude between -1
  // and 0 keeps its leading zero.
  RoutePoint picked = Point("Rosensteig", -0.5f, 49.0f);
  picked.user_defined = 1;
  picked.district.clear();
  // Each separator or line-break character becomes one space of its own, so "A|B\r\nC" turns into
  // "A B  C" with two spaces for the \r\n. Otherwise a text could add fields or start a new line
  // in data.ini. Only town is changed, not town_name, which shows that the fourth and sixth fields
  // come from town and the eighth does not.
  RoutePoint hostile = Point("A|B\r\nC", 11.0f, 49.5f);
  hostile.town = "X|Y";
  hostile.house_number = "1\n2";
  const struct {
    const char* name;
    RoutePoint point;
    const char* expected;
  } cases[] = {
      {"house number", house, "2|11.60331|49.97182|Bindlach|Hauptstraße 12|Bindlach|Benk|Bindlach|95463||"},
      {"picked on the map", picked, "2|-0.50000|49.00000|Bindlach|Rosensteig|Bindlach||Bindlach|95463|<UDD>|"},
      {"separators in texts", hostile, "2|11.00000|49.50000|X Y|A B  C 1 2|X Y|Benk|Bindlach|95463||"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RouteDestinationString(c.point), c.expected);
  }
}

TEST(RouteDataIni, OneKeyPerPointInRouteOrderAndAFailedWriteReported) {
  platform::testing::TempFolder folder("route_data_ini");
  const std::vector<RoutePoint> points = {Point("Erste", 11.0f, 49.5f), Point("Zweite", 11.01f, 49.5f),
                                          Point("Dritte", 11.02f, 49.5f)};
  const std::string ini = folder.Path() + "/data.ini";
  std::string error;
  ASSERT_TRUE(WriteRouteDataIni(points, ini, &error)) << error;
  const std::string text = ReadFile(ini);
  EXPECT_NE(text.find("[MapSpecific]"), std::string::npos) << text;
  size_t previous = 0;
  for (int i = 0; i < 3; ++i) {
    // The key is searched together with its whole destination string, so a digit and an equals
    // sign elsewhere in the file cannot pass for it. Comparing each position with the one before
    // proves the route order.
    const size_t at = text.find(std::to_string(i) + "=" + RouteDestinationString(points[static_cast<size_t>(i)]));
    ASSERT_NE(at, std::string::npos) << i << "\n" << text;
    EXPECT_GE(at, previous);
    previous = at;
  }
  // The points' own texts hold no "3=" (the postal code 95463 is followed by a separator), so a
  // hit could only be a fourth key.
  EXPECT_EQ(text.find("3="), std::string::npos) << text;

  // The writer does not create the parent folder, so this path must fail, and the error text has
  // to name the path.
  EXPECT_FALSE(WriteRouteDataIni(points, folder.Path() + "/missing/data.ini", &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(RouteListRowTexts, AddressLinesAndLegFigures) {
  RoutePoint without_district = Point("Hauptstraße", 0, 0);
  without_district.district.clear();
  without_district.house_number = "12";
  EXPECT_EQ(std::string(RouteListRow::FirstLineOf(Point("Hauptstraße", 0, 0))), "95463 Benk");
  EXPECT_EQ(std::string(RouteListRow::FirstLineOf(without_district)), "95463 Bindlach");
  EXPECT_EQ(std::string(RouteListRow::SecondLineOf(without_district)), "Hauptstraße 12");

  // Metres and seconds are cut down, not rounded: 999 m gives "0 km", 59 s gives "0:00", and 3725
  // s is 1 h 2 min 5 s, shown as "1:02". A figure of -1 stands for no leg known and gives an empty
  // text.
  const struct {
    int32_t length;
    int32_t time;
    int index;
    const char* length_text;
    const char* time_text;
  } legs[] = {
      {12345, 3725, 1, "12 km", "1:02"}, {12345, 3725, 0, "", ""},   // the first row shows no leg
      {-1, -1, 2, "", ""},                {999, 59, 1, "0 km", "0:00"}, {250000, 7200, 3, "250 km", "2:00"},
  };
  for (const auto& leg : legs) {
    SCOPED_TRACE(leg.length);
    RoutePoint point;
    point.leg_length = leg.length;
    point.leg_time = leg.time;
    EXPECT_EQ(std::string(RouteListRow::LegLengthText(point, leg.index)), leg.length_text);
    EXPECT_EQ(std::string(RouteListRow::LegTimeText(point, leg.index)), leg.time_text);
  }
}

TEST(RouteTotals, LengthInTenthsOfAKilometreAndTimeInWholeMinutes) {
  EXPECT_EQ(std::string(RouteLengthText(12345)), "12.3 km");
  EXPECT_EQ(std::string(RouteLengthText(0)), "0.0 km");
  // 3599 s is 59 minutes and 59 seconds; the started minute is dropped, so the text must not round
  // up to "1:00 h".
  EXPECT_EQ(std::string(RouteTimeText(3599)), "0:59 h");
  EXPECT_EQ(std::string(RouteTimeText(3600)), "1:00 h");
  EXPECT_EQ(std::string(RouteTimeText(3725)), "1:02 h");
}

// What the route panel asks of the map view, counted; a route of two or more points is found with fixed figures.
class FakeMapView {
 public:
  HandlerList& Links() { return m_links; }
  // Writes the leg figures straight into the panel's own points, which is how a test finds them
  // again in the list rows. The width is recorded before the check, so widths counts requests and
  // not routes found. Without a route, length and time stay as the panel passed them in.
  void Calculate(const std::vector<RoutePoint*>& points, float width, int32_t* length, int32_t* time) {
    widths.push_back(width);
    if (!found || points.size() < 2) return;
    // Starts at 1 because a leg belongs to the point it ends at; the first point has none.
    for (size_t n = 1; n < points.size(); ++n) {
      points[n]->leg_length = 12345;
      points[n]->leg_time = 3725;
    }
    *length = 12345;
    *time = 3599;
  }
  void Estimate(float* megabytes) {
    ++estimates;
    *megabytes = 1.5f;
  }
  void Changed() { ++changes; }
  void Zoom() { ++zooms; }
  // Lends out the member below, so options the panel changes through the pointer can be read back
  // from corridor.
  void GetCorridor(RouteCorridor** result) { *result = &corridor; }

  // Set to false by a test to make Calculate behave as if no route existed, whatever the number of
  // points.
  bool found = true;
  std::vector<float> widths;
  int estimates = 0;
  int changes = 0;
  int zooms = 0;
  RouteCorridor corridor;

 private:
  HandlerList m_links;
};

// Drives a real panel through window messages and reads the effect from its list, its texts and
// the counters of m_map. The fixture is built anew for each test, so the counters start at zero.
class RoutePanelTest : public ::testing::Test {
 protected:
  using Step = std::function<void(HWND dialog)>;

  void SetUp() override {
    platform::SetWindowHost(&m_host);
    platform::RegisterSystemControls();
    // The static makes this run once per process, however many tests use the fixture. The texts
    // expected below, such as "unbekannt", depend on German being registered here.
    static const bool registered = [] {
      dr::ResourceCatalog catalog;
      for (const auto& [name, contribute] : dr::Contributors()) contribute(catalog);
      dr::RegisterAsProgramResources(catalog, dr::Language::kGerman);
      return true;
    }();
    (void)registered;
    // The record is not tied to a fixture, so it is emptied here to let a test count its message
    // boxes from zero.
    platform::ClearRecordedMessageBoxes();
    // The default answer for tests without a Script: a modal dialog gets OK, so an unexpected one
    // cannot hang the run.
    platform::OnModalLoop([](HWND dialog) {
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return true;
    });
    ASSERT_TRUE(m_frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr));
    m_panel = new CRouteAction;
    ASSERT_TRUE(m_panel->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 352, 600), &m_frame, 1));
    // Called by hand because the parent is a plain CWnd and no MFC frame window that would trigger
    // it. The handlers are connected afterwards, so anything the panel raises while it sets itself
    // up is not counted.
    m_panel->OnInitialUpdate();
    m_panel->RouteRequested.Connect(&m_map, &FakeMapView::Calculate);
    m_panel->EstimateRequested.Connect(&m_map, &FakeMapView::Estimate);
    m_panel->RoutePointsChanged.Connect(&m_map, &FakeMapView::Changed);
    m_panel->ZoomToRouteRequested.Connect(&m_map, &FakeMapView::Zoom);
    m_panel->RouteCorridorRequested.Connect(&m_map, &FakeMapView::GetCorridor);
  }
  void TearDown() override {
    // The windows have to go while the host is still set, and the host is unset before m_host is
    // destroyed. The modal hook is dropped as well, since a Script's steps may refer to local
    // variables of the finished test.
    m_frame.DestroyWindow();  // the panel goes with it
    platform::OnModalLoop(nullptr);
    platform::SetWindowHost(nullptr);
  }

  // One step per idle pass of the innermost modal loop; a dialog still open after the last step is cancelled.
  void Script(std::vector<Step> steps) {
    // The hook outlives this call, and copies of it must advance the same counter, so steps and
    // position are shared rather than held by value.
    auto shared = std::make_shared<std::vector<Step>>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    platform::OnModalLoop([shared, next](HWND dialog) {
      // The position moves on before a step runs, so a step that opens a further dialog leaves the
      // following step to that inner loop.
      if (*next >= shared->size()) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
      }
      (*shared)[(*next)++](dialog);
      return true;
    });
  }

  // The message is sent, not posted: the handler has finished when this returns, and a dialog it
  // opens is played through by the Script set beforehand. The focus does not move, so leaving the
  // width edit needs a message of its own.
  void Press(int id) {
    HWND control = ::GetDlgItem(m_panel->m_hWnd, id);
    m_panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
  }
  // A click of a row's small arrow as the list box gets it.
  void PressArrow(RouteListRow& row, bool down) {
    // The notification goes to the list box and not to the panel, with the ID read from the button
    // itself.
    ScrollArrowButton& button = down ? row.DownButton() : row.UpButton();
    m_panel->List().SendMessage(WM_COMMAND, MAKEWPARAM(button.GetDlgCtrlID(), BN_CLICKED),
                                reinterpret_cast<LPARAM>(button.m_hWnd));
  }
  // Longitudes start at 11.0 again with each call, so points from two calls can share a position.
  // The fake map view never looks at coordinates, so this does not matter here.
  void AddPoints(std::initializer_list<const char*> streets) {
    float longitude = 11.0f;
    for (const char* street : streets) {
      m_panel->OnRoutePointPicked(Point(street, longitude, 49.5f));
      longitude += 0.01f;
    }
  }
  std::vector<std::string> Streets() {
    std::vector<std::string> streets;
    for (int i = 0; i < m_panel->List().GetCount(); ++i) streets.push_back(m_panel->List().Row(i)->Point().street);
    return streets;
  }

  platform::HeadlessHost m_host;
  CWinApp m_app{"RoutePanelTest"};
  CWnd m_frame;
  CRouteAction* m_panel = nullptr;
  FakeMapView m_map;
};

TEST_F(RoutePanelTest, PointsMoveWithinTheListAndADeletionSelectsTheNextOrTheNewLast) {
  AddPoints({"A", "B", "C"});
  RouteListBox& list = m_panel->List();
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.ItemHeight(), 28);
  // Adding the points may already have raised the signal, so the test compares with this count and
  // not with zero.
  const int changes = m_map.changes;

  list.SetCurSel(0);
  Press(dr::kIdcRouteUp);
  list.SetCurSel(2);
  Press(dr::kIdcRouteDown);
  EXPECT_EQ(Streets(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(m_map.changes, changes);  // nothing moved: the route stays

  list.SetCurSel(1);
  Press(dr::kIdcRouteUp);
  EXPECT_EQ(Streets(), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(list.GetCurSel(), 0);
  // The selection travels with the moved row, so two presses carry B from the first place to the
  // last: B A C, A B C, A C B.
  Press(dr::kIdcRouteDown);
  Press(dr::kIdcRouteDown);
  EXPECT_EQ(Streets(), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(list.GetCurSel(), 2);
  EXPECT_GT(m_map.changes, changes);

  Press(dr::kIdcRouteDelete);  // the last of three: the new last is selected
  EXPECT_EQ(Streets(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(list.GetCurSel(), 1);
  list.SetCurSel(0);
  Press(dr::kIdcRouteDelete);  // the first: the one after it takes its place
  EXPECT_EQ(Streets(), (std::vector<std::string>{"C"}));
  EXPECT_EQ(list.GetCurSel(), 0);
  Press(dr::kIdcRouteDelete);  // the only one: no selection left
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetCurSel(), -1);
  Press(dr::kIdcRouteDelete);  // without a selection nothing happens
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(RoutePanelTest, TheCorridorIsCalculatedOnceThenZoomedToAndAWidthChangeRemovesIt) {
  AddPoints({"A", "B"});
  Press(dr::kIdcRouteShowCorridor);
  ASSERT_EQ(m_map.widths, std::vector<float>{10.0f});
  EXPECT_TRUE(m_panel->IsRouteShown());
  // The totals come from Calculate's own results, not from adding up the legs: the single leg's
  // 3725 s would read 1:02, the total of 3599 s reads 0:59.
  EXPECT_EQ(std::string(m_panel->TotalsText()), "12.3 km\r\n0:59 h");
  EXPECT_EQ(m_map.estimates, 1);
  EXPECT_EQ(std::string(m_panel->SizeLabel().Line(0)), "Max. Datenmenge: 1.5MB");
  EXPECT_EQ(m_panel->List().Row(1)->Point().leg_length, 12345);

  Press(dr::kIdcRouteShowCorridor);  // shown already: only the zoom
  EXPECT_EQ(m_map.widths.size(), 1u);
  EXPECT_EQ(m_map.zooms, 1);

  // One step of the width's up arrow: the route goes from the map, the figures stay until the next calculation.
  const int changes = m_map.changes;
  Press(dr::kIdcRouteWidthUp);
  EXPECT_EQ(m_panel->WidthEdit().GetKilometres(), 11);
  EXPECT_FALSE(m_panel->IsRouteShown());
  EXPECT_EQ(m_map.changes, changes + 1);
  EXPECT_EQ(std::string(m_panel->TotalsText()), "12.3 km\r\n0:59 h");
  EXPECT_EQ(m_panel->List().Row(1)->Point().leg_length, 12345);
  Press(dr::kIdcRouteShowCorridor);
  EXPECT_EQ(m_map.widths, (std::vector<float>{10.0f, 11.0f}));

  // A route that cannot be found: no totals, nothing shown, no estimate.
  m_map.found = false;
  // Stepping the width back removes the shown corridor; without it the next press would only zoom
  // and never ask for a calculation.
  Press(dr::kIdcRouteWidthDown);
  Press(dr::kIdcRouteShowCorridor);
  EXPECT_FALSE(m_panel->IsRouteShown());
  EXPECT_EQ(std::string(m_panel->TotalsText()), "\r\n");
  // The second estimate belongs to the 11 km corridor; the failed calculation must not add a
  // third.
  EXPECT_EQ(m_map.estimates, 2);
  EXPECT_EQ(std::string(m_panel->SizeLabel().Line(0)), "Max. Datenmenge: unbekannt");
}

TEST_F(RoutePanelTest, TypedCorridorWidthsAreCorrectedIntoTheLimitsWhenTheEditIsLeft) {
  NumericEdit& width = m_panel->WidthEdit();
  const struct {
    const char* typed;
    int value;  // in turn, each from the one before
    // The limits are 2 and 99. Zero and text without a number are not clamped but discarded in
    // favour of the last valid width, while 1 is raised to 2 and 1000 lowered to 99. A typed unit
    // is accepted.
    bool changed;
  } cases[] = {{"0", 10, false}, {"abc", 10, false}, {"1000", 99, true}, {"1", 2, true}, {"25km", 25, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const int changes = m_map.changes;
    width.SetWindowText(c.typed);
    m_panel->SendMessage(WM_COMMAND, MAKEWPARAM(dr::kIdcRouteWidth, EN_KILLFOCUS),
                         reinterpret_cast<LPARAM>(width.m_hWnd));
    EXPECT_EQ(width.GetKilometres(), c.value);
    CString shown;
    width.GetWindowText(shown);
    // The edit is rewritten even when the value stays the same: a typed "0" turns back into "10km"
    // without a change being signalled.
    EXPECT_EQ(std::string(shown), std::to_string(c.value) + "km");
    EXPECT_EQ(m_map.changes, changes + (c.changed ? 1 : 0));
  }
}

TEST_F(RoutePanelTest, RadiusArrowsStepWithinTheLimitsAndEveryStepInvalidatesTheRoute) {
  AddPoints({"A"});
  RouteListRow* row = m_panel->List().Row(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Point().radius_km, 10);
  int changes = m_map.changes;
  // From 10 km only seven of the ten presses count, down to the limit of 3. The 300 presses
  // upwards then count 247 times, up to 250. A press at a limit signals nothing.
  for (int i = 0; i < 10; ++i) PressArrow(*row, true);
  EXPECT_EQ(row->Point().radius_km, 3);
  EXPECT_EQ(m_map.changes, changes + 7);
  changes = m_map.changes;
  for (int i = 0; i < 300; ++i) PressArrow(*row, false);
  EXPECT_EQ(row->Point().radius_km, 250);
  EXPECT_EQ(m_map.changes, changes + 247);
  CString shown;
  row->RadiusEdit().GetWindowText(shown);
  EXPECT_EQ(std::string(shown), "250km");
}

TEST_F(RoutePanelTest, APaintedRowFitsItsAddressAndPlacesTheRadiusCell) {
  const std::string long_street = "Sankt-Johannes-Nepomuk-Kirchplatz an der alten Stadtmauer";
  AddPoints({"Kurz", long_street.c_str()});
  RouteListBox& list = m_panel->List();
  // Invalidate only marks the list; UpdateWindow makes it paint at once, before the fitted texts
  // and cell positions are read.
  list.Invalidate();
  list.UpdateWindow();
  const RouteListRow* short_row = list.Row(0);
  const RouteListRow* long_row = list.Row(1);
  // Street and house number are joined by a space that stays when there is no number.
  EXPECT_EQ(std::string(short_row->SecondLine()), "Kurz ");
  const std::string fitted = static_cast<const char*>(long_row->SecondLine());
  ASSERT_GT(fitted.size(), 3u);
  EXPECT_LT(fitted.size(), long_street.size());
  EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
  EXPECT_EQ(long_street.compare(0, fitted.size() - 3, fitted, 0, fitted.size() - 3), 0) << fitted;

  // The second row's radius edit and arrows sit in its cell at the right end of its line.
  CRect item;
  list.SendMessage(LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  CRect edit;
  CRect up;
  CRect down;
  const_cast<RouteListRow*>(long_row)->RadiusEdit().GetWindowRect(&edit);
  const_cast<RouteListRow*>(long_row)->UpButton().GetWindowRect(&up);
  const_cast<RouteListRow*>(long_row)->DownButton().GetWindowRect(&down);
  // The item rectangle is in the list's client coordinates, the window rectangles are in screen
  // coordinates; they can be compared only after this conversion.
  for (CRect* rect : {&edit, &up, &down}) list.ScreenToClient(rect);
  EXPECT_EQ(edit.left, item.right - 52);
  EXPECT_EQ(edit.top, item.top + 5);
  EXPECT_EQ(up.left, edit.right);
  EXPECT_EQ(up.Width(), RouteListRow::kArrowWidth);
  EXPECT_EQ(down.top, up.bottom);
  EXPECT_TRUE(const_cast<RouteListRow*>(long_row)->DownButton().IsWindowVisible());
}

TEST_F(RoutePanelTest, RowsScrolledOutOfTheListHideTheirRadiusEdits) {
  AddPoints({"A", "B", "C", "D", "E", "F", "G"});
  RouteListBox& list = m_panel->List();
  list.Invalidate();
  list.UpdateWindow();
  EXPECT_TRUE(list.Row(0)->RadiusEdit().IsWindowVisible());
  list.SendMessage(LB_SETTOPINDEX, 2);
  // The edits and arrows are windows of their own, so the test paints again after scrolling before
  // it looks at which are visible.
  list.Invalidate();
  list.UpdateWindow();
  for (int i = 0; i < list.GetCount(); ++i) {
    SCOPED_TRACE(i);
    RouteListRow* row = list.Row(i);
    // This also expects the last of the seven rows to be in view, so the list must reach from row
    // 2 down to row 6. Taller rows or a lower list would break the test.
    const bool in_view = i >= 2;
    EXPECT_EQ(row->RadiusEdit().IsWindowVisible() != FALSE, in_view);
    EXPECT_EQ(row->UpButton().IsWindowVisible() != FALSE, in_view);
  }
}

TEST_F(RoutePanelTest, AnExportNeedsTwoPointsAndTakesTheShownRouteWithItsEstimateAsItIs) {
  AddPoints({"A"});
  Press(dr::kIdcRouteExport);
  const auto boxes = platform::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("Eine Route braucht mindestens zwei Routenpunkte."), std::string::npos)
      << boxes[0].text;
  // The refusal comes before any calculation is asked for.
  EXPECT_TRUE(m_map.widths.empty());

  // Shown and estimated: the export goes straight on to the size check (here without a frame, where it stops).
  AddPoints({"B"});
  Press(dr::kIdcRouteShowCorridor);
  Press(dr::kIdcRouteExport);
  EXPECT_EQ(m_map.widths.size(), 1u);
  EXPECT_EQ(m_map.estimates, 1);
  EXPECT_EQ(platform::RecordedMessageBoxes().size(), 1u);
  // Not shown: the export calculates first.
  Press(dr::kIdcRouteWidthUp);
  Press(dr::kIdcRouteExport);
  EXPECT_EQ(m_map.widths.size(), 2u);
  EXPECT_EQ(m_map.estimates, 2);
}

TEST_F(RoutePanelTest, RouteOptionsPresetFromTheCorridorAndOnlyOkChangesThem) {
  AddPoints({"A", "B"});
  Press(dr::kIdcRouteShowCorridor);
  // Both flags start with the opposite of what is expected, so the test also fails if the script
  // step never runs.
  bool fast_checked = false;
  bool motorways_checked = true;
  Script({[&](HWND dialog) {
    fast_checked = IsDlgButtonChecked(dialog, dr::kIdcOptionsFast) == BST_CHECKED;
    motorways_checked = IsDlgButtonChecked(dialog, dr::kIdcOptionsMotorways) == BST_CHECKED;
    CheckDlgButton(dialog, dr::kIdcOptionsMotorways, BST_CHECKED);
    CheckRadioButton(dialog, dr::kIdcOptionsFast, dr::kIdcOptionsShort, dr::kIdcOptionsShort);
    // The step closes the dialog itself; left open, it would be cancelled on the next idle pass
    // and the choices lost.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }});
  const int changes = m_map.changes;
  Press(dr::kIdcRouteOptions);
  EXPECT_TRUE(fast_checked);
  EXPECT_FALSE(motorways_checked);
  // This refers to the corridor lent to the panel, so it shows what OK wrote there.
  const RouteOptions& options = m_map.corridor.Options();
  EXPECT_EQ(options.class_factor_index[0], RouteCorridor::kAvoided);
  EXPECT_EQ(options.class_factor_index[8], RouteCorridor::kAvoided);
  EXPECT_EQ(options.factor_index10, 0);
  EXPECT_FLOAT_EQ(options.distance_weight, RouteCorridor::kShortFactor);
  EXPECT_FALSE(m_panel->IsRouteShown());
  EXPECT_EQ(m_map.changes, changes + 1);

  // Opened again it shows what was chosen; Cancel keeps it.
  bool short_checked = false;
  Script({[&](HWND dialog) {
    short_checked = IsDlgButtonChecked(dialog, dr::kIdcOptionsShort) == BST_CHECKED;
    motorways_checked = IsDlgButtonChecked(dialog, dr::kIdcOptionsMotorways) == BST_CHECKED;
    // Ticked only to be thrown away: after Cancel factor_index10 must still be 0 and no further
    // change may be signalled.
    CheckDlgButton(dialog, dr::kIdcOptionsFerries, BST_CHECKED);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }});
  Press(dr::kIdcRouteOptions);
  EXPECT_TRUE(short_checked);
  EXPECT_TRUE(motorways_checked);
  EXPECT_EQ(m_map.corridor.Options().factor_index10, 0);
  EXPECT_EQ(m_map.changes, changes + 1);
}

}  // namespace
