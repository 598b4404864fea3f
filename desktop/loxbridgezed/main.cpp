// bin/loxbridgezed: the export tool. It cuts custom maps for the handheld out of a base map: the user marks an area
// on the map view and exports it with the progress window. Settings come from the shared registry key; the screen
// is 1280 x 1024 unless a setting gives another.
//
//   loxbridgezed [--host headless|sdl] [--script FILE] [--fake-clock START_MS] [--out FILE.png]
#include "desktop/loxbridgezed/main_frame.h"
#include "desktop/resources/kit_resources.h"
#include "desktop/resources/loxbridgezed_resources.h"
#include "desktop/resources/shell_resources.h"
#include "platform/mfc/afx_main.h"
#include "platform/user/input.h"
#include "platform/user/window.h"

namespace dr = desktop_resources;

namespace {

class CExportToolApp : public CWinApp {
 public:
  CExportToolApp() : CWinApp("LoxbridgeZed") {}

  BOOL InitInstance() override {
    dr::ResourceCatalog catalog;
    for (const auto& [name, contribute] : dr::Contributors()) contribute(catalog);
    dr::RegisterAsProgramResources(catalog, dr::Language::kGerman);

    Enable3dControls();
    SetRegistryKey("Local AppWizard-Generated Applications");
    auto* frame = new CMainFrame;
    m_pMainWnd = frame;
    if (!frame->LoadFrame(dr::kIdrMainFrame, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr)) {
      m_pMainWnd = nullptr;
      return FALSE;
    }
    frame->PlaceWindow();
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    m_icon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(dr::kIdiExportTool));
    if (m_icon != nullptr) {
      ::SetClassLongPtrA(frame->m_hWnd, GCL_HICON, reinterpret_cast<LONG_PTR>(m_icon));
      ::RedrawWindow(frame->m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    }
    return TRUE;
  }

 private:
  HICON m_icon = nullptr;
};

CExportToolApp theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
