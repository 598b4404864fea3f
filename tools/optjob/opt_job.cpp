// optjob: the optimiser's job interface from the command line (see opt_job.h).
#include "tools/optjob/opt_job.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "desktop/optimiser/job_file.h"
#include "foundation/map_folder_commit.h"
#include "platform/kernel/paths.h"
#include "tools/common/folder_manifest.h"
#include "tools/common/command_line.h"
#include "tools/netinfo/net_info.h"

namespace optjob {

// Turns a parsed command line into one OptimiserJob run and gathers the report in a string.
// ParseArguments fills Options, and DescriptionOf tells main which description leads to the base
// map. RunJob or ExportRules then gets its job from MakeJob, which installs the engine and the
// manifest hook before any file is run. ConsoleProgress writes to its own stream meanwhile, so
// progress stays out of the report. A failure travels back as false with its reason in `error`.
const char kUsage[] =
    "usage: optjob run FILE.swjob|FILE.rd [--map LVL]\n"
    "       optjob rules RD OUT.txt [--map LVL]\n"
    "       optjob --help\n"
    "Runs the road network optimiser's job interface. The base map that gives crossing positions is LVL, else the\n"
    "first \"*.lvl\" of the \"maps\" folder beside the folder of the map set's description (for a job file, its\n"
    "[Data] \"Document\"); without one, a base network's crossings have no position.\n"
    "  run       runs a job file (import, clip, directionsexport) or opens a description, and prints the map set\n"
    "            it answers (levels, crossings, id tables), or \"no result\"; progress goes to stderr\n"
    "  rules     writes one line \"FROM TO\" (street ids) per prohibited turn of the map set's level 0 to OUT.txt\n";

namespace {

// Always answers false, so a caller can set the reason and leave in one statement. A null `error`
// drops the text.
bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// One line per message the job showed, with its count, so a run that went wrong says how.
void AppendMessages(const OptimiserMessages& messages, std::string& out) {
  for (size_t n = 0; n < kOptimiserMessageCount; ++n) {
    const auto message = static_cast<OptimiserMessage>(n);
    if (messages.Count(message) == 0) continue;
    out += "message \"";
    out += OptimiserMessageText(message);
    out += "\": " + std::to_string(messages.Count(message)) + "\n";
  }
}

// The manifest of the output folder as the commit will leave it: its files that the commit keeps, and the new map
// set's. Written into the staging folder, so it comes in with the set.
bool WriteOutputManifest(const std::string& staging, const std::string& folder, const std::vector<std::string>& names,
                         std::string* error) {
  std::vector<tools::ManifestEntry> kept;
  std::vector<tools::ManifestEntry> fresh;
  if (!tools::ScanFolder(platform::HostPathA(folder), &kept, error) ||
      !tools::ScanFolder(platform::HostPathA(staging), &fresh, error)) {
    return false;
  }
  std::vector<tools::ManifestEntry> entries;
  for (const tools::ManifestEntry& entry : kept) {
    // The part before the first slash decides, so a name in `names` replaces a whole subfolder as
    // well as a single file: "a/0.map" gives "a". Without a slash, find answers npos and substr
    // keeps the full name.
    const std::string first = entry.name.substr(0, entry.name.find('/'));
    // The set's own files, the staging folder (whose name begins with a '.', as every scratch name of the commit
    // does) and the old manifest are replaced.
    if (first.empty() || first[0] == '.' || first == tools::kManifestName ||
        std::find(names.begin(), names.end(), first) != names.end()) {
      continue;
    }
    entries.push_back(entry);
  }
  for (const tools::ManifestEntry& entry : fresh) {
    // A manifest already in the staging folder is overwritten below, so it must not be listed as
    // one of the set's files.
    if (entry.name != tools::kManifestName) entries.push_back(entry);
  }
  // The kept and the new entries were appended one group after the other; sorting by name makes
  // the order independent of which folder an entry came from.
  std::sort(entries.begin(), entries.end(),
            [](const tools::ManifestEntry& a, const tools::ManifestEntry& b) { return a.name < b.name; });
  const std::string text = tools::FormatManifest(entries);
  const std::string path = platform::HostPathA(staging) + "/" + tools::kManifestName;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Closing comes before the test because buffered text may reach the disk only here; a failed
  // flush sets the stream's fail state, which the next line then sees.
  file.close();
  if (!file) return Fail(error, "cannot write " + path);
  return true;
}

// Both commands get their job here, so each has the manifest hook in place before RunJobFile can
// commit anything. An empty engine handle is not passed on: the job then simply has no aux object.
std::unique_ptr<OptimiserJob> MakeJob(const EngineHandle& engine, IExtendedProgressConsumer* progress) {
  std::unique_ptr<OptimiserJob> job = OptimiserJobFactory(progress);
  if (engine) job->SetAuxObject(std::make_unique<EngineAuxObject>(engine));
  job->SetBeforeCommit(WriteOutputManifest);
  return job;
}

}  // namespace

void ConsoleProgress::NextStep(const std::string& text) {
  RecordingProgress::NextStep(text);
  // No shown value is ever -1, so the first percentage of the new step is printed even if it
  // equals the last one of the step before.
  m_shown_percent = -1;
  // The optimiser's step text keeps the spelling the export tool shows; the console spells it right.
  static constexpr char kMisspelt[] = "Porcessing ";
  // rfind from position 0 can match only at the start, which makes it a prefix test. sizeof counts
  // the closing NUL, hence the minus one: 11 characters are cut and the rest is kept. The recorded
  // text above keeps the original spelling.
  const std::string shown =
      text.rfind(kMisspelt, 0) == 0 ? "Processing " + text.substr(sizeof kMisspelt - 1) : text;
  std::fprintf(m_stream, "step %d: %s\n", step_position, shown.c_str());
  std::fflush(m_stream);
  MapFolderCommit::ProgressPoint(shown.c_str());
}

void ConsoleProgress::SetPercent(int value) {
  RecordingProgress::SetPercent(value);
  // Clamped first, then rounded down to tens by integer division: 47 gives 40, -5 gives 0 and 130
  // gives 100. Values from 40 to 49 thus share one output line.
  const int shown = std::clamp(value, 0, 100) / 10 * 10;
  if (shown == m_shown_percent) return;
  m_shown_percent = shown;
  std::fprintf(m_stream, "  %d%%\n", shown);
  std::fflush(m_stream);
}

// Fills `options` as it goes, so after a false answer the command may already be set; use the
// options only on success.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string* error) {
  tools::SplitArguments split;
  if (!split.Split(args, {{"--map"}}, error)) return false;
  std::vector<std::string> positional = split.Positional();
  if (positional.empty()) return Fail(error, "no command given");
  size_t wanted = 0;
  if (positional[0] == "run") {
    options.command = Command::kRun;
    wanted = 1;
  } else if (positional[0] == "rules") {
    options.command = Command::kRules;
    wanted = 2;
  } else {
    return Fail(error, "unknown command " + positional[0]);
  }
  // With the command word gone, the list holds just the operands, and its size can be compared
  // with `wanted`.
  positional.erase(positional.begin());
  if (positional.size() != wanted) {
    // Index `wanted` is the first surplus operand: "run a b" leaves {a, b} with one wanted, so the
    // message names b.
    return Fail(error, positional.size() < wanted ? "missing arguments" : "unexpected argument " + positional[wanted]);
  }
  options.input = positional[0];
  if (wanted == 2) options.output = positional[1];
  if (const std::string* map = split.Value("--map")) options.map = *map;
  return true;
}

