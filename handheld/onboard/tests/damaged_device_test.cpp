// Bad input through the whole server: the grid town's device made by mkdevice is copied and damaged by each case
// (missing, cut and scrambled files, garbage settings, table paths that try to leave the database folder, a
// registry value outside the device root), then the server is made on it, asked everything a page asks and
// released. Every case must leave a status the caller can read (the dataset list, the reopening steps, a route
// kind, an empty result) and nothing may crash, hang or read outside a file (the sanitizer build checks that).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Two crossings of the grid town (origin 11.5, 49.9, spacing 0.004).
constexpr GeoPoint kFrom{11.504f, 49.904f};
constexpr GeoPoint kTo{11.536f, 49.932f};
// Results are walked at most this far: a damaged table must not make a walk endless.
constexpr int kWalkLimit = 100000;

const fs::path kDataset = "Storage Card/Maps/Grid";

using platform::testing::WriteFileBytes;

void Cut(const fs::path& file, double share) {
  fs::resize_file(file, static_cast<uintmax_t>(static_cast<double>(fs::file_size(file)) * share));
}

// The first 32 bytes inverted: the header of every binary format the device carries.
void FlipHeader(const fs::path& file) {
  std::string bytes = platform::testing::ReadFileBytes(file);
  for (size_t i = 0; i < bytes.size() && i < 32; ++i) bytes[i] = static_cast<char>(~bytes[i]);
  WriteFileBytes(file, bytes);
}

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The settings mkdevice writes, with `extra` lines in [Properties] in front of its own (of duplicate keys the
// first counts).
std::string Settings(const std::string& extra) {
  return "[Properties]\r\n" + extra +
         "Language=1\r\nLanguageNative=English\r\nDBVersion=v4.0\r\n"
         "Last used database directory=\\Storage Card\\Maps\\Grid\r\n[GPS]\r\nAutoLog=0\r\n[DB]\r\nFileName=\r\n"
         "[Vantok]\r\nDB=\\Storage Card\\Maps\r\n";
}

// Replaces the dataset's maps archive by one holding only `map_info` (none when empty) and puts the map's files
// loose beside it, so only the description differs from the good device.
void MapsArchiveWithInfo(const fs::path& root, const std::optional<std::string>& map_info) {
  const fs::path maps = root / kDataset / "maps";
  fs::copy(fs::path(SERVER_GRID_MAP) / "maps", maps,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::remove(maps / "MapInfo.txt");
  std::string error;
  ASSERT_TRUE(handheld::testing::WriteMapsArchive(maps, map_info, &error)) << error;
}

// What a page gets from the server's address database: the towns, their streets and whether these have house
// numbers. Counts are bounded by kWalkLimit.
struct AddressProbe {
  int cities = 0;
  int streets = 0;
  int numbered = 0;
};

AddressProbe ProbeAddresses(Onboard::IOnboardServer& server) {
  AddressProbe probe;
  const Onboard::AddressDatabasePtr database = server.GetDatasets();
  if (!database || !database->IsOpen()) return probe;
  std::vector<int32_t> areas;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const CityIteratorPtr cities = database->FindCities(std::string(1, letter), 0);
    for (auto* it = cities.Get(); it != nullptr && it->IsValid() &&
                                                                     probe.cities < kWalkLimit;
         it->Next()) {
      ++probe.cities;
      if (const CityRecordPtr record = it->Current()) {
        areas.push_back(record->AreaId());
        database->GetAreaName(record->AreaId());
        database->LookupValue(record->AreaId(), 2);
      }
    }
  }
  for (const int32_t area : areas) {
    for (ResultSetPtr set = database->QueryInArea(area, EngineString()); set && set->IsValid() &&
                                                                         probe.streets < kWalkLimit;
         set->Next()) {
      ++probe.streets;
      if (const GeoMoleculePtr street = set->Current()) probe.numbered += street->HasHouseNumbers() ? 1 : 0;
    }
  }
  database->FindNames("a", 0);
  database->EnumerateTypes();
  return probe;
}

struct Outcome {
  size_t datasets = 0;
  std::vector<std::string> steps;
  std::optional<RouteResultKind> route_kind;  // none: no route was asked for
  AddressProbe addresses;
};

class DamagedDeviceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }

  // A fresh copy of the good device under the case's own folder.
  fs::path Copy(const std::string& name) {
    const fs::path root = fs::path(m_folder.Path()) / name;
    fs::copy(SERVER_GRID_DEVICE, root, fs::copy_options::recursive);
    return root;
  }

  // Makes the server on `root` (the main window's factory, or the one without locator), asks it everything and
  // releases it.
  static Outcome Exercise(const fs::path& root, bool with_locator = true) {
    const handheld::testing::DeviceSettings device(root);
    Outcome outcome;
    Onboard::IOnboardServerPtr server =
        with_locator ? CreateIOnboardServer(RouteEnginePtr(CreateLevelEngine(2048)),
                                            CreateDatasetLocation(NavServerIniPath()))
                     : CreateIOnboardServer(RouteEnginePtr(CreateLevelEngine(2048)));
    if (!server) return outcome;
    auto& concrete = static_cast<server::OnboardServer&>(*server);
    outcome.datasets = server->GetDatasetList()->size();
    outcome.steps = concrete.ReopenSteps();
    server->GetLanguage();
    outcome.addresses = ProbeAddresses(*server);
    // Route requests: between two points, then the user's request from an unmatched start.
    const RouteResult between = server->CalculateRouteBetween(server->CreateRoutePointFromValues(kFrom, -1),
                                                              server->CreateRoutePointFromValues(kTo, -1), nullptr);
    outcome.route_kind = between.kind;
    GpsData unmatched;
    unmatched.Clear();
    const RouteResult from_nowhere =
        server->CalculateRoute(&unmatched, server->CreateRoutePointFromValues(kTo, -1), true, nullptr);
    EXPECT_NE(from_nowhere.kind, RouteResultKind::kFound) << "a route from an unmatched start";
    server->GetAdvice();
    server->RecalculateRoute(500, nullptr, true);
    server->StopNavigation();
    if (RouteEnginePtr engine = server->QueryRetrievalEngine()) engine->HasMaps();
    // Selecting each dataset again (the current one reopens nothing).
    for (const server::MapDatasetPtr& dataset : *server->GetDatasetList()) dataset->Select();
    return outcome;
  }

  platform::testing::TempFolder m_folder{"damaged_device_test"};
};

