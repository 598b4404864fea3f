// The export pipeline. Every stage works on absolute paths inside the target folder; the working directory is never
// changed. Between two stages the job asks the progress consumer whether to stop.
#include "desktop/export/export_job.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/engine_compile_source.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "archive/archive_tool.h"
#include "desktop/compiler/s2c_remap.h"
#include "desktop/export/compile_map_job.h"
#include "desktop/export/export_files.h"
#include "desktop/export/type_filter.h"
#include "desktop/indexgen/address_index_rebuild.h"
#include "desktop/indexgen/gib_generator.h"
#include "desktop/indexgen/name_browser_generator.h"
#include "foundation/archive_binding.h"
#include "foundation/progress_consumer.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"

namespace {

// Levels from 1 up are remapped through this table; it stays out of maps.vxa, is back in place for
// the routing stage and is deleted after it.
constexpr char kS2CTable[] = "S2C.fsr";
constexpr char kMapInfo[] = "MapInfo.txt";
// In metres, so the distances in MetresPerPixel are metres too.
constexpr double kEarthRadius = 6367444.0;
// Degrees to radians as the export tool has always computed it.
constexpr double kDegreesToRadians = 0.017453292519944444;
constexpr double kViewPixels = 240.0;

void Debug(const std::string& text) { OutputDebugStringA((text + "\n").c_str()); }

// True for a folder as well as for a file.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The tables the index stages leave in the maps folder that neither archive takes.
const char* const kScratchTables[] = {"Reversed.fsr", "ImportReversed.fsr", "C2Area.fsr", "C2Plz.fsr",
                                      "C2Country_Code.fsr"};

}  // namespace

// m_engine is the plain pointer inside m_engine_handle, which keeps the engine referenced. The
// handle is declared first in the class and so is set before Get() is called on it. A null engine
// is accepted here and refused by CheckBaseMap.
ExportJob::ExportJob(EngineHandle engine, std::string base_folder, std::string target_folder)
    : m_engine_handle(std::move(engine)),
      m_engine(m_engine_handle.Get()), m_base(std::move(base_folder)), m_target(std::move(target_folder)) {}

ExportJob::~ExportJob() = default;

// Level 0 gives "mapa", level 2 gives "OOmapa".
std::string ExportJob::LevelFileName(size_t level) { return std::string(level, 'O') + kMapName; }

std::string ExportJob::LevelPath(size_t level) const { return MapsFolder() + "/" + LevelFileName(level); }

// Measures the rectangle's height and its width as great-circle distances and divides each by the
// 240 pixels of the view. One degree of latitude is about 111133 m, so a rectangle one degree high
// and narrower than that gives about 463 m per pixel.
double ExportJob::MetresPerPixel(const DegreeRect& rect) {
  const double d = kDegreesToRadians;
  double v = std::cos(rect.y1 * d) * std::cos(rect.y2 * d) + std::sin(rect.y1 * d) * std::sin(rect.y2 * d);
  // Rounding can lift the cosine of two nearly equal latitudes just above 1, where acos answers
  // NaN; the clamp keeps it in range.
  v = std::fmax(-1.0, std::fmin(1.0, v));
  const double h = std::fmax(0.0, std::acos(v) * kEarthRadius);
  // The width is taken at the middle latitude: at 60 degrees one degree of longitude is only about
  // half as long as at the equator.
  const double m = (static_cast<double>(rect.y1) + rect.y2) * 0.5 * d;
  const double dx = rect.x2 * d - rect.x1 * d;
  v = std::cos(dx) * std::cos(m) * std::cos(m) + std::sin(m) * std::sin(m);
  v = std::fmax(-1.0, std::fmin(1.0, v));
  const double w = std::fmax(0.0, std::acos(v) * kEarthRadius);
  // The larger value wins, so that the whole rectangle fits the view in both directions.
  return std::fmax(w / kViewPixels, h / kViewPixels);
}

