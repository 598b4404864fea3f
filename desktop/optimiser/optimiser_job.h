// The road network optimiser's job: one object per export or tool run. It runs a job file (import of a foreign
// network through a registered importer, the clip of a base network, the direction export) or opens a map-set
// description, and answers the resulting map set. The export hands it an element-id filter and an auxiliary object
// whose engine serves positions to the map sets it opens; it reports to the progress consumer handed to the factory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "desktop/optimiser/coordinate_files.h"
#include "desktop/optimiser/network_build.h"
#include "desktop/optimiser/network_importer.h"
#include "desktop/optimiser/network_loader.h"
#include "desktop/optimiser/optimiser_messages.h"
#include "desktop/optimiser/optimiser_settings.h"
#include "foundation/open_error.h"
#include "foundation/progress_consumer.h"
#include "foundation/refcnt.h"

#include "routing/network/road_network_store.h"

namespace RetrievalEngine {
class IRetrievalEngine;
}

using EngineHandle = six::IntfPtr<RetrievalEngine::IRetrievalEngine>;
// An opened map set; empty when nothing was opened.
using MapSetHandle = NetworkStorePtr;
// Opens a map-set description with an engine for the positions of a network without a separated part.
using MapSetOpener = std::function<MapSetHandle(const std::string& description, const EngineHandle& engine)>;

// Maps element ids of a source network to the ids of the network being built, and decides which elements go in.
class IdFilter {
 public:
  virtual ~IdFilter() = default;
  // The id to use; `accepted`, when given, receives whether the element is taken.
  virtual uint32_t Filter(uint32_t id, bool* accepted) = 0;
};

class IdentityIdFilter final : public IdFilter {
 public:
  uint32_t Filter(uint32_t id, bool* accepted) override {
    if (accepted != nullptr) *accepted = true;
    return id;
  }
};

using IdFilterHandle = six::RefCntPtr<IdFilter, six::PlainModel>;

// What the export hands the job beside the filter: the job keeps a clone and passes its engine to every map set it
// opens (a network without a separated part has positions only through the engine of its base map).
class AuxObject {
 public:
  virtual ~AuxObject() = default;
  virtual std::unique_ptr<AuxObject> Clone() const = 0;
  // The engine interface held; may be empty.
  virtual EngineHandle Engine() const = 0;
};

class OptimiserJob {
 public:
  // `progress` may be null: no reports, never cancelled.
  explicit OptimiserJob(IExtendedProgressConsumer* progress);
  virtual ~OptimiserJob();
  OptimiserJob(const OptimiserJob&) = delete;
  OptimiserJob& operator=(const OptimiserJob&) = delete;

  // Runs a job file (".swjob"), opens a description (".rd") or imports a foreign document through the first
  // registered importer that accepts its extension. Rereads the settings from the file each time. Empty when the
  // path has no extension or nothing could be built or opened.
  MapSetHandle RunJobFile(const std::string& path);
  // Carries out the order of a job file.
  MapSetHandle RunDocument(const std::string& job_file);
  // The clip of a source map set into `output` (a description path, see ClipDescriptionPath) by the rectangles:
  // every street of each source level with an end in a rectangle that the id filter accepts goes into the same
  // level of the output (a street of an upper level as the level-0 pieces it stands for), with the turn pairs,
  // manoeuvres, blocked passages and direction entries of level 0; then the finishing pass runs in the output's
  // folder. With the setting "Separated data" every level gets a separated part: each crossing's position and the
  // value of the source crossing there ("Separated" = 1 in the description).
  // The source's description and folder are only read. Empty on a source with more than three levels, a cancel
  // (asked every 10 crossings) or a failed build.
  MapSetHandle Run(const MapSetHandle& source, const std::string& output, const std::vector<DegreeRect>& rectangles);
  // The text exports of map 0 of `source` (see network_exports.h), the direction export through the job's id
  // filter; both report to the job's progress consumer. False when there is no source or the output cannot be
  // written.
  bool ExportDirections(const MapSetHandle& source, const std::string& path, const std::vector<DegreeRect>& rectangles);
  bool ExportCompoundTrafficRules(const MapSetHandle& source, const std::string& path);

