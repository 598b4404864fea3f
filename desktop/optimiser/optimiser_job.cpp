// The optimiser job: job files, orders, archive mounts and the import.
#include "desktop/optimiser/optimiser_job.h"

#include "desktop/optimiser/job_file.h"
#include "desktop/optimiser/level_files.h"
#include "desktop/optimiser/network_exports.h"
#include "foundation/archive_binding.h"
#include "foundation/directory_iterator.h"
#include "platform/kernel/files.h"
#include "routing/network/map_set.h"

namespace {

// The import's progress: loading, then the steps of the finishing pass per level.
constexpr int kImportSteps = 25;
constexpr DWORD kArchiveAccess = 0x80000000;
constexpr DWORD kArchiveShare = 1;

}  // namespace

OptimiserJob::OptimiserJob(IExtendedProgressConsumer* progress)
    : m_progress(progress), m_id_filter(new IdentityIdFilter()) {
  m_opener = [this](const std::string& description, const EngineHandle& engine) {
    return MapSet::Current().Open(description, engine, &m_open_error);
  };
}

OptimiserJob::~OptimiserJob() = default;

std::unique_ptr<OptimiserJob> OptimiserJobFactory(IExtendedProgressConsumer* progress) {
  return std::make_unique<OptimiserJob>(progress);
}

void OptimiserJob::SetSettings(const OptimiserSettings& settings) { m_settings = settings; }

void OptimiserJob::SetIdFilter(IdFilterHandle filter) { m_id_filter = std::move(filter); }

void OptimiserJob::SetAuxObject(std::unique_ptr<AuxObject> object) {
  m_aux_object = object ? object->Clone() : nullptr;
}

MapSetHandle OptimiserJob::Open(const std::string& description) {
  m_open_error.Clear();
  if (!m_opener) return {};
  return m_opener(description, m_aux_object ? m_aux_object->Engine() : EngineHandle());
}

void OptimiserJob::MountArchives(const std::string& folder) {
  if (!ArchiveDllBinding::Load()) return;
  ArchiveDllBinding* binding = ArchiveDllBinding::Get();
  m_mount_point = folder;
  // Mounts stay for the life of the process; a failed one is skipped (its error fetched so it does not linger).
  for (DirectoryIterator entry(folder.empty() ? "." : folder, "*.vxa", false, DirectoryIterator::Entries::kFilesOnly);
       entry.IsValid(); entry.Next()) {
    const std::string archive = folder + "\\" + entry.Name();
    if (binding->Mount(archive, m_mount_point, kArchiveAccess, kArchiveShare, 0) == 0) binding->VXA_GetLastError();
  }
}

MapSetHandle OptimiserJob::RunJobFile(const std::string& path) {
  m_open_error.Clear();
  ReadJobSettings(path, m_settings);
  const std::string extension = JobPathExtension(path);
  if (extension.empty()) return {};
  if (JobTextEquals(extension, ".swjob")) return RunDocument(path);
  if (JobTextEquals(extension, ".rd")) {
    if (ReadJobInt(path, "General", "Vxa", 1) != 0) MountArchives(JobPathFolder(path));
    return Open(path);
  }
  for (NetworkImporter* importer = NetworkImporter::First(); importer != nullptr;
       importer = importer->NextImporter()) {
    if (!importer->Accepts(extension)) continue;
    if (!Import(path, *importer, m_settings.page_size, m_settings.concatenation_criterion)) return {};
    return Open(m_current_document);
  }
  return {};
}

MapSetHandle OptimiserJob::ImportThroughList(const std::string& document, const std::string& extension) {
  for (NetworkImporter* importer = NetworkImporter::First(); importer != nullptr;
       importer = importer->NextImporter()) {
    if (!importer->Accepts(extension)) continue;
    if (Import(document, *importer, m_settings.page_size, m_settings.concatenation_criterion)) {
      return Open(m_current_document);
    }
  }
  return {};
}

