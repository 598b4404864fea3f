// Street optimisation of an upper network level: every chain of pass-through crossings (two links of one kind of
// street) between two chain ends is replaced by one link in each direction between the chain's ends, with the
// summed length and a fresh pair of street ids (t even at the start, t + 1 at the far end). The pass-through
// crossings are marked removed; the next rebuild of the level drops them. The new ids are recorded in two lists,
// written as the id translation tables, so that the store can expand an optimised street into its source pieces.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/optimiser/level_records.h"

class IExtendedProgressConsumer;

// One record of an id translation table: (optimised id, source id) or (source id, optimised id).
struct IdTablePair {
  uint32_t key = 0;
  uint32_t value = 0;
  bool operator==(const IdTablePair&) const = default;
};
using IdTableList = std::vector<IdTablePair>;

// New street id -> the street id it replaced, for the two end links of every kept chain; the crossing merge of the
// level below uses it to find the twins of its crossings.
using OptimisedIdMap = std::unordered_map<uint32_t, uint32_t>;

// A chain never reaches this length, so its length always fits the 15-bit unit field.
inline constexpr uint32_t kMaxChainMetres = 20480;

// Whether a level is big enough to be worth optimising: the switch is on and the level's size in KB (end page x page
// size / 1024) reaches `optsize_kb`.
bool IsOptimisable(bool optimisation, uint32_t optsize_kb, uint32_t end_page, uint32_t page_size);

struct StreetOptimisationResult {
  uint32_t next_id = 0;        // The next free id (even when the first id was even).
  uint32_t chains = 0;         // Chains replaced by one link pair.
  uint32_t removed_crossings = 0;
  bool read_failed = false;    // A record could not be read or rewritten; the level is corrupt.
};

// Optimises the streets of `level` with new ids from `first_id` on (even, above every street id of the map set).
// Appends to the two id lists and to `id_map`. A cancel seen while recording drops only that chain's id records;
// the rebuild that follows notices the cancel.
StreetOptimisationResult OptimiseStreets(LevelRecords& level, uint32_t first_id, IdTableList& optimised_to_source,
                                         IdTableList& source_to_optimised, OptimisedIdMap& id_map,
                                         IExtendedProgressConsumer* consumer);

// Writes "optim2s.fsr" and, when that succeeded, "simple2o.fsr" into `folder` (no trailing separator). The lists are
// sorted stably by their key, so the records of one optimised id keep their chain order and end with (t, 0).
// Failures are reported by the table writer; true when both tables were written.
bool WriteIdTables(const std::string& folder, IdTableList& optimised_to_source, IdTableList& source_to_optimised);
