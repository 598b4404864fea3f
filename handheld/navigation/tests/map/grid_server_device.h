// The grid town's device (fixture server_grid_device) copied for one test and entered, with the onboard server
// open on it, on a headless host. Page tests hand the screen sections they read (written into both languages'
// files) and may change the copy before the server opens it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string_view>

#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/navigation/destination_list.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/kernel/settings.h"

namespace navigation_test {

class GridServerDevice : public toolkit_test::HostedToolkit {
 protected:
  explicit GridServerDevice(const char* prefix) : m_tree(prefix) {}

  static void SetUpTestSuite() {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }

  // Copies the device, lets `change` alter the copy, enters it, writes `sections` (CR LF lines) as both screen
  // descriptions when given, and opens the server.
  void OpenDevice(std::string_view sections = {},
                  const std::function<void(handheld::testing::DeviceTree&)>& change = {}) {
    ASSERT_TRUE(std::filesystem::is_directory(SERVER_GRID_DEVICE)) << "the grid device fixture is missing";
    ASSERT_TRUE(m_tree.CopyDevice(SERVER_GRID_DEVICE));
    if (change) change(m_tree);
    m_tree.Enter();
    if (!sections.empty()) {
      ASSERT_TRUE(m_tree.WriteFile("Travonix/ScreenDescGerCE.dat", sections));
      ASSERT_TRUE(m_tree.WriteFile("Travonix/ScreenDescEngCE.dat", sections));
    }
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    m_server = CreateIOnboardServer(RouteEnginePtr(CreateLevelEngine(4096)), CreateDatasetLocation(NavServerIniPath()));
    ASSERT_TRUE(m_server);
    ASSERT_TRUE(m_server->QueryRetrievalEngine());
  }

  // A street piece half way between two crossings of the grid, with the names the map gives it: its street, its
  // town's area, name and record. Empty texts (and a failure) when the map does not answer.
  struct GridStreet {
    GeoPoint position{};
    MapObjectHandlePtr object;
    std::u16string street;
    int32_t city_area = -1;
    std::u16string city;
    CityRecordPtr city_record;
  };
  GridStreet ProbeStreet() {
    GridStreet probe;
    RouteEnginePtr engine = m_server ? m_server->QueryRetrievalEngine() : RouteEnginePtr();
    const PositionQueryPtr point =
        m_server ? m_server->CreateRoutePointFromValues(GeoPoint{11.502f, 49.904f}, -1) : PositionQueryPtr();
    if (!engine || !point) {
      ADD_FAILURE() << "no map or no street piece at the grid's probe point";
      return probe;
    }
    probe.position = point->GetPosition();
    probe.object = engine->GetObjectByKey(point->SingleElementId());
    if (!probe.object) {
      ADD_FAILURE() << "the probe point's element has no object";
      return probe;
    }
    const std::u16string name = probe.object->NameText();
    probe.street = name.substr(0, name.find(u'/'));
    probe.city_area = CityAreaOf(*probe.object);
    probe.city = engine->GetAreaName(probe.city_area);
    for (CityIteratorPtr it = engine->FindCities(MapText(probe.city), 0); it && it->IsValid(); it->Next()) {
      if (it->Current() && it->Current()->AreaId() == probe.city_area) {
        probe.city_record = it->Current();
        break;
      }
    }
    return probe;
  }

  void TearDown() override {
    m_server = nullptr;
    ResetFileLocationsForTesting();
    m_tree.Leave();
  }

  handheld::testing::DeviceTree m_tree;
  Onboard::IOnboardServerPtr m_server;
};

}  // namespace navigation_test
