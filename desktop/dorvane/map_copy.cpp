// The viewer's copies of a map (see map_copy.h).
#include "desktop/dorvane/map_copy.h"

#include <algorithm>
#include <vector>

#include "desktop/dorvane/custom_maps.h"
#include "desktop/shell/folder_checks.h"
#include "desktop/shell/rapi_session.h"
#include "desktop/shell/text_format.h"
#include "foundation/staged_folder.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/files.h"
#include "platform/kernel/new_names.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/threads.h"
#include "platform/rapi/rapi.h"

namespace {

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

// A file the copy reads and writes in one go (its chunk is 1 MB) reports only its start and its end: its bar would
// show empty for the moment of that one read and then full. The full bar a new step shows stands for it instead,
// and the window paints no bar for the file.
constexpr int64_t kOneChunkBytes = 1 << 20;

// The copy routine's report: the step bar counts kilobytes; a confirmed cancel stops the file. The count is set
// once, at the file's first report: setting it again would empty the bar before each chunk's position.
DWORD CopyFileProgress(LARGE_INTEGER total_file_size, LARGE_INTEGER total_bytes_transferred, LARGE_INTEGER,
                       LARGE_INTEGER, DWORD, DWORD reason, HANDLE, HANDLE, LPVOID data) {
  auto* progress = static_cast<IExtendedProgressConsumer*>(data);
  if (progress == nullptr) return PROGRESS_CONTINUE;
  if (total_file_size.QuadPart > kOneChunkBytes) {
    const int kilobytes = static_cast<int>(total_file_size.QuadPart / 1024);
    if (reason == CALLBACK_STREAM_SWITCH) progress->SetMicroStepCount(kilobytes);
    progress->SetMicroStepPosition(static_cast<int>(total_bytes_transferred.QuadPart / 1024));
  }
  return progress->ShouldCancel() ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

MapCopyResult CopyMapToFolder(const MapCopyRequest& request, IExtendedProgressConsumer* progress,
                              const AskOverwrite& ask, std::string* reason) {
  const std::string target = request.chosen + "\\" + request.name;
  if (!IsSource(request.source, reason)) return MapCopyResult::kFailed;
  if (IsMapFolder(target.c_str()) && !(ask && ask(target))) return MapCopyResult::kDeclined;
  const std::vector<MapFile> files = ListMapFiles(request.source);
  if (HasLink(files, reason)) return MapCopyResult::kFailed;
  StartProgress(progress, files.size(), "");
  StagedFolder staged(request.chosen, request.name, kTag);
  std::string error;
  if (!staged.Begin(&error)) return Failed(reason, error);
  // The staging folder is the copy's own and fresh: no name in it can exist in another case.
  const std::string work = staged.Path();
  for (const char* sub : {"db", "kwa", "maps"}) {
    const std::string folder = work + "\\" + StagedSub(sub);
    if (progress != nullptr) progress->NextMicroStep(FormatWithText(request.folder_step_format, target + "\\" + sub));
    if (!platform::CreateNewFolderA(folder.c_str())) return Failed(reason, "cannot create " + folder);
  }
  for (size_t k = 0; k < files.size(); ++k) {
    const MapFile& file = files[k];
    if (progress != nullptr && progress->ShouldCancel()) return MapCopyResult::kCancelled;
    FileStep(progress, k, file);
    const std::string copy = work + "\\" + StagedSub(file.sub) + "\\" + file.name;
    if (!platform::CopyFileToNewNameA(file.local.c_str(), copy.c_str(), &CopyFileProgress, progress, nullptr,
                                      platform::kCopyFileWritable)) {
      if (progress != nullptr && progress->ShouldCancel()) return MapCopyResult::kCancelled;
      return Failed(reason, "cannot copy " + file.local + " to " + copy);
    }
  }
  // A map without data.ini is copied without it. The copy is tried first: only its failure asks whether the file
  // is there, so a map that has one costs no look at it before.
  const std::string data_ini = request.source + "\\data.ini";
  const std::string data_ini_copy = work + "\\data.ini";
  if (!platform::CopyFileToNewNameA(data_ini.c_str(), data_ini_copy.c_str(), nullptr, nullptr, nullptr,
                                    platform::kCopyFileWritable) &&
      Exists(data_ini)) {
    return Failed(reason, "cannot copy " + data_ini + " to " + data_ini_copy);
  }
  const std::vector<std::string> replaced(std::begin(kReplacedMapEntries), std::end(kReplacedMapEntries));
  if (!staged.CommitReplacing(replaced, &error)) return Failed(reason, error);
  return MapCopyResult::kDone;
}

namespace {

// The device side of one copy: the staging folder, its removal, and the swap at the end.
class DeviceCopy {
 public:
  DeviceCopy(RapiSession& rapi, const MapCopyRequest& request)
      : m_rapi(rapi), m_request(request), m_target(request.chosen + "\\" + request.name) {}
  // Removes the staging folder unless the copy was put in place (the device may not answer: the next copy of
  // this map removes it then).
  ~DeviceCopy() {
    if (!m_staging.empty() && !m_done) m_rapi.RemoveFolder(m_staging.c_str());
  }

  const std::string& Target() const { return m_target; }
  std::string Work() const { return m_staging + "\\" + m_request.name; }

  // The device path of the longest name the copy writes: the files in the staging folder and the copy's own
  // temporary name beside each (".<name>.partial"), then the files under the target.
  bool PathsFit(const std::vector<MapFile>& files) const {
    const size_t staging = m_request.chosen.size() + 1 + StagedFolder::HiddenPrefix(m_request.name, kTag).size() +
                           StagedFolder::kSuffixLength + 1 + m_request.name.size();
    const size_t target = m_target.size();
    const auto fits = [&](const std::string& sub, const std::string& name) {
      const size_t temporary = 2 + name.size() + std::string(".partial").size();
      return std::max(staging + 1 + StagedSub(sub).size() + 1 + std::max(name.size(), temporary),
                      target + 1 + std::string("maps.old").size() + 1 + name.size()) <= kMaxDevicePath;
    };
    for (const MapFile& file : files) {
      if (!fits(file.sub, file.name)) return false;
    }
    return fits("", "data.ini");
  }

  // What a cut-off copy of this map left: an older copy it had moved aside goes back under its name (with its
  // "maps"), then its staging folders are removed.
  void Recover() {
    const std::string prefix = StagedFolder::HiddenPrefix(m_request.name, kTag);
    std::vector<CString> names;
    if (m_rapi.ListFolders(m_request.chosen.c_str(), names)) {
      for (const CString& found : names) {
        const std::string name = static_cast<const char*>(found);
        if (!StagedFolder::IsHiddenStagingName(name, prefix)) continue;
        const std::string left = m_request.chosen + "\\" + name;
        if (!m_rapi.Exists(m_target.c_str()) && m_rapi.Exists((left + "\\.old").c_str())) {
          m_rapi.Rename((left + "\\.old").c_str(), m_target.c_str());
        }
        m_rapi.RemoveFolder(left.c_str());
      }
    }
    const std::string maps = m_target + "\\maps";
    const std::string maps_old = m_target + "\\maps.old";
    if (m_rapi.Exists(maps_old.c_str()) && !m_rapi.Exists(maps.c_str())) m_rapi.Rename(maps_old.c_str(), maps.c_str());
  }

  // Makes a fresh staging folder with the map's folders.
  bool MakeStaging(std::string* reason) {
    const std::string prefix = StagedFolder::HiddenPrefix(m_request.name, kTag);
    for (int draw = 0; draw < StagedFolder::kNameDraws; ++draw) {
      const std::string folder = m_request.chosen + "\\" + prefix + StagedFolder::RandomSuffix();
      if (m_rapi.CreateDirectory(folder.c_str())) {
        m_staging = folder;
        break;
      }
      if (!m_rapi.Exists(folder.c_str())) break;
    }
    if (m_staging.empty()) {
      if (reason != nullptr) *reason = "cannot create a staging folder in " + m_request.chosen + " on the handheld";
      return false;
    }
    bool made = m_rapi.CreateDirectory(Work().c_str());
    for (const char* sub : {"db", "kwa", "maps"}) {
      made = made && m_rapi.CreateDirectory((Work() + "\\" + StagedSub(sub)).c_str());
    }
    if (!made && reason != nullptr) *reason = "cannot create the folders of " + Work() + " on the handheld";
    return made;
  }

  // The older copy's map aside (its other entries moved into the new copy), the new copy in place, the staging
  // folder removed with what is left of the older copy; on a failure the older copy goes back whole.
  bool Swap(std::string* reason) {
    const std::string work = Work();
    if (!m_rapi.Rename((work + "\\" + StagedFolder::kPartialMaps).c_str(), (work + "\\maps").c_str())) {
      return Fail(reason, "cannot name the maps folder in " + work);
    }
    const bool older = m_rapi.Exists(m_target.c_str());
    std::vector<std::string> carried;
    bool maps_aside = false;
    bool target_aside = false;
    const std::string old = m_staging + "\\.old";
    const auto put_back = [&]() {
      if (target_aside) m_rapi.Rename(old.c_str(), m_target.c_str());
      if (maps_aside) m_rapi.Rename((m_target + "\\maps.old").c_str(), (m_target + "\\maps").c_str());
      for (const std::string& name : carried) {
        m_rapi.Rename((work + "\\" + name).c_str(), (m_target + "\\" + name).c_str());
      }
    };
    if (older) {
      std::vector<std::string> kept;
      bool has_maps = false;
      if (!OtherEntries(kept, has_maps)) return Fail(reason, "cannot list " + m_target + " on the handheld");
      for (const std::string& name : kept) {
        if (!m_rapi.Rename((m_target + "\\" + name).c_str(), (work + "\\" + name).c_str())) {
          put_back();
          return Fail(reason, "cannot keep " + m_target + "\\" + name);
        }
        carried.push_back(name);
      }
      if (has_maps) {
        if (!m_rapi.Rename((m_target + "\\maps").c_str(), (m_target + "\\maps.old").c_str())) {
          put_back();
          return Fail(reason, "cannot put the maps of " + m_target + " aside");
        }
        maps_aside = true;
      }
      if (!m_rapi.Rename(m_target.c_str(), old.c_str())) {
        put_back();
        return Fail(reason, "cannot move " + m_target + " aside");
      }
      target_aside = true;
    }
    if (!m_rapi.Rename(work.c_str(), m_target.c_str())) {
      put_back();
      return Fail(reason, "cannot move " + work + " to " + m_target);
    }
    m_done = true;
    m_rapi.RemoveFolder(m_staging.c_str());
    return true;
  }

 private:
  static bool Fail(std::string* reason, const std::string& text) {
    if (reason != nullptr) *reason = text;
    return false;
  }

  // The entries of the older copy the new one does not replace, and whether it has a "maps" (the device compares
  // names without case: an older "MAPS" is the map's "maps"). False when the folder cannot be searched or holds a
  // name that cannot be carried over as it is: the swap then fails and the older copy stays whole.
  bool OtherEntries(std::vector<std::string>& kept, bool& has_maps) {
    const std::u16string pattern = platform::Cp1252ToUtf16(m_target) + u"\\*";
    if (pattern.size() > kMaxDevicePath) return false;
    DWORD count = 0;
    CE_FIND_DATA* entries = nullptr;
    if (!CeFindAllFiles(reinterpret_cast<LPCWSTR>(pattern.c_str()), FAF_NAME, &count, &entries)) return false;
    bool plain = true;
    for (DWORD i = 0; i < count; ++i) {
      const auto* begin = reinterpret_cast<const char16_t*>(entries[i].cFileName);
      const auto* end = std::find(begin, begin + 260, u'\0');
      const std::u16string wide(begin, end);
      if (wide == u"." || wide == u"..") continue;
      const std::string name = platform::Utf16ToCp1252(wide, '\0');
      if (end == begin + 260 || wide.empty() || name.find('\0') != std::string::npos ||
          name.find_first_of("\\/") != std::string::npos) {
        plain = false;
        continue;
      }
      // The device compares names without case, as _stricmp does.
      has_maps = has_maps || _stricmp(name.c_str(), "maps") == 0;
      bool replaced = false;
      for (const char* entry : kReplacedMapEntries) replaced = replaced || _stricmp(name.c_str(), entry) == 0;
      if (!replaced) kept.push_back(name);
    }
    CeRapiFreeBuffer(entries);
    return plain;
  }

  RapiSession& m_rapi;
  const MapCopyRequest& m_request;
  std::string m_target;
  std::string m_staging;
  bool m_done = false;
};

}  // namespace

MapCopyResult CopyMapToDevice(RapiSession& rapi, const MapCopyRequest& request, int tries,
                              IExtendedProgressConsumer* progress, const AskOverwrite& ask, std::string* reason) {
  DeviceCopy copy(rapi, request);
  const std::string& target = copy.Target();
  if (!IsSource(request.source, reason)) return MapCopyResult::kFailed;
  copy.Recover();
  if (rapi.Exists(target.c_str()) && !(ask && ask(target))) return MapCopyResult::kDeclined;
  const std::vector<MapFile> files = ListMapFiles(request.source);
  if (HasLink(files, reason)) return MapCopyResult::kFailed;
  if (!copy.PathsFit(files)) return Failed(reason, "a path below " + target + " is too long for the handheld");
  StartProgress(progress, files.size(), FormatWithText(request.folder_step_format, target));
  if (!copy.MakeStaging(reason)) return MapCopyResult::kFailed;
  for (const char* sub : {"db", "kwa", "maps"}) {
    if (progress != nullptr) progress->NextMicroStep(FormatWithText(request.folder_step_format, target + "\\" + sub));
  }
  // The session reports to the progress window only for this copy: the window goes when the caller's proxy goes.
  rapi.SetProgress(progress);
  struct ProgressReset {
    RapiSession& rapi;
    ~ProgressReset() { rapi.SetProgress(nullptr); }
  } reset{rapi};
  // A failed try closes the session, waits and connects again, also after the last of several tries (the device
  // may answer again for the removal of the staging folder); a single try does not wait.
  const auto copy_file = [&](const std::string& local, const std::string& device, int file_tries) {
    int result = RapiSession::kCopyFailed;
    for (int attempt = 0; attempt < file_tries; ++attempt) {
      // The size the device reports must be the size of the desktop file the copy read.
      uint64_t size = 0;
      result = rapi.CopyFileToDevice(local.c_str(), device.c_str(), &size);
      uint64_t written = 0;
      if (result == RapiSession::kCopied && (!rapi.FileSize(device.c_str(), written) || written != size)) {
        result = RapiSession::kCopyFailed;
      }
      if (result != RapiSession::kCopyFailed || file_tries == 1) break;
      rapi.Disconnect();
      Sleep(kDeviceRetryWaitMs);
      rapi.Connect();
    }
    return result;
  };
  for (size_t k = 0; k < files.size(); ++k) {
    const MapFile& file = files[k];
    FileStep(progress, k, file);
    const std::string device = copy.Work() + "\\" + StagedSub(file.sub) + "\\" + file.name;
    const int result = copy_file(file.local, device, tries);
    if (result == RapiSession::kCopyCancelled) return MapCopyResult::kCancelled;
    if (result != RapiSession::kCopied) return Failed(reason, "cannot copy " + file.local + " to " + device);
  }
  const std::string data_ini = request.source + "\\data.ini";
  if (Exists(data_ini)) {
    const int result = copy_file(data_ini, copy.Work() + "\\data.ini", 1);
    if (result == RapiSession::kCopyCancelled) return MapCopyResult::kCancelled;
    if (result != RapiSession::kCopied) return Failed(reason, "cannot copy " + data_ini + " to the handheld");
  }
  if (!copy.Swap(reason)) return MapCopyResult::kFailed;
  return MapCopyResult::kDone;
}
