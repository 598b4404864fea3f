// The "clip" order: the routing network of a map extract, cut out of the base map's network by the job's rectangles
// and its id filter, and finished like an import into the output description's folder. The base's description and
// folder are only read.
#include <algorithm>
#include <cstdio>

#include "desktop/optimiser/job_file.h"
#include "desktop/optimiser/optimiser_job.h"
#include "desktop/optimiser/restriction_set.h"
#include "foundation/address_index_rewrite.h"
#include "routing/network/network_element.h"
#include "routing/network/network_record.h"
#include "routing/network/road_network_store.h"

namespace {

// The level files hold three parts.
constexpr uint16_t kClipLevels = 3;
// Nodes between two cancel polls and progress texts.
constexpr uint32_t kNodesPerPoll = 10;
// How far from an upper-level crossing its level-0 twin is looked for, in metres.
constexpr float kPieceSnapRadius = 10000.0f;
// A manoeuvre step the network writer could not place.
constexpr uint32_t kUnresolvedStep = 15;

bool Inside(const DegreeRect& rect, const GeoPoint& point) {
  return point.x >= rect.x1 && point.x <= rect.x2 && point.y >= rect.y1 && point.y <= rect.y2;
}

// The items a clip hands to the level build, in the order they were collected.
class CollectedNetwork final : public SourceNetwork {
 public:
  bool IsOpen() const override { return true; }
  bool Next(SourceItem& item) override {
    if (m_next >= m_items.size()) return false;
    item = std::move(m_items[m_next++]);
    return true;
  }
  std::vector<SourceItem>& Items() { return m_items; }

