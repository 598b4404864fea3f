// The archive library linked into a program instead of loaded from the program folder. A program whose platform
// layer is linked in (platform_link_statically) must not load the shared library: it would bring a second layer
// with its own handle table. Registered as the module, the linked exports are what every LoadLibrary of the
// library's name, and every lookup of its functions, then finds.
#pragma once

namespace vxa {

// Registers the exports under the library's name: "Vxa32.dll" for vxa32_linked (8-bit paths). Call before the
// library is first loaded.
void RegisterLinkedLibrary();

}  // namespace vxa
