// mkdevice: lays out a handheld device tree from base maps made by mkbasemap or osm2base, as test tooling: the
// datasets under "\Storage Card\Maps", the program folder "\Travonix" with its settings (NavServer.ini, TX.ini),
// receiver description, traffic and guidance archives, the libraries the program loads by name, the language
// bundles, screen descriptions and pictures, the voice archives, the stand-ins of the help viewer and the logbook
// converter, and the layer's settings of the device (platform.conf, with the receiver simulator's timeline and the
// registry file --file places); "\Windows" and "\My Documents".
//
// The tree is built under a staging name beside ROOT and moved into place at the end; a failure removes it.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "archive/archive_tool.h"
#include "foundation/staged_folder.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/paths.h"
#include "tools/common/command_line.h"
#include "tools/common/host_path.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "Usage: mkdevice --out ROOT [--dataset NAME=BASE]... [--pack-db] [--no-network]\n"
    "                [--guidance FILE] [--program-tmc DIR] [--dataset-tmc NAME=DIR] [--spgps FILE]\n"
    "                [--language N] [--auto-log 0|1] [--libs DIR] [--ui DIR] [--sound DIR]\n"
    "                [--junction-pictures DIR] [--tx SECTION:KEY=VALUE]...\n"
    "                [--simulation DRIVE.nmea | --receiver-timeline FILE]\n"
    "                [--no-poi] [--file DEVICE_PATH=HOST]...\n"
    "  --out          the device root to create (must not exist)\n"
    "  --dataset      a base map or export folder BASE (kwa/, db/, maps/) laid out as \\Storage Card\\Maps\\NAME;\n"
    "                 without any the device has no datasets\n"
    "  --pack-db      packs the address tables into db/db.vxa (DATABASE.TXT stays plain)\n"
    "  --no-network   writes an empty kwa folder (configuration tests)\n"
    "  --guidance     the guidance configuration archive, copied to \\Travonix\\CONFIGFILES\\ADVISOR.VXA\n"
    "  --program-tmc  the program's traffic tables folder (tmcstatic.VXA, Events_*.VXA), copied to \\Travonix\\tmc\n"
    "  --dataset-tmc  a dataset's traffic folder (Loc2Cookie.fsr), copied to its tmc folder\n"
    "  --spgps        the receiver description (default: the shipped SPGPS.ini)\n"
    "  --language     [Properties] Language of NavServer.ini (default 1)\n"
    "  --auto-log     [GPS] AutoLog of NavServer.ini (default 0)\n"
    "  --libs         the folder of libceVxa.so, libVxa32.so and libgpstmc.so (default: mkdevice's own folder)\n"
    "  --ui           the user-interface files (LangEngCE.res, LangGerCE.res, ScreenDesc*CE.dat, Bitmaps/),\n"
    "                 copied into \\Travonix but for names starting with \".\" (default: ui beside mkdevice,\n"
    "                 left out when that folder is missing)\n"
    "  --sound        the voice archives, copied into \\Travonix\\sound (default: sound beside mkdevice, left out\n"
    "                 when that folder is missing)\n"
    "  --junction-pictures  the junction pictures (Bitmap<n>.txt, DestFlag.bmp, DestAppr.bmp), copied as plain\n"
    "                 files into \\Travonix\\CONFIGFILES\\HiWayImages (default: CONFIGFILES/HiWayImages beside\n"
    "                 mkdevice, left out when that folder is missing)\n"
    "  --tx           sets a key of \\Travonix\\TX.ini (repeatable; the defaults are [Perix] Simulation=0,\n"
    "                 NoWarning=0, NoticeForUpdate=1 and [HelpFile] Path=\\Travonix\\CE_Navigation.htm)\n"
    "  --simulation   a drive (NMEA) the receiver simulator plays from the start; sets [Perix] Simulation=1\n"
    "  --receiver-timeline  the receiver simulator's timeline, copied with the files it names; sets Simulation=1\n"
    "  --no-poi       leaves out the point-of-interest category files (Poi<Eng|Ger|Fre|Spa|Ita|Dut>.bin), which\n"
    "                 otherwise come from poi beside mkdevice into \\Travonix (left out when that folder is missing)\n"
    "  --file         copies the host file HOST to DEVICE_PATH of the device (\\My Documents\\x.ini or\n"
    "                 My Documents/x.ini; folders made as needed, last, so it may replace a file made above);\n"
    "                 a path that leaves the device root is refused (repeatable). It places the contacts store\n"
    "                 (osm2base --contacts) as \\Windows\\Contacts.tsv, the registry of HKEY_LOCAL_MACHINE (the\n"
    "                 layer's registry text) as \\Windows\\registry.hklm.txt, which platform.conf then names as\n"
    "                 registry.hklm, and a dataset's data.ini as \\Storage Card\\Maps\\NAME\\data.ini\n"
    "The program folder also gets platform.conf (a 240 x 320 screen in one host window, the timeline as\n"
    "gpstmc.script, the placed registry file as registry.hklm) and the stand-ins peghelp and Tbn when they lie\n"
    "beside mkdevice.\n";

