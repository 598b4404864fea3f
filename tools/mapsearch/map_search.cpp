// mapsearch's commands over the engine's city and postal-code searches, area queries and index-table lookups.
#include "tools/mapsearch/map_search.h"

#include <cinttypes>
#include <cmath>
#include <map>

#include "BasicComp/RetrievalEngine/Code/adas_record.h"
#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "BasicComp/RetrievalEngine/Code/house_number_info.h"
#include "BasicComp/RetrievalEngine/Code/name_parts.h"
#include "BasicComp/RetrievalEngine/Code/rte_crawler.h"
#include "BasicComp/RetrievalEngine/Code/signpost_info.h"
#include "platform/kernel/codepage.h"
#include "tools/basemap/command_line.h"
#include "tools/basemap/map_info.h"
#include "tools/basemap/town_model.h"
#include "tools/common/command_line.h"
#include "tools/common/lon_lat.h"

namespace mapsearch {

// Turns a command line into Options and runs one of seven commands on an engine that the caller
// has opened, printing to the streams it is handed. ParseArguments settles all that can be judged
// without a map, including which option belongs to which command, so Run only has to pick the
// command by name. Texts arrive as UTF-8, are converted to code page 1252 before they reach the
// engine, and go back through Utf8 when printed. Streets and Numbers both start from
// StreetsOfCity, while Around and Molecule share PrintMolecule. A command's return value is the
// exit status of the program.
const char kUsage[] =
    "usage: mapsearch MAP COMMAND ARGUMENT [options]\n"
    "  cities PREFIX [--country CODE]     cities whose names begin with PREFIX\n"
    "  postal PREFIX [--country CODE]     postal codes that begin with PREFIX\n"
    "  streets CITY [--country CODE]      the streets of a city\n"
    "  numbers STREET --city CITY [--country CODE]   the house numbers of a street of a city\n"
    "  area OBJECT-ID                     the area, postal code and country of an object\n"
    "  around LON,LAT --radius METRES [--types LOW-HIGH|CODE,...] [--name TEXT]\n"
    "                                     the named objects near a point, of the given type codes\n"
    "  molecule ID                        the objects, shape points, signposts and driver-assistance records of\n"
    "                                     a molecule (a street by its name), and its cross streets\n"
    "mapsearch --help prints this text.\n";

namespace {

// A search prints at most this many results: a one-letter prefix of a large map would list every city.
constexpr size_t kMaxResults = 500;
// The country names are printed in the country's own language.
constexpr int kOwnLanguage = 0;

// Returns false in every case, so a caller can set the reason and refuse in one statement. A null
// `error` drops the text.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

std::string Utf8(const std::string& text) { return platform::Cp1252ToUtf8(text); }

// Compares byte by byte, which works because a character is one byte in code page 1252; both texts
// must already be converted from UTF-8. The casts keep letters above 0x7F, such as ß, from
// becoming negative where char is signed.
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

// The engine reports area bounds in degrees, but QueryArea takes whole map units,
// hundred-thousandths of a degree: 11.5 becomes 1150000.
IntRect ToMapUnits(const DegreeRect& rect) {
  return IntRect{basemap::TownModel::ToMapUnits(rect.x1), basemap::TownModel::ToMapUnits(rect.y1),
                 basemap::TownModel::ToMapUnits(rect.x2), basemap::TownModel::ToMapUnits(rect.y2)};
}

std::string CountryName(MapRetrievalEngine& engine, uint16_t code) {
  std::string name, own;
  // A code the engine has no texts for prints as an empty name instead of stopping the command.
  // The call also fills a second text, which is not needed here.
  if (!engine.GetCountryTexts(code, kOwnLanguage, name, own)) return "";
  return name;
}

// Steps a city iterator of the engine: `visit` gets each record until it returns false.
template <class Visit>
void ForEachCity(MapRetrievalEngine& engine, const std::string& text, int32_t scope, Visit visit) {
  // `cities` owns the iterator that `it` points to, so it has to live until the loop is over.
  const CityIteratorPtr cities = engine.FindCities(text, scope);
  auto* it = cities.Get();
  // The limit counts steps, so a record that comes back null uses one up. It is skipped without
  // ending the walk.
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
    // The visitor's reference is good only for this step, since ForEachCity drops its record
    // before moving on; the result therefore needs a copy of its own.
    CityRecordPtr copy(new CityRecord(city));
    if (!first) first = copy;
    // A full match ends the walk at once. Asked for "neu", a list of Neudorf, Neu and Neustadt
    // sets `first` to Neudorf, then stops at Neu and returns that.
    if (SameNameNoCase(city.Name(), name)) {
      exact = copy;
      return false;
    }
    return true;
  });
  return exact ? exact : first;
}

