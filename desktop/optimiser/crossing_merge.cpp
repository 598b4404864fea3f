/*
 * Joins successive level records at one position into crossings and writes each crossing as one
 * packed record with the restrictions of its links. CrossingAssembler keeps one crossing open, and
 * once a record no longer fits it, sorts its links, numbers it and passes it to a writer callback;
 * Finish must follow the last Add or the open crossing is lost. CrossingWriter builds the record,
 * places it in the paged target and maps the old addresses to the new one. Restrictions name links
 * by their place in the crossing, so the link order must be final before BuildCrossingParts runs.
 * UpperLevelIndex and FindTwin supply the reference to the matching crossing one level up.
 */
#include "desktop/optimiser/crossing_merge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "desktop/optimiser/restriction_set.h"
#include "foundation/address_index_rewrite.h"

namespace {

constexpr uint32_t kMaxForcedWords = 15;
constexpr uint32_t kMaxExtendedWords = 63;
// The unit count of a manoeuvre list is one nibble.
constexpr uint32_t kMaxUnitsPerList = 15;
constexpr uint32_t kMaxEntryListWords = 15;

void SetRestricted(PackedNetworkRecord& link) { link.class_word = static_cast<uint16_t>(link.class_word | 0x4u); }

// Adds a blocked-passage or direction entry unless the list already says it: an entry of the link with this code
// and this class as first or second class adds nothing; one with this code and no second class takes the class as
// its second. True when a new entry was appended.
bool AddLinkRule(std::vector<LinkRuleEntry>& list, uint32_t link, uint32_t code, uint32_t class_code) {
  // The whole list is searched before anything is changed, so a class held by a later entry is not
  // also added to an earlier one.
  for (const LinkRuleEntry& entry : list) {
    if (entry.LinkIndex() == link && entry.Code() == code &&
        (entry.FirstVehicleType() == class_code || entry.SecondVehicleType() == class_code)) {
      return false;
    }
  }
  // For one link and code, classes 3 and then 5 share one entry; a third class 7 finds no free
  // place and gets an entry of its own.
  for (LinkRuleEntry& entry : list) {
    if (entry.LinkIndex() == link && entry.Code() == code && entry.SecondVehicleType() == 0) {
      entry = LinkRuleEntry::Make(link, code, entry.FirstVehicleType(), class_code);
      return false;
    }
  }
  list.push_back(LinkRuleEntry::Make(link, code, class_code, 0));
  return true;
}

uint32_t ListWords(const std::vector<ManoeuvreParts>& list) {
  uint32_t words = 0;
  for (const ManoeuvreParts& unit : list) words += ManoeuvreItemWords(static_cast<uint32_t>(unit.elements.size()));
  return words;
}

// Adds a unit for each manoeuvre whose step 0 is link `f` and whose step 1 is another link `t` of
// this crossing. A unit that does not fit is reported and counted in `refused`, but the search
// goes on, so a shorter one can still be taken.
void AddUnits(const MergedCrossing& crossing, const CrossingRules& rules, bool forced, std::vector<ManoeuvreParts>& list,
              uint32_t& refused, OptimiserMessages& messages) {
  const size_t n = crossing.links.size();
  for (size_t f = 0; f < n; ++f) {
    for (const RuleManoeuvre& manoeuvre : rules.Manoeuvres(forced, crossing.links[f].street_id)) {
      if (manoeuvre.steps.size() < 2 || manoeuvre.steps.size() > 15) continue;
      for (size_t t = 0; t < n; ++t) {
        if (t == f || crossing.links[t].street_id != manoeuvre.steps[1]) continue;
        const uint32_t words = ListWords(list);
        const uint32_t unit_words = ManoeuvreItemWords(static_cast<uint32_t>(manoeuvre.steps.size()));
        const bool full = forced ? words >= kMaxForcedWords || words + unit_words > kMaxForcedWords
                                 : words > kMaxExtendedWords - 1 || words + unit_words > kMaxExtendedWords;
        // An empty list takes its first unit whatever its length; the word and unit limits apply
        // from the second on.
        if (!list.empty() && (full || list.size() >= kMaxUnitsPerList)) {
          messages.Show(forced ? OptimiserMessage::kForcedUnitsExceeded : OptimiserMessage::kExtendedProhibitionsExceeded,
                        static_cast<int32_t>(crossing.links[t].street_id));
          ++refused;
          continue;
        }
        ManoeuvreParts unit;
        unit.vehicle_selector = static_cast<uint32_t>(ConvertRoadClass(manoeuvre.source_class)) & 0xF;
        // Only the first two steps are links of this crossing and get their places as elements;
        // the remaining elements are left at zero.
        unit.elements.assign(manoeuvre.steps.size(), 0);
        unit.elements[0] = static_cast<uint8_t>(f);
        unit.elements[1] = static_cast<uint8_t>(t);
        list.push_back(std::move(unit));
      }
    }
  }
}

// Swaps two codes and passes others through: with 1 and 3, code 1 becomes 3, 3 becomes 1 and 2
// stays 2.
uint32_t Exchange(uint32_t code, uint32_t a, uint32_t b) { return code == a ? b : code == b ? a : code; }

}  // namespace