// Files the export packs into an extract's maps archive; everything else of maps/ stays on disk.
const char* const kMapsArchivePatterns[] = {"*.rid", "*.dat", "*.nam", "*.fsr", "*.idx", "*.tre", "*.dcr"};
const char kMapInfo[] = "MapInfo.txt";
const char* const kLibraries[] = {"libceVxa.so", "libVxa32.so", "libgpstmc.so"};
// Programs outside the delivered set that the program starts: stand-ins that record their arguments.
const char* const kStandIns[] = {"peghelp", "Tbn"};
// The device's HKEY_LOCAL_MACHINE in the layer's registry text format, lower case, from the device root.
const char kRegistryDevicePath[] = "windows/registry.hklm.txt";
// Where the receiver simulator's timeline and the files it names lie in the program folder.
const char kReceiverFolder[] = "receiver";
const char kTimelineName[] = "timeline.txt";
const char kDriveName[] = "drive.nmea";
// The point-of-interest category files, one per language, from the folder of that name beside mkdevice.
const char kPoiFolder[] = "poi";
const char* const kPoiFiles[] = {"PoiEng.bin", "PoiGer.bin", "PoiFre.bin", "PoiSpa.bin", "PoiIta.bin", "PoiDut.bin"};

// One key of TX.ini.
struct TxEntry {
  std::string section;
  std::string key;
  std::string value;
};

struct Options {
  std::string out;
  std::vector<std::pair<std::string, std::string>> datasets;
  std::vector<std::pair<std::string, std::string>> dataset_tmc;
  bool pack_db = false;
  bool no_network = false;
  std::string guidance;
  std::string program_tmc;
  std::string spgps = MKDEVICE_DEFAULT_SPGPS;
  std::string poi_key = MKDEVICE_DEFAULT_POI_KEY;
  int language = 1;
  int auto_log = 0;
  std::string libs;
  // mkdevice's own folder: the stand-ins, and the default ui and sound folders.
  std::string tool_folder;
  // Empty: the folder beside mkdevice, when it exists.
  std::string ui;
  std::string sound;
  std::string junction_pictures;
  std::vector<TxEntry> tx;
  std::string simulation;
  std::string receiver_timeline;
  bool no_poi = false;
  // --file: a path inside the device root (relative, '/' separators) and the host file copied there.
  std::vector<std::pair<fs::path, std::string>> files;
};

// Why a step failed: one line naming the file.
struct Failure {
  std::string text;
};

bool SplitPair(const std::string& text, std::pair<std::string, std::string>& pair) {
  const size_t equals = text.find('=');
  if (equals == 0 || equals == std::string::npos || equals + 1 == text.size()) return false;
  pair = {text.substr(0, equals), text.substr(equals + 1)};
  return pair.first.find_first_of("/\\") == std::string::npos && pair.first != "." && pair.first != "..";
}

// SECTION:KEY=VALUE. A section or key that would not read back as written (a line end, "]" in the section, a key
// starting a comment or a header) is refused.
bool SplitTxEntry(const std::string& text, TxEntry& entry) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const size_t equals = text.find('=', colon + 1);
  if (equals == std::string::npos) return false;
  entry = {text.substr(0, colon), text.substr(colon + 1, equals - colon - 1), text.substr(equals + 1)};
  const auto trimmed = [](const std::string& part) {
    return !part.empty() && part.front() != ' ' && part.back() != ' ';
  };
  if (!trimmed(entry.section) || !trimmed(entry.key)) return false;
  if (text.find_first_of("\r\n") != std::string::npos || entry.section.find(']') != std::string::npos) return false;
  return entry.key.front() != ';' && entry.key.front() != '[';
}

