// Whether a route piece or a street piece is a motorway. The road attribute word's bit 4 marks a roundabout in this
// system's data (the guidance reads it so), so motorway tests go by the street type alone: a roundabout never
// becomes a motorway chain.
#pragma once

#include <cstdint>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "routing/network/network_types.h"

// From the type the route cursor set on the item.
bool IsHighwayLink(const RouteItem& item);
// From the link's own map object; false for a link without one.
bool IsHighwayLink(RetrievalEngine::IRetrievalEngine* engine, int32_t link_id);
