// The console report of a benchmark program followed by each run's time relative to one reference run, so that a
// comparison with a peer reads as one number per case. Shared by the programs of bench/.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // `reference` is the start of the reference run's name; `title` heads the ratio table.
  RatioReporter(std::string reference, std::string title)
      : m_reference(std::move(reference)), m_title(std::move(title)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.iterations > 0) m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    double base = 0;
    for (const auto& [name, time] : m_times) {
      if (name.rfind(m_reference, 0) == 0) base = time;
    }
    if (base <= 0) return;
    std::printf("\n%s:\n", m_title.c_str());
    for (const auto& [name, time] : m_times) std::printf("  %-45s %10.2f\n", name.c_str(), time / base);
  }

 private:
  std::string m_reference;
  std::string m_title;
  std::map<std::string, double> m_times;
};
