// The switchable splitter: views swapped in their panes by id, the next view wrapping, a column (row) hidden and
// shown again with its width and its parked panes, the first column's width only while nothing is hidden, a
// divider that does not move under a drag, and the desktop frame sizing its splitter.
#include "desktop/shell/switch_splitter_wnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/shell/desktop_frame.h"
#include "desktop/shell/tests/window_test_support.h"
#include "platform/controls/dialog_template.h"
#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/settings.h"

namespace {

constexpr WORD kFormTemplate = 260;
constexpr int kEdit = 11;

void RegisterForm() {
  static const std::vector<BYTE> bytes = [] {
    platform::DialogTemplateBuilder b(WS_CHILD | DS_CONTROL, 0, 0, 100, 60);
    b.Font(8, u"MS Sans Serif").Item(kDialogClassEdit, u"", kEdit, WS_CHILD | WS_VISIBLE | WS_BORDER, 5, 5, 80, 12);
    return b.Bytes();
  }();
  platform::RegisterResource("", kFormTemplate, RT_DIALOG, bytes.data(), bytes.size());
}

class CPanelView : public CFormView {
  DECLARE_DYNCREATE(CPanelView)

 public:
  CPanelView() : CFormView(kFormTemplate) {}
};
IMPLEMENT_DYNCREATE(CPanelView, CFormView)

constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 600;

class SwitchSplitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessHost("1024", "768");
    RegisterForm();
    ASSERT_TRUE(m_frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, 0, 0, kFrameWidth, kFrameHeight, nullptr,
                                 nullptr));
  }
  void TearDown() override {
    m_frame.DestroyWindow();
    m_driver.RunUntilIdle();
    platform::StopHost();
    platform::ResetSettings();
  }

  // The frame's start: no views in Create, then four views in column 0 and two in column 1.
  void MakeColumns() {
    ASSERT_TRUE(m_splitter.Create(&m_frame, nullptr, nullptr, nullptr, true));
    int index = -1;
    for (int i = 0; i < 4; ++i) {
      ASSERT_NE(m_splitter.AddView(0, RUNTIME_CLASS(CPanelView), 448, 600, nullptr, index), nullptr);
      EXPECT_EQ(index, i);
    }
    for (int i = 0; i < 2; ++i) ASSERT_NE(m_splitter.AddView(1, RUNTIME_CLASS(CPanelView), 352, 600, nullptr, index), nullptr);
    m_splitter.SetFirstColumnWidth(kFrameWidth - 352);
  }

  int Width(CWnd* window) const {
    CRect rect;
    window->GetWindowRect(&rect);
    return rect.Width();
  }
  // The splitter's client width (inside its border): what one column gets.
  int ClientWidth() const {
    CRect client;
    m_splitter.GetClientRect(&client);
    return client.Width();
  }
  // Which view of the pane's list has the id, or -1.
  int ViewWithId(int pane, int id) const {
    for (int i = 0; i < m_splitter.ViewCount(pane); ++i) {
      if (m_splitter.View(pane, i)->GetDlgCtrlID() == id) return i;
    }
    return -1;
  }
  bool Visible(int pane, int index) const { return m_splitter.View(pane, index)->IsWindowVisible() != FALSE; }

  platform::ScriptDriver m_driver;
  CWinApp m_app{"shell"};
  CWnd m_frame;
  SwitchSplitterWnd m_splitter;
};

