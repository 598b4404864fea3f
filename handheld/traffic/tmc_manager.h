// The traffic-message manager: keeps the messages that are currently valid. Every finished RdsTmcMessage is decoded
// against the tables, then refreshes a stored message with the same bytes, cancels, replaces one of the same
// subject or is inserted; each stored message expires after its duration on the expiry queue's timer thread. Every
// change is announced on the signals, emitted under the manager lock on the thread that made the change (the
// receiver's reader thread, the timer thread or the caller): receivers only copy or post.
//
// An expiry carries the message's 22 bytes and its expiry identifier; under the manager lock only the stored message
// with both expires, so a message replaced or cancelled while its expiry was under way is never touched again.
// Messages hold the table set that decoded them by count, so opening or closing tables never pulls it from under
// them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "foundation/counted_lock.h"
#include "foundation/file_pool.h"
#include "foundation/link.h"
#include "foundation/refcnt.h"
#include "foundation/signal.h"
#include "handheld/traffic/tmc_expiry.h"
#include "handheld/traffic/tmc_message.h"
#include "handheld/traffic/tmc_tables.h"

namespace traffic {

class TmcManager {
 public:
  using Key = std::array<uint8_t, RdsTmcMessage::kSize>;

  TmcManager();
  virtual ~TmcManager();
  TmcManager(const TmcManager&) = delete;
  TmcManager& operator=(const TmcManager&) = delete;

  // Makes a table set over the pool and opens it (mount directory: the dataset's traffic folder with
  // "Loc2Cookie.fsr"; data directory: the program's traffic folder). The map answers country names and geometry
  // for the messages (null: none). Returns the open's result; a failed set stays attached, closed.
  bool OpenTables(const std::u16string& mount_directory, const std::u16string& data_directory, FilePoolPtr pool,
                  TmcMapAccessPtr map, int language);
  // The same with English event texts, keeping the map given before.
  bool OpenTablesFromStorage(const std::u16string& mount_directory, const std::u16string& data_directory,
                             FilePoolPtr pool);
  void CloseTables();
  // The receiver's message signal connects here. Ignores the record while no tables are open.
  void TakeMessage(const RdsTmcMessage* record);
  // Composes every stored message again and emits added (Reprocess) or refreshed (Refresh), in store order.
  void ReprocessMessages();
  void RefreshMessages();
  // The first stored message with the identifier; null when none. Valid until the message is removed.
  TmcMessage* FindMessage(uint32_t identifier);
  size_t MessageCount();
  // The local-time second at which a stored message expires; 0 when it has no pending expiry.
  uint32_t Deadline(const TmcMessage& message);
  // Calls `visit` for every stored message in store order, under the manager lock.
  void ForEachMessage(const std::function<void(const TmcMessage&)>& visit);
  bool HasOpenTables();

  LockedSignal<TmcMessage*> added;
  LockedSignal<TmcMessage*> removed;
  LockedSignal<TmcMessage*, TmcMessage*> replaced;
  // Two signals no operation emits; kept for receivers that connect to them.
  LockedSignal<TmcMessage*> unused_first;
  LockedSignal<TmcMessage*> unused_second;
  LockedSignal<TmcMessage*> refreshed;

  HandlerList& Links() { return m_links; }

  // Test seam: runs on the timer thread when an expiry is due, before the manager lock is taken.
  void SetExpiryObserver(std::function<void(const Key& key, uint32_t expiry_id)> observer);

 private:
  bool AcceptMessage(const RdsTmcMessage& record);
  void Insert(std::unique_ptr<TmcMessage> message, bool silent);
  bool RemoveMatching(const std::function<bool(const TmcMessage&)>& test, std::unique_ptr<TmcMessage>* replacement);
  void ApplyCancellation(const TmcMessage& cancellation);
  // Expires the stored message with this key and expiry identifier; anything else does nothing.
  void Expire(const Key& key, uint32_t expiry_id);
  void Schedule(TmcMessage& message);
  static Key KeyOf(const RdsTmcMessage& record);

  HandlerList m_links;
  CountedLock m_lock;
  std::map<Key, std::unique_ptr<TmcMessage>> m_store;
  TmcTableSetPtr m_tables;
  TmcMapAccessPtr m_map;
  int m_language = 0;
  std::function<void(const Key&, uint32_t)> m_expiry_observer;
  CountedLock m_observer_lock;
  TmcExpiryQueue m_expiry;  // last: its timer thread ends first
};

using TmcManagerPtr = six::RefCntPtr<TmcManager>;
// Makes a manager; empty when memory runs out.
TmcManagerPtr CreateTmcManager();

}  // namespace traffic
