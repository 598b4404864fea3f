// The finishing pass and the description writer.
#include "desktop/optimiser/map_set_description.h"

#include <algorithm>

#include "desktop/optimiser/job_file.h"
#include "platform/kernel/files.h"
#include "foundation/private_profile.h"

namespace {

// Collects the outcome of many profile writes: one failure clears m_ok for good, later writes are
// still tried, and the caller asks Ok() once at the end.
class DescriptionWriter {
 public:
  explicit DescriptionWriter(std::string file) : m_file(std::move(file)) {}

  void String(const char* section, const char* key, const std::string& value) {
    if (!PrivateProfile::WriteString(section, key, m_file.c_str(), value)) m_ok = false;
  }
  void Int(const char* section, const char* key, int value) {
    if (!PrivateProfile::WriteInt(section, key, m_file.c_str(), value)) m_ok = false;
  }
  void Double(const char* section, const char* key, double value) {
    if (!PrivateProfile::WriteDouble(section, key, m_file.c_str(), value)) m_ok = false;
  }
  bool Ok() const { return m_ok; }

 private:
  std::string m_file;
  bool m_ok = true;
};

bool WriteDescription(const std::string& file, const BuildLevels& levels, int written_levels, bool id_tables,
                      uint32_t read_budget_cap_kb) {
  DescriptionWriter writer(file);
  writer.Int("General", "Maps", written_levels);
  writer.Int("General", "Format", 0);
  writer.Int("General", "Vxa", 0);
  // Level 0 answers for the whole map set here; the flags of the other levels are not consulted.
  writer.Int("General", "Additional street attributes", levels[0].additional_attributes ? 1 : 0);
  if (id_tables) {
    writer.String("General", "O2SFsr", kOptimisedToSourceTable);
    writer.String("General", "S2OFsr", kSourceToOptimisedTable);
  }
  for (int n = 0; n < written_levels; ++n) {
    const BuildLevel& level = levels[n];
    const std::string section = "Map " + std::to_string(n);
    const char* name = section.c_str();
    writer.String(name, "Name", level.map_name);
    writer.String(name, "Index", level.index_name);
    writer.Int(name, "Page size", static_cast<int>(level.page_size));
    writer.Int(name, "Crossings", static_cast<int>(level.crossings));
    writer.Int(name, "Last page", level.last_page);
    writer.Int(name, "Last offset", level.last_offset);
    writer.Int(name, "Separated", level.separated ? 1 : 0);
    writer.Double(name, "x1", level.bounds.x1);
    writer.Double(name, "y1", level.bounds.y1);
    writer.Double(name, "x2", level.bounds.x2);
    writer.Double(name, "y2", level.bounds.y2);
    writer.Int(name, "Optimization start", level.optimisation_start);
  }
  // A cap of 0 means no budgets were asked for, and the section is left out altogether.
  if (read_budget_cap_kb > 0) {
    for (int n = 0; n < written_levels; ++n) {
      const std::string key = "Read " + std::to_string(n);
      writer.Int("Cache", key.c_str(), static_cast<int>(LevelReadBudgetKb(levels[n], read_budget_cap_kb)));
    }
  }
  return writer.Ok();
}

}  // namespace

uint32_t LevelReadBudgetKb(const BuildLevel& level, uint32_t cap_kb) {
  // The 64-bit product cannot overflow for any page number and size. With last_page 2 and pages of
  // 4000 bytes, 12000 bytes round up to 12 KB; a cap of 8 would give 8.
  const uint64_t bytes = (static_cast<uint64_t>(level.last_page) + 1) * level.page_size;
  return static_cast<uint32_t>(std::min<uint64_t>((bytes + 1023) / 1024, cap_kb));
}

