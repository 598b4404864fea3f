// mapinfo's reading and printing of a map.
#include "tools/basemap/map_info.h"

#include <algorithm>
#include <cinttypes>
#include <iterator>
#include <filesystem>
#include <system_error>

#include "BasicComp/RetrievalEngine/Code/object_query.h"
#include "archive/vxa_reader.h"
#include "display/style_set.h"
#include "platform/kernel/codepage.h"
#include "tools/common/host_path.h"

namespace basemap {
namespace {

// Lets a caller store the reason and leave in one statement, as in ResolveMapPath's `return
// Fail(...)`. A null `error` is allowed and drops the text.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Compares the tail of `text` byte by byte after folding both sides to lower case in code page
// 1252, so "TOWN.LVL" ends in ".lvl". A text shorter than the suffix is turned away first, because
// the subtraction in the index would otherwise wrap around.
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    // The casts keep bytes from 0x80 up from becoming negative where char is signed.
    if (platform::Cp1252Lower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
        platform::Cp1252Lower(static_cast<unsigned char>(suffix[i]))) {
      return false;
    }
  }
  return true;
}

// Files of `folder` whose names end in `extension` (any case), sorted by name.
std::vector<std::filesystem::path> FilesEndingIn(const std::filesystem::path& folder, const std::string& extension) {
  std::vector<std::filesystem::path> files;
  std::error_code code;
  // With the error_code forms, a folder that cannot be listed gives an empty result instead of an
  // exception, and a failure while stepping ends the walk with the files found so far.
  for (std::filesystem::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
    if (it->is_regular_file(code) && EndsWithNoCase(it->path().filename().string(), extension)) {
      files.push_back(it->path());
    }
  }
  // Directory order is unspecified; sorting makes ResolveMapPath pick the same level list on each
  // run.
  std::sort(files.begin(), files.end());
  return files;
}

// The stored paths of the spatial indexes inside the archive, with '/' separators.
std::vector<std::string> ArchivedIndexes(const std::string& archive) {
  std::vector<std::string> indexes;
  vxa::ArchiveReader reader;
  // An archive that does not open counts as holding no indexes, so ResolveMapPath still goes on to
  // the folder's other archives.
  if (reader.Open(archive) != vxa::ArchiveReader::Status::kOk) return indexes;
  for (uint32_t k = 0; k < reader.EntryCount(); ++k) {
    vxa::ListRecord list;
    vxa::DirectoryRecord record;
    // A failed entry ends the walk, but the indexes found before it are still returned.
    if (reader.ReadEntry(k, &list, &record) != vxa::ArchiveReader::Status::kOk) break;
    if (!EndsWithNoCase(list.path, ".rid")) continue;
    std::string path = list.path;
    // The result must be a relative path: ResolveMapPath joins it to the folder with operator/,
    // where a leading '/' would make the right side replace the folder. "\maps\a.rid" becomes
    // "maps/a.rid".
    std::replace(path.begin(), path.end(), '\\', '/');
    while (!path.empty() && path.front() == '/') path.erase(path.begin());
    indexes.push_back(path);
  }
  return indexes;
}

// Coordinates are whole numbers of 0.00001 degree, so 1234567 is 12.34567 and the "%.5f" of the
// print functions shows every unit.
double Degrees(int32_t units) { return units * 0.00001; }

}  // namespace

