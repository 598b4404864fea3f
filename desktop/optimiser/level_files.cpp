// The import's level files and the per-level finishing work over them.
#include "desktop/optimiser/level_files.h"

#include <cstring>

#include "desktop/optimiser/crossing_merge.h"
#include "desktop/optimiser/level_records.h"
#include "desktop/optimiser/link_pairs.h"
#include "desktop/optimiser/node_sort_array.h"
#include "desktop/optimiser/readdressing.h"
#include "foundation/byte_order.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/threads.h"
#include "routing/network/network_file.h"

namespace {

// The page budget of a level file while it is built, in KB: the system's memory-manager setting.
constexpr int kDefaultLevelBudgetKb = 512;
// The sort array's leaf size and the arrays' pages held in memory.
constexpr uint16_t kSortLeafSize = 128;
constexpr uint16_t kOrderSlotsPerRecord = 16;
constexpr uint16_t kArrayPageBudget = 800;

class NetworkFileLinkLevel final : public LinkPairLevel {
 public:
  NetworkFileLinkLevel(NetworkFile& file, bool attributes) : m_file(file), m_attributes(attributes) {}
  uint32_t PageSize() const override { return m_file.PageSize(); }
  ElementId AppendAddress() const override { return m_file.EndId(); }
  void SetAppendAddress(ElementId address) override { m_file.SetEndId(address); }
  uint32_t CrossingCount() const override { return m_file.CrossingCount(); }
  void SetCrossingCount(uint32_t count) override { m_file.SetCrossingCount(count); }
  bool HasAdditionalAttributes() const override { return m_attributes; }
  uint8_t* WritableRecord(ElementId at) override { return m_file.WritableRecordAddress(at); }
  bool HasSeparatedPart() const override { return m_file.IsSeparated(); }
  uint8_t* SeparatedRecord(uint32_t crossing_number) override { return m_file.RecordAt(crossing_number); }

