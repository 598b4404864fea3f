// The client's address commands: towns, postal codes, streets, house numbers, areas and types of the server's
// address database, and a house number as the destination.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/navserver_cli/client_words.h"
#include "tools/navserver_cli/navserver_client.h"

namespace navserver {

namespace {

// A street molecule as the routing module's address object: a house number lies where the molecule locates it.
class MoleculeAddress final : public IAddressObject {
 public:
  explicit MoleculeAddress(GeoMoleculePtr street) : m_street(std::move(street)) {}
  // Puts the number to the molecule's own lookup and passes on the element and the point it
  // answers with. On false neither output is touched, so a caller that needs defined values sets
  // them beforehand, as AddressDestination does with element -1.
  bool HouseNumberPosition(int32_t house_number, int32_t& element_id, GeoPoint& point) override {
    // 0 asks for the street itself, as the entry page's street without a number does: the molecule names a point.
    if (house_number < 0 || house_number >= 0xFFFF) return false;
    // The range check above makes the narrowing lossless: 65534 is the largest number that arrives
    // here and fits 16 bits unchanged, whereas an unchecked 65537 would wrap round to 1.
    const MoleculePosition at = m_street->LocateHouseNumber(HouseNumber{static_cast<uint16_t>(house_number), 0});
    if (at.cookie == -1) return false;
    element_id = at.cookie;
    point = GeoPoint{at.x, at.y};
    return true;
  }

