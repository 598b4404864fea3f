// The stages of the export after the levels: signposts and the routing network.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "desktop/export/export_files.h"
#include "desktop/export/export_job.h"
#include "desktop/export/s2c_filter.h"
#include "desktop/export/signpost_table.h"
#include "foundation/progress_consumer.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"

namespace {

void Debug(const std::string& text) { OutputDebugStringA((text + "\n").c_str()); }

// "%.4f" of the value rounded away from the rectangle's inside, so the written rectangle never shrinks.
std::string Outwards(float value, bool lower) {
  // Widening to double first leaves the last digit to floor or ceil alone. 11.50004 scales to
  // about 115000.4, so it is written as 11.5000 for a lower edge and 11.5001 for an upper one;
  // 11.5, which a float holds exactly, gives 11.5000 both ways.
  const double scaled = static_cast<double>(value) * 10000.0;
  const double rounded = (lower ? std::floor(scaled) : std::ceil(scaled)) / 10000.0;
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", rounded);
  return text;
}

}  // namespace

// Walks the level-0 object list, reads the signposts of each listed object from the base map and
// stores them with both ends translated to extract numbers. A true result does not mean that a
// file exists: a missing S2C table, a missing list or no usable signpost returns true as well, and
// `written` tells the cases apart.
bool ExportJob::ExportSignposts(bool* written) {
  if (written != nullptr) *written = false;
  S2CTable s2c;
  const std::string list = LevelPath(0) + ".txt";
  if (!s2c.Open(MapsFolder() + "/S2C.fsr")) {
    Debug("ExportSignposts: no S2C table");
    return true;
  }
  if (GetFileAttributesA(list.c_str()) == INVALID_FILE_ATTRIBUTES) {
    Debug("ExportSignposts: no object list");
    return true;
  }
  // The step is announced only once both inputs are present, so a skipped stage never shows up in
  // the progress.
  Step("Exporting signpost information");
  std::vector<uint32_t> keys;
  std::string error;
  // Unlike a missing list, one that cannot be read or holds a malformed key fails the stage.
  if (!SignpostTable::ReadObjectList(list, keys, &error)) return Fail(error);
  float scale = 0.0f;
  MapRetrievalEngine* level_zero = m_engine->SelectLevel(0.0f, &scale);
  if (level_zero == nullptr) return Fail("the base map has no level");
  std::vector<SignpostRecord> records;
  std::vector<SignpostEntry> entries;
  for (const uint32_t key : keys) {
    uint32_t from = 0;
    if (!s2c.Lookup(key, from)) continue;
    MapObjectHandlePtr object = level_zero->GetObjectByKey(static_cast<int32_t>(key));
    if (!object || !object->Signposts(entries)) continue;
    for (const SignpostEntry& entry : entries) {
      uint32_t to = 0;
      // A signpost is dropped when the object it leads onto has no extract number, as `to` would
      // have nothing to name; the object's other signposts are still taken.
      if (!s2c.Lookup(entry.value, to)) continue;
      SignpostRecord record;
      record.from = from;
      record.to = to;
      const std::string code = entry.CodeText();
      // At most six bytes are taken. The array starts out zeroed, so a code of three characters
      // leaves three zero bytes behind it.
      std::copy_n(code.begin(), std::min(code.size(), record.code.size()), record.code.begin());
      record.text.assign(entry.text.begin(), entry.text.end());
      // Write refuses the whole table over a single text longer than kMaxText (8192 - 2 - 2 - 14 -
      // 1 = 8173 bytes), so long texts are cut before they get there.
      if (record.text.size() > SignpostTable::kMaxText) {
        Debug("ExportSignposts: a text of " + std::to_string(record.text.size()) + " bytes cut");
        record.text.resize(SignpostTable::kMaxText);
      }
      records.push_back(std::move(record));
    }
    if (m_progress != nullptr && records.size() % 1000 == 999 && m_progress->ShouldCancel()) break;
  }
  if (records.empty()) {
    Debug("ExportSignposts: nothing to write");
    return true;
  }
  const std::string path = MapsFolder() + "/SignpostInfo.fsx";
  if (!SignpostTable::Write(path, std::move(records), &error)) return Fail("cannot write " + path + ": " + error);
  if (written != nullptr) *written = true;
  return true;
}

