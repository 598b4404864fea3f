// The address entry page's lists and its category file, each case beside its peer (the engine calls the case makes,
// made directly):
// - CityFirstPage/<map>: a city search and its first page of 6 for every letter A to Z, through CityList over a
//   combo box (the toolkit's, as on the entry page), on the extract (0) and on a synthetic map of 20,000 towns (1);
//   peer: FindCities stepped 6 times.
// - PostalRefill/<code>: the postal first page for "9" (0) and "954" (1) on the extract; peer: the same FindNames,
//   QueryInNamedPlace and FindCities calls without the list.
// - StreetPage/<kind>: StreetList::Refill for Bindlach's streets (0) and its "Eating and drinking" category (1);
//   peer: QueryInArea stepped 8 times with the same query options.
// - PoiFileLoad: PoiTypeList::Load of a 1,000-record category file; peer: reading and deciphering its bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "bench/navigation/bench_device.h"
#include "foundation/poi_key.h"
#include "foundation/poi_table.h"
#include "handheld/navigation/address_search_lists.h"
#include "handheld/navigation/poi_category.h"
#include "handheld/toolkit/custom_controls.h"
#include "platform/controls/control_types.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

namespace fs = std::filesystem;

// The entry page's combo box where the page places it (the city box's rectangle of a 240 x 320 page): the toolkit's
// own box, as the page creates it from its screen description, its list closed.
HWND ComboBox() {
  static struct EntryPageBox {
    EntryPageBox() {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"AddressSearchPage";
      RegisterClassW(&wc);
      page = CreateWindowExW(0, u"AddressSearchPage", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                             nullptr, nullptr);
      box = std::make_unique<ComboBoxControl>(page, 100, 0x78571E, 0);
      MoveWindow(box->GetHwnd(), 8, 68, 224, 16, TRUE);
    }
    HWND page = nullptr;
    std::unique_ptr<ComboBoxControl> box;
  } page;
  return page.box->GetHwnd();
}

// Hands the notifications the box posted (WM_COMMAND) to the page, as the program's message loop does after a
// refill, so the queue does not grow over the iterations; the paints, which the peer has no part of, are left.
void DispatchPosted() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE)) DispatchMessageW(&message);
}

// The map's one country with a code, as the entry page selects it.
CountryRecordPtr MapCountry(const Onboard::IOnboardServerPtr& server) {
  for (const CountryRecordPtr& country : server->QueryRetrievalEngine()->ListCountries(1)) {
    if (country && country->CountryCode() != 0) return country;
  }
  return {};
}

struct SearchMap {
  Onboard::IOnboardServerPtr server;
  CountryRecordPtr country;
};

SearchMap& Map(int64_t which) {
  static SearchMap extract{navigation_bench::OpenServer(navigation_bench::DeviceRoot()), {}};
  static SearchMap towns{navigation_bench::OpenServer(navigation_bench::TownsDeviceRoot()), {}};
  SearchMap& map = which == 0 ? extract : towns;
  if (!map.country) map.country = MapCountry(map.server);
  return map;
}

void BM_CityFirstPage(benchmark::State& state) {
  SearchMap& map = Map(state.range(0));
  CityList list(map.server, &map.country);
  HWND box = ComboBox();
  list.SetComboBox(box);
  size_t entries = 0;
  for (auto _ : state) {
    entries = 0;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
      SendMessageW(box, CB_RESETCONTENT, 0, 0);
      list.Search(std::u16string(1, letter));
      list.FillPage(0);
      entries += static_cast<size_t>(SendMessageW(box, CB_GETCOUNT, 0, 0));
    }
  }
  state.counters["searches"] = 26;
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_CityFirstPage)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_CityFirstPagePeer(benchmark::State& state) {
  SearchMap& map = Map(state.range(0));
  RouteEnginePtr engine = map.server->QueryRetrievalEngine();
  const int32_t country = map.country ? map.country->CountryCode() : 0;
  size_t entries = 0;
  for (auto _ : state) {
    entries = 0;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
      CityIteratorPtr it = engine->FindCities(MapText(EngineString(std::u16string(1, letter))), country);
      for (int i = 0; i < kCityPageSize && it && it->IsValid(); ++i, it->Next()) {
        benchmark::DoNotOptimize(it->Current());
        ++entries;
      }
    }
  }
  state.counters["searches"] = 26;
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_CityFirstPagePeer)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

