// mapsearch's commands over the engine's city and postal-code searches, area queries and index-table lookups.
#include "tools/mapsearch/map_search.h"

#include <cinttypes>
#include <map>

#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "BasicComp/RetrievalEngine/Code/house_number_info.h"
#include "platform/kernel/codepage.h"
#include "tools/basemap/command_line.h"
#include "tools/basemap/map_info.h"
#include "tools/basemap/town_model.h"

namespace mapsearch {

const char kUsage[] =
    "usage: mapsearch MAP COMMAND ARGUMENT [options]\n"
    "  cities PREFIX [--country CODE]     cities whose names begin with PREFIX\n"
    "  postal PREFIX [--country CODE]     postal codes that begin with PREFIX\n"
    "  streets CITY [--country CODE]      the streets of a city\n"
    "  numbers STREET --city CITY [--country CODE]   the house numbers of a street of a city\n"
    "  area OBJECT-ID                     the area, postal code and country of an object\n";

namespace {

// A search prints at most this many results: a one-letter prefix of a large map would list every city.
constexpr size_t kMaxResults = 500;
// The country names are printed in the country's own language.
constexpr int kOwnLanguage = 0;

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

std::string Utf8(const std::string& text) { return platform::Cp1252ToUtf8(text); }

bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (platform::Cp1252Lower(static_cast<unsigned char>(a[i])) !=
        platform::Cp1252Lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

IntRect ToMapUnits(const DegreeRect& rect) {
  return IntRect{basemap::TownModel::ToMapUnits(rect.x1), basemap::TownModel::ToMapUnits(rect.y1),
                 basemap::TownModel::ToMapUnits(rect.x2), basemap::TownModel::ToMapUnits(rect.y2)};
}

std::string CountryName(MapRetrievalEngine& engine, uint16_t code) {
  std::string name, own;
  if (!engine.GetCountryTexts(code, kOwnLanguage, name, own)) return "";
  return name;
}

// Steps a city iterator of the engine: `visit` gets each record until it returns false.
template <class Visit>
void ForEachCity(MapRetrievalEngine& engine, const std::string& text, int32_t scope, Visit visit) {
  const CityIteratorPtr cities = engine.FindCities(text, scope);
  auto* it = static_cast<CitySearchIterator*>(cities.Get());
  for (size_t n = 0; it != nullptr && it->IsValid() && n < kMaxResults; it->Next(), ++n) {
    const CityRecordPtr city = it->Current();
    if (city && !visit(*city)) break;
  }
}

// The city of that name (any case), else the first city whose name begins with it; empty when none.
CityRecordPtr FindCity(MapRetrievalEngine& engine, const std::string& name, int32_t scope) {
  CityRecordPtr first;
  CityRecordPtr exact;
  ForEachCity(engine, name, scope, [&](const CityRecord& city) {
    CityRecordPtr copy(new CityRecord(city));
    if (!first) first = copy;
    if (SameNameNoCase(city.Name(), name)) {
      exact = copy;
      return false;
    }
    return true;
  });
  return exact ? exact : first;
}

void PrintBounds(std::FILE* out, const float bounds[4]) {
  std::fprintf(out, "[%.5f,%.5f %.5f,%.5f]", bounds[0], bounds[1], bounds[2], bounds[3]);
}

int Cities(MapRetrievalEngine& engine, const Options& options, std::FILE* out) {
  size_t found = 0;
  ForEachCity(engine, platform::Utf8ToCp1252(options.text), options.country.value_or(0), [&](const CityRecord& city) {
    float bounds[4];
    city.GetBounds(bounds);
    // The country of the place's object: over the city index files the record's own code is that of the name
    // entry the place's name was chosen by.
    const uint16_t country = engine.GetCountry(static_cast<uint32_t>(city.PlaceId()));
    std::fprintf(out, "%" PRId32 " %s, country %u %s, postal code %s, area %" PRId32 " ", city.PlaceId(),
                 Utf8(city.Name()).c_str(), static_cast<unsigned>(country), Utf8(CountryName(engine, country)).c_str(),
                 city.Postal().Text().c_str(), city.AreaId());
    PrintBounds(out, bounds);
    std::fprintf(out, "\n");
    ++found;
    return true;
  });
  return found > 0 ? 0 : 1;
}

int PostalCodes(MapRetrievalEngine& engine, const Options& options, std::FILE* out) {
  const NameIteratorPtr names = engine.FindNames(platform::Utf8ToCp1252(options.text), options.country.value_or(0));
  auto* it = static_cast<PostalCodeIterator*>(names.Get());
  size_t found = 0;
  for (; it != nullptr && it->IsValid() && found < kMaxResults; it->Next()) {
    const PostalCodeRecordPtr code = it->Current();
    if (!code) continue;
    float bounds[4];
    code->GetBounds(bounds);
    std::fprintf(out, "%s ", Utf8(code->Text()).c_str());
    PrintBounds(out, bounds);
    std::fprintf(out, "\n");
    ++found;
  }
  return found > 0 ? 0 : 1;
}

// The line objects of the city's area, by name: their ids in index order.
bool StreetsOfCity(MapRetrievalEngine& engine, const Options& options, const std::string& city_name,
                   std::map<std::string, std::vector<uint32_t>>& streets, std::FILE* err) {
  const CityRecordPtr city = FindCity(engine, platform::Utf8ToCp1252(city_name), options.country.value_or(0));
  if (!city) {
    std::fprintf(err, "mapsearch: no city %s\n", city_name.c_str());
    return false;
  }
  if (!city->HasArea()) {
    std::fprintf(err, "mapsearch: the city %s has no area of its own\n", Utf8(city->Name()).c_str());
    return false;
  }
  const IntRect rect = ToMapUnits(engine.GetAreaBounds(city->AreaId()));
  for (AreaQuery query = engine.QueryArea(rect, city->AreaId()); query.IsValid(); query.Next(), query.Advance()) {
    basemap::ObjectInfo info;
    if (!basemap::ReadObject(engine, query.CurrentId(), info)) continue;
    if (info.letter == 't' || info.letter == 'y' || info.name.empty()) continue;
    streets[info.name].push_back(info.id);
  }
  return true;
}

int Streets(MapRetrievalEngine& engine, const Options& options, std::FILE* out, std::FILE* err) {
  std::map<std::string, std::vector<uint32_t>> streets;
  if (!StreetsOfCity(engine, options, options.text, streets, err)) return 1;
  for (const auto& [name, ids] : streets) std::fprintf(out, "%s (%zu pieces)\n", Utf8(name).c_str(), ids.size());
  return streets.empty() ? 1 : 0;
}

void PrintSide(std::FILE* out, int side, int32_t type, const HouseNumberArray& numbers) {
  std::fprintf(out, " side %d (type %" PRId32 "):", side, type);
  for (const HouseNumber& number : numbers) {
    std::fprintf(out, " %u", static_cast<unsigned>(number.number));
    if (number.suffix != 0) std::fprintf(out, "%c", number.suffix);
  }
}

int Numbers(MapRetrievalEngine& engine, const Options& options, std::FILE* out, std::FILE* err) {
  std::map<std::string, std::vector<uint32_t>> streets;
  if (!StreetsOfCity(engine, options, options.city, streets, err)) return 1;
  const std::string wanted = platform::Utf8ToCp1252(options.text);
  size_t found = 0;
  for (const auto& [name, ids] : streets) {
    if (!SameNameNoCase(name, wanted)) continue;
    for (const uint32_t id : ids) {
      HouseNumberInfo numbers;
      if (!engine.GetHouseNumbers(id, numbers)) continue;
      std::fprintf(out, "%" PRIu32 " %s:", id, Utf8(name).c_str());
      PrintSide(out, 1, numbers.left_type, numbers.left);
      PrintSide(out, 2, numbers.right_type, numbers.right);
      std::fprintf(out, "\n");
      ++found;
    }
  }
  if (found == 0) std::fprintf(err, "mapsearch: no house numbers of %s in %s\n", options.text.c_str(),
                               options.city.c_str());
  return found > 0 ? 0 : 1;
}

int Area(MapRetrievalEngine& engine, const Options& options, std::FILE* out, std::FILE* err) {
  uint32_t id = 0;
  basemap::ObjectInfo info;
  if (!basemap::ParseUnsigned(options.text, id) || !basemap::ReadObject(engine, id, info)) {
    std::fprintf(err, "mapsearch: the map has no object %s\n", options.text.c_str());
    return 1;
  }
  const int32_t area = engine.GetAreaId(id);
  PostalCode postal;
  engine.GetPostalCode(id, postal);
  const uint16_t country = engine.GetCountry(id);
  std::fprintf(out, "object %" PRIu32 " %s, type %" PRIu32 " %s\n", id, Utf8(info.name).c_str(), info.code,
               Utf8(engine.GetTypeName(static_cast<int32_t>(info.code))).c_str());
  std::fprintf(out, "area %" PRId32 " %s\n", area, Utf8(engine.LookupTextByKey(std::to_string(area))).c_str());
  // The area's ancestors, up to its country's area (level 10).
  for (int32_t level = 1; level <= 10 && area != -1; ++level) {
    const int32_t ancestor = engine.LookupValue(area, level);
    if (ancestor != -1 && ancestor != area) {
      std::fprintf(out, "  in %" PRId32 " %s (level %" PRId32 ")\n", ancestor,
                   Utf8(engine.LookupTextByKey(std::to_string(ancestor))).c_str(), level);
    }
  }
  std::fprintf(out, "postal code %s\n", postal.Text().c_str());
  std::fprintf(out, "country %u %s\n", static_cast<unsigned>(country), Utf8(CountryName(engine, country)).c_str());
  return area != -1 ? 0 : 1;
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string* error) {
  options = Options{};
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      positional.push_back(arg);
      continue;
    }
    if (i + 1 >= args.size()) return Fail(error, "option " + arg + " needs a value");
    const std::string& value = args[++i];
    if (arg == "--country") {
      uint32_t code = 0;
      if (options.country) return Fail(error, "option --country given twice");
      if (!basemap::ParseUnsigned(value, code) || code > 0xFFFF) {
        return Fail(error, "--country takes a country code, not '" + value + "'");
      }
      options.country = static_cast<uint16_t>(code);
    } else if (arg == "--city") {
      if (!options.city.empty()) return Fail(error, "option --city given twice");
      options.city = value;
    } else {
      return Fail(error, "unknown option " + arg);
    }
  }
  if (positional.size() != 3) return Fail(error, "give the map, a command and its argument");
  options.map = positional[0];
  options.command = positional[1];
  options.text = positional[2];
  const std::string& c = options.command;
  if (c != "cities" && c != "postal" && c != "streets" && c != "numbers" && c != "area") {
    return Fail(error, "unknown command " + c);
  }
  if (c == "numbers" && options.city.empty()) return Fail(error, "numbers needs --city");
  if (c != "numbers" && !options.city.empty()) return Fail(error, "--city belongs to numbers");
  return true;
}

int Run(MapRetrievalEngine& engine, const Options& options, std::FILE* out, std::FILE* err) {
  int status = 1;
  if (options.command == "cities") status = Cities(engine, options, out);
  if (options.command == "postal") status = PostalCodes(engine, options, out);
  if (options.command == "streets") status = Streets(engine, options, out, err);
  if (options.command == "numbers") status = Numbers(engine, options, out, err);
  if (options.command == "area") status = Area(engine, options, out, err);
  if (status != 0 && options.command != "numbers" && options.command != "streets" && options.command != "area") {
    std::fprintf(err, "mapsearch: nothing found for %s\n", options.text.c_str());
  }
  return status;
}

}  // namespace mapsearch
