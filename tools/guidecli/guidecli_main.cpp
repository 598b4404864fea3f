// guidecli: the spoken guidance over a base map or an extract, as test tooling. Everything runs in the handheld
// builds of the map engine, the level engine and the routing module (UTF-16 texts), as on the device.
//
// Opening a map folder and the simulated drive are in guide_session.h.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/level_engine.h"
#include "handheld/guidance/advisor.h"
#include "handheld/guidance/guidance_configuration.h"
#include "handheld/guidance/speech_output.h"
#include "handheld/guidance/vocabulary.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "routing/access/routing_module.h"
#include "tools/common/command_line.h"
#include "tools/common/lon_lat.h"
#include "tools/guidecli/guide_session.h"

namespace {

// Shown for usage errors. The list of options here and the list handed to split.Split in main are
// kept by hand, so a new option has to go into both, and one that belongs to a single route also
// into the list in RunRouteFile.
const char kUsage[] =
    "Usage: guidecli junctions B --from LON,LAT --to LON,LAT [--heading DEG] [--to-street] [--config DIR]\n"
    "       guidecli drive B --from LON,LAT --to LON,LAT --language german|english [--wav out.wav] [--miles]\n"
    "                [--heading DEG] [--to-street] [--config DIR]\n"
    "       guidecli speak SCRIPT --language german|english [--wav out.wav]\n"
    "       guidecli routes OUT B... [--config DIR]\n"
    "  B          a base-map folder (maps/basemap.lvl or maps/mapa.lvl, and kwa/mapa.rd)\n"
    "  junctions  prints, for every route item, the junction the guidance finds at its end and why, and the name\n"
    "             of the intersection the item crosses\n"
    "  drive      drives the route one position per second and prints and speaks every advice\n"
    "  speak      speaks one word script\n"
    "  routes     for every route file B/routes/R.args (the --from, --to, --heading and --to-street of one\n"
    "             route), writes what junctions and the drives in German and English print to\n"
    "             OUT/<B's name>_R_junctions.txt,\n"
    "             _german.txt and _english.txt, and the speech to _german.wav and _english.wav\n"
    "  --config   the guidance configuration (default <program folder>/CONFIGFILES/)\n"
    "  --wav      writes the speech to a WAV file instead of the platform's audio output\n"
    "  --miles    distances in yards and miles\n"
    "  --heading  starts from a vehicle heading DEG (0 north, clockwise; 0 to 360), as after a recalculation\n"
    "  --to-street  the destination is the street nearest to --to (an address without a house number)\n";

std::string U8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }
std::u16string U16(const std::string& text) { return platform::Utf8ToUtf16(text); }

bool ParsePoint(const std::string& text, GeoPoint& point) { return tools::ParseLonLat(text, point.x, point.y); }

// The result ends in a separator whether the folder came from the option or is the default. With
// --config cfg the result is cfg/, while cfg/ and a name ending in a backslash stay as they are.
std::u16string ConfigFolder(const std::string* option) {
  std::string folder = option ? *option : platform::ProgramFolder() + "/CONFIGFILES";
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += "/";
  return U16(folder);
}

