// bin/loxbridgezed: the export tool. It cuts custom maps for the handheld out of a base map: the user marks an area
// on the map view and exports it with the progress window. Settings come from the shared registry key; the screen
// is 1280 x 1024 unless a setting gives another.
//
//   loxbridgezed [--host headless|sdl] [--script FILE] [--fake-clock START_MS] [--out FILE.png]
#include <sstream>
#include <string>

#include <cstdlib>

#include "desktop/loxbridgezed/export_start.h"
#include "desktop/loxbridgezed/main_frame.h"
#include "desktop/resources/kit_resources.h"
#include "desktop/resources/loxbridgezed_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/map_view.h"
#include "platform/host/script_driver.h"
#include "platform/mfc/afx_main.h"
#include "platform/user/input.h"
#include "platform/user/window.h"

namespace dr = desktop_resources;

namespace {

// "LON LAT" pairs of a geo command: exactly `count` finite numbers.
bool ParseDegrees(const std::string& argument, size_t count, std::vector<float>& values, std::string& error) {
  std::istringstream in(argument);
  in.imbue(std::locale::classic());
  double value = 0.0;
  values.clear();
  while (in >> value) values.push_back(static_cast<float>(value));
  if (!in.eof() || values.size() != count) {
    error = "expected " + std::to_string(count) + " numbers (longitude and latitude in degrees)";
    return false;
  }
  return true;
}

// The map view of the running frame with an open map, or null with `error` set.
CMapView* OpenMapView(const CMainFrame* frame, std::string& error) {
  CMapView* view = frame != nullptr ? frame->MapView() : nullptr;
  if (view == nullptr || !view->GetEngine() || view->GetCanvas().GetWindow() == nullptr) {
    error = "no map is open";
    return nullptr;
  }
  return view;
}

class CExportToolApp : public CWinApp {
 public:
  CExportToolApp() : CWinApp("LoxbridgeZed") {}

  // Points on the map as a user would click or drag them: degrees through the map view's canvas. The next export's
  // worker held in a step until its window's cancel or the release.
  void RegisterScriptCommands(platform::ScriptDriver& driver) override {
    driver.RegisterCommand("export-hold", [](const std::string& argument, std::string& error) {
      char* end = nullptr;
      const long step = std::strtol(argument.c_str(), &end, 10);
      if (end == argument.c_str() || *end != '\0' || step < 1 || step > 1000) {
        error = "export-hold needs a step number from 1";
        return false;
      }
      HoldingProgress::HoldNextExport(static_cast<int>(step));
      return true;
    });
    driver.RegisterCommand("export-release", [](const std::string&, std::string&) {
      HoldingProgress::Release();
      return true;
    });
    // The POI mode has no visible way in: sessions switch to it as the main menu's hidden button would.
    driver.RegisterCommand("poi-mode", [this](const std::string&, std::string& error) {
      CMainFrame* frame = Frame();
      if (frame == nullptr || frame->m_hWnd == nullptr) {
        error = "the program has no main window";
        return false;
      }
      frame->ShowPoiPanel();
      return true;
    });
    driver.RegisterCommand("geo-click", [this, &driver](const std::string& argument, std::string& error) {
      std::vector<float> v;
      if (!ParseDegrees(argument, 2, v, error)) return false;
      CMapView* view = OpenMapView(Frame(), error);
      if (view == nullptr) return false;
      EngineCanvas& canvas = view->GetCanvas();
      driver.Click(canvas.GetWindow(), canvas.WorldToScreen(GeoPoint{v[0], v[1]}));
      return true;
    });
    driver.RegisterCommand("geo-drag", [this, &driver](const std::string& argument, std::string& error) {
      std::vector<float> v;
      if (!ParseDegrees(argument, 4, v, error)) return false;
      CMapView* view = OpenMapView(Frame(), error);
      if (view == nullptr) return false;
      EngineCanvas& canvas = view->GetCanvas();
      driver.Drag(canvas.GetWindow(), canvas.WorldToScreen(GeoPoint{v[0], v[1]}),
                  canvas.WorldToScreen(GeoPoint{v[2], v[3]}));
      return true;
    });
  }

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
    m_frame = frame;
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
  // The frame this program made, while it lives: the layer forgets the main window when the frame is destroyed,
  // and nothing else becomes the main window.
  CMainFrame* Frame() const { return m_pMainWnd != nullptr && m_pMainWnd == m_frame ? m_frame : nullptr; }

  HICON m_icon = nullptr;
  CMainFrame* m_frame = nullptr;
};

CExportToolApp theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
