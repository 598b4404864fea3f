// The client's route, guidance, GPS, traffic and map commands.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/positioning/gps_demo_writer.h"
#include "tools/navserver_cli/client_words.h"
#include "tools/navserver_cli/navserver_client.h"

namespace navserver {

namespace {

// A host file named on the command line as the handheld's wide functions reach it: relative to the working folder,
// since a wide path with a leading separator starts at the device root. "./" keeps a name such as "C:x" from being
// read as a drive.
std::u16string HostFileForDevice(const std::string& file) {
  std::error_code code;
  std::filesystem::path relative = std::filesystem::relative(std::filesystem::absolute(file, code),
                                                             std::filesystem::current_path(code), code);
  // The error_code overloads report a failure instead of throwing, so a path that cannot be made
  // relative leaves an error or an empty result here and the name goes on as it was typed.
  if (code || relative.empty()) relative = file;
  std::string text = relative.string();
  // Run from /work, both "logs/a.txt" and "/work/logs/a.txt" end up as "./logs/a.txt". A name that
  // stayed absolute gets no prefix.
  if (relative.is_relative()) text = "./" + text;
  return platform::Utf8ToUtf16(text);
}

}  // namespace

// Like the other commands here, it checks its words before it asks for the server, so a malformed
// line is a usage error even while the server is closed, and nothing has changed by then.
CommandError NavServerClient::Options(const std::vector<std::string>& words) {
  if (words.size() < 2 || (words[1] != "fastest" && words[1] != "shortest")) {
    return CommandError::Usage("options fastest|shortest [--vehicle N]");
  }
  // Empty means that --vehicle was not given and the server's present vehicle type stays; a plain
  // 0 could not tell this from "--vehicle 0".
  std::optional<int32_t> vehicle;
  for (size_t i = 2; i < words.size(); ++i) {
    double value = 0;
    // The index test comes first, so a trailing --vehicle never reads past the words. A value that
    // does not fit also lands in the else branch: "--vehicle 300" is answered with "unknown option
    // --vehicle".
    if (words[i] == "--vehicle" && i + 1 < words.size() && ParseNumberIn(words[i + 1], 0, 255, value) &&
        value == std::floor(value)) {
      vehicle = static_cast<int32_t>(value);
      ++i;
    } else {
      return CommandError::Usage("unknown option " + words[i]);
    }
  }
  if (CommandError error = NeedServer(); error.Failed()) return error;
  // The options are read, changed and written back whole, so the fields this command does not name
  // keep their values.
  RouteOptions options = m_server->GetRouteOptions();
  options.route_type = words[1] == "shortest" ? 0 : 1;
  if (vehicle) options.vehicle_type = *vehicle;
  m_server->SetRouteOptions(options);
  return {};
}

CommandError NavServerClient::Guidance(const std::vector<std::string>& words) {
  double language = 0, miles = 0, muting = 0;
  // Whole values the record's fields hold; the server judges what they mean.
  if (words.size() != 4 || !ParseNumberIn(words[1], 0, INT32_MAX, language) ||
      !ParseNumberIn(words[2], 0, INT32_MAX, miles) || !ParseNumberIn(words[3], 0, INT32_MAX, muting)) {
    return CommandError::Usage("guidance LANGUAGE MILES MUTING");
  }
  if (CommandError error = NeedServer(); error.Failed()) return error;
  Onboard::GuidanceSettingsRecord record;
  // The upper bound of INT32_MAX in the checks above keeps these three conversions from double
  // within the range of int32_t.
  record.language = static_cast<int32_t>(language);
  record.miles = static_cast<int32_t>(miles);
  record.radio_muting = static_cast<int32_t>(muting);
  m_server->SetGuidanceSettings(&record);
  return {};
}

CommandError NavServerClient::Destination(const std::vector<std::string>& words) {
  if (words.size() >= 2 && words[1] == "address") return AddressDestination(words);
  GeoPoint point;
  if (words.size() != 3 || words[1] != "point" || !ParsePoint(words[2], point)) {
    return CommandError::Usage("dest point LON,LAT | dest address CITY STREET [NUMBER]");
  }
  if (CommandError error = NeedServer(); error.Failed()) return error;
  // The result replaces m_destination before it is tested, so a refused point also drops the
  // earlier destination, and a following route command answers that there is none.
  m_destination = m_server->CreateRoutePointFromValues(point, -1);
  if (!m_destination) return "no route point at " + words[2];
  m_destination_point = point;
  m_has_destination_point = true;
  m_out << "dest\t" << Degrees(point) << "\n";
  return {};
}

// Besides printing, it records where the route ends for the arrival check. It uses m_server
// untested, so callers pass NeedServer first, and it takes m_lock itself, so they must not hold
// it.
void NavServerClient::PrintRoute(const RouteResult& result) {
  m_out << "kind\t" << RouteKindNumber(result.kind) << " (" << KindMeaning(result.kind) << ")\tlength\t" << result.length
        << " m\ttime\t" << result.duration << " s\n";
  // A result without a route gives an empty cursor: the loop is skipped, has_end stays false, and
  // only the kind line is printed.
  RouteCursorPtr cursor = result.route ? result.route->Rewind() : RouteCursorPtr();
  bool has_end = false;
  GeoPoint end;
  const RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  for (; cursor && cursor->IsValid(); cursor->Next()) {
    const RouteItem& item = cursor->Current();
    std::string name;
    // Names are an extra: without an engine, or for a link it does not know, the name column stays
    // empty and the item is still printed.
    if (engine) {
      if (MapObjectHandlePtr object = engine->GetObjectByKey(item.link_id)) name = U8(object->NameText());
    }
    m_out << "item\t" << item.link_id << "\t" << name << "\t" << item.length << "\n";
    // Items without a shape leave the end alone, so after the loop it is the last point of the
    // last item that has one.
    if (!item.shape.empty()) {
      end = item.shape.back();
      has_end = true;
    }
  }
  if (has_end) m_out << "end\t" << Degrees(end) << "\n";
  // The point and its flag change under one lock, so the dispatch thread cannot pair a new point
  // with an old flag. The lock is taken only now, after the server calls and the printing.
  std::lock_guard<std::mutex> guard(m_lock);
  m_route_end = end;
  m_has_route_end = has_end;
}

CommandError NavServerClient::Route(const std::vector<std::string>& words) {
  static const char kForm[] = "route [--from LON,LAT | --from-gps] [--jam-notice] [--vias N FILE]";
  // Where the vehicle starts: nowhere (the routing module's empty start), a point the server places on a street, or
  // the GPS component's matched position. The last of --from and --from-gps counts.
  enum class Start { kNone, kPoint, kGps } from = Start::kNone;
  GeoPoint point;
  bool jam_notice = false;
  size_t vias = 0;
  std::string vias_file;
  for (size_t i = 1; i < words.size(); ++i) {
    double count = 0;
    if (words[i] == "--vias") {
      // The first test makes sure that both N and FILE follow; the comparison with floor refuses a
      // fraction such as 2.5.
      if (i + 2 >= words.size() || !ParseNumber(words[i + 1], count) || count < 1 || count > 1000 ||
          count != std::floor(count)) {
        return CommandError::Usage("route --vias N FILE (N from 1 to 1000)");
      }
      vias = static_cast<size_t>(count);
      vias_file = words[i + 2];
      i += 2;
    } else if (words[i] == "--from") {
      if (i + 1 >= words.size()) return CommandError::Usage(kForm);
      if (!ParsePoint(words[i + 1], point)) return CommandError::Usage(tools::LonLatRefusal("--from", words[i + 1]));
      from = Start::kPoint;
      ++i;
    } else if (words[i] == "--from-gps") {
      from = Start::kGps;
    } else if (words[i] == "--jam-notice") {
      jam_notice = true;
    } else {
      return CommandError::Usage(kForm);
    }
  }
  if (CommandError error = NeedServer(); error.Failed()) return error;
  if (!m_destination) return "no destination (dest point LON,LAT)";
  {
    // Arrival is cleared before the calculation, so an earlier drive's arrival does not count for
    // the new route. The block ends the lock at once, since receivers need it and PrintRoute locks
    // it again, which a std::mutex does not allow while it is held.
    std::lock_guard<std::mutex> guard(m_lock);
    m_arrived = false;
  }
  RouteResult result;
  if (from == Start::kPoint) {
    result = m_server->CalculateRouteFromPoint(point, m_destination, jam_notice, nullptr);
  } else {
    // Without --from-gps a cleared position: the routing module's empty start.
    GpsData start;
    start.Clear();
    if (from == Start::kGps) start = m_server->GetPosition();
    result = m_server->CalculateRoute(&start, m_destination, jam_notice, nullptr);
  }
  // Events queued up to this point are printed first, so they stand ahead of the route's own lines
  // and not among them.
  Drain();
  PrintRoute(result);
  // The vias come last: when their file fails, the command fails, but the route has been printed
  // and its end recorded.
  if (vias > 0) return WriteVias(result, vias, vias_file);
  return {};
}

// Joins the items' shapes into one line, measures it, then walks it once and interpolates each
// point. The points divide the route into count + 1 equal parts and leave out both ends: on 900 m
// with count 2 they lie at 300 m and 600 m.
CommandError NavServerClient::WriteVias(const RouteResult& result, size_t count, const std::string& file) {
  std::vector<GeoPoint> shape;
  for (RouteCursorPtr cursor = result.route ? result.route->Rewind() : RouteCursorPtr(); cursor && cursor->IsValid();
       cursor->Next()) {
    for (const GeoPoint& point : cursor->Current().shape) {
      // Where one item ends at the point where the next begins, the point is kept once, so the
      // joint adds no piece of zero length.
      if (shape.empty() || !(shape.back() == point)) shape.push_back(point);
    }
  }
  // The walk below reads shape[0] and shape[1] straight away. Testing before the file is opened
  // also keeps an existing file from being truncated when there is no route.
  if (shape.size() < 2) return "no route to place vias on";
  double total = 0.0;
  for (size_t i = 1; i < shape.size(); ++i) total += GreatCircleDistance(shape[i - 1], shape[i]);
  std::ofstream out(file, std::ios::trunc);
  if (!out) return "cannot write " + file;
  // walked is the length of the pieces that lie wholly before segment. Since wanted grows with k,
  // both carry over from one point to the next and the walk never goes back.
  double walked = 0.0;
  size_t segment = 1;
  for (size_t k = 1; k <= count; ++k) {
    const double wanted = total * static_cast<double>(k) / static_cast<double>(count + 1);
    double piece = GreatCircleDistance(shape[segment - 1], shape[segment]);
    // With pieces of 100, 300 and 200 m and one via, wanted is 300: the first piece is passed,
    // walked becomes 100, and the second piece holds the point. The size test stops at the last
    // piece, so rounding in the sums cannot lead past the shape.
    while (segment + 1 < shape.size() && walked + piece < wanted) {
      walked += piece;
      ++segment;
      piece = GreatCircleDistance(shape[segment - 1], shape[segment]);
    }
    // In that example the share is (300 - 100) / 300, about 0.67 of the second piece. The cap
    // keeps rounding from overshooting the piece's end, and a piece of zero length gives its start
    // instead of a division by zero.
    const float share = piece > 0.0 ? static_cast<float>(std::min(1.0, (wanted - walked) / piece)) : 0.0f;
    const GeoPoint point = shape[segment - 1] + (shape[segment] - shape[segment - 1]) * share;
    out << "--via " << Degrees(point) << "\n";
  }
  // Buffered output may reach the disk only on closing, so the stream is tested after it; a full
  // disk would otherwise pass as success.
  out.close();
  if (!out) return "cannot write " + file;
  m_out << "vias\t" << count << "\t" << file << "\n";
  return {};
}

CommandError NavServerClient::Between(const std::vector<std::string>& words) {
  GeoPoint from, to;
  if (words.size() != 3) return CommandError::Usage("between FROM TO");
  if (!ParsePoint(words[1], from)) return CommandError::Usage(tools::LonLatRefusal("between's FROM", words[1]));
  if (!ParsePoint(words[2], to)) return CommandError::Usage(tools::LonLatRefusal("between's TO", words[2]));
  if (CommandError error = NeedServer(); error.Failed()) return error;
  // The two points are made for this call alone; m_destination is untouched, so a later route
  // command still leads to the place that dest set.
  const RouteResult result = m_server->CalculateRouteBetween(m_server->CreateRoutePointFromValues(from, -1),
                                                             m_server->CreateRoutePointFromValues(to, -1), nullptr);
  Drain();
  bool had_end = false;
  GeoPoint end;
  {
    // PrintRoute overwrites the recorded end, so it is saved here and put back afterwards;
    // otherwise arrival would be judged by this side calculation. The block frees the lock before
    // PrintRoute takes it.
    std::lock_guard<std::mutex> guard(m_lock);
    had_end = m_has_route_end;
    end = m_route_end;
  }
  PrintRoute(result);
  // The route followed stays the previous one.
  std::lock_guard<std::mutex> guard(m_lock);
  m_has_route_end = had_end;
  m_route_end = end;
  return {};
}

CommandError NavServerClient::MultiLeg(const std::vector<std::string>& words) {
  if (words.size() < 3) return CommandError::Usage("multileg P1 P2 [P...]");
  // Word i fills slot i - 1, as word 0 is the command. All points are parsed before the server is
  // asked for anything, so one bad point stops the whole command.
  std::vector<GeoPoint> through(words.size() - 1);
  for (size_t i = 1; i < words.size(); ++i) {
    if (!ParsePoint(words[i], through[i - 1])) return CommandError::Usage(tools::LonLatRefusal("multileg", words[i]));
  }
  if (CommandError error = NeedServer(); error.Failed()) return error;
  std::vector<PositionQueryPtr> points;
  for (const GeoPoint& point : through) points.push_back(m_server->CreateRoutePointFromValues(point, -1));
  const std::vector<RouteResult> legs = m_server->CalculateMultiLeg(points, nullptr);
  Drain();
  // Only a summary of each leg is printed, without PrintRoute, so the recorded route end stays as
  // it was.
  for (const RouteResult& leg : legs) {
    m_out << "leg\t" << RouteKindNumber(leg.kind) << " (" << KindMeaning(leg.kind) << ")\t" << leg.length << " m\n";
  }
  return {};
}

CommandError NavServerClient::Block(const std::vector<std::string>& words) {
  double metres = 0;
  // The limit of 1e7 keeps the later conversion to int32_t in range; a fraction is cut off there,
  // 250.9 becoming 250. A third word can only be --recalculate, which is why the call below just
  // tests the count.
  if (words.size() < 2 || !ParseNumber(words[1], metres) || metres < 0 || metres > 1e7 ||
      (words.size() == 3 && words[2] != "--recalculate") || words.size() > 3) {
    return CommandError::Usage("block METRES [--recalculate]");
  }
  if (CommandError error = NeedServer(); error.Failed()) return error;
  const std::vector<int32_t> block =
      m_server->RecalculateRoute(static_cast<int32_t>(metres), nullptr, words.size() == 3);
  Drain();
  m_out << "block\t" << block.size();
  // References are printed as unsigned numbers, so one with the top bit set does not appear
  // negative: -1 would read 4294967295.
  for (int32_t reference : block) m_out << "\t" << static_cast<uint32_t>(reference);
  m_out << "\n";
  return {};
}

CommandError NavServerClient::Advice() {
  if (CommandError error = NeedServer(); error.Failed()) return error;
  const guidance::AdvicePtr advice = m_server->GetAdvice();
  m_out << "advice\t" << (!advice ? "empty" : advice->HasContent() ? "content" : "no content");
  if (advice) {
    // The text column appears only when the advice yields a spoken form; otherwise the line ends
    // after its state.
    if (guidance::SpokenAdvicePtr spoken = advice->CreateSpokenAdvice()) m_out << "\t" << U8(spoken->GetText());
  }
  m_out << "\n";
  return {};
}

CommandError NavServerClient::GpsFile(const std::vector<std::string>& words) {
  double rate = 1;
  if (words.size() != 2 &&
      !(words.size() == 4 && words[2] == "--rate" && ParseNumberIn(words[3], 0.01, 10000, rate))) {
    return CommandError::Usage("gps-file FILE [--rate N] (N from 0.01 to 10000)");
  }
  if (CommandError error = NeedServer(); error.Failed()) return error;
  SentenceGpsReceiverPtr receiver = m_server->UseAlternativeGpsReceiver();
  if (!receiver) return "no sentence receiver";
  // Asking for another file on the same receiver keeps the existing connection, so OnReplayFix is
  // not connected twice. A different receiver first has the old replay released.
  if (receiver != m_replay) {
    ReleaseReplay();
    receiver->record.Connect(this, &NavServerClient::OnReplayFix);
  }
  {
    // This state must be in place before OpenFile: fixes reach OnReplayFix on the replay's own
    // thread, which reads the rate and the release flag under this lock.
    std::lock_guard<std::mutex> guard(m_lock);
    m_replay = receiver;
    m_replay_rate = static_cast<float>(rate);
    m_replay_released = false;
  }
  if (!receiver->OpenFile(HostFileForDevice(words[1]))) {
    return "cannot open " + words[1];
  }
  // Opening a file sets the receiver's own replay rate, so the requested one goes after it (on the fake clock only
  // from the replay's thread, see OnReplayFix).
  if (!m_options.fake_clock) receiver->SetReplayRate(static_cast<float>(rate));
  return {};
}

CommandError NavServerClient::GpsDrop() {
  if (CommandError error = NeedServer(); error.Failed()) return error;
  // On the fake clock the replay's thread may be held inside its fix emission, so it is let go
  // before the server drops the receiver.
  ReleaseReplay();
  m_server->DropAlternativeGpsReceiver();
  return {};
}

CommandError NavServerClient::GpsSerial(const std::vector<std::string>& words) {
  double baud = 0;
  // Without --baud the value stays 0, which the test below takes as leaving the settings file
  // alone.
  if (words.size() != 2 && !(words.size() == 4 && words[2] == "--baud" && ParseNumber(words[3], baud) && baud >= 50 &&
                             baud <= 4000000 && baud == std::floor(baud))) {
    return CommandError::Usage("gps-serial DEVICE [--baud N]");
  }
  if (CommandError error = NeedServer(); error.Failed()) return error;
  // The receiver's port 1 is the host's device; the port is opened again once a second until it answers.
  m_serial_port.emplace("com.1", std::filesystem::absolute(words[1]).string());
  if (baud > 0) {
    // The rate goes where a settings page puts it: the receiver's device section of its settings file.
    const std::u16string settings = SpgpsIniPath();
    std::u16string type, device;
    // Two lookups lead to the section: the default receiver's name is itself a section, and its
    // Device entry names the one that holds the rate. With neither entry present, the rate goes to
    // SerialPort.
    IniReadString(type, u"Default GPS", u"GPS", settings, u"NMEA");
    IniReadString(device, type, u"Device", settings, u"SerialPort");
    if (IniWriteInt(device, u"Baud Rate", static_cast<int>(baud), settings) == 0) return "cannot write SPGPS.ini";
  }
  // Back from a replay to the serial receiver, which starts afresh.
  ReleaseReplay();
  m_server->DropAlternativeGpsReceiver();
  return {};
}

CommandError NavServerClient::DemoDrive(const std::vector<std::string>& words) {
  if (words.size() != 2) return CommandError::Usage("demo-drive FILE");
  if (CommandError error = NeedServer(); error.Failed()) return error;
  const RouteCursorPtr route = m_server->GetRoute();
  if (!route) return "no route";
  // The writer gets a bare pointer; the local route keeps the cursor alive and, declared first, is
  // destroyed after the writer.
  GpsDemoWriter writer(route.Get(), platform::Utf8ToUtf16(words[1]));
  if (writer.WriteGpsDemoFile() != 0) return "cannot write the demonstration file " + words[1];
  m_out << "demo-drive\t" << writer.Samples().size() << " seconds\t" << words[1] << "\n";
  return {};
}

CommandError NavServerClient::Position() {
  if (CommandError error = NeedServer(); error.Failed()) return error;
  // Asks the server directly and does not go through the event queue, so the line shows the
  // position at this moment, even when queued position events have not been printed yet.
  const GpsData position = m_server->GetPosition();
  m_out << "position\t" << Degrees(position.matched) << "\t" << position.segment_id << "\t" << position.direction
        << "\n";
  return {};
}

CommandError NavServerClient::Traffic(const std::vector<std::string>& words) {
  if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) return CommandError::Usage("traffic on|off");
  if (CommandError error = NeedServer(); error.Failed()) return error;
  m_server->UseTrafficMessages(words[1] == "on");
  return {};
}

