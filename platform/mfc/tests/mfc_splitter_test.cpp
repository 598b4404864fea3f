// The static splitter with form views: layout by ideal and minimum sizes, a column hidden by parking its pane and
// shown again with its width, divider drags, and the form views' dialog navigation.
#include <gtest/gtest.h>

#include <vector>

#include "platform/controls/dialog_template.h"
#include "platform/host/headless_host.h"
#include "platform/mfc/afx.h"
#include "platform/user/window_host.h"

namespace {

constexpr WORD kFormTemplate = 250;
constexpr int kFirstEdit = 11;
constexpr int kSecondEdit = 12;

void RegisterForm() {
  static const std::vector<BYTE> bytes = [] {
    platform::DialogTemplateBuilder b(WS_CHILD | DS_CONTROL, 0, 0, 100, 60);
    b.Font(8, u"MS Sans Serif")
        .Item(kDialogClassEdit, u"", kFirstEdit, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 5, 5, 80, 12)
        .Item(kDialogClassEdit, u"", kSecondEdit, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 5, 25, 80, 12);
    return b.Bytes();
  }();
  platform::RegisterResource("", kFormTemplate, RT_DIALOG, bytes.data(), bytes.size());
}

class CPanelForm : public CFormView {
  DECLARE_DYNCREATE(CPanelForm)

 public:
  CPanelForm() : CFormView(kFormTemplate) {}
  CString m_text = "Kulmbach";
  void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, kFirstEdit, m_text); }
};
IMPLEMENT_DYNCREATE(CPanelForm, CFormView)

// A splitter whose divider stays where the program puts it.
class CFixedSplitter : public CSplitterWnd {
 protected:
  afx_msg void OnLButtonDown(UINT, CPoint) {}
  afx_msg void OnLButtonUp(UINT, CPoint) {}
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CFixedSplitter, CSplitterWnd)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

class SplitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetWindowHost(&m_host);
    platform::RegisterSystemControls();
    RegisterForm();
    ASSERT_TRUE(m_frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, 0, 0, 407, 200, nullptr, nullptr));
  }
  void TearDown() override {
    m_frame.DestroyWindow();
    platform::SetWindowHost(nullptr);
  }

  // Makes the one-row, two-column splitter of form views over the frame's client area.
  void Split(CSplitterWnd& splitter) {
    ASSERT_TRUE(splitter.CreateStatic(&m_frame, 1, 2));
    ASSERT_TRUE(splitter.CreateView(0, 0, RUNTIME_CLASS(CPanelForm), CSize(150, 200), nullptr));
    ASSERT_TRUE(splitter.CreateView(0, 1, RUNTIME_CLASS(CPanelForm), CSize(100, 200), nullptr));
    splitter.RecalcLayout();
  }

  static int PaneWidth(const CSplitterWnd& splitter, int row, int col) {
    CRect rect;
    splitter.GetPane(row, col)->GetWindowRect(&rect);
    return rect.Width();
  }

  platform::HeadlessHost m_host;
  CWinApp m_app{"kit"};
  CWnd m_frame;
};

TEST_F(SplitterTest, HiddenColumnComesBackWithItsWidth) {
  CSplitterWnd splitter;
  Split(splitter);
  EXPECT_EQ(splitter.IdFromRowCol(0, 1), 0xE901);
  auto* left = static_cast<CPanelForm*>(splitter.GetPane(0, 0));
  auto* right = splitter.GetPane(0, 1);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_TRUE(left->IsKindOf(RUNTIME_CLASS(CFormView)));
  EXPECT_EQ(PaneWidth(splitter, 0, 0), 150);
  EXPECT_EQ(PaneWidth(splitter, 0, 1), 407 - 150 - 7);  // the last column takes the rest
  int current = 0;
  int min = 0;
  splitter.GetColumnInfo(0, current, min);
  EXPECT_EQ(current, 150);

  // Hide column 1: its pane is parked under another id and the splitter lays out one column.
  const int parked = static_cast<int>(AFX_IDW_PANE_FIRST) + 0xF0;
  right->SetDlgCtrlID(parked);
  right->ShowWindow(SW_HIDE);
  splitter.m_nCols = 1;
  splitter.RecalcLayout();
  EXPECT_EQ(PaneWidth(splitter, 0, 0), 407);
  EXPECT_EQ(splitter.GetPane(0, 1), nullptr);

  // Show it again with the width column 0 had.
  right->SetDlgCtrlID(splitter.IdFromRowCol(0, 1));
  right->ShowWindow(SW_SHOW);
  splitter.m_nCols = 2;
  splitter.SetColumnInfo(0, current, 0);
  splitter.RecalcLayout();
  EXPECT_EQ(PaneWidth(splitter, 0, 0), 150);
  EXPECT_EQ(splitter.GetPane(0, 1), right);

  // An ideal size below the minimum gives the column no room.
  splitter.SetColumnInfo(0, 20, 40);
  splitter.RecalcLayout();
  EXPECT_EQ(PaneWidth(splitter, 0, 0), 0);
  EXPECT_EQ(PaneWidth(splitter, 0, 1), 407 - 7);

  // The form view is the template's child dialog, filled by its initial update.
  left->OnInitialUpdate();
  CString text;
  left->GetDlgItem(kFirstEdit)->GetWindowText(text);
  EXPECT_EQ(text, "Kulmbach");
  splitter.SetActivePane(0, 1);
  int row = -1;
  int col = -1;
  EXPECT_EQ(splitter.GetActivePane(&row, &col), right);
  EXPECT_EQ(col, 1);
}

TEST_F(SplitterTest, DividerFollowsADragUnlessTheDerivedClassBypassesIt) {
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(fixed ? "fixed" : "movable");
    CFixedSplitter fixed_splitter;
    CSplitterWnd movable_splitter;
    CSplitterWnd& splitter = fixed ? fixed_splitter : movable_splitter;
    Split(splitter);
    // Press inside the 7-pixel divider right of column 0, release at x = 220.
    splitter.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(153, 50));
    splitter.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(220, 50));
    splitter.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(220, 50));
    EXPECT_EQ(PaneWidth(splitter, 0, 0), fixed ? 150 : 220);
    // A press beside the divider moves nothing.
    splitter.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 50));
    splitter.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(300, 50));
    EXPECT_EQ(PaneWidth(splitter, 0, 0), fixed ? 150 : 220);
    splitter.DestroyWindow();
  }
}

}  // namespace