// DEVICE_PATH=HOST of --file. The device path's parts may be separated by '\\' or '/', with or without one at the
// start (the device root); "." parts are dropped and ".." goes up one part. False for a path that names the root
// itself or goes above it, and for an empty host path.
bool SplitDeviceFile(const std::string& text, fs::path& device_path, std::string& host) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals + 1 == text.size()) return false;
  host = text.substr(equals + 1);
  std::vector<std::string> parts;
  std::string part;
  const std::string device = text.substr(0, equals) + "/";
  for (char c : device) {
    if (c != '/' && c != '\\') {
      part += c;
      continue;
    }
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  }
  if (parts.empty()) return false;
  device_path.clear();
  for (const std::string& name : parts) device_path /= name;
  return true;
}

bool ParseInt(const std::string& text, int low, int high, int& value) {
  try {
    size_t used = 0;
    const int parsed = std::stoi(text, &used);
    if (used != text.size() || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
  } catch (...) {
    return false;
  }
}

// Returns the usage error, empty when the arguments are good.
std::string Parse(const std::vector<std::string>& args, Options& options) {
  tools::SplitArguments split;
  std::string error;
  if (!split.Split(args,
                   {{.name = "--out"},
                    {.name = "--dataset", .repeats = true},
                    {.name = "--pack-db", .takes_value = false},
                    {.name = "--no-network", .takes_value = false},
                    {.name = "--guidance"},
                    {.name = "--program-tmc"},
                    {.name = "--dataset-tmc", .repeats = true},
                    {.name = "--spgps"},
                    {.name = "--language"},
                    {.name = "--auto-log"},
                    {.name = "--libs"},
                    {.name = "--ui"},
                    {.name = "--sound"},
                    {.name = "--junction-pictures"},
                    {.name = "--tx", .repeats = true},
                    {.name = "--simulation"},
                    {.name = "--receiver-timeline"},
                    {.name = "--no-poi", .takes_value = false},
                    {.name = "--file", .repeats = true}},
                   &error)) {
    return error;
  }
  if (!split.Positional().empty()) return "unexpected argument " + split.Positional().front();
  options.pack_db = split.Has("--pack-db");
  options.no_network = split.Has("--no-network");
  options.no_poi = split.Has("--no-poi");
  for (const std::string& text : split.All("--file")) {
    fs::path device_path;
    std::string host;
    if (!SplitDeviceFile(text, device_path, host)) {
      return "--file takes DEVICE_PATH=HOST with a path inside the device root, not " + text;
    }
    options.files.emplace_back(device_path, host);
  }
  for (const char* name : {"--dataset", "--dataset-tmc"}) {
    for (const std::string& text : split.All(name)) {
      std::pair<std::string, std::string> pair;
      if (!SplitPair(text, pair)) return std::string(name) + " takes NAME=PATH, not " + text;
      (std::string_view(name) == "--dataset" ? options.datasets : options.dataset_tmc).push_back(pair);
    }
  }
  const auto take = [&](const char* name, std::string& value) {
    if (const std::string* given = split.Value(name)) value = *given;
  };
  take("--out", options.out);
  take("--guidance", options.guidance);
  take("--program-tmc", options.program_tmc);
  take("--spgps", options.spgps);
  take("--libs", options.libs);
  take("--ui", options.ui);
  take("--sound", options.sound);
  take("--junction-pictures", options.junction_pictures);
  take("--simulation", options.simulation);
  take("--receiver-timeline", options.receiver_timeline);
  for (const char* name : {"--ui", "--sound", "--junction-pictures", "--simulation", "--receiver-timeline"}) {
    if (const std::string* given = split.Value(name); given != nullptr && given->empty()) {
      return std::string(name) + " takes a path";
    }
  }
  if (!options.simulation.empty() && !options.receiver_timeline.empty()) {
    return "--simulation and --receiver-timeline both give the receiver's timeline: use one";
  }
  for (const std::string& text : split.All("--tx")) {
    TxEntry entry;
    if (!SplitTxEntry(text, entry)) return "--tx takes SECTION:KEY=VALUE, not " + text;
    options.tx.push_back(entry);
  }
  if (const std::string* text = split.Value("--language")) {
    if (!ParseInt(*text, 0, 99, options.language)) return "--language takes a number, not " + *text;
  }
  if (const std::string* text = split.Value("--auto-log")) {
    if (!ParseInt(*text, 0, 1, options.auto_log)) return "--auto-log takes 0 or 1, not " + *text;
  }
  if (options.out.empty()) return "--out is missing";
  for (const auto& dataset : options.datasets) {
    // The name becomes a folder below "\Storage Card\Maps": one plain name, and not hidden from the dataset search.
    const std::u16string name = platform::Utf8ToUtf16(dataset.first);
    if (!platform::IsPlainName(name) || name.front() == u'.') {
      return "--dataset takes a plain folder name as NAME, not " + dataset.first;
    }
  }
  for (size_t i = 0; i < options.datasets.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (options.datasets[i].first == options.datasets[j].first) return "dataset " + options.datasets[i].first + " given twice";
    }
  }
  for (const auto& [name, folder] : options.dataset_tmc) {
    const bool known = std::any_of(options.datasets.begin(), options.datasets.end(),
                                   [&name = name](const auto& dataset) { return dataset.first == name; });
    if (!known) return "--dataset-tmc names no dataset: " + name;
  }
  return {};
}

