// The viewer's copies of a map (see map_copy.h): one staged copy over the folder store of either destination.
#include "desktop/dorvane/map_copy.h"

#include <algorithm>
#include <vector>

#include "desktop/dorvane/custom_maps.h"
#include "desktop/shell/folder_checks.h"
#include "desktop/shell/rapi_folder_store.h"
#include "desktop/shell/rapi_session.h"
#include "desktop/shell/step_bar_observer.h"
#include "desktop/shell/text_format.h"
#include "foundation/staged_folder.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/folder_store.h"
#include "platform/kernel/threads.h"
#include "platform/rapi/rapi.h"

namespace {

using platform::CopyOutcome;
using platform::NewName;

constexpr char kTag[] = "copy";

MapCopyResult Failed(std::string* reason, const std::string& text) {
  if (reason != nullptr) *reason = text;
  return MapCopyResult::kFailed;
}

// The folder a file goes into while the map is staged.
std::string StagedSub(const std::string& sub) { return sub == "maps" ? StagedFolder::kPartialMaps : sub; }

// A map that went away (or never was one) is never copied: an empty copy would replace an older one.
bool IsSource(const std::string& source, std::string* reason) {
  if (IsMapFolder(source.c_str())) return true;
  if (reason != nullptr) *reason = source + " holds no map";
  return false;
}

bool HasLink(const std::vector<MapFile>& files, std::string* reason) {
  for (const MapFile& file : files) {
    if (file.is_link) {
      if (reason != nullptr) *reason = file.local + " is a symbolic link";
      return true;
    }
  }
  return false;
}

void StartProgress(IExtendedProgressConsumer* progress, size_t files, const std::string& first_text) {
  if (progress == nullptr) return;
  progress->SetStepCount(static_cast<int>(files) + 1);
  progress->NextStep(first_text);
  progress->SetMicroStepCount(4);
}

void FileStep(IExtendedProgressConsumer* progress, size_t index, const MapFile& file) {
  if (progress == nullptr) return;
  progress->SetStepPosition(static_cast<int>(index) + 2);
  progress->SetMicroStepInfo(file.name);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The cause a failed call left, for the reason of a failure.
std::string Cause() {
  const DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? std::string() : " (error " + std::to_string(error) + ")";
}

// What tells the two copies apart; everything else they do alike.
struct Destination {
  platform::FolderStore& store;
  // Whether the target holds an older copy the user is asked about.
  std::function<bool(const std::string& target)> holds_copy;
  // The text of the folders' step.
  std::string folder_step_text;
  StepBarObserver::Unit bar_unit;
  // Tries per map file, and what happens after a failed one (a single try is never followed by it).
  int tries;
  std::function<void()> after_failed_try;
  // The longest path the destination takes; 0: no bound.
  size_t max_path;
};

// Whether the longest name the copy writes fits `max_path`: the files in the staging folder and the device copy's
// own temporary name beside each (".<name>.partial"), then the files under the target.
bool PathsFit(const MapCopyRequest& request, const std::vector<MapFile>& files, size_t max_path) {
  const size_t staging = request.chosen.size() + 1 + StagedFolder::HiddenPrefix(request.name, kTag).size() +
                         StagedFolder::kSuffixLength + 1 + request.name.size();
  const size_t target = request.chosen.size() + 1 + request.name.size();
  const auto fits = [&](const std::string& sub, const std::string& name) {
    const size_t temporary = 2 + name.size() + std::string(".partial").size();
    return std::max(staging + 1 + StagedSub(sub).size() + 1 + std::max(name.size(), temporary),
                    target + 1 + std::string("maps.old").size() + 1 + name.size()) <= max_path;
  };
  for (const MapFile& file : files) {
    if (!fits(file.sub, file.name)) return false;
  }
  return fits("", "data.ini");
}

CopyOutcome CopyFile(const Destination& to, const std::string& local, const std::string& path, int tries,
                     platform::CopyObserver* observer) {
  CopyOutcome outcome = CopyOutcome::kFailed;
  for (int attempt = 0; attempt < tries; ++attempt) {
    // The staging folder is the copy's own and fresh: no name in it can exist in another case.
    outcome = to.store.CopyIn(local, path, observer, NewName::kKnownNew);
    if (outcome != CopyOutcome::kFailed || tries == 1) break;
    const DWORD error = GetLastError();
    to.after_failed_try();
    SetLastError(error);
  }
  return outcome;
}

// The map's files into a hidden staging folder beside the target, which replaces the older copy's map at the end.
MapCopyResult CopyMap(const Destination& to, const MapCopyRequest& request, IExtendedProgressConsumer* progress,
                      const AskOverwrite& ask, std::string* reason) {
  const std::string target = request.chosen + "\\" + request.name;
  if (!IsSource(request.source, reason)) return MapCopyResult::kFailed;
  const std::vector<MapFile> files = ListMapFiles(request.source);
  if (HasLink(files, reason)) return MapCopyResult::kFailed;
  if (to.max_path != 0 && !PathsFit(request, files, to.max_path)) {
    return Failed(reason, "a path below " + target + " is too long for the destination");
  }
  StagedFolder staged(request.chosen, request.name, kTag, to.store);
  std::string error;
  // Begin puts back an older copy a cut-off copy had moved aside, so the question finds it under its name.
  if (!staged.Begin(&error)) return Failed(reason, error);
  if (to.holds_copy(target) && !(ask && ask(target))) return MapCopyResult::kDeclined;
  StartProgress(progress, files.size(), to.folder_step_text);
  const std::string work = staged.Path();
  for (const char* sub : {"db", "kwa", "maps"}) {
    const std::string folder = work + "\\" + StagedSub(sub);
    if (progress != nullptr) progress->NextMicroStep(FormatWithText(request.folder_step_format, target + "\\" + sub));
    if (!to.store.CreateFolder(folder, NewName::kKnownNew)) return Failed(reason, "cannot create " + folder + Cause());
  }
  StepBarObserver bar(progress, to.bar_unit);
  platform::CopyObserver* observer = progress != nullptr ? &bar : nullptr;
  for (size_t k = 0; k < files.size(); ++k) {
    const MapFile& file = files[k];
    if (progress != nullptr && progress->ShouldCancel()) return MapCopyResult::kCancelled;
    FileStep(progress, k, file);
    const std::string copy = work + "\\" + StagedSub(file.sub) + "\\" + file.name;
    const CopyOutcome outcome = CopyFile(to, file.local, copy, to.tries, observer);
    if (outcome == CopyOutcome::kCancelled) return MapCopyResult::kCancelled;
    if (outcome != CopyOutcome::kCopied) return Failed(reason, "cannot copy " + file.local + " to " + copy + Cause());
  }
  // A map without data.ini is copied without it. The copy is tried first: only its failure asks whether the file
  // is there, so a map that has one costs no look at it before.
  const std::string data_ini = request.source + "\\data.ini";
  const std::string data_ini_copy = work + "\\data.ini";
  const CopyOutcome outcome = CopyFile(to, data_ini, data_ini_copy, 1, observer);
  if (outcome == CopyOutcome::kCancelled) return MapCopyResult::kCancelled;
  if (outcome != CopyOutcome::kCopied && Exists(data_ini)) {
    return Failed(reason, "cannot copy " + data_ini + " to " + data_ini_copy + Cause());
  }
  const std::vector<std::string> replaced(std::begin(kReplacedMapEntries), std::end(kReplacedMapEntries));
  if (!staged.CommitReplacing(replaced, &error)) return Failed(reason, error);
  return MapCopyResult::kDone;
}

}  // namespace

MapCopyResult CopyMapToFolder(const MapCopyRequest& request, IExtendedProgressConsumer* progress,
                              const AskOverwrite& ask, std::string* reason) {
  const Destination folder{platform::LocalDisk(),
                           [](const std::string& target) { return IsMapFolder(target.c_str()); },
                           "",
                           StepBarObserver::Unit::kKilobytesBeyondOneRead,
                           1,
                           [] {},
                           0};
  return CopyMap(folder, request, progress, ask, reason);
}

MapCopyResult CopyMapToDevice(RapiSession& rapi, const MapCopyRequest& request, int tries,
                              IExtendedProgressConsumer* progress, const AskOverwrite& ask, std::string* reason) {
  RapiFolderStore store(rapi);
  // A failed try closes the session, waits and connects again, also after the last of several tries (the device
  // may answer again for the removal of the staging folder).
  const Destination device{store,
                           [&rapi](const std::string& target) { return rapi.Exists(target); },
                           FormatWithText(request.folder_step_format, request.chosen + "\\" + request.name),
                           StepBarObserver::Unit::kBytes,
                           tries,
                           [&rapi] {
                             rapi.Disconnect();
                             Sleep(kDeviceRetryWaitMs);
                             rapi.Connect();
                           },
                           kMaxDevicePath};
  return CopyMap(device, request, progress, ask, reason);
}