CommandError NavServerClient::TmcFile(const std::vector<std::string>& words) {
  if (words.size() != 2) return CommandError::Usage("tmc-file FILE");
  if (CommandError error = NeedServer(); error.Failed()) return error;
  traffic::TmcReceiverPtr receiver = m_server->GetTmcReceiver();
  if (!receiver) return "no traffic receiver";
  // The temporary string lives until the end of the full expression, so the pointer from c_str()
  // is valid for the whole OpenFile call, but not after it.
  if (!receiver->OpenFile(HostFileForDevice(words[1]).c_str())) return "cannot open " + words[1];
  return {};
}

CommandError NavServerClient::Objects(const std::vector<std::string>& words) {
  static const char kForm[] = "objects X1,Y1,X2,Y2 [--types LOW-HIGH]";
  DegreeRect rect;
  int32_t low = -1, high = -1;
  if (words.size() < 2) return CommandError::Usage(kForm);
  // Two corners, each a point by the one LON,LAT rule.
  const size_t first_comma = words[1].find(',');
  // The second comma parts the corners: "4.1,52.0,4.2,52.1" becomes "4.1,52.0" and "4.2,52.1".
  // Fewer than two commas give npos and so a usage error.
  const size_t middle = first_comma == std::string::npos ? first_comma : words[1].find(',', first_comma + 1);
  if (middle == std::string::npos || !tools::ParseLonLat(words[1].substr(0, middle), rect.x1, rect.y1) ||
      !tools::ParseLonLat(words[1].substr(middle + 1), rect.x2, rect.y2)) {
    return CommandError::Usage(kForm);
  }
  if (words.size() == 4 && words[2] == "--types") {
    char end = 0;
    // The trailing %c catches leftovers: "3-7" converts two fields and passes, "3-7x" converts
    // three and is refused. For 3-7 the query then gets 3 and 8.
    if (std::sscanf(words[3].c_str(), "%d-%d%c", &low, &high, &end) != 2 || low > high) {
      return CommandError::Usage("--types LOW-HIGH");
    }
    ++high;  // both ends included: the engine's range is half-open
  } else if (words.size() != 2) {
    return CommandError::Usage(kForm);
  }
  if (CommandError error = NeedServer(); error.Failed()) return error;
  const RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  if (!engine) return "no engine";
  ObjectQuerySource& source = *engine;
  size_t count = 0;
  for (ResultSetIteratorPtr it = source.QueryObjects(rect, low, high); it && it->IsValid(); it->Next()) {
    const DegreeRect box = it->BoundsDegrees();
    char text[160];
    std::snprintf(text, sizeof text, "%u\t%u\t%.6f,%.6f,%.6f,%.6f", it->CurrentId(), it->TypeCode(), box.x1, box.y1,
                  box.x2, box.y2);
    // An object that cannot be fetched by its key is still listed and counted, with an empty name.
    const MapObjectHandlePtr object = engine->GetObjectByKey(static_cast<int32_t>(it->CurrentId()));
    m_out << "object\t" << text << "\t" << (object ? U8(object->NameText()) : std::string()) << "\n";
    ++count;
  }
  m_out << "objects\t" << count << "\n";
  return {};
}

CommandError NavServerClient::Object(const std::vector<std::string>& words) {
  double id = 0;
  // The bounds keep the conversion to int32_t in range; negative keys are refused as a usage
  // error.
  if (words.size() != 2 || !ParseNumber(words[1], id) || id < 0 || id > 2147483647.0) {
    return CommandError::Usage("object ID");
  }
  if (CommandError error = NeedServer(); error.Failed()) return error;
  const RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  // A missing engine and an unknown key both give an empty handle, so they end in the same answer.
  MapObjectHandlePtr object = engine ? engine->GetObjectByKey(static_cast<int32_t>(id)) : MapObjectHandlePtr();
  if (!object) return "no object " + words[1];
  std::vector<std::pair<float, float>> points;
  object->ShapePoints(points);
  m_out << "object\t" << words[1] << "\t" << U8(object->NameText()) << "\t" << points.size() << " points\n";
  return {};
}

}  // namespace navserver
