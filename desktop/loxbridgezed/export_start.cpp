// The export start, its worker and its completion (export_start.h, the export part of main_frame.h).
#include "desktop/loxbridgezed/export_start.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <chrono>
#include <mutex>
#include <thread>

#include "desktop/export/map_name.h"
#include "desktop/loxbridgezed/area_action.h"
#include "desktop/loxbridgezed/main_frame.h"
#include "desktop/loxbridgezed/main_menu.h"
#include "desktop/loxbridgezed/panel_support.h"
#include "desktop/loxbridgezed/route_export.h"
#include "desktop/progress/ext_progress_dialog.h"
#include "desktop/resources/loxbridgezed_resources.h"
#include "desktop/resources/map_view_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/form_view.h"
#include "desktop/shell/map_view.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/files.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/sync.h"

namespace dr = desktop_resources;

namespace {

// Takes one export from the size check to the finished map folder. The panel asks CheckNewMap
// first; StartAreaExport then has StartExport build a record with staging folder and job, open the
// progress window and start a worker. ExportThreadProc runs the job and posts
// kExportFinishedMessage, on which OnExportFinished joins the worker and commits the staging
// folder, or drops it with the record. The frame owns the record in m_export and the window in
// m_proxy; both must outlive the worker, which uses them through bare pointers.
constexpr uint64_t kPlentyOfSpace = 1ull << 32;

// Guards g_hold_step; g_released is atomic so that the held worker can poll it without this lock.
std::mutex g_hold_mutex;
int g_hold_step = 0;
std::atomic<bool> g_released{false};

void Log(const std::string& text) { ::OutputDebugStringA((text + "\n").c_str()); }

}  // namespace

void HoldingProgress::HoldNextExport(int step) {
  std::lock_guard lock(g_hold_mutex);
  g_hold_step = step;
  // An earlier Release must not let this hold pass, so the flag is cleared here; Release therefore
  // has to come after this call.
  g_released = false;
}

void HoldingProgress::Release() { g_released = true; }

// Reading clears the step, so a hold of 3 applies to one export and the next one gets 0.
int HoldingProgress::TakeHold() {
  std::lock_guard lock(g_hold_mutex);
  const int step = g_hold_step;
  g_hold_step = 0;
  return step;
}