bool ResolveMapPath(const std::string& map, std::string& path, std::string* error) {
  std::error_code code;
  const std::filesystem::path given(map);
  // This is false for a missing path as well as for a file, so the existence test inside tells the
  // two apart. An existing file is passed on whatever its extension.
  if (!std::filesystem::is_directory(given, code)) {
    if (!std::filesystem::exists(given, code)) return Fail(error, "no such map: " + map);
    path = map;
    return true;
  }
  std::string map_folder;
  if (!tools::FindMapFolder(map, map_folder, error)) return false;
  const std::filesystem::path folder(map_folder);
  const std::vector<std::filesystem::path> lists = FilesEndingIn(folder, ".lvl");
  // A level list on disk wins over anything in the archives; with several, the first by name is
  // taken.
  if (!lists.empty()) {
    path = lists.front().string();
    return true;
  }
  std::vector<std::string> indexes;
  for (const std::filesystem::path& archive : FilesEndingIn(folder, ".vxa")) {
    for (const std::string& index : ArchivedIndexes(archive.string())) indexes.push_back(index);
  }
  if (indexes.empty()) return Fail(error, "the archives of " + map_folder + " hold no map");
  // The indexes of all archives are sorted together, so the choice follows the path inside the
  // archive and not the archive's own name.
  std::sort(indexes.begin(), indexes.end());
  // The joined path may name no file on disk, since its last part comes from an archive's
  // directory.
  path = (folder / indexes.front()).string();
  return true;
}

std::vector<LevelListEntry> ReadLevelList(const std::string& path) {
  std::vector<LevelListEntry> levels;
  // Clearing drops whatever a failed read had already added. PrintSummary takes the empty list to
  // mean a map without a level list.
  if (!level_list::IsLevelListPath(path) || !level_list::ReadLevels(path, levels)) levels.clear();
  return levels;
}

// Copies the object's values out while the handle is held, then lets the handle go on return, so
// the result does not depend on the engine's object pool. When there is no such object, `info` is
// left as it was.
bool ReadObject(MapRetrievalEngine& engine, uint32_t id, ObjectInfo& info) {
  MapObjectHandlePtr handle = engine.GetObject(id);
  if (!handle) return false;
  const MapObjectPtr& object = handle->Object();
  info = ObjectInfo{};
  info.id = id;
  info.letter = object->TypeLetter();
  info.code = object->TypeCode();
  info.layer = handle->Layer();
  info.flags = object->SourceId();
  info.bounds = object->Bounds();
  info.points = object->Shape();
  info.name = handle->Name();
  return true;
}

std::vector<ObjectInfo> ObjectsInRect(MapRetrievalEngine& engine, const IntRect& rect) {
  std::vector<ObjectInfo> objects;
  // The engine's rectangle query (closed box overlap); each object is read again through its handle for the name.
  // One at a time: the map-object pool holds at most 100 objects per thread.
  for (RectQuery query = MakeRectQuery(engine.Index(), engine.ObjectFile(), rect); query.IsValid();
       query.Next(), query.Advance()) {
    ObjectInfo info;
    // An id the query finds but ReadObject cannot fetch is left out, so the result can be shorter
    // than the number of matches.
    if (ReadObject(engine, query.CurrentId(), info)) objects.push_back(std::move(info));
  }
  return objects;
}

void PrintSummary(std::FILE* out, MapRetrievalEngine& engine, const std::string& path,
                  const std::vector<LevelListEntry>& levels) {
  const DegreeRect bounds = engine.GetBounds();
  std::fprintf(out, "map: %s\n", tools::HostPath(path).c_str());
  std::fprintf(out, "bounds: %.5f,%.5f %.5f,%.5f\n", bounds.x1, bounds.y1, bounds.x2, bounds.y2);
  std::fprintf(out, "index tables: %s\n", engine.IsOpen() ? "yes" : "no");
  if (engine.IsOpen()) {
    IndexFileSet& tables = engine.IndexFiles();
    std::fprintf(out, "  areas and cities: %s\n",
                 tables.HasAreaTree() ? "area tree and city name index files" : "area and city tables");
    std::fprintf(out, "  house numbers: %s, signposts: %s, driver assistance: %s, sign tables: %s\n",
                 tables.HasHouseNumbers() ? "yes" : "no", tables.SignpostInfo().IsOpen() ? "yes" : "no",
                 tables.Adas().IsOpen() ? "yes" : "no", tables.HasSignTables() ? "yes" : "no");
  }
  if (levels.empty()) {
    std::fprintf(out, "levels: 1 (no level list)\n");
    return;
  }
  std::fprintf(out, "levels: %zu\n", levels.size());
  // Style names in the list are relative to the list's own folder. They are appended to this
  // string directly, so it has to end in a separator.
  const std::string folder = level_list::FolderOf(path);
  for (size_t i = 0; i < levels.size(); ++i) {
    std::fprintf(out, "  level %zu: %s, style %s, up to %" PRId32 " m/pixel, alternate style %s\n", i,
                 tools::HostPath(levels[i].map).c_str(), tools::HostPath(levels[i].style).c_str(), levels[i].scale,
                 tools::HostPath(levels[i].alt_style).c_str());
    PrintStyleSet(out, folder + levels[i].style);
    // A level whose two style names are the same text gets its style set printed once.
    if (levels[i].alt_style != levels[i].style) PrintStyleSet(out, folder + levels[i].alt_style);
  }
}