TEST_F(SwitchSplitterTest, ViewsSwapInTheirPanesAndTheNextWraps) {
  MakeColumns();
  // The view added last occupies its pane; the others are hidden with id 0.
  EXPECT_EQ(ViewWithId(0, 0xE900), 3);
  EXPECT_EQ(ViewWithId(1, 0xE901), 1);
  EXPECT_EQ(m_splitter.View(0, 0)->GetDlgCtrlID(), 0);
  EXPECT_FALSE(Visible(0, 0));
  EXPECT_EQ(Width(m_splitter.View(0, 3)), kFrameWidth - 352);

  m_splitter.ShowView(0, -1);  // after the last comes the first
  EXPECT_EQ(m_splitter.ShownIndex(0), 0);
  EXPECT_EQ(ViewWithId(0, 0xE900), 0);
  EXPECT_TRUE(Visible(0, 0));
  EXPECT_FALSE(Visible(0, 3));
  EXPECT_EQ(m_splitter.View(0, 3)->GetDlgCtrlID(), 0);
  m_splitter.ShowView(0, -1);
  EXPECT_EQ(m_splitter.ShownIndex(0), 1);
  m_splitter.ShowView(0, 2);
  EXPECT_EQ(ViewWithId(0, 0xE900), 2);
  for (int outside : {4, -2}) {
    m_splitter.ShowView(0, outside);
    EXPECT_EQ(m_splitter.ShownIndex(0), 2);
  }
  m_splitter.ShowView(2, 0);  // no such pane
  EXPECT_EQ(m_splitter.GetPane(0, 0), m_splitter.View(0, 2));
}

TEST_F(SwitchSplitterTest, HiddenColumnComesBackWithItsWidthAndItsView) {
  MakeColumns();
  CWnd* panel = m_splitter.View(1, 1);
  const int right_width = Width(panel);
  m_splitter.ToggleColumn(1);
  EXPECT_TRUE(m_splitter.IsHidden(1));
  EXPECT_EQ(m_splitter.m_nCols, 1);
  EXPECT_EQ(panel->GetDlgCtrlID(), 0xE902) << "parked under the column count before hiding";
  EXPECT_FALSE(panel->IsWindowVisible());
  EXPECT_EQ(Width(m_splitter.GetPane(0, 0)), ClientWidth());

  // Nothing moves while the column is hidden.
  m_splitter.SetFirstColumnWidth(100);
  m_splitter.HideColumn(0);
  m_splitter.ToggleColumn(0);
  EXPECT_EQ(m_splitter.HiddenColumn(), 1);
  EXPECT_EQ(Width(m_splitter.GetPane(0, 0)), ClientWidth());
  // Showing another panel of the hidden column swaps the parked one; it shows with the column.
  m_splitter.ShowView(1, 0);
  EXPECT_EQ(m_splitter.View(1, 0)->GetDlgCtrlID(), 0xE902);
  EXPECT_EQ(panel->GetDlgCtrlID(), 0);
  EXPECT_FALSE(m_splitter.View(1, 0)->IsWindowVisible());
  m_splitter.ShowView(1, 1);

  m_splitter.ToggleColumn(1);
  EXPECT_EQ(m_splitter.HiddenColumn(), -1);
  EXPECT_EQ(m_splitter.m_nCols, 2);
  EXPECT_EQ(m_splitter.GetPane(0, 1), panel);
  EXPECT_TRUE(panel->IsWindowVisible());
  EXPECT_EQ(Width(panel), right_width);
  EXPECT_EQ(Width(m_splitter.GetPane(0, 0)), kFrameWidth - 352);
  m_splitter.ShowColumn();  // none hidden: nothing
  EXPECT_EQ(m_splitter.m_nCols, 2);
  m_splitter.SetFirstColumnWidth(500);
  EXPECT_EQ(Width(m_splitter.GetPane(0, 0)), 500);
}

TEST_F(SwitchSplitterTest, HidingTheFirstColumnMovesTheSecondIntoItsPlace) {
  MakeColumns();
  CWnd* left = m_splitter.GetPane(0, 0);
  CWnd* right = m_splitter.GetPane(0, 1);
  m_splitter.HideColumn(0);
  EXPECT_EQ(m_splitter.GetPane(0, 0), right);
  EXPECT_EQ(Width(right), ClientWidth());
  EXPECT_EQ(left->GetDlgCtrlID(), 0xE902);
  // The second pane's views now go to the first place.
  m_splitter.ShowView(1, 0);
  EXPECT_EQ(m_splitter.GetPane(0, 0), m_splitter.View(1, 0));
  m_splitter.ShowColumn();
  EXPECT_EQ(m_splitter.GetPane(0, 0), left);
  EXPECT_EQ(m_splitter.GetPane(0, 1), m_splitter.View(1, 0));
  EXPECT_EQ(Width(left), kFrameWidth - 352);
}