 private:
  std::vector<SourceItem> m_items;
  size_t m_next = 0;
};

// One crossing end of a street as the level build takes it.
struct ClipEnd {
  GeoPoint position;
  int32_t node = 0;
  int32_t value = 0;
};

ClipEnd EndOf(const NetworkElement& element) {
  ClipEnd end;
  end.position = element.GetPosition();
  end.node = std::max(0, element.GetNodeNumber());
  end.value = std::max(0, element.GetSeparatedValue());
  return end;
}

SourceStreet StreetOf(const ClipEnd& a, const ClipEnd& b, const PackedNetworkRecord& link, int32_t street_id,
                      uint16_t level) {
  SourceStreet street;
  street.length = static_cast<float>(link.LengthMetres());
  street.a = a.position;
  street.b = b.position;
  street.street_id = street_id;
  street.value_a = a.value;
  street.value_b = b.value;
  street.node_a = a.node;
  street.node_b = b.node;
  street.attributes = 0;
  street.type = static_cast<uint16_t>(link.RoadClass());
  street.direction = static_cast<uint16_t>(ConvertOneWayCodeBack(static_cast<int32_t>(link.DirectionCode())));
  street.level_mask = static_cast<int16_t>(1 << level);
  return street;
}

// The level-0 pieces of the upper-level link `id` leaving the crossing at `start`: a street optimised in `part`
// stands for its chain of source pieces, any other street for itself. The walk starts at the level-0 crossing
// snapped to `start` and follows the pieces' ids there. Pieces the filter refuses are left out; false when the
// walk loses the network.
bool UpperLevelPieces(const RoadNetworkStore& source, IdFilter& filter, GeoPoint start, int32_t id, uint16_t part,
                      std::vector<SourceStreet>& pieces) {
  const std::vector<int32_t> chain = source.IsOptimisedIn(id, part) ? source.ReadChain(id) : std::vector<int32_t>{id};
  if (chain.empty()) return false;
  SnapRequest snap;
  snap.x = start.x;
  snap.y = start.y;
  snap.radius = kPieceSnapRadius;
  snap.id_filter = chain.front();
  snap.part = 0;
  if (!source.Snap(snap)) return false;
  ElementRef at{snap.element, -1, 0};
  for (const int32_t piece_id : chain) {
    const ElementPtr from = source.GetElement(at);
    if (!from || !from->IsValid()) return false;
    const NetworkRecord from_record = from->Handle().Record();
    const uint32_t from_links = from->GetLinkCount();
    uint32_t k = 0;
    while (k < from_links && from_record.ItemAt(k) != piece_id) ++k;
    if (k == from_links) return false;
    const PackedNetworkRecord piece_link = from_record.LinkAt(k);
    const ElementPtr to = source.GetElement(ElementRef{piece_link.target, -1, 0});
    if (!to || !to->IsValid()) return false;
    bool accepted = false;
    const int32_t street_id = static_cast<int32_t>(filter.Filter(static_cast<uint32_t>(piece_id), &accepted));
    if (accepted) pieces.push_back(StreetOf(EndOf(*from), EndOf(*to), piece_link, street_id, part));
    at = ElementRef{piece_link.target, -1, 0};
  }
  return true;
}

// The manoeuvre and link-rule lists of a crossing, copied out of its page.
struct ClipManoeuvre {
  bool forced = false;
  uint32_t selector = 0;
  std::vector<uint32_t> steps;  // the stored link indices, step 0 (the leaving link) first
};
struct ClipLinkRule {
  bool blocked = false;  // a blocked passage; otherwise a direction entry
  LinkRuleVisit visit;
};
struct ClipRules {
  std::vector<ClipManoeuvre> manoeuvres;
  std::vector<ClipLinkRule> link_rules;
};

void CopyManoeuvres(ElementRecordView view, bool forced, std::vector<ClipManoeuvre>& out) {
  ManoeuvreItem item;
  while (view.Next(item)) {
    ClipManoeuvre manoeuvre;
    manoeuvre.forced = forced;
    manoeuvre.selector = item.VehicleSelector();
    for (uint32_t e = 0; e < item.ElementCount(); ++e) manoeuvre.steps.push_back(item.ElementNibble(e));
    out.push_back(std::move(manoeuvre));
  }
}

void CopyLinkRules(LinkRuleListView view, bool blocked, std::vector<ClipLinkRule>& out) {
  LinkRuleVisit visit;
  while (view.Next(visit)) out.push_back(ClipLinkRule{blocked, visit});
}

ClipRules CopyRules(const NetworkRecord& record) {
  ClipRules rules;
  if (!record.Layout().HasRuleBlock()) return rules;
  CopyManoeuvres(record.ListA(), true, rules.manoeuvres);
  CopyManoeuvres(record.ListB(), false, rules.manoeuvres);
  CopyLinkRules(record.ListC(), true, rules.link_rules);
  CopyLinkRules(record.ListD(), false, rules.link_rules);
  return rules;
}

// Files the forced and prohibited manoeuvres of a level-0 crossing. A manoeuvre is followed back from the crossing
// over its arriving link: every further step is a link index at the crossing reached. A step the writer could not
// resolve (15) ends the manoeuvre there; a step naming a link the crossing does not have drops it.
void CollectManoeuvres(const RoadNetworkStore& source, IdFilter& filter, const ClipRules& rules,
                       const std::vector<PackedNetworkRecord>& links, const std::vector<int32_t>& ids,
                       RestrictionSet& restrictions) {
  const auto id_of = [&filter](int32_t id) {
    return static_cast<int32_t>(filter.Filter(static_cast<uint32_t>(id), nullptr));
  };
  for (const ClipManoeuvre& manoeuvre : rules.manoeuvres) {
    // Steps 0 and 1 name links of this crossing (15, unresolved, is never one of them).
    if (manoeuvre.steps.size() < 2 || manoeuvre.steps[0] >= links.size() || manoeuvre.steps[1] >= links.size()) {
      continue;
    }
    // Travel order: each step goes in front of the ones after it.
    std::vector<int32_t> travel{id_of(ids[manoeuvre.steps[1]]), id_of(ids[manoeuvre.steps[0]])};
    ElementRef at{links[manoeuvre.steps[1]].target, -1, 0};
    bool complete = true;
    for (size_t e = 2; e < manoeuvre.steps.size() && manoeuvre.steps[e] < kUnresolvedStep; ++e) {
      const ElementPtr crossing = source.GetElement(at);
      if (!crossing || !crossing->IsValid() || manoeuvre.steps[e] >= crossing->GetLinkCount()) {
        complete = false;
        break;
      }
      const NetworkRecord record = crossing->Handle().Record();
      travel.insert(travel.begin(), id_of(record.ItemAt(manoeuvre.steps[e])));
      at = ElementRef{record.LinkAt(manoeuvre.steps[e]).target, -1, 0};
    }
    if (!complete) continue;
    const int32_t class_code = ConvertRoadClassBack(static_cast<int32_t>(manoeuvre.selector));
    if (manoeuvre.forced) {
      restrictions.AddForced(class_code, travel);
    } else {
      restrictions.AddExtendedProhibition(class_code, travel);
    }
  }
}

// Files the blocked passages and direction entries of a level-0 crossing at its position. A street whose both ends
// lie in the rectangle gives them from its end with the lower address only: the build writes them at both ends.
void CollectPassages(const RoadNetworkStore& source, IdFilter& filter, const ClipRules& rules, const DegreeRect& rect,
                     ElementId address, GeoPoint position, const std::vector<PackedNetworkRecord>& links,
                     const std::vector<int32_t>& ids, RestrictionSet& restrictions) {
  for (const ClipLinkRule& rule : rules.link_rules) {
    const uint32_t index = rule.visit.link_index;
    if (index >= links.size()) continue;
    if (!(address < links[index].target)) {
      const ElementPtr target = source.GetElement(ElementRef{links[index].target, -1, 0});
      if (target && target->IsValid() && Inside(rect, target->GetPosition())) continue;
    }
    PassageEntry entry;
    entry.street_id = static_cast<int32_t>(filter.Filter(static_cast<uint32_t>(ids[index]), nullptr));
    entry.class_code = ConvertRoadClassBack(static_cast<int32_t>(rule.visit.vehicle_type));
    entry.position = position;
    if (rule.blocked) {
      entry.direction_code = static_cast<int32_t>(rule.visit.code);
      restrictions.AddBlockedPassage(entry.street_id, entry);
    } else {
      entry.direction_code = ConvertOneWayCodeBack(static_cast<int32_t>(rule.visit.code));
      restrictions.AddDirection(entry.street_id, entry);
    }
  }
}

}  // namespace