void PrintStyleSet(std::FILE* out, const std::string& path) {
  StyleSet set;
  // An unreadable style set becomes a line of the report, and PrintSummary carries on with the
  // next one.
  if (!set.Load(path.c_str())) {
    std::fprintf(out, "    %s: cannot be read\n", tools::HostPath(path).c_str());
    return;
  }
  std::fprintf(out, "    %s: background #%02X%02X%02X\n", tools::HostPath(path).c_str(),
               GetRValue(set.backgroundColor), GetGValue(set.backgroundColor), GetBValue(set.backgroundColor));
  // `names` below runs parallel to this array, so both must keep the same order. The pointers are
  // borrowed from `set`, and a null one prints its heading with nothing after it.
  const StyleTable* const tables[] = {set.lineStyles.get(), set.pointStyles.get(), set.textStyles.get(),
                                      set.areaStyles.get()};
  const char* const names[] = {"lines", "points", "texts", "areas"};
  for (size_t t = 0; t < std::size(tables); ++t) {
    std::fprintf(out, "      %s:", names[t]);
    for (uint32_t i = 0; tables[t] && i < tables[t]->Count(); ++i) {
      const Style& style = tables[t]->StyleAt(i);
      std::fprintf(out, " %u", static_cast<unsigned>(style.id));
      // A maxScale of 0 prints no limit. Id 5 with maxScale 20 and labelScale 10 gives " 5 (to 20)
      // (labels to 10)".
      if (style.maxScale != 0) std::fprintf(out, " (to %g)", style.maxScale);
      std::fprintf(out, " (labels to %g)", style.labelScale);
    }
    std::fprintf(out, "\n");
  }
}

// The name stays 8-bit in `info` and is turned into UTF-8 only for output, here and in
// PrintObjectDump.
void PrintObjectLine(std::FILE* out, const ObjectInfo& info) {
  std::fprintf(out, "%" PRIu32 " %c type %" PRIu32 " layer %u [%.5f,%.5f %.5f,%.5f] %s\n", info.id, info.letter,
               info.code, static_cast<unsigned>(info.layer), Degrees(info.bounds.x1), Degrees(info.bounds.y1),
               Degrees(info.bounds.x2), Degrees(info.bounds.y2), platform::Cp1252ToUtf8(info.name).c_str());
}

void PrintObjectDump(std::FILE* out, const ObjectInfo& info) {
  std::fprintf(out, "object %" PRIu32 "\n", info.id);
  std::fprintf(out, "  letter: %c\n  type code: %" PRIu32 "\n  layer: %u\n  flags: 0x%08" PRIx32 "\n", info.letter,
               info.code, static_cast<unsigned>(info.layer), info.flags);
  std::fprintf(out, "  name: %s\n", platform::Cp1252ToUtf8(info.name).c_str());
  std::fprintf(out, "  bounds: %.5f,%.5f %.5f,%.5f\n", Degrees(info.bounds.x1), Degrees(info.bounds.y1),
               Degrees(info.bounds.x2), Degrees(info.bounds.y2));
  std::fprintf(out, "  points: %zu\n", info.points.size());
  // Points come out in the order the shape holds them; an empty shape leaves just the "points: 0"
  // line.
  for (const IntPoint& p : info.points) std::fprintf(out, "    %.5f,%.5f\n", Degrees(p.x), Degrees(p.y));
}

}  // namespace basemap
