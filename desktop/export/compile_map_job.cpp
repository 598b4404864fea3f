/*
 * Each RunFor method fills a CompileRequest with its selection and hands it to Run, which does the
 * work. Run wraps the engine in a compile source, lets a MapCompiler select from it, gives the
 * selection's bounds to a BatchRectIndex and then compiles through that writer. Filter and
 * progress consumer must therefore be set before a run. The outcome stays in the job's members
 * until the next run, and source, compiler and writer live for one run.
 */
#include "desktop/export/compile_map_job.h"

#include "BasicComp/RetrievalEngine/Code/engine_compile_source.h"
#include "desktop/compiler/batch_rect_index.h"
#include "desktop/compiler/map_compiler.h"

bool CompileMapJob::RunForRect(MapRetrievalEngine* engine, const DegreeRect& rect, const std::string& path,
                               bool first_level, uint16_t country_filter, bool not_first) {
  CompileRequest request;
  request.engine = engine;
  request.rect = rect;
  request.path = path;
  request.first_level = first_level;
  request.country_filter = country_filter;
  request.not_first = not_first;
  return Run(request);
}

bool CompileMapJob::RunForArea(MapRetrievalEngine* engine, int32_t area_id, const std::string& path,
                               bool first_level) {
  CompileRequest request;
  request.engine = engine;
  request.area_id = area_id;
  request.path = path;
  request.first_level = first_level;
  return Run(request);
}

bool CompileMapJob::RunForPostalCode(MapRetrievalEngine* engine, const std::string& postal_code,
                                     const std::string& path, bool first_level) {
  CompileRequest request;
  request.engine = engine;
  // The request keeps the address of the caller's string, which is enough because Run has finished
  // with it before this method returns.
  request.postal_code = &postal_code;
  request.path = path;
  request.first_level = first_level;
  return Run(request);
}

bool CompileMapJob::RunForRegion(MapRetrievalEngine* engine, const ClipRegion* region, const std::string& path,
                                 bool first_level, uint16_t country_filter, bool not_first) {
  CompileRequest request;
  request.engine = engine;
  request.region = region;
  request.path = path;
  request.first_level = first_level;
  request.country_filter = country_filter;
  request.not_first = not_first;
  return Run(request);
}

bool CompileMapJob::Run(const CompileRequest& request) {
  // m_bounds is not reset here, so after a failed selection it still holds the bounds of an
  // earlier run.
  m_failure.clear();
  m_cancelled = false;
  m_compiled = 0;
  if (request.engine == nullptr) {
    m_failure = "no base level for " + request.path;
    return false;
  }
  EngineCompileSource source(*request.engine);
  MapCompiler compiler;
  compiler.SetEntryFilter(m_filter);
  compiler.SetProgress(m_progress);
  bool selected = false;
  // The first selection that is set wins: postal code, area, region, then the rectangle as the
  // fallback. An empty postal code still counts as one, since the pointer is tested and not the
  // text.
  if (request.postal_code != nullptr) {
    selected = compiler.SelectPostalCode(&source, *request.postal_code);
  } else if (request.area_id != 0) {
    selected = compiler.SelectArea(&source, request.area_id);
  } else if (request.region != nullptr) {
    selected = compiler.SelectRegion(&source, *request.region);
  } else {
    selected = compiler.SelectRect(&source, &request.rect);
  }
  if (!selected) {
    m_failure = "the selection of " + request.path + " is empty";
    return false;
  }
  m_bounds = compiler.GetBounds();
  BatchRectIndex writer;
  writer.Init(&source, request.path, m_bounds.x1, m_bounds.y1, m_bounds.x2, m_bounds.y2, request.not_first ? 1 : 0);
  writer.SetProgress(m_progress);
  compiler.SetIndexWriter(&writer);
  // A false result counts as a cancel. Trouble with writing the files shows up in FinalizeFailed
  // afterwards, when the object count is already stored.
  if (!compiler.Compile(request.path, request.first_level, request.country_filter)) {
    m_cancelled = true;
    m_failure = "compiling " + request.path + " was cancelled";
    return false;
  }
  m_compiled = compiler.CompiledCount();
  if (compiler.FinalizeFailed()) {
    m_failure = "the files of " + request.path + " could not be written";
    return false;
  }
  return true;
}
