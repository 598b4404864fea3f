// guidecli: the spoken guidance over a base map or an extract, as test tooling. Everything runs in the handheld
// builds of the map engine, the level engine and the routing module (UTF-16 texts), as on the device.
//
// Opening a map folder B follows the rule of the routing tools: B/maps/basemap.lvl of a base map, else
// B/maps/mapa.lvl of an extract, with the routing network of B/kwa/mapa.rd.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/level_engine.h"
#include "handheld/guidance/advisor.h"
#include "handheld/guidance/speech_output.h"
#include "handheld/guidance/vocabulary.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "routing/calculation/route_calculator.h"
#include "routing/network/routing_module.h"
#include "tools/common/command_line.h"

namespace {

const char kUsage[] =
    "Usage: guidecli junctions B --from LON,LAT --to LON,LAT [--config DIR]\n"
    "       guidecli drive B --from LON,LAT --to LON,LAT --language german|english [--wav out.wav] [--miles]\n"
    "                [--heading DEG] [--config DIR]\n"
    "       guidecli speak SCRIPT --language german|english [--wav out.wav]\n"
    "  B          a base-map folder (maps/basemap.lvl or maps/mapa.lvl, and kwa/mapa.rd)\n"
    "  junctions  prints, for every route item, the junction the guidance finds at its end and why\n"
    "  drive      drives the route one position per second and prints and speaks every advice\n"
    "  speak      speaks one word script\n"
    "  --config   the guidance configuration (default <program folder>/CONFIGFILES/)\n"
    "  --wav      writes the speech to a WAV file instead of the platform's audio output\n"
    "  --miles    distances in yards and miles\n"
    "  --heading  starts from a vehicle heading DEG (0 north, clockwise), as after a recalculation\n";

std::string U8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }
std::u16string U16(const std::string& text) { return platform::Utf8ToUtf16(text); }

bool ParsePoint(const std::string& text, GeoPoint& point) {
  double lon = 0, lat = 0;
  char comma = 0;
  std::istringstream in(text);
  if (!(in >> lon >> comma >> lat) || comma != ',') return false;
  point = GeoPoint{static_cast<float>(lon), static_cast<float>(lat)};
  return true;
}

struct Session {
  LevelEnginePtr engine;
  RouteEnginePtr interface;
  RoutingModulePtr module;
  RouteResult route;

  ~Session() {
    route = RouteResult();
    module = RoutingModulePtr();
    interface = RouteEnginePtr();
    if (engine) engine->Close();
  }
};

// Opens B and calculates the route; an error text on failure.
std::string OpenAndRoute(const std::string& folder, GeoPoint from, GeoPoint to, std::optional<double> heading,
                         Session& session) {
  namespace fs = std::filesystem;
  std::string level_list;
  for (const char* name : {"/maps/basemap.lvl", "/maps/mapa.lvl"}) {
    std::error_code code;
    if (fs::is_regular_file(folder + name, code)) {
      level_list = folder + name;
      break;
    }
  }
  if (level_list.empty()) return "the folder " + folder + " has neither maps/basemap.lvl nor maps/mapa.lvl";
  session.engine = CreateLevelEngine(8 * 1024);
  if (!session.engine || !session.engine->Open(U16(level_list)) || !session.engine->HasMaps()) {
    return "cannot open the level list " + level_list;
  }
  session.interface = RouteEnginePtr(session.engine);
  session.module = CreateRoutingModule(session.interface, [] { return CreateRouteCalculator(); });
  std::string description = folder + "/kwa/mapa.rd";
  if (!session.module || !session.module->OpenNetwork(U16(description))) {
    return "cannot open the routing network " + description;
  }
  PositionQueryPtr destination = session.module->CreatePositionQueryForPoint(to, -1);
  if (heading) {
    // A vehicle at the start heading that way: a short segment along the heading.
    double radians = *heading * 3.14159265358979 / 180.0;
    GeoPoint ahead{from.x + static_cast<float>(std::sin(radians) * 0.0002),
                   from.y + static_cast<float>(std::cos(radians) * 0.0002)};
    MatchedPosition vehicle;
    vehicle.position = from;
    vehicle.matched_point = from;
    vehicle.segment_start = from;
    vehicle.segment_end = ahead;
    session.route = session.module->CalculateRoute(vehicle, destination, 0, nullptr, -1);
  } else {
    PositionQueryPtr start = session.module->CreatePositionQueryForPoint(from, -1);
    session.route = session.module->CalculateRouteEx(start, destination, nullptr);
  }
  if (session.route.kind != kRouteFound || !session.route.route) return "no route found";
  return {};
}

