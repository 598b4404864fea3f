#include "desktop/optimiser/street_optimisation.h"

#include <cmath>

#include "foundation/fsr_writer.h"
#include "foundation/progress_consumer.h"

namespace {

// A chain entry: a crossing and the link of it that belongs to the chain (the leaving link, or for the far end the
// arriving link's back link).
struct ChainEntry {
  LevelAddress crossing;
  int link;
};

// A crossing ends a chain unless it has exactly two links of one kind of street (class, toll, attribute) and no
// manoeuvre block. Direction codes are compared along the chain, not here.
bool IsChainEnd(const LevelCrossing& crossing) {
  if (crossing.links.size() != 2 || crossing.HasManoeuvreBlock()) return true;
  return (crossing.links[0].bits & level_bits::kStreetKindMask) !=
         (crossing.links[1].bits & level_bits::kStreetKindMask);
}

uint16_t LengthWord(uint32_t metres, uint16_t old_word) {
  uint32_t units = static_cast<uint32_t>(std::floor((static_cast<double>(metres) + 2.5) * 0.2));
  if (units == 0) units = 1;
  if (units > level_bits::kLengthUnitsMask) units = level_bits::kLengthUnitsMask;
  return static_cast<uint16_t>((old_word & ~level_bits::kLengthUnitsMask) | units);
}

class ChainBuilder {
 public:
  ChainBuilder(LevelRecords& level, StreetOptimisationResult& result) : m_level(level), m_result(result) {}

  // Follows the chain that leaves `start` by link `first`. A chain that cannot be read is cut where the read
  // failed, which leaves it at two entries (no rewrite) when it fails at once.
  std::vector<ChainEntry> Follow(const LevelCrossing& start, int first, uint32_t& metres) {
    std::vector<ChainEntry> chain{{start.address, first}};
    LevelLink arriving = start.links[static_cast<size_t>(first)];
    const int direction = arriving.Direction();
    metres = arriving.LengthMetres();
    // Every step adds at least 5 m, so the length limit ends any walk; the bound guards lengths of 0 in a
    // corrupt level.
    const uint64_t max_steps = static_cast<uint64_t>(m_level.CrossingCount()) + 2;
    for (uint64_t step = 0; step < max_steps; ++step) {
      LevelCrossing at;
      if (!m_level.Read(arriving.target, at)) {
        m_result.read_failed = true;
        chain.resize(1);
        return chain;
      }
      const int back = arriving.BackLink();
      if (IsChainEnd(at) || back > 1) {
        chain.push_back({at.address, back});
        return chain;
      }
      const int leave = back == 0 ? 1 : 0;
      const LevelLink& next = at.links[static_cast<size_t>(leave)];
      // A change of direction ends the chain too: joining a two-way piece and a one-way piece into one link
      // would let routes on this level run against the one-way piece.
      if (next.Restricted() || metres + next.LengthMetres() >= kMaxChainMetres || next.Direction() != direction) {
        chain.push_back({at.address, back});
        return chain;
      }
      chain.push_back({at.address, leave});
      metres += next.LengthMetres();
      arriving = next;
    }
    m_result.read_failed = true;
    chain.resize(1);
    return chain;
  }

 private:
  LevelRecords& m_level;
  StreetOptimisationResult& m_result;
};

}  // namespace

bool IsOptimisable(bool optimisation, uint32_t optsize_kb, uint32_t end_page, uint32_t page_size) {
  if (!optimisation) return false;
  return static_cast<uint64_t>(end_page) * page_size / 1024 >= optsize_kb;
}

