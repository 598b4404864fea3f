// The notice of a destination in a pedestrian zone, over a small town converted from pedestrian_zone.osm: spoken once
// with each route whose destination lies on the zone's street piece, after a beep only when the radio is muted for
// the words, and never for an ordinary street.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/guidance/speech_output.h"
#include "handheld/guidance/speech_output_instance.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/navigation/nav_controller.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/positioning/position_holder.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"

namespace {

constexpr char kSections[] =
    "[ProgressDlg]\r\nSize=200,100\r\nDesc=5,5,195,25\r\nBar=10,40,110,50\r\nRouteFrom=5,60,195,75\r\n"
    "RouteTo=5,80,195,95\r\n";

// The town of pedestrian_zone.osm: Marktstraße from 11.600 to 11.604 at 49.960, the pedestrian zone Marktplatz from
// its eastern end to the north, Kirchgasse from its middle to the north.
constexpr GeoPoint kVehicle{11.6005f, 49.9600f};
constexpr GeoPoint kInTheZone{11.6040f, 49.9612f};
constexpr GeoPoint kOnKirchgasse{11.6020f, 49.9612f};

class NoDialogs : public NavControllerDialogs {
 public:
  int32_t RunWithoutGps(NavWithoutGPSDlg&, HWND) override {
    ADD_FAILURE() << "the vehicle has a fix";
    return 0;
  }
  int32_t RunRouteFailure(HWND, int32_t message_id, const std::u16string&, bool) override {
    ADD_FAILURE() << "route failure " << message_id;
    return kFailureContinue;
  }
};

// The controller's own pages stay closed: a found route is only noted.
class QuietController : public NavController {
 public:
  using NavController::NavController;
  int routes_shown = 0;

 protected:
  bool ReadRouteChoices(NavPage, RouteChoices& choices) override {
    choices = RouteChoices{};
    return true;
  }
  void ShowRouteOnScreen(const RouteResult&) override { ++routes_shown; }
  void ShowPlaceOnMap(float, float, const GeoMoleculePtr&, int32_t) override {}
  void ClearRouteLegs() override {}
};

class PedestrianZone : public toolkit_test::HostedToolkit {
 protected:
  static void SetUpTestSuite() {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::is_directory(PEDESTRIAN_ZONE_DEVICE)) << "the pedestrian zone's device is missing";
    ASSERT_TRUE(m_tree.CopyDevice(PEDESTRIAN_ZONE_DEVICE));
    m_tree.Enter();
    ASSERT_TRUE(m_tree.WriteFile("Travonix/ScreenDescGerCE.dat", kSections));
    ASSERT_TRUE(m_tree.WriteFile("Travonix/ScreenDescEngCE.dat", kSections));
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    m_server = CreateIOnboardServer(RouteEnginePtr(CreateLevelEngine(4096)), CreateDatasetLocation(NavServerIniPath()));
    ASSERT_TRUE(m_server);
    ASSERT_TRUE(m_server->QueryRetrievalEngine());
    GpsStatus::Instance().Reset();
    const PositionQueryPtr start = m_server->CreateRoutePointFromValues(kVehicle, -1);
    ASSERT_TRUE(start);
    GpsData fix;
    fix.fix.longitude = start->GetPosition().x;
    fix.fix.latitude = start->GetPosition().y;
    fix.fix.position_flag = 0;
    fix.fix.satellites = 6;
    fix.fix.hdop = 1.0f;
    fix.matched = start->GetPosition();
    m_positions.Write(fix);
    GpsStatus::Instance().Update(fix.fix.Reading());
    // A speech output that is not open: the words go nowhere, the debug log shows them.
    SetSpeechOutputInstance(guidance::CreateSpeechOutput());
  }
  void TearDown() override {
    SetSpeechOutputInstance(nullptr);
    GpsStatus::Instance().Reset();
    m_server = nullptr;
    ResetFileLocationsForTesting();
    m_tree.Leave();
  }

  // The type of the street piece a destination at `point` is placed on.
  uint32_t PieceType(GeoPoint point) {
    const PositionQueryPtr destination = m_server->CreateRoutePointFromValues(point, -1);
    RouteEnginePtr engine = m_server->QueryRetrievalEngine();
    MapObjectHandlePtr object =
        destination && engine ? engine->GetObjectByKey(destination->SingleElementId()) : MapObjectHandlePtr();
    return object ? object->TypeCode() : 0;
  }

  handheld::testing::DeviceTree m_tree{"pedestrian_zone"};
  Onboard::IOnboardServerPtr m_server;
  PositionHolder m_positions;
  NoDialogs m_dialogs;
};

TEST_F(PedestrianZone, TheNoticeIsSpokenOnceForADestinationInTheZoneAfterABeepOnlyUnderRadioMuting) {
  // The map as the cases need it: the zone's piece of type 1005, the other street an ordinary one.
  ASSERT_EQ(PieceType(kInTheZone), 1005u);
  ASSERT_NE(PieceType(kOnKirchgasse), 1005u);
  const struct {
    const char* what;
    GeoPoint destination;
    int radio_muting;  // TX.ini [Preferences] "RadioMuting" when the controller is made
    std::vector<std::string> spoken;
  } cases[] = {
      {"the zone", kInTheZone, 0, {"speak: [Attention] [DestinationInPedestrianZone]"}},
      {"the zone, radio muted", kInTheZone, 1, {"speak: [Beep] [Attention] [DestinationInPedestrianZone]"}},
      {"an ordinary street", kOnKirchgasse, 0, {}},
      {"an ordinary street, radio muted", kOnKirchgasse, 1, {}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(IniWriteInt(u"Preferences", u"RadioMuting", c.radio_muting, SettingsIniPath()), 1);
    NavControllerSetup setup;
    setup.context.server = m_server;
    setup.context.positions = &m_positions;
    setup.dialogs = &m_dialogs;
    QuietController controller(setup);
    // The destination picked on the map, as the map window leaves it.
    MapDestination& pick = controller.PickedDestination();
    pick.set = 1;
    pick.route_point = m_server->CreateRoutePointFromValues(c.destination, -1);
    const uint64_t mark = platform::DebugLogWritten();
    ASSERT_TRUE(controller.CalculateRoute(true, false)) << c.what;
    EXPECT_EQ(controller.routes_shown, 1) << c.what;
    std::vector<std::string> spoken;
    for (const std::string& line : platform::DebugLogSince(mark)) {
      if (line.rfind("speak: ", 0) == 0) spoken.push_back(line);
    }
    EXPECT_EQ(spoken, c.spoken) << c.what;
    controller.DisconnectServerSignal();
  }
}

}  // namespace
