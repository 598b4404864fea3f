// optjob: runs the road network optimiser's job interface from the command line (test tooling). `run` hands a job
// file (".swjob") or a map-set description (".rd") to OptimiserJob::RunJobFile and prints the map set it answers;
// `rules` opens a map set and writes its prohibited turns as pairs of street ids. Both give the job the base map's
// level engine, since a base network's crossings have positions only through it.
//
// The commands write their text into a string; main prints it. Each answers false with the reason in `error` when
// it cannot do what was asked.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/optimiser/optimiser_job.h"
#include "foundation/progress_consumer.h"

namespace optjob {

enum class Command { kRun, kRules };

struct Options {
  Command command = Command::kRun;
  std::string input;                // run: the job file or description; rules: the description
  std::string output;               // rules: the text file written
  std::optional<std::string> map;   // --map: the base map's level list
};

extern const char kUsage[];

// Splits the command line (without the program name). False with the reason for a usage error.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string* error);

// The map-set description whose base map serves the job: the input itself for a description, the job file's
// [Data] "Document" for a job file.
std::string DescriptionOf(const Options& options);

// Hands an engine to the job; the job keeps a clone.
class EngineAuxObject final : public AuxObject {
 public:
  explicit EngineAuxObject(EngineHandle engine) : m_engine(std::move(engine)) {}
  std::unique_ptr<AuxObject> Clone() const override { return std::make_unique<EngineAuxObject>(m_engine); }
  EngineHandle Engine() const override { return m_engine; }

 private:
  EngineHandle m_engine;
};

// A recording consumer that also writes each step, and the percentage in steps of ten, to a console stream, so a
// long import shows where it is. It never cancels.
class ConsoleProgress final : public RecordingProgress {
 public:
  explicit ConsoleProgress(std::FILE* stream) : m_stream(stream) {}
  void NextStep(const std::string& text) override;
  void SetPercent(int value) override;

 private:
  std::FILE* m_stream;
  int m_shown_percent = -1;
};

// `run`: the job's result summarised (levels, crossings, id tables), or "no result" (and false) when the job
// answers nothing. The job's message counts follow either way.
bool RunJob(const Options& options, const EngineHandle& engine, IExtendedProgressConsumer* progress, std::string& out,
            std::string* error);
// `rules`: opens the description and writes one line "FROM TO" per prohibited turn into options.output.
bool ExportRules(const Options& options, const EngineHandle& engine, IExtendedProgressConsumer* progress,
                 std::string& out, std::string* error);

}  // namespace optjob
