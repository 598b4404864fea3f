// The library's load and unload: its dialogs become resources of the module "Mirelda.dll", which joins the MFC
// subset's resource chain, so a program creating the progress window finds templates 276 and 3000 after its own.
#include <cstdint>
#include <vector>

#include "desktop/resources/progress_resources.h"
#include "platform/kernel/module.h"
#include "platform/mfc/afx.h"

namespace {

constexpr char kModuleName[] = "Mirelda.dll";

class MireldaModule {
 public:
  MireldaModule() {
    // The module has no code of its own to export: it is registered so that it has a handle and resources.
    platform::RegisterModule(kModuleName, {});
    m_module = ::LoadLibraryA(kModuleName);
    Register(desktop_resources::kIddProgress, m_progress = desktop_resources::ProgressDialogTemplate());
    Register(desktop_resources::kIddCancelConfirm, m_confirm = desktop_resources::CancelConfirmTemplate());
    if (m_module != nullptr && AfxInitExtensionModule(m_state, m_module)) m_chain = new CDynLinkLibrary(m_state);
  }
  ~MireldaModule() {
    delete m_chain;
    AfxTermExtensionModule(m_state);
    if (m_module != nullptr) ::FreeLibrary(m_module);
  }
  MireldaModule(const MireldaModule&) = delete;
  MireldaModule& operator=(const MireldaModule&) = delete;

 private:
  static void Register(WORD id, const std::vector<uint8_t>& bytes) {
    platform::RegisterResource(kModuleName, id, RT_DIALOG, bytes.data(), bytes.size());
  }
  std::vector<uint8_t> m_progress;
  std::vector<uint8_t> m_confirm;
  HMODULE m_module = nullptr;
  AFX_EXTENSION_MODULE m_state;
  CDynLinkLibrary* m_chain = nullptr;
};

// Made when the library loads, ended when it unloads: the library's attach and detach.
MireldaModule g_module;

}  // namespace