 private:
  NetworkFile& m_file;
  bool m_attributes;
};

NetworkLevelSetup WriteSetup(const std::string& path, uint32_t page_size, ElementId end, uint32_t crossings,
                             bool separated) {
  NetworkLevelSetup setup;
  setup.name = path;
  setup.page_size = page_size;
  setup.mode = 2;
  setup.no_index = true;
  setup.end = end;
  setup.crossings = crossings;
  setup.separated = separated;
  return setup;
}

// Anything at the name, a link included (dangling or not): a level file or scratch name held by a link is taken
// away or passed over, never written through.
bool Exists(const std::string& path) {
  WIN32_FIND_DATAA named;
  const HANDLE find = FindFirstFileA(path.c_str(), &named);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

// The separated part beside a page file, as the network file names it: the extension replaced by ".sep".
std::string SeparatedPartPath(const std::string& map_path) {
  const size_t folder_end = map_path.find_last_of("\\/");
  size_t dot = map_path.rfind('.');
  if (dot == std::string::npos || (folder_end != std::string::npos && dot < folder_end)) dot = map_path.size();
  return map_path.substr(0, dot) + ".sep";
}

// A completed level read with the positions of its crossings by crossing number (the node number of a merged
// record), which the build keeps in memory: the file has no positions stream of its own while it is built.
class MergedLevel final : public NetworkFileLevel {
 public:
  MergedLevel(NetworkFile& file, const std::vector<GeoPoint>& positions)
      : NetworkFileLevel(file), m_positions(positions) {}
  bool Position(const LevelCrossing& crossing, float& x, float& y) override {
    const uint32_t index = crossing.NodeNumber();
    if (index >= m_positions.size()) return false;
    x = m_positions[index].x;
    y = m_positions[index].y;
    return true;
  }

 private:
  const std::vector<GeoPoint>& m_positions;
};

}  // namespace

LevelFiles::LevelFiles(const LevelFilesContext& context) : m_context(context) {
  for (int level = 0; level < 3; ++level) {
    m_levels[level].map_name = std::to_string(level) + ".map";
    m_levels[level].index_name = std::to_string(level) + ".tree";
    m_levels[level].page_size = m_context.page_size;
  }
}

// The finishing pass closes the levels it wrote; a level still open here was not written (too small, or the build
// failed), and no description names its files.
LevelFiles::~LevelFiles() {
  for (int level = 0; level < 3; ++level) {
    if (!m_files[level] || !m_files[level]->IsOpen()) continue;
    m_files[level]->Close();
    DeleteFileA(LevelPath(level, ".map").c_str());
    DeleteFileA(LevelPath(level, ".tree").c_str());
    if (m_context.separated) DeleteFileA(LevelPath(level, ".sep").c_str());
  }
  for (const std::string& path : m_scratch) DeleteFileA(path.c_str());
}

std::string LevelFiles::LevelPath(int level, const char* extension) const {
  return m_context.folder + "/" + std::to_string(level) + extension;
}

// Unique among the files of the folder at the time of the call: the process id and a sequence keep builds apart.
std::string LevelFiles::ScratchPath(const char* stem) const {
  static uint32_t sequence = 0;
  std::string path;
  do {
    path = m_context.folder + "/" + stem + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(sequence++) + ".tmp";
  } while (Exists(path));
  return path;
}

bool LevelFiles::OpenLevel(int level) {
  if (m_files[level] && m_files[level]->IsOpen()) return true;
  // Files of an earlier build at these names would be extended, not replaced; a part left beside a level built
  // without one would be taken for this level's.
  for (const char* extension : {".map", ".tree", ".sep"}) {
    const std::string path = LevelPath(level, extension);
    if (Exists(path) && !DeleteFileA(path.c_str())) {
      m_context.messages->ShowFile(OptimiserMessage::kCannotRemoveMap, path);
      return false;
    }
  }
  auto file = std::make_unique<NetworkFile>(EngineLinkPtr());
  if (!file->Open(WriteSetup(LevelPath(level, ".map"), m_context.page_size, ElementId{0, 0}, 0,
                             m_context.separated))) {
    m_context.messages->ShowFile(OptimiserMessage::kLevelFile, LevelPath(level, ".map"));
    return false;
  }
  file->SetCacheSize(static_cast<uint32_t>(GetProfileIntA("Cache", "Memory manager", kDefaultLevelBudgetKb)));
  m_files[level] = std::move(file);
  m_levels[level].present = true;
  m_levels[level].separated = m_context.separated;
  return true;
}

bool LevelFiles::AddLink(int level, const LinkValues& link) {
  if (!m_files[level]) return false;
  NetworkFileLinkLevel target(*m_files[level], false);
  return ::AddLink(target, level, link, *m_context.coordinates, *m_context.messages);
}

void LevelFiles::Sync(int level) {
  if (!m_files[level]) return;
  BuildLevel& record = m_levels[level];
  record.crossings = m_files[level]->CrossingCount();
  record.last_page = m_files[level]->EndId().page;
  record.last_offset = m_files[level]->EndId().offset;
}

BuildLevels& LevelFiles::Levels() {
  for (int level = 0; level < 3; ++level) Sync(level);
  return m_levels;
}

void LevelFiles::FinishLoad(const DegreeRect& bounds, bool attributes_seen) {
  for (int level = 0; level < 3; ++level) {
    if (!m_files[level]) continue;
    m_files[level]->SetBounds(bounds);
    m_levels[level].bounds = bounds;
    m_levels[level].additional_attributes = attributes_seen;
  }
}

bool LevelFiles::PositionOf(int level, uint32_t index, float& x, float& y) {
  GeoPoint point;
  if (m_merged[level]) {
    if (index >= m_merged_positions[level].size()) return false;
    point = m_merged_positions[level][index];
  } else if (m_files[level] && m_files[level]->IsSeparated()) {
    // A separated level holds every record's position in its part.
    if (index > kMaxNodeNumber) return false;
    const uint8_t* record = m_files[level]->SeparatedRecord(index);
    if (record == nullptr) return false;
    point = GeoPoint{LoadF32(record), LoadF32(record + 4)};
  } else if (!m_context.coordinates->Read(level, index, point)) {
    return false;
  }
  x = point.x;
  y = point.y;
  return true;
}

bool LevelFiles::CompleteLevel(int level, int level_above) {
  if (!m_files[level]) return false;
  OptimiserMessages& messages = *m_context.messages;
  IExtendedProgressConsumer* progress = m_context.progress;
  NetworkFile& old_level = *m_files[level];
  const DegreeRect bounds = m_levels[level].bounds;
  const RecordPositionSource old_position = [this, level](uint32_t index, float& x, float& y) {
    return PositionOf(level, index, x, y);
  };

  const std::string sort_path = ScratchPath("array.srt");
  const std::string order_path = ScratchPath("array.ord");
  NodeSortArray sort(kSortLeafSize, kArrayPageBudget, sort_path, true);
  NodeOrderArray order(kOrderSlotsPerRecord, kArrayPageBudget, order_path, true);
  const std::optional<uint32_t> kept =
      SortLevel(old_level, sort, order, m_context.concatenation, level, old_position, progress);
  if (!kept) return false;
  if (progress != nullptr) progress->NextStep("Splitting");
  SplitNode root;
  try {
    if (*kept > 0) sort.SplitRange(0, *kept - 1, true, bounds.x1, bounds.x2, bounds.y1, bounds.y2, root, progress);
  } catch (const SortCancelled&) {
    messages.Show(OptimiserMessage::kSortCatch);
    return false;
  }

  const bool separated = m_context.separated;
  const std::string new_path = ScratchPath("map");
  const std::string new_part_path = SeparatedPartPath(new_path);
  m_scratch.push_back(new_path);
  if (separated) {
    m_scratch.push_back(new_part_path);
    if (Exists(new_part_path) && !DeleteFileA(new_part_path.c_str())) {
      messages.ShowFile(OptimiserMessage::kCannotRemoveSeparatedMap, new_part_path);
      return false;
    }
  }
  auto new_level = std::make_unique<NetworkFile>(EngineLinkPtr());
  if (!new_level->Open(WriteSetup(new_path, m_context.page_size, ElementId{0, 0}, 0, separated))) {
    messages.ShowFile(OptimiserMessage::kLevelFile, new_path);
    return false;
  }
  std::vector<GeoPoint> new_positions;
  CrossingWriter::Target target;
  target.page_size = m_context.page_size;
  target.writable = [&new_level](ElementId at) { return new_level->WritableRecordAddress(at); };
  target.append_position = [&new_positions](float x, float y) {
    new_positions.push_back(GeoPoint{x, y});
    return true;
  };
  target.set_new_address = StoreNewAddressIn(order);
  if (separated) {
    // Crossing n's record: its position and the value of the old record that started it.
    target.store_separated = [&old_level, &new_level](uint32_t number, const MergedCrossing& crossing) {
      const uint8_t* old_record = old_level.SeparatedRecord(crossing.first_index);
      if (old_record == nullptr || number > kMaxNodeNumber) return false;
      const uint32_t value = LoadU32(old_record + 8);
      uint8_t* record = new_level->RecordAt(number);
      if (record == nullptr) return false;
      StoreF32(record, crossing.x);
      StoreF32(record + 4, crossing.y);
      StoreU32(record + 8, value);
      return true;
    };
  }
  // Levels are completed top down, so the level above is final here: each crossing's up-reference points at the
  // crossing there at the same position.
  UpperLevelIndex upper;
  if (level_above >= 0) {
    if (level_above > 2 || !m_files[level_above] || !m_merged[level_above]) return false;
    MergedLevel above(*m_files[level_above], m_merged_positions[level_above]);
    if (!upper.Build(above)) {
      messages.ShowFile(OptimiserMessage::kLevelFile, LevelPath(level_above, ".map"));
      return false;
    }
    target.find_twin = TwinSearch(upper, m_id_map);
  }
  RestrictionSetRules rules(*m_context.restrictions);
  CrossingWriter writer(target, &rules, messages);
  CrossingAssembler assembler(
      m_context.concatenation, [&writer](MergedCrossing& crossing) { return writer.Write(crossing); }, messages);
  if (!MergeSortedRecords(old_level, sort, *kept, assembler, old_position, progress) ||
      assembler.TooManyRoads() > 0 || writer.AddressErrors() > 0) {
    messages.Show(OptimiserMessage::kFillNewOrderFailed);
    new_level->Close();
    return false;
  }
  new_level->SetEndId(writer.End());
  new_level->SetCrossingCount(writer.Crossings());
  new_level->SetBounds(bounds);
  // The readdressing pairs the two halves (t, t + 1) of the ids from the level's optimisation start on.
  new_level->SetFirstId(m_levels[level].optimisation_start);

  NetworkFileLevel records(*new_level);
  if (!Readdress(records, NewAddressIn(order), progress, messages).Succeeded()) {
    messages.Show(OptimiserMessage::kSplitReaddressFailed);
    new_level->Close();
    return false;
  }
  if (rules.HasManoeuvres() && !ReaddressCompoundRules(records, rules.Lookup(), progress, messages)) {
    messages.Show(OptimiserMessage::kReaddressCompoundRulesFailed);
    new_level->Close();
    return false;
  }

  // The tree's cells are found by the crossings' positions, which the positions stream serves in crossing order.
  if (progress != nullptr) progress->NextStep("Generating tree tables");
  const std::string positions_path = ScratchPath("Coords_Sep");
  m_scratch.push_back(positions_path);
  {
    const HANDLE positions = CreateFileA(positions_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(new_positions.size() * sizeof(GeoPoint));
    const bool ok = positions != INVALID_HANDLE_VALUE &&
                    (bytes == 0 || (WriteFile(positions, new_positions.data(), bytes, &written, nullptr) &&
                                    written == bytes));
    if (positions != INVALID_HANDLE_VALUE) CloseHandle(positions);
    if (!ok) {
      messages.ShowFile(OptimiserMessage::kCoordinateFile, positions_path);
      new_level->Close();
      return false;
    }
  }
  BasicStdioFileBackend<NetworkChar> stream;
  if (!stream.Open(positions_path.c_str(), 0)) {
    messages.ShowFile(OptimiserMessage::kCoordinateFile, positions_path);
    new_level->Close();
    return false;
  }
  new_level->AttachPositionsStream(&stream);
  const bool leaves = FillTreeLeaves(records, root, TreeCell{bounds.x1, bounds.y1, bounds.x2, bounds.y2}, progress,
                                     messages);
  new_level->AttachPositionsStream(nullptr);
  stream.Close();
  if (!leaves || !WriteTreeTable(root, LevelPath(level, ".tree"))) {
    new_level->Close();
    return false;
  }

  // A rename replaces the level's part, another its page file; either failing fails the level, and no description
  // then names the files.
  const ElementId end = writer.End();
  const uint32_t crossings = writer.Crossings();
  new_level->Close();
  old_level.Close();
  if (separated &&
      !MoveFileExA(new_part_path.c_str(), LevelPath(level, ".sep").c_str(), MOVEFILE_REPLACE_EXISTING)) {
    messages.ShowFile(OptimiserMessage::kCannotRenameSeparatedMap, LevelPath(level, ".sep"));
    return false;
  }
  if (!MoveFileExA(new_path.c_str(), LevelPath(level, ".map").c_str(), MOVEFILE_REPLACE_EXISTING)) {
    messages.ShowFile(OptimiserMessage::kCannotRenameMap, LevelPath(level, ".map"));
    return false;
  }
  auto reopened = std::make_unique<NetworkFile>(EngineLinkPtr());
  if (!reopened->Open(WriteSetup(LevelPath(level, ".map"), m_context.page_size, end, crossings, separated))) {
    messages.ShowFile(OptimiserMessage::kLevelFile, LevelPath(level, ".map"));
    return false;
  }
  reopened->SetCrossingCount(crossings);
  reopened->SetBounds(bounds);
  reopened->SetFirstId(m_levels[level].optimisation_start);
  m_files[level] = std::move(reopened);
  m_merged_positions[level] = std::move(new_positions);
  m_merged[level] = true;
  Sync(level);
  return true;
}

int64_t LevelFiles::OptimiseStreets(int level, int32_t first_id) {
  if (!m_files[level]) return -1;
  NetworkFileLevel records(*m_files[level]);
  const StreetOptimisationResult result =
      ::OptimiseStreets(records, static_cast<uint32_t>(first_id), m_optimised_to_source, m_source_to_optimised,
                        m_id_map, m_context.progress);
  if (result.read_failed) return -1;
  // The next completion drops the crossings the chains replaced, and pairs the new ids, from this start on.
  if (result.next_id > static_cast<uint32_t>(first_id)) m_files[level]->SetFirstId(first_id);
  return result.next_id;
}

bool LevelFiles::WriteIdTables(const std::string& folder) {
  return ::WriteIdTables(folder, m_optimised_to_source, m_source_to_optimised);
}

void LevelFiles::CloseLevel(int level) {
  if (!m_files[level]) return;
  m_files[level]->Flush();
  m_files[level]->Close();
}
