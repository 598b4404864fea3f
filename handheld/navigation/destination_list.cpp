#include "handheld/navigation/destination_list.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/user/input.h"
#include "platform/user/user_types.h"

namespace {

// A section larger than this (in UTF-16 units) is not read: ten thousand descriptors of ordinary addresses take a
// few megabytes, and a list that size is damage, read as empty.
constexpr size_t kMaxSectionUnits = size_t{32} << 20;


std::u16string KeyName(int index) {
  const std::string digits = std::to_string(index);
  return std::u16string(digits.begin(), digits.end());
}

// The pairs of one section read once, in file order, the first pair of each key counting (as the ini functions
// read it); the keys a list operation sets are changed in memory and the section is written back in one rewrite.
class ListKeys {
 public:
  // Read by the same rules as the section is written (IniReplaceSection): a header the writer would not find, or a
  // byte order it reads, must not make the list show what the next write misses or miss what it keeps.
  ListKeys(std::u16string_view file, std::u16string_view section) : m_file(file), m_section(section) {
    size_t units = 0;
    for (auto& [key, value] : IniReadSection(m_file, m_section)) {
      units += key.size() + value.size() + 2;
      if (units > kMaxSectionUnits) {
        m_too_large = true;
        m_pairs.clear();
        m_index.clear();
        return;
      }
      if (m_index.emplace(key, m_pairs.size()).second) m_pairs.emplace_back(std::move(key), std::move(value));
    }
  }

  std::u16string Get(int index) const {
    const auto found = m_index.find(KeyName(index));
    return found == m_index.end() ? std::u16string() : m_pairs[found->second].second;
  }

  void Set(int index, std::u16string value) {
    std::u16string key = KeyName(index);
    const auto found = m_index.find(key);
    if (found != m_index.end()) {
      m_pairs[found->second].second = std::move(value);
    } else {
      m_index.emplace(key, m_pairs.size());
      m_pairs.emplace_back(std::move(key), std::move(value));
    }
  }

  std::vector<std::u16string> List() const {
    std::vector<std::u16string> list;
    for (int i = 0;; ++i) {
      std::u16string value = Get(i);
      if (value.empty()) return list;
      list.push_back(std::move(value));
    }
  }

  void Remove(std::u16string_view descriptor) {
    int compact = 0;
    for (int i = 0;; ++i) {
      std::u16string value = Get(i);
      if (value.empty()) break;
      if (value != descriptor) Set(compact++, std::move(value));
    }
    Set(compact, {});
  }

  // Moves every key behind `index` up by one, down to the first empty value, which is written too.
  void Delete(int index) {
    for (int i = index;; ++i) {
      std::u16string next = Get(i + 1);
      const bool end = next.empty();
      Set(i, std::move(next));
      if (end) return;
    }
  }
  void Insert(int max_count, std::u16string_view descriptor) {
    std::u16string carried(descriptor);
    int i = 0;
    for (; i < max_count && !carried.empty(); ++i) {
      std::u16string old = Get(i);
      Set(i, std::move(carried));
      carried = std::move(old);
    }
    Set(i, {});
  }

  // The section as read with the changed values; keys the operation added come last. A section too large to
  // read is never replaced by what little was understood of it.
  bool Write() const {
    if (m_too_large) return false;
    return IniReplaceSection(m_file, m_section, m_pairs) != 0;
  }

 private:
  std::u16string m_file;
  std::u16string m_section;
  std::vector<std::pair<std::u16string, std::u16string>> m_pairs;
  std::map<std::u16string, size_t> m_index;
  bool m_too_large = false;
};

std::u16string FileOf(std::u16string_view section, std::u16string_view file) {
  return file.empty() ? DestinationListFile(section) : std::u16string(file);
}

}  // namespace

int32_t CityAreaOf(MapObjectHandle& object) {
  const int32_t ancestor = object.AreaAncestor(2);
  if (ancestor != -1) return ancestor;
  const int32_t own = object.AreaId();
  return own > 0 ? own : -1;
}

EnginePlaceSource::EnginePlaceSource(Onboard::IOnboardServerPtr server) : m_server(std::move(server)) {}

