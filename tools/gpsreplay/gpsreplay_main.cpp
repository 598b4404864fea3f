// gpsreplay: a recorded NMEA file, or a live receiver on a tty, through the GPS component and the map matcher on a
// base map; one line per emitted position.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "display/level_engine.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/positioning/gps_component.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/serial.h"
#include "platform/kernel/settings.h"
#include "tools/common/command_line.h"
#include "tools/common/host_path.h"
#include "tools/common/map_open.h"
#include "tools/drive/drive.h"

namespace {

constexpr char kUsage[] =
    "usage: gpsreplay B FILE.nmea [--speed N] [--route TRUTH.csv] [--snap INI] [--loop]\n"
    "       gpsreplay B --serial DEVICE [--seconds S] [--log]\n"
    "  B          a base map folder (with maps/basemap.lvl) or a level list\n"
    "  FILE.nmea  a recorded drive, fed through the sentence receiver\n"
    "  --speed    replay N times faster than recorded (1: real time), 0.01 to 10000; without it there is no\n"
    "             pacing, and the file goes as fast as the matcher: each fix waits for the position of the one\n"
    "             before it\n"
    "  --route    the pieces of a truth file (mkdrive --truth) as the route being followed\n"
    "  --snap     [Snaping] settings of the map matcher from this ini file\n"
    "  --loop     replay the file again and again instead of once\n"
    "  --serial   a live receiver on this tty (as COM1:); the port's receiver type and rate are detected first\n"
    "  --seconds  how long to listen to the live receiver, 1 to 86400 (default 60)\n"
    "  --log      keep a GPS log (location history) in \\Windows under the device root\n"
    "Prints a header, then per position: utc, fix lon, lat, hdop, matched lon, lat, piece, street, offset (m),\n"
    "heading, speed (km/h), on-street. Exit 0 when done, 1 when the map or the file cannot be opened, 2 for a\n"
    "usage error.\n";

// A hundredth of real time at the slowest (a gap of a second between two fixes waits 100 s), 10000 times at the
// fastest.
constexpr tools::NumberRange kSpeedRange{0.01, 10000};
constexpr tools::NumberRange kSecondsRange{1, 86400, "seconds"};

// The matched point's distance along the piece from its first point.
double OffsetAlong(const drive::StreetPiece* piece, GeoPoint p) {
  if (piece == nullptr) return 0;
  double best = 1e30;
  double offset = 0;
  double walked = 0;
  for (size_t i = 1; i < piece->points.size(); ++i) {
    const GeoPoint a = piece->points[i - 1];
    const GeoPoint b = piece->points[i];
    const GeoPoint q = NearestPointOnSegment(p, b, a);
    const double d = SquaredDistance(q, p);
    if (d < best) {
      best = d;
      offset = walked + GreatCircleDistance(a, q);
    }
    walked += GreatCircleDistance(a, b);
  }
  return offset;
}

struct Printer {
  HandlerList& Links() { return links; }
  void OnPosition(const GpsData* d) {
    std::string name;
    if (d->segment_id >= 0) {
      if (MapObjectHandlePtr object = engine->GetObjectByKey(d->segment_id)) name = object->Name();
    }
    const double offset = d->on_street != 0 ? OffsetAlong(streets->Find(d->segment_id), d->matched) : 0;
    std::lock_guard<std::mutex> lock(mutex);
    std::printf("%u\t%.6f\t%.6f\t%.1f\t%.6f\t%.6f\t%d\t%s\t%.1f\t%d\t%d\t%d\n", d->fix.utc_time, d->fix.longitude,
                d->fix.latitude, d->fix.hdop, d->matched.x, d->matched.y, d->segment_id,
                platform::Cp1252ToUtf8(name).c_str(), offset, d->direction, d->speed, d->on_street);
    std::fflush(stdout);
    ++printed;
    printed_changed.notify_all();
  }
  // Waits until `count` positions are out, or the replay is being closed.
  bool WaitPrinted(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    return printed_changed.wait_for(lock, limit, [&] { return printed >= count || closing; });
  }
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      closing = true;
    }
    printed_changed.notify_all();
  }
  // Runs on the receiver thread after the component queued the fix. The component matches only the newest fix of
  // the ones queued since its dispatch thread last woke and emits one position for them, so a receiver running
  // ahead of the matcher (a loaded machine, a fast replay) would print one line for several fixes. Holding the
  // receiver until the fix's position is out makes every fix a batch of its own: one line per fix.
  struct FixCounter {
    HandlerList& Links() { return links; }
    void OnRecord(const GpsFix*) {
      const size_t n = ++count;
      if (n >= limit && limit > 0) receiver->Stop();
      printer->WaitPrinted(n, std::chrono::seconds(60));
    }
    std::atomic<size_t> count{0};
    size_t limit = 0;
    IGpsReceiver* receiver = nullptr;
    Printer* printer = nullptr;
    HandlerList links;
  };
  LevelEngine* engine = nullptr;
  const drive::StreetMap* streets = nullptr;
  std::mutex mutex;
  std::condition_variable printed_changed;
  size_t printed = 0;
  bool closing = false;
  HandlerList links;
};