TEST_F(SwitchSplitterTest, RowsLayoutHidesAndShowsARow) {
  ASSERT_TRUE(m_splitter.Create(&m_frame, RUNTIME_CLASS(CPanelView), RUNTIME_CLASS(CPanelView), nullptr, false));
  EXPECT_EQ(m_splitter.m_nRows, 2);
  EXPECT_EQ(m_splitter.ViewCount(1), 1);
  CWnd* bottom = m_splitter.GetPane(1, 0);
  ASSERT_NE(bottom, nullptr);
  m_splitter.SetRowInfo(0, 200, 0);
  m_splitter.RecalcLayout();
  m_splitter.ToggleColumn(1);
  EXPECT_TRUE(m_splitter.IsHidden(1));
  EXPECT_EQ(bottom->GetDlgCtrlID(), 0xE900 + 2 * 16);
  m_splitter.SetFirstColumnWidth(10);  // rows layout: nothing
  m_splitter.ToggleColumn(1);
  EXPECT_EQ(m_splitter.GetPane(1, 0), bottom);
  CRect rect;
  m_splitter.GetPane(0, 0)->GetWindowRect(&rect);
  EXPECT_EQ(rect.Height(), 200);
}

TEST_F(SwitchSplitterTest, DraggingTheDividerMovesNothing) {
  MakeColumns();
  CRect splitter_rect;
  m_splitter.GetWindowRect(&splitter_rect);
  const int divider_x = splitter_rect.left + (kFrameWidth - 352) + 3;
  m_driver.DragAt(POINT{divider_x, 100}, POINT{divider_x - 200, 100});
  EXPECT_EQ(Width(m_splitter.GetPane(0, 0)), kFrameWidth - 352);
  EXPECT_EQ(GetCapture(), nullptr);
}

// The desktop frame is never tracked below 800 x 600, and its first column gets what the 352-pixel panel leaves of
// the client width: nothing at 352 and below (a minimised window is told a width of 0).
TEST_F(SwitchSplitterTest, DesktopFrameLeavesTheFirstColumnWhatThePanelDoesNotTake) {
  auto* frame = new CDesktopFrame;  // deletes itself when its window goes
  ASSERT_TRUE(frame->CreateEx(0, nullptr, "desktop", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700, nullptr, nullptr));
  SwitchSplitterWnd& splitter = frame->Splitter();
  ASSERT_TRUE(splitter.Create(frame, nullptr, nullptr, nullptr, true));
  int index = -1;
  ASSERT_NE(splitter.AddView(0, RUNTIME_CLASS(CPanelView), 648, 700, nullptr, index), nullptr);
  ASSERT_NE(splitter.AddView(1, RUNTIME_CLASS(CPanelView), 352, 700, nullptr, index), nullptr);

  MINMAXINFO limits{};
  frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, 800);
  EXPECT_EQ(limits.ptMinTrackSize.y, 600);

  const struct {
    int client_width;
    int first_column;
  } kCases[] = {{1000, 648}, {353, 1}, {352, 0}, {351, 0}, {0, 0}, {800, 448}};
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.client_width);
    frame->SendMessage(WM_SIZE, test.client_width == 0 ? SIZE_MINIMIZED : SIZE_RESTORED,
                       MAKELPARAM(test.client_width, 600));
    int current = -1;
    int minimum = -1;
    splitter.GetColumnInfo(0, current, minimum);
    EXPECT_EQ(current, test.first_column);
    EXPECT_EQ(Width(&splitter), test.client_width);
  }
  EXPECT_EQ(Width(splitter.GetPane(0, 0)), 448);
  frame->DestroyWindow();
}

}  // namespace
