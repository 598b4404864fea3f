// The destination lists: Recent (TX.ini [Recent], every destination a route was found to, at most 10), Personal
// (Personal.ini [Personal], the destinations the user saved under a name) and the map-specific list of a map's
// data.ini [MapSpecific], which the handheld only reads. A list is the keys "0", "1", ... of its section, one
// descriptor (destination.h) each, "0" the most recent; the first key that is empty or missing ends it.
//
// Filing an entry removes every equal descriptor (exact, case-sensitive) and inserts the new one at "0", shifting
// the others down and closing the list with an empty key. Both steps are worked out on the keys in memory and
// written in one rewrite of the section (IniReplaceSection): a killed program leaves the old list or the new one,
// and every key the operation does not write, keys behind the list's end included, keeps its value (a later
// duplicate of a key, which no reader sees, and comments inside the section go).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "handheld/mapviews/map_destination.h"
#include "handheld/navigation/destination.h"
#include "handheld/onboard/onboard_server.h"

// The names the map gives a route point's element, as a descriptor stores them.
struct DestinationPlace {
  std::u16string map_city;        // the name of the element's city area
  std::u16string map_street;      // its street name: the element's name before any "/" (the route number)
  std::u16string city_qualifier;  // the postal code of the city of that name and area
  std::u16string object_text;     // the element's whole name
};

// The city area of a map object: its ancestor area of level 2 where the map has that level, else the smallest area
// that holds it (base maps keep a street's town as its own area); -1 when it lies in none.
int32_t CityAreaOf(MapObjectHandle& object);

// What filing a destination needs of the map; tests replace it.
class DestinationPlaceSource {
 public:
  virtual ~DestinationPlaceSource() = default;
  // Empty texts when the element or the map is unknown.
  virtual DestinationPlace PlaceOf(int32_t element_id) = 0;
};

// The map of the onboard server's engine (a new holder for each lookup).
class EnginePlaceSource final : public DestinationPlaceSource {
 public:
  explicit EnginePlaceSource(Onboard::IOnboardServerPtr server);
  DestinationPlace PlaceOf(int32_t element_id) override;

 private:
  Onboard::IOnboardServerPtr m_server;
};

inline constexpr int kRecentListLength = 10;
inline constexpr int kPersonalListLength = 150;

// The file of a list: Personal.ini for the section "Personal" (exact case), TX.ini for every other name.
std::u16string DestinationListFile(std::u16string_view section);

// The list's descriptors from "0" up to the first empty or missing key. An unreadable or missing file is empty.
std::vector<std::u16string> ReadDestinationList(std::u16string_view file, std::u16string_view section);

// The descriptor of an entry as a list files it; empty when the entry has no route point.
std::u16string DescribeDestination(DestinationPlaceSource& places, const DestinationEntry& entry,
                                   std::u16string_view label);

// Files a descriptor at the top of the list (at most `max_count` entries, at least 1). Nothing for an empty
// descriptor. True when the file was written.
bool FileDestination(std::u16string_view file, std::u16string_view section, int max_count,
                     std::u16string_view descriptor);
// Removes every entry equal to the descriptor and closes the list behind the rest. True when written.
bool RemoveFromDestinationList(std::u16string_view file, std::u16string_view section, std::u16string_view descriptor);

// Deletes key `index`: every later key moves up one, down to the list's end, whose key becomes empty. True when
// written.
bool DeleteDestinationListEntry(std::u16string_view file, std::u16string_view section, int index);
// Sets key `index` to a descriptor (not empty), every other key as it was. True when written.
bool ReplaceDestinationListEntry(std::u16string_view file, std::u16string_view section, int index,
                                 std::u16string_view descriptor);

// Swaps the values of keys `a` and `b`, every other key as it was. True when written.
bool SwapDestinationListEntries(std::u16string_view file, std::u16string_view section, int a, int b);
// Empties the keys of the list, "0" up to its end; keys behind the end keep their values. True when written.
bool ClearDestinationList(std::u16string_view file, std::u16string_view section);

// Files an entry (under the wait cursor) in the section's file, or in `file` when one is given. Nothing for an
// entry without a route point.
bool AddToDestinationList(DestinationPlaceSource& places, std::u16string_view section, int max_count,
                          const DestinationEntry& entry, std::u16string_view label, std::u16string_view file = {});

// A bare position filed in the Recent list, marked as picked on the map when the map's pick `picked` is set.
bool AddPositionToRecent(MapDestination& picked, std::u16string_view name, std::u16string_view second_text, float x,
                         float y);

// True when key "0" of the section holds a value (in the section's own file when `file` is empty).
bool HasListEntries(std::u16string_view section, std::u16string_view file = {});