std::u16string ConfigFolder(const std::string* option) {
  std::string folder = option ? *option : platform::ProgramFolder() + "/CONFIGFILES";
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += "/";
  return U16(folder);
}

int Junctions(const tools::Tool& tool, Session& session, const std::u16string& config) {
  guidance::GuidanceSettings settings;
  guidance::Advisor advisor(session.interface, session.route, config, settings);
  guidance::JunctionAnalyser analyser;
  analyser.Configure(guidance::GuidanceConfiguration::Instance().General());
  analyser.SetRetrievalEngine(session.interface);
  analyser.SetRoute(session.route);
  const guidance::DecisionTableSet& tables = guidance::DecisionTableSet::Instance();
  RouteCursorPtr walk = session.route.route->Rewind();
  if (!walk) return tool.Failure("the route has no items");
  std::printf("index\telement\tfrom -> to\tlength\tkind\tangle\tdirection\tconditions\tresult\ticon\n");
  for (int index = 0; walk->IsValid(); walk->Next(), ++index) {
    guidance::StreetItem item = guidance::StreetItem::From(walk->Current());
    std::u16string kind = analyser.AnalyseJunction(item);
    guidance::JunctionRecord record;
    record.kind = kind;
    std::string conditions;
    for (const std::u16string& condition : tables.ConditionsOf(kind)) {
      std::u16string value = analyser.GetConditionValue(condition);
      record.parameters.emplace(condition, value);
      conditions += U8(condition) + "=" + U8(value) + " ";
    }
    std::u16string result = kind == guidance::words::kIgnoreJunction ? u"" : tables.Evaluate(record);
    RouteCursorPtr here = walk->Clone();
    std::printf("%d\t%d\t%s -> %s\t%d\t%s\t%.0f\t%s\t%s\t%s\t%d\n", index, item.element_id,
                U8(analyser.GetItemField(here, u"FromStreet")).c_str(), U8(analyser.GetItemField(here, u"ToStreet")).c_str(),
                item.length, U8(kind).c_str(), static_cast<double>(analyser.Angle()), U8(analyser.Direction()).c_str(),
                conditions.c_str(), U8(result).c_str(), analyser.IconCode());
  }
  return tools::kExitSuccess;
}

// Opens the speech output on <program folder>/sound/; null (logged) when the voice archive is missing.
std::unique_ptr<guidance::SpeechOutput> OpenSpeech(const std::string& language) {
  auto output = std::make_unique<guidance::SpeechOutput>();
  std::u16string folder = U16(platform::ProgramFolder() + "/sound/");
  if (!output->Open(folder, U16(language))) {
    std::cerr << "guidecli: voice archive " << platform::ProgramFolder() << "/sound/" << language
              << "_sound.vxa missing: speech off\n";
    return nullptr;
  }
  return output;
}

double WavSeconds(const std::string& path) {
  std::error_code code;
  uintmax_t size = std::filesystem::file_size(path, code);
  return code || size < 44 ? 0.0 : static_cast<double>(size - 44) / 44100.0;
}