// Walks the route once from its first item and prints one tab-separated row per item. The analyser
// holds the state of the junction it looked at last, so all columns of a row have to be read
// before the walk moves on and the next item is analysed.
int Junctions(const tools::Tool& tool, guidecli::Session& session, const std::u16string& config, std::FILE* out) {
  guidance::GuidanceSettings settings;
  // Nothing asks this advisor for advice. It is the one object here that gets the configuration
  // folder, and it is built before the shared GuidanceConfiguration and DecisionTableSet are read
  // below; keep that order.
  guidance::Advisor advisor(session.interface, session.route, config, settings);
  guidance::JunctionAnalyser analyser;
  analyser.Configure(guidance::GuidanceConfiguration::Instance().General());
  analyser.SetRetrievalEngine(session.interface);
  analyser.SetRoute(session.route);
  const guidance::DecisionTableSet& tables = guidance::DecisionTableSet::Instance();
  RouteCursorPtr walk = session.route.route->Rewind();
  if (!walk) return tool.Failure("the route has no items");
  std::fprintf(out,
               "index\telement\tfrom -> to\tlength\tkind\tangle\tdirection\tconditions\tresult\ticon\tintersection\n");
  for (int index = 0; walk->IsValid(); walk->Next(), ++index) {
    guidance::StreetItem item = guidance::StreetItem::From(walk->Current());
    // This has to come first in the loop: the condition values, angle, direction, icon and
    // intersection name below are asked for without naming an item, so they belong to the junction
    // analysed here.
    std::u16string kind = analyser.AnalyseJunction(item);
    guidance::JunctionRecord record;
    record.kind = kind;
    std::string conditions;
    // The table decides which conditions matter for this kind. Each value goes both into the
    // record that is evaluated and into the printed text, for example
    // "Relative_Direction_Of_TS=Left ", so a row shows exactly what its result was based on.
    for (const std::u16string& condition : tables.ConditionsOf(kind)) {
      std::u16string value = analyser.GetConditionValue(condition);
      record.parameters.emplace(condition, value);
      conditions += U8(condition) + "=" + U8(value) + " ";
    }
    // An ignored junction is not looked up in the tables; its result column stays empty, which
    // differs from a table row that answers NoAdvice.
    std::u16string result = kind == guidance::words::kIgnoreJunction ? u"" : tables.Evaluate(record);
    // The field look-ups get a clone, so the cursor that drives the loop is not handed out.
    RouteCursorPtr here = walk->Clone();
    // Zeroed for each item, so an intersection without a name prints as an empty column and not as
    // the name from the row before.
    char16_t intersection[64] = {};
    analyser.IntersectionName(intersection, std::size(intersection));
    std::fprintf(out, "%d\t%d\t%s -> %s\t%d\t%s\t%.0f\t%s\t%s\t%s\t%d\t%s\n", index, item.element_id,
                U8(analyser.GetItemField(here, u"FromStreet")).c_str(), U8(analyser.GetItemField(here, u"ToStreet")).c_str(),
                item.length, U8(kind).c_str(), static_cast<double>(analyser.Angle()), U8(analyser.Direction()).c_str(),
                conditions.c_str(), U8(result).c_str(), analyser.IconCode(), U8(intersection).c_str());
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
    // The two callers treat null differently: Drive carries on and prints its rows without sound,
    // whereas the speak command has nothing else to do and ends with kExitFailure.
    return nullptr;
  }
  return output;
}

// Degrees from north, clockwise; 360 is north again.
constexpr tools::NumberRange kHeadingRange{0, 360, "degrees"};

// Works from the file size alone: the bytes after a 44-byte header, at 44100 bytes per second. A
// file of 88244 bytes gives (88244 - 44) / 44100 = 2.00 s. A missing file, or one shorter than the
// header, gives 0.
double WavSeconds(const std::string& path) {
  std::error_code code;
  uintmax_t size = std::filesystem::file_size(path, code);
  return code || size < 44 ? 0.0 : static_cast<double>(size - 44) / 44100.0;
}

// Prints one row per new advice to `out` and speaks it if the voice archive opened. The columns
// chosen here are those of the guidance tables: sentences have German in 0 and English in 1,
// distances have metric in 0 and miles in 1. With `wav` the settings for the WAV sink must already
// be in place, as this method only measures the file at the end.
int Drive(const tools::Tool& tool, guidecli::Session& session, const std::u16string& config,
          const std::string& language, bool miles, const std::string* wav, std::FILE* out) {
  guidance::GuidanceSettings settings;
  settings.sentence_column = language == "english" ? 1 : 0;
  settings.distance_column = miles ? 1 : 0;
  guidance::AdvisorPtr advisor = guidance::CreateAdvisorHolder(session.interface, session.route, config, settings);
  if (!advisor) return tool.Failure("out of memory");
  std::unique_ptr<guidance::SpeechOutput> speech = OpenSpeech(language);
  // A script is spoken once; an advice repeating it is printed again only when its icon changed (the destination's
  // flag as the vehicle reaches it).
  std::u16string last_script;
  // The first advice can't pass for a repeat, whatever its icon: last_script starts empty, and a
  // blank script returns before the comparison.
  int32_t last_icon = -1;
  std::fprintf(out, "time\tdistance\ticon\tsentence\ttext\tto street\tscript\n");
  guidecli::DriveRoute(session, *advisor, [&](int second, const guidance::AdvicePtr& advice) {
    guidance::SpokenAdvicePtr spoken = advice->CreateSpokenAdvice();
    std::u16string script = spoken->GetScript();
    // Keeps what stands before the first @. Without one, find gives npos and substr keeps the
    // whole script. The text is cut the same way below.
    script = script.substr(0, script.find(u'@'));
    // A blank script leaves last_script alone, so the same sentence before and after a blank one
    // still counts as a repeat and is not spoken twice.
    if (script.find_first_not_of(u' ') == std::u16string::npos) return;
    const bool repeated = script == last_script;
    if (repeated && spoken->GetIcon() == last_icon) return;
    last_script = script;
    last_icon = spoken->GetIcon();
    std::u16string text = spoken->GetText();
    text = text.substr(0, text.find(u'@'));
    std::fprintf(out, "%d\t%d\t%d\t%s\t%s\t\u2192 %s\t%s\n", second, spoken->GetDistance(), spoken->GetIcon(),
                U8(advice->Current().junction_kind.Text()).c_str(), U8(text).c_str(), U8(spoken->GetToStreet()).c_str(),
                U8(script).c_str());
    // If the script stays the same while the icon goes from 36 to 31, the row above is printed but
    // nothing is spoken again.
    if (speech && !repeated) speech->Speak(script);
  });
  // The speech is closed before WavSeconds reads the size of the file below; measured earlier, the
  // length could miss what is still to be written.
  if (speech) speech->Close();
  // A damaged configuration changes the advice printed above: said once, after it.
  for (const std::u16string& problem : guidance::GuidanceConfiguration::Instance().Problems()) {
    // Goes to stderr, so that the rows in `out` stay a plain table. The problems do not change the
    // exit code.
    std::fprintf(stderr, "guidecli: warning: guidance configuration: %s\n", U8(problem).c_str());
  }
  if (wav) std::fprintf(out, "wav\t%s\t%.2f s\n", wav->c_str(), WavSeconds(*wav));
  return tools::kExitSuccess;
}

