// A sample program started through AfxWinMain: one frame window; on its end it prints the layer clock's time,
// so a test sees what --fake-clock and the script's `advance` did, and how often F5 passed its pre-translation.
#include <cstdio>

#include "platform/mfc/afx.h"
#include "platform/mfc/afx_main.h"

namespace {

class CSampleApp : public CWinApp {
 public:
  CSampleApp() : CWinApp("sample") {}

  BOOL InitInstance() override {
    auto* frame = new CFrameWnd;
    if (!frame->Create(nullptr, "Sample", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 320, 200))) return FALSE;
    m_pMainWnd = frame;
    return TRUE;
  }

  // Scripted keys pass the program's pre-translation, as a user's do.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F5) ++m_f5;
    return CWinApp::PreTranslateMessage(msg);
  }

  int ExitInstance() override {
    std::printf("F5 %d\n", m_f5);
    std::printf("time %lld\n", static_cast<long long>(CTime::GetCurrentTime().GetTime()));
    return CWinApp::ExitInstance();
  }

  int m_f5 = 0;
};

CSampleApp theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
