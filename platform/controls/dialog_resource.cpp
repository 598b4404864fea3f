// DialogBoxParam and CreateDialogParam: dialogs from a module's RT_DIALOG resources (the language bundles hold
// the programs' dialog templates), run through the Indirect functions.

#include <string>

#include "platform/controls/controls.h"
#include "platform/controls/dialog_template.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/module.h"

namespace {

// The template of the resource, checked against its size so a corrupt resource cannot make the dialog manager
// read past it; NULL with the last error set.
LPCDLGTEMPLATE TemplateOf(HINSTANCE instance, HRSRC resource) {
  if (resource == nullptr) return nullptr;
  const void* data = LockResource(LoadResource(instance, resource));
  const DWORD size = SizeofResource(instance, resource);
  platform::DialogTemplate parsed;
  std::string error;
  if (data == nullptr || !platform::ParseDialogTemplate(data, size, parsed, &error)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return static_cast<LPCDLGTEMPLATE>(data);
}

}  // namespace

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init_param) {
  LPCDLGTEMPLATE dialog_template = TemplateOf(instance, FindResourceA(instance, name, RT_DIALOG));
  return dialog_template ? CreateDialogIndirectParamA(instance, dialog_template, owner, proc, init_param) : nullptr;
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM init_param) {
  LPCDLGTEMPLATE dialog_template = TemplateOf(instance, FindResourceW(instance, name, RT_DIALOG));
  return dialog_template ? CreateDialogIndirectParamW(instance, dialog_template, owner, proc, init_param) : nullptr;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init_param) {
  LPCDLGTEMPLATE dialog_template = TemplateOf(instance, FindResourceA(instance, name, RT_DIALOG));
  return dialog_template ? DialogBoxIndirectParamA(instance, dialog_template, owner, proc, init_param) : -1;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM init_param) {
  LPCDLGTEMPLATE dialog_template = TemplateOf(instance, FindResourceW(instance, name, RT_DIALOG));
  return dialog_template ? DialogBoxIndirectParamW(instance, dialog_template, owner, proc, init_param) : -1;
}