 private:
  GeoMoleculePtr m_street;
};

// "--country N" after the prefix; 0 without it.
bool CountryOption(const std::vector<std::string>& words, int32_t& country) {
  country = 0;
  if (words.size() == 2) return true;
  double value = 0;
  if (words.size() != 4 || words[2] != "--country" || !ParseNumber(words[3], value) || value < 0 || value > 0xFFFF) {
    return false;
  }
  country = static_cast<int32_t>(value);
  return true;
}

}  // namespace

// Works in two stages: the town's name is turned into a set of area ids, then each area is asked
// for streets and its answers are filtered again here. The result comes in ascending area id and,
// inside an area, in the order of the database's answers. An unknown town, no matching street and
// no database all give an empty list, which callers can't tell apart.
std::vector<GeoMoleculePtr> NavServerClient::FindStreets(const std::string& city, const std::string& prefix,
                                                         bool exact) {
  std::vector<GeoMoleculePtr> streets;
  const Onboard::AddressDatabasePtr database = m_server->GetDatasets();
  if (!database) return streets;
  const std::string town = platform::Cp1252UpperString(ToMapText(city));
  const std::string wanted = platform::Cp1252UpperString(ToMapText(prefix));
  std::set<int32_t> areas;
  const CityIteratorPtr cities = database->FindCities(ToMapText(city), 0);
  for (auto* it = cities.Get(); it != nullptr && it->IsValid(); it->Next()) {
    const CityRecordPtr record = it->Current();
    // The Cities command feeds the same search a mere prefix, so longer names can come back; only
    // the whole name counts here, upper-cased on both sides so that the typed case does not
    // matter. Several records may share one area, and the set keeps that area from being queried
    // twice.
    if (record && platform::Cp1252UpperString(record->Name()) == town) areas.insert(record->AreaId());
  }
  std::set<uint32_t> seen;
  for (const int32_t area : areas) {
    for (ResultSetPtr set = database->QueryInArea(area, ToEngineText(ToMapText(prefix))); set && set->IsValid();
         set->Next()) {
      const GeoMoleculePtr street = set->Current();
      if (!street || street->TypeCode() < kFirstStreetType || street->TypeCode() > kLastStreetType) continue;
      const std::string name = platform::Cp1252UpperString(street->Name());
      // With HAUPT as the wanted text, the name HAUPTSTRASSE passes a prefix search, since its
      // first five characters are equal, and fails an exact one. A name shorter than the wanted
      // text can't pass either way: compare then takes the whole name, which differs in length.
      if (exact ? name != wanted : name.compare(0, wanted.size(), wanted) != 0) continue;
      if (seen.insert(street->Id()).second) streets.push_back(street);
    }
  }
  return streets;
}


CommandError NavServerClient::Cities(const std::vector<std::string>& words) {
  int32_t country = 0;
  if (words.size() < 2 || !CountryOption(words, country)) return CommandError::Usage("cities PREFIX [--country N]");
  if (CommandError error = NeedServer(); error.Failed()) return error;
  const Onboard::AddressDatabasePtr database = m_server->GetDatasets();
  // Without a database the iterator stays null and the loop is skipped, so the command still
  // succeeds and prints a count of 0. Country 0 is what CountryOption leaves when the option is
  // absent.
  const CityIteratorPtr cities = database ? database->FindCities(ToMapText(words[1]), country) : CityIteratorPtr();
  size_t count = 0;
  for (auto* it = cities.Get(); it != nullptr && it->IsValid(); it->Next()) {
    const CityRecordPtr city = it->Current();
    if (!city) continue;
    // The postal code text is read up to its terminator or 16 characters, whichever comes first,
    // so a field filled to the last byte does not run on into what lies behind it. Names and codes
    // are in the map's code page and are converted on output.
    m_out << "city\t" << MapText(city->Name()) << "\t" << city->AreaId() << "\t" << city->CountryCode() << "\t"
          << MapText(std::string(city->PostalCodeText(), strnlen(city->PostalCodeText(), 16))) << "\n";
    ++count;
  }
  m_out << "cities\t" << count << "\n";
  return {};
}

CommandError NavServerClient::Postal(const std::vector<std::string>& words) {
  int32_t country = 0;
  if (words.size() < 2 || !CountryOption(words, country)) return CommandError::Usage("postal PREFIX [--country N]");
  if (CommandError error = NeedServer(); error.Failed()) return error;
  const Onboard::AddressDatabasePtr database = m_server->GetDatasets();
  const NameIteratorPtr codes = database ? database->FindNames(ToMapText(words[1]), country) : NameIteratorPtr();
  size_t count = 0;
  for (auto* it = codes.Get(); it != nullptr && it->IsValid(); it->Next()) {
    const PostalCodeRecordPtr code = it->Current();
    if (!code) continue;
    float bounds[4];
    code->GetBounds(bounds);
    char box[96];
    std::snprintf(box, sizeof box, "%.5f,%.5f,%.5f,%.5f", bounds[0], bounds[1], bounds[2], bounds[3]);
    m_out << "postal\t" << MapText(code->Text()) << "\t" << box << "\n";
    ++count;
  }
  m_out << "postal codes\t" << count << "\n";
  return {};
}

CommandError NavServerClient::Streets(const std::vector<std::string>& words) {
  if (words.size() != 3) return CommandError::Usage("streets CITY PREFIX");
  if (CommandError error = NeedServer(); error.Failed()) return error;
  const std::vector<GeoMoleculePtr> streets = FindStreets(words[1], words[2], false);
  for (const GeoMoleculePtr& street : streets) {
    m_out << "street\t" << street->Id() << "\t" << MapText(street->Name()) << "\t"
          << MapText(street->PostalCode().Text()) << "\t" << street->TypeCode() << "\n";
  }
  m_out << "streets\t" << streets.size() << "\n";
  return {};
}

// Prints every molecule that carries the street's exact name in the town, since one street may be
// stored in several pieces. Without a typed number it stays 0: each piece is still located, as the
// street itself, and HasHouseNumber is then printed as 0 without asking the molecule.
CommandError NavServerClient::Address(const std::vector<std::string>& words) {
  int32_t number = 0;
  if ((words.size() != 3 && words.size() != 4) || (words.size() == 4 && !ParseHouseNumber(words[3], number))) {
    return CommandError::Usage("address CITY STREET [NUMBER]");
  }
  if (CommandError error = NeedServer(); error.Failed()) return error;
  const auto started = std::chrono::steady_clock::now();
  const std::vector<GeoMoleculePtr> streets = FindStreets(words[1], words[2], true);
  if (streets.empty()) return "no street " + words[2] + " in " + words[1];
  for (const GeoMoleculePtr& street : streets) {
    m_out << "street\t" << street->Id() << "\t" << MapText(street->Name()) << "\t"
          << MapText(street->PostalCode().Text()) << "\t" << street->TypeCode() << " " << MapText(street->TypeText())
          << "\n";
    m_out << "elements";
    for (const uint32_t element : street->MemberIds()) m_out << "\t" << element;
    m_out << "\n";
    const HouseNumber house{static_cast<uint16_t>(number), 0};
    const MoleculePosition at = street->LocateHouseNumber(house);
    m_out << "HasHouseNumber\t" << (number > 0 && street->HasHouseNumber(house) ? 1 : 0) << "\n";
    m_out << "PositionOfHouseNumber\t" << at.cookie << "\t" << Degrees(GeoPoint{at.x, at.y}) << "\n";
  }
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  m_out << "lookup\t" << took.count() / 1000.0 << " ms\n";
  return {};
}

CommandError NavServerClient::Area(const std::vector<std::string>& words) {
  double id = 0;
  // The id must be whole and fit an int32_t, as converting a double outside that range is
  // undefined. -1 is let through as the lowest value; 12.5 fails on the comparison with its floor.
  if (words.size() != 2 || !ParseNumber(words[1], id) || id < -1 || id > 2147483647.0 || id != std::floor(id)) {
    return CommandError::Usage("area ID");
  }
  if (CommandError error = NeedServer(); error.Failed()) return error;
  const Onboard::AddressDatabasePtr database = m_server->GetDatasets();
  if (!database) return "no address database";
  const auto area = static_cast<int32_t>(id);
  m_out << "area\t" << area << "\t" << U8(database->GetAreaName(area));
  for (int32_t level = 2; level <= 3; ++level) m_out << "\t" << database->LookupValue(area, level);
  m_out << "\n";
  return {};
}

CommandError NavServerClient::Types() {
  if (CommandError error = NeedServer(); error.Failed()) return error;
  const Onboard::AddressDatabasePtr database = m_server->GetDatasets();
  const TypeIteratorPtr types = database ? database->EnumerateTypes() : TypeIteratorPtr();
  size_t count = 0;
  for (auto* it = types.Get(); it != nullptr && it->IsValid(); it->Next()) {
    const int32_t type = it->Current();
    m_out << "type\t" << type << "\t" << U8(database->GetTypeText(type)) << "\n";
    ++count;
  }
  m_out << "types\t" << count << "\n";
  return {};
}

// Chooses the destination in steps: the streets of that exact name, then the piece whose
// HasHouseNumber accepts the number, then a route point built from that piece through
// MoleculeAddress. The words are counted from "dest", so the city is words[2], the street words[3]
// and a number, if typed, words[4].
CommandError NavServerClient::AddressDestination(const std::vector<std::string>& words) {
  // Without a number the street itself is the destination (number 0), as the entry page makes it.
  int32_t number = 0;
  if ((words.size() != 4 && words.size() != 5) || (words.size() == 5 && !ParseHouseNumber(words[4], number))) {
    return CommandError::Usage("dest address CITY STREET [NUMBER]");
  }
  if (CommandError error = NeedServer(); error.Failed()) return error;
  const std::vector<GeoMoleculePtr> streets = FindStreets(words[2], words[3], true);
  if (streets.empty()) return "no street " + words[3] + " in " + words[2];
  // The piece of the street that carries the number, else the street's first molecule.
  GeoMoleculePtr street = streets.front();
  bool has_number = false;
  for (const GeoMoleculePtr& candidate : streets) {
    // A number that no piece knows is not an error: street stays the first piece while the number
    // itself is still handed to CreateRoutePoint, and the output ends in "street" instead of
    // "house number".
    if (number > 0 && candidate->HasHouseNumber(HouseNumber{static_cast<uint16_t>(number), 0})) {
      street = candidate;
      has_number = true;
      break;
    }
  }
  AddressObjectPtr address(new (std::nothrow) MoleculeAddress(street));
  if (!address) return "out of memory";
  m_destination = m_server->CreateRoutePoint(address, number);
  if (!m_destination) return "no route point at " + words[3] + (number > 0 ? " " + words[4] : "") + " in " + words[2];
  const std::string named = MapText(street->Name()) + (number > 0 ? " " + std::to_string(number) : std::string());
  int32_t element = -1;
  GeoPoint point;
  // Asks the address object for the place once more, for the printed line and for the client's own
  // record. When the number can't be located, element stays -1 and the flag records that the point
  // means nothing.
  m_has_destination_point = address->HouseNumberPosition(number, element, point);
  m_destination_point = point;
  m_out << "dest\t" << named << "\t" << street->Id() << "\t" << element << "\t"
        << Degrees(point) << "\t" << (has_number ? "house number" : "street") << "\n";
  return {};
}

}  // namespace navserver
