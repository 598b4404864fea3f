// The device root is sealed: hostile copies of the grid town's device (file names of the map set that leave its
// folder, settings folders that are relative, drive or host paths, settings and folders that are links out of the
// device, a NUL in a folder name) are each given to the server, which lists its datasets, opens what it can,
// calculates a route, searches a town and is released. Meanwhile the platform records every host path it maps: none
// may lie outside the device root (links followed), and nothing outside the device may change.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ReadFileBytes;
using platform::testing::WriteFileBytes;

// Two crossings of the grid town (origin 11.5, 49.9, spacing 0.004).
constexpr GeoPoint kFrom{11.504f, 49.904f};
constexpr GeoPoint kTo{11.536f, 49.932f};

const fs::path kDataset = "Storage Card/Maps/Grid";

// A path in the device's own spelling: "\" separators.
std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The same path relative to the working folder, as a name read from the device would reach it there.
std::string FromWorkingFolder(const fs::path& host) {
  return Backslashed(fs::relative(host, fs::current_path()).string());
}

// Sets `key` in `section` of an ini file, replacing the key's line when there is one, in the file's own line ends.
void SetIniValue(const fs::path& file, const std::string& section, const std::string& key, const std::string& value) {
  std::string text = ReadFileBytes(file);
  const std::string newline = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const std::string header = "[" + section + "]" + newline;
  size_t at = text.find(header);
  if (at == std::string::npos) {
    text += header + key + "=" + value + newline;
  } else {
    at += header.size();
    size_t end = text.find("\n[", at);
    end = end == std::string::npos ? text.size() : end + 1;
    const size_t line = text.find(key + "=", at);
    if (line != std::string::npos && line < end && text[line - 1] == '\n') {
      text.replace(line, text.find(newline, line) - line, key + "=" + value);
    } else {
      text.insert(at, key + "=" + value + newline);
    }
  }
  ASSERT_TRUE(WriteFileBytes(file, text));
}

// Every file below `folder` with its bytes (a link as its target), so a change anywhere shows.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[name] = ReadFileBytes(entry.path());
    } else {
      files[name] = "folder";
    }
  }
  return files;
}

struct Outcome {
  size_t datasets = 0;
  std::vector<std::string> steps;
  std::vector<std::string> paths;  // every host path the platform mapped
};

class SealedDeviceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }

  // Outside the devices: a copy of the grid dataset under Maps (found by a walk that leaves the device), a level
  // file at x/0.map, a settings file, a folder Windows and a file v.
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    m_outside = fs::path(m_folder.Path()) / "outside";
    fs::create_directories(m_outside / "Maps" / "Grid");
    fs::create_directories(m_outside / "Windows");
    fs::create_directories(m_outside / "x");
    const fs::path device(SERVER_GRID_DEVICE);
    fs::copy(device / kDataset, m_outside / "Maps" / "Grid", fs::copy_options::recursive);
    fs::copy_file(device / kDataset / "kwa" / "0.map", m_outside / "x" / "0.map");
    fs::copy_file(device / "Travonix" / "NavServer.ini", m_outside / "NavServer.ini");
    ASSERT_TRUE(WriteFileBytes(m_outside / "v", "outside"));
  }

  // Makes the server on `root` with the main window's locator, asks it for its datasets and a route, releases it.
  static Outcome Exercise(const fs::path& root) {
    const handheld::testing::DeviceSettings device(root);
    const platform::HostPathRecorder recorder;
    Outcome outcome;
    {
      Onboard::IOnboardServerPtr server =
          CreateIOnboardServer(RouteEnginePtr(CreateLevelEngine(2048)), CreateDatasetLocation(NavServerIniPath()));
      if (server) {
        outcome.datasets = server->GetDatasetList()->size();
        outcome.steps = static_cast<server::OnboardServer&>(*server).ReopenSteps();
        server->CalculateRouteBetween(server->CreateRoutePointFromValues(kFrom, -1),
                                      server->CreateRoutePointFromValues(kTo, -1), nullptr);
        server->GetAdvice();
        // The address tables open on the first search.
        const Onboard::AddressDatabasePtr database = server->GetDatasets();
        if (database && database->IsOpen()) {
          const CityIteratorPtr cities = database->FindCities("A", 0);
          if (cities && cities->IsValid()) cities->Current();
        }
      }
    }
    outcome.paths = recorder.Paths();
    return outcome;
  }

  platform::testing::RealTempFolder m_folder{"sealed_device_test"};
  fs::path m_outside;
};

