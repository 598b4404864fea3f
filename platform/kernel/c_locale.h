// The host's "C" locale as an object, so that number formatting and parsing in the layer never follow a locale
// some library may have set for the process. Used by the wide C runtime (wcrt.h).
#pragma once

#include <locale.h>

namespace platform {

// Created once, never freed.
locale_t CLocale();

// Makes the C locale current for this thread for the lifetime of the object (snprintf has no locale argument).
class ScopedCLocale {
 public:
  ScopedCLocale() : m_previous(uselocale(CLocale())) {}
  ~ScopedCLocale() { uselocale(m_previous); }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t m_previous;
};

}  // namespace platform