void CopyFile(const fs::path& from, const fs::path& to) {
  std::error_code code;
  fs::create_directories(to.parent_path(), code);
  if (!fs::is_regular_file(from, code)) throw Failure{"cannot read " + from.string()};
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, code)) {
    throw Failure{"cannot write " + to.string() + " (" + code.message() + ")"};
  }
}

void CopyTree(const fs::path& from, const fs::path& to) {
  std::error_code code;
  if (!fs::is_directory(from, code)) throw Failure{"no folder " + from.string()};
  fs::create_directories(to, code);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, code);
  if (code) throw Failure{"cannot copy " + from.string() + " to " + to.string() + " (" + code.message() + ")"};
}

std::vector<fs::path> Matching(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  std::error_code code;
  for (const auto& entry : fs::directory_iterator(folder, code)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().extension().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name == extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The archive tool writes its archive's extension in capitals: the tree carries the names the handheld asks for.
// False when the folder holds no file of that name in any case.
bool NameExactly(const fs::path& folder, const std::string& name) {
  std::error_code code;
  for (const auto& entry : fs::directory_iterator(folder, code)) {
    std::string found = entry.path().filename().string();
    if (found == name) return true;
    if (found.size() != name.size()) continue;
    if (std::equal(found.begin(), found.end(), name.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); })) {
      fs::rename(entry.path(), folder / name, code);
      if (code) throw Failure{"cannot rename " + entry.path().string()};
      return true;
    }
  }
  return false;
}

void Pack(const fs::path& folder, const std::string& command) {
  vxa::ArchiveTool tool;
  std::string last_error;
  tool.SetOutput([](std::string_view) {});
  tool.SetErrorOutput([&last_error](std::string_view text) {
    if (!text.empty()) last_error.assign(text);
  });
  std::string working_folder;
  std::string error;
  if (!tools::CodePagePath(folder.string(), working_folder, &error)) throw Failure{error};
  if (!tool.RunCommandLine(command, working_folder)) {
    while (!last_error.empty() && (last_error.back() == '\n' || last_error.back() == '\r')) last_error.pop_back();
    throw Failure{"cannot write the archive in " + folder.string() + (last_error.empty() ? "" : " (" + last_error + ")")};
  }
}