const char16_t* PostalText(int64_t which) { return which == 0 ? u"9" : u"954"; }

void BM_PostalRefill(benchmark::State& state) {
  SearchMap& map = Map(0);
  CityList list(map.server, &map.country);
  HWND box = ComboBox();
  list.SetComboBox(box);
  for (auto _ : state) {
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    list.Search(PostalText(state.range(0)));
    list.FillPage(0);
  }
  state.counters["entries"] = static_cast<double>(SendMessageW(box, CB_GETCOUNT, 0, 0));
}
BENCHMARK(BM_PostalRefill)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The postal buffer's engine calls, made directly: each code's places, their areas' cities, until the list's
// refill count of cities is reached.
void BM_PostalRefillPeer(benchmark::State& state) {
  SearchMap& map = Map(0);
  RouteEnginePtr engine = map.server->QueryRetrievalEngine();
  const int32_t country = map.country ? map.country->CountryCode() : 0;
  const QueryOptions saved = engine->GetQueryOptions();
  QueryOptions places = saved;
  places.type_low = kPlaceTypeLow;
  places.type_end = kPlaceTypeEnd;
  places.types.clear();
  size_t cities = 0;
  for (auto _ : state) {
    cities = 0;
    std::set<int32_t> taken;
    engine->SetQueryOptions(places);
    for (NameIteratorPtr codes = engine->FindNames(MapText(EngineString(PostalText(state.range(0)))), country);
         codes && codes->IsValid() && cities < kPostalRefillCities; codes->Next()) {
      const PostalCodeRecordPtr record = codes->Current();
      if (!record) continue;
      for (ResultSetPtr it = engine->QueryInNamedPlace(record->WideText(), country, EngineString());
           it && it->IsValid() && cities < kPostalRefillCities; it->Next()) {
        GeoMoleculePtr object = it->Current();
        if (!object) continue;
        int32_t area = -1;
        for (int32_t level : {0, 1, 2}) {
          if (area == -1) area = object->AncestorArea(level);
        }
        if (area == -1) area = object->AreaId() > 0 ? object->AreaId() : -1;
        if (area == -1 || !taken.insert(area).second) continue;
        const std::u16string name = engine->GetAreaName(area);
        CityIteratorPtr found = engine->FindCities(MapText(name), 0);
        if (found && found->IsValid()) ++cities;
      }
    }
    engine->SetQueryOptions(saved);
  }
  state.counters["entries"] = static_cast<double>(cities);
}
BENCHMARK(BM_PostalRefillPeer)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

CityRecordPtr Bindlach(const RouteEnginePtr& engine) {
  for (CityIteratorPtr it = engine->FindCities(MapText(EngineString(u"Bindlach")), 0); it && it->IsValid();
       it->Next()) {
    if (CityRecordPtr city = it->Current(); city && city->WideName() == u"Bindlach") return city;
  }
  std::fprintf(stderr, "navigation_bench: no Bindlach on the extract\n");
  std::exit(1);
}

// Streets (0), or the category of the shipped file named "Eating and drinking" (1).
PoiTypeRecord StreetPageType(int64_t which) {
  if (which == 0) return {};
  platform::ScopedSetting device("device_root", navigation_bench::DeviceRoot());
  platform::ScopedSetting program("program_folder", navigation_bench::DeviceRoot() + "/Travonix");
  for (const PoiTypeRecord& record : ReadPoiCategoryFile(u"\\Travonix\\PoiEng.bin")) {
    if (record.name == u"Eating and drinking") return record;
  }
  std::fprintf(stderr, "navigation_bench: no category \"Eating and drinking\" in PoiEng.bin\n");
  std::exit(1);
}