MapSetHandle OptimiserJob::RunDocument(const std::string& job_file) {
  const std::string document = ReadJobString(job_file, "Data", "Document");
  const std::string order = ReadJobString(job_file, "Orders", "1");
  if (document.empty() || order.empty()) return {};
  const std::string extension = JobPathExtension(document);
  MountArchives(JobPathFolder(document));
  m_settings.fsr_manager = ReadJobString(job_file, "Settings", "FsrMan");
  m_settings.job_file = ReadJobString(job_file, "Settings", "JobFile");
  std::vector<DegreeRect> rectangles = ReadJobRectangles(job_file);

  if (JobTextEquals(order, "import")) return ImportThroughList(document, extension);
  if (JobTextEquals(order, "clip")) {
    const std::string output = ReadJobString(job_file, "Output", "Document");
    if (output.empty()) return {};
    m_current_document = document;
    MapSetHandle source = Open(document);
    if (!source) return {};
    return Run(source, output, rectangles);
  }
  if (JobTextEquals(order, "directionsexport")) {
    if (!JobTextEquals(extension, ".rd")) return {};
    m_current_document = document;
    MapSetHandle source = Open(document);
    if (!source) return {};
    const std::string directions = ReadJobString(job_file, "Output", "Directions");
    if (rectangles.empty()) rectangles.push_back(source->GetPartInfo(0));
    // A directions file that could not be written is no result: the caller would otherwise take a missing or
    // stale file for the export.
    if (!ExportDirections(source, directions, rectangles)) return {};
    return source;
  }
  return {};
}

bool OptimiserJob::ExportDirections(const MapSetHandle& source, const std::string& path,
                                    const std::vector<DegreeRect>& rectangles) {
  if (!source) return false;
  StoreExportNetwork network(*source);
  return ::ExportDirections(network, path, rectangles, m_id_filter.Get(), m_progress);
}

bool OptimiserJob::ExportCompoundTrafficRules(const MapSetHandle& source, const std::string& path) {
  if (!source) return false;
  StoreExportNetwork network(*source);
  return ::ExportCompoundTrafficRules(network, path, m_progress);
}

bool OptimiserJob::Import(const std::string& document, NetworkImporter& importer, uint32_t page_size,
                          int concatenation) {
  const std::string folder = JobPathFolder(document);
  m_current_document = JobPathWithExtension(document, ".rd");
  if (m_progress != nullptr) {
    m_progress->SetStepCount(kImportSteps);
    m_progress->NextStep(importer.GetName());
  }
  if (!IsBuildPageSize(page_size)) {
    m_messages.Show(OptimiserMessage::kInvalidPageSize, page_size);
    return false;
  }
  // An earlier description would name level files this import is about to overwrite.
  if (GetFileAttributesA(m_current_document.c_str()) != INVALID_FILE_ATTRIBUTES &&
      !DeleteFileA(m_current_document.c_str())) {
    m_messages.ShowFile(OptimiserMessage::kCannotRemoveDescription, m_current_document);
    return false;
  }
  std::unique_ptr<SourceNetwork> source = importer.Open(document);
  if (!source || !source->IsOpen()) return false;
  return BuildLevels(m_current_document, folder, *source, page_size, concatenation);
}

bool OptimiserJob::BuildLevels(const std::string& description, const std::string& folder, SourceNetwork& source,
                               uint32_t page_size, int concatenation, const RestrictionSet* carried,
                               bool separated) {
  if (!IsBuildPageSize(page_size)) {
    m_messages.Show(OptimiserMessage::kInvalidPageSize, page_size);
    return false;
  }
  CoordinateFiles coordinates;
  if (!coordinates.Open(folder.empty() ? "." : folder)) {
    m_messages.ShowFile(OptimiserMessage::kCoordinateFile, folder);
    return false;
  }
  std::unique_ptr<NetworkBuild> build;
  if (m_build_factory) {
    build = m_build_factory(folder, page_size, concatenation, coordinates);
  } else {
    LevelFilesContext context;
    context.folder = folder.empty() ? "." : folder;
    context.page_size = page_size;
    context.concatenation = concatenation;
    context.separated = separated;
    context.coordinates = &coordinates;
    context.restrictions = &m_last_load.restrictions;
    context.messages = &m_messages;
    context.progress = m_progress;
    build = std::make_unique<LevelFiles>(context);
  }
  if (!build) return false;

  m_highest_id = 0;
  const bool loaded = LoadNetworkItems(source, *build, m_progress, m_messages, m_last_load);
  m_highest_id = m_last_load.highest_street_id;
  if (!loaded) return false;
  if (carried != nullptr) m_last_load.restrictions.Merge(*carried);
  build->FinishLoad(m_last_load.bounds, m_last_load.attributes_seen);
  if (!coordinates.Reopen()) {
    m_messages.ShowFile(OptimiserMessage::kCoordinateFile, folder);
    return false;
  }
  return WriteMapSetDescription(description, build->Levels(), m_settings, m_highest_id, *build, m_messages);
}