void MakeDataset(const Options& options, const std::string& name, const fs::path& base, const fs::path& target) {
  // The folder is a map by the tools' one rule; its map must lie in its maps folder, as a base map's and an export's do.
  std::error_code code;
  if (!fs::exists(base, code)) throw Failure{base.string() + " does not exist"};
  if (!fs::is_directory(base, code)) throw Failure{base.string() + " is not a folder"};
  std::string map_folder;
  std::string error;
  if (!tools::FindMapFolder(base.string(), map_folder, &error)) throw Failure{error};
  if (fs::path(map_folder) != base / "maps") {
    throw Failure{base.string() + " is a maps folder; --dataset takes the folder that holds maps, kwa and db"};
  }
  // kwa: the routing network, one description.
  if (options.no_network) {
    fs::create_directories(target / "kwa");
  } else {
    if (Matching(base / "kwa", ".rd").size() != 1) throw Failure{"no single *.rd in " + (base / "kwa").string()};
    CopyTree(base / "kwa", target / "kwa");
  }
  // db: the address database, its tables packed on request.
  fs::create_directories(target / "db", code);
  if (fs::is_directory(base / "db", code)) {
    CopyTree(base / "db", target / "db");
    if (options.pack_db && !Matching(target / "db", ".fsr").empty()) {
      Pack(target / "db", "c db.vxa *.fsr");
      NameExactly(target / "db", "db.vxa");
      for (const fs::path& table : Matching(target / "db", ".fsr")) fs::remove(table, code);
    }
  }
  // maps: the archive the export makes, and what the engine reads with plain file calls. A base map's files are
  // packed here as the export packs them; an export brings its archive, with MapInfo.txt inside, and is taken as it is.
  CopyTree(base / "maps", target / "maps");
  if (fs::is_regular_file(target / "maps" / kMapInfo, code)) {
    std::string command = "c maps.vxa";
    for (const char* pattern : kMapsArchivePatterns) {
      if (!Matching(target / "maps", std::string(pattern).substr(1)).empty()) command += std::string(" ") + pattern;
    }
    Pack(target / "maps", command + " " + kMapInfo);
    for (const char* pattern : kMapsArchivePatterns) {
      for (const fs::path& file : Matching(target / "maps", std::string(pattern).substr(1))) fs::remove(file, code);
    }
  }
  if (!NameExactly(target / "maps", "maps.vxa")) {
    throw Failure{"no " + (base / "maps" / kMapInfo).string() + " and no maps.vxa of an export beside it"};
  }
  for (const auto& [tmc_name, folder] : options.dataset_tmc) {
    if (tmc_name == name) CopyTree(folder, target / "tmc");
  }
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::error_code code;
  fs::create_directories(path.parent_path(), code);
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw Failure{"cannot write " + path.string()};
}

