// The traffic-message manager's store, accept, replace, cancel and expiry rules.

#include "handheld/traffic/tmc_manager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace traffic {

// Turns received records into changes of a store of decoded messages. AcceptMessage chooses
// between refreshing, cancelling, replacing and inserting; Insert stores, composes and schedules a
// message, and the expiry thread later comes back through the scheduled action to Expire. The
// private methods that touch the store expect the caller to hold m_lock. The queue's own lock is
// taken inside m_lock, while the expiry thread holds no queue lock when its action asks for
// m_lock, so the two orders do not collide.
TmcManager::TmcManager() = default;

TmcManager::~TmcManager() {
  // The timer thread ends before anything its actions touch goes away.
  m_expiry.Clear();
  // Taken only after Clear has returned: Clear waits for the thread, whose action may be waiting
  // for this lock. The messages then go without a removed signal.
  CountedLockGuard guard(m_lock);
  m_store.clear();
  m_tables = TmcTableSetPtr();
  m_map.reset();
}

TmcManagerPtr CreateTmcManager() { return six::MakeRefCnt<TmcManager>(); }

// The reception time is not part of the key, so a repeat of the same broadcast finds the stored
// message.
TmcManager::Key TmcManager::KeyOf(const RdsTmcMessage& record) {
  Key key;
  std::memcpy(key.data(), record.bytes, key.size());
  return key;
}

bool TmcManager::OpenTables(const std::u16string& mount_directory, const std::u16string& data_directory,
                            FilePoolPtr pool, TmcMapAccessPtr map, int language) {
  CountedLockGuard guard(m_lock);
  m_map = std::move(map);
  m_language = language;
  m_tables = CreateTmcTableSet(std::move(pool));
  return m_tables && m_tables->Open(mount_directory, data_directory, language);
}

bool TmcManager::OpenTablesFromStorage(const std::u16string& mount_directory, const std::u16string& data_directory,
                                       FilePoolPtr pool) {
  CountedLockGuard guard(m_lock);
  m_language = 1;
  m_tables = CreateTmcTableSet(std::move(pool));
  return m_tables && m_tables->Open(mount_directory, data_directory, 1);
}

void TmcManager::CloseTables() {
  CountedLockGuard guard(m_lock);
  if (m_tables) m_tables->Close();
  m_tables = TmcTableSetPtr();
}

bool TmcManager::HasOpenTables() {
  CountedLockGuard guard(m_lock);
  return m_tables && m_tables->IsOpen();
}

void TmcManager::TakeMessage(const RdsTmcMessage* record) {
  if (record == nullptr) return;
  CountedLockGuard guard(m_lock);
  AcceptMessage(*record);
}

// Returns true when the record ends up stored, as a new message or as a replacement; a refresh, a
// cancellation and a record that does not decode return false.
bool TmcManager::AcceptMessage(const RdsTmcMessage& record) {
  if (!m_tables || !m_tables->IsOpen()) return false;
  auto stored = m_store.find(KeyOf(record));
  if (stored != m_store.end()) {
    // The same message again: only its deadline moves.
    m_expiry.Reschedule(stored->second->ExpiryId(), stored->second->Duration() * 1000);
    return false;
  }
  std::unique_ptr<TmcMessage> message(new (std::nothrow) TmcMessage(record, m_tables, m_map, m_language));
  if (!message || !message->IsValid()) return false;
  if (message->IsCancellation()) {
    ApplyCancellation(*message);
    return false;
  }
  const TmcMessage& subject = *message;
  // When nothing matches, RemoveMatching leaves the message with this method, which goes on to
  // insert it; when something matches, the message has been moved into the store.
  if (RemoveMatching([&subject](const TmcMessage& old) { return TmcMessage::SameSubject(old, subject); }, &message)) {
    return true;
  }
  // Has to precede Insert, which schedules the expiry from the duration computed here.
  message->Prepare();
  Insert(std::move(message), false);
  return true;
}

// The action captures the key and not the message, because the message may be destroyed before the
// action runs.
void TmcManager::Schedule(TmcMessage& message) {
  const Key key = KeyOf(message.Record());
  // The identifier is known only after scheduling; the action reads it from the slot it is written to.
  auto slot = std::make_shared<std::atomic<uint32_t>>(0);
  const uint32_t identifier = m_expiry.Schedule(message.Duration() * 1000, [this, key, slot]() {
    {
      CountedLockGuard observer_guard(m_observer_lock);
      if (m_expiry_observer) m_expiry_observer(key, slot->load());
    }
    // The scheduling caller holds this lock until the slot is written, so the load below sees the
    // real identifier.
    CountedLockGuard guard(m_lock);
    Expire(key, slot->load());
  });
  *slot = identifier;
  message.SetExpiryId(identifier);
}