std::string ExportJob::WriteJobFile(const DegreeRect& rect, const std::string& object_list,
                                    const std::string& source_description, const std::string& kwa_folder,
                                    const std::string& map_name) {
  const std::string path = kwa_folder + "/data.swjob";
  const char* file = path.c_str();
  // The chain stops at the first write that fails, and the caller then gets an empty path. The
  // lower corner x1, y1 is rounded down and the upper corner x2, y2 up.
  const bool ok = WritePrivateProfileStringA("Data", "Document", source_description.c_str(), file) &&
                  WritePrivateProfileStringA("Rectangle1", "x1", Outwards(rect.x1, true).c_str(), file) &&
                  WritePrivateProfileStringA("Rectangle1", "y1", Outwards(rect.y1, true).c_str(), file) &&
                  WritePrivateProfileStringA("Rectangle1", "x2", Outwards(rect.x2, false).c_str(), file) &&
                  WritePrivateProfileStringA("Rectangle1", "y2", Outwards(rect.y2, false).c_str(), file) &&
                  WritePrivateProfileStringA("Orders", "1", "Clip", file) &&
                  WritePrivateProfileStringA("Data", "IdFilter", object_list.c_str(), file) &&
                  WritePrivateProfileStringA("Settings", "Suppress Messages", "0", file) &&
                  WritePrivateProfileStringA("Output", "Document",
                                             (kwa_folder + "/" + map_name + ".rd").c_str(), file);
  return ok ? path : std::string();
}

// Writes a job file, lets the optimiser build the routing network from it, then compacts the maps
// and copies the files that go with the network. The extract's S2C.fsr must already be in place:
// its absence is a failure here, whereas ExportSignposts merely skips its work.
bool ExportJob::ExportKWAData(DegreeRect rect) {
  const std::string base_kwa = m_base + "/kwa";
  const std::vector<std::string> descriptions = MatchingFiles(base_kwa, "*.rd");
  // Only the first description found is used below, so further *.rd files in the folder have no
  // effect.
  if (descriptions.empty()) return Fail("no network description (*.rd) in " + base_kwa);
  const std::string job_file = WriteJobFile(rect, LevelPath(0) + ".txt", base_kwa + "/" + descriptions.front(),
                                            KwaFolder(), kMapName);
  if (job_file.empty()) return Fail("cannot write the job file in " + KwaFolder());
  Debug("ExportKWAData -> Pos1");
  // The handle is typed to the filter interface, so reaching Open takes a cast back; it holds
  // because the object is created as an S2CIdFilter right here.
  IdFilterHandle filter(new S2CIdFilter());
  if (!static_cast<S2CIdFilter*>(filter.Get())->Open(MapsFolder() + "/S2C.fsr")) {
    return Fail("cannot open " + MapsFolder() + "/S2C.fsr");
  }
  Debug("ExportKWAData -> Pos2");
  float scale = 0.0f;
  MapRetrievalEngine* level_zero = m_engine->SelectLevel(0.0f, &scale);
  // Both outcomes are carried out of the block below, since the job they come from no longer
  // exists when they are examined.
  bool built = false;
  OpenError refused;
  {
    // The job and the map set it returns are released before the page files are rewritten.
    std::unique_ptr<OptimiserJob> job = OptimiserJobFactory(m_progress);
    job->SetIdFilter(filter);
    job->SetAuxObject(std::make_unique<BaseMapAuxObject>(level_zero, m_engine_handle));
    Debug("ExportKWAData -> Pos3 " + job_file);
    // Being declared after the job, the map set is destroyed before it.
    MapSetHandle result = job->RunJobFile(job_file);
    built = static_cast<bool>(result);
    refused = job->LastOpenError();
  }
  if (!built) {
    // A cancelled run also ends without a network, so the consumer is asked first and the
    // optimiser is not blamed for it.
    if (m_progress != nullptr && m_progress->ShouldCancel()) {
      m_failure = "cancelled during " + m_stage;
      return false;
    }
    // A refused source names the file at fault (a level or id table), not only the description.
    return Fail("the optimiser built no network from " + base_kwa + "/" + descriptions.front() +
                (refused.IsSet() ? ": " + refused.Describe() : std::string()));
  }
  // The result is recorded but not tested here, so the copying below goes ahead either way.
  m_compacted = DefragmentMaps();
  Debug("ExportKWAData -> Pos4");
  Debug("ExportKWAData -> Pos5");
  CopyMatchingFiles({base_kwa, KwaFolder(), std::string(kMapName) + ".kpm"}, "*.kpm");
  Debug("ExportKWAData -> Pos6");
  CopyMatchingFiles({base_kwa, KwaFolder(), ""}, "*.cnf");
  Debug("ExportKWAData -> Pos7");
  // Reached only after a successful build; the failure returns above leave the job file in the
  // folder.
  DeleteFileA(job_file.c_str());
  Debug("ExportKWAData ENDE -> true");
  return true;
}
