// dorvane, the viewer of the custom extracts and the standard maps: lists them, shows them, renames and deletes
// extracts and copies a map to the handheld or to a folder (main_frame.h for the window and its settings).
//
//   dorvane [--host headless|sdl] [--script FILE] [--fake-clock START_MS] [--out FILE.png]
#include <string>

#include "desktop/dorvane/main_frame.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/resources/viewer_resources.h"
#include "platform/kernel/debug.h"
#include "platform/mfc/afx.h"
#include "platform/mfc/afx_main.h"

namespace dr = desktop_resources;

namespace {

class CViewerApp : public CWinApp {
 public:
  CViewerApp() : CWinApp("dorvane") {}

  BOOL InitInstance() override {
    dr::ResourceCatalog catalog;
    dr::AddViewerProgramCatalog(catalog);
    for (const std::string& error : catalog.Errors()) ::OutputDebugStringA(("dorvane: " + error + "\n").c_str());
    dr::RegisterAsProgramResources(catalog, dr::Language::kGerman);

    Enable3dControls();
    SetRegistryKey("Quorvil");
    auto* frame = new CMainFrame;
    m_pMainWnd = frame;
    if (!frame->LoadFrame(dr::kIdrViewerFrame, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr)) {
      // The program ends with exit code 1.
      ::OutputDebugStringA("dorvane: the main window cannot be made\n");
      m_pMainWnd = nullptr;
      return FALSE;
    }
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    m_hAppIcon = LoadIcon(dr::kIdiViewer);
    if (m_hAppIcon != nullptr) {
      ::SetClassLongPtrA(frame->m_hWnd, GCL_HICON, reinterpret_cast<LONG_PTR>(m_hAppIcon));
      ::RedrawWindow(frame->m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    }
    return TRUE;
  }

 private:
  HICON m_hAppIcon = nullptr;
};

CViewerApp theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