// Writes one crossing and moves the append address on. The record is built and measured before the
// target is touched, but a later failure undoes nothing, so false must end the build. Missing or
// unknown old addresses are only reported and counted.
bool CrossingWriter::Write(const MergedCrossing& crossing) {
  const std::optional<ElementId> twin = m_target.find_twin ? m_target.find_twin(crossing) : std::nullopt;
  CrossingPartsResult built = BuildCrossingParts(crossing, m_rules, twin, m_messages);
  m_refused_units += built.refused_units;
  const std::optional<std::vector<uint8_t>> record = BuildRecord(built.parts);
  if (!record || record->size() > m_target.page_size) return false;
  const uint32_t size = static_cast<uint32_t>(record->size());

  const RecordPlacement placement = PlaceRecord(m_end, size, m_target.page_size);
  if (placement.overflow) {
    m_messages.Show(OptimiserMessage::kAddressingOverflow);
    return false;
  }
  // The end header belongs at the old append address, so it is stored before `m_end` moves on.
  if (placement.end_header) {
    uint8_t* marker = m_target.writable(m_end);
    if (marker == nullptr) return false;
    StoreEndHeader(marker);
  }
  uint8_t* at = m_target.writable(placement.at);
  if (at == nullptr) return false;
  std::copy(record->begin(), record->end(), at);
  if (m_target.append_position && !m_target.append_position(crossing.x, crossing.y)) return false;
  if (m_target.store_separated && !m_target.store_separated(m_crossings, crossing)) return false;

  if (crossing.addresses.empty()) {
    m_messages.Show(OptimiserMessage::kSaveVertexError);
    ++m_address_errors;
  }
  // A merged crossing has one old address per record joined into it, and all of them must lead to
  // the single new record.
  for (ElementId old_address : crossing.addresses) {
    if (m_target.set_new_address && !m_target.set_new_address(old_address, placement.at)) {
      m_messages.Show(OptimiserMessage::kNotFound);
      ++m_address_errors;
    }
  }
  ++m_crossings;
  // Page offsets have 16 bits: offset 0xFFF0 with size 0x10 gives 0x10000 and goes to the next
  // page, while size 0x0F gives 0xFFFF and stays.
  const uint32_t next = static_cast<uint32_t>(placement.at.offset) + size;
  // A record that ends a page exactly leaves the append address at the page's end; the next record moves on.
  m_end = next > 0xFFFF ? NextPage(placement.at) : Advance(placement.at, size);
  // After a record has been written, address zero is taken to mean that the address range has run
  // out.
  if (m_end.page == 0 && m_end.offset == 0) {
    m_messages.Show(OptimiserMessage::kAddressingOverflow);
    return false;
  }
  return true;
}

