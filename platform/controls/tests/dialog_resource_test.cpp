// Dialogs from RT_DIALOG resources of a language bundle: modal through the script driver's answer, modeless, and
// refused when the resource is missing or its template does not fit it.

#include <gtest/gtest.h>

#include <vector>

#include "controls_fixture.h"
#include "platform/controls/dialog_template.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/resource_bundle.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"

namespace {

// Receives the creation parameter passed to InitRecordingProc with WM_INITDIALOG. SetUp clears it,
// since it outlives the individual tests.
LPARAM g_init_param = 0;

INT_PTR InitRecordingProc(HWND dialog, UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == WM_INITDIALOG) {
    g_init_param = l_param;
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(w_param) == IDOK || LOWORD(w_param) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(w_param));
    return TRUE;
  }
  return FALSE;
}

// Builds one small template, stores it in a bundle under an ordinal and under a name, adds a
// shortened copy, and then loads the bundle as a module.
class DialogResourceTest : public controlstest::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ASSERT_FALSE(m_folder.Path().empty());
    platform::DialogTemplateBuilder builder(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 10, 10, 120, 60, u"Question");
    builder.Item(u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 10, 30, 40, 14);
    const std::vector<BYTE> bytes = builder.Bytes();
    // Ordinal 131 gets the same bytes without the last six, so the resource can be found but its
    // only item runs past the end of the data.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 6);
    ASSERT_TRUE(platform::WriteResourceBundle(m_folder.Path() + "/LangEngCE.res",
                                              {{RT_DIALOG, WORD{130}, {bytes.begin(), bytes.end()}},
                                               {RT_DIALOG, "Progress", {bytes.begin(), bytes.end()}},
                                               {RT_DIALOG, WORD{131}, cut}}));
    // The bundle must be on disk before this call. The module is requested as .dll although the
    // file written above ends in .res.
    m_module = LoadLibraryW(u"LangEngCE.dll");
    ASSERT_NE(m_module, nullptr);
    g_init_param = 0;
  }
  void TearDown() override {
    FreeLibrary(m_module);
    ControlsTest::TearDown();
  }

  // Declared before m_program_folder, whose initialiser reads this folder's path.
  platform::testing::TempFolder m_folder{"dialog_resource_test"};
  platform::ScopedSetting m_program_folder{"program_folder", m_folder.Path()};
  HMODULE m_module = nullptr;
};

TEST_F(DialogResourceTest, ModalDialogFromAResourceIsAnsweredByTheScriptDriver) {
  platform::ScriptDriver driver;
  // Queued beforehand, because DialogBoxParamW returns only after the dialog has ended.
  driver.AnswerNextModal(IDOK);
  EXPECT_EQ(DialogBoxParamW(m_module, MAKEINTRESOURCEW(130), m_parent, InitRecordingProc, 77), IDOK);
  EXPECT_EQ(driver.PendingAnswers(), 0u);
  EXPECT_EQ(g_init_param, 77);
  EXPECT_TRUE(IsWindowEnabled(m_parent));
}

TEST_F(DialogResourceTest, ModelessDialogFromANamedResource) {
  // The lower-case name must find the resource stored as "Progress", so the lookup ignores case.
  HWND dialog = CreateDialogParamA(m_module, "progress", m_parent, InitRecordingProc, 5);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(g_init_param, 5);
  WCHAR title[32];
  GetWindowTextW(dialog, title, 32);
  EXPECT_EQ(std::u16string(title), u"Question");
  DestroyWindow(dialog);
}

TEST_F(DialogResourceTest, MissingOrCutTemplatesFail) {
  struct Case {
    LPCWSTR name;
    DWORD error;
  };
  const Case cases[] = {
      {MAKEINTRESOURCEW(129), ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCEW(131), ERROR_INVALID_DATA},
  };
  // Both creation calls must fail alike, -1 for modal and null for modeless. The error code is
  // read straight after each call, before another call can replace it.
  for (const Case& c : cases) {
    EXPECT_EQ(DialogBoxParamW(m_module, c.name, m_parent, InitRecordingProc, 0), -1);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(CreateDialogParamW(m_module, c.name, m_parent, InitRecordingProc, 0), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(g_init_param, 0);
}

}  // namespace
