/*
 * Checks the arguments of an export, runs the export job into a staging folder and moves the
 * result to its final name. ParseArguments fills an Options, and Run takes it through the
 * refusals, the staging, the job, the manifests and the commit, in that order. ConsoleProgress is
 * handed to the job: it prints the steps and answers the job's cancel polls from the flag that Run
 * itself reads once more after the job. Results leave as an exit code, messages and progress on
 * stderr, and one summary line on stdout.
 */
#include "tools/lzexport/lzexport.h"

#include <cmath>
#include <cstdlib>

#include "desktop/export/export_files.h"
#include "desktop/export/export_job.h"
#include "desktop/export/map_name.h"
#include "display/level_engine.h"
#include "foundation/map_folder_commit.h"
#include "foundation/staged_folder.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/files.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/profile.h"
#include "tools/common/command_line.h"
#include "tools/common/folder_manifest.h"

namespace lzexport {

namespace {

constexpr char kTool[] = "lzexport";
constexpr uint32_t kEngineCacheKb = 8192;

// Returns false so that a check can store its text and leave in one statement; a caller that wants
// no text passes null.
bool Usage(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// The whole text must be one number: "11.5x" stops strtod early, and "nan" and "inf" parse but are
// not finite. An empty text needs its own test, since strtod then ends on the terminator as after
// a good number. The limit is 180 for latitudes too; ParseArguments narrows them to 90. On false,
// value keeps what it held.
bool ParseCoordinate(const std::string& text, float& value) {
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // Degrees, checked before the value is narrowed to a float.
  if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(parsed) || std::fabs(parsed) > 180) return false;
  // Floats near 180 lie about 0.000015 apart, so 180.000001 would become exactly 180 here and slip
  // past a later range check.
  value = static_cast<float>(parsed);
  return true;
}

// Trailing separators go, so that Run can append "/maps" or the extract's name; a lone "/" stays
// as the root.
std::string Absolute(const std::string& path) {
  char buffer[4096];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  // The call gives 0 on failure and the size it needs when the buffer is too small; in both cases
  // the path is used as given.
  if (length == 0 || length >= sizeof buffer) return path;
  std::string absolute(buffer, length);
  while (absolute.size() > 1 && (absolute.back() == '/' || absolute.back() == '\\')) absolute.pop_back();
  return absolute;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // The failure value has every bit set, the directory bit too, so a missing path would pass as a
  // folder without the first test.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int Fail(const std::string& text) { return tools::Tool(kTool, "").Failure(text); }

// The host's reason for the last failed call, without the line end and the full stop.
std::string LastErrorText() {
  // Read before any other call can replace the thread's error code.
  const DWORD error = GetLastError();
  char text[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                 sizeof text, nullptr);
  std::string reason(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
  // The buffer starts zeroed, so a code without a system message leaves it empty and gives, for
  // instance, "error 1234".
  return reason.empty() ? "error " + std::to_string(error) : reason;
}

// Why the host makes no folder in `folder`: asked again with a folder of our own, as the staging's refusal names
// only its hidden folder. Empty when the folder can be made now (it is removed again).
std::string FolderCreationReason(const std::string& folder) {
  const std::string probe = folder + "/." + std::string(kTool) + "-probe";
  if (CreateDirectoryA(probe.c_str(), nullptr)) {
    RemoveDirectoryA(probe.c_str());
    return std::string();
  }
  // Must directly follow the failed CreateDirectoryA, whose error code it reads.
  return LastErrorText();
}

// West, south, east, north, the order --rect takes, with five decimals.
std::string Degrees(const DegreeRect& rect) {
  char text[128];
  std::snprintf(text, sizeof text, "%.5f %.5f %.5f %.5f", rect.x1, rect.y1, rect.x2, rect.y2);
  return text;
}

}  // namespace

// CheckMapName answers with the reason for a refusal, so an empty answer means the name is
// accepted.
bool IsUsableName(const std::string& name, std::string* error) {
  const std::string reason = CheckMapName(name);
  if (!reason.empty()) return Usage(error, "--name: " + reason);
  return true;
}

// Each option takes one value, so --rect keeps only LON1 and the other three numbers arrive as
// positionals: "--rect 11.503 50.003 11.512 50.012" gives x1 = 11.503 and a rest of 50.003,
// 11.512, 50.012. On false, options may already be partly filled.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string* error) {
  tools::SplitArguments split;
  if (!split.Split(args, {{"--base"}, {"--target"}, {"--name"}, {"--rect"}}, error)) return false;
  for (const char* required : {"--base", "--target", "--name", "--rect"}) {
    if (!split.Has(required)) return Usage(error, std::string(required) + " is missing");
  }
  const std::vector<std::string>& rest = split.Positional();
  // A stray argument lands among the positionals too and is refused by the same count.
  if (rest.size() != 3) return Usage(error, "--rect takes four numbers: LON1 LAT1 LON2 LAT2");
  DegreeRect& rect = options.rect;
  if (!ParseCoordinate(*split.Value("--rect"), rect.x1) || !ParseCoordinate(rest[0], rect.y1) ||
      !ParseCoordinate(rest[1], rect.x2) || !ParseCoordinate(rest[2], rect.y2)) {
    return Usage(error, "--rect takes four numbers within -180..180, -90..90");
  }
  // Equal edges are refused as well: 11.5 to 11.5 has no width.
  if (rect.x2 <= rect.x1 || rect.y2 <= rect.y1) return Usage(error, "--rect must give west and south first");
  // A latitude of 95 passes ParseCoordinate and is caught here. With the edges known to be in
  // order, testing the outer side of each is enough.
  if (rect.x1 < -180.0f || rect.x2 > 180.0f || rect.y1 < -90.0f || rect.y2 > 90.0f) {
    return Usage(error, "--rect lies outside -180..180, -90..90");
  }
  options.base = *split.Value("--base");
  options.target = *split.Value("--target");
  options.name = *split.Value("--name");
  if (options.base.empty() || options.target.empty()) return Usage(error, "--base and --target must not be empty");
  return IsUsableName(options.name, error);
}

// Neither the stream nor the flag is owned, and both must outlive this object. A null flag means
// the run cannot be cancelled. The times in the step lines count from construction.
ConsoleProgress::ConsoleProgress(std::FILE* out, bool terminal, const std::atomic<bool>* cancel)
    : m_out(out), m_terminal(terminal), m_cancel(cancel) {}

// Polled repeatedly, so the notice is printed at the first positive answer only. On a terminal it
// starts with a line feed, because the redrawn bar leaves the cursor on its own line.
bool ConsoleProgress::ShouldCancel() {
  if (m_cancel == nullptr || !m_cancel->load()) return false;
  if (!m_cancel_shown) {
    m_cancel_shown = true;
    std::fprintf(m_out, "%scancelling\xE2\x80\xA6\n", m_terminal ? "\n" : "");
    std::fflush(m_out);
  }
  return true;
}

// Shares its text with SetMicroStepInfo, so the later call wins. Without a terminal nothing is
// printed, which keeps a log at one line per step.
void ConsoleProgress::SetInfo(const std::string& text) {
  m_micro_info = text;
  if (m_terminal) Redraw();
}

// Ignored: the percentage shown comes from the step position and count alone.
void ConsoleProgress::SetPercent(int) {}

void ConsoleProgress::SetMicroStepInfo(const std::string& text) {
  m_micro_info = text;
  if (m_terminal) Redraw();
}

void ConsoleProgress::NextMicroStep(const std::string& text) {
  // Counted even when the text is empty; the previous text then stays on show.
  ++m_micro_position;
  if (text.empty()) return;
  m_micro_info = text;
  if (m_terminal) Redraw();
}

// The step line as NextStep shows it, without advancing.
void ConsoleProgress::SetStepInfo(const std::string& text) {
  m_text = text;
  if (m_terminal) {
    Redraw();
    return;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  std::fprintf(m_out, "%8.2f s %3d%% step %d %s\n", seconds, Percent(), m_position, text.c_str());
  std::fflush(m_out);
}

// Multiplies before dividing, as 1 / 4 alone would be 0: step 1 of 4 gives 25. No count yet gives
// 0 instead of a division by zero, and a fifth step of 4 stays at 100.
int ConsoleProgress::Percent() const {
  if (m_count <= 0) return 0;
  return std::min(100, m_position * 100 / m_count);
}

// The position advances before the line is printed, so the first of 4 steps reads 25% as it
// begins. Micro-steps belong to one step and start again from 0.
void ConsoleProgress::NextStep(const std::string& text) {
  MapFolderCommit::ProgressPoint(text.c_str());
  ++m_position;
  m_micro_position = 0;
  m_text = text;
  m_micro_info.clear();
  if (m_terminal) {
    Redraw();
    return;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  std::fprintf(m_out, "%8.2f s %3d%% step %d %s\n", seconds, Percent(), m_position, text.c_str());
  std::fflush(m_out);
}

// The carriage return goes back over the old line, and the fixed field widths pad with blanks so
// that a shorter text wipes out a longer one. At 33% the bar has 33 * 30 / 100 = 9 marks and 21
// blanks. The flush is needed because no line feed follows.
void ConsoleProgress::Redraw() {
  constexpr int kWidth = 30;
  const int filled = Percent() * kWidth / 100;
  std::string info = m_micro_info.substr(0, 30);
  std::fprintf(m_out, "\r[%s%s] %3d%% %-32.32s %-30s", std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(kWidth - filled), ' ').c_str(), Percent(), m_text.c_str(),
               info.c_str());
  std::fflush(m_out);
}

void ConsoleProgress::Finish() {
  // Lifts, say, 3 of 4 to 4 so that Percent gives 100; a position already past the count is kept.
  m_position = std::max(m_position, m_count);
  if (m_terminal) {
    m_text = "done";
    m_micro_info.clear();
    Redraw();
    std::fprintf(m_out, "\n");
  } else {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    std::fprintf(m_out, "%8.2f s 100%% done\n", seconds);
  }
  std::fflush(m_out);
}

// All refusals up to staged.Begin come before anything is created. From there on, a return without
// Commit leaves the final name unused.
int Run(const Options& given, const std::atomic<bool>& cancel, bool terminal) {
  const auto start = std::chrono::steady_clock::now();
  // The work goes by absolute paths; every line the user reads names the folders as given.
  Options options = given;
  options.base = Absolute(options.base);
  options.target = Absolute(options.target);
  const std::string shown_maps = given.base + "/maps";
  if (!IsFolder(options.base)) return Fail("the base map folder " + given.base + " does not exist");
  const std::vector<std::string> lists = MatchingFiles(options.base + "/maps", "*.lvl");
  // Exactly one level list is accepted, as nothing in the arguments could choose between several.
  if (lists.empty()) return Fail("no level list (*.lvl) in " + shown_maps);
  if (lists.size() > 1) {
    std::string names;
    for (const std::string& list : lists) names += (names.empty() ? "" : ", ") + list;
    return Fail("several level lists in " + shown_maps + ": " + names);
  }
  if (MatchingFiles(options.base + "/kwa", "*.rd").empty()) {
    return Fail("no network description (*.rd) in " + given.base + "/kwa");
  }
  if (!IsFolder(options.target)) return Fail("the target folder " + given.target + " does not exist");
  const std::string final_path = options.target + "/" + options.name;
  const std::string shown_extract = given.target + "/" + options.name;
  // Anything at the name counts, a dangling link too: the extract never replaces it.
  WIN32_FIND_DATAA named;
  const HANDLE find = FindFirstFileA(final_path.c_str(), &named);
  if (find != INVALID_HANDLE_VALUE) {
    FindClose(find);
    return Fail(shown_extract + " exists already");
  }
  const std::string level_list = options.base + "/maps/" + lists.front();
  LevelEnginePtr engine = CreateLevelEngine(kEngineCacheKb);
  if (!engine || !engine->Open(level_list)) {
    const std::string reason = engine ? engine->LastOpenError().Describe() : std::string();
    return Fail("cannot open the maps or style sets of " + shown_maps + "/" + lists.front() +
                (reason.empty() ? "" : ": " + reason));
  }
  const DegreeRect bounds = engine->GetBounds();
  const DegreeRect& rect = options.rect;
  // Only a rectangle wholly outside is refused. If the base map starts at 11.5, one ending at 1.1
  // fails, while one that overlaps or just touches the edge goes on to the job.
  if (rect.x2 < bounds.x1 || rect.x1 > bounds.x2 || rect.y2 < bounds.y1 || rect.y1 > bounds.y2) {
    return Fail("rectangle " + Degrees(rect) + " lies outside the base map (bounds " + Degrees(bounds) + ")");
  }

  // The hidden layout: a failed, cancelled or killed run leaves nothing the lists take for an extract, and the
  // next run of this name removes what a killed one left.
  StagedFolder staged(options.target, options.name, kTool);
  std::string reason;
  // The staging folder is ours and hidden: the user reads the target folder and the host's reason.
  if (!staged.Begin(&reason)) {
    const std::string host_reason = FolderCreationReason(options.target);
    return Fail("cannot create the extract in " + given.target + (host_reason.empty() ? "" : ": " + host_reason));
  }
  const std::string work = staged.Path();
  // Declared outside the job's block because the job is given its address. It writes to stderr, so
  // stdout holds the summary line alone.
  ConsoleProgress progress(stderr, terminal, &cancel);
  DegreeRect extent = rect;
  bool done = false;
  std::string failure;
  size_t levels = 0;
  uint32_t objects = 0;
  bool compacted = false;
  std::vector<std::string> warnings;
  {
    // The block ends the job before the manifests are written and the folder is moved, so its
    // results are taken out first.
    ExportJob job(six::IntfPtr<RetrievalEngine::IRetrievalEngine>(engine), options.base, work);
    job.SetName(options.name);
    job.SetFuzzyIndex(true);
    job.SetResizeDat(true);
    job.SetProgress(&progress);
    done = job.RunArea(extent);
    failure = job.FailureText();
    levels = job.LevelCount();
    objects = job.LevelZeroObjects();
    compacted = job.NetworkCompacted();
    warnings = job.Warnings();
  }
  // A cancel that came after the job's last poll discards the result too.
  if (cancel.load() || (!done && progress.ShouldCancel())) {
    std::fprintf(stderr, "%s: cancelled%s\n", kTool, failure.empty() ? "" : (" (" + failure + ")").c_str());
    return kExitCancelled;
  }
  // Tested after the cancel, so that a job stopped by the user ends with 130 and not as a failed
  // export.
  if (!done) {
    return Fail("the export failed: " + failure);
  }
  // Each folder's manifest, last before the extract takes its place.
  for (const char* folder : {"maps", "kwa", "db"}) {
    const std::string path = work + "/" + folder;
    // A folder the job did not make gets no manifest and is no error.
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    if (!tools::WriteFolderManifest(platform::HostPathA(path), &reason)) return Fail(reason);
  }
  // Commit is attempted only when the progress point lets the run go on; a failure of either ends
  // in the same message.
  if (!MapFolderCommit::ProgressPoint(("move the extract to " + final_path).c_str()) || !staged.Commit(&reason)) {
    return Fail("cannot move the extract to " + shown_extract + (reason.empty() ? "" : ": " + reason));
  }
  // Comes after the commit, so that 100% is shown only once the extract stands under its final
  // name.
  progress.Finish();
  // What the extract went without, after the progress lines so that a terminal's redrawn line does not hide it.
  for (const std::string& warning : warnings) std::fprintf(stderr, "%s: warning: %s\n", kTool, warning.c_str());
  const std::string description = final_path + "/kwa/" + ExportJob::kMapName + ".rd";
  // Read back from the moved extract's own network description; 0 when the entry is absent.
  const int network_levels = static_cast<int>(GetPrivateProfileIntA("General", "Maps", 0, description.c_str()));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %zu map levels, %u objects on level 0, %d network levels, bounds %s, network compacted: %s, "
              "%.1f s\n",
              platform::HostPathA(final_path).c_str(), levels, objects, network_levels, Degrees(extent).c_str(), compacted ? "yes" : "no",
              seconds);
  return 0;
}

}  // namespace lzexport
