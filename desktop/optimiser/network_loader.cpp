// The item loop of the import.
#include "desktop/optimiser/network_loader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <string>

#include "foundation/address_index_rewrite.h"

namespace {

// The prohibited-manoeuvre kinds that a source lists one by one for the same ids; together they make one
// extended prohibition of kind 1000 (every vehicle of the group).
constexpr std::array<int32_t, 6> kGroupedKinds{11, 13, 16, 17, 20, 21};
constexpr int32_t kWholeGroupKind = 1000;
constexpr float kBoundsMargin = 0.00001f;

bool IsGroupedKind(int32_t kind) {
  return std::find(kGroupedKinds.begin(), kGroupedKinds.end(), kind) != kGroupedKinds.end();
}

// Holds the state of one load: the grouped prohibitions still being collected survive from item to
// item, while streets go straight to the levels and the result fills as items arrive.
class Loader {
 public:
  Loader(LevelWriter& levels, IExtendedProgressConsumer* progress, OptimiserMessages& messages, LoadResult& result)
      : m_levels(levels), m_progress(progress), m_messages(messages), m_result(result) {
    // Starts inverted, so the first street's ends replace all four sides; with no street it stays
    // inverted, x1 above x2.
    m_result.bounds = DegreeRect{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  }

  bool Run(SourceNetwork& source) {
    SourceItem item;
    for (uint64_t count = 0;; ++count) {
      // Polls at items 0, 200, 400 and so on, so a cancel already pending stops the load before
      // the first item is read.
      if (count % kItemsPerCancelPoll == 0 && !Poll()) return false;
      if (!source.Next(item)) break;
      if (!Take(item)) return false;
    }
    DegreeRect& box = m_result.bounds;
    box.x1 -= kBoundsMargin;
    box.y1 -= kBoundsMargin;
    box.x2 += kBoundsMargin;
    box.y2 += kBoundsMargin;
    if (m_progress != nullptr) m_progress->SetPercent(100);
    return true;
  }

 private:
  bool Poll() {
    if (m_progress == nullptr) return true;
    if (m_progress->ShouldCancel()) return false;
    m_progress->SetMicroStepInfo(std::to_string(m_result.streets_added));
    return true;
  }

  // Only a refused street or piece, or a level that fails, gives false; a list that is too short
  // just warns and the load goes on.
  bool Take(const SourceItem& item) {
    // Only an item of no known kind, or a prohibition with other ids, ends a pending group: the streets of a
    // source may stand between the kinds of one group.
    if (const auto* street = std::get_if<SourceStreet>(&item)) {
      // A value of -1 reaches the link as 0.
      const int32_t value_a = street->value_a == -1 ? 0 : street->value_a;
      const int32_t value_b = street->value_b == -1 ? 0 : street->value_b;
      return AddStreet(street->a, street->b, street->length, street->street_id, street->type, street->direction,
                       street->level_hint, street->level_mask, value_a, value_b, street->node_a, street->node_b,
                       street->attributes, false);
    }
    if (const auto* pair = std::get_if<SourceLockedPair>(&item)) {
      m_result.restrictions.AddTurnPair(pair->from, pair->to);
      return true;
    }
    if (const auto* piece = std::get_if<SourceStreetPiece>(&item)) {
      if (!AddStreet(piece->a, piece->b, static_cast<float>(piece->length), piece->street_id, piece->type,
                     piece->direction, piece->level_hint, -1, 0, 0, piece->node_a, piece->node_b, piece->attributes,
                     true)) {
        return false;
      }
      // Restrictions follow only once the piece itself is accepted, and they keep the source's own
      // direction code, not the converted one the link carries.
      const int32_t source_direction = piece->direction;
      for (const SourceDirectionEntry& entry : piece->directions) {
        // Codes 25 to 999 are left out; 24 and 1000 are kept.
        if (entry.code < 25 || entry.code > 999) {
          m_result.restrictions.AddDirection(piece->street_id,
                                             PassageEntry{entry.street_id, entry.code, source_direction, piece->a});
        }
      }
      for (const SourceBlockedPassage& passage : piece->blocked) {
        m_result.restrictions.AddBlockedPassage(piece->street_id,
                                                PassageEntry{passage.first, passage.second, 0, piece->a});
      }
      return true;
    }
    if (const auto* list = std::get_if<OptimiserValueList>(&item)) {
      if (list->IsForced()) {
        // A list of fewer than two ids names no turn at any crossing: it is dropped after the warning.
        if (list->Ids().size() < 2) {
          m_messages.Show(OptimiserMessage::kTooFewForced);
          return true;
        }
        m_result.restrictions.AddForced(list->Kind(), list->Ids());
        return true;
      }
      TakeProhibited(*list);
      return true;
    }
    FlushGroup();
    return true;
  }

  void TakeProhibited(const OptimiserValueList& list) {
    if (list.Ids().size() < 2) {
      m_messages.Show(OptimiserMessage::kTooFewProhibited);
      return;
    }
    // Must run before m_group_ids changes, as FlushGroup writes the collected kinds under the old
    // ids. Kinds 11 and 13 for ids 5, 8 followed by a list for 5, 9 give two prohibitions for 5, 8
    // here.
    if (list.Ids() != m_group_ids) FlushGroup();
    if (IsGroupedKind(list.Kind())) {
      m_group_kinds.insert(list.Kind());
    } else if (list.Ids().size() == 2 && list.Kind() == 0) {
      m_result.restrictions.AddTurnPair(list.Ids()[0], list.Ids()[1]);
    } else {
      m_result.restrictions.AddExtendedProhibition(list.Kind(), list.Ids());
    }
    m_group_ids = list.Ids();
  }

  void FlushGroup() {
    // Only grouped kinds enter the set and duplicates collapse, so equal sizes mean that the whole
    // group is present. An empty set falls to the loop and adds nothing.
    if (m_group_kinds.size() == kGroupedKinds.size()) {
      m_result.restrictions.AddExtendedProhibition(kWholeGroupKind, m_group_ids);
    } else {
      for (const int32_t kind : m_group_kinds) m_result.restrictions.AddExtendedProhibition(kind, m_group_ids);
    }
    m_group_kinds.clear();
  }

  bool AddStreet(GeoPoint a, GeoPoint b, float length, int32_t street_id, int type, int source_direction, int hint,
                 int mask, int32_t value_a, int32_t value_b, int32_t node_a, int32_t node_b, int32_t attributes,
                 bool is_piece) {
    // Every check comes before the first write, so a refused street leaves nothing of itself in any level.
    const int network_class = NetworkClassOfType(type);
    if (network_class < 0) {
      m_messages.Show(OptimiserMessage::kUnrecognizedType, type);
      return false;
    }
    // One infinite point would stretch the bounds for good, and a NaN length would slip past a
    // plain test for below zero.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y) ||
        !std::isfinite(length) || length < 0.0f) {
      m_messages.Show(OptimiserMessage::kBadStreet, street_id);
      return false;
    }
    if (node_a < 0 || node_a >= kNodeNumberLimit || node_b < 0 || node_b >= kNodeNumberLimit) {
      m_messages.Show(OptimiserMessage::kBadNodeNumber, street_id);
      return false;
    }
    std::array<bool, kNetworkLevels> member{};
    // Opens each level the street needs before any of its links is written; a level it does not
    // belong to is not opened for it.
    for (int level = 0; level < kNetworkLevels; ++level) {
      member[level] = BelongsToLevel(level, hint, type, mask);
      if (member[level] && !m_levels.OpenLevel(level)) return false;
    }
    // The bounds, highest id and attribute flag take in a street even when it belongs to no level.
    DegreeRect& box = m_result.bounds;
    box.x1 = std::min({box.x1, a.x, b.x});
    box.y1 = std::min({box.y1, a.y, b.y});
    box.x2 = std::max({box.x2, a.x, b.x});
    box.y2 = std::max({box.y2, a.y, b.y});
    m_result.highest_street_id = std::max(m_result.highest_street_id, street_id);
    // Neither 0 nor -1 counts as attributes seen, though the link still carries the raw value.
    if (attributes != 0 && attributes != -1) m_result.attributes_seen = true;
    LinkValues link{a,        b,       length, network_class, street_id, ConvertOneWayCode(source_direction),
                    value_a,  value_b, node_a, node_b,        attributes};
    bool added = false;
    for (int level = 0; level < kNetworkLevels; ++level) {
      if (!member[level]) continue;
      if (!m_levels.AddLink(level, link)) return false;
      ++m_result.streets_per_level[level];
      if (!is_piece) ++m_result.streets_added;
      added = true;
    }
    // A street in levels 0 and 2 adds two to streets_added, a piece in the same levels adds one.
    if (is_piece && added) ++m_result.streets_added;
    return true;
  }

  LevelWriter& m_levels;
  IExtendedProgressConsumer* m_progress;
  OptimiserMessages& m_messages;
  LoadResult& m_result;
  // Ids of the latest prohibited list that passed the length test, whatever its kind, so a plain
  // pair with the same ids leaves the group open.
  std::vector<int32_t> m_group_ids;
  std::set<int32_t> m_group_kinds;
};

}  // namespace

bool LoadNetworkItems(SourceNetwork& source, LevelWriter& levels, IExtendedProgressConsumer* progress,
                      OptimiserMessages& messages, LoadResult& result) {
  // Cleared before the loader is built, because its constructor sets the inverted bounds that a
  // later reset would wipe.
  result = LoadResult{};
  Loader loader(levels, progress, messages, result);
  return loader.Run(source);
}