// Prints the four values in array order, as two corners. Five decimals are one map unit, so
// nothing finer is lost.
void PrintBounds(std::FILE* out, const float bounds[4]) {
  std::fprintf(out, "[%.5f,%.5f %.5f,%.5f]", bounds[0], bounds[1], bounds[2], bounds[3]);
}

int Cities(MapRetrievalEngine& engine, const Options& options, std::FILE* out) {
  size_t found = 0;
  // Scope 0 stands for a search without --country. The visitor always returns true, so the listing
  // ends with the last match or at kMaxResults.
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
  auto* it = names.Get();
  size_t found = 0;
  // Here the limit counts printed codes: a null record is passed over by `continue`, which still
  // runs Next in the loop header.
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
  // The area id supplies both the query's box and its area argument, so a city without an area
  // cannot be searched for streets.
  if (!city->HasArea()) {
    std::fprintf(err, "mapsearch: the city %s has no area of its own\n", Utf8(city->Name()).c_str());
    return false;
  }
  const IntRect rect = ToMapUnits(engine.GetAreaBounds(city->AreaId()));
  for (AreaQuery query = engine.QueryArea(rect, city->AreaId()); query.IsValid(); query.Next(), query.Advance()) {
    basemap::ObjectInfo info;
    if (!basemap::ReadObject(engine, query.CurrentId(), info)) continue;
    // Leaves only named objects that are lines. Without the check on the name, all unnamed roads
    // would be gathered as one street with an empty name.
    if (info.letter == 't' || info.letter == 'y' || info.name.empty()) continue;
    // A street is usually cut into several map objects, and they meet here under their common name
    // text: five pieces of "Hauptstraße" become one key with five ids. The map sorts by byte
    // value, so names that begin with Ä come after those with Z.
    streets[info.name].push_back(info.id);
  }
  return true;
}

int Streets(MapRetrievalEngine& engine, const Options& options, std::FILE* out, std::FILE* err) {
  std::map<std::string, std::vector<uint32_t>> streets;
  // StreetsOfCity has already printed why it failed, so only the status is left to return.
  if (!StreetsOfCity(engine, options, options.text, streets, err)) return 1;
  for (const auto& [name, ids] : streets) std::fprintf(out, "%s (%zu pieces)\n", Utf8(name).c_str(), ids.size());
  return streets.empty() ? 1 : 0;
}

void PrintSide(std::FILE* out, int side, int32_t type, const HouseNumberArray& numbers) {
  std::fprintf(out, " side %d (type %" PRId32 "):", side, type);
  for (const HouseNumber& number : numbers) {
    std::fprintf(out, " %u", static_cast<unsigned>(number.number));
    // A suffix of 0 means the number has no letter; 12 with the suffix 'a' prints as "12a".
    if (number.suffix != 0) std::fprintf(out, "%c", number.suffix);
  }
}

// A street is asked for by its whole name text or by one of its names ("Hauptstraße" or "St 2183" for
// "Hauptstraße/St 2183"), as the address search and the display name it.
bool NamesStreet(const std::string& text, const std::string& wanted) {
  if (SameNameNoCase(text, wanted)) return true;
  std::string component;
  // NameComponent returns false past the last name, which ends the loop. For "Landstraße/B 27" the
  // request "b 27" matches the second component, while "Landstr" matches nothing, because whole
  // names are compared.
  for (uint32_t index = 0; NameComponent(text, index, component); ++index) {
    if (SameNameNoCase(component, wanted)) return true;
  }
  return false;
}