void BM_StreetPage(benchmark::State& state) {
  SearchMap& map = Map(0);
  CityRecordPtr city = Bindlach(map.server->QueryRetrievalEngine());
  StreetList list(map.server, &city);
  HWND box = ComboBox();
  list.SetWindows(box, nullptr);
  list.SetType(StreetPageType(state.range(0)));
  for (auto _ : state) {
    list.Refill();
    DispatchPosted();
  }
  state.counters["entries"] = static_cast<double>(SendMessageW(box, CB_GETCOUNT, 0, 0));
}
BENCHMARK(BM_StreetPage)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_StreetPagePeer(benchmark::State& state) {
  SearchMap& map = Map(0);
  RouteEnginePtr engine = map.server->QueryRetrievalEngine();
  const CityRecordPtr city = Bindlach(engine);
  const CityRecordPtr place = engine->GetObjectArea(static_cast<uint32_t>(city->PlaceId()), 0);
  const PoiTypeRecord type = StreetPageType(state.range(0));
  QueryOptions options = engine->GetQueryOptions();
  options.types.clear();
  options.type_low = type.first == -1 ? static_cast<int32_t>(kFirstStreetType) : type.first;
  options.type_end = type.first == -1 ? static_cast<int32_t>(kLastStreetType) + 1 : type.last;
  engine->SetQueryOptions(options);
  int entries = 0;
  for (auto _ : state) {
    entries = 0;
    for (ResultSetPtr it = engine->QueryInArea(place ? place->AreaId() : city->AreaId(), EngineString());
         it && it->IsValid() && entries < kStreetPageSize; it->Next()) {
      benchmark::DoNotOptimize(it->Current());
      ++entries;
    }
  }
  state.counters["entries"] = entries;
}
BENCHMARK(BM_StreetPagePeer)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// A program folder holding the device's key and a category file of 1,000 records as PoiEng.bin.
std::string ThousandCategoryFolder() {
  static const std::string folder = [] {
    const std::string root = std::string(NAVIGATION_BENCH_CACHE_DIR) + "/poi1000";
    fs::create_directories(root + "/Travonix");
    fs::copy_file(navigation_bench::DeviceRoot() + "/Travonix/PoiKey.ini", root + "/Travonix/PoiKey.ini",
                  fs::copy_options::overwrite_existing);
    std::optional<PoiKey> key;
    {
      platform::ScopedSetting program("program_folder", root + "/Travonix");
      key = PoiCipherKey();
    }
    std::vector<PoiRecord> records{{"Streets", -1, -1}, {"All points of interest", 100, 930}};
    for (int i = 2; i < 1000; ++i) records.push_back({"Category " + std::to_string(i), 100 + i, 101 + i});
    const std::optional<std::vector<uint8_t>> bytes = key ? WritePoiTable(records, *key) : std::nullopt;
    if (!bytes) {
      std::fprintf(stderr, "navigation_bench: cannot write the category file\n");
      std::exit(1);
    }
    std::ofstream(root + "/Travonix/PoiEng.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return root;
  }();
  return folder;
}

class EnglishCategories final : public PoiCategorySource {
 public:
  int32_t Language() override { return 1; }
  std::set<int32_t> PoiTypeCodes(int32_t) override { return {}; }
};

void BM_PoiFileLoad(benchmark::State& state) {
  const std::string root = ThousandCategoryFolder();
  platform::ScopedSetting device("device_root", root);
  platform::ScopedSetting program("program_folder", root + "/Travonix");
  EnglishCategories source;
  PoiTypeList list(source);
  for (auto _ : state) list.Load();
  state.counters["records"] = static_cast<double>(list.Records().size());
}
BENCHMARK(BM_PoiFileLoad)->Unit(benchmark::kMillisecond);

void BM_PoiFileLoadPeer(benchmark::State& state) {
  const std::string root = ThousandCategoryFolder();
  platform::ScopedSetting program("program_folder", root + "/Travonix");
  size_t size = 0;
  for (auto _ : state) {
    std::ifstream in(root + "/Travonix/PoiEng.bin", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DecipherPoiFile(bytes);
    benchmark::DoNotOptimize(bytes.data());
    size = bytes.size();
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PoiFileLoadPeer)->Unit(benchmark::kMillisecond);

}  // namespace
