// lzexport: the export job run headless on a base map, for checks and benchmarks. It builds the extract in a
// staging folder of its own beside the target and moves it under its final name only when the job succeeded, so a
// failed or cancelled run never leaves anything a viewer or a later run would take for an extract.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "foundation/progress_consumer.h"

namespace lzexport {

constexpr int kExitCancelled = 130;

struct Options {
  std::string base;
  std::string target;
  std::string name;
  DegreeRect rect;
};

// Parses the arguments (in the 8-bit code page); false with the reason for a usage error.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string* error);
// A name the map-name rule accepts (desktop/export/map_name.h); false with the reason for the usage error.
bool IsUsableName(const std::string& name, std::string* error);

// The console's progress: one line redrawn in place on a terminal, else one line per step.
class ConsoleProgress final : public IExtendedProgressConsumer {
 public:
  ConsoleProgress(std::FILE* out, bool terminal, const std::atomic<bool>* cancel);
  bool ShouldCancel() override;
  void SetInfo(const std::string& text) override;
  void SetPercent(int percent) override;
  void SetStepCount(int count) override { m_count = count; }
  void SetStepPosition(int position) override { m_position = position; }
  void SetStepInfo(const std::string& text) override;
  void NextStep(const std::string& text) override;
  int GetStepPosition() override { return m_position; }
  void SetMicroStepCount(int count) override { m_micro_count = count; }
  void SetMicroStepPosition(int position) override { m_micro_position = position; }
  void SetMicroStepInfo(const std::string& text) override;
  void NextMicroStep(const std::string& text) override;
  int GetMicroStepPosition() override { return m_micro_position; }
  // The bar at 100% after a successful run (the steps end below the count).
  void Finish();
  int Percent() const;

 private:
  void Redraw();
  std::FILE* m_out;
  bool m_terminal;
  const std::atomic<bool>* m_cancel;
  bool m_cancel_shown = false;
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  int m_count = 0;
  int m_position = 0;
  int m_micro_count = 0;
  int m_micro_position = 0;
  std::string m_text;
  std::string m_micro_info;
};

// The whole run after the arguments were parsed; the exit code. `cancel` is raised by the signal handler.
int Run(const Options& options, const std::atomic<bool>& cancel, bool terminal);

}  // namespace lzexport