int Numbers(MapRetrievalEngine& engine, const Options& options, std::FILE* out, std::FILE* err) {
  std::map<std::string, std::vector<uint32_t>> streets;
  if (!StreetsOfCity(engine, options, options.city, streets, err)) return 1;
  const std::string wanted = platform::Utf8ToCp1252(options.text);
  size_t found = 0;
  for (const auto& [name, ids] : streets) {
    // More than one key can match: "Hauptstraße" finds the streets stored as "Hauptstraße" and as
    // "Hauptstraße/St 2183", and the pieces of both are printed.
    if (!NamesStreet(name, wanted)) continue;
    for (const uint32_t id : ids) {
      HouseNumberInfo numbers;
      // Pieces without house numbers are passed over and not counted, so a street that exists but
      // has no numbers still ends in the message below.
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
  // The order matters: `id` is looked up only after the text has parsed as a number. Both failures
  // give the same message.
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
  // The table of area names is keyed by text, so the area's number is looked up in its decimal
  // form.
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
  // A place (a point object) also stands for its area: the engine's place record of it.
  if (const CityRecordPtr place = engine.GetObjectArea(id, country)) {
    float bounds[4];
    place->GetBounds(bounds);
    std::fprintf(out, "place %s, area %" PRId32 " ", Utf8(place->Name()).c_str(), place->AreaId());
    PrintBounds(out, bounds);
    std::fprintf(out, "\n");
  }
  // The status depends on the area alone: an object that has none still gets its other lines, but
  // the command returns 1.
  return area != -1 ? 0 : 1;
}

// The signposts and the driver-assistance record of an object, one line each.
void PrintGuidance(MapRetrievalEngine& engine, uint32_t id, std::FILE* out) {
  const MapObjectHandlePtr handle = engine.GetObject(id);
  // An object without a handle adds no lines, so the caller's listing simply goes on with the next
  // member.
  if (!handle) return;
  std::vector<SignpostEntry> signposts;
  handle->Signposts(signposts);
  for (const SignpostEntry& signpost : signposts) {
    // The blank after the code is printed only when there is a code, so a signpost with text alone
    // does not get two blanks in a row.
    std::fprintf(out, "  signpost %s%s%s\n", signpost.CodeText().c_str(), signpost.CodeText().empty() ? "" : " ",
                 Utf8(signpost.text).c_str());
  }
  if (const AdasRecordPtr adas = handle->GetAdasRecord()) {
    std::fprintf(out, "  driver assistance: value %" PRIu32, adas->ValueA());
    // Notes are appended to the record's own line, giving for example "value 30, note 1 Zone 30".
    for (const AdasNote& note : adas->Notes()) {
      std::fprintf(out, ", note %" PRIu32 " %s", note.kind, Utf8(note.text).c_str());
    }
    std::fprintf(out, "\n");
  }
}

// The molecule's line: id, name, type, member count and area.
void PrintMolecule(MapRetrievalEngine& engine, GeoMolecule& molecule, std::FILE* out) {
  const int32_t area = molecule.AreaId();
  // Area -1 prints with an empty name, without looking up "-1" as a key. An empty type text leaves
  // its blank standing, as in "type 310 , 1 objects"; the tests match this wording, so a change to
  // the format has to be made there too.
  std::fprintf(out, "%" PRIu32 " %s, type %u %s, %zu objects, area %" PRId32 " %s, postal code %s\n", molecule.Id(),
               Utf8(molecule.Name()).c_str(), static_cast<unsigned>(molecule.TypeCode()),
               Utf8(molecule.TypeText()).c_str(), molecule.MemberIds().size(), area,
               Utf8(area != -1 ? engine.LookupTextByKey(std::to_string(area)) : std::string()).c_str(),
               molecule.PostalCode().Text().c_str());
}

int Around(MapRetrievalEngine& engine, const Options& options, std::FILE* out, std::FILE* err) {
  // The filter is kept in the engine, so it has to be set before the query. It is also set when
  // --types is absent, so that the types of an earlier command on the same engine do not carry
  // over.
  engine.SetQueryOptions(options.types);
  // The cast of the radius to int cannot overflow, as ParseArguments accepts no more than 100000.
  const ResultSetPtr found = engine.QueryAroundPoint(static_cast<float>(options.x), static_cast<float>(options.y),
                                                     static_cast<int>(options.radius),
                                                     platform::Utf8ToCp1252(options.name));
  size_t count = 0;
  // The loop sits inside the try as well as the loop body, because a street's objects may be
  // gathered only while the results are being stepped through.
  try {
    for (; found && found->IsValid() && count < kMaxResults; found->Next()) {
      if (const GeoMoleculePtr molecule = found->Current()) {
        PrintMolecule(engine, *molecule, out);
        ++count;
      }
    }
  } catch (const CrawlError& failure) {
    // Only a corrupt map stops the gathering of a street's objects: the lines printed so far stand, the command
    // fails.
    std::fprintf(err, "mapsearch: the objects of %" PRIu32 " cannot be gathered: %s\n", failure.Cookie(),
                 failure.what());
    return 1;
  }
  if (count == 0) std::fprintf(err, "mapsearch: nothing within %" PRIu32 " m\n", options.radius);
  return count > 0 ? 0 : 1;
}

int Molecule(MapRetrievalEngine& engine, const Options& options, std::FILE* out, std::FILE* err) {
  uint32_t id = 0;
  GeoMoleculePtr molecule;
  // A text that is not a number leaves `molecule` null and so ends in the same message as an
  // unknown id.
  if (basemap::ParseUnsigned(options.text, id)) {
    try {
      molecule = engine.GetGeoMolecule(id, kPlainNameKind);
    } catch (const CrawlError& failure) {
      std::fprintf(err, "mapsearch: the objects of %" PRIu32 " cannot be gathered: %s\n", failure.Cookie(),
                   failure.what());
      return 1;
    }
  }
  // A molecule without members counts as not found, since there would be no object to print.
  if (!molecule || molecule->MemberIds().empty()) {
    std::fprintf(err, "mapsearch: the map has no molecule %s\n", options.text.c_str());
    return 1;
  }
  PrintMolecule(engine, *molecule, out);
  const std::vector<uint32_t> crossing = molecule->CrossStreets();
  if (!crossing.empty()) {
    // In the engine's order (by name); a street met at several junctions is named once.
    std::vector<std::string> names;
    for (const uint32_t other_id : crossing) {
      const GeoMoleculePtr other = engine.GetGeoMolecule(other_id, kPlainNameKind);
      // Comparing with the last name alone is enough because equal names are neighbours in this
      // order: A, A, B gives A, B.
      if (other && (names.empty() || names.back() != other->Name())) names.push_back(other->Name());
    }
    std::fprintf(out, "cross streets:");
    for (size_t i = 0; i < names.size(); ++i) std::fprintf(out, "%s %s", i == 0 ? "" : ",", Utf8(names[i]).c_str());
    std::fprintf(out, "\n");
  }
  for (const uint32_t member : molecule->MemberIds()) {
    basemap::ObjectInfo info;
    if (!basemap::ReadObject(engine, member, info)) continue;
    std::fprintf(out, "object %" PRIu32 ":", member);
    // Map units go back to degrees: 1150000 prints as 11.50000.
    for (const IntPoint& p : info.points) std::fprintf(out, " %.5f,%.5f", p.x * 0.00001, p.y * 0.00001);
    std::fprintf(out, "\n");
    PrintGuidance(engine, member, out);
  }
  return 0;
}

// "LOW-HIGH" (both included) or "CODE,CODE,...".
bool ParseTypes(const std::string& text, QueryOptions& types) {
  // Starts from the defaults, so the range form leaves the code list empty and the list form
  // leaves the range untouched.
  types = QueryOptions{};
  const size_t dash = text.find('-');
  uint32_t low = 0, high = 0;
  if (dash != std::string::npos) {
    // The highest bound is 0x7FFE, one below the limit of the list form, because one is added to
    // it below: "1050-1070" becomes type_low 1050 and type_end 1071.
    if (!basemap::ParseUnsigned(text.substr(0, dash), low) || !basemap::ParseUnsigned(text.substr(dash + 1), high) ||
        low > high || high > 0x7FFE) {
      return false;
    }
    types.type_low = static_cast<int32_t>(low);
    types.type_end = static_cast<int32_t>(high) + 1;  // the filter's upper bound is not included
    return true;
  }
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    uint32_t code = 0;
    // Takes the piece up to the next comma, or the rest of the text when none is left. "1050,x" is
    // refused in the second round, after 1050 has been inserted, so `types` is of no use when the
    // result is false.
    if (!basemap::ParseUnsigned(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                                code) ||
        code > 0x7FFF) {
      return false;
    }
    types.types.insert(static_cast<int32_t>(code));
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string* error) {
  // Clears whatever the caller's object held, so an option that is not given has its default.
  options = Options{};
  tools::SplitArguments split;
  // Each option listed here takes a value. Words that belong to no option are left over as
  // positionals and are counted further down.
  if (!split.Split(args, {{"--country"}, {"--city"}, {"--radius"}, {"--types"}, {"--name"}}, error)) return false;
  const std::vector<std::string>& positional = split.Positional();
  if (const std::string* value = split.Value("--country")) {
    uint32_t code = 0;
    // The range is checked before the value is narrowed to 16 bits, where 70000 would turn into
    // 4464.
    if (!basemap::ParseUnsigned(*value, code) || code > 0xFFFF) {
      return Fail(error, "--country takes a country code, not '" + *value + "'");
    }
    options.country = static_cast<uint16_t>(code);
  }
  if (const std::string* value = split.Value("--city")) options.city = *value;
  if (const std::string* value = split.Value("--radius")) {
    // Up to 100 km: the query's box must stay within the map's coordinate range.
    if (!basemap::ParseUnsigned(*value, options.radius) || options.radius == 0 || options.radius > 100000) {
      return Fail(error, "--radius takes metres from 1 to 100000, not '" + *value + "'");
    }
  }
  if (const std::string* value = split.Value("--types")) {
    if (!ParseTypes(*value, options.types)) {
      return Fail(error, "--types takes LOW-HIGH or CODE,CODE,... type codes, not '" + *value + "'");
    }
  }
  if (const std::string* value = split.Value("--name")) options.name = *value;
  // Checked after the option values, so a malformed option is reported ahead of a missing command
  // or argument.
  if (positional.size() != 3) return Fail(error, "give the map, a command and its argument");
  options.map = positional[0];
  options.command = positional[1];
  options.text = positional[2];
  const std::string& c = options.command;
  if (c != "cities" && c != "postal" && c != "streets" && c != "numbers" && c != "area" && c != "around" &&
      c != "molecule") {
    return Fail(error, "unknown command " + c);
  }
  // An empty city stands for no --city, so an empty value is treated as if the option were absent.
  if (c == "numbers" && options.city.empty()) return Fail(error, "numbers needs --city");
  if (c != "numbers" && !options.city.empty()) return Fail(error, "--city belongs to numbers");
  // Whether these options were given is read from their values. For the radius this works because
  // an explicit 0 has already been refused, so 0 can only mean absent.
  const bool around_options = options.radius != 0 || options.types != QueryOptions{} || !options.name.empty();
  if (c != "around" && around_options) return Fail(error, "--radius, --types and --name belong to around");
  if (c == "around") {
    // Only around has its argument checked here; an object id is parsed by the command that uses
    // it.
    if (!tools::ParseLonLat(options.text, options.x, options.y)) {
      return Fail(error, tools::LonLatRefusal("around", options.text));
    }
    if (options.radius == 0) return Fail(error, "around needs --radius");
  }
  return true;
}

int Run(MapRetrievalEngine& engine, const Options& options, std::FILE* out, std::FILE* err) {
  // The command names exclude each other, so one branch at most runs. A name that none of them
  // knows leaves the status at 1.
  int status = 1;
  if (options.command == "cities") status = Cities(engine, options, out);
  if (options.command == "postal") status = PostalCodes(engine, options, out);
  if (options.command == "streets") status = Streets(engine, options, out, err);
  if (options.command == "numbers") status = Numbers(engine, options, out, err);
  if (options.command == "area") status = Area(engine, options, out, err);
  if (options.command == "around") status = Around(engine, options, out, err);
  if (options.command == "molecule") status = Molecule(engine, options, out, err);
  // Cities and PostalCodes are not handed `err`, so their message is printed here; the other
  // commands write their own.
  if (status != 0 && (options.command == "cities" || options.command == "postal")) {
    std::fprintf(err, "mapsearch: nothing found for %s\n", options.text.c_str());
  }
  return status;
}

}  // namespace mapsearch