void HoldingProgress::NextStep(const std::string& text) {
  m_target->NextStep(text);
  // With no hold the steps are not even counted. With a hold of 2 the first call makes m_steps 1
  // and returns, the second makes it 2 and waits, and later ones pass. The window has already been
  // given the step's text by then.
  if (m_hold_step <= 0 || ++m_steps != m_hold_step) return;
  Log("loxbridgezed: export held in step " + std::to_string(m_steps));
  // Real time, outside every lock: the window's reports and the cancel question go on meanwhile.
  while (!g_released.load() && !m_target->ShouldCancel()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

ExportSizeVerdict CheckExportSizeRule(float megabytes, bool free_space_known, uint64_t free_bytes) {
  if (megabytes == -1.0f || megabytes == 0.0f) return ExportSizeVerdict::kNoEstimate;
  if (megabytes > kLargestExportMb) return ExportSizeVerdict::kTooLarge;
  // The largest estimate that gets here needs 490 * 6 = 2940 MB, so 4096 MB free is enough
  // whatever the estimate.
  if (!free_space_known || free_bytes >= kPlentyOfSpace) return ExportSizeVerdict::kPass;
  // The shift rounds down to whole MB: an estimate of 100 needs 600, so 600 MB free pass, while
  // 599.9 count as 599 and fail.
  const uint64_t free_mb = free_bytes >> 20;
  return static_cast<double>(free_mb) < static_cast<double>(megabytes) * 6.0 ? ExportSizeVerdict::kNoSpace
                                                                             : ExportSizeVerdict::kPass;
}

// The bounds are inclusive: 3 gives 1800, 4 gives 3600 and 6 gives -60, which StartExport hands to
// the window as a negative time span.
long EstimatedExportSeconds(int64_t seconds) {
  if (seconds <= 1) return 10 * 60;
  if (seconds <= 3) return 30 * 60;
  if (seconds <= 5) return 60 * 60;
  return -60;
}

// Runs on the worker thread. The record stays alive throughout, because OnExportFinished waits for
// the thread to end before freeing it. A route without a region leaves done false and is reported
// as a failure.
UINT ExportThreadProc(LPVOID param) {
  auto* record = static_cast<ExportThreadParam*>(param);
  record->start_time = std::time(nullptr);
  bool done = false;
  if (record->kind == ExportKind::kArea) {
    DegreeRect rect = record->rect;
    done = record->job->RunArea(rect);
  } else if (record->kind == ExportKind::kRoute && record->region) {
    DegreeRect rect = record->rect;
    done = record->job->Run(rect, 0, record->region.get(), nullptr, 0);
  }
  ::PostMessageA(record->frame, kExportFinishedMessage, done ? 1 : 0, 0);
  return 0;
}

std::unique_ptr<StagedFolder> BeginStaging(const std::string& target, std::string* error) {
  // The one place where the extract's staging folder is made, hidden beside the target
  // ("<custom maps>/.<name>.export-XXXXXX/<name>"): the job writes into Path() and Commit moves the complete folder
  // under its final name; a staging folder never committed is removed with the object.
  const size_t separator = target.find_last_of("/\\");
  // The target must split into a parent and a name: "maps/Alps" gives "maps" and "Alps", while
  // "Alps" or "maps/" is refused.
  if (separator == std::string::npos || separator + 1 == target.size()) {
    if (error != nullptr) *error = "no folder name in " + target;
    return nullptr;
  }
  auto staging =
      std::make_unique<StagedFolder>(target.substr(0, separator), target.substr(separator + 1), "export");
  if (!staging->Begin(error)) return nullptr;
  return staging;
}

bool CMainFrame::CheckExportSize(float megabytes) {
  const CString folder = m_main_menu != nullptr ? m_main_menu->m_custom_maps : CString();
  ULARGE_INTEGER available = {};
  const bool known = GetDiskFreeSpaceExA(folder, &available, nullptr, nullptr) != FALSE;
  switch (CheckExportSizeRule(megabytes, known, available.QuadPart)) {
    case ExportSizeVerdict::kPass:
      return true;
    case ExportSizeVerdict::kNoEstimate:
      return false;
    case ExportSizeVerdict::kTooLarge: {
      CString line2;
      line2.Format(Text(dr::kIdsTooLargeLine2), static_cast<double>(megabytes));
      CString line3;
      line3.Format(Text(dr::kIdsTooLargeLine3), static_cast<double>(kLargestExportMb));
      ShowProblem(this, Text(dr::kIdsExportImpossible), {Text(dr::kIdsTooLargeLine1), line2, line3}, 400, 75);
      return false;
    }
    case ExportSizeVerdict::kNoSpace:
      break;
  }
  // The drive ("C:\") when the folder has one, else the folder itself.
  const std::string path = static_cast<const char*>(folder);
  const std::string drive = path.size() >= 3 && path[1] == ':' ? path.substr(0, 3) : path;
  CString line2;
  line2.Format(Text(dr::kIdsNoSpaceLine2), drive.c_str());
  CString line3;
  // Must use the same factor 6 as CheckExportSizeRule, or the message names a different need than
  // the one tested: 600 for an estimate of 100 MB.
  line3.Format(Text(dr::kIdsNoSpaceLine3), static_cast<double>(megabytes) * 6.0);
  ShowProblem(this, Text(dr::kIdsExportImpossible),
              {Text(dr::kIdsNoSpaceLine1), line2, line3, Text(dr::kIdsNoSpaceLine4)}, 400, 90);
  return false;
}

CMainFrame::NewMapCheck CMainFrame::CheckNewMap(float megabytes, const CString& name) {
  if (!CheckExportSize(megabytes)) return NewMapCheck::kRefused;
  if (name.IsEmpty()) {
    ShowProblem(this, Text(dr::kIdsExportFailed), {Text(dr::kIdsAreaNameMissing)}, 400, 45);
    return NewMapCheck::kRefused;
  }
  // Stays false when there is no main menu to answer, so the name then counts as taken.
  bool free = false;
  if (m_main_menu != nullptr) m_main_menu->OnValidateMapName(name, &free);
  return free ? NewMapCheck::kAccepted : NewMapCheck::kNameTaken;
}

void CMainFrame::StartAreaExport(int area) {
  // Leaves without a signal, as the running export emits its own false when it ends.
  if (m_export) return;
  // From here on each way out needs a matching false: the refusals emit it below, a started export
  // in OnExportFinished.
  ExportRunning.Emit(true);
  if (!m_map_view->IsAreaMarked()) {
    ShowProblem(this, Text(dr::kIdsExportFailed), {Text(dr::kIdsMarkFirst)}, 400, 45);
    ExportRunning.Emit(false);
    return;
  }
  const std::string name = static_cast<const char*>(m_area_action->m_map_name);
  const std::string target = std::string(static_cast<const char*>(m_main_menu->m_custom_maps)) + "/" + name;
  if (!StartExport(ExportKind::kArea, area, name, target)) ExportRunning.Emit(false);
}

bool CMainFrame::StartExport(ExportKind kind, int area, const std::string& name, const std::string& target) {
  auto refuse = [&](const std::string& reason) {
    Log("loxbridgezed: cannot create " + target + ": " + reason);
    CString line;
    line.Format(Text(dr::kIdsFolderLine), target.c_str());
    ShowProblem(this, Text(dr::kIdsExportFailed), {line, Text(dr::kIdsNotCreated)}, 400, 60);
    return false;
  };
  // The map name is a plain folder name; nothing is ever written under the final name.
  const std::string problem = CheckMapName(name);
  if (!problem.empty()) return refuse(problem);
  if (StagedFolder::OwnAttributes(target) != INVALID_FILE_ATTRIBUTES) return refuse("it exists");
  // Until it moves to m_export the record is local, so an early return removes it together with
  // its staging folder.
  auto record = std::make_unique<ExportThreadParam>();
  std::string error;
  record->staging = BeginStaging(target, &error);
  if (!record->staging) return refuse(error);

  m_proxy = std::make_unique<ExtProgressDialogProxy>(true);
  ExtProgressDialog* window = m_proxy->operator->();
  if (window == nullptr) {
    m_proxy.reset();
    return refuse("no progress window");
  }
  auto set = [this](void (ExtProgressDialog::*setter)(CString&), ExtProgressDialog* w, UINT id) {
    CString text = Text(id);
    (w->*setter)(text);
  };
  set(&ExtProgressDialog::SetstrTitle, window, dr::kIdsCopyTitle);
  set(&ExtProgressDialog::SetstrCancelTitle, window, dr::kIdsCancel);
  set(&ExtProgressDialog::SetstrConfirmCancel, window, dr::kIdsExportCancelQuestion);
  set(&ExtProgressDialog::SetstrYes, window, dr::kIdsYes);
  set(&ExtProgressDialog::SetstrNo, window, dr::kIdsNo);
  set(&ExtProgressDialog::SetstrCancel, window, dr::kIdsCancel);
  set(&ExtProgressDialog::SetstrProgessInfo, window, dr::kIdsExportTotal);
  set(&ExtProgressDialog::SetstrStepInfo, window, dr::kIdsExportStep);
  set(&ExtProgressDialog::SetstrProgressFmt, window, dr::kIdsExportStepFormat);
  set(&ExtProgressDialog::SetstrTimeInfo, window, dr::kIdsTimeCaption);
  set(&ExtProgressDialog::SetstrEstimated, window, dr::kIdsEstimatedLess);
  set(&ExtProgressDialog::SetstrElapsed, window, dr::kIdsElapsed);
  set(&ExtProgressDialog::SetstrVeryLong, window, dr::kIdsEstimatedMore);
  set(&ExtProgressDialog::SetstrSeconds, window, dr::kIdsSeconds);
  set(&ExtProgressDialog::SetstrMinutes, window, dr::kIdsMinutes);
  set(&ExtProgressDialog::SetstrHour, window, dr::kIdsHour);
  CTimeSpan estimate(EstimatedExportSeconds(m_map_view->LastEstimate().seconds));
  window->SetEstimatedTime(estimate);

  record->frame = m_hWnd;
  record->target = target;
  record->name = name;
  record->kind = kind;
  record->area = area;
  record->rect = m_map_view->GetSelectedRect();
  if (kind == ExportKind::kRoute) FillRouteRecord(*record);
  // The job reports through this wrapper into the window's proxy, so m_proxy may only be reset
  // when no worker can still call it.
  record->progress = std::make_unique<HoldingProgress>(m_proxy->getExtConsumerInterface());
  // Taken this late, the hold is left for the next export if this one was refused above.
  record->progress->SetHoldStep(HoldingProgress::TakeHold());
  // The job holds its own counted reference to the engine for the whole run.
  record->job = std::make_unique<ExportJob>(six::IntfPtr<RetrievalEngine::IRetrievalEngine>(m_map_view->GetEngine()),
                                            m_map_view->GetLocator()->GetFolder(), record->staging->Path());
  record->job->SetName(name);
  record->job->SetStepText(static_cast<const char*>(Text(dr::kIdsExportStepFormat)));
  record->job->SetFuzzyIndex(m_fuzzy_index);
  record->job->SetResizeDat(m_resize_dat);
  record->job->SetProgress(record->progress.get());

  ExportThreadParam* param = record.get();
  m_export = std::move(record);
  // Created suspended so that the thread pointer and m_bAutoDelete are set before the worker can
  // finish. With auto-deletion on, the CWinThread would free itself and OnExportFinished would
  // wait on a deleted object.
  param->thread = AfxBeginThread(ExportThreadProc, param,
                                 m_low_export_priority ? THREAD_PRIORITY_BELOW_NORMAL : THREAD_PRIORITY_NORMAL, 0,
                                 CREATE_SUSPENDED);
  if (param->thread == nullptr) {
    // The record goes first because its progress wrapper points into the proxy.
    m_export.reset();
    m_proxy.reset();
    return refuse("no worker thread");
  }
  param->thread->m_bAutoDelete = FALSE;
  param->thread->ResumeThread();
  return true;
}

LRESULT CMainFrame::OnExportFinished(WPARAM w_param, LPARAM) {
  // Only while an export record exists; the pointer is taken first.
  std::unique_ptr<ExportThreadParam> record = std::move(m_export);
  if (!record) return 1;
  // The message is posted just before the worker returns, so the wait is short; after it the
  // worker can no longer touch the record or the window. The thread object is deleted by hand
  // because auto-deletion is off.
  if (record->thread != nullptr) {
    ::WaitForSingleObject(record->thread->m_hThread, INFINITE);
    delete record->thread;
    record->thread = nullptr;
  }
  bool success = w_param != 0;
  // The cancel flag is reached through the proxy and has to be read before the reset.
  const bool cancelled = m_proxy && m_proxy->getExtConsumerInterface()->ShouldCancel();
  m_proxy.reset();
  for (const std::string& warning : record->job->Warnings()) Log("loxbridgezed: export warning: " + warning);
  // A cancel counts even when the job reached its end, so the finished extract is dropped.
  if (success && cancelled) success = false;
  std::string error;
  // A route's points go into the extract before it gets its name.
  if (success && record->kind == ExportKind::kRoute &&
      !WriteRouteDataIni(record->route_points, record->staging->Path() + "/data.ini", &error)) {
    Log("loxbridgezed: " + error);
    success = false;
  }
  // Commit comes last, so a failure before it leaves nothing under the final name.
  if (success && !record->staging->Commit(&error)) {
    Log("loxbridgezed: export not committed: " + error);
    success = false;
  }
  if (success) {
    const long elapsed = static_cast<long>(std::time(nullptr) - record->start_time);
    if (m_write_stats) WriteExportStats(record->name, record->kind == ExportKind::kArea ? "Area" : "Route", elapsed);
    SaveLastMap(record->name.c_str());
    Log("loxbridgezed: exported " + record->target);
    record.reset();
    ExportRunning.Emit(false);
    AskAfterExport();
    return 1;
  }
  // The failure text belongs to the job, so it is logged before the record goes. A cancelled
  // export ends without this log line or a message.
  if (!cancelled) Log("loxbridgezed: export failed: " + record->job->FailureText());
  // The staging folder goes with everything the job wrote.
  record.reset();
  if (!cancelled) ShowProblem(this, Text(dr::kIdsExportFailed), {CString()}, 400, 30);
  ExportRunning.Emit(false);
  return 1;
}

void CMainFrame::AskAfterExport() {
  MessageText text(4);
  text.SetCaption(Text(dr::kIdsDoneCaption));
  text.SetLine(Text(dr::kIdsDoneLine1), 0);
  text.SetLine(Text(dr::kIdsDoneLine2), 1);
  text.SetLine(CString(), 2);
  text.SetLine(Text(dr::kIdsDoneLine4), 3);
  text.SetOrigin(10, 10);
  text.SetSize(460, 90);
  MessageDialog dialog(this, dr::kIddMessage);
  dialog.SetMode(MessageDialog::kTwoButtons);
  dialog.SetTitle(Text(dr::kIdsDoneTitle));
  dialog.SetOkText(Text(dr::kIdsYes));
  dialog.SetCancelText(Text(dr::kIdsNo));
  // The dialog gets a pointer, so text must live until DoModal returns.
  dialog.SetText(&text);
  if (dialog.DoModal() == IDOK) SwitchToViewer();
}

void CMainFrame::WriteExportStats(const std::string& name, const char* kind, long elapsed) {
  FILE* file = std::fopen(platform::HostPathA("C:\\ExportStats.txt").c_str(), "a");
  // The map is already committed at this point, so a statistics file that cannot be opened costs
  // only this message.
  if (file == nullptr) {
    ::MessageBoxA(m_hWnd, "Could not open \"C:\\ExportStats.txt\".", "Error", MB_ICONWARNING);
    return;
  }
  const EstimateStatistics& s = m_map_view->LastEstimate();
  char date[16] = {};
  char clock[16] = {};
  const time_t now = std::time(nullptr);
  struct tm parts = {};
  localtime_r(&now, &parts);
  std::strftime(date, sizeof date, "%d%m%y", &parts);
  std::strftime(clock, sizeof clock, "%H%M", &parts);
  // With no points the ratio is 0 instead of a division by zero; 200 objects on 100 points give 2
  // * 2.857143 = 5.714286.
  const double ratio = s.points != 0 ? static_cast<double>(s.objects) / static_cast<double>(s.points) * 2.857143 : 0;
  // Appends one line of 14 tab-separated columns; the thirteenth is the constant -1, which keeps
  // elapsed in the fourteenth.
  std::fprintf(file, "%s\t%s\t%s\t%s\t%u\t%u\t%g\t%d\t%g\t%g\t%g\t%d\t%g\t%ld\n", date, clock, name.c_str(), kind,
               static_cast<unsigned>(s.objects), static_cast<unsigned>(s.points), ratio, s.coarser_levels,
               s.object_kb, s.point_kb, s.megabytes, static_cast<int>(s.seconds), -1.0, elapsed);
  std::fclose(file);
}
