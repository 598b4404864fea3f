#include "routing/network/network_flavour.h"

const char* NetworkFlavourName() { return kHandheldNetwork ? "handheld" : "desktop"; }
