// Contacts from the points of interest and house-number addresses of the data.
#include "tools/osm2base/osm_contacts.h"

#include <algorithm>
#include <map>

namespace osm2base {
namespace {

struct Address {
  std::string street;  // with the house number
  std::string postal_code;
  std::string city;
};

// The tagged address of a point, or none without a street or a city: the handheld cannot find such an address.
bool AddressOf(const OsmTags& tags, Address& address) {
  const std::string& street = TagValue(tags, "addr:street");
  const std::string& city = TagValue(tags, "addr:city");
  if (street.empty() || city.empty()) return false;
  const std::string& number = TagValue(tags, "addr:housenumber");
  address.street = number.empty() ? street : street + " " + number;
  address.postal_code = TagValue(tags, "addr:postcode");
  address.city = city;
  return true;
}

void SetAddress(OsmContact& contact, size_t which, const Address& address) {
  const size_t first = kContactAddresses[which];
  contact[first] = address.street;
  contact[first + 1] = address.postal_code;
  contact[first + 2] = address.city;
}

// OSM id order; a node before a way of the same id as the reader hands them over.
std::vector<const OsmPoint*> ById(const std::vector<OsmPoint>& points) {
  std::vector<const OsmPoint*> sorted;
  sorted.reserve(points.size());
  for (const OsmPoint& point : points) sorted.push_back(&point);
  std::stable_sort(sorted.begin(), sorted.end(), [](const OsmPoint* a, const OsmPoint* b) { return a->id < b->id; });
  return sorted;
}

std::string Escaped(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\t': escaped += "\\t"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '\\': escaped += "\\\\"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::vector<OsmContact> BuildContacts(const OsmData& data) {
  std::vector<OsmContact> contacts;
  std::vector<Address> addresses;
  for (const OsmPoint* point : ById(data.pois)) {
    Address address;
    const std::string& name = TagValue(point->tags, "name");
    if (name.empty() || !AddressOf(point->tags, address)) continue;
    OsmContact contact;
    contact[kContactCompany] = name;
    contact[kContactLastName] = name;
    SetAddress(contact, 0, address);
    contacts.push_back(std::move(contact));
    addresses.push_back(std::move(address));
  }
  // The house-number addresses by city (byte order), each city's in OSM id order.
  std::map<std::string, std::vector<Address>> by_city;
  for (const OsmPoint* point : ById(data.points)) {
    Address address;
    if (TagValue(point->tags, "addr:housenumber").empty() || !AddressOf(point->tags, address)) continue;
    by_city[address.city].push_back(std::move(address));
  }
  std::vector<const std::vector<Address>*> cities;
  for (const auto& [city, list] : by_city) cities.push_back(&list);
  size_t taken = 0;
  for (size_t index = 2; index < contacts.size(); index += 3, ++taken) {
    SetAddress(contacts[index], 1, addresses[(index + 1) % addresses.size()]);
    if (cities.empty()) continue;
    const std::vector<Address>& city = *cities[taken % cities.size()];
    SetAddress(contacts[index], 2, city[(taken / cities.size()) % city.size()]);
  }
  return contacts;
}

std::string FormatContactsStore(const std::vector<OsmContact>& contacts) {
  std::string text = "# contacts made by osm2base from the points of interest of the map's data\n";
  for (const OsmContact& contact : contacts) {
    for (size_t i = 0; i < contact.size(); ++i) {
      if (i > 0) text += '\t';
      text += Escaped(contact[i]);
    }
    text += '\n';
  }
  return text;
}

}  // namespace osm2base