// Speech into a WAV file, written as fast as it is decoded, while this lives.
struct WavSink {
  explicit WavSink(const std::string& path)
      : sink("audio", "wav"), file("audio.wav", path), pace("audio.pace", "none") {}
  // The same three keys that main sets when --wav is given; a change to the keys or values belongs
  // in both places.
  platform::ScopedSetting sink, file, pace;
};

// One route of a route file: what `junctions` and both drives print, each into a file of its own beside the WAV
// files. Every process start costs more than the route's guidance, so one run goes through all the routes.
bool RunRouteFile(const tools::Tool& tool, const std::filesystem::path& file, const std::string& folder,
                  const std::string& stem, const std::u16string& config) {
  // Words are split at white space and quotes have no meaning, so line breaks between the options
  // do no harm. A file that can't be opened gives no words and ends in the message about the
  // missing --from and --to.
  std::ifstream in(file);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  tools::SplitArguments split;
  std::string error;
  GeoPoint from, to;
  // The order of the tests matters: Value returns null for an option that is absent, and both are
  // tested before ParsePoint dereferences them.
  if (!split.Split(words, {{"--from"}, {"--to"}, {"--heading"}, {"--to-street", false}}, &error) || !split.Value("--from") ||
      !split.Value("--to") || !ParsePoint(*split.Value("--from"), from) || !ParsePoint(*split.Value("--to"), to)) {
    tool.Failure(file.string() + ": --from LON,LAT and --to LON,LAT expected " + error);
    return false;
  }
  std::optional<double> heading;
  if (const std::string* value = split.Value("--heading")) {
    // Gives the optional a value first, because the parser writes its number through *heading.
    heading = 0;
    if (!tools::ParseNumberOption("--heading", *value, kHeadingRange, *heading, &error)) {
      tool.Failure(file.string() + ": " + error);
      return false;
    }
  }
  const char* const kinds[] = {"_junctions", "_german", "_english"};
  // Earlier results go before the route is calculated, so a route that now fails does not leave
  // the files of a previous run behind looking like its own. A file that does not exist is no
  // error for remove.
  for (const char* kind : kinds) {
    std::filesystem::remove(stem + kind + ".txt");
    std::filesystem::remove(stem + kind + ".wav");
  }
  guidecli::Session session;
  // Found without its namespace through the type of `session`, which is guidecli::Session.
  std::string failure = OpenAndRoute(folder, from, to, heading, session, split.Has("--to-street"));
  if (!failure.empty()) {
    tool.Failure(file.string() + ": " + failure);
    return false;
  }
  bool good = true;
  for (const char* kind : kinds) {
    std::string name = stem + kind;
    std::FILE* out = std::fopen((name + ".txt").c_str(), "w");
    if (out == nullptr) {
      tool.Failure("cannot write " + name + ".txt");
      return false;
    }
    int code = tools::kExitSuccess;
    // Compares pointers, not texts. That holds because `kind` is a copy of an element of kinds; a
    // literal written out here might have another address.
    if (kind == kinds[0]) {
      code = Junctions(tool, session, config, out);
    } else {
      std::string wav = name + ".wav";
      // Lives for this one drive: it is set before Drive opens the speech and ends before the next
      // language begins, so each drive has its own file.
      WavSink sink(wav);
      code = Drive(tool, session, config, kind == kinds[1] ? "german" : "english", false, &wav, out);
    }
    // fclose stands first so that the file is closed whatever the drive returned, and because
    // buffered output that can't be written may fail only there. One bad kind makes the route bad,
    // but the remaining kinds still run.
    good = std::fclose(out) == 0 && code == tools::kExitSuccess && good;
  }
  return good;
}