  const OptimiserSettings& GetSettings() const { return m_settings; }
  void SetSettings(const OptimiserSettings& settings);
  void SetIdFilter(IdFilterHandle filter);
  // Keeps a clone of the object (none clears the held one); the given object is deleted.
  void SetAuxObject(std::unique_ptr<AuxObject> object);
  const AuxObject* GetAuxObject() const { return m_aux_object.get(); }

  // Builds a levelled network from the document through `importer`: the description becomes the document's path
  // with ".rd", its level files lie beside it. The new set is built beside an earlier one and replaces it whole
  // last. False on a page size the build does not take, a source that cannot be opened, a refused item, a cancel
  // or a failed level; the earlier set is then as it was and no scratch file remains.
  bool Import(const std::string& document, NetworkImporter& importer, uint32_t page_size, int concatenation);

  const std::string& CurrentDocument() const { return m_current_document; }
  const std::string& ArchiveMountPoint() const { return m_mount_point; }
  int32_t HighestElementId() const { return m_highest_id; }
  const OptimiserMessages& Messages() const { return m_messages; }
  // Why the last map set the job opened was refused (the file at fault and the reason); clear after a good open
  // and when a test's opener reports nothing.
  const OpenError& LastOpenError() const { return m_open_error; }
  // What the last import loaded (streets per level, restrictions, bounds).
  const LoadResult& LastLoad() const { return m_last_load; }

  // The map-set opener: MapSet::Open unless a test replaces it.
  void SetMapSetOpener(MapSetOpener opener) { m_opener = std::move(opener); }
  // Makes the levels of an import in the description's folder, with the page size, the concatenation criterion
  // and the build's coordinates files: the network files of the folder unless a test replaces them.
  using NetworkBuildFactory = std::function<std::unique_ptr<NetworkBuild>(
      const std::string& folder, uint32_t page_size, int concatenation, CoordinateFiles& coordinates)>;
  void SetNetworkBuildFactory(NetworkBuildFactory factory) { m_build_factory = std::move(factory); }
  // Asked once a new map set is whole in its staging folder, before it replaces the old one in the output folder:
  // `names` are the entries the commit replaces. False (with the reason in `error`) keeps the old set. The tools
  // write their manifest here.
  using BeforeCommit = std::function<bool(const std::string& staging, const std::string& folder,
                                          const std::vector<std::string>& names, std::string* error)>;
  void SetBeforeCommit(BeforeCommit hook) { m_before_commit = std::move(hook); }

 private:
  MapSetHandle Open(const std::string& description);
  void MountArchives(const std::string& folder);
  MapSetHandle ImportThroughList(const std::string& document, const std::string& extension);
  // Loads `source` into new levels in `folder` and writes the description `description` over them: the common end
  // of an import and a clip. `carried` (may be null) adds restrictions that a clip read from its source network,
  // already in their final kinds. `separated` gives every level a separated part. False (no description, no
  // scratch file) on any failure.
  bool BuildLevels(const std::string& description, const std::string& folder, SourceNetwork& source,
                   uint32_t page_size, int concatenation, const RestrictionSet* carried = nullptr,
                   bool separated = false);
  // The build itself, into the staging folder `folder`.
  bool BuildStagedLevels(const std::string& description, const std::string& folder, SourceNetwork& source,
                         uint32_t page_size, int concatenation, const RestrictionSet* carried, bool separated);

  IExtendedProgressConsumer* m_progress;
  int32_t m_highest_id = -1;
  IdFilterHandle m_id_filter;
  std::unique_ptr<AuxObject> m_aux_object;
  std::string m_current_document;
  OptimiserSettings m_settings;
  std::string m_mount_point;
  OptimiserMessages m_messages;
  LoadResult m_last_load;
  MapSetOpener m_opener;
  OpenError m_open_error;
  NetworkBuildFactory m_build_factory;
  BeforeCommit m_before_commit;
};

std::unique_ptr<OptimiserJob> OptimiserJobFactory(IExtendedProgressConsumer* progress = nullptr);

// The description a clip writes for an output document: everything from its last '.' replaced by ".rd", or ".rd"
// appended when the name has no '.' or only a leading one.
std::string ClipDescriptionPath(const std::string& output);