// Answers false so that a stage can end with "return Fail(...)". The text is prefixed with the
// stage current at the call, so m_stage must be set before the work it describes.
bool ExportJob::Fail(const std::string& cause) {
  m_failure = m_stage.empty() ? cause : m_stage + ": " + cause;
  Debug("ExportJob: " + m_failure);
  return false;
}

// Leaves m_failure alone: a warning does not end the export.
void ExportJob::Warn(const std::string& text) {
  m_warnings.push_back(m_stage.empty() ? text : m_stage + ": " + text);
  Debug("ExportJob: " + m_warnings.back());
  if (m_progress != nullptr) m_progress->SetInfo(m_warnings.back());
}

// Besides asking, this replaces m_failure, so a caller that gets true returns false at once and
// must not call Fail afterwards. Without a consumer the answer is false.
bool ExportJob::CancelRequested() {
  if (m_progress == nullptr || !m_progress->ShouldCancel()) return false;
  m_failure = "cancelled during " + (m_stage.empty() ? std::string("Preparing") : m_stage);
  return true;
}

// Moves the step bar as well as naming the stage; where the stages assign m_stage directly, only
// the wording of later messages changes.
void ExportJob::Step(const std::string& text) {
  m_stage = text;
  if (m_progress != nullptr) m_progress->NextStep(text);
}

bool ExportJob::Run(DegreeRect& rect, int32_t area_id, const ClipRegion* region, const std::string* postal_code,
                    uint16_t country_filter) {
  // Results of an earlier Run must not show through. The level thresholds and the object count are
  // reset later, in CutAndGenerate.
  m_failure.clear();
  m_warnings.clear();
  m_stage.clear();
  m_compacted = false;
  try {
    return RunStages(rect, area_id, region, postal_code, country_filter);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  } catch (const std::exception& error) {
    // The stage in front of the text is the one that was running when the exception was thrown.
    return Fail(error.what());
  } catch (...) {
    return Fail("unexpected error");
  }
}

