// The text exports' view of a road network store, apart from the exports so that their logic links without it.
#include "desktop/optimiser/network_exports.h"

#include "routing/network/network_element.h"
#include "routing/network/road_network_store.h"

DegreeRect StoreExportNetwork::Bounds() { return m_store.GetPartInfo(0); }

void StoreExportNetwork::ForEachCrossing(const DegreeRect& rect,
                                         const std::function<bool(const ExportCrossing&)>& visit) {
  ElementPtr element = m_store.GetElementsInRect(rect, 0);
  if (!element) return;
  for (; element->IsValid(); element->Next()) {
    ExportCrossing crossing;
    crossing.address = element->GetRef().id;
    const GeoPoint position = element->GetPosition();
    crossing.x = position.x;
    crossing.y = position.y;
    const NetworkRecord record = element->Handle().Record();
    const uint32_t count = element->GetLinkCount();
    for (uint32_t i = 0; i < count; ++i) {
      const PackedNetworkRecord entry = record.LinkAt(i);
      ExportLink link;
      link.street_id = static_cast<uint32_t>(record.ItemAt(i));
      link.direction = static_cast<int>(entry.DirectionCode());
      link.target = entry.target;
      // The link entry gives only the far crossing's address, so its position takes a second
      // lookup; when that yields nothing, the target stays at 0, 0.
      const ElementPtr far = m_store.GetElement(ElementRef{entry.target, -1, 0});
      if (far && far->IsValid()) {
        const GeoPoint far_position = far->GetPosition();
        link.target_x = far_position.x;
        link.target_y = far_position.y;
      }
      // Pushed even without a far position, because the turn pairs below index this vector by the
      // record's link number.
      crossing.links.push_back(link);
    }
    crossing.has_turn_block = element->HasTurnProhibitions();
    if (crossing.has_turn_block) {
      // Tries each ordered pair, since a turn may be barred one way only; having from in the outer
      // loop gives the ascending order ExportCrossing describes, such as (0, 2) before (1, 0).
      for (uint32_t from = 0; from < count; ++from) {
        for (uint32_t to = 0; to < count; ++to) {
          if (from != to && element->IsTurnProhibited(from, to)) {
            crossing.prohibited_turns.emplace_back(static_cast<uint8_t>(from), static_cast<uint8_t>(to));
          }
        }
      }
    }
    // The crossing lives for this pass only, so a visitor must copy what it wants to keep.
    if (!visit(crossing)) return;
  }
}
