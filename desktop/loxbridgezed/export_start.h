// What one export carries from the frame to its worker thread and back, and the script's hold of the worker.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/clip_region.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "desktop/export/export_job.h"
#include "desktop/shell/route_point.h"
#include "foundation/progress_consumer.h"
#include "foundation/staged_folder.h"
#include "platform/mfc/afx.h"

// Private message of the frame: the worker has ended (wParam 1 success, 0 failure).
constexpr UINT kExportFinishedMessage = WM_USER + 100;

// The progress reports of the job, passed on to the progress window; at the held step (the script's
// `export-hold STEP`) the worker waits, outside every lock, until the window's cancel flag is set or the hold is
// released, so that a cancel lands at a known stage.
class HoldingProgress : public IExtendedProgressConsumer {
 public:
  explicit HoldingProgress(IExtendedProgressConsumer* target) : m_target(target) {}

  // The step of the next export to hold in (0: none), taken by the next export; and its release.
  static void HoldNextExport(int step);
  static void Release();
  static int TakeHold();

  void SetHoldStep(int step) { m_hold_step = step; }

  bool ShouldCancel() override { return m_target->ShouldCancel(); }
  void SetInfo(const std::string& text) override { m_target->SetInfo(text); }
  void SetPercent(int percent) override { m_target->SetPercent(percent); }
  void SetStepCount(int count) override { m_target->SetStepCount(count); }
  void SetStepPosition(int position) override { m_target->SetStepPosition(position); }
  void SetStepInfo(const std::string& text) override { m_target->SetStepInfo(text); }
  void NextStep(const std::string& text) override;
  int GetStepPosition() override { return m_target->GetStepPosition(); }
  void SetMicroStepCount(int count) override { m_target->SetMicroStepCount(count); }
  void SetMicroStepPosition(int position) override { m_target->SetMicroStepPosition(position); }
  void SetMicroStepInfo(const std::string& text) override { m_target->SetMicroStepInfo(text); }
  void NextMicroStep(const std::string& text) override { m_target->NextMicroStep(text); }
  int GetMicroStepPosition() override { return m_target->GetMicroStepPosition(); }

 private:
  IExtendedProgressConsumer* m_target;
  int m_hold_step = 0;
  int m_steps = 0;
};

// What an export cuts out of the base map: the marked area, or the corridor around a route.
enum class ExportKind { kArea, kRoute };

// One export, made on the user-interface thread and deleted there when the worker's message came.
struct ExportThreadParam {
  HWND frame = nullptr;
  std::unique_ptr<ExportJob> job;
  // The extract is written into the staging folder and moved under its final name only when it is complete.
  std::unique_ptr<StagedFolder> staging;
  std::unique_ptr<HoldingProgress> progress;
  std::string target;
  std::string name;
  time_t start_time = 0;
  ExportKind kind = ExportKind::kArea;
  int area = 0;
  DegreeRect rect;  // a copy of the marked area: the worker reads nothing of the map view
  // A route export: the corridor's region and the route points for data.ini, copied from the corridor.
  std::unique_ptr<ClipRegion> region;
  std::vector<RoutePoint> route_points;
  CWinThread* thread = nullptr;
};

UINT ExportThreadProc(LPVOID param);

// Creates the staging folder of an extract that is to become `target`; null with the reason in `error`.
std::unique_ptr<StagedFolder> BeginStaging(const std::string& target, std::string* error);

// The size check before an export: an estimate of exactly -1 (none) or 0 is refused silently, one above 490 MB
// is too large, and the custom-maps folder's free space (unknown, or 4 GB and more, always enough) must hold six
// times the estimate in whole MB.
enum class ExportSizeVerdict { kPass, kNoEstimate, kTooLarge, kNoSpace };
constexpr float kLargestExportMb = 490.0f;
ExportSizeVerdict CheckExportSizeRule(float megabytes, bool free_space_known, uint64_t free_bytes);

// The duration the progress window shows for an estimate that took `seconds`: 10, 30 or 60 minutes, or -1 minute
// (very long), in seconds.
long EstimatedExportSeconds(int64_t seconds);
