// The "clip" order: the routing network of a map extract, cut out of the base map's network by the job's rectangles
// and its id filter, and finished like an import into the output description's folder. The base's description and
// folder are only read.
#include <algorithm>
#include <cstdio>

#include "desktop/optimiser/job_file.h"
#include "desktop/optimiser/optimiser_job.h"
#include "foundation/address_index_rewrite.h"
#include "routing/network/network_element.h"
#include "routing/network/network_record.h"
#include "routing/network/road_network_store.h"

namespace {

// The level files hold three parts.
constexpr uint16_t kClipLevels = 3;
// Nodes between two cancel polls and progress texts.
constexpr uint32_t kNodesPerPoll = 10;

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
        const NetworkRecord record = node->Handle().Record();
        const uint32_t count = node->GetLinkCount();
        // Level 0 carries the turn restrictions of its crossings, keyed by the filtered street ids.
        if (part == 0 && node->HasTurnProhibitions()) {
          for (uint32_t from = 0; from < count; ++from) {
            for (uint32_t to = 0; to < count; ++to) {
              if (from == to || !node->IsTurnProhibited(from, to)) continue;
              const int32_t from_id = static_cast<int32_t>(m_id_filter->Filter(record.ItemAt(from), nullptr));
              const int32_t to_id = static_cast<int32_t>(m_id_filter->Filter(record.ItemAt(to), nullptr));
              items.emplace_back(SourceLockedPair{from_id, to_id});
            }
          }
        }
        for (uint32_t i = 0; i < count; ++i) {
          const PackedNetworkRecord link = record.LinkAt(i);
          const ElementPtr target = source->GetElement(ElementRef{link.target, -1, part});
          if (!target || !target->IsValid()) continue;
          const ClipEnd there = EndOf(*target);
          if (in_earlier(here.position) || in_earlier(there.position)) continue;
          // A street with both ends inside is taken once, from its end with the lower address.
          if (!(address < link.target) && Inside(rect, there.position)) continue;
          const int32_t id = record.ItemAt(i);
          if (part == 0 || !source->IsOptimisedIn(id, part)) {
            bool accepted = false;
            const int32_t street_id = static_cast<int32_t>(m_id_filter->Filter(static_cast<uint32_t>(id), &accepted));
            if (!accepted) continue;
            items.emplace_back(StreetOf(here, there, link, street_id, part));
            m_highest_id = std::max(m_highest_id, street_id);
            ++imported;
            continue;
          }
          // An optimised street of an upper level goes in as the pieces it stands for.
          ElementRef at{address, -1, part};
          std::vector<SourceStreet> pieces;
          bool walked = true;
          for (const int32_t piece_id : source->ReadChain(id)) {
            const ElementPtr from = source->GetElement(at);
            if (!from || !from->IsValid()) {
              walked = false;
              break;
            }
            const NetworkRecord from_record = from->Handle().Record();
            const uint32_t from_links = from->GetLinkCount();
            uint32_t k = 0;
            while (k < from_links && from_record.ItemAt(k) != piece_id) ++k;
            if (k == from_links) {
              walked = false;
              break;
            }
            const PackedNetworkRecord piece_link = from_record.LinkAt(k);
            const ElementPtr to = source->GetElement(ElementRef{piece_link.target, -1, part});
            if (!to || !to->IsValid()) {
              walked = false;
              break;
            }
            bool accepted = false;
            const int32_t street_id =
                static_cast<int32_t>(m_id_filter->Filter(static_cast<uint32_t>(piece_id), &accepted));
            if (accepted) pieces.push_back(StreetOf(EndOf(*from), EndOf(*to), piece_link, street_id, part));
            at = ElementRef{piece_link.target, -1, part};
          }
          if (!walked) continue;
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
  if (!BuildLevels(description, folder, collected, m_settings.page_size, 3)) return {};
  return m_opener ? m_opener(description, EngineHandle()) : MapSetHandle();
}