std::string DescriptionOf(const Options& options) {
  // Only `run` accepts a job file. Whatever `rules` was given is returned unchanged, and
  // ExportRules checks its extension later.
  if (options.command == Command::kRun && JobTextEquals(JobPathExtension(options.input), ".swjob")) {
    return ReadJobString(options.input, "Data", "Document");
  }
  return options.input;
}

bool RunJob(const Options& options, const EngineHandle& engine, IExtendedProgressConsumer* progress, std::string& out,
            std::string* error) {
  std::unique_ptr<OptimiserJob> job = MakeJob(engine, progress);
  MapSetHandle result = job->RunJobFile(options.input);
  bool done = true;
  if (!result) {
    out += "no result\n";
    done = false;
  } else {
    netinfo::Source source;
    source.store = result.Get();
    source.engine = engine.Get();
    // The summary reads the description's keys: the job's current one (an import's output), else the input.
    source.description = job->CurrentDocument().empty() ? options.input : job->CurrentDocument();
    source.engine_name = options.map ? *options.map : netinfo::FindBaseMap(source.description);
    // A summary that fails makes the whole command fail, with the reason PrintSummary was given
    // `error` for.
    done = netinfo::PrintSummary(source, out, error);
  }
  AppendMessages(job->Messages(), out);
  // Set only for an empty result, so that a reason left by PrintSummary is not overwritten. The
  // open error is added only when the job recorded one.
  if (!result) {
    Fail(error, "the job " + options.input + " answered no map set" +
                    (job->LastOpenError().IsSet() ? ": " + job->LastOpenError().Describe() : std::string()));
  }
  return done;
}

bool ExportRules(const Options& options, const EngineHandle& engine, IExtendedProgressConsumer* progress,
                 std::string& out, std::string* error) {
  // Checked before a job exists: RunJobFile also takes job files, and would carry out their orders
  // instead of just opening a map set.
  if (!JobTextEquals(JobPathExtension(options.input), ".rd")) {
    return Fail(error, "not a map set description: " + options.input);
  }
  std::unique_ptr<OptimiserJob> job = MakeJob(engine, progress);
  MapSetHandle map_set = job->RunJobFile(options.input);
  if (!map_set) {
    // The file at fault (a level or id table the description names), not the description.
    return Fail(error, job->LastOpenError().IsSet() ? "cannot open the map set: " + job->LastOpenError().Describe()
                                                    : "cannot open the map set " + options.input);
  }
  if (!job->ExportCompoundTrafficRules(map_set, options.output)) {
    return Fail(error, "cannot write the traffic rules of " + options.input + " to " + options.output +
                           " (no crossing of level 0 in its bounds, or the file cannot be written)");
  }
  out += "rules: " + options.output + "\n";
  return true;
}

}  // namespace optjob