// Decides whether two records at one position are the same crossing. Under criterion 2, node
// 1000005 joins 1000005 and 2000005 but not 1000006, as different numbers join only across
// different millions. An unknown criterion joins nothing.
bool CrossingMergeTest(uint32_t record_header, uint32_t crossing_header, int criterion) {
  const uint32_t record_node = level_bits::NodeNumber(record_header);
  const uint32_t crossing_node = level_bits::NodeNumber(crossing_header);
  switch (criterion) {
    case 1:
      return (record_header & level_bits::kImportFlag) == (crossing_header & level_bits::kImportFlag);
    case 2:
      return record_node == crossing_node || record_node / 1000000 != crossing_node / 1000000;
    case 3:
      return record_node == crossing_node;
    default:
      return false;
  }
}

// Orders links by direction, then road class, with ties kept in order of arrival. The resulting
// places are the link numbers used by turns, manoeuvre units and rule entries.
void SortLinks(std::vector<LevelLink>& links) {
  std::stable_sort(links.begin(), links.end(), [](const LevelLink& a, const LevelLink& b) {
    const int a_class = (a.bits & level_bits::kRoadClassMask) >> level_bits::kRoadClassShift;
    const int b_class = (b.bits & level_bits::kRoadClassMask) >> level_bits::kRoadClassShift;
    if (a.Direction() != b.Direction()) return a.Direction() < b.Direction();
    return a_class < b_class;
  });
  // Runs backwards so that erasing does not shift links still to be compared. Of neighbours with
  // the same street the first stays: 7, 7, 9 becomes 7, 9. Equal streets that the sort leaves
  // apart remain separate links.
  for (size_t i = links.size(); i-- > 1;) {
    if (links[i].street_id == links[i - 1].street_id) links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// Compares the record with the open crossing only, so records of one position must arrive one
// after another. Positions must be exactly equal. False means that completing the previous
// crossing failed.
bool CrossingAssembler::Add(const MergeRecord& record) {
  if (m_current && record.x == m_current->x && record.y == m_current->y &&
      CrossingMergeTest(record.header, m_current->header, m_criterion)) {
    m_current->addresses.push_back(record.address);
    m_current->links.insert(m_current->links.end(), record.links.begin(), record.links.end());
    return true;
  }
  if (m_current) {
    // The crossing is alone at its position when both the one completed before it and the record
    // now arriving lie elsewhere. With crossings at A, B, B, only A is alone.
    const bool single = (!m_have_previous || m_current->x != m_previous_x || m_current->y != m_previous_y) &&
                        (m_current->x != record.x || m_current->y != record.y);
    if (!Complete(single)) return false;
  }
  // The first record supplies the header, which later records are tested against and which a merge
  // leaves unchanged.
  m_current = MergedCrossing{record.x, record.y, record.header, {record.address}, record.links, false, record.index};
  return true;
}

// Without an open crossing there is nothing to do, which is success. The last crossing is passed
// on as not alone at its position.
bool CrossingAssembler::Finish() {
  if (!m_current) return true;
  return Complete(false);
}

bool CrossingAssembler::Complete(bool single_position) {
  MergedCrossing crossing = std::move(*m_current);
  m_current.reset();
  SortLinks(crossing.links);
  // Noted before the link limit is checked, so a dropped crossing still counts as a neighbour at
  // its position.
  m_previous_x = crossing.x;
  m_previous_y = crossing.y;
  m_have_previous = true;
  // Too many links drop the crossing but not the build. No node number is used up, so the numbers
  // passed on stay consecutive.
  if (crossing.links.size() > kMaxRecordLinks) {
    m_messages.Show(OptimiserMessage::kTooManyRoads);
    ++m_too_many_roads;
    return true;
  }
  crossing.single_position = single_position;
  // The old number, link count and block flags are cleared before the new number and count are put
  // in, as they would otherwise mix; the other header bits, such as the import flag, survive.
  crossing.header = (crossing.header & ~(level_bits::kNodeNumberMask | 0x0F000000u | level_bits::kPairBlock |
                                         level_bits::kManoeuvreBlock | level_bits::kUpReference)) |
                    (m_next_number & level_bits::kNodeNumberMask) |
                    static_cast<uint32_t>(crossing.links.size()) << level_bits::kLinkCountShift;
  ++m_next_number;
  return m_writer(crossing);
}

// Turns a crossing into the parts of a packed record. Without rules only the links, the header
// values and the upper reference are filled in.
CrossingPartsResult BuildCrossingParts(const MergedCrossing& crossing, const CrossingRules* rules,
                                       std::optional<ElementId> upper, OptimiserMessages& messages) {
  CrossingPartsResult result;
  RecordParts& parts = result.parts;
  parts.node_number = level_bits::NodeNumber(crossing.header);
  parts.import_flag = (crossing.header & level_bits::kImportFlag) != 0;
  for (const LevelLink& link : crossing.links) {
    PackedNetworkRecord entry;
    entry.target = link.target;
    entry.length_word = link.length_word;
    entry.class_word = link.bits;
    parts.links.push_back(entry);
    parts.link_ids.push_back(static_cast<int32_t>(link.street_id));
  }
  const size_t n = crossing.links.size();
  if (rules != nullptr) {
    for (size_t f = 0; f < n; ++f) {
      const std::vector<uint32_t> targets = rules->TurnTargets(crossing.links[f].street_id);
      for (size_t t = 0; t < n; ++t) {
        if (t == f) continue;
        for (uint32_t to_id : targets) {
          if (to_id != crossing.links[t].street_id) continue;
          // A turn concerns both its links, so both are marked; the turn byte keeps their order,
          // from `f` to `t`.
          SetRestricted(parts.links[f]);
          SetRestricted(parts.links[t]);
          parts.turns.push_back(MakeTurnByte(static_cast<uint32_t>(f), static_cast<uint32_t>(t)));
        }
      }
    }
    AddUnits(crossing, *rules, true, parts.list_a, result.refused_units, messages);
    AddUnits(crossing, *rules, false, parts.list_b, result.refused_units, messages);
    for (size_t f = 0; f < n; ++f) {
      for (const RulePassage& passage : rules->BlockedPassages(crossing.links[f].street_id)) {
        if (passage.code == 0) continue;
        // Code 1 recorded at the other end becomes 2 and 2 becomes 1, while 3 reads the same from
        // both ends.
        uint32_t code = static_cast<uint32_t>(passage.code) & 0x3;
        // Recorded at the street's other end: the sense is the other way round here.
        if (passage.x != crossing.x || passage.y != crossing.y) code = Exchange(code, 1, 2);
        const uint32_t class_code = static_cast<uint32_t>(ConvertRoadClass(passage.source_class)) & 0xF;
        // The list stops at 30 entries: with 29, (29 + 2) / 2 = 15 still passes, with 30 it is 16.
        // From then on a class is not added to an existing entry either.
        if ((parts.list_c.size() + 2) / 2 > kMaxEntryListWords) continue;
        // A class joined to an existing entry needs no marking, as the link was marked when that
        // entry was added.
        if (AddLinkRule(parts.list_c, static_cast<uint32_t>(f), code, class_code)) SetRestricted(parts.links[f]);
      }
      for (const RulePassage& direction : rules->Directions(crossing.links[f].street_id)) {
        uint32_t code = static_cast<uint32_t>(ConvertOneWayCode(direction.code)) & 0x3;
        // Here the codes that change places at the other end are 1 and 3, not 1 and 2 as for
        // blocked passages.
        if (direction.x != crossing.x || direction.y != crossing.y) code = Exchange(code, 1, 3);
        const uint32_t class_code = static_cast<uint32_t>(ConvertRoadClass(direction.source_class)) & 0xF;
        if ((parts.list_d.size() + 2) / 2 > kMaxEntryListWords) continue;
        // Unlike a blocked passage, a direction entry does not mark its link as restricted.
        AddLinkRule(parts.list_d, static_cast<uint32_t>(f), code, class_code);
      }
    }
  }
  parts.upper = upper;
  return result;
}

// Returns the first candidate that shares a street with the crossing, so candidate order decides
// between several. The crossing's own ids are compared after translation through `id_map`, or as
// they are when the map lacks them.
std::optional<ElementId> FindTwin(const std::vector<uint32_t>& crossing_ids, const std::vector<TwinCandidate>& candidates,
                                  const OptimisedIdMap& id_map, uint32_t upper_optimisation_start,
                                  bool single_position) {
  bool lone_candidate_allowed = true;
  for (const TwinCandidate& candidate : candidates) {
    for (uint32_t candidate_id : candidate.street_ids) {
      // Ids below the upper level's optimisation start are compared directly, the others only
      // through the map. With start 1000 and own id 40 mapped to 12, candidate id 12 matches
      // directly, while candidate id 1500 matches only if it is mapped to 12 as well.
      const bool plain = candidate_id == 0xFFFFFFFFu || candidate_id < upper_optimisation_start;
      for (uint32_t id : crossing_ids) {
        const auto mapped_own = id_map.find(id);
        const uint32_t value = mapped_own == id_map.end() ? id : mapped_own->second;
        if (plain) {
          if (candidate_id == value) return candidate.address;
          // A plain id that differs is real evidence against the candidate, so it rules out the
          // fallback below.
          lone_candidate_allowed = false;
        } else {
          const auto mapped = id_map.find(candidate_id);
          if (mapped != id_map.end() && mapped->second == value) return candidate.address;
        }
      }
    }
  }
  // Without a shared street, position alone decides, but only when one crossing stands on each
  // side and no plain id spoke against it.
  if (single_position && candidates.size() == 1 && lone_candidate_allowed) return candidates.front().address;
  return std::nullopt;
}

namespace {

std::vector<RulePassage> Passages(const std::multimap<int32_t, PassageEntry>& map, uint32_t street_id) {
  std::vector<RulePassage> passages;
  // Entries with equal keys come in the order they were inserted, and that order carries through
  // to the record's lists.
  for (auto [it, end] = map.equal_range(static_cast<int32_t>(street_id)); it != end; ++it) {
    passages.push_back({it->second.class_code, it->second.direction_code, it->second.position.x,
                        it->second.position.y});
  }
  return passages;
}

}  // namespace

std::vector<uint32_t> RestrictionSetRules::TurnTargets(uint32_t from_id) const {
  std::vector<uint32_t> targets;
  for (auto [it, end] = m_set.TurnPairs().equal_range(static_cast<int32_t>(from_id)); it != end; ++it) {
    targets.push_back(static_cast<uint32_t>(it->second));
  }
  return targets;
}

std::vector<RuleManoeuvre> RestrictionSetRules::Manoeuvres(bool forced, uint32_t step0_id) const {
  const std::multimap<int32_t, ManoeuvreEntry>& map = forced ? m_set.Forced() : m_set.ExtendedProhibitions();
  std::vector<RuleManoeuvre> manoeuvres;
  for (auto [it, end] = map.equal_range(static_cast<int32_t>(step0_id)); it != end; ++it) {
    // Filed last step first: that is step order at the crossing, where step 0 is the leaving link.
    RuleManoeuvre manoeuvre{it->second.class_code, {}};
    for (int32_t id : it->second.reversed_ids) manoeuvre.steps.push_back(static_cast<uint32_t>(id));
    manoeuvres.push_back(std::move(manoeuvre));
  }
  return manoeuvres;
}

std::vector<RulePassage> RestrictionSetRules::BlockedPassages(uint32_t street_id) const {
  return Passages(m_set.BlockedPassages(), street_id);
}

std::vector<RulePassage> RestrictionSetRules::Directions(uint32_t street_id) const {
  return Passages(m_set.Directions(), street_id);
}

bool RestrictionSetRules::HasManoeuvres() const {
  return !m_set.Forced().empty() || !m_set.ExtendedProhibitions().empty();
}

// The function returned holds `this`, so it must not outlive this object. The pointer it gives
// refers to `m_found` and is good only until the next successful lookup, so callers must use or
// copy the steps before asking again.
ManoeuvreLookup RestrictionSetRules::Lookup() const {
  return [this](bool forced, uint32_t step0_id, uint32_t step1_id, uint32_t class_code,
                uint32_t steps) -> const std::vector<uint32_t>* {
    for (RuleManoeuvre& manoeuvre : Manoeuvres(forced, step0_id)) {
      if ((static_cast<uint32_t>(ConvertRoadClass(manoeuvre.source_class)) & 0xF) != class_code) continue;
      // The length is tested before step 1 is read, so a shorter manoeuvre is passed over without
      // reading past its end.
      if (manoeuvre.steps.size() != steps || manoeuvre.steps.size() < 2 || manoeuvre.steps[1] != step1_id) continue;
      // The manoeuvre is a temporary that goes with the loop; its steps are moved into the member
      // so that the pointer stays valid after the return.
      m_found = std::move(manoeuvre.steps);
      return &m_found;
    }
    return nullptr;
  };
}


namespace {

uint64_t PositionKey(float x, float y) {
  // Exact positions only: equal floats give equal bits (a negative zero is taken as zero).
  if (x == 0.0f) x = 0.0f;
  if (y == 0.0f) y = 0.0f;
  // The bits of x fill the upper half and those of y the lower: (1.0, 0.0) gives
  // 0x3F80000000000000.
  uint32_t bx, by;
  std::memcpy(&bx, &x, 4);
  std::memcpy(&by, &y, 4);
  return static_cast<uint64_t>(bx) << 32 | by;
}

}  // namespace

// Reads the whole upper level once and files its crossings by position. After false the index
// holds only the crossings read before the failure.
bool UpperLevelIndex::Build(LevelRecords& upper) {
  m_by_position.clear();
  m_optimisation_start = upper.OptimisationStart();
  for (ElementId at = upper.First(); at != kNoLevelAddress; at = upper.Next(at)) {
    LevelCrossing crossing;
    float x = 0, y = 0;
    if (!upper.Read(at, crossing) || !upper.Position(crossing, x, y)) return false;
    // A crossing without links has no street to share, and as a lone candidate it would be
    // accepted with nothing to contradict it.
    if (crossing.links.empty()) continue;
    TwinCandidate candidate{at, {}};
    for (const LevelLink& link : crossing.links) candidate.street_ids.push_back(link.street_id);
    // Crossings at one position stay in the order they were read, which is the order FindTwin
    // tries them in.
    m_by_position[PositionKey(x, y)].push_back(std::move(candidate));
  }
  return true;
}

std::vector<TwinCandidate> UpperLevelIndex::At(float x, float y) const {
  const auto it = m_by_position.find(PositionKey(x, y));
  return it == m_by_position.end() ? std::vector<TwinCandidate>{} : it->second;
}

// The index and the map are held by reference, so both must outlive the function returned. They
// are read at each call, so ids added to the map in between are seen.
std::function<std::optional<ElementId>(const MergedCrossing&)> TwinSearch(const UpperLevelIndex& upper,
                                                                        const OptimisedIdMap& id_map) {
  return [&upper, &id_map](const MergedCrossing& crossing) {
    std::vector<uint32_t> ids;
    for (const LevelLink& link : crossing.links) ids.push_back(link.street_id);
    return FindTwin(ids, upper.At(crossing.x, crossing.y), id_map, upper.OptimisationStart(),
                    crossing.single_position);
  };
}
