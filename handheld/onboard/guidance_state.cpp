/*
 * Links traffic messages to the current route. The TMC receivers keep m_messages up to date and,
 * while traffic is on, enter or remove the messages' element marks in the routing module; a
 * message whose elements lie on the rest of the route also goes into m_on_route. SetRoute and
 * OnRouteProgress supply the cursor that these route tests walk. Changes on the route end in
 * ScheduleJamNotice, which delays and merges them until OnJamNoticeDue emits a signal from the
 * queue's thread. Lock A is taken before lock B, and neither is held while a notice is scheduled.
 */
#include "handheld/onboard/guidance_state.h"

#include <utility>

#include "routing/network/element_marks.h"

namespace server {

namespace {

// A null message and a category without a record both give null, so the receivers cover both with
// one test before they touch the message.
const traffic::TmcCategoryRecord* EventRecord(const traffic::TmcMessage* message) {
  return message != nullptr ? message->GetCategory().Record() : nullptr;
}

// A route link travelled against its element's digitised direction carries bit 28 of its attribute word.
constexpr uint32_t kAgainstDigitisedBit = 0x10000000;

}  // namespace

GuidanceState::GuidanceState(RoutingModulePtr module, traffic::TmcManagerPtr manager)
    : m_module(std::move(module)), m_manager(std::move(manager)) {}

// The explicit Clear is needed because m_links is declared ahead of the locks and sets; left to
// its own destructor it would go after them, and a receiver could still run on destroyed members.
GuidanceState::~GuidanceState() {
  m_links.Clear();
}

// For link 5 with bit 28 clear, 0x40000005 (code 1) and 0x80000005 (code 2) hit, while 0xC0000005
// (code 3) does not. With bit 28 set, codes 1 and 3 swap their answers.
bool GuidanceState::MessageLocatedOnLink(const RouteItem& link, uint32_t reference) {
  if (reference < element_reference::kFromFirstVertex) return false;
  if (static_cast<int32_t>(reference & element_reference::kIdMask) != link.link_id) return false;
  const bool against = (link.attributes & kAgainstDigitisedBit) != 0;
  switch (reference >> 30) {
    case 1: return !against;
    case 2: return true;
    case 3: return against;
    default: return false;
  }
}

bool GuidanceState::ListHitsLink(const RouteItem& link, const std::vector<uint32_t>& references) {
  for (uint32_t reference : references) {
    if (MessageLocatedOnLink(link, reference)) return true;
  }
  return false;
}

// Walks a clone so that the shared m_cursor stays where it is. The walk begins at the cursor's
// current link, so links already passed do not count. A null or ended cursor hits nothing.
bool GuidanceState::ListHitsRoute(const RouteCursorPtr& cursor, const std::vector<uint32_t>& references) {
  if (!cursor || !cursor->IsValid() || references.empty()) return false;
  RouteCursorPtr walk = cursor->Clone();
  for (; walk && walk->IsValid(); walk->Next()) {
    if (ListHitsLink(walk->Current(), references)) return true;
  }
  return false;
}

// The bits stay the same and only the type changes: a reference with bit 31 set becomes negative,
// so 0x80000005 turns into -2147483643.
std::vector<int32_t> GuidanceState::References(const std::vector<uint32_t>& list) {
  std::vector<int32_t> references;
  references.reserve(list.size());
  for (uint32_t reference : list) references.push_back(static_cast<int32_t>(reference));
  return references;
}

std::map<uint32_t, std::vector<uint32_t>> GuidanceState::KnownLocations() {
  std::map<uint32_t, std::vector<uint32_t>> known;
  if (!m_manager) return known;
  m_manager->ForEachMessage([&known](const traffic::TmcMessage& message) {
    if (EventRecord(&message) == nullptr) return;
    known.emplace(message.GetIdentifier(), message.GetAffectedElements());
  });
  return known;
}

void GuidanceState::SetRoute(const RouteResult& result, bool jam_notice_flag) {
  RouteCursorPtr cursor = result.route ? result.route->Rewind() : RouteCursorPtr();
  const bool check = m_traffic.load() && result.kind == RouteResultKind::kFound && cursor && cursor->IsValid();
  // Read through the manager before lock A: the manager's lock comes first.
  const std::map<uint32_t, std::vector<uint32_t>> known = check ? KnownLocations() : decltype(known){};
  bool new_jam = false;
  {
    CountedLockGuard a(m_lock_a);
    CountedLockGuard b(m_lock_b);
    // Stored even when nothing is checked: a null cursor from an empty result makes later
    // ListHitsRoute calls answer false.
    m_cursor = cursor;
    if (check) {
      for (uint32_t identifier : m_messages) {
        const auto found = known.find(identifier);
        if (found == known.end() || !ListHitsRoute(cursor, found->second)) continue;
        // The second member of insert's answer is true only for an identifier not yet in the set,
        // so recalculating onto a route with the same jams asks for no further notice.
        if (m_on_route.insert(identifier).second) new_jam = jam_notice_flag;
      }
    }
  }
  // Must run after A and B are released. Scheduling waits for a running notice, and that notice's
  // receiver in the server calls OnRouteMessages, which needs lock B.
  if (new_jam) ScheduleJamNotice(1);
}

void GuidanceState::UseTrafficMessages(bool use) {
  m_traffic.store(use);
  if (!m_module) return;
  const std::map<uint32_t, std::vector<uint32_t>> known = KnownLocations();
  // Works on a copy of the set, so lock A is free during the marking calls. Identifiers that the
  // manager no longer holds are skipped.
  for (uint32_t identifier : Messages()) {
    const auto found = known.find(identifier);
    if (found == known.end()) continue;
    const std::vector<int32_t> references = References(found->second);
    if (use) {
      m_module->MarkElementsPercent(references, kTrafficOnValue);
    } else {
      m_module->UnmarkElements(references);
    }
  }
  CountedLockGuard b(m_lock_b);
  m_on_route.clear();
}

void GuidanceState::OnRouteProgress(const RouteCursorPtr* cursor, const GpsData* /*position*/) {
  // A clone of its own keeps m_cursor independent of later moves of the caller's cursor; a null
  // argument clears it.
  RouteCursorPtr copy = cursor != nullptr && *cursor ? (*cursor)->Clone() : RouteCursorPtr();
  CountedLockGuard a(m_lock_a);
  m_cursor = copy;
}

void GuidanceState::OnTmcMessageAdded(traffic::TmcMessage* message) {
  const traffic::TmcCategoryRecord* record = EventRecord(message);
  if (record == nullptr) return;
  const uint32_t identifier = message->GetIdentifier();
  {
    CountedLockGuard a(m_lock_a);
    // Recorded even with traffic off, so that UseTrafficMessages(true) can mark the message later.
    m_messages.insert(identifier);
  }
  if (!m_traffic.load() || !m_module) return;
  const std::vector<uint32_t>& locations = message->GetAffectedElements();
  const std::vector<int32_t> references = References(locations);
  const int16_t value = record->values[0];
  // A value of zero or more is a speed mark. A negative one selects the middle of values[1] and
  // values[2] as a percent mark: 20 and 40 give 20 + 10 = 30. Reversed bounds give the same, since
  // 40 and 20 make half wrap to 65526, and the cut of 65566 to eight bits is again 30.
  if (value >= 0) {
    m_module->MarkElementsSpeed(references, static_cast<uint8_t>(value));
  } else {
    const uint16_t low = static_cast<uint16_t>(record->values[1]);
    const uint16_t high = static_cast<uint16_t>(record->values[2]);
    const uint16_t half = static_cast<uint16_t>((static_cast<int32_t>(high) - static_cast<int32_t>(low)) / 2);
    m_module->MarkElementsPercent(references, static_cast<uint8_t>(low + half));
  }
  bool on_route = false;
  {
    CountedLockGuard a(m_lock_a);
    CountedLockGuard b(m_lock_b);
    if (ListHitsRoute(m_cursor, locations)) {
      m_on_route.insert(identifier);
      on_route = true;
    }
  }
  if (on_route) ScheduleJamNotice(1);
}

void GuidanceState::OnTmcMessageRemoved(traffic::TmcMessage* message) {
  if (EventRecord(message) == nullptr) return;
  const uint32_t identifier = message->GetIdentifier();
  {
    CountedLockGuard a(m_lock_a);
    m_messages.erase(identifier);
  }
  if (!m_traffic.load() || !m_module) return;
  m_module->UnmarkElements(References(message->GetAffectedElements()));
  bool was_on_route = false;
  {
    CountedLockGuard a(m_lock_a);
    CountedLockGuard b(m_lock_b);
    // The erase count tells whether the message lay on the route; without an entry no all-clear is
    // scheduled.
    was_on_route = m_on_route.erase(identifier) > 0;
  }
  if (was_on_route) ScheduleJamNotice(0);
}

// When only one of the two messages has a record, the replacement is handled as a plain add or
// remove. With two records the identifier is renamed in both sets, and no notice is scheduled.
void GuidanceState::OnTmcMessageReplaced(traffic::TmcMessage* old_message, traffic::TmcMessage* new_message) {
  if (EventRecord(old_message) == nullptr) {
    if (EventRecord(new_message) != nullptr) OnTmcMessageAdded(new_message);
    return;
  }
  if (EventRecord(new_message) == nullptr) {
    OnTmcMessageRemoved(old_message);
    return;
  }
  const uint32_t old_identifier = old_message->GetIdentifier();
  const uint32_t new_identifier = new_message->GetIdentifier();
  CountedLockGuard a(m_lock_a);
  // Erasing before inserting keeps the entry when both identifiers are equal.
  if (m_messages.erase(old_identifier) > 0) m_messages.insert(new_identifier);
  if (!m_traffic.load() || !m_module) return;
  CountedLockGuard b(m_lock_b);
  if (m_on_route.erase(old_identifier) > 0) m_on_route.insert(new_identifier);
}

std::set<uint32_t> GuidanceState::Messages() {
  CountedLockGuard a(m_lock_a);
  return m_messages;
}

std::set<uint32_t> GuidanceState::OnRouteMessages() {
  CountedLockGuard b(m_lock_b);
  return m_on_route;
}

// Moves a pending call to a full delay from now: changes at 0 s and 40 s give one notice at 100 s.
// Reschedule takes no argument value, so the call keeps the one it was made with.
void GuidanceState::ScheduleJamNotice(uint8_t argument) {
  std::lock_guard<std::mutex> guard(m_schedule_lock);
  // A pending call that ran meanwhile cannot be moved: Reschedule answers false and a new call is made. The queue
  // stops its timer thread (waiting for a running notice) before it changes anything, so the notice's reset of
  // the pending identifier never lands after a new one.
  const int64_t pending = m_pending.load();
  if (pending >= 0 && m_queue.Reschedule(static_cast<uint32_t>(pending), kNoticeDelayMs)) return;
  m_pending.store(m_queue.ScheduleCall(this, kNoticeDelayMs, &GuidanceState::OnJamNoticeDue, argument));
}

void GuidanceState::OnJamNoticeDue(uint8_t argument) {
  // Reset before the signals go out, so NoticePending is already false for their receivers.
  m_pending.store(-1);
  if (argument == 1) {
    jam_notice.Emit(u"Jam!", 0);
  } else if (argument == 0) {
    all_clear.Emit(0);
  }
}

}  // namespace server
