// The crossing merge of a network level: the level's small node records, taken in spatial order, are merged into
// one crossing record per crossing (records at exactly one position that the merge criterion accepts), with the
// crossing's prohibited turns, manoeuvre units, blocked passages and direction entries laid out by the one record
// builder, and the address of the same crossing in the level above.
//
// Limits that the record cannot hold fail the level instead of writing a corrupt one: more than 15 links at one
// crossing ("Too many roads in crossing", the count has four bits). Units beyond a list's room are refused with
// their message and counted.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/optimiser/level_records.h"
#include "desktop/optimiser/optimiser_messages.h"
#include "desktop/optimiser/readdressing.h"
#include "desktop/optimiser/street_optimisation.h"
#include "routing/network/network_record.h"

// Criterion values of the job: 1 = import flags equal, 2 = node numbers equal or from different millions, 3 = node
// numbers equal; any other value never merges.
bool CrossingMergeTest(uint32_t record_header, uint32_t crossing_header, int criterion);

// Sorts a crossing's links by direction code, then road class (stable, so equal keys keep their record order), and
// drops a link whose street id equals that of the link before it (the two ends of a closed loop).
void SortLinks(std::vector<LevelLink>& links);

// The restrictions of the run as the crossing writer and the compound-rule readdressing read them, keyed by the
// street id of a link. The job's restriction set implements it.
struct RuleManoeuvre {
  int32_t source_class = 0;     // converted with ConvertRoadClass for the unit
  std::vector<uint32_t> steps;  // street ids in step order, step 0 first
};
struct RulePassage {
  int32_t source_class = 0;
  int32_t code = 0;  // blocked passage: 1 or 2; direction entry: the source's one-way code
  float x = 0, y = 0;  // where it was recorded
};
class CrossingRules {
 public:
  virtual ~CrossingRules() = default;
  // Street ids into which a turn from `from_id` is prohibited.
  virtual std::vector<uint32_t> TurnTargets(uint32_t from_id) const = 0;
  // Forced (or extended prohibited) manoeuvres whose step 0 has this street id.
  virtual std::vector<RuleManoeuvre> Manoeuvres(bool forced, uint32_t step0_id) const = 0;
  virtual std::vector<RulePassage> BlockedPassages(uint32_t street_id) const = 0;
  virtual std::vector<RulePassage> Directions(uint32_t street_id) const = 0;
};

class RestrictionSet;

// The run's restriction set as the crossing writer and the compound-rule readdressing read it.
class RestrictionSetRules : public CrossingRules {
 public:
  explicit RestrictionSetRules(const RestrictionSet& set) : m_set(set) {}

  std::vector<uint32_t> TurnTargets(uint32_t from_id) const override;
  std::vector<RuleManoeuvre> Manoeuvres(bool forced, uint32_t step0_id) const override;
  std::vector<RulePassage> BlockedPassages(uint32_t street_id) const override;
  std::vector<RulePassage> Directions(uint32_t street_id) const override;
  // Whether there is any forced or extended prohibited manoeuvre (else the compound rules need no readdressing).
  bool HasManoeuvres() const;
  // The lookup of the compound-rule readdressing: the first manoeuvre of the list under the step-0 id with this
  // class code (converted), step-1 id and number of steps. Valid while this object lives.
  ManoeuvreLookup Lookup() const;

 private:
  const RestrictionSet& m_set;
  mutable std::vector<uint32_t> m_found;
};

// One node record of the old level, read in spatial order; its header's node number is already the sort value.
struct MergeRecord {
  float x = 0, y = 0;
  uint32_t header = 0;
  ElementId address;
  std::vector<LevelLink> links;
  uint32_t index = 0;  // the record's index in the old level's file order (its separated record)
};

// A crossing ready to be written: header (node number = crossing number, flags of its first record), position,
// the old addresses of its records and its sorted links.
struct MergedCrossing {
  float x = 0, y = 0;
  uint32_t header = 0;
  std::vector<ElementId> addresses;
  std::vector<LevelLink> links;
  // Its position differs from the crossing written before it and from the record after it, so a lone candidate
  // at its position in the level above is its twin.
  bool single_position = false;
  // The old index of the record that started it: a separated level's crossing takes that record's value.
  uint32_t first_index = 0;
};

// Collects records into crossings in their spatial order and hands each completed crossing to the writer.
class CrossingAssembler {
 public:
  using Writer = std::function<bool(MergedCrossing&)>;
  CrossingAssembler(int criterion, Writer writer, OptimiserMessages& messages)
      : m_criterion(criterion), m_writer(std::move(writer)), m_messages(messages) {}

  // False when the writer failed.
  bool Add(const MergeRecord& record);
  // Completes the last crossing.
  bool Finish();
  // Crossings refused for more than 15 links; the level fails when any was.
  uint32_t TooManyRoads() const { return m_too_many_roads; }
  uint32_t Crossings() const { return m_next_number; }

 private:
  bool Complete(bool single_position);

  int m_criterion;
  Writer m_writer;
  OptimiserMessages& m_messages;
  std::optional<MergedCrossing> m_current;
  float m_previous_x, m_previous_y;
  bool m_have_previous = false;
  uint32_t m_next_number = 0;
  uint32_t m_too_many_roads = 0;
};

struct CrossingPartsResult {
  RecordParts parts;
  uint32_t refused_units = 0;  // "Forced units exceeded id %d" / "ExtPM exceeded id %d "
};

