// The storage layer's failure seam: throw on the desktop, report and go on on the handheld.
#include "foundation/xlru_cache.h"

#include <string>

#include "platform/kernel/debug.h"

void RaiseStorageFailure(CacheFailurePolicy policy, int32_t code, const char* what) {
  if (policy == CacheFailurePolicy::kThrow) throw six::XLRUCache(code);
  const std::string text = std::string(what != nullptr ? what : "storage failure") + " (storage error " +
                           std::to_string(code) + ")\n";
  OutputDebugStringA(text.c_str());
}