// positional[0] is the command, positional[1] is OUT and the map folders start at index 2; main
// has checked that there are at least three. A folder or route that fails is reported and the rest
// still run, with the failure kept for the exit code.
int Routes(const tools::Tool& tool, const std::vector<std::string>& positional, const std::u16string& config) {
  namespace fs = std::filesystem;
  const std::string& out = positional[1];
  std::error_code code;
  fs::create_directories(out, code);
  bool good = true;
  for (size_t i = 2; i < positional.size(); ++i) {
    // Slashes at the end are taken off because the filename of a path such as maps/crossroads/ is
    // empty, and the output names would lose the folder. With them gone, routes/right.args leads
    // to OUT/crossroads_right_german.txt. A lone / is kept.
    std::string folder = positional[i];
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder + "/routes", code)) {
      if (entry.path().extension() == ".args") files.push_back(entry.path());
    }
    if (code || files.empty()) {
      tool.Failure("no route files in " + folder + "/routes");
      good = false;
      continue;
    }
    // A directory is listed in no particular order; sorting gives the same sequence of routes and
    // messages in each run.
    std::sort(files.begin(), files.end());
    std::string name = fs::path(folder).filename().string();
    for (const fs::path& file : files) {
      std::string stem = out + "/" + name + "_" + file.stem().string();
      // The call stands to the left of &&, so this route runs even after an earlier one has
      // failed.
      good = RunRouteFile(tool, file, folder, stem, config) && good;
    }
  }
  return good ? tools::kExitSuccess : tools::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("guidecli", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  tools::SplitArguments split;
  std::string error;
  if (!split.Split(args,
                   {{"--from"}, {"--to"}, {"--language"}, {"--wav"}, {"--miles", false}, {"--heading"}, {"--config"},
                    {"--to-street", false}},
                   &error)) {
    return tool.UsageError(error);
  }
  const std::vector<std::string>& positional = split.Positional();
  if (positional.empty()) return tool.UsageError("a command and its argument expected");
  const std::string& command = positional[0];
  // Handled before the check for exactly two words, since it takes any number of map folders. Of
  // the options only --config is passed on; points and headings come from the route files.
  if (command == "routes") {
    if (positional.size() < 3) return tool.UsageError("routes needs OUT and at least one map folder");
    return Routes(tool, positional, ConfigFolder(split.Value("--config")));
  }
  if (positional.size() != 2) return tool.UsageError("a command and its argument expected");
  const std::string* language = split.Value("--language");
  // A language is checked whenever one is given. Whether it is required depends on the command and
  // is decided further down.
  if (language && *language != "german" && *language != "english") return tool.UsageError("--language german or english");
  // The speech goes to the WAV file, written as fast as it is decoded.
  std::optional<platform::ScopedSetting> sink, file, pace;
  if (const std::string* wav = split.Value("--wav")) {
    // The audio layer writes the file as it plays and reports nothing: a folder that is not there is refused here.
    std::error_code code;
    // Empty for a bare name such as out.wav, which then means the current folder and is accepted
    // below.
    const std::filesystem::path folder = std::filesystem::path(*wav).parent_path();
    if (wav->empty() || (!folder.empty() && !std::filesystem::is_directory(folder, code))) {
      return tool.Failure("cannot write the WAV file " + *wav + " (no such folder)");
    }
    // Without this, a run that writes no speech would report the length of an older file; now
    // WavSeconds finds none and gives 0.
    std::filesystem::remove(*wav);
    // The three settings are held by optionals declared outside this block, so they last until
    // main returns and cover both the speak command and the drive.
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
  if (!from_text || !to_text) return tool.UsageError("--from LON,LAT and --to LON,LAT needed");
  if (!ParsePoint(*from_text, from)) return tool.UsageError(tools::LonLatRefusal("--from", *from_text));
  if (!ParsePoint(*to_text, to)) return tool.UsageError(tools::LonLatRefusal("--to", *to_text));
  std::optional<double> heading;
  if (const std::string* value = split.Value("--heading")) {
    heading = 0;
    if (!tools::ParseNumberOption("--heading", *value, kHeadingRange, *heading, &error)) return tool.UsageError(error);
  }
  guidecli::Session session;
  std::string failure = OpenAndRoute(positional[1], from, to, heading, session, split.Has("--to-street"));
  if (!failure.empty()) return tool.Failure(failure);
  std::u16string config = ConfigFolder(split.Value("--config"));
  // Junctions speaks nothing and needs no language, so the test for one follows this line.
  if (command == "junctions") return Junctions(tool, session, config, stdout);
  if (!language) return tool.UsageError("drive needs --language");
  return Drive(tool, session, config, *language, split.Has("--miles"), split.Value("--wav"), stdout);
}