std::string NavServerIni(const Options& options) {
  std::string text = "[Properties]\r\nLanguage=" + std::to_string(options.language) +
                     "\r\nLanguageNative=English\r\nDBVersion=v4.0\r\n";
  if (!options.guidance.empty()) text += "ConfigFilesDir=\\Travonix\\CONFIGFILES\\ADVISOR.VXA\r\n";
  if (!options.datasets.empty()) {
    text += "Last used database directory=\\Storage Card\\Maps\\" + options.datasets.front().first + "\r\n";
  }
  text += "[GPS]\r\nAutoLog=" + std::to_string(options.auto_log) + "\r\n";
  text += "[DB]\r\nFileName=\r\n";
  text += "[Vantok]\r\nDB=\\Storage Card\\Maps\r\n";
  return text;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// TX.ini as the handheld writes its settings: UTF-16LE with its mark, CR LF. The defaults first, then each --tx
// in order, replacing a key of the same name (ini names match without regard to case) or adding it.
std::string TxIni(const Options& options) {
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections = {
      {"Perix", {{"Simulation", "0"}, {"NoWarning", "0"}, {"NoticeForUpdate", "1"}}},
      {"HelpFile", {{"Path", "\\Travonix\\CE_Navigation.htm"}}},
  };
  std::vector<TxEntry> entries;
  if (!options.simulation.empty() || !options.receiver_timeline.empty()) {
    entries.push_back({"Perix", "Simulation", "1"});
  }
  entries.insert(entries.end(), options.tx.begin(), options.tx.end());
  for (const TxEntry& entry : entries) {
    auto section = std::find_if(sections.begin(), sections.end(),
                                [&entry](const auto& known) { return EqualNoCase(known.first, entry.section); });
    if (section == sections.end()) {
      sections.emplace_back(entry.section, std::vector<std::pair<std::string, std::string>>());
      section = std::prev(sections.end());
    }
    auto pair = std::find_if(section->second.begin(), section->second.end(),
                             [&entry](const auto& known) { return EqualNoCase(known.first, entry.key); });
    if (pair == section->second.end()) {
      section->second.emplace_back(entry.key, entry.value);
    } else {
      pair->second = entry.value;
    }
  }
  std::string text;
  for (const auto& [section, pairs] : sections) {
    text += "[" + section + "]\r\n";
    for (const auto& [key, value] : pairs) text += key + "=" + value + "\r\n";
  }
  const std::u16string wide = platform::Utf8ToUtf16(text);
  std::string bytes = "\xFF\xFE";
  for (char16_t c : wide) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// The words of a timeline line, as the simulator splits it: blanks separate, double quotes group.
std::vector<std::string> TimelineWords(std::string line) {
  if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool in_word = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// Copies the timeline into `folder` with every file it names by a relative path (drives, station groups), so the
// device carries its receiver's whole session.
void CopyTimeline(const fs::path& timeline, const fs::path& folder) {
  std::ifstream in(timeline, std::ios::binary);
  if (!in) throw Failure{"cannot read " + timeline.string()};
  CopyFile(timeline, folder / kTimelineName);
  const fs::path source_folder = timeline.parent_path();
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> words = TimelineWords(line);
    std::string named;
    if (words.size() >= 3 && words[1] == "nmea") named = words[2];
    if (words.size() >= 7 && words[1] == "station" && words.back() != "-") named = words.back();
    if (named.empty() || fs::path(named).is_absolute()) continue;
    const fs::path relative = fs::path(named).lexically_normal();
    if (relative.empty() || *relative.begin() == "..") {
      throw Failure{"the timeline names " + named + " outside its folder"};
    }
    CopyFile(source_folder / relative, folder / relative);
  }
}

// Copies a folder's files and sub-folders except those whose names begin with "." (the build's scratch, such as the
// voice archives' word lists and clips).
void CopyVisibleTree(const fs::path& from, const fs::path& to) {
  std::error_code code;
  fs::create_directories(to, code);
  fs::recursive_directory_iterator walk(from, code);
  if (code) throw Failure{"cannot read " + from.string() + " (" + code.message() + ")"};
  for (; walk != fs::recursive_directory_iterator(); walk.increment(code)) {
    if (code) throw Failure{"cannot read " + from.string() + " (" + code.message() + ")"};
    const fs::path& path = walk->path();
    if (path.filename().string().front() == '.') {
      walk.disable_recursion_pending();
      continue;
    }
    const fs::path target = to / fs::relative(path, from);
    if (walk->is_directory(code)) {
      fs::create_directories(target, code);
    } else {
      CopyFile(path, target);
    }
  }
}

// What is copied from a folder given by option, or by default from beside mkdevice when it exists there.
std::optional<fs::path> OptionalFolder(const std::string& given, const std::string& tool_folder, const char* name) {
  std::error_code code;
  if (!given.empty()) {
    if (!fs::is_directory(given, code)) throw Failure{"no folder " + given + " (" + name + ")"};
    return fs::path(given);
  }
  const fs::path beside = fs::path(tool_folder) / name;
  if (fs::is_directory(beside, code)) return beside;
  return std::nullopt;
}

// The layer's settings of the device, read by the program started on it: the handheld's screen in one host window,
// and the receiver simulator's timeline (a host path: the layer reads it as it stands).
// The registry file a --file places at "\Windows\registry.hklm.txt" (device paths ignore case), as a path from the
// device root; none when no --file does.
std::optional<fs::path> PlacedRegistry(const Options& options) {
  std::optional<fs::path> placed;
  for (const auto& [device_path, host] : options.files) {
    std::string lower = device_path.generic_string();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == kRegistryDevicePath) placed = device_path;
  }
  return placed;
}

std::string PlatformConf(const fs::path& final_root, bool timeline, const std::optional<fs::path>& registry) {
  std::string text =
      "# Layer settings of this device.\n"
      "screen.width = 240\n"
      "screen.height = 320\n"
      "host.layout = screen\n";
  if (timeline) {
    text += "gpstmc.script = " + (final_root / "Travonix" / kReceiverFolder / kTimelineName).string() + "\n";
  }
  // The program then reads HKEY_LOCAL_MACHINE from the placed file wherever it is started from (a missing file is
  // an empty registry).
  if (registry) text += "registry.hklm = " + (final_root / *registry).string() + "\n";
  return text;
}

void Build(const Options& options, const fs::path& root, const fs::path& final_root) {
  for (const auto& [name, base] : options.datasets) {
    MakeDataset(options, name, base, root / "Storage Card" / "Maps" / name);
  }
  const fs::path program = root / "Travonix";
  WriteFile(program / "NavServer.ini", NavServerIni(options));
  WriteFile(program / "TX.ini", TxIni(options));
  CopyFile(options.spgps, program / "SPGPS.ini");
  CopyFile(options.poi_key, program / "PoiKey.ini");
  if (!options.program_tmc.empty()) CopyTree(options.program_tmc, program / "tmc");
  if (!options.guidance.empty()) CopyFile(options.guidance, program / "CONFIGFILES" / "ADVISOR.VXA");
  std::error_code code;
  for (const char* library : kLibraries) {
    const fs::path source = fs::path(options.libs) / library;
    if (fs::is_regular_file(source, code)) {
      CopyFile(source, program / library);
    } else if (std::string(library) == "libceVxa.so") {
      throw Failure{"cannot read " + source.string()};
    }
  }
  for (const char* stand_in : kStandIns) {
    const fs::path source = fs::path(options.tool_folder) / stand_in;
    if (fs::is_regular_file(source, code)) CopyFile(source, program / stand_in);
  }
  if (const std::optional<fs::path> ui = OptionalFolder(options.ui, options.tool_folder, "ui")) {
    CopyVisibleTree(*ui, program);
  }
  if (const std::optional<fs::path> sound = OptionalFolder(options.sound, options.tool_folder, "sound")) {
    CopyVisibleTree(*sound, program / "sound");
  }
  if (const std::optional<fs::path> pictures =
          OptionalFolder(options.junction_pictures, options.tool_folder, "CONFIGFILES/HiWayImages")) {
    CopyVisibleTree(*pictures, program / "CONFIGFILES" / "HiWayImages");
  }
  const fs::path receiver = program / kReceiverFolder;
  if (!options.simulation.empty()) {
    CopyFile(options.simulation, receiver / kDriveName);
    WriteFile(receiver / kTimelineName, std::string("# The drive, one position a second from the start.\nt=0 nmea ") +
                                            kDriveName + "\n");
  } else if (!options.receiver_timeline.empty()) {
    CopyTimeline(options.receiver_timeline, receiver);
  }
  const bool timeline = !options.simulation.empty() || !options.receiver_timeline.empty();
  WriteFile(program / "platform.conf", PlatformConf(final_root, timeline, PlacedRegistry(options)));
  if (!options.no_poi) {
    const fs::path poi = fs::path(options.tool_folder) / kPoiFolder;
    if (fs::is_directory(poi, code)) {
      for (const char* file : kPoiFiles) CopyFile(poi / file, program / file);
    }
  }
  fs::create_directories(root / "Windows", code);
  fs::create_directories(root / "My Documents", code);
  fs::create_directories(root / "Storage Card" / "Maps", code);
  // Last: a file given by path may replace one laid out above.
  for (const auto& [device_path, host] : options.files) CopyFile(host, root / device_path);
}

}  // namespace

