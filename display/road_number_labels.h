// Road numbers of the roads of types 1010 to 1030: the per-country prefix and box colours, and the label text
// taken from the part of a road's name after its slash. The drawing context's road-number label uses it.
#pragma once

#include <cstdint>
#include <string>

#include "display/label_layer.h"

// Type codes that carry road numbers: 1010 takes a country's first entry, 1020 and 1030 its second.
constexpr uint32_t kFirstRoadNumberType = 1010;
constexpr uint32_t kLastRoadNumberType = 1030;
// The country whose entries serve countries missing from the table (and the code 0 of objects whose country was
// not looked up).
constexpr int32_t kFallbackRoadNumberCountry = 17;

// The prefix of road numbers for the country (its low 16 bits) and type; empty for other types or when neither
// the country nor the fallback country has entries.
std::string RoadNumberPrefix(int32_t country, uint32_t type_code);
// The box colours for the country and type; {0, 0} in the same cases.
BoxColors RoadNumberColors(int32_t country, uint32_t type_code);
// The label text made from the name part after the slash (`numbers`): with a prefix, every number that begins
// with it and a digit within its first three characters, last first, joined by "/"; without a prefix, the text
// up to its first "/E" after dropping a leading European route number. Empty: no label.
std::string RoadNumberLabelText(const std::string& numbers, const std::string& prefix);