// With silent set, no added signal goes out, since RemoveMatching has already announced the
// message through replaced.
void TmcManager::Insert(std::unique_ptr<TmcMessage> message, bool silent) {
  TmcMessage* stored = message.get();
  m_store[KeyOf(stored->Record())] = std::move(message);
  ComposeTmcMessageText(*stored);
  // Scheduled before the announcement, so receivers already see the deadline; the expiry cannot run before the
  // manager lock is left.
  Schedule(*stored);
  if (!silent) added.Emit(stored);
}

// Without a replacement each match is announced as removed. With one, each match emits replaced
// with the same new message, which is prepared and composed by then but not yet in the store.
bool TmcManager::RemoveMatching(const std::function<bool(const TmcMessage&)>& test,
                                std::unique_ptr<TmcMessage>* replacement) {
  bool removed_any = false;
  bool replaced_any = false;
  for (auto it = m_store.begin(); it != m_store.end();) {
    TmcMessage* old = it->second.get();
    if (!test(*old)) {
      ++it;
      continue;
    }
    m_expiry.Unschedule(old->ExpiryId());
    if (replacement == nullptr || !*replacement) {
      removed.Emit(old);
    } else {
      (*replacement)->Prepare();
      ComposeTmcMessageText(**replacement);
      replaced.Emit(old, replacement->get());
      replaced_any = true;
    }
    // Erased after the signal, so receivers still get a live pointer to the old message.
    it = m_store.erase(it);
    removed_any = true;
  }
  // Inserted after the loop; inside it, the walk could reach the new message, match it against
  // itself and remove it.
  if (replaced_any) Insert(std::move(*replacement), true);
  return removed_any;
}

// A null event carries no update class, so the cases that compare classes would match nothing for
// it; it is tested first.
void TmcManager::ApplyCancellation(const TmcMessage& cancellation) {
  if (cancellation.IsAllLocations() && cancellation.IsNullEvent()) {
    // Every entry goes, but the timer thread stays: stopping it here, under the manager lock, would wait for an
    // action that may itself be waiting for this lock.
    m_expiry.RemoveAll();
    // The keys are copied because Expire erases from the map that would otherwise be walked.
    std::vector<Key> keys;
    for (const auto& entry : m_store) keys.push_back(entry.first);
    for (const Key& key : keys) {
      auto found = m_store.find(key);
      if (found != m_store.end()) Expire(key, found->second->ExpiryId());
    }
    return;
  }
  if (cancellation.IsNullEvent()) {
    const uint16_t code = cancellation.LocationCode();
    RemoveMatching([code](const TmcMessage& old) { return old.LocationCode() == code; }, nullptr);
  } else if (cancellation.IsAllLocations()) {
    RemoveMatching([&](const TmcMessage& old) { return TmcMessage::ShareUpdateClass(old, cancellation); }, nullptr);
  } else {
    RemoveMatching([&](const TmcMessage& old) { return TmcMessage::SameSubject(old, cancellation); }, nullptr);
  }
}

// If a message was removed and the same bytes came again, the key matches but the identifier
// differs: a late expiry with 5 leaves a message scheduled as 9 alone.
void TmcManager::Expire(const Key& key, uint32_t expiry_id) {
  auto found = m_store.find(key);
  if (found == m_store.end() || found->second->ExpiryId() != expiry_id) return;
  TmcMessage* message = found->second.get();
  ComposeTmcMessageText(*message);
  removed.Emit(message);
  m_store.erase(found);
}

void TmcManager::ReprocessMessages() {
  CountedLockGuard guard(m_lock);
  for (auto& entry : m_store) {
    ComposeTmcMessageText(*entry.second);
    added.Emit(entry.second.get());
  }
}

void TmcManager::RefreshMessages() {
  CountedLockGuard guard(m_lock);
  for (auto& entry : m_store) {
    ComposeTmcMessageText(*entry.second);
    refreshed.Emit(entry.second.get());
  }
}

// Several messages can share an identifier, as it holds just the event and location codes; the
// first in key order is returned.
TmcMessage* TmcManager::FindMessage(uint32_t identifier) {
  CountedLockGuard guard(m_lock);
  for (auto& entry : m_store) {
    if (entry.second->GetIdentifier() == identifier) return entry.second.get();
  }
  return nullptr;
}

uint32_t TmcManager::Deadline(const TmcMessage& message) {
  CountedLockGuard guard(m_lock);
  return m_expiry.DeadlineOf(message.ExpiryId());
}

size_t TmcManager::MessageCount() {
  CountedLockGuard guard(m_lock);
  return m_store.size();
}

// The visitor must not add or remove messages, since the map is being walked.
void TmcManager::ForEachMessage(const std::function<void(const TmcMessage&)>& visit) {
  CountedLockGuard guard(m_lock);
  for (const auto& entry : m_store) visit(*entry.second);
}

void TmcManager::SetExpiryObserver(std::function<void(const Key&, uint32_t)> observer) {
  CountedLockGuard guard(m_observer_lock);
  m_expiry_observer = std::move(observer);
}

}  // namespace traffic