// Lays out the restriction blocks of one crossing: prohibited turn pairs, forced and extended manoeuvre units
// (steps beyond 1 left for the readdressing), blocked passages (code 1 and 2 exchanged when recorded at the
// street's other end) and direction entries (1 and 3 exchanged likewise), and sets the restriction flags. The
// links must be at most 15. `upper` is the twin in the level above, if any.
CrossingPartsResult BuildCrossingParts(const MergedCrossing& crossing, const CrossingRules* rules,
                                       std::optional<ElementId> upper, OptimiserMessages& messages);

// Writes merged crossings one after another into the pages of a new level file, from address (0, 0): each record
// laid out by the record builder into a zeroed buffer (no byte of an earlier crossing survives in it), placed so
// that it never crosses a page boundary (an end header closes a page when 4 bytes are left), its position appended
// to the new level's coordinates, and the new address stored for every old record merged into it.
class CrossingWriter {
 public:
  struct Target {
    uint32_t page_size = 0;
    // The writable byte at an address of the new level file (its page created zero-filled); null when it cannot
    // be had.
    std::function<uint8_t*(ElementId)> writable;
    // Appends the crossing's position to the new level's coordinates; false when the stream failed.
    std::function<bool(float x, float y)> append_position;
    // Stores the separated record of crossing `number` (a separated level only; empty otherwise); false when it
    // cannot be had.
    std::function<bool(uint32_t number, const MergedCrossing& crossing)> store_separated;
    // Stores the new address for an old one; false when the old address has no slot ("Not found").
    std::function<bool(ElementId old_address, ElementId new_address)> set_new_address;
    // The crossing's twin in the level above; may be empty (top level).
    std::function<std::optional<ElementId>(const MergedCrossing&)> find_twin;
  };

  CrossingWriter(Target target, const CrossingRules* rules, OptimiserMessages& messages)
      : m_target(std::move(target)), m_rules(rules), m_messages(messages) {}

  // False when the level must fail: a page number past 65535 ("Adressing Overflow"), a record the builder refuses
  // or larger than a page, an unavailable page, a failed coordinates stream or separated record.
  bool Write(const MergedCrossing& crossing);

  ElementId End() const { return m_end; }
  uint32_t Crossings() const { return m_crossings; }
  uint32_t RefusedUnits() const { return m_refused_units; }
  // "Save vertex error" and "Not found": counted; the pass fails after the stage.
  uint32_t AddressErrors() const { return m_address_errors; }

 private:
  Target m_target;
  const CrossingRules* m_rules;
  OptimiserMessages& m_messages;
  ElementId m_end{0, 0};
  uint32_t m_crossings = 0;
  uint32_t m_refused_units = 0;
  uint32_t m_address_errors = 0;
};

// A record of the level above at the crossing's exact position, as the twin search finds it.
struct TwinCandidate {
  ElementId address;
  std::vector<uint32_t> street_ids;
};
// The twin of a crossing among the candidates: the first candidate with a link of the crossing's street (optimised
// ids of the level above compared through the id map); else, when the crossing has a single position and there
// was exactly one candidate none of whose plain ids contradicted the crossing, that candidate.
std::optional<ElementId> FindTwin(const std::vector<uint32_t>& crossing_ids, const std::vector<TwinCandidate>& candidates,
                                  const OptimisedIdMap& id_map, uint32_t upper_optimisation_start,
                                  bool single_position);

// The records of the level above by their exact position, read once, so that every crossing of the level below
// finds its twin candidates without a walk of its own. Only records with links are candidates.
class UpperLevelIndex {
 public:
  // False from Build when a record or its position cannot be read.
  bool Build(LevelRecords& upper);
  std::vector<TwinCandidate> At(float x, float y) const;
  uint32_t OptimisationStart() const { return m_optimisation_start; }

 private:
  std::unordered_map<uint64_t, std::vector<TwinCandidate>> m_by_position;
  uint32_t m_optimisation_start = 0xFFFFFFFFu;
};

// The crossing writer's twin search over the level above and the job's id map.
std::function<std::optional<ElementId>(const MergedCrossing&)> TwinSearch(const UpperLevelIndex& upper,
                                                                        const OptimisedIdMap& id_map);

// ---- The level-file side of the merge ----------------------------------------------------------------------------

class NetworkFile;
class NodeSortArray;
class NodeOrderArray;

// The position of the record with index `index` in file order (the level's coordinates file, or its separated
// part); false when there is none.
using RecordPositionSource = std::function<bool(uint32_t index, float& x, float& y)>;

// Numbers the records of `level` in file order (every record counts), skips records removed by the street
// optimisation of an optimised level, and fills one sort record per kept record (position, old address, value: the
// import flag when `criterion` equals `level_index`, else the old node number, which the header then replaces by
// the record's index) and its reorder slot (old offset, new address none; every group's unused slots hold the key
// 0xFFFF so that the search within a group stays ordered). Answers the number of kept records, or none when a
// record, a position or an array record cannot be had.
std::optional<uint32_t> SortLevel(NetworkFile& level, NodeSortArray& sort, NodeOrderArray& order, int criterion,
                                  int level_index, const RecordPositionSource& position_of,
                                  IExtendedProgressConsumer* consumer);

// Feeds the first `count` sort records, in their sorted order, from the old level to the assembler (stopping at a
// record whose page is 0xFFFF). Every 200 records the consumer may cancel. False on cancel, on a record that cannot
// be read, or when the assembler's writer failed.
bool MergeSortedRecords(NetworkFile& old_level, NodeSortArray& sort, uint32_t count, CrossingAssembler& assembler,
                        const RecordPositionSource& position_of, IExtendedProgressConsumer* consumer);

// The reorder table as the crossing writer stores new addresses into it and the readdressing reads them back.
std::function<bool(ElementId, ElementId)> StoreNewAddressIn(NodeOrderArray& order);
ReorderLookup NewAddressIn(NodeOrderArray& order);