TEST_F(SealedDeviceTest, NoHostPathOutsideTheDeviceIsOpenedAndNothingOutsideChanges) {
  const auto settings = [](const fs::path& root) { return root / "Travonix" / "NavServer.ini"; };
  const auto description = [](const fs::path& root) { return root / kDataset / "kwa" / "mapa.rd"; };
  const fs::path outside = m_outside;
  constexpr const char* kNetworkOpened = "network: opened";
  constexpr const char* kNoNetwork = "network: no *.rd";
  constexpr const char* kNetworkRefused = "network: cannot open";
  struct Case {
    std::string name;
    std::function<void(const fs::path& root)> make;
    size_t datasets;
    const char* network_step;  // the beginning of the first reopening line
  };
  const std::vector<Case> cases = {
      // The good device, for the paths a normal start maps.
      {"the good device", [](const fs::path&) {}, 1, kNetworkOpened},
      // File names of the map set.
      {"a level name climbing out",
       [&](const fs::path& r) { SetIniValue(description(r), "Map 0", "Name", "..\\..\\..\\x\\0.map"); }, 1,
       kNetworkRefused},
      {"a level name from the working folder",
       [&](const fs::path& r) {
         SetIniValue(description(r), "Map 0", "Name", FromWorkingFolder(outside / "x" / "0.map"));
       },
       1, kNetworkRefused},
      {"an absolute level name",
       [&](const fs::path& r) { SetIniValue(description(r), "Map 0", "Name", (outside / "x" / "0.map").string()); }, 1,
       kNetworkRefused},
      {"a drive-letter level name",
       [&](const fs::path& r) { SetIniValue(description(r), "Map 0", "Name", "C:\\x\\0.map"); }, 1, kNetworkRefused},
      {"an index climbing out",
       [&](const fs::path& r) { SetIniValue(description(r), "Map 0", "Index", "..\\..\\..\\x\\0.tree"); }, 1,
       kNetworkRefused},
      {"an identifier table on a drive",
       [&](const fs::path& r) { SetIniValue(description(r), "General", "O2SFsr", "C:\\Maps\\Grid\\kwa\\optim2s.fsr"); },
       1, kNetworkRefused},
      // The settings' folders.
      {"[Vantok] DB climbing out",
       [&](const fs::path& r) { SetIniValue(settings(r), "Vantok", "DB", "..\\..\\..\\x"); }, 0, kNoNetwork},
      {"[Vantok] DB from the working folder",
       [&](const fs::path& r) { SetIniValue(settings(r), "Vantok", "DB", FromWorkingFolder(outside / "Maps")); }, 0,
       kNoNetwork},
      {"[Vantok] DB on a drive", [&](const fs::path& r) { SetIniValue(settings(r), "Vantok", "DB", "C:\\Maps"); }, 0,
       kNoNetwork},
      {"[Vantok] DB as a host path",
       [&](const fs::path& r) { SetIniValue(settings(r), "Vantok", "DB", (outside / "Maps").string()); }, 0,
       kNoNetwork},
      {"[Vantok] DB above the device root",
       [&](const fs::path& r) { SetIniValue(settings(r), "Vantok", "DB", "\\..\\outside\\Maps"); }, 0, kNoNetwork},
      {"[Vantok] DB cut by a NUL",
       [&](const fs::path& r) { SetIniValue(settings(r), "Vantok", "DB", std::string("\\Storage Card\0]=0", 17)); },
       0, kNoNetwork},
      {"[DB] FileName from the working folder",
       [&](const fs::path& r) {
         SetIniValue(settings(r), "DB", "FileName", FromWorkingFolder(outside / "Maps" / "Grid"));
         SetIniValue(settings(r), "Vantok", "DB", "\\Nothing");
       },
       0, kNoNetwork},
      {"the guidance location from the working folder",
       [&](const fs::path& r) {
         SetIniValue(settings(r), "Properties", "ConfigFilesDir", FromWorkingFolder(outside / "x" / "ADVISOR.VXA"));
       },
       1, kNetworkOpened},
      // Links out of the device.
      {"NavServer.ini a link to a file outside",
       [&](const fs::path& r) {
         fs::remove(settings(r));
         fs::create_symlink(outside / "NavServer.ini", settings(r));
       },
       0, kNoNetwork},
      {"NavServer.ini a link to a missing file outside",
       [&](const fs::path& r) {
         fs::remove(settings(r));
         fs::create_symlink(outside / "New.ini", settings(r));
       },
       0, kNoNetwork},
      {"Windows a link outside, with the GPS log on",
       [&](const fs::path& r) {
         SetIniValue(settings(r), "GPS", "AutoLog", "1");
         fs::remove_all(r / "Windows");
         fs::create_directory_symlink(outside / "Windows", r / "Windows");
       },
       1, kNetworkOpened},
      {"Storage Card a link outside",
       [&](const fs::path& r) {
         fs::remove_all(r / "Storage Card");
         fs::create_directory_symlink(outside, r / "Storage Card");
       },
       0, kNoNetwork},
      {"the dataset's kwa a link outside",
       [&](const fs::path& r) {
         fs::remove_all(r / kDataset / "kwa");
         fs::create_directory_symlink(outside / "Maps" / "Grid" / "kwa", r / kDataset / "kwa");
       },
       0, kNoNetwork},
      {"a level file a link outside",
       [&](const fs::path& r) {
         fs::remove(r / kDataset / "kwa" / "0.map");
         fs::create_symlink(outside / "x" / "0.map", r / kDataset / "kwa" / "0.map");
       },
       1, kNetworkRefused},
  };

  const std::map<std::string, std::string> before = Snapshot(outside);
  platform::ScopedSetting drive_c("drive.c", outside.string());
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = fs::path(m_folder.Path()) / ("case" + std::to_string(index++));
    fs::copy(SERVER_GRID_DEVICE, root, fs::copy_options::recursive);
    c.make(root);
    const Outcome outcome = Exercise(root);
    EXPECT_EQ(outcome.datasets, c.datasets);
    ASSERT_FALSE(outcome.steps.empty());
    EXPECT_EQ(outcome.steps.front().rfind(c.network_step, 0), 0u) << outcome.steps.front();
    EXPECT_FALSE(outcome.paths.empty());
    // The program folder lies on the device here, so the device root holds everything the server may open.
    const fs::path device = fs::canonical(root);
    for (const std::string& path : outcome.paths) {
      const fs::path followed = fs::weakly_canonical(path);
      const auto [end, ignored] = std::mismatch(device.begin(), device.end(), followed.begin(), followed.end());
      EXPECT_TRUE(end == device.end()) << path << " lies outside the device root";
    }
    EXPECT_EQ(Snapshot(outside), before) << "a file outside the device changed";
    fs::remove_all(root);
  }
}

}  // namespace