int Drive(const tools::Tool& tool, Session& session, const std::u16string& config, const std::string& language,
          bool miles, const std::string* wav) {
  guidance::GuidanceSettings settings;
  settings.sentence_column = language == "english" ? 1 : 0;
  settings.distance_column = miles ? 1 : 0;
  guidance::AdvisorHolderPtr holder = guidance::CreateAdvisorHolder(session.interface, session.route, config, settings);
  if (!holder) return tool.Failure("out of memory");
  std::unique_ptr<guidance::SpeechOutput> speech = OpenSpeech(language);
  RouteCursorPtr cursor = session.route.route->Rewind();
  int second = 0;
  std::u16string last_script;
  std::printf("time\tdistance\ticon\tsentence\ttext\tto street\tscript\n");
  for (; cursor && cursor->IsValid(); cursor->Next()) {
    RouteItem item = cursor->Current();
    std::vector<GeoPoint> shape;
    cursor->GetLinkShape(item, shape);
    if (shape.size() < 2) continue;
    double speed = item.travel_time > 0 ? static_cast<double>(item.length) / item.travel_time : 10.0;
    double along = 0.0, total = 0.0;
    std::vector<double> lengths;
    for (size_t i = 1; i < shape.size(); ++i) {
      lengths.push_back(GreatCircleDistance(shape[i - 1], shape[i]));
      total += lengths.back();
    }
    for (; along < total; along += speed, ++second) {
      // The position `along` metres into the item, on its shape.
      double rest = along;
      size_t segment = 0;
      while (segment + 1 < lengths.size() && rest > lengths[segment]) rest -= lengths[segment++];
      float f = lengths[segment] > 0 ? static_cast<float>(rest / lengths[segment]) : 0.0f;
      GeoPoint at = shape[segment] + (shape[segment + 1] - shape[segment]) * f;
      GpsData position;
      position.matched = at;
      position.segment_id = item.link_id;
      guidance::AdvicePtr advice = holder->CreateAdvice(position, cursor->Clone(), false);
      if (!advice || !advice->HasContent()) continue;
      guidance::SpokenAdvicePtr spoken = advice->CreateSpokenAdvice();
      std::u16string script = spoken->GetScript();
      script = script.substr(0, script.find(u'@'));
      if (script.find_first_not_of(u' ') == std::u16string::npos || script == last_script) continue;
      last_script = script;
      std::u16string text = spoken->GetText();
      text = text.substr(0, text.find(u'@'));
      std::printf("%d\t%d\t%d\t%s\t%s\t\u2192 %s\t%s\n", second, spoken->GetDistance(), spoken->GetIcon(),
                  U8(advice->Current().junction_kind.Text()).c_str(), U8(text).c_str(), U8(spoken->GetToStreet()).c_str(),
                  U8(script).c_str());
      if (speech) speech->Speak(script);
    }
  }
  if (speech) speech->Close();
  if (wav) std::printf("wav\t%s\t%.2f s\n", wav->c_str(), WavSeconds(*wav));
  return tools::kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("guidecli", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  tools::SplitArguments split;
  std::string error;
  if (!split.Split(args,
                   {{"--from"}, {"--to"}, {"--language"}, {"--wav"}, {"--miles", false}, {"--heading"}, {"--config"}},
                   &error)) {
    return tool.UsageError(error);
  }
  const std::vector<std::string>& positional = split.Positional();
  if (positional.size() != 2) return tool.UsageError("a command and its argument expected");
  const std::string& command = positional[0];
  const std::string* language = split.Value("--language");
  if (language && *language != "german" && *language != "english") return tool.UsageError("--language german or english");
  // The speech goes to the WAV file, written as fast as it is decoded.
  std::optional<platform::ScopedSetting> sink, file, pace;
  if (const std::string* wav = split.Value("--wav")) {
    std::filesystem::remove(*wav);
    sink.emplace("audio", "wav");
    file.emplace("audio.wav", *wav);
    pace.emplace("audio.pace", "none");
  }
  if (command == "speak") {
    if (!language) return tool.UsageError("speak needs --language");
    std::unique_ptr<guidance::SpeechOutput> speech = OpenSpeech(*language);
    if (!speech) return tools::kExitFailure;
    speech->Speak(U16(positional[1]));
    speech->Close();
    if (const std::string* wav = split.Value("--wav")) std::printf("wav\t%s\t%.2f s\n", wav->c_str(), WavSeconds(*wav));
    return tools::kExitSuccess;
  }
  if (command != "junctions" && command != "drive") return tool.UsageError("unknown command " + command);
  GeoPoint from, to;
  const std::string* from_text = split.Value("--from");
  const std::string* to_text = split.Value("--to");
  if (!from_text || !to_text || !ParsePoint(*from_text, from) || !ParsePoint(*to_text, to)) {
    return tool.UsageError("--from LON,LAT and --to LON,LAT needed");
  }
  std::optional<double> heading;
  if (const std::string* value = split.Value("--heading")) heading = std::atof(value->c_str());
  Session session;
  std::string failure = OpenAndRoute(positional[1], from, to, heading, session);
  if (!failure.empty()) return tool.Failure(failure);
  std::u16string config = ConfigFolder(split.Value("--config"));
  if (command == "junctions") return Junctions(tool, session, config);
  if (!language) return tool.UsageError("drive needs --language");
  return Drive(tool, session, config, *language, split.Has("--miles"), split.Value("--wav"));
}