// Each level that counts overwrites the result, so the highest one decides. With 500, 20 and 300
// crossings and a minimum of 100 the answer is 3, although level 1 falls short. It is 0 when no
// level counts.
int CountWrittenLevels(const BuildLevels& levels, int32_t minimum_crossings) {
  int written = 0;
  for (int i = 0; i < static_cast<int>(levels.size()); ++i) {
    const int64_t needed = i == 0 ? 1 : minimum_crossings;
    if (levels[i].present && static_cast<int64_t>(levels[i].crossings) > needed) written = i + 1;
  }
  return written;
}

// The result is even and above the input: 7 gives 8, and 8 gives 10.
int32_t FirstOptimisedId(int32_t highest_id) { return highest_id % 2 != 0 ? highest_id + 1 : highest_id + 2; }

bool WriteMapSetDescription(const std::string& path, BuildLevels& levels, const OptimiserSettings& settings,
                            int32_t& highest_id, LevelFinisher& finisher, OptimiserMessages& messages) {
  int64_t counter = FirstOptimisedId(highest_id);
  // Kept so that a counter beyond it later shows that at least one level received optimised ids.
  const int64_t start = counter;
  highest_id = static_cast<int32_t>(counter);
  const int written_levels = CountWrittenLevels(levels, settings.minimum_crossings);

  // Levels are finished from the top down, so the level above is already complete, and optimised
  // if it was going to be, when a lower one is completed against it.
  for (int i = written_levels - 1; i >= 0; --i) {
    const int above = i == written_levels - 1 ? -1 : i + 1;
    if (!finisher.CompleteLevel(i, above)) return false;
    const BuildLevel& level = levels[i];
    // Only the pages before the last one count here, unlike in LevelReadBudgetKb: last_page 100
    // with 4096-byte pages is 400 KB.
    const int64_t size_kb = static_cast<int64_t>(level.last_page) * level.page_size / 1024;
    // Level 0 is never optimised. It and any level that is too small keep the result of their
    // first completion.
    if (i == 0 || settings.optimisation_on == 0 || size_kb < settings.optimisation_size_kb) continue;
    const int64_t next = finisher.OptimiseStreets(i, static_cast<int32_t>(counter));
    if (next < 0) return false;
    if (next > counter) {
      // The start is taken before the counter moves on, so it is the first id handed to this
      // level. A level where nothing was joined keeps its previous value.
      levels[i].optimisation_start = static_cast<int32_t>(counter);
      counter = next;
      // The two halves of an optimised street carry t and t + 1 from an even t, so the next street must start even.
      if (counter % 2 != 0) {
        messages.Show(OptimiserMessage::kFsrIdWrong);
        ++counter;
      }
      highest_id = static_cast<int32_t>(counter);
    }
    // Optimising follows the first completion, so the level is completed again before the next
    // lower one uses it. This also happens when nothing was joined.
    if (!finisher.CompleteLevel(i, above)) return false;
  }

  const std::string folder = JobPathFolder(path);
  const bool id_tables = counter > start;
  // A description must never name tables that are not there: the reader refuses it.
  if (id_tables && !finisher.WriteIdTables(folder)) {
    messages.Show(OptimiserMessage::kIdTables);
    return false;
  }

  char temporary[MAX_PATH] = {};
  // The temporary file is created in the target folder because MoveFileExA, without the copy flag,
  // cannot move a file to another volume.
  if (GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "rd", 0, temporary) == 0) {
    messages.ShowFile(OptimiserMessage::kCannotWriteDescription, path);
    return false;
  }
  // The move is tried only after every value was written; if either step fails, the temporary file
  // is deleted and an existing description stays as it was.
  if (!WriteDescription(temporary, levels, written_levels, id_tables, settings.read_budget_cap_kb) ||
      !MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(temporary);
    messages.ShowFile(OptimiserMessage::kCannotWriteDescription, path);
    return false;
  }
  // Levels are closed only once the description is in place; every earlier return leaves them open
  // and marked present. Levels above the written ones are not touched here.
  for (int n = 0; n < written_levels; ++n) {
    finisher.CloseLevel(n);
    levels[n].present = false;
  }
  return true;
}