const char* kHeader = "utc\tfix_lon\tfix_lat\thdop\tmatched_lon\tmatched_lat\tpiece\tstreet\toffset\theading\tspeed\ton_street\n";

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("gpsreplay", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  tools::SplitArguments split;
  std::string error;
  if (!split.Split(args,
                   {{.name = "--speed"},
                    {.name = "--route"},
                    {.name = "--snap"},
                    {.name = "--loop", .takes_value = false},
                    {.name = "--serial"},
                    {.name = "--seconds"},
                    {.name = "--log", .takes_value = false}},
                   &error)) {
    return tool.UsageError(error);
  }
  const std::vector<std::string>& positional = split.Positional();
  double speed = 0;
  if (const std::string* value = split.Value("--speed")) {
    if (!tools::ParseNumberOption("--speed", *value, kSpeedRange, speed, &error)) return tool.UsageError(error);
  }
  const std::string route_file = split.Value("--route") ? *split.Value("--route") : std::string();
  const std::string snap = split.Value("--snap") ? *split.Value("--snap") : std::string();
  const std::string serial = split.Value("--serial") ? *split.Value("--serial") : std::string();
  int seconds = 60;
  if (const std::string* value = split.Value("--seconds")) {
    int64_t parsed = 0;
    if (!tools::ParseWholeOption("--seconds", *value, kSecondsRange, parsed, &error)) return tool.UsageError(error);
    seconds = static_cast<int>(parsed);
  }
  const bool loop = split.Has("--loop");
  const bool log = split.Has("--log");
  if (positional.size() != (serial.empty() ? 2u : 1u)) {
    return tool.UsageError("B and FILE.nmea (or --serial DEVICE) are needed");
  }

  if (!serial.empty()) {
    // The receiver retries a port that does not answer; one that cannot be opened at all is refused here.
    platform::SetSetting("com.1", serial);
    const HANDLE port = platform::OpenSerialPort(1, GENERIC_READ | GENERIC_WRITE);
    if (port == INVALID_HANDLE_VALUE) return tool.Failure("cannot open the serial port " + serial);
    CloseHandle(port);
  }

  LevelEnginePtr engine = CreateLevelEngine(8 * 1024);
  const std::string list = drive::LevelListOf(positional[0]);
  if (!tools::OpenLevelList(*engine, list, "gpsreplay", &error)) return tool.Failure(error);
  drive::StreetMap streets;
  streets.Load(*engine);
  const six::IntfPtr<ObjectQuerySource> source(engine, static_cast<ObjectQuerySource*>(engine.Get()));
  GpsComponentPtr component = CreateGpsComponent(source);
  if (!component) return tool.Failure("out of memory");
  if (!snap.empty()) component->Matcher()->LoadSettings(tools::WidePath(snap));
  std::unique_ptr<drive::PathRoute> route;
  if (!route_file.empty()) {
    std::ifstream in(route_file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<drive::TruthRow> rows;
    if (!in || !drive::ReadTruth(text.str(), &rows)) return tool.Failure("cannot read the route " + route_file);
    std::vector<drive::PathStep> path;
    for (const drive::TruthRow& row : rows) {
      if (!path.empty() && path.back().piece->id == row.piece_id) continue;
      const drive::StreetPiece* piece = streets.Find(row.piece_id);
      if (piece == nullptr) continue;
      // The piece is driven towards the end the truth's offsets grow to.
      path.push_back({piece, false});
    }
    // Direction per piece from the truth: offsets falling along the piece mean it is driven backwards.
    for (drive::PathStep& step : path) {
      double first = -1;
      double last = -1;
      for (const drive::TruthRow& row : rows) {
        if (row.piece_id != step.piece->id) continue;
        if (first < 0) first = row.offset;
        last = row.offset;
      }
      step.reversed = last < first;
    }
    route = std::make_unique<drive::PathRoute>(path);
    component->SetRoute(route.get());
  }

  Printer printer;
  printer.engine = engine.Get();
  printer.streets = &streets;
  component->position.Connect(&printer, &Printer::OnPosition);
  std::fputs(kHeader, stdout);

  if (!serial.empty()) {
    platform::SetSetting("com.1", serial);
    component->Start(log);
    component->DetectPort(-2);
    SerialGpsReceiverPtr receiver = component->SerialReceiver();
    if (receiver) {
      const SerialPortStatus status = receiver->Status();
      std::fprintf(stderr, "gpsreplay: receiver %s at %d baud on %s\n",
                   platform::Utf16ToUtf8(receiver->Parser().TypeName()).c_str(), status.baud_rate, serial.c_str());
    }
    component->StartDispatchThread();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    component = GpsComponentPtr();
    return 0;
  }

  // One pass of the file: its complete cycles are counted first, with the receiver type whose sentences it holds.
  std::ifstream in(positional[1], std::ios::binary);
  if (!in) return tool.Failure("cannot open the file " + positional[1]);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string recording = bytes.str();
  SentenceGpsReceiverPtr replay = component->UseAlternativeReceiver();
  if (!replay) return tool.Failure("cannot make the sentence receiver");
  const std::u16string settings = MakeProgramPath(u"spgps.ini");
  // The file replay takes the listed type the recording's opening was made with (else the type in use); its cycles
  // in the whole file are the fixes to wait for.
  std::u16string chosen =
      RecordedReceiverType(settings, ListedReceiverTypes(settings),
                           std::string_view(recording).substr(0, SentenceGpsReceiver::kOpeningBytes));
  if (chosen.empty()) chosen = replay->Parser().TypeName();
  size_t cycles = 0;
  uint64_t sentences = 0;
  SentenceSet set;
  set.ReadSentenceDescription(settings, chosen);
  // Line by line: a cycle completes at an end delimiter, and several may sit in one read.
  for (size_t at = 0; at < recording.size();) {
    size_t end = recording.find('\n', at);
    end = end == std::string::npos ? recording.size() : end + 1;
    set.Feed(recording.data() + at, end - at);
    at = end;
    if (set.IsComplete()) {
      ++cycles;
      sentences += set.SentencesSeen();
      set.ResetCycle();
    }
  }
  Printer::FixCounter counter;
  counter.limit = loop ? 0 : cycles;
  counter.receiver = replay.Get();
  counter.printer = &printer;
  replay->record.Connect(&counter, &Printer::FixCounter::OnRecord);
  if (!replay->OpenFile(tools::WidePath(positional[1]))) return tool.Failure("cannot open the file " + positional[1]);
  const float per_cycle = cycles > 0 ? static_cast<float>(sentences) / static_cast<float>(cycles) : 2.0f;
  replay->SetReplayRate(speed > 0 ? static_cast<float>(speed) * per_cycle : 0.0f);
  component->StartDispatchThread();
  if (loop) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
  }
  // One pass: done when the last fix's position is out (the receiver stops itself after that fix).
  while (cycles > 0 && !printer.WaitPrinted(cycles, std::chrono::seconds(60))) {
  }
  printer.Close();
  component = GpsComponentPtr();
  return 0;
}
