// Loading a module's texts, accelerator tables, icons and cursors from its resources (a resource bundle or
// linked-in resources, see platform/kernel/resource_bundle.h); the programs read their language texts through
// these.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kernel/module.h"
#include "platform/user/user_types.h"

// Copies the string `id` of the module's RT_STRING block id / 16 + 1 into `buffer`, cut to size - 1 characters
// and terminated, and returns the characters copied (0 when the string is missing or empty, ERROR_RESOURCE_NAME_
// NOT_FOUND). LoadStringW with `size` 0 stores a read-only pointer to the string itself (not terminated) in
// *(const WCHAR**)buffer and returns its length. LoadStringA converts to Windows-1252.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);

// The module's RT_ACCELERATOR table as a new accelerator table (CreateAcceleratorTable), or NULL. The
// table is the program's to destroy (Win32 frees it with the module; here it lives until DestroyAcceleratorTable).
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);

namespace platform {
// An RT_ACCELERATOR resource's bytes for these entries (the format LoadAccelerators reads).
std::vector<uint8_t> EncodeAcceleratorResource(const std::vector<ACCEL>& entries);
}  // namespace platform
