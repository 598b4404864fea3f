/*
 * Holds the compiled side of the flavour seams: the flavour's name, the texts of page failures,
 * their report and the wait before a read is repeated. One build-time constant picks the reporting
 * branch, so callers write the same call in both builds.
 */
#include "routing/network/network_flavour.h"

#include <array>

#include "platform/kernel/debug.h"
#include "platform/kernel/threads.h"
#include "routing/network/page_cache.h"

const char* NetworkFlavourName() { return kHandheldNetwork ? "handheld" : "desktop"; }

namespace {

constexpr std::array kPageFailureTexts = {
    "No Memory",                   // kNoMemory
    "ERROR: Reading data failed",  // kRead
    "Write error",                 // kWrite
};
static_assert(kPageFailureTexts.size() == static_cast<size_t>(PageFailure::kCount));

}  // namespace

const char* PageFailureText(PageFailure failure) {
  const auto index = static_cast<size_t>(failure);
  // kCount or a larger value gets an empty string, not a null pointer.
  return index < kPageFailureTexts.size() ? kPageFailureTexts[index] : "";
}

void RaisePageFailure(PageFailure failure) {
  if constexpr (kHandheldNetwork) {
    OutputDebugStringA(PageFailureText(failure));
  } else {
    if (failure == PageFailure::kNoMemory) throw KWAException(true, false);
    throw KWAException(false, true);
  }
}

void PauseBeforePageReadRetry() { Sleep(kPageReadRetryPauseMs); }
