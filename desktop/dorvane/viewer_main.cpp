// dorvane, the viewer of the custom extracts: the frame holds the custom-maps panel on the left and the map view on
// the right on a switchable splitter. Its settings live in HKCU "Software\Quorvil\Dorvane"; the key is opened,
// never created, so a missing key means nothing is read or saved.
//
//   dorvane [--host headless|sdl] [--script FILE] [--fake-clock START_MS] [--out FILE.png]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/dorvane/custom_maps_action.h"
#include "desktop/resources/kit_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/resources/viewer_resources.h"
#include "desktop/shell/map_view.h"
#include "desktop/shell/switch_splitter_wnd.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/registry.h"
#include "platform/mfc/afx.h"
#include "platform/mfc/afx_main.h"

namespace dr = desktop_resources;

namespace {

constexpr char kSettingsKey[] = "Software\\Quorvil\\Dorvane";
// Longer strings count as absent: a cut path would name another folder.
constexpr DWORD kMaxSettingBytes = 499;
constexpr RECT kDefaultRect = {20, 20, 900, 700};
constexpr int kPanelWidth = 260;

// A string value of the settings key; empty when the key or the value is missing, not a string or too long.
std::string ReadSetting(const char* name) {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char data[kMaxSettingBytes + 2] = {};
  DWORD size = sizeof data;
  DWORD type = 0;
  const LONG status = ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  const std::string value(data);
  return value.size() > kMaxSettingBytes - 1 ? std::string() : value;
}

// Writes a string value when the settings key exists.
void WriteSetting(const char* name, const std::string& value) {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  ::RegCloseKey(key);
}

// "WinPosSize" as top, left, bottom, right: used only when four integers parse, the size is positive and the
// rectangle reaches the screen.
RECT WindowRect() {
  const std::string text = ReadSetting("WinPosSize");
  long values[4] = {};
  char tail = 0;
  if (std::sscanf(text.c_str(), "%ld , %ld , %ld , %ld %c", &values[0], &values[1], &values[2], &values[3], &tail) !=
      4) {
    return kDefaultRect;
  }
  const RECT rect = {static_cast<LONG>(values[1]), static_cast<LONG>(values[0]), static_cast<LONG>(values[3]),
                     static_cast<LONG>(values[2])};
  const int screen_width = ::GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = ::GetSystemMetrics(SM_CYSCREEN);
  if (rect.right <= rect.left || rect.bottom <= rect.top || rect.right <= 0 || rect.bottom <= 0 ||
      rect.left >= screen_width || rect.top >= screen_height) {
    return kDefaultRect;
  }
  return rect;
}

// The map view with the viewer flag, set before its window is made.
class CViewerMapView : public CMapView {
  DECLARE_DYNCREATE(CViewerMapView)

 public:
  CViewerMapView() { SetViewerMode(true); }
};
IMPLEMENT_DYNCREATE(CViewerMapView, CMapView)

class CMainFrame : public CFrameWnd {
 public:
  BOOL OnCreateClient(LPCREATESTRUCTA, CCreateContext* context) override {
    if (!m_splitter.Create(this, RUNTIME_CLASS(CCustomMapsAction), RUNTIME_CLASS(CViewerMapView), context, true)) {
      return FALSE;
    }
    m_splitter.SetFirstColumnWidth(kPanelWidth);
    return TRUE;
  }

  void Start() {
    m_panel = dynamic_cast<CCustomMapsAction*>(m_splitter.View(0, 0));
    auto* view = dynamic_cast<CMapView*>(m_splitter.View(1, 0));
    if (view != nullptr) view->OnInitialUpdate();
    if (m_panel == nullptr) return;
    m_panel->ListCustomMaps(ReadSetting("CustomMaps"), view);
    m_panel->SelectMapByName(ReadSetting("LastMap"));
  }

 protected:
  afx_msg void OnClose() {
    // A running copy pumps messages on this thread; closing now would destroy the panel and its session under it.
    if (m_panel != nullptr && m_panel->IsBusy()) return;
    // An empty selection keeps the last map the user chose.
    const std::string selected = m_panel != nullptr ? m_panel->GetSelectedMapName() : std::string();
    if (!selected.empty()) WriteSetting("LastMap", selected);
    RECT rect = {};
    if (::GetWindowRect(m_hWnd, &rect)) {
      char text[96];
      std::snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", static_cast<long>(rect.top), static_cast<long>(rect.left),
                    static_cast<long>(rect.bottom), static_cast<long>(rect.right));
      WriteSetting("WinPosSize", text);
    }
    CFrameWnd::OnClose();
  }
  DECLARE_MESSAGE_MAP()

 private:
  SwitchSplitterWnd m_splitter;
  CCustomMapsAction* m_panel = nullptr;
};

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

class CViewerApp : public CWinApp {
 public:
  CViewerApp() : CWinApp("dorvane") {}

  BOOL InitInstance() override {
    SetRegistryKey("Quorvil");
    dr::ResourceCatalog catalog;
    dr::AddViewerProgramCatalog(catalog);
    for (const std::string& error : catalog.Errors()) ::OutputDebugStringA(("dorvane: " + error + "\n").c_str());
    dr::RegisterAsProgramResources(catalog, dr::Language::kGerman);

    auto* frame = new CMainFrame;
    CCreateContext context;
    context.m_pCurrentFrame = frame;
    if (!frame->Create(nullptr, "Loxbridge", WS_OVERLAPPEDWINDOW | WS_VISIBLE, WindowRect(), nullptr, nullptr, 0,
                       &context)) {
      ::OutputDebugStringA("dorvane: the main window cannot be made\n");
      return FALSE;
    }
    m_pMainWnd = frame;
    frame->Start();
    return TRUE;
  }
};

CViewerApp theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