std::string ClipDescriptionPath(const std::string& output) {
  const size_t dot = output.find_last_of('.');
  const size_t separator = output.find_last_of("/\\");
  if (dot == std::string::npos || dot == 0 || (separator != std::string::npos && dot < separator)) {
    return output + ".rd";
  }
  return output.substr(0, dot) + ".rd";
}

MapSetHandle OptimiserJob::Run(const MapSetHandle& source, const std::string& output,
                               const std::vector<DegreeRect>& rectangles) {
  if (!source) return {};
  const std::string description = ClipDescriptionPath(output);
  const std::string folder = JobPathFolder(description);
  const uint16_t parts = source->GetPartCount();
  if (parts == 0 || parts > kClipLevels) {
    m_messages.ShowFile(OptimiserMessage::kCoordinateFile, description);
    return {};
  }
  m_highest_id = 0;
  // The manoeuvres, blocked passages and direction entries go straight into the restrictions of the build: they
  // are the source's, already in their final kinds.
  RestrictionSet carried;
  CollectedNetwork collected;
  std::vector<SourceItem>& items = collected.Items();
  uint32_t imported = 0;
  uint32_t nodes = 0;
  char text[64];
  for (size_t r = 0; r < rectangles.size(); ++r) {
    const DegreeRect& rect = rectangles[r];
    const auto in_earlier = [&rectangles, r](const GeoPoint& point) {
      for (size_t e = 0; e < r; ++e) {
        if (Inside(rectangles[e], point)) return true;
      }
      return false;
    };
    for (uint16_t part = 0; part < parts; ++part) {
      if (m_progress != nullptr) {
        std::snprintf(text, sizeof text, "Porcessing level %ld", static_cast<long>(part));
        m_progress->NextStep(text);
      }
      for (ElementPtr node = source->GetElementsInRect(rect, part); node && node->IsValid(); node->Next()) {
        if (++nodes % kNodesPerPoll == 0 && m_progress != nullptr) {
          if (m_progress->ShouldCancel()) return {};
          std::snprintf(text, sizeof text, "%ld", static_cast<long>(imported));
          m_progress->SetMicroStepInfo(text);
        }
        const ClipEnd here = EndOf(*node);
        if (!Inside(rect, here.position)) continue;
        const ElementId address = node->GetRef().id;
        // The crossing's links are copied first: looking at other crossings may move the page it lies in.
        const NetworkRecord record = node->Handle().Record();
        const uint32_t count = node->GetLinkCount();
        std::vector<PackedNetworkRecord> links;
        std::vector<int32_t> ids;
        for (uint32_t i = 0; i < count; ++i) {
          links.push_back(record.LinkAt(i));
          ids.push_back(record.ItemAt(i));
        }
        const ClipRules rules = part == 0 ? CopyRules(record) : ClipRules{};
        // Level 0 carries the turn and manoeuvre restrictions of its crossings, keyed by the filtered street ids. A
        // crossing of an earlier rectangle has given them already.
        if (part == 0 && !in_earlier(here.position)) {
          if (node->HasTurnProhibitions()) {
            for (uint32_t from = 0; from < count; ++from) {
              for (uint32_t to = 0; to < count; ++to) {
                if (from == to || !node->IsTurnProhibited(from, to)) continue;
                const int32_t from_id = static_cast<int32_t>(m_id_filter->Filter(ids[from], nullptr));
                const int32_t to_id = static_cast<int32_t>(m_id_filter->Filter(ids[to], nullptr));
                items.emplace_back(SourceLockedPair{from_id, to_id});
              }
            }
          }
          CollectManoeuvres(*source, *m_id_filter, rules, links, ids, carried);
          CollectPassages(*source, *m_id_filter, rules, rect, address, here.position, links, ids, carried);
        }
        for (uint32_t i = 0; i < count; ++i) {
          const PackedNetworkRecord& link = links[i];
          const ElementPtr target = source->GetElement(ElementRef{link.target, -1, part});
          if (!target || !target->IsValid()) continue;
          const ClipEnd there = EndOf(*target);
          if (in_earlier(here.position) || in_earlier(there.position)) continue;
          // A street with both ends inside is taken once, from its end with the lower address.
          if (!(address < link.target) && Inside(rect, there.position)) continue;
          const int32_t id = ids[i];
          if (part == 0) {
            bool accepted = false;
            const int32_t street_id = static_cast<int32_t>(m_id_filter->Filter(static_cast<uint32_t>(id), &accepted));
            if (!accepted) continue;
            items.emplace_back(StreetOf(here, there, link, street_id, part));
            m_highest_id = std::max(m_highest_id, street_id);
            ++imported;
            continue;
          }
          // A street of an upper level goes in as the level-0 pieces it stands for, so that its crossings carry the
          // same node numbers on every level and meet the other streets there.
          std::vector<SourceStreet> pieces;
          if (!UpperLevelPieces(*source, *m_id_filter, here.position, id, part, pieces)) continue;
          for (SourceStreet& piece : pieces) {
            m_highest_id = std::max(m_highest_id, piece.street_id);
            items.emplace_back(std::move(piece));
            ++imported;
          }
        }
      }
    }
  }
  if (m_progress != nullptr) {
    m_progress->NextStep("Calculating Routing tables");
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(imported));
    m_progress->SetMicroStepInfo(text);
    m_progress->SetPercent(100);
  }
  // The finishing pass deletes, writes and keeps its scratch files beside the output description, never beside the
  // source's.
  m_current_document = description;
  if (!BuildLevels(description, folder, collected, m_settings.page_size, 3, &carried, m_settings.separated_data)) {
    return {};
  }
  return m_opener ? m_opener(description, EngineHandle()) : MapSetHandle();
}
