// The module the handheld's texts, pictures and accelerators come from: the language bundle the start-up loaded
// (null until then, which reads the program's own module). Every toolkit window loads its strings through it.
#pragma once

#include <string>

#include "platform/kernel/types.h"

HINSTANCE ResourceInstance();
void SetResourceInstance(HINSTANCE instance);

// String `id` of the language bundle, at most `limit` characters; empty when the bundle lacks it.
std::u16string LoadResourceString(unsigned id, int limit);
