// The flavour of this build of the road network store, and the seams where the desktop and the handheld builds
// differ: path text (8-bit or UTF-16), how a page failure is reported (thrown or told to the message sink), how the
// page budget is chosen, and whether plain map sets may be mapped into memory. The flavour follows the map engine
// the library is built over (routing_network over display, routing_network_ce over display_ce). Code reads the
// constants and functions below, never the macro.
#pragma once

#include <string>
#include <type_traits>

#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "foundation/file_backend.h"

enum class NetworkFlavour { kDesktop, kHandheld };

inline constexpr NetworkFlavour kNetworkFlavour = kHandheldEngine ? NetworkFlavour::kHandheld : NetworkFlavour::kDesktop;
inline constexpr bool kHandheldNetwork = kNetworkFlavour == NetworkFlavour::kHandheld;

// The paths of map-set descriptions and level files: 8-bit on the desktop, UTF-16 on the handheld.
using NetworkChar = std::conditional_t<kHandheldNetwork, char16_t, char>;
using NetworkPath = std::basic_string<NetworkChar>;

// The name of this build, for messages and test names.
const char* NetworkFlavourName();

// ---- Page failures -----------------------------------------------------------------------------------------------
// How the page caches report a failure. The desktop throws KWAException ({1, 0, 0} for memory, {0, 1, 0} for a
// read or write). The handheld never throws and never shows a box that would block the reading thread: it writes
// the failure's text to the debug output of the message sink, retries a failed read twice after a pause on the
// layer clock, and then answers the page as zeros (a failed allocation answers no page).
enum class PageFailure { kNoMemory, kRead, kWrite, kCount };

// The text the handheld reports for each failure.
const char* PageFailureText(PageFailure failure);

// Desktop: throws KWAException. Handheld: reports the text and returns.
void RaisePageFailure(PageFailure failure);

// How often a failed page read is tried again before it counts as failed, and the pause before each retry.
inline constexpr int kPageReadRetries = kHandheldNetwork ? 2 : 0;
inline constexpr unsigned kPageReadRetryPauseMs = 1000;
// Waits kPageReadRetryPauseMs on the layer clock.
void PauseBeforePageReadRetry();

// The file backend the network store reads through: 8-bit paths on the desktop, UTF-16 on the handheld.
using NetworkFileBackend = BasicFileBackend<NetworkChar>;