DestinationPlace EnginePlaceSource::PlaceOf(int32_t element_id) {
  DestinationPlace place;
  if (!m_server) return place;
  RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  if (!engine) return place;
  MapObjectHandlePtr object = engine->GetObjectByKey(element_id);
  if (!object) return place;
  place.object_text = object->NameText();
  place.map_street = place.object_text.substr(0, place.object_text.find(u'/'));
  const int32_t city_id = CityAreaOf(*object);
  if (city_id != -1) {
    place.map_city = engine->GetAreaName(city_id);
    // Cities of one name are told apart by their postal code: the one whose area is the element's names it.
    CityIteratorPtr cities = engine->FindCities(MapText(place.map_city), 0);
    for (; cities && cities->IsValid(); cities->Next()) {
      const CityRecordPtr city = cities->Current();
      if (!city || city->Name().size() != place.map_city.size() || city->AreaId() != city_id) continue;
      const char* code = city->PostalCodeText();
      place.city_qualifier = ToEngineText(std::string(code, strnlen(code, 16)));
      break;
    }
  }
  return place;
}

std::u16string DestinationListFile(std::u16string_view section) {
  return section == u"Personal" ? PersonalIniPath() : SettingsIniPath();
}

std::vector<std::u16string> ReadDestinationList(std::u16string_view file, std::u16string_view section) {
  return ListKeys(file, section).List();
}

std::u16string DescribeDestination(DestinationPlaceSource& places, const DestinationEntry& entry,
                                   std::u16string_view label) {
  if (!entry.route_point) return {};
  const GeoPoint position = entry.route_point->GetPosition();
  const DestinationPlace place = places.PlaceOf(entry.route_point->SingleElementId());
  return BuildDestinationString(position.x, position.y, entry.first_text, entry.second_text,
                                HouseNumberText(entry.house_number), place.map_city, place.map_street,
                                place.city_qualifier, place.object_text, entry.user_defined != 0, label);
}

bool FileDestination(std::u16string_view file, std::u16string_view section, int max_count,
                     std::u16string_view descriptor) {
  if (descriptor.empty()) return false;
  ListKeys keys(file, section);
  keys.Remove(descriptor);
  keys.Insert(std::max(max_count, 1), descriptor);
  return keys.Write();
}

bool RemoveFromDestinationList(std::u16string_view file, std::u16string_view section,
                               std::u16string_view descriptor) {
  ListKeys keys(file, section);
  keys.Remove(descriptor);
  return keys.Write();
}

bool DeleteDestinationListEntry(std::u16string_view file, std::u16string_view section, int index) {
  if (index < 0) return false;
  ListKeys keys(file, section);
  keys.Delete(index);
  return keys.Write();
}

bool ReplaceDestinationListEntry(std::u16string_view file, std::u16string_view section, int index,
                                 std::u16string_view descriptor) {
  if (index < 0 || descriptor.empty()) return false;
  ListKeys keys(file, section);
  keys.Set(index, std::u16string(descriptor));
  return keys.Write();
}

bool SwapDestinationListEntries(std::u16string_view file, std::u16string_view section, int a, int b) {
  if (a < 0 || b < 0) return false;
  ListKeys keys(file, section);
  std::u16string first = keys.Get(a);
  keys.Set(a, keys.Get(b));
  keys.Set(b, std::move(first));
  return keys.Write();
}

bool ClearDestinationList(std::u16string_view file, std::u16string_view section) {
  ListKeys keys(file, section);
  const size_t count = keys.List().size();
  for (size_t i = 0; i < count; ++i) keys.Set(static_cast<int>(i), {});
  return keys.Write();
}

bool AddToDestinationList(DestinationPlaceSource& places, std::u16string_view section, int max_count,
                          const DestinationEntry& entry, std::u16string_view label, std::u16string_view file) {
  WaitCursor cursor;
  const std::u16string descriptor = DescribeDestination(places, entry, label);
  return FileDestination(FileOf(section, file), section, max_count, descriptor);
}

bool AddPositionToRecent(MapDestination& picked, std::u16string_view name, std::u16string_view second_text, float x,
                         float y) {
  WaitCursor cursor;
  const std::u16string descriptor =
      BuildDestinationString(x, y, name, second_text, u"", u"", u"", u"", u"", picked.IsSet(), u"");
  return FileDestination(SettingsIniPath(), u"Recent", kRecentListLength, descriptor);
}

bool HasListEntries(std::u16string_view section, std::u16string_view file) {
  std::u16string value;
  IniReadString(value, section, u"0", FileOf(section, file), u"");
  return !value.empty();
}
