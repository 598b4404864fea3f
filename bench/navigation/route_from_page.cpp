// The route from the entry page, beside its peer:
// - RouteFromPage: the navigation controller's CalculateRoute (the route options read and set, the progress dialog,
//   the Recent list written, the route handed to the navigation screen) for 100 addresses of the extract's truth
//   file (osm2base --addresses), the vehicle standing on the B 85 north of Neudrossenfeld; peer: the server's
//   CalculateRoute alone, from the same fix to the same route points, made beforehand. One iteration is the 100
//   routes: the difference of the two over 100 is what the controller adds per route. The navigation screen's drawing
//   runs when its messages are handled, between the routes and outside the measured time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "bench/navigation/bench_device.h"
#include "display/level_engine.h"
#include "foundation/csv_line.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/navigation/destination_resolve.h"
#include "handheld/navigation/nav_controller.h"
#include "handheld/navigation/tour_points.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/positioning/position_holder.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

constexpr size_t kRoutes = 100;
// On the B 85 north of Neudrossenfeld, some 10 km from Bindlach.
constexpr GeoPoint kVehicle{11.49720f, 50.02630f};

struct Destination {
  CityRecordPtr city;
  GeoMoleculePtr street;
  std::u16string number;
  PositionQueryPtr point;  // the route point the controller makes of them
};

// A failed route would open a modal dialog: it is counted instead.
class CountingDialogs : public NavControllerDialogs {
 public:
  int32_t RunWithoutGps(NavWithoutGPSDlg&, HWND) override { return 0; }
  int32_t RunRouteFailure(HWND, int32_t, const std::u16string&, bool) override {
    ++failures;
    return kFailureContinue;
  }
  int failures = 0;
};


CityRecordPtr Town(RetrievalEngine::IRetrievalEngine& engine, const std::u16string& name) {
  for (CityIteratorPtr it = engine.FindCities(MapText(EngineString(name)), 0); it && it->IsValid(); it->Next()) {
    if (CityRecordPtr city = it->Current(); city && city->WideName() == name) return city;
  }
  return {};
}

// Every fourth address of the truth file with a town, a plain number and a street the map finds by its element,
// in the file's order, until there are kRoutes.
std::vector<Destination> Destinations(Onboard::IOnboardServer& server) {
  RouteEnginePtr engine = server.QueryRetrievalEngine();
  std::ifstream in(navigation_bench::AddressesFile());
  std::vector<Destination> destinations;
  std::string line;
  std::getline(in, line);
  for (size_t row = 0; destinations.size() < kRoutes && std::getline(in, line); ++row) {
    const std::vector<std::string> f = SplitCsvLine(line);
    if (row % 4 != 0 || f.size() != 7 || f[0].empty() || f[3].empty() || f[3].size() > 4 ||
        f[3].find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    Destination destination;
    destination.city = Town(*engine, platform::Utf8ToUtf16(f[0]));
    destination.street =
        engine->GetGeoMoleculeByKey(std::stoi(f[4]), MapText(EngineString(platform::Utf8ToUtf16(f[1]))), 0);
    if (!destination.city || !destination.street) continue;
    destination.number = platform::Utf8ToUtf16(f[3]);
    destination.point = StreetRoutePoint(server, MakeAddressObject(destination.street),
                                         HouseNumber{static_cast<uint16_t>(std::stoul(f[3])), 0});
    if (destination.point) destinations.push_back(std::move(destination));
  }
  if (destinations.size() < kRoutes) {
    std::fprintf(stderr, "navigation_bench: %zu of %zu destinations in the truth file\n", destinations.size(), kRoutes);
    std::exit(1);
  }
  return destinations;
}

// The extract's device entered, its server open, the vehicle's fix and the destinations.
struct RouteDevice {
  RouteDevice() {
    const PositionQueryPtr start = server->CreateRoutePointFromValues(kVehicle, -1);
    if (!start) {
      std::fprintf(stderr, "navigation_bench: no street at the vehicle\n");
      std::exit(1);
    }
    fix.fix.longitude = start->GetPosition().x;
    fix.fix.latitude = start->GetPosition().y;
    fix.fix.position_flag = 0;
    fix.fix.satellites = 6;
    fix.fix.hdop = 1.0f;
    fix.matched = start->GetPosition();
    destinations = Destinations(*server);
  }

  platform::ScopedSetting root{"device_root", navigation_bench::DeviceRoot()};
  platform::ScopedSetting program{"program_folder", navigation_bench::DeviceRoot() + "/Travonix"};
  Onboard::IOnboardServerPtr server = navigation_bench::OpenServer(navigation_bench::DeviceRoot());
  GpsData fix;
  std::vector<Destination> destinations;
};

RouteDevice& TheRouteDevice() {
  static RouteDevice device;
  return device;
}

void HandleMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

void BM_RouteFromPage(benchmark::State& state) {
  RouteDevice& device = TheRouteDevice();
  PositionHolder positions;
  positions.Write(device.fix);
  CountingDialogs dialogs;
  NavControllerSetup setup;
  setup.context.server = device.server;
  setup.context.positions = &positions;
  setup.context.engine = LevelEnginePtr(CreateLevelEngine(4096));
  setup.dialogs = &dialogs;
  NavigationController controller(setup, CityRecordPtr());
  controller.Show();
  HandleMessages();
  int failures = 0;
  for (auto _ : state) {
    dialogs.failures = 0;
    for (const Destination& destination : device.destinations) {
      DestinationRecord& record = controller.Record();
      record = DestinationRecord();
      record.city = destination.city;
      record.street = MakeAddressObject(destination.street);
      record.house_number_text = destination.number;
      benchmark::DoNotOptimize(controller.CalculateRoute(true, false));
      state.PauseTiming();
      HandleMessages();
      state.ResumeTiming();
    }
    failures = dialogs.failures;
  }
  controller.Hide(false);
  HandleMessages();
  state.counters["routes"] = static_cast<double>(device.destinations.size());
  state.counters["failed"] = failures;
}
BENCHMARK(BM_RouteFromPage)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_RouteFromPagePeer(benchmark::State& state) {
  RouteDevice& device = TheRouteDevice();
  int failures = 0;
  for (auto _ : state) {
    failures = 0;
    for (const Destination& destination : device.destinations) {
      const RouteResult result = device.server->CalculateRoute(&device.fix, destination.point, false, nullptr);
      failures += result.kind != RouteResultKind::kFound;
    }
  }
  state.counters["routes"] = static_cast<double>(device.destinations.size());
  state.counters["failed"] = failures;
}
BENCHMARK(BM_RouteFromPagePeer)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace
