// The junction analyser's advice fields: the texts an advice shows for a junction (signposts, the next direction,
// the exit of a roundabout, secondary text and intersection names) and the item fields the sentences ask for.
#include <string>
#include <vector>

#include "handheld/guidance/guidance_configuration.h"
#include "handheld/guidance/junction_analyser.h"
#include "handheld/guidance/vocabulary.h"
#include "platform/kernel/codepage.h"

namespace guidance {

namespace w = words;
using namespace street_bits;

// Gives the short text and the full text of the taken street's signpost, joined by '|'.
// AnalyseJunction only notes the element that has signposts; the query waits until a text is asked
// for.
std::u16string JunctionAnalyser::SignpostText() {
  if (!m_signpost_info) return {};
  if (m_signposts_element != 0 && m_objects) {
    m_signposts.clear();
    for (const Signpost& signpost : m_objects->Signposts(m_signposts_element)) {
      m_signposts.emplace(signpost.element_id, signpost);
    }
    // Zero marks the signposts as fetched, so further calls for this junction answer from the map.
    m_signposts_element = 0;
  }
  auto found = m_signposts.find(static_cast<uint32_t>(m_taken.element_id));
  if (found == m_signposts.end()) return {};
  return platform::Cp1252ToUtf16(found->second.short_text) + u"|" + found->second.text;
}

// The direction after a junction made of several pieces: it compares the item with the first
// street beyond the pieces, not with the short piece taken next. In the other cases the direction
// found by AnalyseJunction stands.
std::u16string JunctionAnalyser::NextDirection(const StreetItem& item) {
  if (HasStartFlag(item, FlagField::kPriority)) return m_direction;
  if (!m_taken.Has(kPluralJunction)) return m_direction;
  // A clone, because m_cursor must stay on the taken street for the next AnalyseJunction.
  RouteCursorPtr c = m_cursor ? m_cursor->Clone() : RouteCursorPtr();
  if (!c || !c->IsValid()) return {};
  c->Next();
  while ((c->Current().attributes & kPluralJunction) != 0) c->Next();
  StreetItem beyond = StreetItem::From(c->Current());
  if (beyond.length == 0) return m_direction;
  std::u16string direction;
  float angle = 0.0f;
  ClassifyTurn(item, beyond, c, angle, direction, true);
  // Within 36 degrees either way the turn counts as straight ahead: 20 does, 36 keeps its
  // classified direction.
  return (-36.0f < angle && angle < 36.0f) ? std::u16string(w::kStraightAhead) : direction;
}

// Only part of the answer comes from the given cursor; the taken street, signposts and directions
// are those of the last AnalyseJunction, so the cursor should stand on that junction's incoming
// item.
std::u16string JunctionAnalyser::GetItemField(RouteCursorPtr cursor, std::u16string_view field) {
  if (!cursor || !cursor->IsValid()) return {};
  StreetItem item = StreetItem::From(cursor->Current());
  if (field == u"FromStreet") return StreetName(item);
  if (field == u"ToStreet") return StreetName(m_taken);
  if (field == u"SignpostInfo") return SignpostText();
  if (field == u"NextDirection") return NextDirection(item);
  if (field == u"Length") return IntegerText(item.length);
  if (field == u"Duration") return IntegerText(item.duration);
  if (field == u"StreetType") return ResolvedStreetType() + (item.Has(kCity) ? u"t" : u"c");
  if (field == u"exit_number") return IntegerText(ExitNumber(item));
  return {};
}

// Counts exits by walking back through the roundabout from its last item. Off a roundabout the
// answer is 1, for an item that cannot be synced 0, and -1 while the route stays in the roundabout
// or ends there.
int32_t JunctionAnalyser::ExitNumber(const StreetItem& item) {
  if (!item.Has(kRoundabout)) return 1;
  RouteCursorPtr c;
  if (!SyncCursor(c, item)) return 0;
  c->Next();
  if (!c->IsValid() || (c->Current().attributes & kRoundabout) != 0) return -1;
  c->Previous();
  if (!c->IsValid()) return 1;
  // Starts at 1 for the exit taken. With branches at two of the roundabout's items the result is
  // 3.
  int32_t count = 1;
  while ((c->Current().attributes & kRoundabout) != 0) {
    std::vector<RouteItem> first, second;
    c->GetBranches(first, second);
    if (!first.empty()) ++count;
    if (!c->Previous()) break;  // before the route's start
  }
  return count;
}

bool JunctionAnalyser::SecondaryText(char16_t* buffer, size_t capacity) {
  if (!IncomingObject().present || !m_objects) return false;
  std::u16string text = m_objects->SecondaryText(m_incoming.element_id);
  // On every false return the caller's buffer is left untouched.
  if (text.empty()) return false;
  CopyBounded(text, buffer, capacity);
  return true;
}

bool JunctionAnalyser::IntersectionName(char16_t* buffer, size_t capacity) {
  const StreetObject& incoming = IncomingObject();
  if (!incoming.present || !m_objects) return false;
  if ((incoming.road_attributes & kIntersection) == 0) return false;
  // The name is searched by the street's bounds, not by its element id.
  std::u16string name = m_objects->IntersectionObjectName(incoming.bounds);
  if (name.empty()) return false;
  CopyBounded(name, buffer, capacity);
  return true;
}

}  // namespace guidance
