// The flavour of this build of the road network store, and the seams where the desktop and the handheld builds
// differ: path text (8-bit or UTF-16), how a page failure is reported (thrown or told to the message sink), how the
// page budget is chosen, and whether plain map sets may be mapped into memory. The flavour follows the map engine
// the library is built over (routing_network over display, routing_network_ce over display_ce). Code reads the
// constants and functions below, never the macro.
#pragma once

#include <string>
#include <type_traits>

#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"

enum class NetworkFlavour { kDesktop, kHandheld };

inline constexpr NetworkFlavour kNetworkFlavour = kHandheldEngine ? NetworkFlavour::kHandheld : NetworkFlavour::kDesktop;
inline constexpr bool kHandheldNetwork = kNetworkFlavour == NetworkFlavour::kHandheld;

// The paths of map-set descriptions and level files: 8-bit on the desktop, UTF-16 on the handheld.
using NetworkChar = std::conditional_t<kHandheldNetwork, char16_t, char>;
using NetworkPath = std::basic_string<NetworkChar>;

// The name of this build, for messages and test names.
const char* NetworkFlavourName();