int main(int argc, char** argv) {
  StagedFolder::RemoveOnInterrupt();
  const tools::Tool tool("mkdevice", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  Options options;
  if (const std::string error = Parse(args, options); !error.empty()) return tool.UsageError(error);
  {
    std::error_code code;
    options.tool_folder = fs::canonical("/proc/self/exe", code).parent_path().string();
  }
  if (options.libs.empty()) options.libs = options.tool_folder;
  std::error_code code;
  const fs::path root = fs::absolute(options.out, code);
  if (fs::exists(root, code)) return tool.Failure("the device root " + root.string() + " exists already");
  // The settings file of the layer cuts a value at '#' and at a line end: the timeline's path must survive it.
  // The same holds for the registry file's path.
  if ((!options.simulation.empty() || !options.receiver_timeline.empty() || PlacedRegistry(options)) &&
      root.string().find_first_of("#\r\n") != std::string::npos) {
    return tool.Failure("the device root " + root.string() +
                        " holds '#' or a line end, which platform.conf cannot carry");
  }
  if (!fs::is_directory(root.parent_path(), code)) return tool.Failure("no folder " + root.parent_path().string());
  // The staging goes through the layer's 8-bit file functions; the tree is filled through the host's.
  std::string error;
  std::string staged_root;
  if (!tools::CodePagePath(root.string(), staged_root, &error)) return tool.Failure(error);
  StagedFolder staged(staged_root);
  if (!staged.Begin(&error)) return tool.Failure(tools::HostPath(error));
  try {
    Build(options, tools::HostPath(staged.Path()), root);
  } catch (const Failure& failure) {
    return tool.Failure(failure.text);
  } catch (const std::exception& exception) {
    return tool.Failure(exception.what());
  }
  if (!staged.Commit(&error)) return tool.Failure(tools::HostPath(error));
  std::printf("mkdevice: %s\n", root.string().c_str());
  return tools::kExitSuccess;
}
