// The handheld's contacts made from OpenStreetMap data: a contacts store with real addresses of the map, for the
// contact pages' tests and demonstrations. One contact per named point of interest with an address (addr:street and
// addr:city; addr:housenumber and addr:postcode as tagged), in OSM id order: company and last name are its name, the
// first name is empty, the company's address is "street number", postal code and city. Every third contact (the
// third, sixth, ...) also gets the next contact's address as its second address (the last one the first's) and a
// house-number address of the data as its third: the k-th such contact takes an address of the k-th city of the
// house-number addresses (cities in byte order, in turn), so the third addresses cover every tagged city, and each
// city's addresses in OSM id order.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/osm2base/osm_data.h"

namespace osm2base {

// The twenty texts of a contact as the store holds them (platform/devices/contacts_store.h), UTF-8.
constexpr size_t kContactCompany = 1;
constexpr size_t kContactFirstName = 9;
constexpr size_t kContactLastName = 10;
constexpr size_t kContactAddresses[3] = {11, 14, 17};  // street, postal code, city from each
using OsmContact = std::array<std::string, 20>;

std::vector<OsmContact> BuildContacts(const OsmData& data);

// The store's text: a comment line, then one line per contact, its texts TAB-separated with TAB, LF, CR and
// backslash escaped.
std::string FormatContactsStore(const std::vector<OsmContact>& contacts);

}  // namespace osm2base
