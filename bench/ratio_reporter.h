// The console report of a benchmark program followed by each run's time relative to one reference run, so that a
// comparison with a peer reads as one number per case. Shared by the programs of bench/.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

// The console report, keeping each run's CPU time per iteration: wall time swings with the machine's load, the CPU
// time of one thread much less. With repetitions only the medians count (means and deviations are no times to
// compare).
class CpuTimeReporter : public benchmark::ConsoleReporter {
 public:
  // With `manual_time` the runs' own times are CPU times the benchmarks measured elsewhere (of a child process) and
  // gave as manual time: those are kept instead.
  explicit CpuTimeReporter(bool manual_time = false) : m_manual_time(manual_time) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const double time = m_manual_time ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") m_medians[run.run_name.str()] = time;
      } else if (run.iterations > 0) {
        m_times[run.run_name.str()] = time;
      }
    }
  }

 protected:
  // The medians when the runs were repeated, else the single runs, by run name.
  const std::map<std::string, double>& Times() const { return m_medians.empty() ? m_times : m_medians; }
  const char* TimesKind() const { return m_medians.empty() ? "" : ", medians"; }

 private:
  bool m_manual_time;
  std::map<std::string, double> m_times;
  std::map<std::string, double> m_medians;
};

class RatioReporter : public CpuTimeReporter {
 public:
  // `reference` is the start of the reference run's name; `title` heads the ratio table.
  RatioReporter(std::string reference, std::string title)
      : m_reference(std::move(reference)), m_title(std::move(title)) {}

  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::map<std::string, double>& times = Times();
    double base = 0;
    for (const auto& [name, time] : times) {
      if (name.rfind(m_reference, 0) == 0) base = time;
    }
    if (base <= 0) return;
    std::printf("\n%s (CPU time%s):\n", m_title.c_str(), TimesKind());
    for (const auto& [name, time] : times) std::printf("  %-45s %10.2f\n", name.c_str(), time / base);
  }

 private:
  std::string m_reference;
  std::string m_title;
};