bool ExportJob::RunStages(DegreeRect& rect, int32_t area_id, const ClipRegion* region,
                          const std::string* postal_code, uint16_t country_filter) {
  // 1. Announce the steps and check the base map before anything is created.
  if (m_progress != nullptr) m_progress->SetStepCount(kStepCount);
  Step("Preparing");
  if (!CheckBaseMap()) return false;
  if (CancelRequested()) return false;

  // 2. The three folders; an existing one ends the export without touching anything.
  m_stage = "Creating the extract's folders";
  if (!CreateOutputFolders()) return false;
  if (CancelRequested()) return false;

  // 3. The levels, the level list, the lookup tables and the name browser.
  m_stage = "Compiling the levels";
  // On success rect now holds the bounds of the compiled level 0, which the routing stage later
  // receives. CutAndGenerate renames the stage as it goes, so a failure text carries the inner
  // stage's name.
  if (!CutAndGenerate(rect, area_id, region, postal_code, country_filter)) {
    const std::string failure = m_failure;
    DeleteFileA((LevelPath(0) + ".txt").c_str());
    DeleteFileA((MapsFolder() + "/" + kS2CTable).c_str());
    for (const char* table : {"Reversed.fsr", "ImportReversed.fsr", "C2Area.fsr", "C2Plz.fsr"}) {
      DeleteFileA((MapsFolder() + "/" + table).c_str());
    }
    DeleteMatchingFiles(DbFolder(), "*.fsr");
    // The level list "mapa.lvl" matches none of these patterns and stays until the caller removes
    // the target folder.
    for (const char* pattern : {"*.rid", "*.dat", "*.fsr", "*.nam"}) DeleteMatchingFiles(MapsFolder(), pattern);
    m_failure = failure;
    return false;
  }
  if (CancelRequested()) return false;

  // 4. The base map's address database description, when it has one, over the name browser's.
  m_stage = "Copying Database.txt";
  const std::string database = DbFolder() + "/Database.txt";
  // FALSE lets the copy replace a file already there. When the base map has no Database.txt the
  // copy fails and the existing file stays. The attributes are reset because CopyFile carries over
  // a read-only mark from the source.
  if (CopyFileA((m_base + "/db/Database.txt").c_str(), database.c_str(), FALSE)) {
    SetFileAttributesA(database.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  if (CancelRequested()) return false;

  // 5. Signposts: nothing to write is no failure, a table that cannot be written is.
  if (!ExportSignposts()) return false;
  if (CancelRequested()) return false;

  // 6. The address indexes; when the rebuild fails the tables form stays and is packed, and the user is told what
  // the extract lacks.
  m_stage = "Rebuilding the address indexes";
  std::string cause;
  // The rebuild runs only when it was asked for, and the plain tables are deleted only after it
  // succeeded; with the option off neither branch is taken and they are packed as they are.
  if (m_fuzzy_index && RebuildAddressIndexes(MapsFolder().c_str(), std::cerr, &cause)) {
    for (const char* table :
         {"OldCookie2AreaId.fsr", "AllCitiesByName.fsr", "AllCitiesByCountry.fsr", "EAreaI.fsr", "EAreaP.fsr"}) {
      DeleteFileA((MapsFolder() + "/" + table).c_str());
    }
    for (const char* table : {"OldXO_AN.fsr", "OldXO_AT.fsr"}) DeleteFileA((DbFolder() + "/" + table).c_str());
  } else if (m_fuzzy_index) {
    Warn(cause + "; the extract keeps the plain area and city tables, without area tree and fuzzy city index");
  }
  if (CancelRequested()) return false;

  // 7. Put the S2C table aside (neither packed nor deleted) and drop the scratch tables.
  m_stage = "Removing scratch tables";
  const std::string s2c = MapsFolder() + "/" + kS2CTable;
  // "S2C.fsr.sav" no longer ends in ".fsr", so it escapes both the pack command and the deletion
  // by pattern that follows it.
  const std::string s2c_aside = s2c + ".sav";
  MoveFileA(s2c.c_str(), s2c_aside.c_str());
  // The .txt files of the coarser levels went already in WriteLevelList.
  DeleteFileA((LevelPath(0) + ".txt").c_str());
  for (const char* table : kScratchTables) DeleteFileA((MapsFolder() + "/" + table).c_str());
  if (CancelRequested()) return false;

  // 8. Mount the base map's archives, so that MapInfo.txt is found in them too. A plain folder is no error, but
  // MapInfo.txt is read through the archive library either way: bind it here, as a base map without archives
  // never did on opening.
  m_stage = "Mounting the base map";
  ArchiveDllBinding::Load();
  // From here to the end every return in this method unmounts the session first; a new exit must
  // do the same.
  ArchiveSession session;
  for (const std::string& archive : MatchingFiles(m_base + "/maps", "*.vxa")) {
    session.Mount((m_base + "/maps/" + archive).c_str());
  }
  if (CancelRequested()) {
    session.UnmountAll();
    return false;
  }

  // 9. MapInfo.txt of the base map: without it the handheld does not list the extract.
  m_stage = "Copying MapInfo.txt";
  bool map_info_failed = false;
  // False has two meanings here: a MapInfo.txt that could not be opened leaves the flag false and
  // the export goes on, while an empty one or a failed write sets it and ends the export.
  if (!CopyMapInfo(map_info_failed) && map_info_failed) {
    session.UnmountAll();
    return false;
  }
  if (CancelRequested()) {
    session.UnmountAll();
    return false;
  }

  // 10. The maps archive. On failure nothing is deleted: the packed files are all there is.
  Step("Creating maps.vxa");
  // The level list is not among the patterns, so it stays a loose file beside the archive.
  if (!PackFolder(MapsFolder(), std::string("c maps.vxa *.rid *.dat *.nam *.fsr *.idx *.tre *.dcr ") + kMapInfo)) {
    session.UnmountAll();
    return false;
  }
  if (CancelRequested()) {
    session.UnmountAll();
    return false;
  }

  // 11. Remove what the archive holds now; the S2C table back for the routing stage.
  Step("Deleting temp files");
  // These patterns must stay within those of the pack command above: one that is added only here
  // would delete files the archive does not hold.
  for (const char* pattern : {"*.rid", "*.dat", "*.fsr", "*.nam", "*.idx", "*.tre", "*.dcr"}) {
    DeleteMatchingFiles(MapsFolder(), pattern);
  }
  DeleteFileA((MapsFolder() + "/" + kMapInfo).c_str());
  // Must come after the deletion of "*.fsr", which would otherwise take the table before the
  // routing stage runs.
  MoveFileA(s2c_aside.c_str(), s2c.c_str());
  if (CancelRequested()) {
    session.UnmountAll();
    return false;
  }

  // 12. The routing network.
  m_stage = "Exporting the routing data";
  if (!ExportKWAData(rect)) {
    session.UnmountAll();
    return false;
  }
  if (CancelRequested()) {
    session.UnmountAll();
    return false;
  }

  // 13. Pad the step bar to its count.
  if (m_progress != nullptr) {
    const int position = m_progress->GetStepPosition();
    // With two levels (three thresholds) and the bar at 40, 75 - 3 - 2 - 40 gives 30 skips. A
    // negative result runs the loop zero times.
    const int skips = kStepCount - static_cast<int>(m_thresholds.size()) - 2 - position;
    for (int i = 0; i < skips; ++i) m_progress->NextStep("Skipping...");
    m_stage = "Skipping...";
  }
  if (CancelRequested()) {
    session.UnmountAll();
    return false;
  }

  // 14. The S2C table and the db folder's tables are not part of the extract.
  m_stage = "Removing the lookup tables";
  DeleteFileA(s2c.c_str());
  DeleteMatchingFiles(DbFolder(), "*.fsr");
  if (CancelRequested()) {
    session.UnmountAll();
    return false;
  }

  // 15. The kwa archive; its sources are deleted only when it was written.
  Step("Creating kwa.vxa");
  // The description "mapa.rd" matches neither pattern, so it stays outside the archive and can be
  // changed in stage 16.
  if (!PackFolder(KwaFolder(), "c kwa.vxa *.fsr *.map")) {
    session.UnmountAll();
    return false;
  }
  DeleteMatchingFiles(KwaFolder(), "*.fsr");
  DeleteMatchingFiles(KwaFolder(), "*.map");
  if (CancelRequested()) {
    session.UnmountAll();
    return false;
  }

  // 16. The description now names files that exist only inside the archive.
  m_stage = "Marking the network as archived";
  const std::string description = KwaFolder() + "/" + kMapName + ".rd";
  if (!WritePrivateProfileStringA("General", "Vxa", "1", description.c_str())) {
    session.UnmountAll();
    return Fail("cannot write " + description);
  }
  if (CancelRequested()) {
    session.UnmountAll();
    return false;
  }

  // 17. Done.
  session.UnmountAll();
  // Fail and Warn write no prefix while the stage is empty, so a stage method called on its own
  // after this run does not report under an old name.
  m_stage.clear();
  return true;
}

// Works on the engine alone and creates nothing, so a refusal here leaves the target folder as it
// was.
bool ExportJob::CheckBaseMap() {
  if (m_engine == nullptr) return Fail("no base map");
  float scale = 0.0f;
  MapRetrievalEngine* level_zero = m_engine->SelectLevel(0.0f, &scale);
  if (level_zero == nullptr) return Fail("the base map has no level");
  if (!EngineCompileSource(*level_zero).HasIndexData()) return Fail("level 0 of the base map has no index data");
  for (const OpenError& problem : level_zero->IndexFiles().OpenProblems()) {
    // A table that is merely missing is tolerated; any other open problem refuses the base map.
    if (problem.Code() != OpenErrorCode::kMissing) return Fail("base map table refused: " + problem.Describe());
  }
  return true;
}

bool ExportJob::CreateOutputFolders() {
  for (const std::string& folder : {MapsFolder(), DbFolder(), KwaFolder()}) {
    // CreateDirectory makes no parent folders, so the target folder itself must exist. It also
    // fails on an existing folder, and that failure is what protects earlier contents; Exists only
    // chooses the wording. Folders made earlier in the loop remain.
    if (!CreateDirectoryA(folder.c_str(), nullptr)) {
      return Fail(Exists(folder) ? folder + " exists already" : "cannot create " + folder);
    }
  }
  return true;
}

bool ExportJob::CopyStyleFile(const char* source, std::string& title) {
  title.clear();
  // A level without a style set is no error: the title stays empty and nothing is copied.
  if (source == nullptr || *source == '\0') return true;
  const std::string path = source;
  char buffer[64] = {};
  // GetFileTitle answers 0 on success and something else when the name does not fit. The 64 bytes
  // hold the 63 of kMaxListedNameLength and the terminator.
  if (GetFileTitleA(path.c_str(), buffer, sizeof buffer) != 0) return Fail("style set name too long: " + path);
  title = buffer;
  // The level list separates its fields by blanks, so a name with white space would shift the
  // fields after it.
  if (!IsPlainFileName(title, kMaxListedNameLength)) return Fail("style set name not usable in a level list: " + path);
  const std::string target = MapsFolder() + "/" + title;
  const size_t cut = path.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut);
  // A variant in the "CE" subfolder beside the source is preferred: for "styles/a.sty" that is
  // "styles/CE/a.sty". TRUE forbids replacing, so when several levels share a style name the first
  // copy stays, and the second attempt below then changes nothing either.
  if (!CopyFileA((folder + "/CE/" + title).c_str(), target.c_str(), TRUE)) {
    CopyFileA(path.c_str(), target.c_str(), TRUE);
  }
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  return true;
}

// Compiles level 0, then coarser levels until one is coarse enough for the extract, writes the
// level list, and builds the lookup tables and the name browser on level 0. The folders must exist
// already, and rect is both the request and the result.
bool ExportJob::CutAndGenerate(DegreeRect& rect, int32_t area_id, const ClipRegion* region,
                               const std::string* postal_code, uint16_t country_filter) {
  // rect is overwritten with the bounds of level 0 below; the coarser levels must still be cut by
  // the rectangle that was asked for.
  const DegreeRect requested = rect;
  auto filter = std::make_shared<TypeFilter>(ReadTypeFilterSettings());
  m_thresholds.assign(1, 0.0f);
  m_level_scales.clear();
  m_level_zero_objects = 0;
  float scale = 0.0f;
  MapRetrievalEngine* level_zero = m_engine->SelectLevel(0.0f, &scale);
  if (level_zero == nullptr) return Fail("the base map has no level");

  CompileMapJob job;
  job.SetTypeFilter(filter);
  job.SetProgress(m_progress);
  m_stage = "Finalize Map";
  const std::string path0 = LevelPath(0);
  bool compiled = false;
  // The first selector that is set wins: postal code, then region, then area, and the rectangle
  // when there is none. The loop for the coarser levels uses the same order.
  if (postal_code != nullptr) {
    compiled = job.RunForPostalCode(level_zero, *postal_code, path0, true);
  } else if (region != nullptr) {
    compiled = job.RunForRegion(level_zero, region, path0, true, 0, false);
  } else if (area_id == 0) {
    compiled = job.RunForRect(level_zero, requested, path0, true, country_filter, false);
  } else {
    compiled = job.RunForArea(level_zero, area_id, path0, true);
  }
  // CancelRequested has written the text when it answers true, so Fail must not overwrite it. If
  // the consumer no longer reports a cancel, the job's own text is used.
  if (!compiled) return job.WasCancelled() && CancelRequested() ? false : Fail(job.FailureText());
  m_level_scales.push_back(0.0f);
  m_level_zero_objects = job.CompiledCount();
  // Checked before the bounds are used, since they decide how many coarser levels follow.
  if (m_level_zero_objects == 0) return Fail("level 0 of the extract holds no object");
  rect = job.Bounds();
  const double extent = MetresPerPixel(rect);

  // Coarser levels while the base level's scale is finer than the extract needs on a 240 x 240 view.
  while (extent > scale) {
    // SelectLevel updates scale, which drives the loop. With an extent of 50 and a level 0 scale
    // of 20, 21 is wanted; if the engine answers with scale 60, level 1 is compiled, and 50 > 60
    // ends the loop.
    const float wanted = scale + 1.0f;
    m_thresholds.push_back(wanted);
    MapRetrievalEngine* engine = m_engine->SelectLevel(wanted, &scale);
    // A scale below the wanted one means that the base map has no coarser level. The threshold
    // just added then stays as the upper end of the last level.
    if (scale < wanted || engine == nullptr) break;
    const size_t level = m_thresholds.size() - 1;
    const std::string path = LevelPath(level);
    if (postal_code != nullptr) {
      compiled = job.RunForPostalCode(engine, *postal_code, path, false);
    } else if (region != nullptr) {
      compiled = job.RunForRegion(engine, region, path, false, country_filter, true);
    } else if (area_id == 0) {
      compiled = job.RunForRect(engine, requested, path, false, country_filter, true);
    } else {
      compiled = job.RunForArea(engine, area_id, path, false);
    }
    if (!compiled) return job.WasCancelled() && CancelRequested() ? false : Fail(job.FailureText());
    m_level_scales.push_back(wanted);
  }
  // Closes the list with the upper end of the last level: thresholds {0, 21} and scale 60 become
  // {0, 21, 61}. After the break with scale 20 the list {0, 21} is already closed and nothing is
  // added.
  if (scale >= m_thresholds.back()) m_thresholds.push_back(scale + 1.0f);
  if (!WriteLevelList()) return false;
  if (CancelRequested()) return false;

  // The lookup tables of the extract.
  const std::string rid0 = path0 + ".rid";
  {
    // The block destroys the generator before the name browser opens the same .rid file.
    GibGenerator generator(true);
    if (!generator.Open(rid0.c_str())) {
      Debug("GeneratorOpen False ->");
      return Fail("cannot open the lookup tables beside " + rid0);
    }
    Step("Generating gib tables");
    if (!generator.GenerateGibTables(m_progress)) {
      Debug("GenerateGibTables False ->");
      return CancelRequested() ? false : Fail("cannot write the lookup tables");
    }
  }
  if (CancelRequested()) return false;

  // The name browser.
  {
    name_browser::NameBrowserGenerator browser;
    browser.Reset();
    if (!browser.Open(rid0)) {
      Debug("GetRetrievalEngine False ->");
      browser.Close();
      return Fail("cannot open " + rid0);
    }
    Step("Generating NameBrowser");
    // Degrees become whole units of 1/100000 degree, so 13.5 becomes 1350000; further decimals are
    // cut off toward zero. Even 180 degrees, 18000000 units, fits 32 bits.
    const IntRect units{static_cast<int32_t>(rect.x1 * 100000.0), static_cast<int32_t>(rect.y1 * 100000.0),
                        static_cast<int32_t>(rect.x2 * 100000.0), static_cast<int32_t>(rect.y2 * 100000.0)};
    if (!browser.Generate(*level_zero, units, m_target, m_progress)) {
      Debug("CreateNameBrowser False ->");
      return CancelRequested() ? false : Fail("cannot build the name browser");
    }
    // Closing can still fail, and that counts as a failed write of the .rid file.
    if (!browser.CloseEngine()) return Fail("cannot write " + rid0);
  }

  // A traffic location table, when one came with the maps, goes to its own folder unless that exists already.
  const std::string locations = MapsFolder() + "/Loc2Cookie.fsr";
  // The order of the two tests matters: the tmc folder is created only when there is a table to
  // move. If the folder exists already, the table stays in the maps folder and is packed with the
  // other .fsr files.
  if (!MatchingFiles(MapsFolder(), "Loc2Cookie.fsr").empty() && CreateDirectoryA(TmcFolder().c_str(), nullptr)) {
    MoveFileA(locations.c_str(), (TmcFolder() + "/Loc2Cookie.fsr").c_str());
  }
  return true;
}

bool ExportJob::WriteLevelList() {
  std::string list;
  const std::string s2c = MapsFolder() + "/" + kS2CTable;
  // Each level needs the threshold after its own for its upper end, hence level + 1. The second
  // bound stops at the levels that were really compiled, as a threshold can have been added for
  // one that was not.
  for (size_t level = 0; level + 1 < m_thresholds.size() && level < m_level_scales.size(); ++level) {
    const float scale = m_thresholds[level];
    std::string first;
    std::string second;
    if (!CopyStyleFile(m_engine->GetLevelStyleFile(scale, false), first) ||
        !CopyStyleFile(m_engine->GetLevelStyleFile(scale, true), second)) {
      return false;
    }
    char line[512];
    // With thresholds {0, 21, 61} level 0 gets 20 and level 1 gets 60, for example "mapa.rid a.sty
    // 20 b.sty": the + 1 of CutAndGenerate is taken off again.
    std::snprintf(line, sizeof line, "%s %s %d %s\n", (LevelFileName(level) + ".rid").c_str(), first.c_str(),
                  static_cast<int>(m_thresholds[level + 1] - 1.0f), second.c_str());
    list += line;
    const std::string path = LevelPath(level);
    DeleteFileA((path + ".atr").c_str());
    // Level 0 is not remapped, and its .txt file is kept until the scratch tables are removed.
    if (level >= 1) {
      if (!MapRidThroughS2C(path + ".rid", s2c)) return Fail("cannot remap " + path + ".rid through " + s2c);
      DeleteFileA((path + ".txt").c_str());
    }
  }
  const std::string list_path = LevelPath(0) + ".lvl";
  platform::AtomicOutput output;
  if (!output.OpenA(list_path) || !output.Write(list) || !output.Commit()) return Fail("cannot write " + list_path);
  return true;
}

bool ExportJob::CopyMapInfo(bool& failed) {
  failed = false;
  const std::string source = m_base + "/maps/" + kMapInfo;
  ArchiveFile file;
  // The one false return that leaves `failed` false and sets no failure text: the caller goes on
  // without the file.
  if (!file.Open(source.c_str(), 0, 1, 2, 1)) return false;
  const uint32_t size = file.Size();
  std::vector<char> bytes(size);
  // An empty file is not read at all; read stays 0 and the check below reports it.
  const uint32_t read = size == 0 ? 0 : file.Read(bytes.data(), size);
  file.Close();
  // Set ahead of the checks so that each Fail below returns with it true; it is cleared once the
  // copy is committed.
  failed = true;
  if (read == 0) return Fail(source + " is empty");
  const std::string target = MapsFolder() + "/" + kMapInfo;
  platform::AtomicOutput output;
  if (!output.OpenA(target) || !output.Write(bytes.data(), read) || !output.Commit()) {
    return Fail("cannot write " + target);
  }
  failed = false;
  return true;
}

// Runs one archive command with `folder` as the place its patterns refer to. The tool's output
// goes to the debug log.
bool ExportJob::PackFolder(const std::string& folder, const std::string& command) {
  vxa::ArchiveTool tool;
  std::string last_error;
  tool.SetOutput([](std::string_view text) { Debug(std::string(text)); });
  tool.SetErrorOutput([&last_error](std::string_view text) {
    // Empty texts are skipped so that they do not wipe out the last real message, which becomes
    // part of the failure text.
    if (!text.empty()) last_error.assign(text);
    Debug(std::string(text));
  });
  if (tool.RunCommandLine(command, folder)) return true;
  while (!last_error.empty() && (last_error.back() == '\n' || last_error.back() == '\r')) last_error.pop_back();
  return Fail("cannot write the archive in " + folder + (last_error.empty() ? "" : " (" + last_error + ")"));
}
