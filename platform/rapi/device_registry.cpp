// The emulated link's registry: HKEY_LOCAL_MACHINE of the device, read from the device folder's
// "\\Windows\\registry.hklm.txt" when a key is opened, read only.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/kernel/errors.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/registry_text.h"
#include "platform/rapi/link.h"
#include "platform/rapi/rapi.h"

using namespace platform::rapi;

// Each open parses the registry text afresh and leaves a copy of one key's values in link.keys.
// Queries read that copy, so a later change to the file shows only after another open.
LONG CeRegOpenKeyEx(HKEY key, LPCWSTR sub_key, DWORD, REGSAM, PHKEY result) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (NotConnected(link)) return ERROR_NOT_CONNECTED;
  if (key != HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
  // Buffered device writes may include the registry file itself; unflushed, the parse would read
  // old text.
  FlushAll(link);
  const auto file = platform::rapi::DeviceHostPath(link.device, u"\\Windows\\registry.hklm.txt");
  std::ifstream in(file.value_or(""), std::ios::binary);
  if (!in) return ERROR_FILE_NOT_FOUND;
  std::stringstream text;
  text << in.rdbuf();
  platform::RegistryKey root;
  platform::ParseRegistryText(text.str(), root);
  const platform::RegistryKey* found = &root;
  for (const std::u16string& name : platform::SplitRegistryPath(WideString(sub_key))) {
    found = found->FindSubKey(name);
    if (found == nullptr) return ERROR_FILE_NOT_FOUND;
  }
  // `found` points into `root`, which dies on return, so the handle needs its own copy. Only
  // values are copied, not subkeys.
  auto copy = std::make_unique<platform::RegistryKey>(found->Name());
  for (const platform::RegistryValue& value : found->Values()) copy->SetValue(value.name, value.type, value.data);
  const uintptr_t id = link.next_handle++;
  link.keys[id] = std::move(copy);
  *result = Handle<std::remove_pointer_t<HKEY>>(kKeyTag, id);
  return ERROR_SUCCESS;
}

LONG CeRegQueryValueEx(HKEY key, LPCWSTR value_name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (NotConnected(link)) return ERROR_NOT_CONNECTED;
  const auto handle = reinterpret_cast<uintptr_t>(key);
  // The low 32 bits are the id, the rest the tag: id 5 gives 0x524B000000000005. A file handle
  // ending in 5 fails the tag test.
  const auto it = link.keys.find(handle & 0xFFFFFFFFULL);
  if ((handle & ~0xFFFFFFFFULL) != kKeyTag || it == link.keys.end()) return ERROR_INVALID_HANDLE;
  const platform::RegistryValue* value = it->second->FindValue(WideString(value_name));
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = value->type;
  const auto needed = static_cast<DWORD>(value->data.size());
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
  }
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  // With 12 bytes stored and room for 8, nothing is copied, *size becomes 12 and the caller can
  // retry; *type is already set.
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::copy(value->data.begin(), value->data.end(), data);
  *size = needed;
  return ERROR_SUCCESS;
}

LONG CeRegCloseKey(HKEY key) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  const auto handle = reinterpret_cast<uintptr_t>(key);
  // The tag is tested first, so a foreign handle erases nothing. Closing needs no connection, but
  // CeRapiUninit has already dropped every key.
  if ((handle & ~0xFFFFFFFFULL) != kKeyTag || link.keys.erase(handle & 0xFFFFFFFFULL) == 0) {
    return ERROR_INVALID_HANDLE;
  }
  return ERROR_SUCCESS;
}
