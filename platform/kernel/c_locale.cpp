// The C locale object of the layer.

#include "platform/kernel/c_locale.h"

#include <cstdlib>

namespace platform {

locale_t CLocale() {
  static const locale_t locale = [] {
    const locale_t created = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // The "C" locale always exists; without it no number could be formatted reliably.
    if (created == static_cast<locale_t>(0)) std::abort();
    return created;
  }();
  return locale;
}

}  // namespace platform
