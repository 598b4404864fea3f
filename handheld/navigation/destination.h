// Destinations as the navigation pages pass them around: the routable entry the controllers hand on
// (DestinationEntry), the address selection a controller shares with its entry page (DestinationRecord), and the
// one-line descriptor under which a destination is stored in the Recent, Personal and map-specific lists.
//
// A descriptor is UTF-16 text of fields each followed by '|':
//   kind ("1" with a label, else "2") | x | y | [label |] name | second | mapCity | mapStreet | cityQualifier |
//   objectText | ["<UDD>" |]
// Fields are never escaped, so the builder replaces '|', CR and LF in every text by a blank: a stored name can
// neither shift the fields nor start a new line in the ini file that holds it. Numbers are written and read in the
// C locale. For texts without those three characters, parsing a built descriptor gives the texts back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "BasicComp/RetrievalEngine/Code/city_record.h"
#include "BasicComp/RetrievalEngine/Code/cookie_tables.h"
#include "BasicComp/RetrievalEngine/Code/house_number_info.h"
#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "routing/access/position_query.h"

// A routable destination. Copies share the route point.
struct DestinationEntry {
  PositionQueryPtr route_point;
  std::u16string first_text;   // the city or place name
  std::u16string second_text;  // the street or object name
  HouseNumber house_number;    // valid in 1..65534
  uint8_t user_defined = 0;    // picked on the map
};

// The address selection of an entry page. Members are counted: a copy shares them.
struct DestinationRecord {
  CountryRecordPtr country;
  CityRecordPtr city;
  MapObjectHandlePtr second;  // handed to the entry page, which does not use it
  AddressObjectPtr street;    // a street, or the object of a point of interest
  std::u16string house_number_text;
  PositionQueryPtr point;     // a destination given by its point
};

// What a route point is made from: a text, the object, and the house number.
struct RoutePointRequest {
  std::u16string text;
  AddressObjectPtr object;
  HouseNumber house_number;
};

// The marker field of a destination picked on the map.
inline constexpr std::u16string_view kUserDefinedMarker = u"<UDD>";

// Builds a descriptor. An empty label writes a kind-2 descriptor. `house_number_text`, when not empty, follows
// the street text after one blank. Empty map texts are written as one blank each.
std::u16string BuildDestinationString(float x, float y, std::u16string_view name, std::u16string_view street_text,
                                      std::u16string_view house_number_text, std::u16string_view map_city,
                                      std::u16string_view map_street, std::u16string_view city_qualifier,
                                      std::u16string_view object_text, bool user_defined, std::u16string_view label);

// The fields of a descriptor, raw as stored and as the list pages show them.
struct ParsedDestination {
  int32_t kind = 0;
  // 0 when the field is empty, not a number, not finite or off the globe (|x| > 180, |y| > 90).
  float x = 0;
  float y = 0;
  std::u16string label;        // kind 1 only
  std::u16string name;         // the name field as stored
  std::u16string second;       // the second field as stored (= plainLine2)
  std::u16string map_city;
  std::u16string map_street;
  std::u16string city_qualifier;
  std::u16string object_text;
  std::u16string marker;
  // Display texts: the name without a trailing house number, then " (qualifier)" and ", mapCity"; the second
  // field with " (objectText)" and ", mapStreet". A field of one blank counts as empty.
  std::u16string line1;
  std::u16string line2;
  std::u16string plain_name;
  std::u16string house_number_text;  // the number at the end of the second field
  bool user_defined = false;         // set when the marker is "<UDD>"; never cleared here
};

// Parses any text; missing fields stay empty. Always true: damaged text gives empty fields, never an error.
bool ParseDestinationString(std::u16string_view text, ParsedDestination& out);

// Splits a trailing house number off `text`: when the text ends (blanks after it allowed) in a word that starts
// with a digit and stands after at least one blank, returns that word with its trailing blanks and leaves in
// `text` what stands before it, without the blanks between. Otherwise returns empty and leaves `text` alone. A
// single word is never split.
std::u16string SplitTrailingNumber(std::u16string& text);

// The index of the last '|' of the run of '|' that begins at `position`; `position` itself when no '|' stands
// there (or it lies past the end).
size_t CountSeparators(std::u16string_view text, size_t position);

// The entry's house number as filed in a descriptor: decimal for 1..65534, else empty.
std::u16string HouseNumberText(const HouseNumber& number);
