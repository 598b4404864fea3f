// The optimiser job: job files, orders, archive mounts and the import.
#include "desktop/optimiser/optimiser_job.h"

#include <algorithm>

#include "desktop/optimiser/job_file.h"
#include "desktop/optimiser/level_files.h"
#include "desktop/optimiser/map_set_description.h"
#include "desktop/optimiser/network_exports.h"
#include "foundation/archive_binding.h"
#include "foundation/directory_iterator.h"
#include "foundation/map_folder_commit.h"
#include "platform/kernel/files.h"
#include "platform/kernel/paths.h"
#include "routing/network/map_set.h"

namespace {

// The import's progress: loading, then the steps of the finishing pass per level.
constexpr int kImportSteps = 25;
constexpr DWORD kArchiveAccess = 0x80000000;
constexpr DWORD kArchiveShare = 1;

// The files a map set is made of beside its description: the level files, their separated parts and the id
// tables. An earlier set's file of such a name that the new set has not is removed with the old set.
bool IsMapSetFileName(const std::string& name) {
  if (JobTextEquals(name, kOptimisedToSourceTable) || JobTextEquals(name, kSourceToOptimisedTable)) return true;
  const size_t dot = name.find('.');
  if (dot == 0 || dot == std::string::npos) return false;
  for (size_t i = 0; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  const std::string extension = name.substr(dot);
  return JobTextEquals(extension, ".map") || JobTextEquals(extension, ".tree") || JobTextEquals(extension, ".sep");
}

std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  const HANDLE find = FindFirstFileA((folder + "/*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(entry.cFileName);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// What the commit replaces: the description first (readers open it first, so it leaves first and comes last),
// then every file of the new set, then the old set's files the new one has not.
std::vector<std::string> MapSetEntries(const std::string& folder, const std::string& staging,
                                       const std::string& description) {
  std::vector<std::string> names = {description};
  for (const std::string& name : FileNames(staging)) {
    if (name != description) names.push_back(name);
  }
  for (const std::string& name : FileNames(folder)) {
    if (IsMapSetFileName(name) && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// A network folder "kwa" beside a "maps" folder is part of a base map folder: a base map build killed mid-commit
// is completed or undone first, as any builder of that folder does.
bool RecoverBaseMapFolder(const std::string& folder, std::string* error) {
  const size_t separator = folder.find_last_of("\\/");
  const std::string name = separator == std::string::npos ? folder : folder.substr(separator + 1);
  if (!JobTextEquals(name, "kwa")) return true;
  const std::string parent = separator == std::string::npos ? "." : folder.substr(0, separator);
  if (GetFileAttributesA((parent + "/maps").c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  return MapFolderCommit::Recover(parent, kBaseMapFolderTag, error);
}

// Whether two folder names (empty: the working folder) name one folder, spelt alike or not.
bool SameFolder(const std::string& a, const std::string& b) {
  const auto full = [](const std::string& folder) {
    char buffer[MAX_PATH * 4];
    const DWORD length = GetFullPathNameA(folder.empty() ? "." : folder.c_str(), sizeof buffer, buffer, nullptr);
    std::string path = length == 0 || length >= sizeof buffer ? folder : std::string(buffer, length);
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return platform::HostPathA(path);
  };
  const std::string full_a = full(a);
  return !full_a.empty() && full_a == full(b);
}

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
    // The clip's level files take the names of its source's: written into the source's folder they would replace
    // the network being read.
    const std::string output_folder = JobPathFolder(ClipDescriptionPath(output));
    if (SameFolder(output_folder, JobPathFolder(document))) {
      m_messages.ShowFile(OptimiserMessage::kClipOverSource, ClipDescriptionPath(output));
      return {};
    }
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
  // The earlier map set stays as it is until the new one replaces it whole (BuildLevels).
  std::unique_ptr<SourceNetwork> source = importer.Open(document);
  if (!source || !source->IsOpen()) return false;
  return BuildLevels(m_current_document, folder, *source, page_size, concatenation);
}

bool OptimiserJob::BuildLevels(const std::string& description, const std::string& output_folder,
                               SourceNetwork& source, uint32_t page_size, int concatenation,
                               const RestrictionSet* carried, bool separated) {
  if (!IsBuildPageSize(page_size)) {
    m_messages.Show(OptimiserMessage::kInvalidPageSize, page_size);
    return false;
  }
  // The new map set is built whole beside the old one, in a staging folder inside the output folder, and replaces
  // it last (MapFolderCommit): a failed, cancelled or killed build leaves the old set as it was.
  const std::string target = output_folder.empty() ? "." : output_folder;
  const std::string name = description.substr(description.find_last_of("\\/") + 1);
  std::string error;
  if (!RecoverBaseMapFolder(target, &error)) {
    m_messages.ShowFile(OptimiserMessage::kCannotWriteDescription, error);
    return false;
  }
  MapFolderCommit commit(target, name);
  if (!commit.Begin(&error)) {
    m_messages.ShowFile(OptimiserMessage::kCoordinateFile, error);
    return false;
  }
  const std::string folder = commit.StagingPath();
  if (!BuildStagedLevels(folder + "/" + name, folder, source, page_size, concatenation, carried, separated)) {
    return false;
  }
  // The hook may add files (a manifest): the entries are listed again after it.
  if (!MapFolderCommit::ProgressPoint("finish the map set", &error) ||
      (m_before_commit && !m_before_commit(folder, target, MapSetEntries(target, folder, name), &error)) ||
      !commit.Commit(MapSetEntries(target, folder, name), &error)) {
    m_messages.ShowFile(OptimiserMessage::kCannotWriteDescription, description + " (" + error + ")");
    return false;
  }
  return true;
}

bool OptimiserJob::BuildStagedLevels(const std::string& description, const std::string& folder,
                                     SourceNetwork& source, uint32_t page_size, int concatenation,
                                     const RestrictionSet* carried, bool separated) {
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
  if (!coordinates.Reopen() || !MapFolderCommit::ProgressPoint("finish the levels")) {
    m_messages.ShowFile(OptimiserMessage::kCoordinateFile, folder);
    return false;
  }
  return WriteMapSetDescription(description, build->Levels(), m_settings, m_highest_id, *build, m_messages);
}
