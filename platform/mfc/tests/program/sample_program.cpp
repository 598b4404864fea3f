// A sample program started through AfxWinMain: one frame window; on its end it prints the layer clock's time,
// so a test sees what --fake-clock and the script's `advance` did.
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

  int ExitInstance() override {
    std::printf("time %lld\n", static_cast<long long>(CTime::GetCurrentTime().GetTime()));
    return CWinApp::ExitInstance();
  }
};

CSampleApp theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
