// ExportJob: one export of a rectangle, area, postal code or route corridor of a base map into a map extract folder
// {maps, db, kwa} with its two archives, the data the handheld reads. Run is the whole pipeline: the levels and their
// index tables, the signposts, the address indexes, the maps archive, the routing network (clipped by the
// optimiser and compacted) and the kwa archive. It works only inside the target folder it is given, never changes
// the working directory and lets no exception out; after false the caller removes the target folder, and
// FailureText names the stage and the cause.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_units.h"

#include "foundation/refcnt.h"

class ClipRegion;
class IExtendedProgressConsumer;
class MapRetrievalEngine;
namespace RetrievalEngine {
class IRetrievalEngine;
}

class ExportJob {
 public:
  // Progress steps announced at the start; the stages pad the bar to it with "Skipping...".
  static constexpr int kStepCount = 75;
  // Every file of the extract is named from this: level k is "O" x k + "mapa".
  static constexpr char kMapName[] = "mapa";
  // Names the engines accept in a level list.
  static constexpr size_t kMaxListedNameLength = 63;

  // `engine` is the base map's level engine (shared with readers on other threads); `base_folder` holds
  // maps/, kwa/ and optionally db/; `target_folder` is the extract's folder, whose maps/, db/ and kwa/ must not
  // exist yet.
  using EngineHandle = six::IntfPtr<RetrievalEngine::IRetrievalEngine>;
  ExportJob(EngineHandle engine, std::string base_folder, std::string target_folder);
  ~ExportJob();
  ExportJob(const ExportJob&) = delete;
  ExportJob& operator=(const ExportJob&) = delete;

  void SetName(const std::string& name) { m_name = name; }
  const std::string& Name() const { return m_name; }
  // Rebuild the address indexes after the index tables are written.
  void SetFuzzyIndex(bool on) { m_fuzzy_index = on; }
  bool FuzzyIndex() const { return m_fuzzy_index; }
  // Kept for the export tool; no stage reads it.
  void SetResizeDat(bool on) { m_resize_dat = on; }
  bool ResizeDat() const { return m_resize_dat; }
  // Kept for the export tool; no stage reads it.
  void SetStepText(const std::string& text) { m_step_text = text; }
  const std::string& StepText() const { return m_step_text; }
  // Null: no reports and no cancel.
  void SetProgress(IExtendedProgressConsumer* progress) { m_progress = progress; }

  // The whole export. `rect` (degrees) receives the bounds of the compiled level 0. `area_id` (0: none), `region`
  // (null: none) and `postal_code` (null: none) select instead of the rectangle; `country_filter` (0: none) keeps one
  // country's objects.
  bool Run(DegreeRect& rect, int32_t area_id, const ClipRegion* region, const std::string* postal_code,
           uint16_t country_filter);
  bool RunArea(DegreeRect& rect) { return Run(rect, 0, nullptr, nullptr, 0); }
  // One line after a false Run: the stage and the cause.
  const std::string& FailureText() const { return m_failure; }
  // What the last Run went on without, one line each: the stage, the cause and what the extract lacks for it (a
  // failed address-index rebuild leaves the plain area and city tables). Each is also shown as the progress
  // window's information text when it happens.
  const std::vector<std::string>& Warnings() const { return m_warnings; }

  // The stages, public for the tests and the tools. Each answers false with FailureText set.
  bool CutAndGenerate(DegreeRect& rect, int32_t area_id, const ClipRegion* region, const std::string* postal_code,
                      uint16_t country_filter);
  // False only when a signpost table could not be written; `written` tells whether there was anything to write.
  bool ExportSignposts(bool* written = nullptr);
  bool ExportKWAData(DegreeRect rect);
  // Writes the optimiser's job file into `kwa_folder`; its path, empty when it could not be written.
  static std::string WriteJobFile(const DegreeRect& rect, const std::string& object_list,
                                  const std::string& source_description, const std::string& kwa_folder,
                                  const std::string& map_name);
  // Compacts the page files of the extract's network; all or nothing. True when "DeFrag" = 1 was written.
  bool DefragmentMaps();
  // Whether the last DefragmentMaps compacted the network.
  bool NetworkCompacted() const { return m_compacted; }

  // Entry 0 is 0, entry k + 1 the scale value of the base level that extract level k came from, plus 1; one entry
  // more than there are levels.
  const std::vector<float>& LevelThresholds() const { return m_thresholds; }
  size_t LevelCount() const { return m_thresholds.empty() ? 0 : m_thresholds.size() - 1; }
  uint32_t LevelZeroObjects() const { return m_level_zero_objects; }

  std::string MapsFolder() const { return m_target + "/maps"; }
  std::string DbFolder() const { return m_target + "/db"; }
  std::string KwaFolder() const { return m_target + "/kwa"; }
  std::string TmcFolder() const { return m_target + "/tmc"; }
  // maps folder + "/" + "O" x level + map name.
  std::string LevelPath(size_t level) const;
  static std::string LevelFileName(size_t level);

  // The extent of a rectangle in metres per pixel of a 240 x 240 pixel view.
  static double MetresPerPixel(const DegreeRect& rect);

 private:
  bool CheckBaseMap();
  bool CreateOutputFolders();
  // Copies a style set into the maps folder; its file name in `title` (empty for no source). False when the name
  // is not one a level list can carry.
  bool CopyStyleFile(const char* source, std::string& title);
  bool WriteLevelList();
  bool PackFolder(const std::string& folder, const std::string& command);
  bool CopyMapInfo(bool& failed);
  // Sets FailureText for the current stage and answers false.
  bool Fail(const std::string& cause);
  // Adds a line for the current stage to Warnings and shows it.
  void Warn(const std::string& text);
  // Asks the consumer; true (with FailureText) when the export is to stop.
  bool CancelRequested();
  void Step(const std::string& text);
  bool RunStages(DegreeRect& rect, int32_t area_id, const ClipRegion* region, const std::string* postal_code,
                 uint16_t country_filter);

  EngineHandle m_engine_handle;
  RetrievalEngine::IRetrievalEngine* m_engine;
  std::string m_base;
  std::string m_target;
  std::string m_name;
  std::string m_step_text;
  bool m_fuzzy_index = false;
  bool m_resize_dat = false;
  bool m_compacted = false;
  IExtendedProgressConsumer* m_progress = nullptr;
  std::vector<float> m_thresholds;
  std::vector<float> m_level_scales;  // the base scale each compiled level was selected with
  uint32_t m_level_zero_objects = 0;
  std::string m_stage;
  std::string m_failure;
  std::vector<std::string> m_warnings;
};