TEST_F(DamagedDeviceTest, EveryDamageLeavesAReadableStatus) {
  // The good device: every step opened, a route, towns and streets with house numbers.
  const Outcome good = Exercise(Copy("reference"));
  EXPECT_EQ(good.datasets, 1u);
  ASSERT_EQ(good.steps.size(), 4u);
  EXPECT_EQ(good.steps[2].rfind("map: opened", 0), 0u) << good.steps[2];
  ASSERT_EQ(good.route_kind, RouteResultKind::kFound);
  EXPECT_GT(good.addresses.cities, 0);
  EXPECT_GT(good.addresses.streets, 0);
  EXPECT_GT(good.addresses.numbered, 0);
  constexpr size_t kAny = SIZE_MAX;
  struct Case {
    std::string name;
    std::function<void(const fs::path& root)> damage;
    size_t datasets;        // the length of the dataset list (kAny: not checked)
    std::string last_step;  // the beginning of the last reopening line ("" not checked)
    bool with_locator = true;
    bool same_addresses = false;  // the address answers equal the good device's
  };
  const auto dataset = [](const fs::path& root) { return root / kDataset; };
  const auto settings = [](const fs::path& root) { return root / "Travonix" / "NavServer.ini"; };
  std::vector<Case> cases = {
      // Missing files.
      {"no dataset at all", [&](const fs::path& r) { fs::remove_all(dataset(r)); }, 0, "network: no *.rd"},
      {"a missing table", [&](const fs::path& r) { fs::remove(dataset(r) / "db" / "XO_I.fsr"); }, 1,
       "traffic tables:"},
      {"no mapInfo.txt in the maps archive", [](const fs::path& r) { MapsArchiveWithInfo(r, std::nullopt); }, 0,
       "network: no *.rd"},
      {"mapInfo.txt of version v3.9", [](const fs::path& r) { MapsArchiveWithInfo(r, "v3.9|2025-11-30"); }, 0,
       "network: no *.rd"},
      {"mapInfo.txt without a bar", [](const fs::path& r) { MapsArchiveWithInfo(r, "v4.0"); }, 0,
       "network: no *.rd"},
      {"mapInfo.txt of 1 MB", [](const fs::path& r) { MapsArchiveWithInfo(r, "v4.0|" + std::string(1 << 20, 'x')); },
       1, "traffic tables:"},
      {"mapInfo.txt of binary bytes", [](const fs::path& r) { MapsArchiveWithInfo(r, RandomBytes(4096, 7)); }, 0,
       "network: no *.rd"},
      // Corrupt files of the network, the map and the archive.
      {"description cut in half", [&](const fs::path& r) { Cut(dataset(r) / "kwa" / "mapa.rd", 0.5); }, 1, ""},
      {"description's header flipped", [&](const fs::path& r) { FlipHeader(dataset(r) / "kwa" / "mapa.rd"); }, 1,
       "network: cannot open"},
      {"network page file cut to nothing", [&](const fs::path& r) { Cut(dataset(r) / "kwa" / "0.map", 0.0); }, 1,
       ""},
      {"network page file's header flipped", [&](const fs::path& r) { FlipHeader(dataset(r) / "kwa" / "0.map"); },
       1, ""},
      {"network index cut in half", [&](const fs::path& r) { Cut(dataset(r) / "kwa" / "0.tree", 0.5); }, 1, ""},
      {"level list cut to nothing", [&](const fs::path& r) { Cut(dataset(r) / "maps" / "basemap.lvl", 0.0); }, 1,
       "map: cannot open"},
      {"level list cut in half", [&](const fs::path& r) { Cut(dataset(r) / "maps" / "basemap.lvl", 0.5); }, 1, ""},
      {"level list's header flipped", [&](const fs::path& r) { FlipHeader(dataset(r) / "maps" / "basemap.lvl"); },
       1, ""},
      {"maps archive cut to nothing", [&](const fs::path& r) { Cut(dataset(r) / "maps" / "maps.vxa", 0.0); }, 0,
       "network: no *.rd"},
      {"maps archive's header flipped", [&](const fs::path& r) { FlipHeader(dataset(r) / "maps" / "maps.vxa"); }, 0,
       "network: no *.rd"},
      // Garbage settings.
      {"settings of binary bytes", [&](const fs::path& r) { WriteFileBytes(settings(r), RandomBytes(8192, 3)); }, 0,
       "network: no *.rd"},
      {"settings with NUL bytes",
       [&](const fs::path& r) {
         std::string text = Settings("");
         for (size_t i = 5; i < text.size(); i += 17) text[i] = '\0';
         WriteFileBytes(settings(r), text);
       },
       kAny, ""},
      {"settings with lines of 100,000 characters",
       [&](const fs::path& r) {
         WriteFileBytes(settings(r), Settings(std::string(100000, 'x') + "\r\nLanguageNative=" +
                                          std::string(100000, 'y') + "\r\n"));
       },
       1, "traffic tables:"},
      {"a dataset folder of 100,000 characters",
       [&](const fs::path& r) {
         WriteFileBytes(settings(r), Settings("Last used database directory=\\" + std::string(100000, 'z') + "\r\n"));
       },
       1, "traffic tables:"},
      {"duplicate keys",
       [&](const fs::path& r) { WriteFileBytes(settings(r), Settings("Language=2\r\nDBVersion=v4.0\r\n")); }, 1,
       "traffic tables:"},
      {"language -5", [&](const fs::path& r) { WriteFileBytes(settings(r), Settings("Language=-5\r\n")); }, 1,
       "traffic tables:"},
      {"language 99999999999",
       [&](const fs::path& r) { WriteFileBytes(settings(r), Settings("Language=99999999999\r\n")); }, 1,
       "traffic tables:"},
      {"empty database version", [&](const fs::path& r) { WriteFileBytes(settings(r), Settings("DBVersion=\r\n")); }, 0,
       "network: no *.rd"},
      {"last used dataset naming nothing",
       [&](const fs::path& r) {
         WriteFileBytes(settings(r), Settings("Last used database directory=\\Storage Card\\Maps\\Gone\r\n"));
       },
       1, "traffic tables:"},
      {"registry value outside the device root",
       [&](const fs::path& r) {
         HKEY key = nullptr;
         ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Apps\\NavigationServer", 0, nullptr, 0,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr),
                   ERROR_SUCCESS);
         const std::u16string value = u"C:\\outside\\Nav.ini";
         ASSERT_EQ(RegSetValueExW(key, u"Configuration file", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
                   ERROR_SUCCESS);
         RegCloseKey(key);
         fs::remove(r / "Windows" / "Vantok.ini");
       },
       0, "network: no *.rd", false},
  };
  // Table paths of DATABASE.TXT that would leave the database folder: refused, the table's own file is used.
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"absolute", "\\Travonix\\NavServer.ini"},
                                                        {"climbing", "..\\kwa\\mapa.rd"},
                                                        {"drive", "C:\\XO_I.fsr"},
                                                        {"overlong", std::string(5000, 'a') + ".fsr"}}) {
    cases.push_back({"DATABASE.TXT with an " + name + " table path",
                     [&, value = value](const fs::path& r) {
                       std::string text = "[Database]\r\nUnknown Name Representation=?\r\n[Default]\r\n";
                       for (const char* table : {"XO_I.fsr", "AllCitiesByName.fsr", "XO_AN.fsr", "XO_AT.fsr",
                                                 "U2S.fsr", "HouseNumbers.fsr"}) {
                         text += std::string(table) + "=" + value + "\r\n";
                       }
                       WriteFileBytes(dataset(r) / "db" / "DATABASE.TXT", text);
                     },
                     1, "traffic tables:", true, true});
  }
  // Every table of the address database cut to nothing, cut in half (a mapped table shorter than its header says)
  // and with its header flipped.
  for (const auto& entry : fs::directory_iterator(fs::path(SERVER_GRID_DEVICE) / kDataset / "db")) {
    if (entry.path().extension() != ".fsr") continue;
    const std::string table = entry.path().filename().string();
    cases.push_back({table + " cut to nothing", [&, table](const fs::path& r) { Cut(dataset(r) / "db" / table, 0); },
                     1, "traffic tables:"});
    cases.push_back({table + " cut in half", [&, table](const fs::path& r) { Cut(dataset(r) / "db" / table, 0.5); },
                     1, "traffic tables:"});
    cases.push_back({table + "'s header flipped",
                     [&, table](const fs::path& r) { FlipHeader(dataset(r) / "db" / table); }, 1,
                     "traffic tables:"});
  }

  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = Copy("case" + std::to_string(index++));
    c.damage(root);
    platform::testing::TempFolder drive("damaged_device_drive");
    std::optional<platform::ScopedSetting> drive_c;
    if (!c.with_locator) drive_c.emplace("drive.c", drive.Path());
    const Outcome outcome = Exercise(root, c.with_locator);
    if (!c.with_locator) {
      EXPECT_FALSE(fs::exists(fs::path(drive.Path()) / "outside" / "Nav.ini")) << "created outside the device root";
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Apps\\NavigationServer");
    }
    if (c.datasets != kAny) {
      EXPECT_EQ(outcome.datasets, c.datasets);
    }
    ASSERT_FALSE(outcome.steps.empty());
    if (!c.last_step.empty()) {
      EXPECT_EQ(outcome.steps.back().rfind(c.last_step, 0), 0u) << outcome.steps.back();
    }
    if (outcome.steps.front().rfind("network: opened", 0) != 0) {
      EXPECT_EQ(outcome.route_kind, RouteResultKind::kNoNetwork);
    }
    if (c.same_addresses) {
      EXPECT_EQ(outcome.addresses.cities, good.addresses.cities);
      EXPECT_EQ(outcome.addresses.streets, good.addresses.streets);
      EXPECT_EQ(outcome.addresses.numbered, good.addresses.numbered);
    }
    EXPECT_LT(outcome.addresses.cities, kWalkLimit);
    EXPECT_LT(outcome.addresses.streets, kWalkLimit);
    fs::remove_all(root);
  }
}

}  // namespace