StreetOptimisationResult OptimiseStreets(LevelRecords& level, uint32_t first_id, IdTableList& optimised_to_source,
                                         IdTableList& source_to_optimised, OptimisedIdMap& id_map,
                                         IExtendedProgressConsumer* consumer) {
  StreetOptimisationResult result;
  uint32_t t = first_id;
  ChainBuilder builder(level, result);
  for (LevelAddress address = level.First(); address != kNoLevelAddress; address = level.Next(address)) {
    LevelCrossing crossing;
    if (!level.Read(address, crossing)) {
      result.read_failed = true;
      break;
    }
    if (!IsChainEnd(crossing) || crossing.HasManoeuvreBlock()) continue;
    std::vector<uint32_t> new_ids_here;
    for (size_t index = 0; index < crossing.links.size(); ++index) {
      // Re-read: an earlier chain from this crossing may have rewritten one of its links.
      if (!level.Read(address, crossing)) {
        result.read_failed = true;
        break;
      }
      if (crossing.links[index].Restricted()) continue;
      uint32_t metres = 0;
      const std::vector<ChainEntry> chain = builder.Follow(crossing, static_cast<int>(index), metres);
      if (chain.size() <= 2) continue;

      bool record_ids = true;
      if ((t & 0x80u) != 0 && consumer != nullptr && consumer->ShouldCancel()) record_ids = false;
      LevelCrossing entry_crossing;
      std::vector<LevelCrossing> crossings;
      crossings.reserve(chain.size());
      for (const ChainEntry& entry : chain) {
        if (!level.Read(entry.crossing, entry_crossing)) {
          result.read_failed = true;
          return result;
        }
        crossings.push_back(entry_crossing);
      }
      if (record_ids) {
        for (size_t i = 0; i + 1 < chain.size(); ++i) {
          const uint32_t source = crossings[i].links[static_cast<size_t>(chain[i].link)].street_id;
          optimised_to_source.push_back({t, source});
          source_to_optimised.push_back({source, t});
        }
        optimised_to_source.push_back({t, 0});
      }
      for (size_t i = 1; i + 1 < chain.size(); ++i) {
        const uint32_t header = (crossings[i].header & ~level_bits::kNodeNumberMask) | level_bits::kRemovedNode;
        if (!level.WriteHeader(chain[i].crossing, header)) result.read_failed = true;
        ++result.removed_crossings;
      }
      const ChainEntry& head = chain.front();
      const ChainEntry& tail = chain.back();
      LevelLink first = crossings.front().links[static_cast<size_t>(head.link)];
      LevelLink last = crossings.back().links[static_cast<size_t>(tail.link)];
      id_map[t] = first.street_id;
      id_map[t + 1] = last.street_id;
      first.length_word = LengthWord(metres, first.length_word);
      last.length_word = LengthWord(metres, last.length_word);
      first.street_id = t;
      last.street_id = t + 1;
      first.target = tail.crossing;
      first.SetBackLink(tail.link);
      last.target = head.crossing;
      last.SetBackLink(head.link);
      if (!level.WriteLink(head.crossing, head.link, first) || !level.WriteLink(tail.crossing, tail.link, last)) {
        result.read_failed = true;
      }
      new_ids_here.push_back(t);
      new_ids_here.push_back(t + 1);
      ++result.chains;
      t += 2;
    }
    // The twin search of the level below may use these entries only where the whole crossing was optimised; a
    // crossing that keeps a source link is found by that link instead.
    if (!new_ids_here.empty() && level.Read(address, crossing)) {
      bool all_new = true;
      for (const LevelLink& link : crossing.links) all_new = all_new && link.street_id >= first_id;
      if (!all_new) {
        for (uint32_t id : new_ids_here) id_map.erase(id);
      }
    }
    if (result.read_failed) break;
  }
  result.next_id = t;
  return result;
}

bool WriteIdTables(const std::string& folder, IdTableList& optimised_to_source, IdTableList& source_to_optimised) {
  static constexpr int32_t kTypes[2] = {5, 5};
  static constexpr uint16_t kPageSize = 8192;
  const std::string o2s = folder + "/optim2s.fsr";
  if (!FsrWriter<IdTablePair>::Write(o2s.c_str(), "Optimized id to simple id table", kPageSize, 0, 0, kTypes, 2, 1,
                                     optimised_to_source.begin(), optimised_to_source.end())) {
    return false;
  }
  const std::string s2o = folder + "/simple2o.fsr";
  return FsrWriter<IdTablePair>::Write(s2o.c_str(), "Simple id to optimized table", kPageSize, 0, 0, kTypes, 2, 1,
                                       source_to_optimised.begin(), source_to_optimised.end());
}
