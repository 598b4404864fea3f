// dorvane, the viewer of the custom extracts and the standard maps: lists them, shows them, renames and deletes
// extracts and copies a map to the handheld or to a folder (main_frame.h for the window and its settings).
//
//   dorvane [--host headless|sdl] [--script FILE] [--fake-clock START_MS] [--out FILE.png]
//
// Scripts get one command of the program's own beside the common ones: `window minimize|maximize|restore`.
#include <string>

#include "desktop/dorvane/main_frame.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/resources/viewer_resources.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/debug.h"
#include "platform/mfc/afx.h"
#include "platform/mfc/afx_main.h"

namespace dr = desktop_resources;

namespace {

// The system commands of the title bar's buttons the layer does not name.
constexpr WPARAM kScMinimize = 0xF020;
constexpr WPARAM kScMaximize = 0xF030;

class CViewerApp : public CWinApp {
 public:
  CViewerApp() : CWinApp("dorvane") {}

  // "window minimize|maximize|restore": the title bar's buttons. The layer's default handling of WM_SYSCOMMAND
  // changes no window state, so the command changes it as the system would and then hands the frame its
  // WM_SYSCOMMAND.
  void RegisterScriptCommands(platform::ScriptDriver& driver) override {
    driver.RegisterCommand("window", [](const std::string& argument, std::string& error) {
      const struct {
        const char* name;
        int show;
        WPARAM command;
      } kStates[] = {{"minimize", SW_MINIMIZE, kScMinimize},
                     {"maximize", SW_MAXIMIZE, kScMaximize},
                     {"restore", SW_RESTORE, SC_RESTORE}};
      CWnd* main = AfxGetMainWnd();
      if (main == nullptr || main->m_hWnd == nullptr) {
        error = "the program has no main window";
        return false;
      }
      for (const auto& state : kStates) {
        if (argument != state.name) continue;
        ::ShowWindow(main->m_hWnd, state.show);
        ::SendMessageA(main->m_hWnd, WM_SYSCOMMAND, state.command, 0);
        return true;
      }
      error = "window needs minimize, maximize or restore";
      return false;
    });
  }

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
